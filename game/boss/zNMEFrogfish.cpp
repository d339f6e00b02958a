/*
 * Drives the frogfish boss: its animation table, configuration, damage mail and a per-frame state
 * machine. Process runs the camera, timers and meter, then hands the clip's time window [t, t1) to
 * StateUpdate. StateUpdate uses clip ends and timers to move between states through EnterState,
 * which plays each state's entry clip and sounds. Health, stage, attackIndex and damageSinceSwitch
 * are shared between the mail handler and the state machine. A hit only counts while teetering;
 * StageLogic, StageIncrement and AttackIncrement then read gFFBossAttackTypes to pick a charge or
 * a tongue attack. Setup must run before any clip plays, because it fills the hashes every clip
 * lookup uses.
 */
#include "game/boss/zNMEFrogfish.h"
#include "game/boss/zNMETongueSpin.h"

#include "core/anim/xAnim.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/math/xMath3.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/enemy/zNMEParFX.h"
#include "game/entity/zGrid.h"
#include "game/event/zEvent.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cmath>

// Indexed by the FFANIM enum. Entry 0 is never given an animation state, because CreateAnimTable
// starts at 1.
const char* const gStrFrogFishAnim[FFANIM_COUNT] = {
    "Unknown",      "Idle",          "WalkLeft",   "WalkRight",   "Taunt1",       "Hit",
    "Recover",      "MeleePrep",     "MeleeHover", "MeleeLoop",   "MeleeDone",    "ChargePrep",
    "ChargeLoop",   "ChargeSkid",    "ChargeDone", "ChargeReset", "ChargeTeeter", "AngryArena",
    "FuriousArena", "FuriousTrench", "IdleHide",   "Taunt2",      "TonguePrep",   "TongueLoop",
    "TongueDone",   "Hit2",          "StunPrep",   "StunLoop",    "StunDone",     "Up",
    "Down",         "IdleLob",       "Lob",
};
// All zero until Setup calls fillHashes. Before that, every PlayExplicitAnim and AnimLength lookup
// uses hash 0.
uint32_t gHashFrogFishAnim[FFANIM_COUNT] = {};

// Positional, in FrogfishConfig's member order. CreateConfig points config at it, and CalcPos and
// TypeHandleMail fall back to it when config is null.
const FrogfishConfig cfg_frogfish = {
    {8, 12, 12},
    3.0f,
    {0.0f, 0.0f, -1.0f},
    15.0f,
    7.0f,
    -0.75f,
    -20.0f,
    46.0f,
    19,
    {16.0f, 5.0f, 0.5f},
    {0.0f, -0.2f, 0.05f},
    {0.7f, 0.7f},
    -3.0f,
    -41.0f,
    25.0f,
    15.0f,
    21.0f,
    1.63f,
    10.0f,
    0.86f,
    5.0f,
    4.71239f,
};
// Not const: CreateConfig resolves its shadow texture in place and then points shadParms at it.
NMEShadParms cfg_shadparm_frogfish = {2.0f, "shadow_round", 0, 0, 35.0f, 35.0f};

// Rows are stages 0–2 and columns are positions in the attack sequence. 0 means a charge; any
// other value leads to TONGUE_SETUP. AttackTypeAt turns every entry into 0 when there is no tongue
// minion.
const int32_t gFFBossAttackTypes[3][FF_ATTACK_SEQ] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
};
// The damage a stage must take through damageSinceSwitch before the sequence moves to its next
// entry.
const int32_t gFFBossDamageToSwitchAttack[3] = {3, 3, 3};
// The tongue perch in world space. CalcPos returns it unchanged, keeping its y of 0.8, while every
// other location is flattened to y 0.
const xVec3 svTongue = {11.6f, 0.8f, 4.7f};

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kEventDeath = 36;
constexpr uint32_t kEventScenePrepare = 87;
constexpr uint32_t kEventSceneFinish = 88;
constexpr uint32_t kEventBossStageSet = 718;
constexpr uint32_t kEventBossStageCEnded = 726;
// Setup accepts the enemy named TONGUE_SPIN as the minion only when its typeId equals this.
constexpr int32_t kTongueType = 100;

// The sound groups (their indices in the fight's sound table).
enum : int32_t {
    // Indices into the fight's sound table, passed to SoundPlayEffect.
    SND_STOMP = 0,
    SND_CHARGE_PREP = 1,
    SND_HIT = 3,
    SND_SMASH = 4,
    SND_SPIT = 5,
    SND_TAUNT = 6,
    SND_YELP = 7,
    SND_LAND = 8,
    SND_TEETER = 9,
    SND_RECOVER = 10,
    SND_ROAR = 12,
    SND_TONGUE_BITE = 13,
    SND_DEAD = 14,
    SND_SKID = 17,
    SND_TONGUE_TAUNT = 18,
    SND_TONGUE_DOWN = 19,
};

// Clips listed here get XANIM_STATE_LOOP. Every other clip plays once, and StateUpdate detects its
// end with Ends or t1 > d.
bool looping(int32_t anim) {
    switch (anim) {
    case FFANIM_IDLE:
    case FFANIM_WALK_LEFT:
    case FFANIM_WALK_RIGHT:
    case FFANIM_TAUNT1:
    case FFANIM_MELEE_HOVER:
    case FFANIM_MELEE_LOOP:
    case FFANIM_CHARGE_LOOP:
    case FFANIM_CHARGE_SKID:
    case FFANIM_CHARGE_TEETER:
    case FFANIM_TONGUE_LOOP:
    case FFANIM_STUN_LOOP:
    case FFANIM_LOB:
        return true;
    default:
        return false;
    }
}

void fillHashes() {
    for (int32_t i = 0; i < FFANIM_COUNT; i++)
        gHashFrogFishAnim[i] = xStrHash(gStrFrogFishAnim[i]);
}

// Only spherical or box rumble emitters qualify; any other object found under the name leaves
// meleeRumble null.
bool isRumbleEmitter(const xBase* obj) {
    return obj != nullptr &&
           (obj->kind == &xRumbleSphericalEmitterKind || obj->kind == &xRumbleBoxEmitterKind);
}

