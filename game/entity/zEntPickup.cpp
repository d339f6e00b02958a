/*
 * Pickups are driven by the scene's pickup table. Each asset chooses a row by hash, and the row
 * gives its model, an optional skinned animation, and a group and index that decide its reward.
 * File-level state holds a partitioned update list, the spin that unanimated pickups share, and
 * the token's presentation, of which one runs at a time. Each frame the grid walk around the
 * player tests reach and starts collection. Updates fly collected pickups to the player, run the
 * token's five-second show, and arc dropped pickups to their landing spot. The render list draws
 * each pickup's aura, model and simple shadow. Save and load keep the state byte and the collision
 * bit.
 */
#include "game/entity/zEntPickup.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/fx/xScrFx.h"
#include "core/math/xMath.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRpClump.h"
#include "host/os/hostOS.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEParFX.h"
#include "game/entity/zEntModelInfo.h"
#include "game/entity/zGrid.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerCar.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/saveload/zSaveLoad.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/anim/iAnim.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_RESET = 10;
constexpr uint32_t EVENT_MOUNT = 32;
constexpr uint32_t EVENT_DISMOUNT = 33;
constexpr uint32_t EVENT_PICKUP = 35;
constexpr uint32_t EVENT_COLL_VIS_ON = 85;
constexpr uint32_t EVENT_COLL_VIS_OFF = 86;
constexpr uint32_t EVENT_DROP_PICKUP = 178;
constexpr uint32_t EVENT_FOLLOW_TARGET = 217;
constexpr uint32_t EVENT_FAST_VISIBLE = 503;
constexpr uint32_t EVENT_FAST_INVISIBLE = 504;

constexpr uint32_t ASSET_MODL = xFourCC('M', 'O', 'D', 'L');
constexpr uint32_t ASSET_LKIT = xFourCC('L', 'K', 'I', 'T');

// One-liner rows of the rewards.
constexpr uint32_t LINE_GOT_MANLINESS = 92;
constexpr uint32_t LINE_GOT_HEALTH = 93;
constexpr uint32_t LINE_GOT_TOKEN = 94;
constexpr uint32_t LINE_GOT_CHEST = 95;

// Angles wrap back by this amount once they pass it. The shared spin, at π per second, turns about
// once every two seconds, and the token's spins, at 8π per second, turn four times a second.
constexpr float TWO_PI_WRAP = 6.285714f;
// Seconds a collected pickup that respawns stays hidden before it reappears.
constexpr float RESPAWN_TIME = 10.0f;
// After a drop, the player's touch test ignores the pickup until this time has counted down.
constexpr float DROP_NO_COLLECT_TIME = 1.2f;
// Length of the token presentation. Its stages are keyed to 3.5 s, 3 s and 0 s remaining.
constexpr float TOKEN_TIME = 5.0f;
// Downward acceleration of a dropping pickup, in units per second squared. Its fall speed is
// clamped at MAX_FALL.
constexpr float GRAVITY = 15.0f;
constexpr float MAX_FALL = 20.0f;
// The collision test frame stands this far below the model while a dropping pickup collides.
constexpr float FALL_LIFT = 0.8f;
// Upper limit kept on the shiny point total after each shiny reward.
constexpr uint32_t MAX_POINTS = 99999;

// ---- Scene-wide values ----

const float sPickupScalingPlatform[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
// Size factors by index for the special group. In the drive scenes, indices 1, 3 and 4 are
// doubled, so zEntPickup_Scale(special, 1) gives 2.0 there.
const float sPickupScalingDrive[5] = {1.0f, 2.0f, 1.0f, 2.0f, 2.0f};
const float sPickupScalingSlide[5] = {1.0f, 1.3f, 1.0f, 1.3f, 2.0f};

struct levelScale {
    uint32_t scene;
    const float* scale;
};
// Scenes listed here use a custom scale row and a horizontal render reach of 100 units instead of
// 50.
const levelScale sCustomLevelScales[] = {
    {xFourCC('B', 'B', '0', '1'), sPickupScalingDrive},
    {xFourCC('T', 'T', '0', '2'), sPickupScalingDrive},
    {xFourCC('G', 'G', '0', '2'), sPickupScalingDrive},
    {xFourCC('P', 'T', '0', '2'), sPickupScalingDrive},
    {xFourCC('T', 'R', '0', '1'), sPickupScalingSlide},
    {xFourCC('D', 'E', '0', '2'), sPickupScalingSlide},
    {xFourCC('S', 'C', '0', '2'), sPickupScalingSlide},
};

// The scale row of the current scene. zEntPickupSceneInit resets it to the platform row before it
// looks up the scene.
const float* sPickupScaling = sPickupScalingPlatform;

// Models that come with a model-info tree when their row has an animation.
struct animatedPickup {
    const char* model;
    const char* modelInfo;
};
const animatedPickup AnimatedPickups[3] = {
    {"nitro_bind.dff", "nitro_bind.minf"},
    {"wumbby_roviz_bind.dff", "wumbby_roviz_bind.minf"},
    {"chest_treasure_bind.dff", "chest_treasure_bind.minf"},
};

struct auraRow {
    float size;
    uint8_t r, g, b, a;
};
// Aura size and colour by index. The special group uses this table and every other group uses
// zManlinessAuraTable. An index of 5 or more uses row 1 of this table.
const auraRow zPickupAuraTable[5] = {
    {7.0f, 10, 100, 224, 200}, {3.0f, 240, 235, 224, 128}, {5.0f, 200, 100, 200, 200},
    {4.0f, 180, 100, 42, 200}, {5.0f, 50, 235, 200, 200},
};
const auraRow zManlinessAuraTable[5] = {
    {4.0f, 240, 0, 0, 128}, {4.0f, 224, 235, 0, 128}, {4.0f, 0, 235, 0, 128},
    {4.0f, 0, 0, 224, 128}, {4.0f, 240, 0, 224, 128},
};

// The update list.
zEntPickup** sPickupUpdateList = nullptr;
// Slots [0, sPickupUpdateActive) of the list hold exactly the pickups that needsUpdate accepts.
// Each pickup's updIndex names its own slot.
uint32_t sPickupUpdateActive = 0;
uint32_t sPickupUpdateTotal = 0;

// Angle of the shared spin, advanced only by zEntPickup_SceneUpdate.
float sPickupAngle = 0.0f;

// Lent to whichever pickup is falling, for one collision call.
xEntFrame gPickupFrame;
xEntCollis gPickupCollis;

// The token presentation (one token collects at a time).
float sTokenSpinY = 0.0f;
float sTokenSpinView = 0.0f;
bool sTokenEventSent = false;
bool sTokenSoundPlayed = false;
int32_t sTokenGlare = -1;
xVec3 sTokenGlareOffset = {0.0f, 0.0f, 0.0f};
xFXRibbon* sTokenRibbon = nullptr;
// The token's sparks: no values are known for them, so they name no particle kind and emit
// nothing.
const SparkyEmitter sZQSparks = {};

const xFXRibbon::curve_node zqRaysCurveData[2] = {
    {0.0f, 255, 255, 0, 128, 1.0f},
    {1.0f, 255, 255, 0, 50, 0.0f},
};
xFXRibbon::config_type sZQRibbonConfig;

// Set once the empty-table message has been printed, so the message appears once per power-on.
bool sNoRowsTold = false;

// The pickups' spin and the token's turn run on from scene to scene, from the angle 0 the
// console starts with: every power-on starts them there again. The update list, the token's
// ribbon and glare were the scene's the last run was switched off in: a new run has none until
// its first scene sets them up (a menu loop may update before that).
void forgetSpin() {
    sPickupUpdateList = nullptr;
    sPickupUpdateActive = sPickupUpdateTotal = 0;
    sTokenRibbon = nullptr;
    sTokenGlare = -1;
    sPickupAngle = 0.0f;
    sPickupOrientation = g_I3;
    sTokenSpinY = 0.0f;
    sTokenSpinView = 0.0f;
    sTokenEventSent = false;
    sTokenSoundPlayed = false;
    sNoRowsTold = false;
}
// Registers forgetSpin with the host's power-on hooks during static initialisation. The stored
// value only exists to make the call.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetSpin);

// What the grid walk hands each pickup it finds.
struct checkContext {
    xScene* scene;
    float dt;
};

// A pickup without a row is never of any kind.
bool isKind(const zEntPickup* pk, uint8_t group, uint8_t index) {
    return pk->p != nullptr && pk->p->pickupType == group && pk->p->pickupIndex == index;
}
bool isToken(const zEntPickup* pk) {
    return isKind(pk, ZPICKUP_GROUP_SPECIAL, ZPICKUP_TOKEN);
}
uint32_t stateOf(const zEntPickup* pk) {
    return pk->state & ZPICKUP_STATE_MASK;
}

// The model matrix's position when the pickup has one, else the bound's centre.
xVec3 modelPos(const zEntPickup* pk) {
    const xEnt& e = pk->ent.ent;
    if (e.model != nullptr && e.model->Mat != nullptr)
        return e.model->Mat->pos;
    return xBoundCenter(e.bound);
}
void setModelPos(zEntPickup* pk, const xVec3& p) {
    xEnt& e = pk->ent.ent;
    if (e.model != nullptr && e.model->Mat != nullptr)
        e.model->Mat->pos = p;
}
xVec3 assetPos(const xEnt& e) {
    return {e.asset->pos[0], e.asset->pos[1], e.asset->pos[2]};
}

// The bound's centre: the model's position plus its atomic's sphere centre.
void refreshBound(zEntPickup* pk) {
    xEnt& e = pk->ent.ent;
    xVec3 c = modelPos(pk);
    if (e.model != nullptr && e.model->Atomic != nullptr) {
        const RwSphere* s = RpAtomicGetBoundingSphere(e.model->Atomic);
        if (s != nullptr)
            c = c + xVec3{s->center.x, s->center.y, s->center.z};
    }
    e.bound.type = XBOUND_TYPE_SPHERE;
    e.bound.sph.center = c;
    // A fixed radius of 1 whatever the model's size. The touch test measures to the model
    // position, not to this sphere.
    e.bound.sph.r = 1.0f;
    xBoundUpdate(&e.bound);
}

float playerRadius() {
    const xEnt* pl = globals.player.ent;
    return pl != nullptr ? pl->bound.sph.r : 0.0f;
}
xVec3 playerCentre() {
    const xEnt* pl = globals.player.ent;
    return pl != nullptr ? xBoundCenter(pl->bound) : xVec3{0.0f, 0.0f, 0.0f};
}
float dist2(const xVec3& a, const xVec3& b) {
    return (a - b).length2();
}

// Null for a current player outside 0..3, or for a row past the end of that player's list.
zStreamedSound* oneLiner(uint32_t row) {
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3)
        return nullptr;
    zStreamedSoundList& lines = sPlayerOneLiners[gCurrentPlayer];
    return lines.sounds != nullptr && lines.count > row ? &lines.sounds[row] : nullptr;
}
// Only players 0 and 1 speak these rows.
void playLine(uint32_t row) {
    if (gCurrentPlayer != 0 && gCurrentPlayer != 1)
        return;
    if (zStreamedSound* s = oneLiner(row))
        s->PlaySoundDelayed(0.0f);
}

