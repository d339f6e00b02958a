/*
 * Drives the player's visual and sound effects: hand and cartwheel ribbons, a hammer-throw dust
 * ring and blur, a spinning cartwheel shield, bash motion blur, a slam screen warp, gauntlet
 * explosions, bowling-ball lightning, springboard bubbles, limb streaks, and slide dust and
 * sounds. Nearly all state lives in namespace-scope globals that Init, Set, Update and Reset
 * functions read and write across frames, often as latched flags that make repeated calls
 * harmless. zEntPlayer_StreakFX reads the current animation state and from it starts or stops
 * MotionBlur and feeds the wind-up ribbon, so it drives part of the other effects. Ribbon, streak,
 * warp, blur and sound calls go through the mutable kits table. A power-on hook clears the globals
 * so that a new run starts from the same state as a fresh program.
 */
#include "game/player/zEntPlayerFX.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFX.h"
#include "core/fx/xScreenWarp.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/particle/xParEmitter.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "game/entity/zLightning.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/surface/zSurface.h"
#include "game/event/zEvent.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <cstdio>

// The pop is dropped while sModelUpdatedOnce is zero, so calls made before that flag is set have
// no effect.
void zEntPlayerPopOffOnAtomic(xModelInstance* part, float size) {
    if (sModelUpdatedOnce)
        zFXPopOnOffAtomic(part, size);
}