// The unit horizontal direction of v; +z when it has none.
xVec3 flatUnit(xVec3 v) {
    // y is zeroed before the length, so height is ignored: (3, 5, 4) gives (0.6, 0, 0.8).
    v.y = 0.0f;
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    if (len <= 0.0f)
        return {0.0f, 0.0f, 1.0f};
    return v * (1.0f / len);
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Null for anything that is not an enemy, and for an enemy of another class.
zNMEFrogfish* zNMEFrogfishFromEnt(xEnt* ent) {
    if (!zNMECommonIsEnemy(ent))
        return nullptr;
    return dynamic_cast<zNMEFrogfish*>(zNMECommonFromEnt(ent));
}

// ---- Object, configuration, life cycle ----------------------------------------------------

xAnimTable* zNMEFrogfish::CreateAnimTable(xAnimTable* table) {
    // Builds a new table only when the caller passes none, and answers null if that fails.
    if (table == nullptr)
        table = xAnimTableNew("zNMEFrogFish", 0);
    if (table == nullptr)
        return nullptr;
    for (int32_t i = 1; i < FFANIM_COUNT; i++)
        xAnimTableNewState(table, gStrFrogFishAnim[i], looping(i) ? XANIM_STATE_LOOP : 0u, 1, 1.0f,
                           nullptr, nullptr, 0.0f, nullptr, nullptr, xAnimDefaultBeforeEnter,
                           nullptr, nullptr);
    return table;
}

void zNMEFrogfish::CreateConfig(const char* name) {
    zNMECommon::CreateConfig(name);
    config = &cfg_frogfish;
    zNMECommon_FindShadowTexture(cfg_shadparm_frogfish);
    shadParms = &cfg_shadparm_frogfish;
}

// The intro timers start at 0.5 s and 1.5 s, with both intro flags cleared and no camera created
// yet.
void zNMEFrogfish::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    zNMEParFX_PartyInvite(2, nullptr, 0);
    zNMEParFX_PartyInvite(6, nullptr, 0);
    introTimers[0] = 0.5f;
    introTimers[1] = 1.5f;
    introDone[0] = introDone[1] = 0;
    camCreated = 0;
}

// fillHashes must come before PresentationSetup and before any clip plays. The fragment assets are
// looked up by name hash and may each be null.
void zNMEFrogfish::Setup() {
    zNMECommon::Setup();
    fillHashes();
    PresentationSetup();
    xBase* rumble = zSceneFindObject(xStrHash("FF_RUMBLE_MELEE"));
    meleeRumble = isRumbleEmitter(rumble) ? rumble : nullptr;
    fragStompL = xSTFindAsset(xStrHash("frag_skull_stompL"), nullptr);
    fragStompR = xSTFindAsset(xStrHash("frag_skull_stompR"), nullptr);
    fragSlam = xSTFindAsset(xStrHash("frag_slam"), nullptr);
    fragSkid = xSTFindAsset(xStrHash("frag_skull_skid"), nullptr);
    minion = nullptr;
    if (zNPCMgr* mgr = zNPCMgrSelf()) {
        zNPC::base* npc = mgr->FindNPC(xStrHash("TONGUE_SPIN"));
        // The name is data: only an enemy of the tongue's type is the tongue.
        if (npc != nullptr && npc->typeId == kTongueType)
            minion = dynamic_cast<zNMECommon*>(npc);
    }
    shadowValue2 = 0.9f;
}

// stage 3 means the fight has not begun. FrogfishMailDamage ignores hits outside stages 0–2, and
// only the stage-set mail moves stage to 0.
void zNMEFrogfish::Reset() {
    zNMECommon::Reset();
    flg_vuln = DfltVulnFlags();
    curAnim = 0;
    state = FFBOSS_WAIT;
    stateTimer = 1.0f;
    stage = 3;
    attackIndex = 0;
    damageSinceSwitch = 0;
    attackType = 0;
    health = 1;
    // The meter starts full for each of the three stages.
    for (int32_t i = 0; i < 3; i++)
        meter.filled[i] = config->stageHealth[i];
    resumeAfterTaunt = 0;
    // A reset in the middle of the tongue's camera sequence hands the player's control back;
    // nothing else would, and he would stand frozen in the fight that starts again.
    if (camState != FFCAM_FOLLOW)
        SetCamState(FFCAM_FOLLOW);
    camState = FFCAM_FOLLOW;
    camTimer = -1.0f;
    firstTongue = 1;
    // The reset leaves a teeter without passing through EnterState.
    TeeterSoundStop();
    deathSound = -1;
    fxTimer = 0.0f;
    // Staggered first timers of 8, 13 and 18 s for the one-liner lines.
    lineTimers[0] = 8.0f;
    lineTimers[1] = 13.0f;
    lineTimers[2] = 18.0f;
    speed = 0.0f;
    jump = {};
    jumpElapsed = 0.0f;
    // Per-state latches that stop a sound, a hit or a warning from repeating within one visit to a
    // state.
    teeterWarned = windupSounded = stompHitPlayer = 0;
    tongueSounded = roarSounded = 0;
}

// The camera and the player's control are returned before the object's own data is destroyed.
void zNMEFrogfish::Destroy() {
    if (camState != FFCAM_FOLLOW)
        SetCamState(FFCAM_FOLLOW);
    SelfDestroy();
    CamDestroy();
}

// The stage-set event starts the fight: stage 0, the first attack of its sequence and stage 0's
// full health. Scene prepare and finish are consumed here; any other system event goes to the
// default handler. Damage is the only other mail handled.
int32_t zNMEFrogfish::TypeHandleMail(NMEMsg* mail) {
    if (mail == nullptr)
        return 0;
    if (mail->kind == NME_MSG_SYSEVENT) {
        NMESysEvent& ev = mail->data.sysevent;
        if (ev.event == kEventBossStageSet) {
            stage = 0;
            attackIndex = 0;
            damageSinceSwitch = 0;
            attackType = AttackTypeAt(0, 0);
            health = config != nullptr ? config->stageHealth[0] : cfg_frogfish.stageHealth[0];
            return 1;
        }
        if (ev.event == kEventScenePrepare || ev.event == kEventSceneFinish)
            return 1;
        return DfltSysEventMail(&ev);
    }
    if (mail->kind == NME_MSG_DAMAGE)
        return FrogfishMailDamage(&mail->data.damage);
    return 0;
}

