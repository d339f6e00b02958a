/*
 * Drives the tongue of the frogfish boss (found by name in Setup), which waits buried, surfaces at
 * a point picked around the player inside the arena, then attacks in the way the boss's attackType
 * picks: type 1 spins and chases the player along the floor until contact, type 2 slams and sweeps
 * a capsule from its base bone to its tip bone. EnterState starts each state's animation and
 * sounds and stops the sounds that belong to other states. Process moves each state on by the
 * current animation's time and the boss camera's state, and hands FXUpdate the same times for
 * ribbon, bubbles, dust and decals. Damage mail is taken from the boss's health and pushes the
 * tongue away before it buries; stun mail stuns both tongue and boss.
 */
#include "game/boss/zNMETongueSpin.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/boss/zNMEFrogfish.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEParFX.h"
#include "game/entity/zGrid.h"
#include "game/fx/zFX.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <cmath>

// Indexed by TSANIM_*; CreateAnimTable skips entry 0 and Setup hashes every entry into
// gHashTongueSpinAnim in the same order.
const char* const gStrTongueSpinAnim[TSANIM_COUNT] = {
    "Unknown", "Idle",     "Hit",      "Attack1Prep", "Attack1Loop", "Attack1Done",
    "Attack2", "StunPrep", "StunLoop", "StunDone",    "Up",          "Down",
};
uint32_t gHashTongueSpinAnim[TSANIM_COUNT] = {};

// Indexed by TSSND_*; Setup looks each group up into sounds, and PlaySound takes that index.
const char* const gStrTongueSpinSound[TSSND_COUNT] = {
    "TongueConeReleaseGroup", "TongueBurrowGroup", "TongueUpGroup",
    "TongueSpinLoopGroup",    "TongueSlamGroup",   "TongueHurtGroup",
};

// Floor ray for the dust decals, held in a pointer so it can be swapped; when null FXUpdate casts
// no ray and leaves no mark.
void (*zNMETongueSpin_FloorRay)(xScene*, xRay3*, xCollis*) = xRayHitsTikiLandableScene;