namespace zEntPlayerFX {

namespace {

// Thin wrappers that fit engine member functions and free functions to the plain function pointers
// in Kits. Each one forwards its arguments unchanged.
void kitRibbonInsert(xFXRibbon& r, const xVec3& point, const xVec3& offset, float a, float b,
                     int32_t c) {
    r.insert(point, offset, a, b, c);
}
void kitBlurActivate(xModelBlur& blur, float a, float b, const xModelBlur::config_data& cfg,
                     xModelInstance* model) {
    blur.activate(a, b, cfg, model);
}
void kitBlurMove(xModelBlur& blur, const xVec3& pos) {
    blur.move(pos);
}
void kitBlurDeactivate(xModelBlur& blur) {
    blur.deactivate();
}
void kitWarpEmit(const xVec3& pos, float amount, float b, int32_t type, float c, float d,
                 int32_t e) {
    xScreenWarp::emit(pos, amount, b, type, c, d, e);
}
// Only group, flags, position and parent reach the sound manager. The other three arguments are
// passed as null.
iSndHandle kitSndPlay(iSndGroupHandle group, uint32_t flags, const xVec3* pos, xEnt* parent) {
    return xSndMgrPlay(group, flags, pos, nullptr, parent, nullptr, nullptr);
}
bool kitSndIsPlaying(iSndGroupHandle group) {
    return xSndMgrIsPlaying(group);
}

// Asset type codes for xSTFindAssetOfType lookups. PIPE_BRIGHT is the pipeline bit that CartShield
// sets or clears on its models according to isBright.
constexpr uint32_t MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t RWTX = xFourCC('R', 'W', 'T', 'X');
constexpr uint32_t PIPE_BRIGHT = 0x400000;

// Finds a texture by the hash of its name. A missing asset gives a null raster, which Ribbon::Init
// stores in the configs as it is.
RwRaster* textureRaster(const char* name) {
    const RwTexture* t =
        static_cast<const RwTexture*>(xSTFindAssetOfType(xStrHash(name), RWTX, nullptr));
    return t != nullptr ? RwTextureGetRaster(t) : nullptr;
}

// Picks the best position on hand: the model matrix if there is one, then the frame transform,
// then the bound sphere centre. ent itself must not be null.
xVec3 modelPos(const xEnt* ent) {
    if (ent->model != nullptr && ent->model->Mat != nullptr)
        return ent->model->Mat->pos;
    if (ent->frame != nullptr)
        return ent->frame->transform.pos;
    return ent->bound.sph.center;
}

// The result may be null, and most callers check it before use.
xEnt* player() {
    return globals.player.ent;
}

// No range check is done here. Callers pass ZPLAYER_POWERUP_ constants.
int32_t powerUp(int32_t which) {
    return globals.player.powerUp[which];
}

// The level of the current character's bash move: the bash for the first character, the belly
// flop for the second.
int32_t bashLevel() {
    return powerUp(gCurrentPlayer == 1 ? ZPLAYER_POWERUP_BELLYFLOP : ZPLAYER_POWERUP_BASH);
}

// Returns the state of the first single animation slot. Any missing link gives null, which stateIs
// then treats as no match.
const xAnimState* currentState(const xEnt* ent) {
    const xModelInstance* m = ent->model;
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return m->Anim->Single[0].State;
}

// The match ignores case. A null state or a null name never matches.
bool stateIs(const xAnimState* st, const char* name) {
    return st != nullptr && st->Name != nullptr && xStricmp(st->Name, name) == 0;
}

// Gives zero when there is no character data. A health of zero suppresses slide sounds.
int32_t health() {
    const zPlayerCharData* d = globals.player.currentCharData;
    return d != nullptr ? d->Health : 0;
}

} // namespace

// The entries must follow the member order of Kits, because the initialiser is positional.
const Kits defaultKits = {
    kitRibbonInsert, xFXStreakStart, xFXStreakUpdate,   xFXStreakStop, kitWarpEmit,
    kitBlurActivate, kitBlurMove,    kitBlurDeactivate, kitSndPlay,    kitSndIsPlaying,
};
// This is a writable copy. Every effect call in this file goes through it, so changing an entry
// redirects that call everywhere.
Kits kits = defaultKits;

// ---- Effect sounds ------------------------------------------------------------------------

namespace SFX {

// Snd holds the last handle returned for each effect. SndGroup holds its group, resolved by Init.
iSndHandle Snd[COUNT] = {};
iSndGroupHandle SndGroup[COUNT] = {};

namespace {
// The array order fixes each effect's index. PlayFailure relies on index 0 being the failure riff.
const char* const sGroupNames[COUNT] = {"FAILURE_RIFF_GRP", "ZQ_COLLECT_GRP", "TCH_COLLECT_GRP",
                                        "SPRINGBOARD_BOUNCE_GRP", "HEALTH COLLECT SGRP"};
constexpr iSndHandle REFUSED = static_cast<iSndHandle>(-1);
} // namespace

// Looks up each group by its hashed name and clears its handle to 0. Clearing the handle also
// removes a REFUSED mark left by an earlier failed start.
void Init() {
    for (int32_t i = 0; i < COUNT; i++) {
        SndGroup[i] = xSndMgrGetSoundGroup(xStrHash(sGroupNames[i]));
        Snd[i] = 0;
    }
}

// Indices outside 0..COUNT-1 are ignored. While the group is still playing the call does nothing,
// so calling it every frame never stacks copies.
void PlayOnce(int32_t which) {
    if (which < 0 || which >= COUNT)
        return;
    // A start the sound manager refused is not tried again until the next creation.
    if (Snd[which] == REFUSED || kits.sndIsPlaying(SndGroup[which]))
        return;
    Snd[which] = kits.sndPlay(SndGroup[which], 0, nullptr, nullptr);
}

// Plays effect 0 and then sets the music volume to 0.1, with 0 as the second argument.
void PlayFailure() {
    PlayOnce(0);
    zMusicSetVolume(0.1f, 0.0f);
}

} // namespace SFX

// ---- Ribbons ------------------------------------------------------------------------------

namespace Ribbon {

// Two-node curves, matching the fixed curve_size of 2 used below. PlayerRibbonCurve is the plain
// look, and each of the others replaces it when the related power-up is upgraded.
const xFXRibbon::curve_node PlayerRibbonCurve[2] = {{0.0f, 200, 166, 161, 160, 0.2f},
                                                    {1.0f, 200, 166, 161, 100, 0.0f}};
const xFXRibbon::curve_node VQKarate2Curve[2] = {{0.0f, 255, 50, 50, 180, 0.5f},
                                                 {1.0f, 128, 128, 128, 100, 0.0f}};
const xFXRibbon::curve_node QelMelee2Curve[2] = {{0.0f, 255, 50, 50, 180, 0.5f},
                                                 {1.0f, 128, 128, 128, 100, 0.0f}};
const xFXRibbon::curve_node CartWheelRibbonCurve[2] = {{0.0f, 245, 166, 161, 255, 1.0f},
                                                       {1.0f, 245, 166, 161, 100, 0.0f}};
const xFXRibbon::curve_node CartWheel2RibbonCurve[2] = {{0.0f, 255, 0, 0, 255, 2.0f},
                                                        {1.0f, 0, 0, 0, 200, 0.0f}};

// Row 0 holds character 0's ribbons, of which only slot 1 is fed here (spin and wind-up). Row 1
// slots 0 and 1 carry the melee ribbons. Each ribbon has its own config because setCurve changes
// curves one ribbon at a time. The two cart ribbons share CartConfig.
xFXRibbon PlayerRibbons[2][4];
xFXRibbon::config_type RibbonConfigs[2][4] = {};
xFXRibbon CartRibbon[2];
xFXRibbon::config_type CartConfig = {};
float roll = 0.0f, pitch = 0.0f, yaw = 0.0f;
xVec3 axis = {0.0f, 1.0f, 0.0f};

namespace {
constexpr int32_t RIBBON_SEGMENTS = 64;

// set_config is called again only when the curve actually changes. Per-frame calls that keep the
// same curve therefore leave the ribbon's config alone.
void setCurve(xFXRibbon& r, xFXRibbon::config_type& cfg, const xFXRibbon::curve_node* curve) {
    if (cfg.curve != curve) {
        cfg.curve = curve;
        cfg.curve_size = 2;
        r.set_config(&cfg);
    }
}

// Every insert uses 1.0, 1.0 and 0 for the last three ribbon arguments.
void insert(xFXRibbon& r, const xVec3& point, const xVec3& offset) {
    kits.ribbonInsert(r, point, offset, 1.0f, 1.0f, 0);
}
} // namespace

// Creates the eight player ribbons and the two cart ribbons that the Enable functions insert into.
// All of them share the fx_streak2 raster, which may be null.
void Init() {
    roll = pitch = yaw = 0.0f;
    axis = {0.0f, 1.0f, 0.0f};
    RwRaster* raster = textureRaster("fx_streak2");
    for (int32_t c = 0; c < 2; c++) {
        for (int32_t i = 0; i < 4; i++) {
            xFXRibbon& r = PlayerRibbons[c][i];
            xFXRibbon::config_type& cfg = RibbonConfigs[c][i];
            r.create(RIBBON_SEGMENTS);
            xFXRibbon::load_default_config(cfg);
            cfg.blend_src = 5;
            cfg.blend_dst = 6;
            cfg.raster = raster;
            cfg.life_time = 0.2f;
            cfg.flags |= 0x1 | 0x4;
            cfg.pivot = 0.0f;
            cfg.curve = PlayerRibbonCurve;
            cfg.curve_size = 2;
            r.set_config(&cfg);
        }
    }
    xFXRibbon::load_default_config(CartConfig);
    CartConfig.blend_src = 5;
    CartConfig.blend_dst = 2;
    CartConfig.raster = raster;
    CartConfig.flags |= 0x1 | 0x4;
    CartConfig.curve = CartWheelRibbonCurve;
    CartConfig.curve_size = 2;
    // Cart ribbons live 0.501 s with pivot 0.5. The player ribbons live 0.2 s with pivot 0.
    CartConfig.life_time = 0.501f;
    CartConfig.pivot = 0.5f;
    for (xFXRibbon& r : CartRibbon) {
        r.create(RIBBON_SEGMENTS);
        r.set_config(&CartConfig);
    }
}

// A cartwheel level above 1 picks the upgraded curve, and the new curve is applied to both cart
// ribbons because they share CartConfig. Points are inserted at the bound centre with offset h.
// For example, a radius of 1 gives h = 1.25 and offsets (0,1.25,0) and (1.25,0,0). The sideways
// second ribbon is fed only below the upgrade.
void EnableRibbonCartWheel() {
    const xEnt* ent = player();
    if (ent == nullptr)
        return;
    const bool upgraded = powerUp(ZPLAYER_POWERUP_CARTWHEEL) > 1;
    const xFXRibbon::curve_node* curve = upgraded ? CartWheel2RibbonCurve : CartWheelRibbonCurve;
    if (CartConfig.curve != curve) {
        CartConfig.curve = curve;
        CartConfig.curve_size = 2;
        for (xFXRibbon& r : CartRibbon)
            r.set_config(&CartConfig);
    }
    const xVec3& c = ent->bound.sph.center;
    const float h = 0.25f + ent->bound.sph.r;
    insert(CartRibbon[0], c, {0.0f, h, 0.0f});
    if (!upgraded)
        insert(CartRibbon[1], c, {h, 0.0f, 0.0f});
}

// A belly-bump level below 2 keeps the plain curve. a feeds ribbon [1][0] and b feeds [1][1], and
// each offset points from its hand back to the model position.
void EnableRibbonMelee(xVec3& a, xVec3& b) {
    const xEnt* ent = player();
    if (ent == nullptr)
        return;
    const xFXRibbon::curve_node* curve =
        powerUp(ZPLAYER_POWERUP_BELLYBUMP) < 2 ? PlayerRibbonCurve : QelMelee2Curve;
    const xVec3 pos = modelPos(ent);
    xVec3* points[2] = {&a, &b};
    for (int32_t i = 0; i < 2; i++) {
        setCurve(PlayerRibbons[1][i], RibbonConfigs[1][i], curve);
        insert(PlayerRibbons[1][i], *points[i], pos - *points[i]);
    }
}

// Uses ribbon [0][1]. A karate-spin level of 2 or more selects VQKarate2Curve.
void EnableRibbonKarateSpin(xVec3& p) {
    const xEnt* ent = player();
    if (ent == nullptr)
        return;
    const xFXRibbon::curve_node* curve =
        powerUp(ZPLAYER_POWERUP_KARATESPIN) < 2 ? PlayerRibbonCurve : VQKarate2Curve;
    setCurve(PlayerRibbons[0][1], RibbonConfigs[0][1], curve);
    insert(PlayerRibbons[0][1], p, modelPos(ent) - p);
}

// The bowl wind-up feeds the spin ribbon from the right hand, in the plain curve.
void windupRibbon(const xVec3& hand) {
    const xEnt* ent = player();
    setCurve(PlayerRibbons[0][1], RibbonConfigs[0][1], PlayerRibbonCurve);
    insert(PlayerRibbons[0][1], hand, modelPos(ent) - hand);
}

} // namespace Ribbon

// ---- Hammer throw ---------------------------------------------------------------------------

namespace HammerThrow {

// Dust and Blur record whether the emitter and the blur are on. SetDust and SetBlur compare
// against them, so repeating a setting does nothing.
bool Dust = false;
bool Blur = false;
zDustRingEmitter DustEmitter;
const zDustRingEmitter::config_type DustConfig = {0.3f, 0.5f, 0.6f, 1.0f, 1.0f};
float DustForce = 1.0f;
xModelBlur ThrowBlur;
// Captured from carryEnt when the blur turns on. Update then moves the blur along with this
// entity.
xEnt* ThrownObject = nullptr;

namespace {
const xModelBlur::config_data ThrowBlurConfig = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.1f, 0.3f, 100.0f,
                                                 16};
} // namespace

// Also clears Dust, so the flag matches the emitter it has just deactivated.
void Init() {
    DustEmitter.deactivate();
    DustEmitter.create();
    DustEmitter.set_config(&DustConfig);
    Dust = false;
}

// When no object is carried at switch-on, Blur still becomes true but nothing is activated. Update
// then skips the blur, because ThrownObject is null.
void SetBlur(bool on) {
    if (on == Blur)
        return;
    Blur = on;
    if (on) {
        ThrownObject = globals.player.carryEnt;
        if (ThrownObject != nullptr)
            kits.blurActivate(ThrowBlur, 1.0f, 1.0f, ThrowBlurConfig, ThrownObject->model);
    } else {
        kits.blurDeactivate(ThrowBlur);
        ThrownObject = nullptr;
    }
}

void SetDust(bool on) {
    if (on == Dust)
        return;
    Dust = on;
    if (on)
        DustEmitter.activate();
    else
        DustEmitter.deactivate();
}

// Dust is kicked up at the player's model position with DustForce. The blur follows the thrown
// object's bound centre.
void Update(float dt) {
    const xEnt* ent = player();
    if (Dust && ent != nullptr)
        DustEmitter.kickup(modelPos(ent), DustForce, dt);
    if (Blur && ThrownObject != nullptr)
        kits.blurMove(ThrowBlur, ThrownObject->bound.sph.center);
}

// Deactivates only what the flags say is active, then clears all three values so the next Set call
// starts again.
void Reset() {
    if (Dust)
        DustEmitter.deactivate();
    if (Blur)
        kits.blurDeactivate(ThrowBlur);
    Dust = false;
    Blur = false;
    ThrownObject = nullptr;
}

} // namespace HammerThrow