// Damage kinds 0, 5 and 21, and any kind outside 0–24, never hurt: they answer 1 except while
// teetering, where they answer 0. Other kinds are acknowledged but take health only while
// teetering, and kind 12 never takes health. Example: in stage 0 at health 8, a hit worth 3 leaves
// 5 with damageSinceSwitch at 3, so the next recovery switches attack.
int32_t zNMEFrogfish::FrogfishMailDamage(NMEDamageInfo* info) {
    if (info == nullptr)
        return 0;
    const int32_t kind = info->kind;
    if (kind == 0 || kind == 5 || kind == 21 || kind > 24 || kind < 0)
        return state != FFBOSS_TEETER ? 1 : 0;
    if (state != FFBOSS_TEETER || kind == 12)
        return 1;
    // Before the fight has started there is no stage to take health from.
    if (stage < 0 || stage > 2)
        return 1;
    const int32_t amount = NMEC_DmgAmtForAttack(kind, nullptr);
    health -= amount;
    if (health < 0)
        health = 0;
    damageSinceSwitch += amount;
    // On a killing blow in stage 2 he enters DYING. The FLINCH call that follows is then refused,
    // because from DYING EnterState only accepts DEAD.
    if (health < 1 && stage == 2)
        EnterState(FFBOSS_DYING);
    EnterState(FFBOSS_FLINCH);
    return 1;
}

// Locations are measured from the arena centre. With the centre at the origin, the player at (10,
// 0, 0) and a rim radius of 20, FFLOC_OPPOSITE_RIM gives (-20, 0, 0). FFLOC_NEAREST_RIM uses the
// boss's own bearing from the centre instead. An unknown location leaves out untouched.
void zNMEFrogfish::CalcPos(xVec3* out, eFFBossLocation loc) const {
    if (out == nullptr)
        return;
    const FrogfishConfig& c = config != nullptr ? *config : cfg_frogfish;
    const xVec3 centre = {c.arenaCentreX, 0.0f, c.arenaCentreZ};
    xVec3 u;
    switch (loc) {
    case FFLOC_OPPOSITE_RIM:
        u = flatUnit(PlayerPos() - centre);
        *out = centre + u * -c.rimRadius;
        break;
    case FFLOC_NEAREST_RIM: {
        const xMat4x3* m = ent.model != nullptr ? ent.model->Mat : nullptr;
        u = flatUnit((m != nullptr ? m->pos : centre) - centre);
        *out = centre + u * c.rimRadius;
        break;
    }
    case FFLOC_PERCH:
        *out = svTongue;
        break;
    case FFLOC_PERCH_APPROACH:
        u = flatUnit(svTongue - centre);
        *out = centre + u * c.approachRadius;
        break;
    default:
        return;
    }
    if (loc != FFLOC_PERCH)
        out->y = 0.0f;
}

// Guards each index into Mat: the bone must be within BoneCount and, when MatCapacity is non-zero,
// below it.
bool zNMEFrogfish::HasBone(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    return m != nullptr && m->Mat != nullptr && bone <= m->BoneCount &&
           (m->MatCapacity == 0 || bone < m->MatCapacity);
}

// An unknown bone falls back to bone 0, and a missing model gives the zero vector.
xVec3 zNMEFrogfish::BoneWorld(uint32_t bone) const {
    const xModelInstance* m = ent.model;
    if (m == nullptr || m->Mat == nullptr)
        return {};
    xVec3 out;
    xModelGetBoneLocation(out, *m, HasBone(bone) ? bone : 0u);
    return out;
}

// The collision sphere sits on the head bone, raised by its radius and then offset along the
// root's right, up and at axes. While charging or teetering it uses the config's larger radius and
// offset; otherwise it uses radius 6 and offset (0, -4, -1).
void zNMEFrogfish::BUpdate(xVec3*) {
    if (config == nullptr || ent.model == nullptr || ent.model->Mat == nullptr)
        return;
    const xMat4x3& m = ent.model->Mat[0];
    const bool charging = state == FFBOSS_CHARGE || state == FFBOSS_TEETER;
    const float r = charging ? config->chargeBoundRadius : 6.0f;
    const xVec3 o = charging ? config->chargeBoundOffset : xVec3{0.0f, -4.0f, -1.0f};
    xVec3 c = BoneWorld(FROGFISH_BONE_HEAD);
    c.y += r;
    c += m.right * o.x + m.up * o.y + m.at * o.z;
    ent.bound.type = XBOUND_TYPE_SPHERE;
    ent.bound.sph.center = c;
    ent.bound.sph.r = r;
    xBoundUpdate(&ent.bound);
    zGridUpdateEnt(&ent);
}

// ---- Presentation (camera, sounds, one-liners, effects, bar) ------------------------------

// ---- The state machine ----------------------------------------------------------------------

xVec3& zNMEFrogfish::Pos() {
    // Assumes the model and Mat exist. Process checks both before any state code runs.
    return ent.model->Mat[0].pos;
}

bool zNMEFrogfish::HasPlayer() const {
    const xEnt* p = globals.player.ent;
    return p != nullptr && p->model != nullptr && p->model->Mat != nullptr;
}

// With no player, y is -1000, which fails every playerY test. The boss then stays in WAIT, and
// stomps or landings end in WAIT rather than a charge.
xVec3 zNMEFrogfish::PlayerPos() const {
    return HasPlayer() ? globals.player.ent->model->Mat[0].pos : xVec3{0.0f, -1000.0f, 0.0f};
}

float zNMEFrogfish::AnimLength(int32_t anim) const {
    const xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    if (play == nullptr || play->Table == nullptr)
        return 0.0f;
    xAnimState* s = xAnimTableGetStateID(play->Table, gHashFrogFishAnim[anim]);
    return s != nullptr ? AnimDuration(s) : 0.0f;
}

uint32_t zNMEFrogfish::PlayExplicitAnim(uint32_t animId, int32_t force) {
    // When AnimStart fails, curAnim becomes 0, and the next Process restarts the idle clip.
    curAnim = AnimStart(animId, force) != 0 ? animId : 0u;
    return curAnim;
}

// A stage or index out of range gives 0, a charge. This includes index FF_ATTACK_SEQ, which
// AttackIncrement can reach.
int32_t zNMEFrogfish::AttackTypeAt(int32_t stg, int32_t index) const {
    if (stg < 0 || stg > 2 || index < 0 || index >= FF_ATTACK_SEQ)
        return 0;
    const int32_t type = gFFBossAttackTypes[stg][index];
    return minion != nullptr ? type : 0;
}