namespace {

constexpr float kPi = 3.14159265f;
// Type id checked in Setup before the named NPC is cast to the frogfish.
constexpr int32_t kFrogfishType = 95;
// Asset type used to look up the swirl texture for the ribbon.
const uint32_t kTextureType = xFourCC('R', 'W', 'T', 'X');

// The swirl ribbon: its colour and size over a joint's life.
const xFXRibbon::curve_node coneCurveData[5] = {
    {0.0f, 255, 128, 192, 255, 1.0f}, {0.17f, 255, 128, 192, 200, 0.9f},
    {0.6f, 185, 185, 143, 150, 0.3f}, {0.75f, 185, 185, 143, 50, 0.0f},
    {1.0f, 185, 185, 143, 50, 0.0f},
};
// Seconds a ribbon joint lives; the colour curve above is read over this span.
constexpr float kRibbonLife = 0.35f;
constexpr float kRibbonPivot = 0.6f;
// Joints between insertions: 1 means RibbonLoop inserts one on every call.
constexpr int8_t kRibbonJointStep = 1;
constexpr float kRibbonJointValue = 1.0f;
// Scales the tongue's base-to-tip length into a joint's size.
constexpr float kRibbonJointSize = 1.0f;
// The kit's blend functions: source alpha, one, inverse source alpha.
constexpr uint32_t kBlendSrcAlpha = 5;
constexpr uint32_t kBlendOne = 2;
constexpr uint32_t kBlendInvSrcAlpha = 6;

// Grey dust at alpha 50 held to 90% of the decal's life, then faded to 0 by its end.
const xDecalEmitter::curve_node gopherCurve[3] = {
    {0.0f, {150, 150, 150, 50}, 1.0f},
    {0.9f, {150, 150, 150, 50}, 1.0f},
    {1.0f, {150, 150, 150, 0}, 1.0f},
};

// Dust puff thrown each frame while the tongue digs (see FXUpdate).
const PuffEmitter FFpuffTongue = {
    NPAR_TYP_DUST, 0.5f, {150, 150, 150, 50}, 1.0f, 2.0f, {0.0f, -2.0f, 0.0f}, 7.2f, 93, 0, 1, 0,
    0.2f,          5.0f};

const char* const kStunAnims[6] = {"StunJump",   "StunJump02", "StunFall",
                                   "StunFall02", "StunLand",   "StunLand02"};
// Filled on the first playerStunned call; a zero first entry means not filled yet.
uint32_t sStunAnimHash[6] = {};

// Hazard kind of the splat the slam leaves at the tongue tip.
constexpr int32_t kSplatHazard = 23;

// A uniform draw of the game's generator in [0, 1).
float unitRand() {
    // Top 24 bits of a 32-bit draw times 2^-24: 0 gives 0, 0xFFFFFFFF gives 16777215/16777216,
    // just below 1.
    return static_cast<float>(xrand_GenRandInt32() >> 8) * (1.0f / 16777216.0f);
}

// Entity, model and matrix array must all be there before the player's position is read.
bool playerPresent() {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr;
}

xVec3 playerPos() {
    // The origin stands in when there is no player.
    return playerPresent() ? globals.player.ent->model->Mat[0].pos : xVec3{};
}

// Squared distance on the ground plane, height ignored; compared with squared radii so no square
// root is needed.
float flatDist2(const xVec3& a, const xVec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The three looping states; every other one plays once, so its end can be caught by time passing
// its duration.
bool looping(int32_t anim) {
    return anim == TSANIM_IDLE || anim == TSANIM_ATTACK1_LOOP || anim == TSANIM_STUN_LOOP;
}

// Whether the player plays one of the stun animations that shield it from the sphere test.
bool playerStunned() {
    if (sStunAnimHash[0] == 0)
        for (int32_t i = 0; i < 6; i++)
            sStunAnimHash[i] = xStrHash(kStunAnims[i]);
    const xEnt* p = globals.player.ent;
    const xAnimPlay* play = p != nullptr && p->model != nullptr ? p->model->Anim : nullptr;
    // No single-animation state counts as not stunned.
    if (play == nullptr || play->Single == nullptr || play->Single->State == nullptr)
        return false;
    const uint32_t id = play->Single->State->ID;
    for (uint32_t h : sStunAnimHash)
        if (h == id)
            return true;
    return false;
}

} // namespace

zNMETongueSpin* zNMETongueSpinFromEnt(xEnt* ent) {
    if (!zNMECommonIsEnemy(ent))
        return nullptr;
    // The cast gives null for an enemy of another class.
    return dynamic_cast<zNMETongueSpin*>(zNMECommonFromEnt(ent));
}

// ---- Object and life cycle ------------------------------------------------------------------

xAnimTable* zNMETongueSpin::CreateAnimTable(xAnimTable* table) {
    // Makes a new table when none is given; null when that fails.
    if (table == nullptr)
        table = xAnimTableNew("zNMETongueSpin", 0);
    if (table == nullptr)
        return nullptr;
    // Registers states 1 to TSANIM_COUNT-1, looping only those looping() names.
    for (int32_t i = 1; i < TSANIM_COUNT; i++)
        xAnimTableNewState(table, gStrTongueSpinAnim[i], looping(i) ? XANIM_STATE_LOOP : 0u, 1,
                           1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, xAnimDefaultBeforeEnter,
                           nullptr, nullptr);
    return table;
}

void zNMETongueSpin::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    // The enemy module's process drives the tongue.
    ent.update = nullptr;
    // No ribbon until an attack takes one from the pool.
    ribbon = nullptr;
}

void zNMETongueSpin::Setup() {
    zNMECommon::Setup();
    // Cleared first so a missing or mistyped frogfish leaves the tongue bossless, which EnterState
    // and Process check.
    boss = nullptr;
    if (zNPCMgr* mgr = zNPCMgrSelf()) {
        zNPC::base* npc = mgr->FindNPC(xStrHash("FROG_FISH_NME"));
        // The name is data: only the frogfish is the frog.
        if (npc != nullptr && npc->typeId == kFrogfishType)
            boss = dynamic_cast<zNMEFrogfish*>(static_cast<zNMECommon*>(npc));
    }
    // Every tongue's Setup refills the shared hashes with the same values.
    for (int32_t i = 0; i < TSANIM_COUNT; i++)
        gHashTongueSpinAnim[i] = xStrHash(gStrTongueSpinAnim[i]);
    for (int32_t i = 0; i < TSSND_COUNT; i++)
        sounds[i] = xSndMgrGetSoundGroup(xStrHash(gStrTongueSpinSound[i]));
    gopherDecal.init(20, "Gopher");
    ConfigureDecal();
    uint32_t size = 0;
    void* t = xSTFindAssetOfType(xStrHash("fx_spinner_swirl"), kTextureType, &size);
    // Null raster when the texture asset is missing or empty.
    ribbonRaster = t != nullptr && size != 0 ? static_cast<RwTexture*>(t)->raster : nullptr;
}

