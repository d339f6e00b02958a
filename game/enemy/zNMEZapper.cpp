/*
 * Drives a hovering robot enemy that watches the player, charges and fires a beam gun at them, and
 * hums and puffs jet exhaust while alive. zNMEZapper::Process advances two brains: psyche runs
 * behaviour goals and psyMove runs movement goals. The goal classes at the end pick transitions
 * from the codes VisionTarget returns. Each behaviour goal change reaches ZapLetMeKnow::Notice,
 * which sets the matching movement goal and the gun's mode. The gun (NMEZapomatic) then updates
 * through NewTime and draws through RenderExtra. It shares three global laser records and one
 * ribbon config with every other gun, and Init must set the gun's and hum's owner before Setup or
 * Reset run.
 */
#include "game/enemy/zNMEZapper.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/entity/xEntBoulder.h"
#include "core/math/xMath.h"
#include "core/model/xAntenna.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESpinner.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Returns the model's first matrix, which the code uses as the world transform, or null when the
// entity or its model is missing; every caller checks for null.
xMat4x3* worldOf(const zNMECommon* nme) {
    return nme != nullptr && nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// Returns the player only when its model and matrix exist, so callers may read p->model->Mat
// without further checks.
const xEnt* player() {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr ? p : nullptr;
}

// Seeds the sphere with the bound's own sphere centre before xBoundGetSphere fills it, and hands
// back only the centre.
xVec3 boundCentre(const xEnt& e) {
    xSphere s{e.bound.sph.center, 0.0f};
    xBoundGetSphere(s, e.bound);
    return s.center;
}

// True for type ids 85, 86 and 87. Those types get a longer gun tip, a longer prediction value
// when aiming and a wider warning radius.
bool isQuorvinType(int32_t type) {
    return type >= 85 && type <= 87;
}

float rand01() {
    // Scales a 32-bit random value by 2^-32. The largest integers round to 4294967296 when
    // converted to float, so the result spans [0, 1] rather than [0, 1).
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

} // namespace

// ---- Shared helpers -------------------------------------------------------------------------

int32_t NMEZap_PlayRow(zNMECommon* owner, int32_t row) {
    // Every refusal returns -1, and so does any call made while globals.cmgr is set, whatever the
    // row.
    if (owner == nullptr || row < 0 || row >= NME_SND_SLOTS || globals.cmgr != nullptr)
        return -1;
    NMESndTable* t = zNMESoundTable(owner->soundTable);
    if (t == nullptr)
        return -1;
    const uint32_t f = t->flags[row];
    // A row flagged ONCE will not replay while this owner still holds a handle for it.
    // NMEZap_StopRow puts the handle back to -1.
    if ((f & NME_SND_ONCE) != 0 && owner->soundHandles[row] != -1)
        return -1;
    const float now = iTimeGetGame();
    // The throttle time lives in the shared table, not on the owner, so every enemy using the same
    // table shares one cooldown per row.
    if (t->handles[row] == nullptr || now < t->tym_next[row])
        return -1;
    // ATPOS clears the 2 bit and NOQUEUE clears the 0x2000 bit. With ATPOS set and NOQUEUE clear
    // the word is 0x2000; with neither set it is 0x2002.
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    xMat4x3* mat = worldOf(owner);
    // A positional row plays at the model's position only when the matrix exists; otherwise the
    // sound is tied to the entity.
    const bool atPos = (f & NME_SND_ATPOS) != 0 && mat != nullptr;
    owner->soundHandles[row] = xSndMgrPlay(t->handles[row], play, atPos ? &mat->pos : nullptr, nullptr,
                                           atPos ? nullptr : &owner->ent, nullptr, nullptr);
    // With now at 10.0 and tym_min at 0.5, the row is refused until game time reaches 10.5.
    t->tym_next[row] = now + t->tym_min[row];
    return owner->soundHandles[row];
}

void NMEZap_StopRow(zNMECommon* owner, int32_t row) {
    if (owner == nullptr || row < 0 || row >= NME_SND_SLOTS)
        return;
    NMESndTable* t = zNMESoundTable(owner->soundTable);
    // With no table or no sound in the row, the handle is left as it was.
    if (t == nullptr || t->handles[row] == nullptr)
        return;
    if (owner->soundHandles[row] != -1)
        xSndMgrStop(owner->soundHandles[row]);
    // The handle is always reset, so a ONCE row can play again after a stop.
    owner->soundHandles[row] = -1;
}

uint32_t NMEZap_AssetFlags(const zNMECommon* nme) {
    constexpr uint32_t kRecFlags = 104;
    // Each link takes 32 bytes. The asset must hold 108 more bytes than that (for 3 links, 96 +
    // 108 = 204 bytes), yet the word is read at offset 104 from the asset's start. An absent or
    // short asset yields 0.
    const uint32_t links = 32u * (nme->ent.asset != nullptr ? nme->ent.asset->base.linkCount : 0u);
    if (nme->dynAsset == nullptr || nme->dynAssetSize < links ||
        nme->dynAssetSize - links < kRecFlags + 4)
        return 0;
    const xAssetView rec(const_cast<void*>(nme->dynAsset), nme->dynAssetSize);
    return rec.u32(kRecFlags);
}

bool NMEZap_PlayerDead() {
    // gCurrentPlayer equal to 1 selects dorrelData; any other value selects tamblorData.
    const zPlayerCharData& d =
        gCurrentPlayer == 1 ? globals.player.dorrelData : globals.player.tamblorData;
    return d.Health < 1;
}

bool NMEZap_BonePos(const xModelInstance* model, int32_t bone, xVec3* out) {
    // Valid bones run from 0 to BoneCount inclusive. On failure out is left untouched, and BUpdate
    // relies on this to keep its fallback position.
    if (model == nullptr || model->Mat == nullptr || bone < 0 ||
        bone >= static_cast<int32_t>(model->BoneCount) + 1)
        return false;
    // The bone's position is model-local and goes through Mat[0] to reach world space.
    xMat4x3Toworld(out, &model->Mat[0], &model->Mat[bone].pos);
    return true;
}

// ---- The gun's static data --------------------------------------------------------------------

namespace ZapGun {

// One record per beam kind, shared by every gun. LaserApplyConfig fills them and LaserClear
// empties them.
NMELaser laser_target;
NMELaser laser_pulser;
NMELaser laser_repel;
// Scroll request flags. LaserUpdate raises the pulser's flag on every call, and LaserAdvance
// consumes each raised flag.
bool LaserData::needuvincr = false;
bool LaserPulser::needuvincr = false;
bool LaserRepel::needuvincr = false;

namespace {

// Per-beam tuning that LaserApplyConfig copies into the record named by rec. flag points at that
// beam's scroll request.
struct LaserCfg {
    NMELaser* rec;
    bool* flag;
    float widStart, widEnd, rateU, rateV;
    uint8_t beg[4], end[4];
    uint32_t flags;
};
// Rows in order: scan beam, firing beam, repel beam. Colours are four bytes for the start and the
// end, and every V rate is 0.
const LaserCfg kLasers[3] = {
    {&laser_target, &LaserData::needuvincr, 0.025f, 0.01f, 0.1f, 0.0f, {0xFF, 0xFF, 0x00, 0x64},
     {0xFF, 0x00, 0x00, 0x37}, 3},
    {&laser_pulser, &LaserPulser::needuvincr, 0.05f, 0.2f, 0.1f, 0.0f, {0x00, 0x00, 0xC8, 0xFF},
     {0x00, 0xC8, 0xC8, 0xFF}, 3},
    {&laser_repel, &LaserRepel::needuvincr, 0.05f, 0.1f, 0.1f, 0.0f, {0x00, 0x00, 0x00, 0x9B},
     {0x96, 0x00, 0x96, 0x9B}, 3},
};

// The U rate (which = 0) and V rate (which = 1) are stored bit for bit in the record's unused08
// words. memcpy avoids aliasing rules, and the static_assert pins the word size to a float's.
float rateOf(const NMELaser& l, int32_t which) {
    float f;
    static_assert(sizeof(f) == sizeof(l.unused08[0]));
    __builtin_memcpy(&f, &l.unused08[which], sizeof(f));
    return f;
}
void rateSet(NMELaser& l, int32_t which, float f) {
    __builtin_memcpy(&l.unused08[which], &f, sizeof(f));
}

// The spark records: particle kind, life, colour; the rest is the emitters' tuning.
PlasmaEmitter plasma(en_npartyp kind, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Value-initialised, so any emitter field not set below starts at zero.
    PlasmaEmitter e{};
    e.kind = kind;
    e.life = 0.3f;
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
    e.colour[3] = a;
    e.end_size = 0.05f;
    e.peak_size = 0.15f;
    e.count = 4;
    e.axial_base = 1.0f;
    e.axial_range = 1.5f;
    e.ring_radius = 0.05f;
    e.outward_base = 0.5f;
    e.outward_range = 1.0f;
    return e;
}

} // namespace

// Built once at static initialisation. Warning, daring and erupt sparks share kind 12 and differ
// only in colour; angry sparks use kind 14.
const PlasmaEmitter Warn::plasmaWarning = plasma(static_cast<en_npartyp>(12), 0x00, 0xC0, 0xFF, 0xFF);
const PlasmaEmitter Dare::plasmaDaring = plasma(static_cast<en_npartyp>(12), 0xFF, 0xC0, 0x9B, 0xFF);
const PlasmaEmitter Hate::plasmaAngry = plasma(static_cast<en_npartyp>(14), 0x00, 0xC0, 0xFF, 0xFF);
// Four nodes keyed by their first field from 0 to 1. rib_revolve points here with a count of 4, so
// the array and the count must change together.
const xFXRibbon::curve_node Hate::curvedata[4] = {
    {0.0f, 0xFF, 0x00, 0x00, 0xFF, 1.0f},
    {0.35f, 0xFF, 0x46, 0x46, 0xC8, 0.9f},
    {0.8f, 0xFF, 0x8C, 0x46, 0x96, 0.3f},
    {1.0f, 0xFF, 0xFF, 0x00, 0x32, 0.0f},
};
// Left mutable because NMEZapomatic::Setup writes its textureAsset and Shoot_Prep rebuilds its
// config.
NMEHelpRib::RibData Hate::rib_revolve = {
    1, 1, 0, "lightning", Hate::curvedata, 4, 0.35f, 0.6f, {}, 0, 0.0f, 0.0f, nullptr, 0,
};
const PlasmaEmitter Java::plasmaErupt = plasma(static_cast<en_npartyp>(12), 0x00, 0xC0, 0xFF, 0xFF);

// Runs from every zNMEZapper::Init and empties the shared records for all guns, so the next
// LaserApplyConfig configures them again.
void LaserClear() {
    for (const LaserCfg& c : kLasers) {
        c.rec->rast_laser = nullptr;
        c.rec->unused1C = 0;
        c.rec->uv_scroll = 0.0f;
        *c.flag = false;
    }
}

void LaserApplyConfig() {
    for (const LaserCfg& c : kLasers) {
        NMELaser& l = *c.rec;
        // A record that already has a raster is skipped, so configuration happens once per clear
        // however many guns run Setup.
        if (l.rast_laser != nullptr)
            continue;
        uint32_t size = 0;
        const void* tex = xSTFindAsset(xStrHash("fx_solid"), &size);
        // The raster comes from the asset's first pointer-sized word. If the asset is absent,
        // rast_laser stays null and the record is configured again on the next call.
        if (tex != nullptr && size >= sizeof(RwRaster*))
            l.rast_laser = *static_cast<RwRaster* const*>(tex);
        l.wid_start = c.widStart;
        l.wid_end = c.widEnd;
        rateSet(l, 0, c.rateU);
        rateSet(l, 1, c.rateV);
        for (int i = 0; i < 4; i++) {
            l.rgba_start[i] = c.beg[i];
            l.rgba_end[i] = c.end[i];
        }
        l.flg_laser = c.flags;
    }
}

void LaserAdvance(float dt) {
    for (const LaserCfg& c : kLasers) {
        // A beam scrolls only in frames that requested it. At dt 1/60 and a U rate of 0.1,
        // uv_scroll grows by about 0.00167 per frame.
        if (!*c.flag)
            continue;
        // The beams' texture runs along their length: the U rate scrolls it.
        c.rec->uv_scroll += dt * rateOf(*c.rec, 0);
        *c.flag = false;
    }
}

// ---- The gun ----------------------------------------------------------------------------------

void NMEZapomatic::Setup() {
    NMEHelpRib::RibData& rib = Hate::rib_revolve;
    // The ribbon texture is looked up by name hash and the RWTX type. A null or empty name leaves
    // no texture.
    rib.textureAsset = rib.texture != nullptr && rib.texture[0] != '\0'
                           ? static_cast<const RwTexture*>(xSTFindAssetOfType(
                                 xStrHash(rib.texture), xFourCC('R', 'W', 'T', 'X'), nullptr))
                           : nullptr;
    LaserApplyConfig();
}

void NMEZapomatic::Reset() {
    // This switches only when the mode is not already NONE. Leaving SHOOT this way returns the
    // ribbon and stops the beam sound.
    ModeSet(ZAP_MODE_NONE, 0);
    phase = 0.0f;
}

void NMEZapomatic::ModeSet(en_zapmod m, int32_t force) {
    // A nonzero force re-runs the switch into the same mode, which restarts a shot from charging.
    if (m != mode || force != 0)
        ModeSwitch(m);
}

void NMEZapomatic::ModeSwitch(en_zapmod m) {
    // Tear-down must come before Shoot_Prep. When SHOOT is re-entered with force, Shoot_Prep would
    // otherwise overwrite the pooled ribbon pointer while it is still held.
    if (mode == ZAP_MODE_SHOOT) {
        zFXRibbonPoolDelete(ribbon);
        ribbon = nullptr;
        tmr_charge = -1.0f;
        tmr_fire = -1.0f;
        NMEZap_StopRow(owner, ZAP_ROW_BEAM);
    }
    // Both spark counters go to -1 so the first update in the new mode emits at once.
    cnt_angry = -1;
    cnt_daring = -1;
    if (m == ZAP_MODE_SHOOT)
        Shoot_Prep();
    mode = m;
}

void NMEZapomatic::NewTimeUpdate(float dt) {
    if (owner == nullptr)
        return;
    // Keeps phase in [0, 1]. A negative phase restarts at 0, and a phase past 1 wraps: 0.95 + 0.1
    // gives 0.05.
    phase = (phase > 0.0f ? phase : 0.0f) + dt;
    if (phase > 1.0f)
        phase = std::fmod(phase, 1.0f);
    if (xMat4x3* w = worldOf(owner))
        aim = w->at;
    switch (mode) {
    case ZAP_MODE_IDLE: Idle_Upd(dt); break;
    case ZAP_MODE_WARN: Warn_Upd(dt); break;
    case ZAP_MODE_SHOOT: Shoot_Upd(dt); break;
    case ZAP_MODE_REPEL: Repel_Upd(dt); break;
    // NONE and OFF run nothing, so tip and target keep their last values.
    default: break;
    }
}

void NMEZapomatic::Aim() {
    xMat4x3* w = worldOf(owner);
    xModelInstance* model = owner->ent.model;
    // Builds a rotation looking along -aim and multiplies it by the transpose of the world
    // rotation, which is its inverse. This expresses the rotation in model space. Only the bone's
    // axes are replaced; its position is kept.
    if (w != nullptr && ZAP_GUN_BONE < static_cast<int32_t>(model->BoneCount) + 1) {
        xMat3x3 look{};
        const xVec3 back = -aim;
        xMat3x3LookVec(&look, &back);
        xMat3x3 wt{};
        xMat3x3Transpose(&wt, w);
        xMat3x3 rot{};
        xMat3x3Mul(&rot, &look, &wt);
        xMat4x3& bone = model->Mat[ZAP_GUN_BONE];
        bone.right = rot.right;
        bone.up = rot.up;
        bone.at = rot.at;
    }
    // Refreshes tip and target, so every mode update and the render that follows use this frame's
    // positions.
    CacheUsefulPos();
}

void NMEZapomatic::CalcNewGunTip(xVec3* out) const {
    xMat4x3* w = worldOf(owner);
    // Fallbacks: with no world matrix the tip is the bound centre, and with too few bones it is
    // the world origin position.
    if (w == nullptr) {
        *out = owner->ent.bound.sph.center;
        return;
    }
    const xModelInstance* model = owner->ent.model;
    if (ZAP_GUN_BONE >= static_cast<int32_t>(model->BoneCount) + 1) {
        *out = w->pos;
        return;
    }
    // The tip sits 1 unit, or 1.4 for types 85 to 87, along the gun bone's at axis. A bone at
    // (0,1,0) with at (0,0,1) gives local (0,1,1.4) for those types.
    const float s = isQuorvinType(owner->typeId) ? 1.4f : 1.0f;
    const xMat4x3& bone = model->Mat[ZAP_GUN_BONE];
    const xVec3 p = bone.pos + bone.at * s;
    xMat4x3Toworld(out, w, &p);
}

void NMEZapomatic::CacheUsefulPos() {
    CalcNewGunTip(&tip);
    const xEnt* p = player();
    if (p == nullptr) {
        // With no player, target equals tip, so the beam has zero length and LaserUpdate returns
        // at its first test.
        target = tip;
        return;
    }
    target = p->model->Mat->pos;
    // The player's position is predicted with 0.5555556 for types 85 to 87 and 0.13333334
    // otherwise.
    zEntPlayer_PredictPos(&target, isQuorvinType(owner->typeId) ? 0.5555556f : 0.13333334f, 1.0f, 1);
    // Raises the target from the player's origin to their bound centre height. Feet at y 2 with
    // the centre at y 2.8 lift the target by 0.8.
    target.y += boundCentre(*p).y - p->model->Mat->pos.y;
}

void NMEZapomatic::Emit(const PlasmaEmitter& rec, const xVec3& at, const xVec3& dir, float scale,
                        int32_t count) {
    // Keeps the last burst and a running count. A count of -1 is passed to ArcWelder unchanged.
    lastBurst = {&rec, count, scale};
    cnt_bursts++;
    rec.ArcWelder(&at, &dir, scale, count);
}

void NMEZapomatic::Idle_Upd(float) {
    Aim();
}

void NMEZapomatic::Warn_Upd(float dt) {
    Aim();
    Warn_ParFX(dt);
}

void NMEZapomatic::Repel_Upd(float dt) {
    Aim();
    LaserUpdate();
    Warn_ParFX(dt);
}

void NMEZapomatic::Warn_ParFX(float) {
    // Shares cnt_angry with firing, and emits one call in three: -1 emits and sets 1, then 1 drops
    // to 0, then 0 drops to -1.
    if (cnt_angry >= 0) {
        cnt_angry--;
        return;
    }
    cnt_angry = 1;
    xVec3 P = tip;
    if (const xEnt* p = player()) {
        P = p->model->Mat->pos;
        zEntPlayer_PredictPos(&P, 1.0f, 1.0f, 1);
    }
    // Distance is measured on the XZ plane from the robot's position, or from the tip when there
    // is no world matrix.
    const xVec3 self = worldOf(owner) != nullptr ? worldOf(owner)->pos : tip;
    const float dx = P.x - self.x, dz = P.z - self.z;
    const float d2 = dx * dx + dz * dz;
    float r = 8.0f, R = 10.0f;
    if (isQuorvinType(owner->typeId))
        r = 9.0f;
    const float r2 = r * r, R2 = R * R;
    float t = 0.0f;
    // t is 0 inside radius r (8, or 9 for types 85 to 87) and also under 0.5 units. It ramps to 1
    // at 10. At distance 9 with r 8: t = (81-64)/(100-64) ≈ 0.47.
    if (R2 >= r2 && R2 >= 0.001f && d2 >= 0.25f && d2 >= r2 && R2 > r2) {
        t = (d2 - r2) / (R2 - r2);
        if (t > 1.0f)
            t = 1.0f;
    }
    const float k = 1.0f - t;
    // Closer players get more sparks: 6 inside r, 2 beyond 10. At t ≈ 0.47, k ≈ 0.53 and the count
    // is 2 + 2 = 4. The scale works out to 1 at every distance.
    const int32_t count = 2 + static_cast<int32_t>(k * (6.0f - 2.0f));
    Emit(Warn::plasmaWarning, tip, aim, 1.0f + k * (1.0f - 1.0f), count);
}

void NMEZapomatic::Shoot_Prep() {
    // The firing ribbon; the gun feeds it no points of its own.
    ribbon = zFXRibbonPoolNew();
    // The pool may return null, in which case the shot runs with no ribbon.
    if (ribbon != nullptr) {
        Hate::rib_revolve.BuildConfig();
        ribbon->set_config(&Hate::rib_revolve.config);
    }
    // Starts in stage 0 (charging) with a 1.5 s charge, a 0.35 s minimum fire time and scanning
    // from bone 1.
    stage = 0;
    idx_scan = 1;
    readyPlayed = 0;
    tmr_charge = 1.5f;
    tmr_fire = 0.35f;
    NMEZap_PlayRow(owner, ZAP_ROW_BEAM);
}

void NMEZapomatic::Shoot_Upd(float dt) {
    Aim();
    // Squared XZ distance, compared below against 20.25 (4.5 squared) and 25 (5 squared).
    const float d2 = owner->XZDstSqToPlayer(nullptr, nullptr);
    const bool havePlayer = player() != nullptr;
    // Stage 0 charges. Daring sparks follow the same one-in-three counter scheme as the warning
    // sparks.
    if (stage == 0) {
        LaserUpdate();
        if (cnt_daring >= 0) {
            cnt_daring--;
        } else {
            cnt_daring = 1;
            Emit(Dare::plasmaDaring, tip, aim, 1.0f, 4);
        }
        tmr_charge = std::max(tmr_charge - dt, -1.0f);
        // A player within 4.5 units cuts the charge short, so firing begins this frame.
        if (havePlayer && d2 < 20.25f)
            tmr_charge = -1.0f;
        if (tmr_charge < 0.0f) {
            stage = 1;
            NMEZap_PlayRow(owner, ZAP_ROW_ZAP);
        } else if (readyPlayed == 0 && tmr_charge < 0.5f) {
            readyPlayed = 1;
            NMEZap_PlayRow(owner, ZAP_ROW_READY);
        }
        return;
    }
    // Stage 1 fires. tmr_charge stays below 0 here, so LaserUpdate deals damage on every call
    // while the gun faces the target.
    LaserUpdate();
    if (cnt_angry >= 0) {
        cnt_angry--;
    } else {
        cnt_angry = 1;
        // The scale follows the phase: phase 0 gives 0.5 - 1 = -0.5, and phase 0.5 gives 0.5 + 1 =
        // 1.5.
        Emit(Hate::plasmaAngry, tip, aim, 0.5f + (1.5f - 0.5f) * std::cos(2.0f * kPi * phase - kPi), -1);
    }
    tmr_fire = std::max(tmr_fire - dt, -1.0f);
    // Firing stops only after the 0.35 s minimum, and only once the player is gone or beyond 5
    // units. A player who stays close keeps the beam on.
    if ((!havePlayer || d2 > 25.0f) && tmr_fire < 0.0f) {
        stage = 0;
        idx_scan = 1;
        readyPlayed = 0;
        tmr_charge = 1.5f;
        tmr_fire = 0.35f;
    }
}

void NMEZapomatic::LaserUpdate() {
    LaserPulser::needuvincr = true;
    // Every call raises the pulser's scroll request, even when the checks below return early.
    xVec3 D = target - tip;
    const float len = D.length();
    xMat4x3* w = worldOf(owner);
    if (len <= 0.00001f || w == nullptr)
        return;
    D = D * (1.0f / len);
    // The target must lie within about 48.7 degrees of the robot's forward axis (dot of 0.66 or
    // more), or nothing is drawn or dealt.
    if (xVec3Dot(&w->at, &D) < 0.66f)
        return;
    owner->flg_request |= NME_REQ_RENDER_EXTRA;
    // Damage and erupt sparks come only while shooting with the charge expired; charging only
    // requests the extra render.
    if (mode != ZAP_MODE_SHOOT || !(tmr_charge < 0.0f))
        return;
    xVec3 from = w->pos;
    zEntPlayer_DamageNPCKnockBack(&owner->ent.base, 1, &from,
                                  static_cast<ePlayerNMEDamage>(1));
    if (const xEnt* p = player()) {
        const xVec3 c = boundCentre(*p);
        xVec3 E = tip - c;
        const float el = E.length();
        if (el > 0.00001f) {
            E = E * (1.0f / el);
            // Sparks erupt at the player's bound centre and point back toward the gun tip.
            Emit(Java::plasmaErupt, c, E, 1.0f, -1);
        }
    }
}

void NMEZapomatic::Draw(NMELaser& laser, const xVec3& from, const xVec3& to) {
    // Up to seven beams are recorded per render, but every call renders, including calls past
    // seven.
    if (cnt_beams < 7)
        beams[cnt_beams++] = {&laser, from, to};
    laser.Render(&from, &to);
}

void NMEZapomatic::Render() {
    LaserRender();
}

void NMEZapomatic::LaserRender() {
    // Recording starts again from zero on each render.
    cnt_beams = 0;
    if (owner == nullptr)
        return;
    if (mode == ZAP_MODE_REPEL) {
        xEntBoulder* ball = zEntPlayerGetBBowl();
        // Repel beams draw only when the player's bowl exists and its flags masked with 0x85 equal
        // exactly 1.
        if (ball == nullptr || (ball->ent.flags & 0x85) != 1)
            return;
        const xVec3 c = boundCentre(ball->ent);
        for (int i = 0; i < 3; i++) {
            const float u1 = rand01(), u2 = rand01(), u3 = rand01();
            // Three beams, each aimed at the bowl centre plus a positive offset of 0 to 0.25 per
            // axis.
            Draw(laser_repel, tip, c + xVec3{0.25f * u1, 0.25f * u2, 0.25f * u3});
        }
        return;
    }
    if (mode != ZAP_MODE_SHOOT)
        return;
    const xEnt* p = player();
    if (p == nullptr)
        return;
    // Once charged, a single firing beam runs to the player's bound centre.
    if (tmr_charge < 0.0f) {
        Draw(laser_pulser, tip, boundCentre(*p));
        return;
    }
    const xModelInstance* m = p->model;
    const int32_t n = static_cast<int32_t>(m->BoneCount);
    // The scan start is clamped into [1, n-8] so seven consecutive bones fit. With 20 bones and
    // idx_scan 10, bones 10 to 16 are drawn.
    int32_t i0 = std::min<int32_t>(idx_scan, n - 8);
    if (i0 < 1)
        i0 = 1;
    for (int32_t k = 0; k < 7; k++) {
        xVec3 at{};
        // A skeleton of fewer than eight bones: only the bones there are.
        if (!NMEZap_BonePos(m, i0 + k, &at))
            break;
        Draw(laser_target, tip, at);
    }
    // The scan moves 3 bones per render, not per unit of time. With 20 bones it runs 1, 4, 7, 10,
    // then 13 reaches n-7 and wraps to 1.
    int32_t next = idx_scan + 3;
    if (next >= n - 7)
        next = 1;
    idx_scan = static_cast<int8_t>(next);
}

} // namespace ZapGun

// ---- The engine hum ---------------------------------------------------------------------------

void zQuorvEngine::SetState(eState s) {
    // Setting the current state again does nothing, so no row restarts.
    if (s == state)
        return;
    // The old state's row stops before the new one starts: row 3 for alert, row 0 for idle. OFF
    // only stops.
    if (state == STATE_ALERT)
        NMEZap_StopRow(owner, 3);
    else if (state == STATE_IDLE)
        NMEZap_StopRow(owner, 0);
    PlaySound(s);
    state = s;
}

void zQuorvEngine::PlaySound(eState s) {
    // handle becomes -1 when PlayRow refuses, for example while the row's throttle is running.
    if (s == STATE_IDLE)
        handle = NMEZap_PlayRow(owner, 0);
    else if (s == STATE_ALERT)
        handle = NMEZap_PlayRow(owner, 3);
}

void zQuorvEngine::Process(float) {
    if (state == STATE_OFF || owner == nullptr)
        return;
    const int32_t g = owner->psyche != nullptr ? owner->psyche->GIDOfActive() : 0;
    // A dead robot, or one in any of the four listed goals, has its hum switched off.
    if (owner->IsAlive() == 0 || g == NME_GOAL_DEAD || g == NME_GOAL_AFTERLIFE ||
        g == NME_GOAL_SPAWNING || g == NME_GOAL_SCAREWAIT) {
        SetState(STATE_OFF);
        return;
    }
    // While the handle is -1, playback is retried every frame until a row plays.
    if (handle == -1)
        PlaySound(state);
}

// ---- The zapper -------------------------------------------------------------------------------

namespace Zapper::Config {
const Record cfg_zapper_v1 = {6, 0.75f, 8.0f, 10.0f, 15.0f, 17.0f, 4.0f, 3.0f, 12.566371f};
// One record serves variants 0 to 3. Variants 4 to 9 get null, which gives those robots 1 hit
// point, a HealthRatio of 0 and a VisionTarget that always returns 8.
const Record* const cfg_zap[10] = {&cfg_zapper_v1, &cfg_zapper_v1, &cfg_zapper_v1, &cfg_zapper_v1,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
} // namespace Zapper::Config

// The nozzle sits 0.25 below the jet bone's origin, in model space.
const xVec3 Zapper::EngInfo::vec_offset = {0.0f, -0.25f, 0.0f};

namespace Zapper {
namespace {
const NMEHelpBound::BndData bnd_info = {1, 0, 0, 1.25f, {0.0f, 0.05f, 0.0f}, {}, {}};

ExhaustEmitter exhaust(int32_t kind, float life) {
    // Smoke and flame differ only in particle kind and base life (0.5 s and 0.2 s); both vary life
    // by 0.1.
    ExhaustEmitter e{};
    e.kind = static_cast<en_npartyp>(kind);
    e.width = 0.3f;
    e.height = 0.3f;
    e.life_base = life;
    e.life_range = 0.1f;
    e.count_base = 3;
    e.radius_base = 0.05f;
    e.axial_base = 2.0f;
    e.axial_range = 1.0f;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}
} // namespace
namespace JetSmoke {
const ExhaustEmitter jet_smoke = exhaust(22, 0.5f);
}
namespace JetFlame {
const ExhaustEmitter jet_flame = exhaust(21, 0.2f);
}
} // namespace Zapper

// The loop in TypeHandleMail stops on the last entry, so only the first seven goals allow a cheer.
const int32_t canPartyGoals[8] = {NMEGoalID('N', 0),  NMEGoalID('N', 1),  NMEGoalID('N', 2),
                                  NMEGoalID('E', 8),  NMEGoalID('E', 16), NMEGoalID('E', 22),
                                  NMEGoalID('E', 28), NMEGoalID('E', 56)};

void zNMEZapper::CreateConfig(const char* name) {
    zNMEStandard::CreateConfig(name);
    const int32_t v = NMEVariantIdx(typeId);
    // Indices outside 0 to 9 leave cfgZap null.
    cfgZap = v >= 0 && v < 10 ? Zapper::Config::cfg_zap[v] : nullptr;
}

void zNMEZapper::Init(xEntAsset* asset) {
    zNMEStandard::Init(asset);
    // The gun's owner must be set before any gun call. LaserClear empties the shared beams so that
    // Setup configures them again.
    zapgun.owner = this;
    ZapGun::LaserClear();
    // The gun's sparks.
    zNMEParFX_PartyInvite(NPAR_TYP_PLASMA, nullptr, 0);
    zNMEParFX_PartyInvite(NPAR_TYP_MUZZLE, nullptr, 0);
    hum.owner = this;
    hum.state = zQuorvEngine::STATE_OFF;
    for (en_npartyp kind :
         {NPAR_TYP_PLASMA, NPAR_TYP_ENERGY, NPAR_TYP_MUZZLE, NPAR_TYP_JETFLAME, NPAR_TYP_JETSMOKE})
        zNMEParFX_PartyInvite(kind, nullptr, 0);
}

void zNMEZapper::Setup() {
    zNMEStandard::Setup();
    // Runs after the base setup. It resolves the ribbon texture and configures the shared beams.
    zapgun.Setup();
    // The antenna refuses a chain past the model's bones.
    xAntennaAddAntenna(&ent, 0.0f, 0.0f, 8, 9, false);
}

void zNMEZapper::Reset() {
    // The gun and the hum first: the robot's reset enters the start goal at once (its
    // listener heard, its first frame run), and what that sets must stay.
    zapgun.Reset();
    // Clears the hum to its starting state before the base reset enters the start goal.
    hum.Reset();
    zNMEStandard::Reset();
    // psyche exists only if SelfSetup subscribed it. mode 4 is the after-life goal's standing
    // setting.
    if (psyche != nullptr) {
        auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE));
        if (after != nullptr)
            after->mode = 4;
        // Bit 1 of the asset flags word starts the robot in SCAREWAIT.
        if (NMEZap_AssetFlags(this) & 1) {
            psyche->GoalSet(NME_GOAL_SCAREWAIT, 1);
        } else if (spawner != nullptr) {
            // A spawned robot enters the after-life goal with mode 1. The mode goes back to 4
            // right after, so mode 1 applies only to that entry.
            if (after != nullptr)
                after->mode = 1;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
            if (after != nullptr)
                after->mode = 4;
        } else {
            psyche->GoalSet(NME_GOAL_ZAP_NORMAL, 1);
        }
    }
    // Falls back to 1 hit point when the variant has no record. tmr_jet at -1 makes the first
    // JetEngine call emit.
    hitPoints = cfgZap != nullptr ? cfgZap->hitPoints : 1;
    tmr_jet = -1.0f;
}