// Answers MatQRotTowards' result; the landed states start their taunt once it exceeds 0.98.
float zNMEFrogfish::TurnToPlayer(float dt, float rate) {
    const xVec3 dir = flatUnit(PlayerPos() - Pos());
    return MatQRotTowards(dt, &dir, rate);
}

// Replaces only the root's rotation axes; the position is kept.
void zNMEFrogfish::Face(const xVec3& dir) {
    xMat3x3 r;
    const xVec3 away = -dir;
    xMat3x3LookVec(&r, &away);
    xMat4x3& m = ent.model->Mat[0];
    m.right = r.right;
    m.up = r.up;
    m.at = r.at;
}

// Horizontal distance from the arena centre compared with rimRadius, using squares to avoid a
// root.
bool zNMEFrogfish::InsideRim() const {
    const xVec3& p = ent.model->Mat[0].pos;
    const float dx = p.x - config->arenaCentreX, dz = p.z - config->arenaCentreZ;
    return dx * dx + dz * dz < config->rimRadius * config->rimRadius;
}

void zNMEFrogfish::TeeterSoundStop() {
    // The teeter's loop plays until it is stopped: a handle merely forgotten would leave it on
    // to the end of the fight and past the death.
    if (teeterSound != -1) {
        iSndHandle h = teeterSound;
        xSndMgrStop(h);
    }
    teeterSound = -1;
}

// Entering the current state does nothing, so the clip and timers are not restarted. Once DYING,
// only DEAD is accepted, and entering DEAD raises the death event.
void zNMEFrogfish::EnterState(eFFBossState s) {
    if (s == state)
        return;
    if (state == FFBOSS_DYING) {
        if (s != FFBOSS_DEAD)
            return;
        state = s;
        zEntEvent(&ent.base, kEventDeath);
        return;
    }
    // The teeter's loop ends wherever he leaves the teeter: into the stomp when it runs out,
    // the flinch of a strike, the death of a killing blow (whose flinch is refused once he is
    // dying), or whatever the tongue asks for.
    if (state == FFBOSS_TEETER)
        TeeterSoundStop();
    state = s;
    const FrogfishConfig& c = *config;
    switch (s) {
    case FFBOSS_WAIT:
        stateTimer = 2.0f;
        break;
    case FFBOSS_CHARGE:
        // The charge direction is fixed at entry and never re-aimed during the charge. The tongue
        // minion is told to bury itself.
        travelDir = flatUnit(PlayerPos() - Pos());
        speed = c.chargeSpeed;
        Face(travelDir);
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_PREP], 1);
        SoundPlayEffect(SND_CHARGE_PREP, -1.0f);
        if (minion != nullptr)
            MinionEnterState(TS_BURIED);
        break;
    case FFBOSS_SKID:
    // A skid and a charge that hit the player both begin with the skid clip and a 0.75 s timer.
    case FFBOSS_CHARGE_LANDED:
        SoundPlayEffect(SND_SKID, -1.0f);
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_SKID], 1);
        stateTimer = 0.75f;
        fxTimer = 0.0f;
        break;
    case FFBOSS_WINDUP:
        windupSounded = 0;
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_RESET], 1);
        break;
    case FFBOSS_TEETER:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_DONE], 1);
        break;
    case FFBOSS_STOMP:
        stompHitPlayer = 0;
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_MELEE_HOVER], 1);
        // The hover lasts two passes of its clip; StateUpdate uses the first and last third of a
        // second to rise and fall.
        stateTimer = 2.0f * AnimLength(FFANIM_MELEE_HOVER);
        break;
    case FFBOSS_STOMP_LANDED:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
        break;
    case FFBOSS_TONGUE_DONE:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_TONGUE_DONE], 1);
        break;
    case FFBOSS_RECOVER:
        SoundPlayEffect(SND_LAND, -1.0f);
        stateTimer = 2.0f;
        roarSounded = 0;
        break;
    case FFBOSS_FLINCH:
        // Whatever state the strike came in, a teeter loop still playing ends with the flinch.
        TeeterSoundStop();
        SoundPlayEffect(SND_YELP, -1.0f);
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_HIT], 1);
        OneLinerPlay(FFLINE_FF_HIT);
        break;
    case FFBOSS_TONGUE:
        // Below the stage's full health he lobs; at full health he only loops the tongue. Example:
        // in stage 0, health 8 loops and health 5 lobs.
        PlayExplicitAnim(gHashFrogFishAnim[stage >= 0 && stage <= 2 && health < c.stageHealth[stage]
                                               ? FFANIM_LOB
                                               : FFANIM_TONGUE_LOOP],
                         1);
        break;
    case FFBOSS_TONGUE_SETUP: {
        const xVec3& p = Pos();
        const float dx = p.x - svTongue.x, dz = p.z - svTongue.z;
        // A squared horizontal distance under 1e-10 means he already stands on the perch, so the
        // tongue prep starts straight away. The first tongue away from the perch shows the
        // approach camera instead; later ones jump to the perch.
        if (dx * dx + dz * dz < 1e-10f) {
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_TONGUE_PREP], 1);
            tongueSounded = 0;
        } else if (firstTongue != 0) {
            SetCamState(FFCAM_SHOW_APPROACH);
            firstTongue = 0;
        } else {
            CalcJump(FFLOC_PERCH);
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_RECOVER], 1);
        }
        break;
    }
    case FFBOSS_TONGUE_HURT:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_HIT2], 1);
        SoundPlayEffect(SND_TONGUE_BITE, -1.0f);
        OneLinerPlay(FFLINE_FF_HIT);
        break;
    case FFBOSS_STUNNED:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_STUN_PREP], 1);
        break;
    case FFBOSS_STUN_END:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_STUN_DONE], 1);
        break;
    // Lowered by 3 before the jump is computed, so the arc starts 3 units lower and ends on the
    // rim opposite the player.
    case FFBOSS_JUMP_IN:
        Pos().y -= 3.0f;
        CalcJump(FFLOC_OPPOSITE_RIM);
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_RECOVER], 1);
        break;
    case FFBOSS_DYING:
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE_HIDE], 1);
        // The handle is kept so that DYING can wait for this sound to finish.
        deathSound = SoundPlayEffect(SND_DEAD, -1.0f);
        zEntEvent(&ent.base, kEventBossStageCEnded);
        break;
    default:
        break;
    }
}