// ---- Cartwheel shield ---------------------------------------------------------------------

namespace CartShield {

// on is the visibility asked for through SetVisible, and lastOn is last frame's value, used to
// detect a rise. render becomes 1 when on rises and returns to 0 once a fading layer reaches its
// minimum alpha.
int32_t on = 0;
int32_t lastOn = 0;
int32_t render = 0;
// One model per shield layer. A layer is null when its asset is missing, and Update skips null
// layers.
xModelInstance* CartShieldModelInstances[2] = {};
float modelRot[2] = {};
float rotSpeed[2] = {};
float minAlpha[2] = {};
float maxAlpha[2] = {};
float minScale[2] = {};
float maxScale[2] = {};
bool isBright[2] = {};
xColor_tag modelColor[2] = {};
xSurface* surface = nullptr;

namespace {
// Seconds for a full grow and for a full fade. With alpha going from 0 to 0.6, that is 1.5 per
// second while growing and 3 per second while fading.
constexpr float GROW_TIME = 0.4f;
constexpr float FADE_TIME = 0.2f;
} // namespace

// Loads cartwheel_shield1 and cartwheel_shield2 and lights them with the player model's light kit,
// or with globals.player.lightKit if there is no model. Scale starts at 0 and alpha at 1. The
// first growing Update therefore clamps alpha down to 0.6, and scale grows from 0, not from
// minScale.
void Init() {
    on = lastOn = render = 0;
    const float maxScales[2] = {1.0f, 1.05f};
    const float spins[2] = {8.0f, -8.0f};
    const xModelInstance* playerModel =
        globals.player.ent != nullptr ? globals.player.ent->model : nullptr;
    for (int32_t i = 0; i < 2; i++) {
        maxAlpha[i] = 0.6f;
        minAlpha[i] = 0.0f;
        maxScale[i] = maxScales[i];
        minScale[i] = 0.3f;
        rotSpeed[i] = spins[i];
        isBright[i] = true;
        modelRot[i] = 0.0f;
        modelColor[i] = {255, 255, 255, 255};
        char name[32];
        std::snprintf(name, sizeof(name), "cartwheel_shield%1d", i + 1);
        RpAtomic* atomic =
            static_cast<RpAtomic*>(xSTFindAssetOfType(xStrHash(name), MODL, nullptr));
        xModelInstance* m = nullptr;
        if (atomic != nullptr)
            m = xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr);
        CartShieldModelInstances[i] = m;
        if (m == nullptr)
            continue;
        m->LightKit = playerModel != nullptr ? playerModel->LightKit : globals.player.lightKit;
        m->PipeFlags |= PIPE_BRIGHT;
        m->RedMultiplier = m->GreenMultiplier = m->BlueMultiplier = 1.0f;
        m->Alpha = 1.0f;
        m->Scale = {0.0f, 0.0f, 0.0f};
    }
    modelColor[0].a = 254;
    // The UV animation surface is given to layer 0 only.
    surface = xSurfaceGetByName("UV ANIM SURF");
    if (surface != nullptr && CartShieldModelInstances[0] != nullptr)
        CartShieldModelInstances[0]->Surface = surface;
}