void zNMEZapper::SelfSetup() {
    // Without a behaviour manager no brain is subscribed and the listener is not hooked.
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    // The behaviour brain starts in NORMAL; the movement brain below starts in MOVE.
    psyche = SubscribeBrain({NME_GOAL_AFTERLIFE, NME_GOAL_SPAWNING, NME_GOAL_SCAREWAIT,
                             NME_GOAL_SCARE, NME_GOAL_TAUNT, NME_GOAL_NOTICE, NME_GOAL_SPOOKED,
                             NME_GOAL_ZAP_WOUND, NME_GOAL_ZAP_NORMAL, NME_GOAL_ZAP_AWARE,
                             NME_GOAL_ZAP_BATTLE, NME_GOAL_ZAP_ZAP},
                            NME_GOAL_ZAP_NORMAL);
    psyMove = SubscribeBrain({NME_GOAL_ZAP_MOVE, NME_GOAL_NOMANLAND}, NME_GOAL_ZAP_MOVE);
    listener.owner = this;
    listener.brain = psyche;
    // Every behaviour goal change now reaches ZapLetMeKnow::Notice.
    if (psyche != nullptr)
        psyche->cb_notice = &listener;
}

void zNMEZapper::SelfDestroy() {
    // The movement brain is released here, before the base teardown.
    UnsubscribeBrain(psyMove);
    zNMEStandard::SelfDestroy();
}