// Stages go 0, 1, 2 and then 4; 4 ends the fight through DYING. A new stage refills health from
// stageHealth. Next comes WINDUP in place if the last attack was also a charge, JUMP_IN back into
// the arena after a tongue, and TONGUE_SETUP for a tongue. Example: from stage 0 with a minion,
// stage 1's first entry is 2, so he goes to TONGUE_SETUP.
void zNMEFrogfish::StageIncrement() {
    const int32_t old = AttackTypeAt(stage, attackIndex);
    const int32_t next = stage == 0 ? 1 : stage == 1 ? 2 : stage == 2 ? 4 : stage;
    if (next != stage) {
        stage = next;
        attackIndex = 0;
        damageSinceSwitch = 0;
        attackType = 0;
        health = stage <= 2 ? config->stageHealth[stage] : 1;
    }
    attackIndex = 0;
    if (stage != 4)
        attackType = AttackTypeAt(stage, 0);
    damageSinceSwitch = 0;
    if (stage == 4)
        EnterState(FFBOSS_DYING);
    else if (attackType == 0)
        EnterState(attackType == old ? FFBOSS_WINDUP : FFBOSS_JUMP_IN);
    else
        EnterState(FFBOSS_TONGUE_SETUP);
}

void zNMEFrogfish::AttackIncrement() {
    const int32_t old = AttackTypeAt(stage, attackIndex);
    // The sequence has twelve entries; past them the frog keeps charging.
    if (attackIndex < FF_ATTACK_SEQ)
        attackIndex++;
    attackType = AttackTypeAt(stage, attackIndex);
    // In stage 2 at health 4 or less, a scheduled charge becomes a tongue attack whenever a minion
    // exists.
    if (stage == 2 && health <= 4 && attackType == 0 && minion != nullptr)
        attackType = 1;
    damageSinceSwitch = 0;
    if (attackType == 0)
        EnterState(attackType == old ? FFBOSS_WINDUP : FFBOSS_JUMP_IN);
    else
        EnterState(FFBOSS_TONGUE_SETUP);
}

// Used by recovery to choose between the perch approach and the nearest rim. A spent stage always
// goes to the perch; otherwise the perch is chosen only when the switch threshold is met and the
// next entry is a tongue.
bool zNMEFrogfish::IsTongueAttackNext() const {
    if (minion == nullptr)
        return false;
    if (health < 1)
        return true;
    if (stage < 0 || stage > 2)
        return false;
    return damageSinceSwitch >= gFFBossDamageToSwitchAttack[stage] &&
           AttackTypeAt(stage, attackIndex + 1) != 0;
}

// A spent stage advances, a met damage threshold advances the attack, and otherwise the fallback
// state is entered. FFBOSS_SPARE3 as the fallback means no state change.
void zNMEFrogfish::StageLogic(eFFBossState fallback) {
    const bool staged = stage >= 0 && stage <= 2;
    if (health < 1) {
        StageIncrement();
        if (attackType != 0)
            EnterState(FFBOSS_TONGUE_SETUP);
    } else if (staged && damageSinceSwitch >= gFFBossDamageToSwitchAttack[stage]) {
        AttackIncrement();
    } else if (fallback != FFBOSS_SPARE3) {
        EnterState(fallback);
    }
}

// A 3-D distance test against meleeRadius, compared as squares.
bool zNMEFrogfish::LungeHit() const {
    if (!HasPlayer())
        return false;
    const xVec3 d = PlayerPos() - ent.model->Mat[0].pos;
    return dot(d, d) < config->meleeRadius * config->meleeRadius;
}

// LungeHit, plus the player being in front of the boss along his at axis.
bool zNMEFrogfish::AttackHit() const {
    if (!LungeHit())
        return false;
    const xVec3 d = PlayerPos() - ent.model->Mat[0].pos;
    return dot(d, ent.model->Mat[0].at) > 0.0f;
}

void zNMEFrogfish::DoDamageAndKnockback() {
    // Pushes the player away from the boss horizontally, with length knockback.
    xVec3 knock = flatUnit(PlayerPos() - Pos()) * config->knockback;
    zEntPlayer_Damage(&ent.base, 1, &knock);
    OneLinerPlay(FFLINE_QEL_HIT);
}

// Looks one unit ahead along travelDir and compares that point's bearing from the centre with
// travelDir. A teeter needs them within about 32° of parallel (|cos| ≥ 0.85), in either sense.
bool zNMEFrogfish::IsTeeterOk() const {
    const xVec3 p = ent.model->Mat[0].pos + travelDir;
    const xVec3 v = flatUnit(p - xVec3{config->arenaCentreX, 0.0f, config->arenaCentreZ});
    return std::fabs(dot(travelDir, v)) >= 0.85f;
}

// Builds a ballistic arc that reaches the target at time T: y(T) = y0 + d.y + gT²/2 - gT²/2.
// Example with d.y 0, g 20 and T 1: the upward speed is 10 and the arc peaks 2.5 units up at t
// 0.5. An unknown location leaves target at the start, so only the vertical hop remains.
void zNMEFrogfish::CalcJump(eFFBossLocation loc) {
    const bool perch = loc == FFLOC_PERCH;
    const float g = perch ? config->perchJumpGravity : config->arenaJumpGravity;
    const float T = perch ? config->perchJumpTime : config->arenaJumpTime;
    const xVec3 p0 = Pos();
    xVec3 target = p0;
    CalcPos(&target, loc);
    const xVec3 d = target - p0;
    jump.initPos = p0;
    jump.initVel = {d.x / T, d.y / T + g * T * 0.5f, d.z / T};
    jump.gravity = g;
    jump.minTime = 0.0f;
    jump.maxTime = T;
    jumpElapsed = 0.0f;
}

bool zNMEFrogfish::EvalJump(float dt, float duration, bool face) {
    // A zero jump, such as the one Reset leaves, counts as already finished and does not move him.
    if (jump.initVel.length() < 1e-5f)
        return true;
    jumpElapsed += dt;
    // done is taken before the clamp. The clamp then pins the final frame at t = duration, which
    // lands exactly on the target when duration equals the jump's T.
    const bool done = jumpElapsed >= duration;
    if (jumpElapsed < 0.0f)
        jumpElapsed = 0.0f;
    if (jumpElapsed > duration)
        jumpElapsed = duration;
    const float t = jumpElapsed;
    xVec3 p = jump.initPos + jump.initVel * t;
    p.y -= jump.gravity * t * t * 0.5f;
    Pos() = p;
    if (face) {
        xVec3 h = jump.initVel;
        h.y = 0.0f;
        if (h.x != 0.0f || h.z != 0.0f)
            Face(flatUnit(h));
    }
    return done;
}