void zNMETongueSpin::ConfigureDecal() {
    // Defaults first, then the overrides, then refresh_config applies them.
    gopherDecal.set_default_config();
    gopherDecal.life_time = 5.0f;
    gopherDecal.blend_src = kBlendSrcAlpha;
    gopherDecal.blend_dst = kBlendInvSrcAlpha;
    gopherDecal.set_curve(gopherCurve, 3);
    gopherDecal.set_texture("fx_gen_dust");
    gopherDecal.u_min = gopherDecal.v_min = 0.0f;
    gopherDecal.u_max = gopherDecal.v_max = 1.0f;
    gopherDecal.cols = gopherDecal.rows = 2;
    gopherDecal.cell_choice = 1;
    gopherDecal.refresh_config();
}

void zNMETongueSpin::ConfigureRibbon() {
    // Does nothing without a ribbon; EnterState calls it just after taking one.
    if (ribbon == nullptr)
        return;
    // One static config shared by every tongue, rewritten with the same values each call.
    static xFXRibbon::config_type cfg;
    cfg.life_time = kRibbonLife;
    cfg.blend_src = kBlendSrcAlpha;
    cfg.blend_dst = kBlendOne;
    cfg.pivot = kRibbonPivot;
    cfg.flags = 1;
    cfg.curve = coneCurveData;
    cfg.curve_size = 5;
    cfg.raster = ribbonRaster;
    ribbon->set_config(&cfg);
}

void zNMETongueSpin::Reset() {
    zNMECommon::Reset();
    // Back to buried with no animation, stun, sound handles, location or push.
    state = TS_BURIED;
    curAnim = 0;
    flg_vuln = DfltVulnFlags();
    stunTimer = 0.0f;
    if (ribbon != nullptr)
        zFXRibbonPoolDelete(ribbon);
    // -1 is the no-sound handle that PlaySound returns and EnterState checks with < 0.
    burrowSound = -1;
    spinSound = -1;
    locationChosen = 0;
    slamHitPlayer = slamSounded = 0;
    // The column contact test runs on every third miss of the sphere test.
    contactCountdown = 3;
    pushTimer = 0.0f;
    moveSpeed = 0.0f;
    sTongueNextEmit = 0.0f;
}

// Seats the sphere bound on the floor: its centre is raised by its radius, so at y 0 with r 1 the
// centre is at y 1; the slam attack uses the smaller 0.7 sphere.
void zNMETongueSpin::BUpdate(xVec3* pos) {
    if (boss == nullptr)
        return;
    // Given position first, then the model's, then the origin.
    const xVec3 at = pos != nullptr ? *pos : HasModel() ? Pos() : xVec3{};
    const float r = boss->attackType == 2 ? 0.7f : 1.0f;
    ent.bound.type = XBOUND_TYPE_SPHERE;
    ent.bound.sph.center = at + xVec3{0.0f, r, 0.0f};
    ent.bound.sph.r = r;
    xBoundUpdate(&ent.bound);
    zGridUpdateEnt(&ent);
}

// A bone is usable when it is at most BoneCount and, if a matrix capacity is set, below it.
bool zNMETongueSpin::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    return m != nullptr && m->Mat != nullptr && bone <= m->BoneCount &&
           (m->MatCapacity == 0 || bone < m->MatCapacity);
}

xVec3 zNMETongueSpin::BoneWorld(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr)
        return {};
    xVec3 out;
    // Out-of-range bones fall back to bone 0.
    xModelGetBoneLocation(out, *m, HasBone(bone) ? bone : 0u);
    return out;
}

uint32_t zNMETongueSpin::PlayExplicitAnim(uint32_t animId, int32_t force) {
    // curAnim keeps the started id, or 0 when the start failed.
    curAnim = AnimStart(animId, force) != 0 ? animId : 0u;
    return curAnim;
}

iSndHandle zNMETongueSpin::PlaySound(int32_t sound) {
    // Out-of-range indices play nothing and answer the no-sound handle.
    if (sound < 0 || sound >= TSSND_COUNT)
        return -1;
    return xSndMgrPlay(sounds[sound], 2, nullptr, nullptr, &ent, nullptr, nullptr);
}

// ---- States ---------------------------------------------------------------------------------