int32_t zNMEZapper::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    // Maps a role id to this robot's goal and returns 1. An unmapped id is left unchanged and 0 is
    // returned; role() relies on this.
    switch (id) {
    case NME_GOAL_ROLE_NORMAL: id = NME_GOAL_ZAP_NORMAL; return 1;
    case NME_GOAL_ROLE_SPOOKED: id = NME_GOAL_SPOOKED; return 1;
    case NME_GOAL_ROLE_NOTICE: id = NME_GOAL_NOTICE; return 1;
    case NME_GOAL_ROLE_AWARE: id = NME_GOAL_ZAP_AWARE; return 1;
    case NME_GOAL_ROLE_BATTLE: id = NME_GOAL_ZAP_BATTLE; return 1;
    case NME_GOAL_ROLE_ATTACK: id = NME_GOAL_ZAP_ZAP; return 1;
    case NME_GOAL_ROLE_TAUNT: id = NME_GOAL_TAUNT; return 1;
    default: return 0;
    }
}

uint32_t zNMEZapper::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    const char* name = "Idle";
    // Spots 32 and 39 choose the standing name; every other spot, including 33, chooses the moving
    // one.
    auto calm = [spot](const char* idle, const char* move) {
        return spot == 32 || spot == 39 ? idle : move;
    };
    if (gid == NME_GOAL_ZAP_NORMAL)
        name = calm("Idle", "Move");
    else if (gid == NME_GOAL_ZAP_AWARE || gid == NME_GOAL_ZAP_BATTLE)
        name = calm("Idle_Alert", "Move_Alert");
    else if (gid == NME_GOAL_ZAP_WOUND)
        name = hitPoints >= 1 ? "Damage" : "Defeat";
    else if (gid == NME_GOAL_ZAP_ZAP)
        name = spot == 32 || spot == 33 ? "Attack_Prep"
               : spot == 34             ? "Attack_Loop"
               : spot == 35             ? "Attack_Done"
                                        : "Unknown";
    else if (gid == NME_GOAL_SPOOKED)
        name = "Spook_Loop";
    else if (gid == NME_GOAL_NOTICE)
        name = "Notice";
    else if (gid == NME_GOAL_SCARE)
        name = spot == 35 ? "Scare_Done" : "Scare_Loop";
    else if (gid == NME_GOAL_TAUNT)
        name = NMEZap_PlayerDead() ? "Victory" : "Taunt";
    // Lookups go by the hash of the name, so these strings must match the state names in
    // CreateAnimTable.
    return xStrHash(name);
}