// The player's effect sounds of a health and a chest collected.
constexpr int32_t SFX_CHEST = 2;
constexpr int32_t SFX_HEALTH = 4;
// A player effect sound whose group the scene has, unless it is playing already.
void playEffect(int32_t which) {
    if (zEntPlayerFX::SFX::SndGroup[which] != nullptr)
        zEntPlayerFX::SFX::PlayOnce(which);
}

// A collected pickup needs updates only when it respawns, to count its timer down. Any other state
// needs them unless the pickup is idle, not driven, not following and not animated. For example,
// an idle coin without animation stays out of the list, because its spin comes from the shared
// orientation at render time.
bool needsUpdate(const zEntPickup* pk) {
    const uint32_t st = stateOf(pk);
    if (st == ZPICKUP_COLLECTED)
        return (pk->pickupFlags & ZPICKUP_RESPAWNS) != 0;
    const bool riding = pk->drv.driver != nullptr || pk->drv.odriver != nullptr;
    return !(st == ZPICKUP_IDLE && !riding && pk->followTarget == nullptr && pk->anim == nullptr);
}

// Swaps two slots and rewrites both updIndex fields, so each pickup still names its own slot.
void swapSlots(uint32_t a, uint32_t b) {
    zEntPickup* pa = sPickupUpdateList[a];
    zEntPickup* pb = sPickupUpdateList[b];
    sPickupUpdateList[a] = pb;
    sPickupUpdateList[b] = pa;
    pb->updIndex = a;
    pa->updIndex = b;
}

// Keeps the list's front part exactly the pickups that need updating.
void updateListPlace(zEntPickup* pk) {
    // Acts only once the list exists and only on a pickup that really sits in its recorded slot.
    // This also rules out the UINT32_MAX that init sets.
    if (sPickupUpdateList == nullptr || pk->updIndex >= sPickupUpdateTotal ||
        sPickupUpdateList[pk->updIndex] != pk)
        return;
    if (needsUpdate(pk)) {
        // Joining: the pickup swaps into the first inactive slot and the boundary moves up by one.
        if (pk->updIndex >= sPickupUpdateActive) {
            swapSlots(pk->updIndex, sPickupUpdateActive);
            sPickupUpdateActive++;
        }
    } else if (pk->updIndex < sPickupUpdateActive) {
        // Leaving: the pickup swaps with the last active slot and the boundary moves down by one,
        // so the order of the others is not kept.
        swapSlots(pk->updIndex, sPickupUpdateActive - 1);
        sPickupUpdateActive--;
    }
}

// Rebuilds the boundary from zero by placing each slot's pickup in turn.
void partition() {
    sPickupUpdateActive = 0;
    for (uint32_t i = 0; i < sPickupUpdateTotal; i++)
        updateListPlace(sPickupUpdateList[i]);
}