// Clears render and both pointers, so Update skips the layers until Init loads them again.
void Reset() {
    render = 0;
    CartShieldModelInstances[0] = CartShieldModelInstances[1] = nullptr;
}

void SetVisible(int32_t v) {
    on = v;
}

void Update(float dt) {
    const xEnt* ent = player();
    if (on != 0 && lastOn == 0)
        render = 1;
    for (int32_t i = 0; i < 2; i++) {
        xModelInstance* m = CartShieldModelInstances[i];
        if (m == nullptr || m->Mat == nullptr)
            continue;
        // fmod keeps the sign of its argument, so the layer spinning at -8 needs the extra 2π. For
        // example, 0.1 + 0.05 × -8 = -0.3, which becomes about 5.98.
        modelRot[i] += dt * rotSpeed[i];
        modelRot[i] = std::fmod(modelRot[i], 2.0f * xPI);
        if (modelRot[i] < 0.0f)
            modelRot[i] += 2.0f * xPI;
        if (ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr) {
            // The player's orientation, spun about its up row.
            const xMat4x3& pm = *ent->model->Mat;
            const float c = std::cos(modelRot[i]), s = std::sin(modelRot[i]);
            xMat4x3& sm = *m->Mat;
            sm = pm;
            // Spins the player's right and at rows by modelRot about its up row, which is copied
            // unchanged. The position comes from the bound centre, not from the matrix.
            sm.right = pm.right * c - pm.at * s;
            sm.at = pm.right * s + pm.at * c;
            sm.pos = ent->bound.sph.center;
        }
        if (isBright[i])
            m->PipeFlags |= PIPE_BRIGHT;
        else
            m->PipeFlags &= ~PIPE_BRIGHT;
        // Scale is kept uniform, so reading the x component is enough.
        float scale = m->Scale.x;
        if (on != 0) {
            // With dt = 0.1, layer 0 gains 0.15 alpha and 0.175 scale (0.1 × 0.7 / 0.4), until it
            // is clamped at 0.6 and 1.0.
            m->Alpha += dt * (maxAlpha[i] - minAlpha[i]) / GROW_TIME;
            if (m->Alpha > maxAlpha[i])
                m->Alpha = maxAlpha[i];
            scale += dt * (maxScale[i] - minScale[i]) / GROW_TIME;
            if (scale > maxScale[i])
                scale = maxScale[i];
        } else {
            m->Alpha -= dt * (maxAlpha[i] - minAlpha[i]) / FADE_TIME;
            // Either layer reaching its minimum alpha clears render for the whole shield.
            if (m->Alpha <= minAlpha[i]) {
                m->Alpha = minAlpha[i];
                render = 0;
            }
            scale -= dt * (maxScale[i] - minScale[i]) / FADE_TIME;
            // Once faded, scale rests at 0.3 rather than 0, and the next grow starts from there.
            if (scale < minScale[i])
                scale = minScale[i];
        }
        m->Scale = {scale, scale, scale};
    }
    // Updated after both layers, so the rise test at the top sees last frame's value.
    lastOn = on;
}

} // namespace CartShield

// ---- Motion blur --------------------------------------------------------------------------

namespace MotionBlur {

// Blurring blocks a second Start. EntToTrack is the entity that Update moves the blur to.
bool Blurring = false;
xEnt* EntToTrack = nullptr;
xModelBlur NormalBlur;
xModelBlur UpgradeBlur;
const xModelBlur::config_data NormalBlurConfig = {0, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f, 0.1f, 100.0f,
                                                  8};
const xModelBlur::config_data UpgradeBlurConfig = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.4f, 0.3f, 100.0f,
                                                   16};

// Ignored while a blur runs, so the normal or upgraded choice holds until Stop. The upgraded blur
// is activated with 0.3 and 1.0, the normal one with 0.3 and 0.8.
void Start(xEnt* ent, bool upgrade) {
    if (Blurring || ent == nullptr)
        return;
    EntToTrack = ent;
    Blurring = true;
    if (upgrade)
        kits.blurActivate(UpgradeBlur, 0.3f, 1.0f, UpgradeBlurConfig, ent->model);
    else
        kits.blurActivate(NormalBlur, 0.3f, 0.8f, NormalBlurConfig, ent->model);
}

// Deactivates both blurs, because Start does not record which one it activated.
void Stop() {
    if (Blurring) {
        kits.blurDeactivate(NormalBlur);
        kits.blurDeactivate(UpgradeBlur);
    }
    Blurring = false;
    EntToTrack = nullptr;
}