xAnimTable* zNMEZapper::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEZapper", 0);
    if (table == nullptr)
        return nullptr;
    struct st {
        const char* name;
        uint32_t flags;
    };
    // Fifteen states, each named as AnimPick's strings name them, each with a flags value of 0x10
    // or 0.
    for (const st& s : {st{"Idle", 0x10}, {"Move", 0x10}, {"Idle_Alert", 0x10}, {"Move_Alert", 0x10},
                        {"Scare_Loop", 0x10}, {"Scare_Done", 0}, {"Spook_Loop", 0x10},
                        {"Notice", 0}, {"Taunt", 0x10}, {"Victory", 0x10}, {"Damage", 0x10},
                        {"Defeat", 0x10}, {"Attack_Prep", 0}, {"Attack_Loop", 0x10},
                        {"Attack_Done", 0}})
        xAnimTableNewState(table, s.name, s.flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

int32_t zNMEZapper::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_DAMAGE && mail->dataKind == NME_DATA_DAMAGE) {
        NMEDamageInfo& d = mail->data.damage;
        if (!IsVulnerable(d.kind))
            return 1;
        // Kinds 21, 0 or below, and 25 or above go unhandled and return 0. A kind the robot is not
        // vulnerable to is consumed with no effect.
        if (d.kind == 21 || d.kind <= 0 || d.kind >= 25)
            return 0;
        if (psyche == nullptr)
            return 1;
        // Kind 6 skips hit points entirely and enters the after-life goal with mode 2.
        if (d.kind == 6) {
            if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
                after->mode = 2;
            psyche->GoalSet(NME_GOAL_AFTERLIFE, 0);
            return 1;
        }
        // The health loss is clamped at 0. With 6 hit points, 2 damage leaves 4, and the wound
        // goal then chooses battle or after-life from what remains.
        hitPoints -= d.amount;
        if (hitPoints < 0)
            hitPoints = 0;
        psyche->GoalSet(NME_GOAL_ZAP_WOUND, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_CHEER) {
        if (psyche == nullptr)
            return 1;
        const int32_t g = psyche->GIDOfActive();
        bool party = false;
        // The loop stops at the NMEGoalID('E', 56) entry without testing it.
        for (int32_t i = 0; canPartyGoals[i] != NMEGoalID('E', 56); i++)
            party = party || canPartyGoals[i] == g;
        if (!party)
            return 1;
        int32_t id = NME_GOAL_ROLE_TAUNT;
        en_trantype k = GOAL_TRAN_SET;
        GoalPick(nullptr, id, k);
        if (id == NME_GOAL_TAUNT) {
            if (auto* taunt = dynamic_cast<zNMEGoalLoopAnim*>(psyche->FindGoal(id))) {
                // Three taunt loops, kept by the keep-count option so the taunt's own enter does
                // not replace the count.
                taunt->cnt_loop = 3;
                taunt->options |= NME_LOOP_KEEP_COUNT;
            }
        }
        psyche->GoalSet(id, 0);
        return 1;
    }
    if (mail->kind == NME_MSG_SYSEVENT && mail->dataKind == NME_DATA_SYSEVENT)
        return ZapMailSys(&mail->data.sysevent);
    return 0;
}