// Sends the event to the pickup itself, with no param, forced if the pickup is enabled. Because
// param is null, the callback's Pickup case does not call zEntPickup_DoPickup again.
void tellSelf(zEntPickup* pk, uint32_t event) {
    zEntEvent(&pk->ent.ent.base, 0, &pk->ent.ent.base, event, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// Takes a ribbon from the pool and gives it the shared configuration. When the pool is empty there
// is no ribbon and the token draws no rays.
void makeTokenRibbon() {
    sTokenRibbon = zFXRibbonPoolNew();
    if (sTokenRibbon == nullptr)
        return;
    xFXRibbon::config_type& c = sZQRibbonConfig;
    c.life_time = 0.35f;
    c.blend_src = 5;
    c.blend_dst = 2;
    c.pivot = 0.6f;
    c.flags = 1;
    c.curve = zqRaysCurveData;
    c.curve_size = 2;
    c.raster = nullptr;
    sTokenRibbon->set_config(&c);
}

// Called from the touch test with the event not yet sent, in which case the presentation sends
// Pickup when its timer runs out. Called from zEntPickup_DoPickup with the event already sent. The
// reward is given here at the start, and tokenTimer then drives the presentation.
void startToken(zEntPickup* pk, bool eventAlreadySent) {
    pk->grab_pos = modelPos(pk);
    pk->pickedUp |= 1;
    zEntPickup_SetState(pk, ZPICKUP_COLLECTING);
    zEntPickup_GivePickup(pk);
    if (gCurrentPlayer == 0 || gCurrentPlayer == 1)
        playLine(LINE_GOT_TOKEN);
    sTokenEventSent = eventAlreadySent;
    sTokenSoundPlayed = false;
    makeTokenRibbon();
    pk->tokenTimer = TOKEN_TIME;
}

// Only a widget that names an object of an entity kind gives an entity to follow or to be driven
// by. Anything else gives null.
xEnt* entityOf(const xParamWidget& w) {
    xBase* b = w.object;
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    return xEntFromBase(b);
}

// The rotation about the view axis by `view`, then about the vertical axis by `yaw`.
void tokenRotation(xMat3x3* out, float view, float yaw) {
    xMat3x3 a, b;
    xMat3x3RotZ(&a, view);
    xMat3x3RotY(&b, yaw);
    xMat3x3Mul(out, &a, &b);
}

// Adds one ribbon segment along the token's lower edge, half the scale to either side of the
// centre. With scale 2 the segment runs from x -1 to x 1 at y -1 in model space.
void ZQRibbonLoop(zEntPickup* pk) {
    if (sTokenRibbon == nullptr || pk->ent.ent.model == nullptr)
        return;
    const xMat4x3& m = *pk->ent.ent.model->Mat;
    const float s = pk->scale;
    xVec3 la{0.5f * s, -0.5f * s, 0.0f}, lb{-0.5f * s, -0.5f * s, 0.0f}, a, b;
    xMat3x3LMulVec(&a, &m, &la);
    xMat3x3LMulVec(&b, &m, &lb);
    a = a + m.pos;
    b = b + m.pos;
    sTokenRibbon->insert(b, a - b, 1.0f, 1.0f, 0);
}

// Stages by remaining time T. Above 3.5 the token rises 1.2 per second, 1.8 in all over the first
// 1.5 s. Between 3.5 and 3 its scale grows by 3 per second, 1.5 in all. From 3 on it turns to face
// the camera and drops its ribbon, and the pickup sound plays once. At 0 the Pickup event goes out
// unless it was already sent. Below 0 the token is hidden and collected.
void tokenPresentation(zEntPickup* pk, float dt) {
    xEnt& e = pk->ent.ent;
    float& T = pk->tokenTimer;
    T -= dt;
    if (T <= 0.0f && !sTokenEventSent) {
        tellSelf(pk, EVENT_PICKUP);
        sTokenEventSent = true;
    }
    if (T <= 3.0f && !sTokenSoundPlayed) {
        if (gCurrentPlayer >= 0 && gCurrentPlayer <= 3)
            zEntPlayer_SNDPlay(ePlayerSnd_Pickup, true);
        sTokenSoundPlayed = true;
    }
    if (T < 0.0f) {
        xEntHide(&e);
        zEntPickup_SetState(pk, ZPICKUP_COLLECTED);
        return;
    }
    if (e.model == nullptr)
        return;
    xMat4x3& m = *e.model->Mat;
    if (T < 3.0f) {
        const xVec3& cam = globals.camera.mat.pos;
        sTokenSpinY = xAngleClampFast(std::atan2(cam.x - m.pos.x, cam.z - m.pos.z));
        sTokenRibbon = nullptr;
    } else {
        sTokenSpinY += 8.0f * xPI * dt;
        if (sTokenSpinY > TWO_PI_WRAP)
            sTokenSpinY -= TWO_PI_WRAP;
        ZQRibbonLoop(pk);
    }
    sTokenSpinView += 8.0f * xPI * dt;
    if (sTokenSpinView > TWO_PI_WRAP)
        sTokenSpinView -= TWO_PI_WRAP;
    xMat3x3 r;
    tokenRotation(&r, sTokenSpinView, sTokenSpinY);
    const float s = pk->scale;
    // The spark origin is a point at 45° on a circle of radius 0.4 × scale in the token's rotated
    // frame. The sparks aim down and outward along twice that offset, mirrored in y.
    const float a = 0.4f * s * std::sin(xPI / 4.0f);
    const float b = 0.4f * s * std::cos(xPI / 4.0f);
    const xVec3 lp{a, b, 0.0f}, ld{2.0f * a, -2.0f * b, 0.0f};
    xVec3 p, d;
    xMat3x3LMulVec(&p, &r, &lp);
    xMat3x3LMulVec(&d, &r, &ld);
    p = p + m.pos;
    sZQSparks.EmitInDir(&p, &d, 0);
    // The model takes only the yaw. The view-axis spin is used only to place the sparks.
    xMat3x3RotY(&m, sTokenSpinY);
    if (T > 3.0f && T < 3.5f)
        pk->scale += 3.0f * dt;
    if (T >= 3.5f)
        m.pos.y += 1.2f * dt;
}

// Loops the skinned animation: time wraps by the clip's duration, so 2.5 s of play on a 1 s clip
// gives 0.5, and it stays at 0 for a zero duration. The bone matrices are written after the
// model's root matrix. More than 64 bones, or more bones than the model has, skips the pose.
void animate(zEntPickup* pk, float dt) {
    xModelInstance* model = pk->ent.ent.model;
    if (pk->anim == nullptr || model == nullptr || model->Atomic == nullptr)
        return;
    const float duration = iAnimDuration(pk->anim);
    pk->animTime += dt;
    if (duration > 0.0f)
        pk->animTime = std::fmod(pk->animTime, duration);
    else
        pk->animTime = 0.0f;
    const uint32_t bones = iAnimBoneCount(pk->anim);
    if (bones == 0 || bones > 64 || model->Mat == nullptr || bones > model->BoneCount)
        return;
    xVec3 pos[64];
    xQuat rot[64];
    iAnimEval(pk->anim, pk->animTime, 0, pos, rot);
    iModelAnimMatrices(model->Atomic, rot, pos, reinterpret_cast<RwMatrix*>(model->Mat + 1));
}

} // namespace

// Squared horizontal distance from the camera beyond which pickups other than the token are not
// drawn. 2500 is a reach of 50 units.
float PickupRenderMaxDistanceSqr = 2500.0f;
xLightKit* PickupLightKit = nullptr;
// The shared rotation that unanimated pickups are drawn with, so they all spin in step.
xMat4x3 sPickupOrientation = g_I3;

// Runs per scene: finds the "hud_lightkit" light kit, picks the scale row and render reach by
// scene id, and forgets the previous scene's update list, ribbon and glare.
void zEntPickupSceneInit(uint32_t sceneId) {
    uint32_t size = 0;
    void* kit = xSTFindAssetOfType(xStrHash("hud_lightkit"), ASSET_LKIT, &size);
    PickupLightKit = kit != nullptr ? xLightKit_Prepare(kit, size) : nullptr;
    sPickupScaling = sPickupScalingPlatform;
    PickupRenderMaxDistanceSqr = 2500.0f;
    for (const levelScale& l : sCustomLevelScales) {
        if (l.scene == sceneId) {
            sPickupScaling = l.scale;
            PickupRenderMaxDistanceSqr = 10000.0f;
            break;
        }
    }
    sPickupUpdateList = nullptr;
    sPickupUpdateActive = sPickupUpdateTotal = 0;
    sTokenRibbon = nullptr;
    sTokenGlare = -1;
}

// Only indices 0 to 4 of the special group are scaled. Anything else gets 1.
float zEntPickup_Scale(uint8_t group, uint8_t index) {
    if (group != ZPICKUP_GROUP_SPECIAL || index >= 5)
        return 1.0f;
    return sPickupScaling[index];
}

// Looks a row up by hash. The count at byte 4 is clamped to the rows that actually fit, so a count
// of 10 in a table with room for 3 rows searches 3. An unknown hash falls back to row 0, and a
// table with no rows gives null.
const zAssetPickup* zEntPickup_FindRow(uint32_t pickupID) {
    const xAssetView view(globals.pickupTable, globals.pickupTableSize);
    const uint32_t count = view.u32(4, 0);
    const uint64_t fit = view.size > ZPICKUP_TABLE_HEADER
                             ? (uint64_t(view.size) - ZPICKUP_TABLE_HEADER) / sizeof(zAssetPickup)
                             : 0;
    const uint32_t rows = count < fit ? count : static_cast<uint32_t>(fit);
    const zAssetPickup* table = view.array<zAssetPickup>(ZPICKUP_TABLE_HEADER, rows);
    if (table == nullptr || rows == 0) {
        if (!sNoRowsTold) {
            std::fprintf(stderr, "pickup table has no rows: pickups stay inert\n");
            sNoRowsTold = true;
        }
        return nullptr;
    }
    for (uint32_t i = 0; i < rows; i++)
        if (table[i].pickupHash == pickupID)
            return &table[i];
    return &table[0];
}

void zEntPickupInit(zEntPickup* pk, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&pk->ent, asset, xFourCC('P', 'K', 'U', 'P'));
    xEnt& e = pk->ent.ent;
    xBaseSetLinks(&e.base, view, ZPICKUP_ASSET_SIZE);
    e.physFlags = 0;
    e.collCheckMask = 0;
    e.collPenMask = 0;
    e.collisionType = XENT_COLLTYPE_NONE;
    e.update = [](xEnt* ent, xScene* sc, float dt) {
        zEntPickup_Update(reinterpret_cast<zEntPickup*>(ent), sc, dt);
    };
    e.move = nullptr;
    e.base.eventFunc = zEntPickupEventCB;
    pk->followTarget = nullptr;
    pk->followOffset = {0.0f, 0.0f, 0.0f};
    pk->anim = nullptr;
    pk->updIndex = UINT32_MAX;
    pk->vel = {0.0f, 0.0f, 0.0f};
    // Starts at the asset position. zEntPickup_Setup replaces it with the landing point for
    // pickups that are dropped.
    pk->droppos = assetPos(e);

    // The pickup hash is read from byte 80 of the asset, or 0 when the asset is too short to hold
    // it.
    const zAssetPickup* row = zEntPickup_FindRow(view.u32(80, 0));
    const zAssetPickup* table = row;
    RpAtomic* atomic = nullptr;
    if (row != nullptr) {
        atomic = static_cast<RpAtomic*>(xSTFindAssetOfType(row->modelID, ASSET_MODL, nullptr));
        if (atomic == nullptr) {
            // Back to the first row and its model.
            table = reinterpret_cast<const zAssetPickup*>(
                static_cast<const uint8_t*>(globals.pickupTable) + ZPICKUP_TABLE_HEADER);
            row = table;
            atomic = static_cast<RpAtomic*>(xSTFindAssetOfType(row->modelID, ASSET_MODL, nullptr));
        }
    }
    pk->p = row;
    e.model = nullptr;
    if (atomic != nullptr) {
        uint32_t animSize = 0;
        void* anim = row->animID != 0 ? xSTFindAsset(row->animID, &animSize) : nullptr;
        if (anim != nullptr && !iAnimSKBCheck(anim, animSize))
            anim = nullptr;
        // An animation made for other bones is dropped: the model is drawn without it.
        if (anim != nullptr && iAnimBoneCount(anim) != iModelNumBones(atomic))
            anim = nullptr;
        pk->anim = anim;
        if (anim != nullptr) {
            // Only the three listed models have model-info trees. An animated model not among
            // them, or one whose tree asset is missing, gets a single instance.
            for (const animatedPickup& a : AnimatedPickups) {
                if (row->modelID != xStrHash(a.model))
                    continue;
                uint32_t size = 0;
                void* info = xSTFindAsset(xStrHash(a.modelInfo), &size);
                if (info != nullptr && zEntIsModelInfo(info, size))
                    e.model = zEntRecurseModelInfo(info, size, nullptr);
                break;
            }
            if (e.model == nullptr)
                e.model = xModelInstanceAllocReuse(atomic, nullptr, 0, 0, nullptr, nullptr);
        } else {
            e.model = xModelInstanceAllocReuse(atomic, pk, 0, 0, nullptr, nullptr);
        }
    }
    if (e.model != nullptr) {
        e.model->Flags &= static_cast<uint16_t>(~XMODEL_EVAL);
        e.model->ModelID = row->modelID;
    }
    xShadowSimple_CacheInit(&pk->simpShadow, &e, 80);

    // Touchable and idle only when both the row and the model are in place.
    pk->state = row != nullptr && e.model != nullptr ? (ZPICKUP_TOUCHABLE | ZPICKUP_IDLE)
                                                     : ZPICKUP_COLLECTED;
    // Asset flags at byte 84: bit 0 makes the pickup respawn, and bit 1 gives it the collision
    // flag that every touch test requires.
    const uint32_t flags = view.u16(84, 0);
    pk->pickupFlags = static_cast<uint8_t>(((flags & 1) ? ZPICKUP_RESPAWNS : 0) |
                                           ((flags & 2) ? ZPICKUP_COLLISION : 0));
    pk->animTime = 0.0f;
    pk->timer = 0.0f;
    pk->scale = row != nullptr ? zEntPickup_Scale(row->pickupType, row->pickupIndex) : 1.0f;
    pk->pickedUp = 0;
    pk->tokenTimer = 0.0f;
    pk->grab_pos = {0.0f, 0.0f, 0.0f};
    zEntReset(&pk->ent);
    if (stateOf(pk) == ZPICKUP_COLLECTED) {
        // No row or no model: inert and hidden.
        pk->pickupFlags = 0;
        xEntHide(&e);
    }
    refreshBound(pk);
    xEntDriveInit(&pk->drv, &e);
}