// Fires only under the same condition as the lob clip: a stage 0–2 below its full health. It
// answers LaunchProjectile's result, and the spit sound plays whatever that result is.
int32_t zNMEFrogfish::ReadyAimFire() {
    if (stage < 0 || stage > 2 || health >= config->stageHealth[stage])
        return 0;
    // The launch point in the mouth bone's space, then the root's; without the bone, in the
    // root's alone.
    const xModelInstance* m = ent.model;
    xVec3 launch = config->blobMouthPoint;
    if (HasBone(FROGFISH_BONE_MOUTH)) {
        xVec3 inBone;
        xMat4x3Toworld(&inBone, &m->Mat[FROGFISH_BONE_MOUTH], &launch);
        launch = inBone;
    }
    xVec3 world;
    xMat4x3Toworld(&world, &m->Mat[0], &launch);
    const int32_t fired = LaunchProjectile(config->blobHazard, config->blobLob[0],
                                           config->blobLob[1], &world, config->blobLob[2], 0.0f,
                                           config->blobLobExtra[0], config->blobLobExtra[1]);
    SoundPlayEffect(SND_SPIT, -1.0f);
    return fired;
}

void zNMEFrogfish::LandStomp() {
    // Snaps him to the ground, whatever height the descent reached. The stomp hurts only a player
    // within meleeRadius, and that sets stompHitPlayer.
    Pos().y = 0.0f;
    if (LungeHit()) {
        DoDamageAndKnockback();
        SoundPlayEffect(SND_HIT, -1.0f);
        stompHitPlayer = 1;
    }
    SoundPlayEffect(SND_SMASH, -1.0f);
    LandingDust();
    RumbleAndShake(1.0f);
    fxTimer = 0.0f;
    PlayExplicitAnim(gHashFrogFishAnim[FFANIM_MELEE_LOOP], 1);
}

// Each frame runs the camera, timers and meter first, then the stomp check, the feet effects,
// StateUpdate and the one-liners, and finally the base processing. A boss that is dead, or has no
// config or model, gets only the base processing.
void zNMEFrogfish::Process(float dt) {
    // Never skipped in the scene update, never update-culled.
    ent.base.baseFlags = static_cast<uint16_t>((ent.base.baseFlags & ~0x40u) | 0x80u);
    if (config == nullptr || ent.model == nullptr || ent.model->Mat == nullptr) {
        zNMECommon::Process(dt);
        return;
    }
    if (IsAlive() != 0)
        ShadStufUpdate();
    else
        ShadStufIAmDead();
    if (IsAlive() == 0) {
        zNMECommon::Process(dt);
        return;
    }
    UpdateCam(dt);
    Common_TimerUpd(dt);
    MeterUpdate();
    flg_request |= NME_REQ_RENDER_HUD;
    if (curAnim == 0)
        PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
    // A player within melee range triggers a stomp while he waits, or while he charges without a
    // frontal hit; a frontal hit is left to the charge code.
    if ((state == FFBOSS_CHARGE && !AttackHit()) || state == FFBOSS_WAIT)
        if (LungeHit())
            EnterState(FFBOSS_STOMP);
    // t is the clip time when the frame starts and t1 is that time plus dt. StateUpdate fires
    // one-off events when a mark falls between the two, such as the lob at 0.5 s.
    const xAnimSingle* single = AnimCurSingle();
    const float t = single != nullptr ? single->Time : 0.0f;
    const float d = AnimDuration(nullptr);
    const float t1 = t + dt;
    FeetFXUpdate(dt);
    StateUpdate(dt, t, t1, d);
    OneLinersUpdate(dt);
    zNMECommon::Process(dt);
}