int32_t zNMEZapper::ZapMailSys(NMESysEvent* event) {
    // Event 473 turns the hum off. Event 472 restores it to idle or alert depending on the active
    // goal; any other goal leaves it unchanged.
    if (event->event == 473) {
        hum.SetState(zQuorvEngine::STATE_OFF);
    } else if (event->event == 472) {
        const int32_t g = psyche != nullptr ? psyche->GIDOfActive() : 0;
        if (g == NME_GOAL_ZAP_NORMAL || g == NME_GOAL_ZAP_AWARE)
            hum.SetState(zQuorvEngine::STATE_IDLE);
        else if (g >= NME_GOAL_ZAP_BATTLE && g <= NME_GOAL_ZAP_MOVE)
            hum.SetState(zQuorvEngine::STATE_ALERT);
    }
    // The default handler runs for every system event, after the hum has been set.
    return DfltSysEventMail(event);
}

uint32_t zNMEZapper::VisionTarget(xEnt* target, int32_t, int32_t) const {
    // Code 8 means no interest: the global bit is set, detection is off, or there is no config.
    if ((NME::GlobalData::flg_wonder & 0x1) != 0 || detectMode == 0 || cfgZap == nullptr)
        return 8;
    const xMat4x3* w = worldOf(this);
    if (target == nullptr || target->model == nullptr || target->model->Mat == nullptr || w == nullptr)
        return 8;
    // Only horizontal distance counts; height is dropped.
    xVec3 d = target->model->Mat->pos - w->pos;
    d.y = 0.0f;
    const float dist = d.length();
    // In detect mode 1 with fight mode 1, a player past rng_lose is dropped before any other test.
    if (detectMode == 1 && fightMode == 1 && dist > cfgZap->rng_lose)
        return 8;
    if (fightMode != 0) {
        // rng_tooClose is tested first, so 2 comes back whatever the facing.
        if (dist < cfgZap->rng_tooClose)
            return 2;
        const float dot = dist > 0.0f ? xVec3Dot(&d, &w->at) / dist : 0.0f;
        if (fightMode == 2 || dist < cfgZap->rng_nearAttack)
            return dot >= 0.9f ? 0 : 1;
        if (dist < cfgZap->rng_farAttack)
            return dot >= 0.9f ? 3 : 1;
    }
    if (detectMode == 2)
        return 4;
    // Watch codes: 4 within rng_watch, 5 within rng_lose, 8 beyond. The goals wake on 4 or less,
    // drop AWARE above 5 and enter battle below 3.
    return dist < cfgZap->rng_watch ? 4 : (dist < cfgZap->rng_lose ? 5 : 8);
}