// Scene-wide pass over every object's links. Each pickup aimed at by a Drop Pickup link waits
// hidden for its drop. It starts from the sender's asset position when the sender is an entity of
// one of the listed base types, and from its own asset position otherwise. The place it stands now
// becomes its landing point. A pickup already waiting, for example one named by two links, is set
// up once.
void zEntPickup_Setup() {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* from = sc->objects[i];
        if (from == nullptr || from->link == nullptr)
            continue;
        for (uint32_t k = 0; k < from->linkCount; k++) {
            const xLinkAsset& l = from->link[k];
            if (l.dstEvent != EVENT_DROP_PICKUP)
                continue;
            xBase* to = zSceneFindObject(l.dstAssetID);
            if (to == nullptr || to->kind != &zEntPickupKind)
                continue;
            zEntPickup* pk = xKindRecord<zEntPickup>(to);
            if (pk->state == ZPICKUP_WAIT_DROP || pk->ent.ent.model == nullptr)
                continue;
            xEnt& e = pk->ent.ent;
            xVec3 start = assetPos(e);
            const xBaseKind* fk = from->kind;
            if (fk != nullptr && (fk->flags & XKIND_ENTITY) != 0 &&
                xEntFromBase(from)->asset != nullptr) {
                const uint8_t t = fk->baseType;
                if (t == BT_SIMPLE_OBJECT || t == 12 || t == BT_BUTTON || t == 27 ||
                    t == BT_LOB_MASTER)
                    start = assetPos(*xEntFromBase(from));
            }
            pk->droppos = modelPos(pk);
            setModelPos(pk, start);
            refreshBound(pk);
            pk->state = ZPICKUP_WAIT_DROP;
            updateListPlace(pk);
            xEntHide(&e);
        }
    }
}

void zEntPickup_Setup(zEntPickup* pk) {
    zEntSetup(&pk->ent);
}

// Puts the pickup back to touchable and idle at its placement with its row's scale. Collision is
// read again from asset flag bit 1, so events that changed it are undone.
void zEntPickup_Reset(zEntPickup* pk) {
    xEnt& e = pk->ent.ent;
    if (pk->p == nullptr || e.model == nullptr) {
        xEntHide(&e);
        return;
    }
    zEntReset(&pk->ent);
    pk->state = ZPICKUP_TOUCHABLE | ZPICKUP_IDLE;
    pk->animTime = 0.0f;
    pk->timer = 0.0f;
    pk->vel = {0.0f, 0.0f, 0.0f};
    pk->scale = zEntPickup_Scale(pk->p->pickupType, pk->p->pickupIndex);
    pk->pickedUp = 0;
    pk->tokenTimer = 0.0f;
    pk->pickupFlags = static_cast<uint8_t>(pk->pickupFlags & ~ZPICKUP_COLLISION);
    const xAssetView view(e.asset, ZPICKUP_ASSET_SIZE);
    if (view.u16(84, 0) & 2)
        pk->pickupFlags |= ZPICKUP_COLLISION;
    refreshBound(pk);
    updateListPlace(pk);
}

// Only the state bits change: the touchable and launched bits are kept, and the pickup's list slot
// follows the new state.
void zEntPickup_SetState(zEntPickup* pk, uint32_t state) {
    pk->state = (pk->state & ~ZPICKUP_STATE_MASK) | (state & ZPICKUP_STATE_MASK);
    updateListPlace(pk);
}