void zNMETongueSpin::EnterState(eTongueSpinState s) {
    // Re-entering the current state does nothing, so its animation and sounds are not restarted.
    if (s == state)
        return;
    // Without its frog the tongue has no attack, camera or health to work with.
    if (boss == nullptr && s != TS_BURIED)
        return;
    // Leaving the attack returns its ribbon to the pool.
    if (state == TS_ATTACK && ribbon != nullptr)
        zFXRibbonPoolDelete(ribbon);
    state = s;
    switch (s) {
    case TS_BURROW_START:
        burrowSound = PlaySound(TSSND_BURROW);
        break;
    case TS_SURFACE:
        ConfigureDecal();
        locationChosen = 0;
        ChooseLocation();
        // Surfacing asks the camera to pan to the player unless it already follows; Process waits
        // on that pan before rising.
        if (boss->camState != FFCAM_FOLLOW)
            boss->SetCamState(FFCAM_PAN_TO_PLAYER);
        // Keeps a burrow sound already started by TS_BURROW_START instead of layering a second.
        if (burrowSound < 0 || !xSndMgrIsPlaying(burrowSound))
            burrowSound = PlaySound(TSSND_BURROW);
        break;
    case TS_ATTACK:
        ribbon = zFXRibbonPoolNew();
        ConfigureRibbon();
        // A countdown of 1 lets the first RibbonLoop call insert a joint at once.
        ribbonCountdown = 1;
        if (boss->attackType == 1) {
            PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_ATTACK1_PREP], 1);
            spinSound = PlaySound(TSSND_SPIN_LOOP);
        } else {
            PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_ATTACK2], 1);
            // Cleared per slam so each slam can hit the player and play its slam sound once.
            slamHitPlayer = 0;
            slamSounded = 0;
        }
        break;
    case TS_REBURROW:
        burrowSound = PlaySound(TSSND_BURROW);
        // Seconds spent underground before surfacing again.
        reburrowTimer = 0.3f;
        break;
    case TS_DOWN:
        PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_DOWN], 1);
        break;
    case TS_HURT:
        PlaySound(TSSND_HURT);
        PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_HIT], 1);
        // The boss follows the tongue into its hurt state.
        boss->EnterState(FFBOSS_TONGUE_HURT);
        break;
    case TS_STUNNED:
        PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_STUN_PREP], 1);
        break;
    default:
        break;
    }
    // The spin loop only lives in the attack, and the burrow sound only in the three digging
    // states; any other state stops them.
    if (s != TS_ATTACK && spinSound >= 0)
        xSndMgrStop(spinSound);
    if (s != TS_ATTACK)
        spinSound = -1;
    if (s != TS_BURROW_START && s != TS_SURFACE && s != TS_REBURROW) {
        if (burrowSound >= 0)
            xSndMgrStop(burrowSound);
        burrowSound = -1;
    }
}

// ---- Mail -----------------------------------------------------------------------------------

int32_t zNMETongueSpin::TypeHandleMail(NMEMsg* mail) {
    // A null mail is left unhandled.
    if (mail == nullptr)
        return 0;
    switch (mail->kind) {
    case NME_MSG_DAMAGE:
        return TongueSpinMailDamage(&mail->data.damage);
    case NME_MSG_SYSEVENT:
        return DfltSysEventMail(&mail->data.sysevent);
    case NME_MSG_STUN: {
        // Without a boss the stun is taken and does nothing.
        if (boss == nullptr)
            return 1;
        const float p = mail->data.stun.tym_stuntime;
        const float before = stunTimer;
        // Jitter of up to ±12.5%: a 4 s stun gives between 3.5 and 4.5 s.
        stunTimer = p + p * 0.25f * (unitRand() - 0.5f);
        // A stun already running only takes the new time.
        if (before <= 0.0f) {
            EnterState(TS_STUNNED);
            boss->EnterState(FFBOSS_STUNNED);
        }
        return 1;
    }
    default:
        return 0;
    }
}

// Kinds 3 and 20 do nothing while spinning and kind 12 never does (all answer handled); kinds up
// to 0, 21 and above 24 are refused with 0.
int32_t zNMETongueSpin::TongueSpinMailDamage(NMEDamageInfo* info) {
    if (info == nullptr)
        return 0;
    const int32_t kind = info->kind;
    if ((kind == 3 || kind == 20) && state == TS_ATTACK && Playing(TSANIM_ATTACK1_LOOP))
        return 1;
    if (kind == 12)
        return 1;
    if (kind <= 0 || kind == 21 || kind > 24)
        return 0;
    if (boss == nullptr)
        return 1;
    const int32_t amount = NMEC_DmgAmtForAttack(kind, nullptr);
    // Health only falls outside the hurt state, so one hurt takes one hit; health stops at 0 and
    // the boss dies only in stage 2.
    if (state != TS_HURT) {
        boss->health -= amount;
        if (boss->health < 0)
            boss->health = 0;
        boss->damageSinceSwitch += amount;
        if (boss->health < 1 && boss->stage == 2)
            boss->EnterState(FFBOSS_DYING);
        // Pushes the tongue away from the player on the ground at 5 units a second for 1 s: an
        // offset of (3, 0, 4) has length 5 and gives velocity (3, 0, 4); on top of the player a
        // fixed diagonal is used.
        if (amount > 0 && HasModel()) {
            xVec3 d = Pos() - playerPos();
            d.y = 0.0f;
            float len = std::sqrt(d.x * d.x + d.z * d.z);
            if (len < 1e-5f) {
                d = {0.5f, 0.0f, 0.5f};
                len = std::sqrt(0.5f);
            }
            pushVel = d * (5.0f / len);
            pushTimer = 1.0f;
        }
    }
    // Already hurt stays hurt: EnterState ignores the same state, so the hit animation is not
    // restarted.
    EnterState(TS_HURT);
    return 1;
}