void zNMEZapper::Process(float dt) {
    xMat4x3* mat = worldOf(this);
    xMat4x3 before{};
    // Saves the transform before the brains move the robot, so collision sees this frame's motion.
    if (mat != nullptr)
        before = *mat;
    // The movement brain runs before the behaviour brain, so a move goal set by Notice this frame
    // first runs next frame.
    if (psyMove != nullptr)
        psyMove->Timestep(dt, nullptr);
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    if (IsAlive()) {
        // The request makes NewTime run, which updates the gun.
        flg_request |= NME_REQ_NEWTIME;
        Common_TimerUpd(dt);
        ShadStufUpdate();
        JetEngine(dt);
    } else if ((flg_shadow & 0x2) != 0) {
        ShadStufIAmDead();
        shadowFade = 0.0f;
    }
    if (colChk != 0) {
        // RunCollision reads the transforms through ent.frame. A frame on the stack is installed
        // and the old pointer restored, so no pointer to it outlives the call.
        xEntFrame frame = {};
        xEntFrame* was = ent.frame;
        frame.prevTransform = before;
        if (mat != nullptr)
            frame.transform = *mat;
        ent.frame = &frame;
        RunCollision(dt);
        ent.frame = was;
    }
    // The hum runs last, so it sees this frame's goal transitions.
    hum.Process(dt);
}

void zNMEZapper::NewTime(float dt) {
    zapgun.NewTimeUpdate(dt);
}