int32_t zEntPickupEventCB(xBase*, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t) {
    if (to == nullptr || to->kind != &zEntPickupKind)
        return 1;
    zEntPickup* pk = xKindRecord<zEntPickup>(to);
    xEnt& e = pk->ent.ent;
    // Taken before the event is handled. A collected pickup ignores Visible and collision-on until
    // it reappears or is reset.
    const bool collected = stateOf(pk) == ZPICKUP_COLLECTED;
    switch (event) {
    case EVENT_VISIBLE:
    case EVENT_FAST_VISIBLE:
        if (!collected)
            xEntShow(&e);
        break;
    case EVENT_INVISIBLE:
    case EVENT_FAST_INVISIBLE:
        xEntHide(&e);
        break;
    case EVENT_COLL_VIS_ON:
        if (!collected) {
            pk->pickupFlags |= ZPICKUP_COLLISION;
            xEntShow(&e);
        }
        break;
    case EVENT_COLL_VIS_OFF:
        pk->pickupFlags = static_cast<uint8_t>(pk->pickupFlags & ~ZPICKUP_COLLISION);
        xEntHide(&e);
        break;
    case EVENT_RESET:
        zEntPickup_Reset(pk);
        break;
    case EVENT_PICKUP:
        // Only an idle pickup with a row reacts. A non-zero param[0] collects it instantly at the
        // player.
        if (param != nullptr && stateOf(pk) == ZPICKUP_IDLE && pk->p != nullptr)
            zEntPickup_DoPickup(pk, param[0] != 0.0f);
        break;
    case EVENT_DROP_PICKUP:
        // An exact compare: a pickup waiting for its drop carries no other state bits.
        if (pk->state == ZPICKUP_WAIT_DROP)
            zEntPickup_Drop(pk);
        break;
    case EVENT_FOLLOW_TARGET:
        pk->followTarget = entityOf(widget);
        if (param != nullptr)
            pk->followOffset = {param[0], param[1], param[2]};
        break;
    case EVENT_MOUNT:
        // The drive mount reads the entity's frame, so a frame built from the model matrix is lent
        // for the call and the old frame is restored afterwards.
        if (xEnt* driver = entityOf(widget); driver != nullptr && e.model != nullptr) {
            xEntFrame frame{};
            frame.transform = *e.model->Mat;
            frame.prevTransform = *e.model->Mat;
            xEntFrame* old = e.frame;
            e.frame = &frame;
            xEntDriveMount(&pk->drv, driver, 1e-5f, nullptr);
            e.frame = old;
        }
        break;
    case EVENT_DISMOUNT:
        xEntDriveDismount(&pk->drv, 1e-5f);
        break;
    default:
        break;
    }
    // Any event may have changed the state, the follow target or the driver, so the list slot is
    // checked after every event.
    updateListPlace(pk);
    return 1;
}

// ---- Collection ----

void zEntPickup_CheckAllPickupsAgainstPlayer(xScene* scene, float dt) {
    // Walks the collision grid around the player's centre. Cheat 7 quadruples the bound used for
    // the cull, so pickups further away are visited.
    xEnt* pl = globals.player.ent;
    if (pl == nullptr)
        return;
    checkContext ctx{scene, dt};
    xVec3 p = xBoundCenter(pl->bound);
    if (zUICustomExtrasManager::IsCheatEnabled(7)) {
        xBound b = pl->bound;
        b.sph.r *= 4.0f;
        xQuickCullForBound(&xqc_def_ctrl, &b.qcd, &b);
        xGridCheckPosition(&colls_grid, &p, &b.qcd, CheckPickupAgainstPlayer, &ctx);
    } else {
        xGridCheckPosition(&colls_grid, &p, &pl->bound.qcd, CheckPickupAgainstPlayer, &ctx);
    }
}

// Runs for each entity the grid walk finds. It skips non-pickups, untouchable pickups, pickups
// without a row, and pickups being collected, collected or reappearing. It skips every pickup
// while the player is dead.
int CheckPickupAgainstPlayer(xEnt* ent, void* context) {
    if (ent == nullptr || ent->base.kind != &zEntPickupKind)
        return 1;
    zEntPickup* pk = reinterpret_cast<zEntPickup*>(ent);
    const float dt = static_cast<const checkContext*>(context)->dt;
    if ((pk->state & ZPICKUP_TOUCHABLE) == 0 || pk->p == nullptr)
        return 1;
    const uint32_t st = stateOf(pk);
    if (st == ZPICKUP_COLLECTING || st == ZPICKUP_COLLECTED || st == ZPICKUP_REAPPEARING)
        return 1;
    if (zPlayerVQ* player = zPlayerGet(); player != nullptr && player->IsDead())
        return 1;
    // A drop's no-collect time counts down only here, that is, only while the player is near
    // enough for the walk to visit the pickup.
    if (pk->timer > 0.0f) {
        pk->timer -= dt;
        if (pk->timer < 0.0f)
            pk->timer = 0.0f;
        return 1;
    }
    const xVec3 pos = modelPos(pk);
    const float d2 = dist2(playerCentre(), pos);
    const bool wide = gCurrentPlayer == 2 || gCurrentPlayer == 3;
    // Reach is 4 player radii, or 8 for players 2 and 3, and 4 times more under cheat 7. With a
    // radius of 0.5 that gives 2 for player 0 and 4 for player 2, or 8 and 16 with the cheat.
    const float base = playerRadius() * (wide ? 8.0f : 4.0f);
    const bool cheat = zUICustomExtrasManager::IsCheatEnabled(7);
    const float R = cheat ? base * 4.0f : base;
    if (pk->p->pickupType == ZPICKUP_GROUP_SPECIAL && pk->p->pickupIndex == ZPICKUP_TOKEN) {
        // The token takes no cheat factor; within that reach of the player, it must also lie
        // near one of two points half the reach above and below it.
        if (d2 > base * base || (pk->pickupFlags & ZPICKUP_COLLISION) == 0)
            return 1;
        float best = d2;
        // While bungeeing, only the straight distance counts.
        if (!bungee_state::active()) {
            const xVec3 c = playerCentre();
            const float up = dist2(c, pos + xVec3{0.0f, base * 0.5f, 0.0f});
            const float down = dist2(c, pos - xVec3{0.0f, base * 0.5f, 0.0f});
            best = up < down ? up : down;
        }
        if (best <= base * base)
            startToken(pk, false);
        return 1;
    }
    // A pickup whose collision flag is clear is never touched.
    if (d2 > R * R || (pk->pickupFlags & ZPICKUP_COLLISION) == 0)
        return 1;
    if (pk->p->pickupType == ZPICKUP_GROUP_SHINY) {
        // Shiny indices of 5 and above are ignored.
        if (pk->p->pickupIndex < 5)
            zEntPickup_DoPickup(pk, false);
        return 1;
    }
    switch (pk->p->pickupIndex) {
    case ZPICKUP_HEALTH: {
        // Health is left in place while the character is at full health.
        const zPlayerCharData* d = globals.player.currentCharData;
        if (d != nullptr && d->Health < d->MaxHealth)
            zEntPickup_DoPickup(pk, false);
        break;
    }
    case ZPICKUP_NITRO: {
        // Nitro has its own reach of 8 radii, times 4 with the cheat. It is collected only by
        // player 2, and only while the car can take more.
        const float car = playerRadius() * 8.0f * (cheat ? 4.0f : 1.0f);
        zCar* c = zEntPlayerCarGetCar();
        if (gCurrentPlayer == 2 && d2 <= car * car && c != nullptr && c->CanPickupNitros())
            zEntPickup_DoPickup(pk, false);
        break;
    }
    // Launches five fireworks at the chest with random parameters, then collects it.
    case ZPICKUP_CHEST:
        for (int i = 0; i < 5; i++) {
            const float u1 = xrand_GenRandFloat();
            const float u2 = xrand_GenRandFloat();
            xFXFireworksLaunch(0.5f + u1, &pos, 0.1f + 0.5f * u2);
        }
        zEntPickup_DoPickup(pk, false);
        break;
    default:
        break;
    }
    return 1;
}