// ---- Surfacing ------------------------------------------------------------------------------

void zNMETongueSpin::ChooseLocation() {
    if (boss == nullptr || !HasModel())
        return;
    xVec3 p;
    // A failed pick leaves locationChosen 0, and Process tries again next frame.
    if (!PickRandomPointInArena(&p, boss->attackType == 2))
        return;
    Pos() = p;
    // The slam turns the model to look along the direction away from the player.
    if (boss->attackType == 2) {
        xVec3 d = playerPos() - p;
        d.y = 0.0f;
        if (d.length() > 1e-5f) {
            d = d * (1.0f / d.length());
            xMat3x3 r;
            const xVec3 away = -d;
            xMat3x3LookVec(&r, &away);
            xMat4x3& m = ent.model->Mat[0];
            m.right = r.right;
            m.up = r.up;
            m.at = r.at;
        }
    }
    // One second passes before the tongue rises.
    surfaceTimer = 1.0f;
    locationChosen = 1;
}

// Bearing a points from the player toward the boss (sin on x, cos on z). Near mode draws within
// ±45° of it at 3.5 from the player and fails outside the rim. Far mode draws within ±30° and goes
// out L = R + (centre − player)·w: with the player at the centre and R 15, the distance is uniform
// in 10 to 15; with L of 10 or less it is exactly L. Far mode always succeeds.
bool zNMETongueSpin::PickRandomPointInArena(xVec3* out, bool nearPlayer) {
    if (out == nullptr || boss == nullptr || boss->config == nullptr)
        return false;
    const FrogfishConfig& c = *boss->config;
    const xVec3 P = playerPos();
    const xVec3 B = boss->ent.model != nullptr && boss->ent.model->Mat != nullptr
                        ? boss->ent.model->Mat[0].pos
                        : xVec3{};
    const xVec3 C = {c.arenaCentreX, 0.0f, c.arenaCentreZ};
    const float R = c.rimRadius;
    float a = std::atan2(B.x - P.x, B.z - P.z);
    if (a < 0.0f)
        a += 2.0f * kPi;
    // A player outside the rim forces near mode, whose point must still lie inside it.
    if (flatDist2(P, C) >= R * R)
        nearPlayer = true;
    const float u = unitRand();
    if (nearPlayer) {
        a += -kPi / 4.0f + u * kPi / 2.0f;
        *out = {P.x + 3.5f * std::sin(a), 0.0f, P.z + 3.5f * std::cos(a)};
        return flatDist2(*out, C) < R * R;
    }
    a += -kPi / 6.0f + u * kPi / 3.0f;
    const xVec3 w = {std::sin(a), 0.0f, std::cos(a)};
    const xVec3 toCentre = C - P;
    const float L = R + toCentre.x * w.x + toCentre.z * w.z;
    const float dist = L > 10.0f ? 10.0f + unitRand() * (L - 10.0f) : L;
    *out = P + w * dist;
    out->y = 0.0f;
    return true;
}

// One step of the camera sequence per call: pan to hold once the pan's timer runs out, hold to
// return once its timer runs out, return to follow at once.
void zNMETongueSpin::SurfaceCamStep() {
    if (boss->camState == FFCAM_PAN_TO_PLAYER && boss->camTimer < 0.0f)
        boss->SetCamState(FFCAM_HOLD_TONGUE);
    else if (boss->camState == FFCAM_HOLD_TONGUE && boss->camTimer < 0.0f)
        boss->SetCamState(FFCAM_RETURN);
    else if (boss->camState == FFCAM_RETURN)
        boss->SetCamState(FFCAM_FOLLOW);
}

// ---- Contact --------------------------------------------------------------------------------