void zNMEZapper::RenderExtra() {
    // Model flag 0x400 or the global wonder bit suppresses the beams.
    if (ent.model != nullptr && (ent.model->Flags & 0x400) != 0)
        return;
    if ((NME::GlobalData::flg_wonder & 0x1) != 0)
        return;
    zapgun.Render();
}

void zNMEZapper::BUpdate(xVec3* pos) {
    xVec3 p = pos != nullptr ? *pos : ent.bound.sph.center;
    // Centres the bound on bone 3's world position when that bone exists, otherwise on pos or the
    // current sphere centre.
    NMEZap_BonePos(ent.model, 3, &p);
    Zapper::bnd_info.UpdateBound(&ent.bound, this, &p);
}

float zNMEZapper::HealthRatio() {
    if (cfgZap == nullptr || cfgZap->hitPoints <= 0)
        return 0.0f;
    const float r = static_cast<float>(hitPoints) / static_cast<float>(cfgZap->hitPoints);
    // Clamped to [0, 1]. With 6 maximum and 3 left the ratio is 0.5.
    return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
}

void zNMEZapper::JetEngine(float dt) {
    tmr_jet = std::max(tmr_jet - dt, -1.0f);
    if (tmr_jet >= 0.0f)
        return;
    // Puffs come every 5/60 s. The timer restarts even when the checks below skip the puff.
    tmr_jet = 5.0f * (1.0f / 60.0f);
    xMat4x3* w = worldOf(this);
    const xEnt* p = player();
    // Puffs appear only within 25 units of the player (625 is 25 squared).
    if (p == nullptr || w == nullptr || (p->model->Mat->pos - w->pos).length2() > 625.0f)
        return;
    xVec3 nozzle{};
    // The nozzle is bone 25, so a skeleton with fewer bones never puffs.
    if (w == nullptr || ent.model == nullptr || 25 >= static_cast<int32_t>(ent.model->BoneCount) + 1)
        return;
    const xMat4x3& bone = ent.model->Mat[25];
    const xVec3 local = bone.pos + Zapper::EngInfo::vec_offset;
    xMat4x3Toworld(&nozzle, w, &local);
    const xVec3 down = -bone.up;
    // The bone's down axis is turned by the world rotation only, with no translation, to give a
    // world direction.
    const xVec3 dir = w->right * down.x + w->up * down.y + w->at * down.z;
    cnt_jetPuffs++;
    Zapper::JetSmoke::jet_smoke.EmitRing(&nozzle, &dir, -100000.0f, 1.0f, -1, nullptr);
    Zapper::JetFlame::jet_flame.EmitRing(&nozzle, &dir, -100000.0f, 1.0f, -1, nullptr);
}

// ---- The listener -------------------------------------------------------------------------------

void ZapLetMeKnow::Notice(en_psynote, xGoal* goal, void*) {
    if (goal == nullptr || owner == nullptr)
        return;
    const int32_t g = goal->GetID();
    // Goal ids from ZAP_NORMAL to ZAP_ZAP, plus TAUNT, keep the movement goal; every other goal
    // parks it in NOMANLAND.
    const bool moving = (g >= NME_GOAL_ZAP_NORMAL && g <= NME_GOAL_ZAP_ZAP) || g == NME_GOAL_TAUNT;
    const int32_t move = moving ? NME_GOAL_ZAP_MOVE : NME_GOAL_NOMANLAND;
    // Sets the movement goal only when it differs, so the move goal is not restarted.
    if (owner->psyMove != nullptr && owner->psyMove->GIDOfActive() != move)
        owner->psyMove->GoalSet(move, 0);
    // Goals not listed turn the gun OFF.
    ZapGun::en_zapmod m = ZapGun::ZAP_MODE_OFF;
    switch (g) {
    case NME_GOAL_ZAP_NORMAL: m = ZapGun::ZAP_MODE_IDLE; break;
    case NME_GOAL_ZAP_AWARE:
    case NME_GOAL_ZAP_BATTLE: m = ZapGun::ZAP_MODE_WARN; break;
    case NME_GOAL_ZAP_WOUND: m = ZapGun::ZAP_MODE_IDLE; break;
    case NME_GOAL_ZAP_ZAP: m = ZapGun::ZAP_MODE_SHOOT; break;
    case NME_GOAL_SPOOKED:
    case NME_GOAL_NOTICE:
    case NME_GOAL_SCARE: m = ZapGun::ZAP_MODE_IDLE; break;
    // Taunting over a dead player idles the gun; otherwise it warns.
    case NME_GOAL_TAUNT: m = NMEZap_PlayerDead() ? ZapGun::ZAP_MODE_IDLE : ZapGun::ZAP_MODE_WARN; break;
    default: break;
    }
    // Not forced, so repeated notices for the same mode leave a shot running.
    owner->zapgun.ModeSet(m, 0);
}

// ---- The goals ----------------------------------------------------------------------------------

namespace {

zNMEZapper* zapperOf(zNMEGoalCommon* g) {
    // Null when the goal's owner is not a zapper; the goals then fall back to their base Process.
    return dynamic_cast<zNMEZapper*>(g->NME());
}

uint32_t playerCode(const zNMECommon* nme, int32_t defcon) {
    xEnt* p = globals.player.ent;
    // With no player entity the code is 8, which every goal treats as losing the player.
    return p != nullptr ? nme->VisionTarget(p, defcon, 0) : 8u;
}

int32_t role(zNMEGoalCommon* g, int32_t r, en_trantype tran, en_trantype* kind) {
    int32_t id = r;
    en_trantype k = tran;
    // An unmapped role comes back unchanged as the goal id.
    if (zNMECommon* nme = g->NME())
        nme->GoalPick(g, id, k);
    *kind = k;
    return id;
}

// Restarts the goal's animation on its first frame after an enter (spot 32) or a resume (33).
void firstFrameAnim(zNMEGoalCommon* g) {
    zNMECommon* nme = g->NME();
    if (nme == nullptr)
        return;
    int32_t spot = 0;
    if (g->flg_info & NME_GOAL_STEP_ENTERED)
        spot = 32;
    else if (g->flg_info & NME_GOAL_STEP_RESUMED)
        spot = 33;
    if (spot == 0)
        return;
    const uint32_t pick = nme->AnimPick(g->GetID(), static_cast<en_npcgspot>(spot), g);
    // The started animation is kept on the goal as anid.
    if (pick != 0)
        g->anid = nme->AnimStart(pick, 1);
}

zNMEGoalSentry* moveGoal(zNMEZapper* z) {
    // Null when there is no movement brain or its MOVE goal is not a sentry goal.
    return z != nullptr && z->psyMove != nullptr
               ? dynamic_cast<zNMEGoalSentry*>(z->psyMove->FindGoal(NME_GOAL_ZAP_MOVE))
               : nullptr;
}

} // namespace

int32_t NMEZapGoal::WoundStep(zNMEGoalCommon* goal, float& timer, int32_t battle, float dt,
                              en_trantype* kind) {
    zNMEStandard* nme = dynamic_cast<zNMEStandard*>(goal->NME());
    int32_t next = 0;
    // Waits both for the timer to expire and for the animation to end. Starting at 0.875 and 1/60
    // s per frame, the timer falls below 0 after 53 frames and the exit comes on the next.
    if (nme != nullptr && timer < 0.0f && NMEGoal_AnimEnds(nme, dt)) {
        // Battle follows if hit points remain; otherwise the after-life goal.
        next = nme->hitPoints >= 1 ? battle : NME_GOAL_AFTERLIFE;
        *kind = GOAL_TRAN_SET;
    }
    timer = std::max(timer - dt, -1.0f);
    return next;
}