// For character 0 with gTambBall set, or with a boulder roll starting and a vehicle present,
// NormalBlur follows the model position. Otherwise the bash level at this moment picks the blur
// that follows the bound centre.
void Update(float) {
    if (!Blurring || EntToTrack == nullptr)
        return;
    if (gCurrentPlayer == 0 &&
        (gTambBall != 0 || (boulderRollShouldStart != 0 && boulderVehicle != nullptr))) {
        kits.blurMove(NormalBlur, modelPos(EntToTrack));
        return;
    }
    if (bashLevel() > 1)
        kits.blurMove(UpgradeBlur, EntToTrack->bound.sph.center);
    else
        kits.blurMove(NormalBlur, EntToTrack->bound.sph.center);
}

} // namespace MotionBlur

// ---- Slam warp ----------------------------------------------------------------------------

namespace SlamWarp {

// True suppresses the warp. SetWarp(false) arms exactly one emission.
bool WarpEmitted = false;

// Emits once at the model position and then latches. A belly-flop level above 1 triples the
// amount, whichever character is playing.
void Update(float) {
    const xEnt* ent = player();
    if (WarpEmitted || ent == nullptr)
        return;
    WarpEmitted = true;
    const float amount = powerUp(ZPLAYER_POWERUP_BELLYFLOP) > 1 ? 3.0f : 1.0f;
    kits.warpEmit(modelPos(ent), amount, 0.5f, 3, 1.0f, 1.0f, 0);
}

void SetWarp(bool emitted) {
    WarpEmitted = emitted;
}

} // namespace SlamWarp

// ---- Gauntlet explosion -------------------------------------------------------------------

namespace GauntletExplosion {

bool Exploding = false;
bool Sparking = false;

namespace {
constexpr uint32_t EVENT_RUMBLE_AT = 231;

// Builds a ring with the given start radius and growth rate. The two rings below start at about
// 0.495 and grow at 3, and start at 3 and shrink at -3.
xFXRing explodeRing(float radius, float radiusRate) {
    xFXRing r = {};
    r.texture = xStrHash("fx_spawn_appear");
    r.lifetime = 0.7f;
    r.radius = radius;
    r.radiusRate = radiusRate;
    r.tilt = xPI / 2.0f;
    r.tiltRate = -xPI / 2.0f;
    r.width = 0.5f;
    r.widthRate = -0.25f;
    r.color = {255, 255, 0, 255};
    r.segments = 32;
    r.repeats = 3;
    return r;
}
} // namespace

const xFXRing FXExplodeRing[2] = {explodeRing(0.49540308f, 3.0f), explodeRing(3.0f, -3.0f)};

// Passing false arms Sparks again. The lightning Update also clears Sparking when an explosion
// countdown ends.
void SetSparks(bool on) {
    Sparking = on;
}

// Emits explosion kind 4 once per arming.
void Sparks(xVec3& p) {
    if (Sparking)
        return;
    Sparking = true;
    zExplosion::emit(4, p);
}

// Latches, then emits explosion kind 3 and both rings at p. If the rumble object exists, it is
// moved to p when it is an entity with a frame and is sent the rumble event with the active pad
// index as its first parameter. The blast sound then plays at p.
void Explode(xVec3& p) {
    if (Exploding)
        return;
    Exploding = true;
    zExplosion::emit(3, p);
    for (const xFXRing& r : FXExplodeRing)
        xFXRingCreate(&p, &r);
    xBase* rumble = zSceneFindObject(xStrHash("RUMBLE_BUBBLE_BASH_SUPER"));
    if (rumble != nullptr) {
        xEnt* e = (rumble->baseFlags & XBASE_IS_ENTITY) != 0 ? xEntFromBase(rumble) : nullptr;
        if (e != nullptr && e->frame != nullptr)
            e->frame->transform.pos = p;
        const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, rumble, EVENT_RUMBLE_AT, param, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
    kits.sndPlay(xSndMgrGetSoundGroup(xStrHash("VQ_BASH2_SPLODE")), 0, &p, nullptr);
}

} // namespace GauntletExplosion

// ---- Bowling-ball lightning ---------------------------------------------------------------

namespace SuperMachoBowlExplosion {
// Follows SuperMachoBowlLightning::Exploding, and is written only on updates during which that
// flag was set.
bool Exploding = false;
} // namespace SuperMachoBowlExplosion

namespace SuperMachoBowlLightning {

Lightning lightning[COUNT] = {};
// Counts down to the next reshuffle of the bolt angles. Starting at 0, the first Update runs the
// endpoint pass, goes negative and reshuffles in the same call.
float TimeToChangeLightning = 0.0f;
float TimeToFlash = 0.0f;
// Below 1, the ball stays white. At 1 or more, the ball flashes red.
int32_t TargetCount = 0;
float TimeLeftForExplosion = 0.0f;
bool Exploding = false;
// Height step between bolts. With 0.125, the heights run from -1 to 0.875, giving up to 16
// entries, capped at COUNT.
float Step = 0.125f;

namespace {
constexpr float CHANGE_TIME = 0.5f;
constexpr float FLASH_TIME = 2.0f;
constexpr float RED_FALL = 2.5f;
constexpr float RED_LOW = 0.4f;
constexpr float EXPLODE_RADIUS = 4.0f;

// Kills each bolt and zeroes its whole entry, angle and height included.
void killAll() {
    for (Lightning& l : lightning) {
        if (l.bolt != nullptr)
            _zLightningKill(l.bolt);
        l = {};
    }
}

void colour(xModelInstance* m, float r, float g, float b) {
    m->RedMultiplier = r;
    m->GreenMultiplier = g;
    m->BlueMultiplier = b;
}
} // namespace

void Update(float dt) {
    const zPlayerGlobals& p = globals.player;
    // A macho-bowl level of 2 or more selects ball 1, otherwise ball 0. Without a ball or its
    // frame, nothing changes, timers included.
    xEntBoulder* ball = p.bubbleBowlBall[powerUp(ZPLAYER_POWERUP_MACHOBOWL) >= 2 ? 1 : 0];
    if (ball == nullptr || ball->ent.frame == nullptr)
        return;
    const xVec3 c = ball->ent.frame->transform.pos;
    bool explodedThisUpdate = false;

    if (TimeToChangeLightning >= 0.0f) {
        TimeToChangeLightning -= dt;
        float radius;
        // At rest, the endpoints sit 0.2 outside the ball. While exploding they sit at radius 4,
        // and when the countdown runs out the flags are cleared and the bolts killed, after which
        // the loop below skips the now-null bolts.
        if (!Exploding) {
            TimeLeftForExplosion = 0.0f;
            radius = 0.2f + ball->ent.bound.sph.r;
        } else {
            explodedThisUpdate = true;
            TimeLeftForExplosion -= dt;
            if (TimeLeftForExplosion < 0.0f) {
                Exploding = false;
                GauntletExplosion::Sparking = false;
                killAll();
            }
            radius = EXPLODE_RADIUS;
        }
        for (Lightning& l : lightning) {
            if (l.bolt == nullptr)
                continue;
            // height is the z fraction of the endpoint on a sphere, and s is the radius of the
            // circle at that height. With h = -1, s = 0 and the end lies straight below along z.
            // With h = 0, s = 1 and the end lies in the x-y plane.
            const float s = std::sqrt(std::fmax(0.0f, 1.0f - l.height * l.height));
            l.end = {c.x + radius * s * std::cos(l.angle), c.y + radius * s * std::sin(l.angle),
                     c.z + radius * l.height};
            zLightningModifyEndpoints(l.bolt, &c, &l.end, 0.3f);
        }
        if (explodedThisUpdate)
            SuperMachoBowlExplosion::Exploding = Exploding;
    }

    if (TimeToChangeLightning < 0.0f) {
        // One entry per height step; the entries end the spread whatever the step.
        int32_t i = 0;
        for (float h = -1.0f; h < 1.0f && i < COUNT; h += Step, i++) {
            const float r = xrand_GenRandFloat();
            // For h ≤ 0 the angle is π + rπ, in [π, 2π). For h > 0 it is rπ, in [0, π). Lower
            // bolts therefore fan over one half-turn and upper bolts over the other.
            lightning[i].angle = h <= 0.0f ? r * 2.0f * xPI + (1.0f - r) * xPI : r * xPI;
            lightning[i].height = h;
            // A step of zero or less would never reach h = 1. The break stops after a single
            // entry.
            if (Step <= 0.0f)
                break;
        }
        TimeToChangeLightning = CHANGE_TIME;
    }

    xModelInstance* m = ball->ent.model;
    // The ball's tint is left alone on any update that ran the explosion countdown.
    if (explodedThisUpdate || m == nullptr)
        return;
    if (TargetCount < 1) {
        colour(m, 1.0f, 1.0f, 1.0f);
        TargetCount = 0;
        TimeToFlash = 0.0f;
        return;
    }
    // Every 2 s the ball resets to white. In between, red falls at 2.5 per second with green and
    // blue at zero, and wraps to 1 at 0.4 or below. For example, with dt = 0.1 it goes 1 → 0.75 →
    // 0.5 → wraps to 1.
    TimeToFlash -= dt;
    if (TimeToFlash <= 0.0f) {
        colour(m, 1.0f, 1.0f, 1.0f);
        TimeToFlash = FLASH_TIME;
        return;
    }
    float red = m->RedMultiplier - RED_FALL * dt;
    if (red <= RED_LOW)
        red = 1.0f;
    colour(m, red, 0.0f, 0.0f);
}

void RemoveAll() {
    killAll();
}

} // namespace SuperMachoBowlLightning

// The names the scene exit and the reset call the effects' ends by.
void CartShieldReset() {
    // Plain forwards into the namespaced functions.
    CartShield::Reset();
}
void HammerThrowReset() {
    HammerThrow::Reset();
}
void SuperMachoBowlLightningRemoveAll() {
    SuperMachoBowlLightning::RemoveAll();
}

} // namespace zEntPlayerFX