bool zNMETongueSpin::ColChk_Player() {
    if (!playerPresent() || !HasModel())
        return false;
    xEnt* player = globals.player.ent;
    const xVec3 d = player->bound.sph.center - ent.bound.sph.center;
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    const float reach = 1.0f + player->bound.sph.r;
    // Reach is 1 plus the player's radius; coincident centres and a stun animation both count as
    // no hit.
    bool hit = d2 >= 1e-5f && d2 <= reach * reach && !playerStunned();
    if (!hit) {
        contactCountdown--;
        if (contactCountdown <= 0) {
            contactCountdown = 3;
            // The column test: the stun animations do not shield from it.
            const xVec3 pp = playerPos();
            const xVec3 me = Pos();
            const xVec3 e = pp - me;
            const float e2 = e.x * e.x + e.y * e.y + e.z * e.z;
            // The player must stand from level with the tongue to 0.55 above it and within 2.2 of
            // it (4.84 is 2.2 squared).
            hit = pp.y >= me.y && pp.y <= me.y + 0.55f && e2 >= 1e-5f && e2 <= 4.84f;
        }
    }
    if (hit) {
        xVec3 from = Pos();
        // Knocks the player back from the tongue; a hit also makes Process end the spin.
        zEntPlayer_DamageNPCKnockBack(&ent.base, 1, &from, ePlayerNMEDamage_AwayFromSource);
    }
    return hit;
}

void zNMETongueSpin::DoCapsuleTests() {
    // At most one hit per slam.
    if (slamHitPlayer != 0 || !playerPresent())
        return;
    const xVec3 a = BoneWorld(TONGUE_BONE_BASE);
    const xVec3 z = BoneWorld(TONGUE_BONE_TIP);
    xSweptSphere sws;
    // A capsule of radius 0.75 from the base bone to the tip bone.
    xSweptSpherePrepare(&sws, &a, &z, 0.75f);
    const xEnt* player = globals.player.ent;
    if (xSweptSphereToSphere(sws, player->bound.sph.center, player->bound.sph.r) != 0) {
        xVec3 from = ent.bound.sph.center;
        zEntPlayer_DamageNPCKnockBack(&ent.base, 1, &from, ePlayerNMEDamage_AwayFromSource);
        slamHitPlayer = 1;
    }
}

// ---- Effects --------------------------------------------------------------------------------

void zNMETongueSpin::RibbonLoop() {
    if (ribbon == nullptr)
        return;
    ribbonCountdown--;
    if (ribbonCountdown > 0)
        return;
    ribbonCountdown = kRibbonJointStep;
    const xVec3 a = BoneWorld(TONGUE_BONE_BASE);
    const xVec3 z = BoneWorld(TONGUE_BONE_TIP);
    // Each joint sits at the tip, points back at the base and is sized by the tongue's length.
    const xVec3 d = a - z;
    const float len = d.length();
    // Coincident bones point the joint straight up.
    const xVec3 dir = len > 0.0f ? d * (1.0f / len) : xVec3{0.0f, 1.0f, 0.0f};
    ribbon->insert(z, dir, len * kRibbonJointSize, kRibbonJointValue, 0);
}

void zNMETongueSpin::SplatHazard(const xVec3& at) {
    zNMEHazard* h = HAZ_Acquire();
    if (h == nullptr)
        return;
    // A hazard that fails to configure goes back unused.
    if (h->ConfigHelper(kSplatHazard) == 0) {
        h->Discard();
        return;
    }
    h->notify = this;
    zNMEHazardTypData& d = h->typdata;
    d.kindF[0] = 0.1f;
    d.kindF[1] = 0.4f;
    d.radius = 0.1f;
    d.vel = {};
    // Placed at height 0.3 under the tongue tip, whatever the tip's height.
    const xVec3 pos = {at.x, 0.3f, at.z};
    h->PosSet(&pos);
    h->Start(&pos, 4.0f);
}