// For the token, the whole presentation starts with its event counted as sent. Otherwise a normal
// collection sends its Pickup event and starts the pickup flying to the player, where Update gives
// the reward on arrival. An instant collection moves the pickup onto the player, gives the reward
// now and sets it collecting.
void zEntPickup_DoPickup(zEntPickup* pk, bool instant) {
    if (pk->p == nullptr)
        return;
    if (isToken(pk)) {
        startToken(pk, true);
        return;
    }
    if (!instant) {
        pk->grab_pos = modelPos(pk);
        pk->pickedUp |= 1;
        tellSelf(pk, EVENT_PICKUP);
        zEntPickup_SetState(pk, ZPICKUP_COLLECTING);
        return;
    }
    pk->grab_pos = playerCentre();
    if (const xEnt* pl = globals.player.ent; pl != nullptr && pl->model != nullptr)
        pk->grab_pos = pl->model->Mat->pos;
    setModelPos(pk, pk->grab_pos);
    refreshBound(pk);
    zEntPickup_GivePickup(pk);
    zEntPickup_SetState(pk, ZPICKUP_COLLECTING);
}

// The reward depends on the group. A shiny colour gives its configured manliness value, and a
// negative value gives 0. Special items give nitro, health, the token or a chest. Other groups
// give nothing.
void zEntPickup_GivePickup(zEntPickup* pk) {
    if (pk->p == nullptr)
        return;
    zPlayerGlobals& g = globals.player;
    const uint8_t index = pk->p->pickupIndex;
    if (pk->p->pickupType == ZPICKUP_GROUP_SHINY) {
        const int32_t values[5] = {g.g.ShinyValueRed, g.g.ShinyValueYellow, g.g.ShinyValueGreen,
                                   g.g.ShinyValueBlue, g.g.ShinyValuePurple};
        if (index >= 5)
            return;
        const uint32_t v = values[index] > 0 ? static_cast<uint32_t>(values[index]) : 0;
        if (g.rewardsMgr != nullptr)
            g.rewardsMgr->IncManlinessPoints(v, false);
        // The total is held at MAX_POINTS after the rewards manager has added the value.
        if (g.shinyPoints > MAX_POINTS)
            g.shinyPoints = MAX_POINTS;
        playLine(LINE_GOT_MANLINESS);
        return;
    }
    if (pk->p->pickupType != ZPICKUP_GROUP_SPECIAL)
        return;
    switch (index) {
    case ZPICKUP_NITRO:
        if (zCar* c = zEntPlayerCarGetCar())
            c->AddNitros(1);
        break;
    case ZPICKUP_HEALTH: {
        // Player 2 is in the car, so the car's health is raised instead.
        if (gCurrentPlayer == 2) {
            if (zCar* c = zEntPlayerCarGetCar())
                c->GiveHealth(1);
            break;
        }
        zPlayerCharData* d = g.currentCharData;
        // A character at 0 health gets nothing, and one at full health gets only the line and the
        // sound.
        if (d == nullptr || d->Health == 0)
            break;
        if (d->Health < d->MaxHealth)
            d->Health++;
        if (gCurrentPlayer == 3) {
            zStreamedSoundList& l = sPlayerSlideOneLiners;
            if (l.sounds != nullptr && l.count > SLIDE_ONELINER_GOT_HEALTH)
                l.sounds[SLIDE_ONELINER_GOT_HEALTH].PlaySoundDelayed(0.0f);
        } else {
            playLine(LINE_GOT_HEALTH);
        }
        playEffect(SFX_HEALTH);
        break;
    }
    case ZPICKUP_TOKEN: {
        // The count rises, the pickup takes player control, nearby enemies are notified, and the
        // music dips unless a talk box owns control. The model then takes the shared spin
        // orientation.
        g.virarovCount++;
        if (gCurrentPlayer == 0 && gTambBall != 0)
            BoulderRollDoneCB();
        zEntPlayerControlOff(ZCONTROL_OWNER_PICKUP);
        zNMEMsg_AreaNotify(nullptr, NME_MSG_PLAYER_GAIN, 30.0f, 0x104, 0);
        if ((g.controlOwner & ZCONTROL_OWNER_TALKBOX) == 0)
            zMusicSetVolume(0.45f, 0.2f);
        if (pk->ent.ent.model != nullptr) {
            xMat4x3& m = *pk->ent.ent.model->Mat;
            static_cast<xMat3x3&>(m) = sPickupOrientation;
        }
        // Only a game that was saved or loaded has a slot to write to; arming would hold the
        // reset button off with nothing to release it.
        if (globals.autoSaveArmed != 0)
            zSaveLoadPreAutoSave(true);
        break;
    }
    case ZPICKUP_CHEST: {
        const uint32_t level = zSceneGetLevelIndex();
        // The level index is checked against the level count before the sock array is indexed.
        if (level < static_cast<uint32_t>(ZPLAYER_LEVEL_COUNT)) {
            g.levelSocks[level]++;
            g.currentLevelSocks = g.levelSocks[level];
        }
        zUICustomExtrasManager::GivePlayerTreasureChest(1);
        playLine(LINE_GOT_CHEST);
        playEffect(SFX_CHEST);
        break;
    }
    default:
        break;
    }
}

// ---- Update list ----

void zEntPickup_UpdateInit(zEntPickup* pickups, uint32_t count) {
    // Builds the list over the scene's contiguous pickup array, each pickup in its own slot, then
    // partitions it. A failed allocation leaves no list, and updateListPlace then does nothing.
    sPickupUpdateList = nullptr;
    sPickupUpdateActive = sPickupUpdateTotal = 0;
    if (pickups == nullptr || count == 0)
        return;
    sPickupUpdateList =
        static_cast<zEntPickup**>(xMemAlloc(gActiveHeap, count * sizeof(zEntPickup*), 0));
    if (sPickupUpdateList == nullptr)
        return;
    sPickupUpdateTotal = count;
    for (uint32_t i = 0; i < count; i++) {
        sPickupUpdateList[i] = &pickups[i];
        pickups[i].updIndex = i;
    }
    partition();
}

void zEntPickup_UpdateReset() {
    if (sPickupUpdateList != nullptr)
        partition();
}

zEntPickup* zEntPickup_UpdateSlot(uint32_t slot) {
    // Null for a slot past the total, or when there is no list.
    return sPickupUpdateList != nullptr && slot < sPickupUpdateTotal ? sPickupUpdateList[slot]
                                                                     : nullptr;
}

uint32_t zEntPickup_UpdateActiveCount() {
    return sPickupUpdateActive;
}

void zEntPickup_SceneUpdate(float dt) {
    // Advances the shared spin by π per second. The orientation is rebuilt from identity each
    // frame, so it is a pure yaw.
    sPickupAngle += xPI * dt;
    if (sPickupAngle > TWO_PI_WRAP)
        sPickupAngle -= TWO_PI_WRAP;
    sPickupOrientation = g_I3;
    xMat3x3RotY(&sPickupOrientation, sPickupAngle);
    sPickupOrientation.flags = 3;
}

void zEntPickup_UpdateAll(float dt) {
    // sPickupUpdateActive is read on every pass, because an update can move pickups across the
    // boundary.
    for (uint32_t i = 0; i < sPickupUpdateActive; i++) {
        zEntPickup* pk = sPickupUpdateList[i];
        if (xBaseIsEnabled(&pk->ent.ent.base))
            zEntPickup_Update(pk, globals.sceneCur, dt);
        // Another pickup moved into this slot: it runs this frame too.
        if (i < sPickupUpdateActive && sPickupUpdateList[i] != pk)
            i--;
    }
}