// ---- Springboard bubbles --------------------------------------------------------------------

namespace {
// The interval timer for the custom bubble emitter. It only counts down while particle tanks are
// disabled.
float sSpringboardEmitTimer = 0.0f;
constexpr float SPRING_EMIT_TIME = 0.02f;
} // namespace

void zEntPlayer_SpringboardFX(xEnt* ent, float dt) {
    const zPlayerGlobals& p = globals.player;
    if (p.springboard == nullptr || ent == nullptr || ent->frame == nullptr ||
        ent->frame->velocity.y < 0.0f)
        return;
    const xVec3 pos = zEntPlayerFX::modelPos(ent);
    if (gPTankDisable == 0) {
        zFX_SpawnBubbleTrail(&pos, 3, nullptr, nullptr);
        return;
    }
    sSpringboardEmitTimer -= dt;
    if (sSpringboardEmitTimer > 0.0f)
        return;
    sSpringboardEmitTimer = SPRING_EMIT_TIME;
    if (sEmitSpinBubbles == nullptr)
        return;
    const xVec3 right = ent->model != nullptr && ent->model->Mat != nullptr
                            ? ent->model->Mat->right
                            : xVec3{1.0f, 0.0f, 0.0f};
    xParEmitterCustomSettings s = {};
    s.flags = 0x35E;
    s.pos = pos + xVec3{0.0f, 1.5f, 0.0f} + right * 0.15f;
    s.vel = {1.0f, 0.0f, 0.0f};
    s.angle = 2.0f * xPI;
    const float size = 0.05f + 0.15f * xrand_GenRandFloat();
    s.rate.set(100.0f, 100.0f, 1.0f, XPARINTERP_CONST_B);
    s.life.set(1.0f, 1.0f, 1.0f, XPARINTERP_CONST_B);
    s.size_birth.set(size, size, 1.0f, XPARINTERP_CONST_B);
    s.size_death.set(1.2f * size, 1.2f * size, 1.0f, XPARINTERP_CONST_B);
    xParEmitterEmitCustom(sEmitSpinBubbles, dt, &s);
}

// ---- Streaks ----------------------------------------------------------------------------------