// t is the animation time before this frame and t1 the time after it; tests of the form t <= x <
// t1 fire once, on the frame that crosses x.
void zNMETongueSpin::FXUpdate(float dt, float t1, float, float t) {
    if (boss == nullptr || boss->attackType == 0 || !HasModel())
        return;
    if (boss->attackType == 1 && state == TS_ATTACK && Playing(TSANIM_ATTACK1_LOOP)) {
        bubbleCountdown = 1;
        const xVec3 at = ent.model->Mat[HasBone(TONGUE_BONE_TIP) ? TONGUE_BONE_TIP : 0].pos + Pos();
        zFX_SpawnBubbleTrail(&at, 1);
        RibbonLoop();
    } else if (boss->attackType == 2 && state == TS_ATTACK && Playing(TSANIM_ATTACK2)) {
        // Ribbon only across the 11/15 to 17/15 s window in which Process doubles the slam's
        // speed.
        if (t1 > 11.0f / 15.0f && t <= 17.0f / 15.0f)
            RibbonLoop();
        if (t1 > 0.8f && slamSounded == 0) {
            slamSounded = 1;
            PlaySound(TSSND_SLAM);
        }
        // On crossing 1.8 s: a burst of 30 bubbles on a sphere of radius 1 at the tip, the cone
        // sound and the splat hazard.
        if (t <= 1.8f && 1.8f < t1) {
            const xVec3 tip = BoneWorld(TONGUE_BONE_TIP);
            xSphere sph;
            sph.center = tip;
            sph.r = 1.0f;
            zFX_SpawnBubblesOnSphere(30, &sph, 3.0f);
            PlaySound(TSSND_CONE_RELEASE);
            SplatHazard(tip);
        }
    }
    // Dust rises while surfacing, hurt or spinning: a puff every frame, a floor decal at most
    // every 0.15 s.
    const bool dirt = state == TS_SURFACE || state == TS_HURT || Playing(TSANIM_HIT) ||
                      (state == TS_ATTACK && Playing(TSANIM_ATTACK1_LOOP));
    if (!dirt)
        return;
    xVec3 at = Pos();
    if (at.y < 0.0f)
        at.y = 0.0f;
    const xVec3 dir = {xurand() * 4.0f - 2.0f, 0.5f, xurand() * 4.0f - 2.0f};
    FFpuffTongue.Footstroke(&at, &dir);
    sTongueNextEmit -= dt;
    if (sTongueNextEmit > 0.0f)
        return;
    sTongueNextEmit = 0.15f;
    xRay3 ray{};
    // Cast from y 2 down 4 units, so floors from y 2 to y -2 are found.
    ray.origin = {Pos().x, 2.0f, Pos().z};
    ray.dir = {0.0f, -1.0f, 0.0f};
    ray.min_t = 0.0f;
    ray.max_t = 4.0f;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xCollis c{};
    c.flags = 0x100;
    if (zNMETongueSpin_FloorRay != nullptr)
        zNMETongueSpin_FloorRay(g_xSceneCur, &ray, &c);
    // A ray that meets no floor leaves no mark.
    if ((c.flags & XCOLLIS_HIT) == 0)
        return;
    xMat4x3 m = g_I3;
    m.right = {1.0f, 0.0f, 0.0f};
    m.up = {0.0f, 0.0f, 1.0f};
    m.at = {0.0f, -1.0f, 0.0f};
    // Decal set 0.1 above the hit: a floor at y 0 is met at distance 2, giving y 0.1; its axes
    // make it face down.
    m.pos = {ray.origin.x, 2.0f - c.dist + 0.1f, ray.origin.z};
    gopherDecal.emit(m, xVec3{2.0f, 2.0f, 2.0f}, -1);
}

// ---- Update ---------------------------------------------------------------------------------