void zNMEFrogfish::StateUpdate(float dt, float t, float t1, float d) {
    const FrogfishConfig& c = *config;
    const float playerY = PlayerPos().y;
    const xVec3 centre = {c.arenaCentreX, 0.0f, c.arenaCentreZ};
    switch (state) {
    case FFBOSS_WAIT:
        // The wait ends only after its timer has run out and while the player is above y -1. The
        // timer is reduced after the test.
        if (stateTimer < 0.0f && playerY > -1.0f)
            EnterState(FFBOSS_WINDUP);
        stateTimer -= dt;
        break;
    case FFBOSS_CHARGE: {
        if (Ends(FFANIM_CHARGE_PREP, t1, d))
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_LOOP], 1);
        if (AttackHit()) {
            DoDamageAndKnockback();
            SoundPlayEffect(SND_HIT, -1.0f);
            EnterState(FFBOSS_CHARGE_LANDED);
            break;
        }
        // The prep clip holds him in place; he starts moving once the loop clip begins.
        if (Playing(FFANIM_CHARGE_PREP))
            break;
        xVec3 toCentre = centre - Pos();
        toCentre.y = 0.0f;
        xVec3 toPlayer = PlayerPos() - Pos();
        toPlayer.y = 0.0f;
        const xVec3 pp = PlayerPos();
        const float pdx = pp.x - centre.x, pdz = pp.z - centre.z;
        const bool inside = dot(toCentre, toCentre) < c.chargeRadius * c.chargeRadius;
        const bool inward = dot(toCentre, travelDir) > 0.0f;
        // toPlayer is not normalised, so this asks that the player lie outside chargeRadius and
        // more than 0.95 units ahead along travelDir.
        const bool farPlayer = pdx * pdx + pdz * pdz >= c.chargeRadius * c.chargeRadius &&
                               dot(toPlayer, travelDir) > 0.95f;
        if (inside || inward || farPlayer) {
            Pos() += travelDir * (speed * dt);
        } else {
            EnterState(FFBOSS_SKID);
            stateTimer -= dt;
        }
        break;
    }
    case FFBOSS_SKID: {
        if (AttackHit()) {
            DoDamageAndKnockback();
            SoundPlayEffect(SND_HIT, -1.0f);
        }
        const float step = c.skidDecel * dt;
        // skidDecel is added to speed, so it slows him only when it is negative. A step larger
        // than the remaining speed stops him at 0.
        speed = std::fabs(step) >= speed ? 0.0f : speed + step;
        const bool inside = InsideRim();
        if (inside)
            Pos() += travelDir * (speed * dt);
        // When the skid timer expires still inside the rim, he is pushed on at 10 units/s until he
        // leaves it. Outside the rim, a nearly radial heading makes him teeter; any other heading
        // makes him stomp.
        if (stateTimer < 0.0f) {
            if (inside)
                Pos() += travelDir * (10.0f * dt);
            else
                EnterState(IsTeeterOk() ? FFBOSS_TEETER : FFBOSS_STOMP);
        }
        stateTimer -= dt;
        break;
    }
    case FFBOSS_WINDUP:
        TurnToPlayer(dt, c.turnRate);
        // The stomp sound plays once, 13/30 s into the reset clip.
        if (t1 > 13.0f / 30.0f && windupSounded == 0) {
            windupSounded = 1;
            SoundPlayEffect(SND_STOMP, -1.0f);
        }
        if (t1 > d)
            EnterState(FFBOSS_CHARGE);
        break;
    case FFBOSS_TEETER:
        // The done clip plays first. At its end the teeter loop and its looping sound start, with
        // a timer of 4, 3 or 2 s for stages 0, 1 and 2.
        if (Playing(FFANIM_CHARGE_DONE)) {
            if (t1 > d) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_TEETER], 1);
                teeterSound = SoundPlayEffect(SND_TEETER, -1.0f);
                if (stage >= 0 && stage <= 2)
                    stateTimer = 4.0f - static_cast<float>(stage);
                teeterWarned = 0;
            }
            break;
        }
        if (stateTimer < 0.2f && teeterWarned == 0) {
            teeterWarned = 1;
            SoundPlayEffect(SND_RECOVER, -1.0f);
        }
        if (stateTimer < 0.0f)
            EnterState(FFBOSS_STOMP);
        stateTimer -= dt;
        break;
    case FFBOSS_STOMP:
        if (Playing(FFANIM_MELEE_HOVER)) {
            stateTimer -= dt;
            const float hover = AnimLength(FFANIM_MELEE_HOVER);
            // During the first third of a second he turns quickly and rises at 18 units/s. During
            // the last third he sinks at the same rate, and LandStomp ends the hover.
            if (stateTimer > 2.0f * hover - 1.0f / 3.0f) {
                TurnToPlayer(dt, 3.0f * kPi);
                Pos().y += 6.0f * dt * 3.0f;
            } else if (stateTimer < 1.0f / 3.0f) {
                Pos().y -= 6.0f * dt * 3.0f;
            }
            if (stateTimer < 0.0f)
                LandStomp();
        } else if (Ends(FFANIM_MELEE_LOOP, t1, d)) {
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_MELEE_DONE], 1);
        } else if (Ends(FFANIM_MELEE_DONE, t1, d)) {
            // A hit on the player leads to the landed taunt. A player below y -0.5 sends him back
            // to waiting; otherwise he charges again.
            if (stompHitPlayer != 0) {
                EnterState(FFBOSS_STOMP_LANDED);
            } else if (playerY < -0.5f) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
                EnterState(FFBOSS_WAIT);
            } else {
                EnterState(FFBOSS_CHARGE);
            }
        }
        break;
    case FFBOSS_CHARGE_LANDED:
    case FFBOSS_STOMP_LANDED:
        // The skid slows by hitSkidDecel and moves only inside the rim. When the timer expires he
        // switches to idle, which turns him to the player; once facing, he taunts for two passes
        // of the taunt clip.
        if (Playing(FFANIM_CHARGE_SKID)) {
            const float step = c.hitSkidDecel * dt;
            speed = speed + step <= 0.0f ? 0.0f : speed + step;
            if (InsideRim())
                Pos() += travelDir * (speed * dt);
            if (stateTimer < 0.0f)
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
        } else if (Playing(FFANIM_IDLE) || curAnim == 0) {
            if (TurnToPlayer(dt, c.turnRate) > 0.98f) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_TAUNT1], 1);
                SoundPlayEffect(SND_TAUNT, -1.0f);
                stateTimer = 2.0f * AnimLength(FFANIM_TAUNT1);
            }
        } else if (stateTimer < 0.0f) {
            if (playerY < -0.5f) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
                EnterState(FFBOSS_WAIT);
            } else if (resumeAfterTaunt != 0) {
                resumeAfterTaunt = 0;
                StageLogic(FFBOSS_WINDUP);
            } else {
                EnterState(FFBOSS_CHARGE);
            }
        }
        stateTimer -= dt;
        break;
    case FFBOSS_TONGUE_DONE:
        if (Ends(FFANIM_TONGUE_DONE, t1, d)) {
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_TAUNT2], 1);
            SoundPlayEffect(SND_TONGUE_TAUNT, -1.0f);
        } else if (Ends(FFANIM_TAUNT2, t1, d)) {
            EnterState(FFBOSS_TONGUE_SETUP);
        }
        break;
    case FFBOSS_RECOVER:
        stateTimer -= dt;
        // FLINCH leaves the hit clip playing, so recovery starts in this branch. When it ends he
        // is placed at the perch approach or the nearest rim, facing the centre. A spent stage or
        // a tongue attack goes on from there; otherwise he rises and stomps.
        if (Playing(FFANIM_HIT)) {
            if (stateTimer < 1.0f && roarSounded == 0) {
                SoundPlayEffect(SND_ROAR, -1.0f);
                roarSounded = 1;
            }
            if (stateTimer < 0.0f) {
                const bool tongue = IsTongueAttackNext();
                CalcPos(&Pos(), tongue ? FFLOC_PERCH_APPROACH : FFLOC_NEAREST_RIM);
                Face(flatUnit(centre - Pos()));
                windupSounded = 0;
                stompHitPlayer = 0;
                if (tongue && health < 1) {
                    StageIncrement();
                    EnterState(FFBOSS_TONGUE_SETUP);
                } else if (tongue) {
                    AttackIncrement();
                } else {
                    PlayExplicitAnim(gHashFrogFishAnim[FFANIM_RECOVER], 1);
                }
            }
        } else if (Playing(FFANIM_RECOVER)) {
            if (t1 > 1.0f / 3.0f) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_MELEE_HOVER], 1);
                // The post-recovery hover lasts three passes of the hover clip plus 0.3 s,
                // starting 6 units up.
                stateTimer = 3.0f * AnimLength(FFANIM_MELEE_HOVER) + 0.3f;
                Pos().y += 6.0f;
            }
        } else if (Playing(FFANIM_MELEE_HOVER)) {
            stateTimer -= dt;
            if (stateTimer < 1.0f / 3.0f)
                Pos().y -= 6.0f * dt * 3.0f;
            if (stateTimer < 0.0f)
                LandStomp();
        } else if (Ends(FFANIM_MELEE_LOOP, t1, d)) {
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_MELEE_DONE], 1);
        } else if (Ends(FFANIM_MELEE_DONE, t1, d)) {
            // A stomp that hit the player is followed by a taunt and then the stage logic. A miss
            // goes straight to the stage logic, but only while the player is above y -0.5.
            if (stompHitPlayer != 0) {
                resumeAfterTaunt = 1;
                EnterState(FFBOSS_STOMP_LANDED);
            } else if (playerY >= -0.5f) {
                StageLogic(FFBOSS_WINDUP);
            }
        }
        break;
    case FFBOSS_FLINCH:
        if (Ends(FFANIM_HIT, t1, d))
            EnterState(FFBOSS_RECOVER);
        break;
    case FFBOSS_TONGUE:
        // The lob spits once, on the frame whose window crosses 0.5 s into the clip.
        if (Playing(FFANIM_LOB) && t <= 0.5f && 0.5f < t1)
            ReadyAimFire();
        break;
    case FFBOSS_TONGUE_SETUP:
        // The prep clip's end waits on the camera. A finished pan holds on the perch and buries
        // the minion; a finished hold, or no camera sequence at all, starts the tongue and
        // surfaces the minion.
        if (Playing(FFANIM_TONGUE_PREP)) {
            if (t1 > 13.0f / 15.0f && tongueSounded == 0) {
                tongueSounded = 1;
                SoundPlayEffect(SND_TONGUE_DOWN, -1.0f);
            }
            if (t1 > d) {
                if (camState == FFCAM_PAN_TO_PERCH && camTimer < 0.0f) {
                    SetCamState(FFCAM_HOLD_PERCH);
                    MinionEnterState(TS_BURROW_START);
                } else if ((camState == FFCAM_HOLD_PERCH && camTimer < 0.0f) ||
                           camState == FFCAM_FOLLOW) {
                    EnterState(FFBOSS_TONGUE);
                    MinionEnterState(TS_SURFACE);
                }
            }
        } else if (Playing(FFANIM_CHARGE_RESET)) {
            TurnToPlayer(dt, c.turnRate);
            if (t1 > d && camTimer < 0.0f) {
                Pos().y += 3.0f;
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_TONGUE_PREP], 1);
                tongueSounded = 0;
            }
        } else if (Playing(FFANIM_HIT)) {
            if (camTimer < 0.0f) {
                CalcJump(FFLOC_PERCH);
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_RECOVER], 1);
            }
        } else if (Playing(FFANIM_IDLE)) {
            stateTimer -= dt;
            if (stateTimer < 0.0f) {
                SoundPlayEffect(SND_SMASH, -1.0f);
                LandingDust();
                RumbleAndShake(1.0f);
                LaunchFrag(fragSlam);
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_CHARGE_RESET], 1);
                if (camState != FFCAM_FOLLOW)
                    SetCamState(FFCAM_PAN_TO_PERCH);
            }
        } else {
            // The jump plays the recovery clip at half speed.
            if (xAnimSingle* s = AnimCurSingle())
                s->CurrentSpeed = 0.5f;
            // The landing waits for the clip's thirteenth frame; a recovery clip shorter
            // than that lands at its end instead of hanging on the jump for good.
            if (EvalJump(dt, c.perchJumpTime, true) && (t1 > 13.0f / 30.0f || t1 >= d)) {
                stateTimer = 0.25f;
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_IDLE], 1);
            }
        }
        break;
    case FFBOSS_TONGUE_HURT:
        if (Ends(FFANIM_HIT2, t1, d)) {
            // At the end of the hurt clip, a spent stage or a switch to a different attack type
            // roars first and then hands over to the stage logic. A switch to the same type
            // advances directly, and anything else returns to the perch.
            const bool switchDue =
                stage >= 0 && stage <= 2 && damageSinceSwitch >= gFFBossDamageToSwitchAttack[stage];
            const bool differs =
                AttackTypeAt(stage, attackIndex + 1) != AttackTypeAt(stage, attackIndex);
            if (health < 1 || (switchDue && differs)) {
                PlayExplicitAnim(gHashFrogFishAnim[FFANIM_FURIOUS_TRENCH], 1);
                SoundPlayEffect(SND_ROAR, -1.0f);
            } else if (switchDue) {
                AttackIncrement();
            } else {
                EnterState(FFBOSS_TONGUE_SETUP);
            }
        } else if (Ends(FFANIM_FURIOUS_TRENCH, t1, d)) {
            StageLogic(FFBOSS_SPARE3);
        }
        break;
    case FFBOSS_STUNNED:
        if (Ends(FFANIM_STUN_PREP, t1, d))
            PlayExplicitAnim(gHashFrogFishAnim[FFANIM_STUN_LOOP], 1);
        break;
    case FFBOSS_STUN_END:
        if (t1 > d)
            EnterState(FFBOSS_TONGUE);
        break;
    case FFBOSS_JUMP_IN:
        // On landing he winds up. windupSounded is set so the wind-up's stomp sound is skipped,
        // since the landing plays its own sound and rumble.
        if (EvalJump(dt, c.arenaJumpTime, true)) {
            EnterState(FFBOSS_WINDUP);
            windupSounded = 1;
            SoundPlayEffect(SND_LAND, -1.0f);
            RumbleAndShake(1.0f);
        }
        break;
    case FFBOSS_DYING:
        // With no sound handle, or once the death sound ends, he becomes DEAD, and EnterState
        // raises the death event.
        if (deathSound < 0 || !xSndMgrIsPlaying(static_cast<iSndHandle>(deathSound)))
            EnterState(FFBOSS_DEAD);
        break;
    default:
        break;
    }
}