namespace {

// handle is XFXSTREAK_NONE while no streak runs. The streak spans the world points of tags[0] and
// tags[1], which are stored in points because streakUpdate takes their addresses.
struct streakSlot {
    bool active;
    uint32_t handle;
    const xModelTag* tags[2];
    float width;
    uint32_t mode;
    xColor_tag start;
    xColor_tag end;
    xVec3 points[2];
};

// Row 0 uses Tamblor tags for character 0, row 1 uses Dorrel tags for character 1, and row 2, for
// character 3, has only empty tags.
constexpr int32_t STREAK_ROWS = 3;
constexpr int32_t STREAK_SLOTS = 4;
const xModelTag sNoTag = {};

streakSlot sStreakInfo[STREAK_ROWS][STREAK_SLOTS] = {};
bool sStreakInfoReady = false;

// Built once, on the first streak call, from the tag globals.
void streakSetUp() {
    if (sStreakInfoReady)
        return;
    sStreakInfoReady = true;
    const xModelTag* tamblor[4][2] = {{&sTamblorLHand, &sTamblorLElbow},
                                      {&sTamblorRHand, &sTamblorRElbow},
                                      {&sNoTag, &sNoTag},
                                      {&sNoTag, &sNoTag}};
    const xModelTag* dorrel[4][2] = {{&sDorrelLHand, &sDorrelLElbow},
                                     {&sDorrelRHand, &sDorrelRElbow},
                                     {&sDorrelLFoot, &sDorrelLKnee},
                                     {&sDorrelRFoot, &sDorrelRKnee}};
    for (int32_t i = 0; i < STREAK_SLOTS; i++) {
        sStreakInfo[0][i] = {false,
                             XFXSTREAK_NONE,
                             {tamblor[i][0], tamblor[i][1]},
                             0.7f,
                             1,
                             {255, 255, 128, 255},
                             {196, 196, 64, 255},
                             {}};
        sStreakInfo[1][i] = {false, XFXSTREAK_NONE,       {dorrel[i][0], dorrel[i][1]}, 0.6f,
                             1,     {255, 133, 133, 255}, {255, 133, 133, 255},         {}};
        sStreakInfo[2][i] = {false, XFXSTREAK_NONE,       {&sNoTag, &sNoTag},   0.6f,
                             1,     {255, 133, 133, 255}, {255, 133, 133, 255}, {}};
    }
}

// Gives the world position of a tag. With no matrix it returns the zero vector, and with no atomic
// it returns the matrix position.
xVec3 tagPoint(xModelInstance* model, const xModelTag* tag) {
    xVec3 out = {};
    if (model == nullptr || model->Mat == nullptr)
        return out;
    if (model->Atomic == nullptr)
        return model->Mat->pos;
    iModelTagEval(model->Atomic, tag, reinterpret_cast<RwMatrix*>(model->Mat), &out);
    return out;
}

// Bit 0 of slideTrackFlags, the same bit that slideKind tests.
bool onSlideTrack() {
    return (globals.player.slideTrackFlags & 0x1) != 0;
}

} // namespace

// Every call clears all active flags and sets them again from this frame's state, so a streak
// lasts only while its condition holds. The final loop starts newly active streaks and stops the
// rest. Characters 2 and above 3 give row -1, which stops every streak.
void zEntPlayer_StreakFX(xEnt* ent, float) {
    using namespace zEntPlayerFX;
    streakSetUp();
    for (auto& row : sStreakInfo)
        for (streakSlot& s : row)
            s.active = false;
    if (ent == nullptr)
        return;
    const zPlayerGlobals& p = globals.player;
    const int32_t row = gCurrentPlayer == 0   ? 0
                        : gCurrentPlayer == 1 ? 1
                        : gCurrentPlayer == 3 ? 2
                                              : -1;
    if (row == 0 || row == 1) {
        const xAnimState* st = currentState(ent);
        bool slide = onSlideTrack();
        if (row == 0)
            slide = slide || stateIs(st, "TongueJump01") || stateIs(st, "TongueJumpXtra01") ||
                    stateIs(st, "TongueDJumpApex01");
        // Sliding lights slots 1 and 2, and a springboard lights slots 0 and 1. In row 0, slot 2
        // has only empty tags.
        if (slide)
            sStreakInfo[row][1].active = sStreakInfo[row][2].active = true;
        if (p.springboard != nullptr)
            sStreakInfo[row][0].active = sStreakInfo[row][1].active = true;

        if (row == 0) {
            if (stateIs(st, "BbowlWindup01")) {
                xModelInstance* m = p.modelTamblor != nullptr ? p.modelTamblor : ent->model;
                Ribbon::windupRibbon(tagPoint(m, &sTamblorRHand));
            }
            if (stateIs(st, "BbashStart01") || stateIs(st, "BbashStart02"))
                MotionBlur::Start(ent, bashLevel() >= 2);
            if (stateIs(st, "Land01") || stateIs(st, "LandRun01"))
                MotionBlur::Stop();
        } else {
            if (stateIs(st, "StunJump") || stateIs(st, "StunJump02"))
                MotionBlur::Start(ent, bashLevel() >= 2);
            if (stateIs(st, "StunLand") || stateIs(st, "StunLand02"))
                MotionBlur::Stop();
            if (stateIs(st, "Stunfall") || stateIs(st, "Stunfall02") || stateIs(st, "Stunjump") ||
                stateIs(st, "Stunjump02") || stateIs(st, "Cartwheel01")) {
                const xVec3 head = tagPoint(ent->model, &sDorrelHead);
                zFX_SpawnBubbleTrail(&head, 1, nullptr, nullptr);
            }
        }
    }

    for (int32_t r = 0; r < STREAK_ROWS; r++) {
        for (streakSlot& s : sStreakInfo[r]) {
            // New streaks use 0.0, 4.0 and 0 as the fixed arguments, together with the slot's
            // width, colours and mode.
            if (s.active && s.handle == XFXSTREAK_NONE)
                s.handle = kits.streakStart(0.0f, 4.0f, s.width, 0, &s.start, &s.end,
                                            static_cast<int32_t>(s.mode));
            else if (!s.active && s.handle != XFXSTREAK_NONE) {
                kits.streakStop(s.handle);
                s.handle = XFXSTREAK_NONE;
            }
            if (s.handle == XFXSTREAK_NONE)
                continue;
            // Row 0 takes its tags from modelTamblor when one is set.
            xModelInstance* m = r == 0 && p.modelTamblor != nullptr ? p.modelTamblor : ent->model;
            s.points[0] = tagPoint(m, s.tags[0]);
            s.points[1] = tagPoint(m, s.tags[1]);
            kits.streakUpdate(s.handle, &s.points[0], &s.points[1]);
        }
    }
}

// ---- Slide dust and sounds ------------------------------------------------------------------