void zEntPickup_Update(zEntPickup* pk, xScene* scene, float dt) {
    // Nothing updates while the game is paused.
    if (zGameIsPaused())
        return;
    xEnt& e = pk->ent.ent;
    if (stateOf(pk) == ZPICKUP_COLLECTED) {
        // A collected pickup that does not respawn stays collected. One that respawns counts its
        // 10 s down, then becomes visible and reappearing, and carries on through this same
        // update.
        if ((pk->pickupFlags & ZPICKUP_RESPAWNS) == 0 || pk->timer <= 0.0f)
            return;
        pk->timer -= dt;
        if (pk->timer > 0.0f)
            return;
        pk->timer = 0.0f;
        zEntPickup_SetState(pk, ZPICKUP_REAPPEARING);
        xEntShow(&e);
    }
    if (e.model == nullptr)
        return;
    // A driven pickup lends the drive a frame built from its model matrix. The frame's result
    // becomes the model matrix, and the grid is refreshed so the touch walk can find the pickup
    // where it now is.
    if (pk->drv.driver != nullptr || pk->drv.odriver != nullptr) {
        xEntFrame frame{};
        frame.transform = *e.model->Mat;
        frame.prevTransform = *e.model->Mat;
        xEntFrame* old = e.frame;
        e.frame = &frame;
        xEntDriveUpdate(&pk->drv, scene, dt, nullptr);
        e.frame = old;
        *e.model->Mat = frame.transform;
        refreshBound(pk);
        zGridUpdateEnt(&e);
    }
    // Nothing more runs unless the entity flags masked by 0x85 equal exactly XENT_VISIBLE and the
    // model is not hidden.
    if ((e.flags & 0x85) != XENT_VISIBLE || (e.model->Flags & XMODEL_HIDDEN) != 0)
        return;
    animate(pk, dt);
    switch (stateOf(pk)) {
    case ZPICKUP_IDLE:
        if (pk->followTarget != nullptr && pk->followTarget->model != nullptr) {
            setModelPos(pk, pk->followTarget->model->Mat->pos + pk->followOffset);
            refreshBound(pk);
        }
        break;
    case ZPICKUP_DROPPING:
        PickupFallPhysics(pk, scene, dt);
        break;
    case ZPICKUP_REAPPEARING:
        // Counts down only while no owner holds player control. A respawn leaves the timer at 0,
        // so the pickup turns idle on the first frame that control is free.
        if (globals.player.controlOwner == 0)
            pk->timer -= dt;
        if (pk->timer <= 0.0f)
            zEntPickup_SetState(pk, ZPICKUP_IDLE);
        break;
    case ZPICKUP_COLLECTING:
        if (isToken(pk)) {
            tokenPresentation(pk, dt);
            break;
        }
        {
            const xVec3 target = playerCentre();
            const xVec3 pos = modelPos(pk);
            const float d2 = dist2(target, pos);
            const float r = playerRadius();
            // Once within one player radius of the player's centre, the pickup is hidden, rewarded
            // and marked collected, with the respawn timer set and the model moved back to its
            // asset position.
            if (d2 <= r * r) {
                xEntHide(&e);
                zEntPickup_GivePickup(pk);
                zEntPickup_SetState(pk, ZPICKUP_COLLECTED);
                pk->timer = RESPAWN_TIME;
                setModelPos(pk, assetPos(e));
                refreshBound(pk);
                break;
            }
            xVec3 dir;
            xVec3 to = target - pos;
            xVec3Normalize(&dir, &to);
            pk->vel = dir;
            float speed = dist2(target, pk->grab_pos);
            // Speed is the squared distance at grab time, clamped to 1.2..30. Grabbed 3 units
            // away, the pickup flies at 9 units per second; grabbed 10 units away, at 30.
            speed = speed < 1.2f ? 1.2f : (speed > 30.0f ? 30.0f : speed);
            setModelPos(pk, pos + dir * (speed * dt));
            refreshBound(pk);
        }
        break;
    default:
        break;
    }
}

// Launches straight up at √75 ≈ 8.66, which reaches 2.5 above the start after about 0.58 s. The
// horizontal speed is chosen so the arc lands on droppos. The touch test then waits 1.2 s.
void zEntPickup_Drop(zEntPickup* pk) {
    pk->state = ZPICKUP_LAUNCHED | ZPICKUP_TOUCHABLE | ZPICKUP_DROPPING;
    updateListPlace(pk);
    xEntShow(&pk->ent.ent);
    const float v = xsqrt(75.0f);
    pk->vel = {0.0f, v, 0.0f};
    const xVec3 p = modelPos(pk);
    // -7.5 t^2 + v t + (y - y0) = 0: the later root is the landing.
    const float a = -0.5f * GRAVITY, c = p.y - pk->droppos.y;
    const float disc = v * v - 4.0f * a * c;
    if (disc >= 0.0f) {
        // With the start level with droppos, c = 0, disc = 75 and t = 17.32 / 15 ≈ 1.15 s. disc is
        // negative when droppos lies more than 2.5 above the start, and the pickup then rises and
        // falls straight.
        const float t = (-v - std::sqrt(disc)) / (2.0f * a);
        if (t > 1e-4f) {
            pk->vel.x = (pk->droppos.x - p.x) / t;
            pk->vel.z = (pk->droppos.z - p.z) / t;
        }
    }
    pk->timer = DROP_NO_COLLECT_TIME;
}

// Runs one step of a dropping pickup: gravity with the fall speed clamped at 20, then collision
// through the shared frame and collision record.
void PickupFallPhysics(zEntPickup* pk, xScene* scene, float dt) {
    xEnt& e = pk->ent.ent;
    if (e.model == nullptr)
        return;
    gPickupFrame = {};
    gPickupFrame.transform = *e.model->Mat;
    // The test frame stands FALL_LIFT below the model and is raised back after the test, so the
    // pickup lands at that height above the surface hit.
    gPickupFrame.transform.pos.y -= FALL_LIFT;
    gPickupFrame.prevTransform = gPickupFrame.transform;
    gPickupCollis = {};
    gPickupCollis.chk_flags = 0x22;
    gPickupCollis.pen_flags = 0x22;
    pk->vel.y -= GRAVITY * dt;
    if (pk->vel.y < -MAX_FALL)
        pk->vel.y = -MAX_FALL;
    gPickupFrame.transform.pos = gPickupFrame.transform.pos + pk->vel * dt;
    // While the pickup is launched and still rising, collision is skipped. From the top of the arc
    // on, the launched bit is cleared and every step collides.
    const bool rising = (pk->state & ZPICKUP_LAUNCHED) != 0 && pk->vel.y >= 0.0f;
    if (!rising) {
        pk->state &= ~ZPICKUP_LAUNCHED;
        xEntFrame* oldFrame = e.frame;
        xEntCollis* oldColl = e.collis;
        e.frame = &gPickupFrame;
        e.collis = &gPickupCollis;
        xEntCollide(&e, scene, dt);
        e.frame = oldFrame;
        e.collis = oldColl;
    }
    gPickupFrame.transform.pos.y += FALL_LIFT;
    e.model->Mat->pos = gPickupFrame.transform.pos;
    refreshBound(pk);
    // A hit while falling ends the drop: the pickup stops and becomes idle.
    if (!rising && (gPickupCollis.colls[0].flags & XCOLLIS_HIT) != 0 && pk->vel.y < 0.0f) {
        pk->vel = {0.0f, 0.0f, 0.0f};
        zEntPickup_SetState(pk, ZPICKUP_IDLE);
        // Landed away from where the scene filed it: filed again, so the touch finds it.
        zGridUpdateEnt(&e);
    }
}

// ---- Drawing ----