float NMEZapGoal::SpeedStep(float speed, float target, float acc, float dfltAcc, float dt) {
    // A negative acc selects the default. Speed 0 toward 4 at acc 3 with dt 0.1 rises by 0.3.
    const float step = dt * (acc < 0.0f ? dfltAcc : acc);
    if (std::fabs(speed - target) <= step)
        return target;
    if (speed < target) {
        speed += step;
        // Rising speed is clamped to [0, target]; falling speed stops at the target.
        return speed < 0.0f ? 0.0f : (speed > target ? target : speed);
    }
    speed -= step;
    return speed < target ? target : speed;
}

int32_t zNMEGoalZapNormal::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    zNMEZapper* z = zapperOf(this);
    // While NORMAL is active the movement goal is told to face.
    if (zNMEGoalSentry* m = moveGoal(z))
        m->flg_behave |= NME_SENTRY_FACE;
    if (z != nullptr)
        z->hum.SetState(zQuorvEngine::STATE_IDLE);
    return 0;
}

int32_t zNMEGoalZapNormal::Exit(float dt, void* data) {
    if (zNMEGoalSentry* m = moveGoal(zapperOf(this)))
        m->flg_behave &= static_cast<uint8_t>(~NME_SENTRY_FACE);
    return zNMEGoalCommon::Exit(dt, data);
}

int32_t zNMEGoalZapNormal::Process(en_trantype* kind, float dt, void* data) {
    zNMEZapper* z = zapperOf(this);
    firstFrameAnim(this);
    // Wakes only for a living player at code 4 or less.
    if (z != nullptr && !NMEZap_PlayerDead() && playerCode(z, 0) <= 4) {
        flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
        return role(this, NME_GOAL_ROLE_AWARE, GOAL_TRAN_SET, kind);
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalZapAware::Process(en_trantype* kind, float dt, void* data) {
    zNMEZapper* z = zapperOf(this);
    firstFrameAnim(this);
    flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    if (z == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Taunts only when the gun is not firing, so an ongoing shot ends first.
    if (!z->zapgun.IsFiring() && NMEZap_PlayerDead())
        return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
    const uint32_t code = playerCode(z, 0);
    if (code > 5)
        return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    if (code < 3)
        return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    // Codes 3 to 5 keep watching, turning toward the player at the variant's turn speed, or 0 with
    // no config.
    z->MatFacePlayer(dt, z->cfgZap != nullptr ? z->cfgZap->spd_turn : 0.0f, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalZapBattle::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // tmr_goal is not read by the shown Process.
    tmr_goal = -1.0f;
    if (zNMEZapper* z = zapperOf(this))
        z->hum.SetState(zQuorvEngine::STATE_ALERT);
    return 0;
}

int32_t zNMEGoalZapBattle::Process(en_trantype* kind, float dt, void* data) {
    zNMEZapper* z = zapperOf(this);
    firstFrameAnim(this);
    flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    if (z == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (!z->zapgun.IsFiring() && NMEZap_PlayerDead())
        return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
    const uint32_t code = playerCode(z, 0);
    // Codes above 3 drop straight to NORMAL, not back to AWARE.
    if (code > 3)
        return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    // Pushed rather than set, so the attack's pop returns to battle.
    if (code == 0 || code == 3) {
        *kind = GOAL_TRAN_PUSH;
        return NME_GOAL_ZAP_ZAP;
    }
    z->MatFacePlayer(dt, z->cfgZap != nullptr ? z->cfgZap->spd_turn : 0.0f, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalZapWound::Enter(float dt, void* data) {
    zNMEGoalCommon::Enter(dt, data);
    // The wound plays at least 0.875 s before WoundStep can leave it.
    tmr_goal = 0.875f;
    return 0;
}

int32_t zNMEGoalZapWound::Process(en_trantype* kind, float dt, void* data) {
    firstFrameAnim(this);
    flg_info &= static_cast<uint8_t>(~(NME_GOAL_STEP_ENTERED | NME_GOAL_STEP_RESUMED));
    const int32_t next = NMEZapGoal::WoundStep(this, tmr_goal, NME_GOAL_ZAP_BATTLE, dt, kind);
    if (next != 0)
        return next;
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalZapZap::Enter(float dt, void* data) {
    // Set before the base enter, with keep-count so the base enter does not replace it.
    cnt_loop = 10;
    options |= NME_LOOP_KEEP_COUNT;
    if (zNMEZapper* z = zapperOf(this))
        z->hum.SetState(zQuorvEngine::STATE_ALERT);
    return zNMEGoalLoopAnim::Enter(dt, data);
}

int32_t zNMEGoalZapZap::Process(en_trantype* kind, float dt, void* data) {
    zNMEZapper* z = zapperOf(this);
    if (z == nullptr)
        return zNMEGoalLoopAnim::Process(kind, dt, data);
    // These exits are checked only after 1 s in the goal.
    if (psyche != nullptr && psyche->TimerGet(XPSY_TIMER_ACTIVE) >= 1.0f) {
        if (!z->zapgun.IsFiring() && NMEZap_PlayerDead())
            return role(this, NME_GOAL_ROLE_TAUNT, GOAL_TRAN_SET, kind);
        if ((NME::GlobalData::flg_wonder & 0x1) != 0)
            return role(this, NME_GOAL_ROLE_NORMAL, GOAL_TRAN_SET, kind);
    }
    const uint32_t code = playerCode(z, 2);
    // Leaves the attack by setting battle directly, not by popping.
    if (code > 3)
        return role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    // The loop count is held at 1 every frame, overriding the 10 set on entry.
    cnt_loop = 1;
    options |= NME_LOOP_KEEP_COUNT;
    z->MatFacePlayer(dt, z->cfgZap != nullptr ? z->cfgZap->spd_turn : 0.0f, 1);
    if (GoalLoop_Process(z, dt) != 0) {
        *kind = GOAL_TRAN_POP;
        return 0;
    }
    return 0;
}

int32_t zNMEGoalZapMove::Enter(float dt, void* data) {
    zNMEGoalSentry::Enter(dt, data);
    tmr_goal = -1.0f;
    flg_move = 0;
    zNMEZapper* z = zapperOf(this);
    if (z != nullptr) {
        if (xMat4x3* w = worldOf(z))
            pos_home = w->pos;
        z->spd_move = 0.0f;
    }
    return 0;
}

int32_t zNMEGoalZapMove::Process(en_trantype* kind, float dt, void* data) {
    zNMEZapper* z = zapperOf(this);
    if (z == nullptr)
        return zNMEGoalSentry::Process(kind, dt, data);
    // Bit 1 of flg_move holds the robot still.
    if (flg_move & 1) {
        z->spd_move = 0.0f;
    } else {
        const int32_t g = z->psyche != nullptr ? z->psyche->GIDOfActive() : 0;
        const NMECfgCommon* c = z->cfg;
        // Defaults come from the common config's values 2 and 3, or 1 and 3 when there is no
        // config.
        const float dfltSpd = c != nullptr ? c->values[2] : 1.0f;
        const float dfltAcc = c != nullptr ? c->values[3] : 3.0f;
        float spd = dfltSpd, acc = dfltAcc;
        // Battle and taunt use the variant's battle speed and acceleration instead.
        if ((g == NME_GOAL_ZAP_BATTLE || g == NME_GOAL_TAUNT) && z->cfgZap != nullptr) {
            spd = z->cfgZap->spd_battle;
            acc = z->cfgZap->acc_battle;
        }
        z->spd_move = NMEZapGoal::SpeedStep(z->spd_move, spd, acc, dfltAcc, dt);
        Sentry_Update(z, dt);
    }
    return zNMEGoalSentry::Process(kind, dt, data);
}