namespace {

float sRattleTimer = 0.0f;
// -1 means no slide sound is held.
iSndHandle slideSoundHandle = static_cast<iSndHandle>(-1);
xVec3 sLastDustPos = {};
constexpr int32_t RATTLE_KIND = 14;
constexpr float RATTLE_MIN = 0.075f;
constexpr float RATTLE_RANGE = 0.175f;

// The slide-sound kind of the floor: the surface kind byte of its property asset (the byte
// after its damage flags).
int32_t slideKind() {
    const zPlayerGlobals& p = globals.player;
    if (p.frozen != 0 || oob_state::enabled())
        return -1;
    if ((p.slideTrackFlags & 0x1) == 0 || p.jumpState != 0 || p.floorSurface == nullptr)
        return -1;
    const zSurfaceProps* props = zSurfaceGetProps(p.floorSurface);
    if (props == nullptr || props->asset == nullptr)
        return -1;
    return props->asset->pad0[0];
}

// Marks the handle empty again once the sound has been stopped.
void stopSlideSound() {
    xSndMgrStop(slideSoundHandle);
    slideSoundHandle = static_cast<iSndHandle>(-1);
}

} // namespace

// Runs for characters 0, 1 and 3 only. sCurrentSurface holds last frame's kind, and any change
// stops the held slide sound, including a change to -1.
void zEntPlayerSlideFXUpdate(float dt) {
    using namespace zEntPlayerFX;
    if (gCurrentPlayer != 0 && gCurrentPlayer != 1 && gCurrentPlayer != 3)
        return;
    const zPlayerGlobals& p = globals.player;
    xEnt* ent = p.ent;
    const int32_t k = slideKind();

    if (gCurrentPlayer == 3 && (k == 15 || k == 16 || k == 17) && sSlideDustEmit != nullptr &&
        ent != nullptr && ent->frame != nullptr && dt > 0.0f) {
        const xVec3& pos = ent->frame->transform.pos;
        // r is the horizontal slide speed over its maximum. For example, slideVel (3,0,4) with a
        // maximum of 10 gives r = 0.5 and a death size of 1.0. The dt > 0 test keeps the climb
        // rate in the vertical velocity from dividing by zero.
        const float r = std::sqrt(p.slideVel.x * p.slideVel.x + p.slideVel.z * p.slideVel.z) /
                        p.g.SlideVelMaxEnd;
        xParEmitterCustomSettings s = {};
        s.flags = 0x308;
        s.pos = pos;
        s.vel = {0.5f * p.slideVel.x, 0.5f + std::fmax(0.0f, (pos.y - sLastDustPos.y) / dt),
                 0.5f * p.slideVel.z};
        s.size_death.set(2.0f * r, 2.0f * r, 1.0f, XPARINTERP_CONST_A);
        xParEmitterEmitCustom(sSlideDustEmit, dt, &s);
        sLastDustPos = pos;
    }

    if (k != sCurrentSurface)
        stopSlideSound();
    const bool entered = k != sCurrentSurface;
    if (k == RATTLE_KIND) {
        // Seconds to the next noise; entering the surface makes one due at once.
        if (entered)
            sRattleTimer = 0.0f;
        else
            sRattleTimer -= dt;
        if (sRattleTimer <= 0.0f) {
            const iSndGroupHandle g = surfaceSoundGroupID[RATTLE_KIND];
            if (health() != 0 && g != nullptr)
                slideSoundHandle = kits.sndPlay(g, 2, nullptr, ent);
            // The interval shrinks with speed. A speed of 5 or less gives 0.25 s, 9.5 gives f =
            // 0.5 and 0.1625 s, and 14 or more gives 0.075 s.
            float f = 1.0f - (p.predictSpeed - 5.0f) / 9.0f;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            sRattleTimer = RATTLE_RANGE * f + RATTLE_MIN;
        }
    } else if (k >= 0 && entered) {
        iSndGroupHandle g = nullptr;
        if (gCurrentPlayer == 0)
            g = surfaceSoundGroupTamblor;
        else if (gCurrentPlayer == 1)
            g = surfaceSoundGroupDorrel;
        else if (k < SURFACE_SOUND_GROUPS)
            g = surfaceSoundGroupID[k];
        if (health() != 0 && g != nullptr)
            slideSoundHandle = kits.sndPlay(g, 2, nullptr, ent);
    }
    sCurrentSurface = k;
}

namespace {

// The effects' flags, timers, handles and pointers of a run switched off in the middle of them
// (the bowl's lightning changing its bolts every half second, a blast going off, a blur
// tracking the player) name the last run's memory and time: a new run starts them as the
// program starts them. The lightning's next change falls due at once, as in a fresh program.
const bool sPowerOnHooked = hostAddPowerOnHook([] {
    using namespace zEntPlayerFX;
    // Handles are zeroed and groups nulled, so SFX needs Init again before it plays anything.
    for (iSndHandle& h : SFX::Snd)
        h = {};
    for (iSndGroupHandle& g : SFX::SndGroup)
        g = nullptr;
    HammerThrow::Dust = HammerThrow::Blur = false;
    HammerThrow::DustForce = 1.0f;
    HammerThrow::ThrownObject = nullptr;
    // Only the shield pointers are dropped. CartShield::Init loads the models again.
    for (xModelInstance*& m : CartShield::CartShieldModelInstances)
        m = nullptr;
    CartShield::surface = nullptr;
    MotionBlur::Blurring = false;
    MotionBlur::EntToTrack = nullptr;
    SlamWarp::WarpEmitted = false;
    GauntletExplosion::Exploding = GauntletExplosion::Sparking = false;
    SuperMachoBowlExplosion::Exploding = false;
    for (SuperMachoBowlLightning::Lightning& l : SuperMachoBowlLightning::lightning)
        l = {};
    SuperMachoBowlLightning::TimeToChangeLightning = 0.0f;
    SuperMachoBowlLightning::TimeToFlash = 0.0f;
    SuperMachoBowlLightning::TargetCount = 0;
    SuperMachoBowlLightning::TimeLeftForExplosion = 0.0f;
    SuperMachoBowlLightning::Exploding = false;
    // Restores the default step, giving 16 bolt heights.
    SuperMachoBowlLightning::Step = 0.125f;
    sSpringboardEmitTimer = 0.0f;
    sRattleTimer = 0.0f;
    // Matches the empty-handle value that stopSlideSound leaves.
    slideSoundHandle = static_cast<iSndHandle>(-1);
    sLastDustPos = {};
});

} // namespace