void zEntPickup_RenderList(zEntPickup* pickups, uint32_t count) {
    // Draws every visible pickup that has a row and a model, lit by the pickup light kit, which is
    // switched off again at the end. Nothing is drawn while the game is paused.
    if (zGameIsPaused() || pickups == nullptr)
        return;
    RpWorld* world = xModelDrawingWorld();
    xLightKit_Enable(PickupLightKit, world);
    const xVec3 cam = globals.camera.mat.pos;
    const bool wide = gCurrentPlayer == 2 || gCurrentPlayer == 3;
    const zPlayerCharData* d = globals.player.currentCharData;
    const bool fullHealth = d != nullptr && d->Health >= d->MaxHealth;
    for (uint32_t i = 0; i < count; i++) {
        zEntPickup* pk = &pickups[i];
        xEnt& e = pk->ent.ent;
        xModelInstance* model = e.model;
        if (pk->p == nullptr || model == nullptr || (e.flags & 0x85) != XENT_VISIBLE ||
            (model->Flags & XMODEL_HIDDEN) != 0)
            continue;
        const uint8_t group = pk->p->pickupType;
        const uint8_t index = pk->p->pickupIndex;
        xMat4x3& m = *model->Mat;
        const float dx = m.pos.x - cam.x, dz = m.pos.z - cam.z;
        const float d2 = dx * dx + dz * dz;
        const float dy = cam.y - m.pos.y;
        // The token is always drawn. Other pickups must be within 70 units vertically and inside
        // the render reach horizontally.
        if (index != ZPICKUP_TOKEN &&
            (dy > 70.0f || dy < -70.0f || d2 >= PickupRenderMaxDistanceSqr))
            continue;
        const auraRow& aura = index < 5 ? (group == ZPICKUP_GROUP_SPECIAL ? zPickupAuraTable[index]
                                                                          : zManlinessAuraTable[index])
                                        : zPickupAuraTable[1];
        xSphere sphere{};
        if (model->Atomic != nullptr) {
            const RwSphere* s = RpAtomicGetBoundingSphere(model->Atomic);
            xVec3 c = s != nullptr ? xVec3{s->center.x, s->center.y, s->center.z} : xVec3{};
            xVec3 wc;
            xMat3x3LMulVec(&wc, &m, &c);
            sphere.center = wc + m.pos;
            const float r = s != nullptr ? s->radius : 0.0f;
            // The aura sphere's radius is at least 0.375 × the aura size, 2.625 for size 7, and is
            // then multiplied by the pickup's scale.
            const float minr = 0.375f * aura.size;
            sphere.r = (r > minr ? r : minr) * pk->scale;
        }
        xVec3 shadowPoint = m.pos - xVec3{0.0f, 10.0f, 0.0f};
        int32_t shadowCulled = 0;
        if (xModelSphereCullPlusShadow(&sphere, &shadowPoint, &shadowCulled) == 0) {
            const xColor_tag colour{aura.r, aura.g, aura.b, aura.a};
            xFXAuraAdd(&sphere.center, &colour, aura.size * pk->scale, false);
            // Unanimated pickups take the shared spin unless a token presentation is running. The
            // token keeps its own yaw while its timer runs.
            if (pk->anim == nullptr && pk->tokenTimer <= 0.0f)
                static_cast<xMat3x3&>(m) = sPickupOrientation;
            // A health pickup is drawn at about half alpha while the character's health is full.
            if (group == ZPICKUP_GROUP_SPECIAL && index == ZPICKUP_HEALTH && fullHealth) {
                model->Alpha = 0.51f;
                model->PipeFlags = (model->PipeFlags & ~0x30000u) | 0x10000u;
            } else {
                model->Alpha = 1.0f;
                model->PipeFlags &= ~0x30000u;
            }
            for (xModelInstance* inst = model; inst != nullptr; inst = inst->Next)
                inst->Scale = pk->scale != 1.0f ? xVec3{pk->scale, pk->scale, pk->scale}
                                                : xVec3{0.0f, 0.0f, 0.0f};
            // Filed into the buckets while they are open, else drawn now (the scene draws
            // the pickups in its alpha pass, after the buckets were drawn).
            xModelRender(model);
        }
        if (shadowCulled == 0) {
            const uint32_t st = stateOf(pk);
            // A shadow is drawn for pickups that are idle, dropping or reappearing within distance
            // D of the camera horizontally, where D is 10, or 50 for players 2 and 3. Within 8
            // units its alpha is 80, fading linearly toward 0 at D: at distance 9 with D 10, alpha
            // is 40.
            const float D = wide ? 50.0f : 10.0f;
            if ((st == ZPICKUP_IDLE || st == ZPICKUP_DROPPING || st == ZPICKUP_REAPPEARING) &&
                d2 < D * D) {
                int32_t alpha = 80;
                if (d2 > 64.0f) {
                    alpha = static_cast<int32_t>(80.0f * (D - std::sqrt(d2)) / (D - 8.0f));
                    if (alpha > 80)
                        alpha = 80;
                    if (alpha < 0)
                        alpha = 1;
                }
                pk->simpShadow.alpha = static_cast<uint8_t>(alpha);
                // Index 0 gets the larger shadow.
                if (index == 0)
                    xShadowSimple_Add(&pk->simpShadow, &e, 1.0f * pk->scale, 1.5f);
                else
                    xShadowSimple_Add(&pk->simpShadow, &e, 0.667f * pk->scale, 1.0f);
            }
        }
        if (group == ZPICKUP_GROUP_SPECIAL && index == ZPICKUP_TOKEN) {
            xVec3 off;
            xMat3x3LMulVec(&off, &m, &sTokenGlareOffset);
            const xVec3 p = m.pos + off;
            // One glare follows the token. When none is active, a new one starts at a random point
            // on a circle of radius 0.4 × scale around the token.
            if (xScrFXGlareActive(sTokenGlare)) {
                xScrFXGlareChange(sTokenGlare, &p, -1.0f, -1.0f);
            } else {
                const float a = 2.0f * xPI * xrand_GenRandFloat() - xPI;
                const float s = pk->scale;
                sTokenGlareOffset = {0.4f * s * std::sin(a), 0.4f * s * std::cos(a), 0.0f};
                // A full pool gives -1, which the next frame takes for "not active".
                sTokenGlare = xScrFXGlareAdd(&p, 0.5f, 1.0f, 1.0f, 255, 255, 255, 255, nullptr);
            }
        }
    }
    xLightKit_Enable(nullptr, world);
}

// ---- Saved state ----

void zEntPickup_Save(zEntPickup* pk, xSerial* s) {
    // Writes the entity bits, the low byte of the state and the collision bit, in the order
    // zEntPickup_Load reads them.
    xEntSave(&pk->ent.ent, s);
    s->Write_bn(pk->state & 0xFF, 8);
    s->Write_b1((pk->pickupFlags & ZPICKUP_COLLISION) != 0 ? 1 : 0);
}

void zEntPickup_Load(zEntPickup* pk, xSerial* s) {
    xEnt& e = pk->ent.ent;
    // Whether the pickup was waiting for its drop before the load, taken before xEntLoad and the
    // state are replaced.
    const bool waiting = pk->state == ZPICKUP_WAIT_DROP;
    xEntLoad(&e, s);
    uint32_t saved = pk->state & 0xFF;
    uint32_t coll = (pk->pickupFlags & ZPICKUP_COLLISION) != 0 ? 1 : 0;
    s->Read_bn(&saved, 8);
    s->Read_b1(&coll);
    // A state that is none of the seven is taken as idle.
    const uint32_t st = saved & ZPICKUP_STATE_MASK;
    if (st != 1 && st != 2 && st != 4 && st != 8 && st != 16 && st != 32 && st != 64)
        saved = (saved & ~ZPICKUP_STATE_MASK) | ZPICKUP_IDLE;
    // A pickup saved while being collected loads as collected and hidden.
    if (saved & ZPICKUP_COLLECTING) {
        saved = (saved & ~ZPICKUP_STATE_MASK) | ZPICKUP_COLLECTED;
        xEntHide(&e);
    }
    pk->state = saved;
    if (coll)
        pk->pickupFlags |= ZPICKUP_COLLISION;
    else
        pk->pickupFlags = static_cast<uint8_t>(pk->pickupFlags & ~ZPICKUP_COLLISION);
    // Pickups that respawn always load idle and shown.
    if (pk->pickupFlags & ZPICKUP_RESPAWNS) {
        pk->state = (pk->state & ~ZPICKUP_STATE_MASK) | ZPICKUP_IDLE;
        xEntShow(&e);
    }
    // A pickup still waiting for its drop is moved to its landing point when the loaded state has
    // any of the bits 0x23.
    if (waiting && (saved & 0x23) != 0) {
        setModelPos(pk, pk->droppos);
        refreshBound(pk);
    }
    updateListPlace(pk);
}

// Set-up runs zEntSetup and then zEntPickup_Reset, so each pickup starts touchable and idle at its
// placement. The kind names no reset callback; the Reset event handles resets.
const xBaseKind zEntPickupKind = {
    .name = "Pickup",
    .baseType = BT_PICKUP,
    .size = sizeof(zEntPickup),
    .linksAt = ZPICKUP_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntPickupInit>,
    .setup =
        [](xBase* b, xScene*) {
            zEntPickup_Setup(xKindRecord<zEntPickup>(b));
            zEntPickup_Reset(xKindRecord<zEntPickup>(b));
        },
    .save = [](xBase* b, xSerial* s) { zEntPickup_Save(xKindRecord<zEntPickup>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntPickup_Load(xKindRecord<zEntPickup>(b), s); },
};