void zNMETongueSpin::Process(float dt) {
    // Counts down while running and stops at -1; zero or below means no stun, which stun mail
    // checks.
    if (stunTimer >= 0.0f) {
        stunTimer -= dt;
        if (stunTimer < -1.0f)
            stunTimer = -1.0f;
    }
    if (IsAlive() != 0)
        ShadStufUpdate();
    else
        ShadStufIAmDead();
    Common_TimerUpd(dt);
    // Dead, bossless or modelless tongues get only the common processing.
    if (IsAlive() == 0 || boss == nullptr || !HasModel()) {
        zNMECommon::Process(dt);
        return;
    }
    // t is the current time, t1 the time after this frame and d the duration, so t1 > d marks the
    // frame a one-shot animation ends.
    const xAnimSingle* single = AnimCurSingle();
    const float t = single != nullptr ? single->Time : 0.0f;
    const float d = AnimDuration(nullptr);
    const float t1 = t + dt;
    if (Ends(TSANIM_DOWN, t1, d))
        ShadStufIAmDead();
    FXUpdate(dt, t1, d, t);

    switch (state) {
    case TS_SURFACE:
        if (locationChosen == 0)
            ChooseLocation();
        // With no spot yet the camera is still stepped once the timer has run out.
        if (locationChosen == 0) {
            surfaceTimer -= dt;
            if (surfaceTimer < 0.0f)
                SurfaceCamStep();
        } else if (Playing(TSANIM_UP)) {
            // Once rising has played out, the attack starts when the camera follows, or when its
            // timer runs out it is made to follow.
            if (t1 > d) {
                if (boss->camState == FFCAM_FOLLOW) {
                    EnterState(TS_ATTACK);
                } else if (boss->camTimer < 0.0f) {
                    boss->SetCamState(FFCAM_FOLLOW);
                    EnterState(TS_ATTACK);
                }
            }
        } else {
            surfaceTimer -= dt;
            if (surfaceTimer < 0.0f) {
                // After the wait the tongue rises only behind a following camera or a finished
                // pan, which then holds on the tongue.
                const bool panned = boss->camState == FFCAM_PAN_TO_PLAYER && boss->camTimer < 0.0f;
                if (boss->camState == FFCAM_FOLLOW || panned) {
                    PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_UP], 1);
                    if (burrowSound >= 0)
                        xSndMgrStop(burrowSound);
                    burrowSound = -1;
                    PlaySound(TSSND_UP);
                    if (panned)
                        boss->SetCamState(FFCAM_HOLD_TONGUE);
                } else {
                    SurfaceCamStep();
                }
            }
        }
        break;
    case TS_ATTACK:
        if (Ends(TSANIM_ATTACK1_PREP, t1, d)) {
            PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_ATTACK1_LOOP], 1);
        } else if (Playing(TSANIM_ATTACK1_LOOP)) {
            // Contact ends the spin with the down animation.
            if (ColChk_Player()) {
                PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_DOWN], 1);
                break;
            }
            // Speed moves toward 6 by 1.5 a second and snaps on within one step: from 0 it reaches
            // 6 after 4 s.
            if (std::fabs(6.0f - moveSpeed) <= 1.5f * dt) {
                moveSpeed = 6.0f;
            } else if (moveSpeed < 6.0f) {
                moveSpeed += 1.5f * dt;
                if (moveSpeed < 0.0f)
                    moveSpeed = 0.0f;
                if (moveSpeed > 6.0f)
                    moveSpeed = 6.0f;
            } else {
                moveSpeed -= 1.5f * dt;
            }
            MatFacePlayer(dt, kPi / 2.0f, 1);
            xVec3 target = playerPos();
            // With the player more than 0.5 above the ground the chase target is jittered up to 1
            // on each ground axis.
            if (target.y > 0.5f) {
                target.x += unitRand() * 2.0f - 1.0f;
                target.z += unitRand() * 2.0f - 1.0f;
            }
            target.y = 0.0f;
            MatMoveToPos(&target, dt, moveSpeed, 1, -1.0f);
        } else if (Ends(TSANIM_DOWN, t1, d)) {
            // A slam that missed burrows to try again; anything else ends the attack and tells the
            // boss.
            if (boss->attackType == 2 && slamHitPlayer == 0) {
                EnterState(TS_REBURROW);
            } else {
                EnterState(TS_DONE);
                boss->EnterState(FFBOSS_TONGUE_DONE);
            }
        } else if (Playing(TSANIM_ATTACK2)) {
            if (xAnimSingle* s = AnimCurSingle())
                s->CurrentSpeed = t > 11.0f / 15.0f && t < 17.0f / 15.0f ? 2.0f : 1.0f;
            DoCapsuleTests();
            if (t1 > d)
                PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_DOWN], 1);
        }
        break;
    case TS_REBURROW:
        reburrowTimer -= dt;
        if (reburrowTimer < 0.0f) {
            if (burrowSound >= 0)
                xSndMgrStop(burrowSound);
            burrowSound = -1;
            EnterState(TS_SURFACE);
        }
        break;
    case TS_HURT:
        if (Playing(TSANIM_HIT)) {
            // Pushed while the push timer lasts; when the hit animation ends the tongue drops to y
            // -20 and is buried.
            if (pushTimer >= 0.0f) {
                Pos() += pushVel * dt;
                pushTimer -= dt;
            }
            if (t1 > d) {
                Pos().y = -20.0f;
                EnterState(TS_BURIED);
            }
        }
        break;
    case TS_STUNNED:
        if (Ends(TSANIM_STUN_PREP, t1, d)) {
            PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_STUN_LOOP], 1);
        } else if (Playing(TSANIM_STUN_LOOP)) {
            // When the stun runs out the boss is told, and after StunDone the attack resumes.
            if (stunTimer <= 0.0f) {
                PlayExplicitAnim(gHashTongueSpinAnim[TSANIM_STUN_DONE], 1);
                boss->EnterState(FFBOSS_STUN_END);
            }
        } else if (Ends(TSANIM_STUN_DONE, t1, d)) {
            EnterState(TS_ATTACK);
        }
        break;
    default:
        break;
    }
    // The common processing runs after the state's moves.
    zNMECommon::Process(dt);
}
