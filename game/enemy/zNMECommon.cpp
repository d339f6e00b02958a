/*
 * Builds and drives the shared part of an enemy. Init fills it from its asset record: links,
 * shadows, collision settings, helper data and a status whose top byte is saved for Reset. Each
 * frame, Process counts the timers down and steps the brain; RunCollision fills a result block on
 * the stack and reviews it through the goal or Common_Collide. System events become mail that is
 * delivered at once to DfltSysEventMail, while hits go through Damage, which applies a cooldown,
 * works out an amount from kDamageTable and queues damage mail. The shadow code hands out a fixed
 * pool of full shadows and a cache of simple shadows by camera distance.
 */
#include "game/enemy/zNMECommon.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/behave/xBehaveMgr.h"
#include "core/math/xQuat.h"
#include "core/math/xRand.h"
#include "core/entity/xEnt.h"
#include "core/fx/xShadowSimple.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/scene/xScene.h"
#include "core/entity/xEntBoulder.h"
#include "core/scene/xUpdateCull.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMENavNet.h"
#include "game/enemy/zNMEShrapnel.h"
#include "game/enemy/zNMEStandard.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntModelInfo.h"
#include "game/entity/zGrid.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zShrapnel.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"
#include "host/gfx/hostRwRaster.h"
#include "core/collision/xCollide.h"
#include "core/pad/xRumble.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEDriver.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMERumble.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/scene/zScene.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntPlayerCarry.h"
#include "game/player/zRewardsMgr.h"
#include "game/surface/zSurface.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGoo.h"
#include "platform/model/iModel.h"

#include <cmath>
#include <initializer_list>

namespace {

// Rows: the player's attacks; columns: the power-up level of that attack.
constexpr int32_t kDamageTable[10][4] = {
    {1, 1, 1, 0}, {0, 1, 2, 0}, {0, 2, 5, 0}, {0, 3, 7, 0}, {0, 4, 8, 0},
    {0, 1, 3, 0}, {0, 2, 4, 0}, {0, 3, 6, 0}, {0, 4, 8, 0}, {100, 100, 100, 0},
};

// Where an enemy's full shadow sits above its feet, and where the sun shines from.
const xVec3 kShadowOffset = {0.0f, 1.4f, 0.0f};
// Both full-shadow set-ups (Common_Init and ShadChkStatus) copy this into the shadow's dir, and
// ShadStufUpdate adds kShadowOffset to the model position each frame so the shadow follows the
// enemy.
const xVec3 kSunRays = {0.25f, -0.935414f, 0.25f};

// The asset stores its floats as be<float>, and get() turns each into a native value. The caller
// must pass at least three consecutive components, read as x, y and z.
xVec3 assetVec(const be<float>* v) {
    return {v[0].get(), v[1].get(), v[2].get()};
}

} // namespace

namespace Common::Config {
// Shared by every enemy whose CreateConfig points cfg here. Damage also falls back to it for
// tym_dmgCoolDown when cfg is still null.
const NMECfgCommon cfg_common = {0.5f, {10.0f, -5.0f, 1.0f, 3.0f, 0.1f, 3.14159274f}};
// It is left non-const and shared by every enemy that uses CreateConfig. ShadChkStatus also reads
// it when shadParms is null, taking dst_far and dst_near from it.
NMEShadParms cfg_shadparm_common = {2.0f, "shadow_round", 0, 0, 35.0f, 20.0f};
} // namespace Common::Config

// Out-of-range input gives 0 rather than reading outside the 10 by 4 table. For example, (3, 2)
// gives 7, (9, 0) gives 100, and (10, 0) or (2, -1) gives 0.
int32_t DmgAmtForPlayerAttack(int32_t attack, int32_t level) {
    if (attack < 0 || attack >= 10 || level < 0 || level >= 4)
        return 0;
    return kDamageTable[attack][level];
}

// ---- zNMECommon -----------------------------------------------------------------------

xAnimTable* zNMECommon::CreateAnimTable(xAnimTable* table) {
    // A new table named "zNMECommon" is made only when the caller passes none; a caller's table is
    // extended in place and returned.
    if (table == nullptr)
        table = xAnimTableNew("zNMECommon", 0);
    if (table == nullptr)
        return nullptr;
    // AnimPick answers xStrHash of the same "Idle01" name for the idle goal, so the two strings
    // must stay equal or the idle goal picks a state the table lacks.
    xAnimTableNewState(table, "Idle01", 0x110, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                       xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

// Common_Init runs second and overwrites ent.collis, the bound type, the collision fields and the
// shadow pointers. Anything the wrapper's Init set in those fields is replaced.
void zNMECommon::Init(xEntAsset* asset) {
    zNMENPCWrapper::Init(asset);
    Common_Init(asset);
}

void zNMECommon::Common_Init(xEntAsset* asset) {
    // The links are the last 32 bytes per link of the enemy's record, whatever its kind's
    // fixed part (the record's size was checked against them when it was made).
    const uint32_t links = ent.base.linkCount;
    // With no links, no record, or a record shorter than 32 bytes per link, the link list stays
    // null. For example, three links need a record of at least 96 bytes.
    if (links == 0 || dynAsset == nullptr || dynAssetSize < 32u * links) {
        ent.base.link = nullptr;
    } else {
        const uint8_t* end = static_cast<const uint8_t*>(dynAsset) + dynAssetSize;
        // The first link is counted back from the record's end. For example, a 200-byte record
        // with 3 links puts it at byte 104.
        ent.base.link = reinterpret_cast<const xLinkAsset*>(end - 32u * links);
    }

    // zNMECommon_ShadowCacheFactor returns this field, and it returns the same 1.5 for an entity
    // that is not an enemy.
    shadowValue2 = 1.5f;
    // A non-zero pool answer ORs its bits into flg_shadow and leaves both shadow pointers null.
    // ShadStufUpdate then calls ShadChkStatus whenever bit 0x2 is set, and that reserves from the
    // pools by camera distance.
    if (uint32_t pool = WannaPoolShadow(); pool != 0) {
        flg_shadow |= pool;
        ent.simpShadow = nullptr;
        ent.shadow = nullptr;
    } else {
        // The enemy's own simple-shadow cache starts with no texture, unlike a pooled one, which
        // gets the texture from the class's shadow parameters.
        ent.simpShadow = Gimme_SimpShadowCache();
        if (ent.simpShadow != nullptr)
            xShadowSimple_CacheInit_Expert(ent.simpShadow, nullptr, 0);
        ent.shadow = Gimme_ShadowData();
        if (ent.shadow != nullptr) {
            // The full shadow starts at 0.25 opacity until ShadStufUpdate recomputes it from
            // camera distance; without one, the opacity stays 0.
            shadowStrength = 0.25f;
            xEntShadow& s = *ent.shadow;
            s.pos = assetVec(asset->pos) + kShadowOffset;
            s.dir = kSunRays;
            s.word = 0x80;
            s.castDistance = 10.0f;
            s.radius[0] = 10.5f;
            s.radius[1] = 1.5f;
        } else {
            shadowStrength = 0.0f;
        }
    }

    ent.collisionType = XENT_COLLTYPE_NPC;
    ent.collisionLevel = 4;
    ent.bound.type = XBOUND_TYPE_SPHERE;
    ent.extraFlags |= 0x10;
    ent.collis = nullptr;
    // -1 marks no collision mark. Common_Collide and Common_Reset set it back to this value too.
    collisionMark = -1;
    // On each visibility change the engine calls TellMeVisOnOff, which clears the penetration mask
    // while the enemy is hidden.
    ent.visUpdate = TellMeVisOnOff;

    // Any of these helpers may come back null. Common_Reset, Common_Collide and the nav code test
    // driveData and navData before using them.
    driveData = Gimme_DriveData();
    ent.frame = static_cast<xEntFrame*>(Gimme_xEntFrame());
    navData = Gimme_NavNet();
    // The back pointer lets Common_Reset and event 593 ask the owner for its first follow point.
    if (auto* nav = static_cast<zNMENavNet*>(navData))
        nav->owner = this;

    status = NME_STAT_WANDER | NME_STAT_PATROL | NME_STAT_DETECT | NME_STAT_ACTIVE;
    detectMode = 1;
    fightMode = 1;
    // Only the top eight bits of status are saved, and Common_Reset restores status as savedStatus
    // << 24. Any status bit below bit 24 is therefore cleared on reset.
    savedStatus = static_cast<uint8_t>(status >> 24);
    savedDetectMode = detectMode;
    savedFightMode = fightMode;
    savedChkBy = 0;
    savedPenBy = 0;
    activationGoal = 0;

    // The parameter source is never set by this layer: no override parameters.
    overrideParamCount = 0;
    overrideParams = nullptr;

    // The index is relative to NPC_TYPE_COMMON; zNMESoundTable resolves it in Damage and in
    // playSlot.
    soundTable = typeId - NPC_TYPE_COMMON;
    // -1 means no voice. The play-once rule in playSlot and Damage tests each slot against -1.
    for (int32_t& h : soundHandles)
        h = -1;
}

void zNMECommon::Setup() {
    const char* name = nullptr;
    // When the "Shrapnel" parameter is absent, the name stays null and both the id and the asset
    // become empty.
    get_parameter("Shrapnel", &name, nullptr);
    shrapnelId = name != nullptr ? xStrHash(name) : 0u;
    // With no asset found here, DeathFXKick falls back to the shrapnel row kept for the enemy's
    // type.
    shrapnel = name != nullptr ? xSTFindAsset(shrapnelId, nullptr) : nullptr;
}

void zNMECommon::Reset() {
    Common_Reset();
    // A safe goal id of 0 means none, so no goal is set.
    if (psyche != nullptr && psyche->gid_safegoal != 0)
        psyche->GoalSet(psyche->gid_safegoal, 0);
}

void zNMECommon::Common_Reset() {
    // The entity reset runs first; the frame's rotations are then overwritten. The heading is
    // taken from the first asset angle, or 0 without an asset.
    xEntReset(&ent);
    if (xEntFrame* f = ent.frame) {
        f->rotationDelta.axis = {0.0f, 1.0f, 0.0f};
        f->rotationDelta.angle = 0.0f;
        f->rotation.axis = {0.0f, 1.0f, 0.0f};
        f->rotation.angle = ent.asset != nullptr ? ent.asset->ang[0].get() : 0.0f;
    }
    // The collision flags are asked for again on each reset, so a subclass can answer differently
    // than at Init.
    colChk = ColChkFlags();
    colPen = ColPenFlags();
    ent.collCheckMask = ColChkByFlags();
    ent.collPenMask = ColPenByFlags();
    ent.physFlags = PhysicsFlags();
    collisionMark = -1;
    // The first animation single restarts at the first state in the table's list, at time 0.
    if (ent.model != nullptr && ent.model->Anim != nullptr && ent.model->Anim->Table != nullptr &&
        ent.model->Anim->NumSingle > 0)
        xAnimPlaySetState(&ent.model->Anim->Single[0], ent.model->Anim->Table->StateList, 0.0f);
    // Clearing the driver and setting grace to -1 match the "no carrier" state that Common_Collide
    // leaves.
    if (auto* drive = static_cast<zNMEDriver*>(driveData)) {
        drive->driver = nullptr;
        drive->tmr_grace = -1.0f;
    }
    // -1 is the expired value. Damage refuses hits only while timers[0] is 0 or more, so a reset
    // also ends any damage cooldown.
    for (float& t : timers)
        t = -1.0f;
    status = static_cast<uint32_t>(savedStatus) << 24;
    detectMode = savedDetectMode;
    fightMode = savedFightMode;
    // The dynamic_cast leaves the mode alone when the afterlife goal is missing or is not a
    // zNMEGoalDead.
    if (psyche != nullptr)
        if (auto* after = dynamic_cast<zNMEGoalDead*>(psyche->FindGoal(NME_GOAL_AFTERLIFE)))
            after->mode = 4;
    if (auto* nav = static_cast<zNMENavNet*>(navData)) {
        zMovePoint* first = nav->owner != nullptr ? nav->owner->MvptFirstFollow() : nullptr;
        // All four path cursors start at the same point, so patrol restarts from the first follow
        // point with no spline in progress.
        nav->last = nav->current = nav->next = nav->afterNext = first;
        nav->spline = nullptr;
        nav->splineEnd = 0.0f;
        nav->splineDist = 0.0f;
    }
}

void zNMECommon::BUpdate(xVec3* pos) {
    xEntDefaultBoundUpdate(&ent, pos);
}

void zNMECommon::Process(float dt) {
    // Timers are counted down before the brain steps, in the same frame.
    Common_TimerUpd(dt);
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
}

void zNMECommon::Common_TimerUpd(float dt) {
    for (float& t : timers) {
        t -= dt;
        // The floor keeps expired timers at exactly -1. For example, a timer of 0.5 with dt 2
        // would reach -1.5 and is held at -1.
        if (t < -1.0f)
            t = -1.0f;
    }
}

void zNMECommon::Render() {
    xEntRender(&ent);
}

// The brain is returned to the caller and not stored in psyche; release it with UnsubscribeBrain.
// The result is null when there is no behaviour manager or the subscription fails. Goals are added
// between BrainBegin and BrainEnd, and the safe goal is recorded for Reset.
xPsyche* zNMECommon::SubscribeBrain(std::initializer_list<int32_t> goals, int32_t safeGoal) {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    xPsyche* brain = mgr != nullptr ? mgr->Subscribe(&ent.base, 0) : nullptr;
    if (brain == nullptr)
        return nullptr;
    brain->BrainBegin();
    for (int32_t id : goals)
        brain->AddGoal(id, nullptr);
    brain->BrainEnd();
    brain->gid_safegoal = safeGoal;
    return brain;
}

void zNMECommon::UnsubscribeBrain(xPsyche*& brain) {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    // The reference is nulled even when no manager exists to take the brain back.
    if (brain != nullptr && mgr != nullptr)
        mgr->UnSubscribe(brain);
    brain = nullptr;
}

void zNMECommon::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    // The single idle goal is flagged to play its animation on enter and on resume, and AnimPick
    // answers "Idle01" for exactly those two spots.
    xGoal* idle = psyche->AddGoal(NME_GOAL_IDLE, nullptr);
    psyche->BrainEnd();
    if (idle != nullptr)
        static_cast<zNMEGoalCommon*>(idle)->flg_anim |= NME_GOAL_ANIM_ENTER | NME_GOAL_ANIM_RESUME;
    psyche->gid_safegoal = NME_GOAL_IDLE;
}

void zNMECommon::SelfDestroy() {
    if (psyche != nullptr && xBehaveMgr_GetSelf() != nullptr)
        xBehaveMgr_GetSelf()->UnSubscribe(psyche);
    psyche = nullptr;
}

uint32_t zNMECommon::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    // The hash is computed once, on the first call, and kept in the function-local static.
    static const uint32_t idle = xStrHash("Idle01");
    if (gid == NME_GOAL_IDLE && (spot == NME_GSPOT_START || spot == NME_GSPOT_RESUME))
        return idle;
    // 0 means no animation was picked for this goal and spot.
    return 0;
}

// The config name is ignored: every enemy of this class shares the same two records.
void zNMECommon::CreateConfig(const char*) {
    cfg = &Common::Config::cfg_common;
    shadParms = &Common::Config::cfg_shadparm_common;
}

bool zNMECommon::IsPresent() {
    // All three conditions are needed. Damage uses this test to refuse ordinary hits on an
    // inactive, hidden or dead enemy.
    return (status & NME_STAT_ACTIVE) != 0 && xEntIsVisible(&ent) && IsAlive() != 0;
}

int32_t zNMECommon::SimpleStatus() {
    return Common_SimpStat();
}
int32_t zNMECommon::SetCarryState(int32_t) {
    return 0;
}

uint32_t zNMECommon::GIDOfActive() {
    return psyche != nullptr ? static_cast<uint32_t>(psyche->GIDOfActive()) : 0u;
}

float zNMECommon::TimerGet(int32_t which) {
    // Without a brain the answer is -1, the same value as an expired timer.
    return psyche != nullptr ? psyche->TimerGet(static_cast<en_xpsytime>(which)) : -1.0f;
}

// ---- Motion, facing and animation ---------------------------------------------------------

namespace {

constexpr float kMinTurnDist = 0.001f;
constexpr float kMinStep = 0.00001f;
// These bits of a state's Flags are read in AnimStart: one drops blending from the temporary
// transition, the other randomises the playback speed.
constexpr uint32_t kStateNoBlend = 0x04000000u;
constexpr uint32_t kStateSpreadSpeed = 0x02000000u;
// Used as BlendRecip of a temporary transition, or 0 when the destination state carries
// kStateNoBlend.
constexpr float kTempBlendRecip = 5.0f;

xMat4x3* modelMat(const zNMECommon* nme) {
    return nme->ent.model != nullptr ? nme->ent.model->Mat : nullptr;
}

// A missing player, model or matrix gives null; each caller then leaves the enemy unturned or
// reports 0.
const xVec3* playerPos() {
    const xEnt* p = globals.player.ent;
    if (p == nullptr || p->model == nullptr || p->model->Mat == nullptr)
        return nullptr;
    return &p->model->Mat->pos;
}

// Only the 3x3 part, its flags and its pads are copied; pos is untouched, so turning never moves
// the enemy.
void copyRotation(xMat3x3* to, const xMat3x3* from) {
    to->right = from->right;
    to->flags = from->flags;
    to->up = from->up;
    to->pad1 = from->pad1;
    to->at = from->at;
    to->pad2 = from->pad2;
}

// For unit quaternions this is the cosine of half the angle between the two rotations.
float dot4(const xQuat& a, const xQuat& b) {
    return a.v.x * b.v.x + a.v.y * b.v.y + a.v.z * b.v.z + a.s * b.s;
}

// Turns the matrix toward facing along d by at most rate * dt; answers |dot| of the two
// orientations before the turn.
float turnToward(xMat4x3* mat, const xVec3& d, float dt, float rate) {
    xMat3x3 target;
    const xVec3 away = -d;
    xMat3x3LookVec(&target, &away);
    // A rate of 0 or less turns at xPI radians per second.
    if (rate <= 0.0f)
        rate = xPI;
    xQuat qt, qc;
    xQuatFromMat(&qt, &target);
    xQuatNormalize(&qt, &qt);
    xQuatFromMat(&qc, mat);
    xQuatNormalize(&qc, &qc);
    float k = dot4(qt, qc);
    // q and -q are the same rotation; flipping the target keeps k non-negative, so the slerp takes
    // the shorter arc of at most xPI.
    if (k < 0.0f) {
        qt.v = -qt.v;
        qt.s = -qt.s;
        k = -k;
    }
    // The clamp keeps acos defined when rounding pushes k just past 1.
    k = k > 1.0f ? 1.0f : (k < -1.0f ? -1.0f : k);
    // For example, k = 0.7071 gives acos of about 0.785, so the angle is about 1.571 (a quarter
    // turn).
    const float angle = 2.0f * std::acos(k);
    const float allowed = rate * dt;
    // A turn that fits within rate * dt snaps to the target. Otherwise the slerp covers the
    // fraction allowed / angle. For example, rate xPI with dt 1/30 allows about 0.105, so a
    // quarter turn advances about 6.7 percent.
    if (angle <= allowed) {
        copyRotation(mat, &target);
    } else {
        xQuat q;
        xQuatSlerp(&q, &qc, &qt, allowed / angle);
        xQuatToMat(&q, mat);
    }
    // The answer is |dot| before the turn: 1 means the enemy was already facing d.
    return k;
}

// With planar set, height is ignored. A distance under 0.001 returns without turning, so no
// direction is taken from a near-zero vector. The answer is the distance, not the dot.
float turnByDiff(xMat4x3* mat, xVec3 d, float dt, float rate, int32_t planar) {
    if (planar)
        d.y = 0.0f;
    const float len = d.length();
    if (len < kMinTurnDist)
        return len;
    turnToward(mat, d * (1.0f / len), dt, rate);
    return len;
}

} // namespace

// The answer is the distance to the player from turnByDiff, or 0 when there is no player.
float zNMECommon::MatFacePlayer(float dt, float rate, int32_t planar) {
    const xVec3* p = playerPos();
    return p != nullptr ? MatTurnTowardPos(p, dt, rate, planar) : 0.0f;
}

// The difference is taken from the player to the enemy, so the enemy turns its back on the player.
float zNMECommon::MatFaceAntiPlayer(float dt, float rate, int32_t planar) {
    const xVec3* p = playerPos();
    return p != nullptr ? MatTurnAntiPos(p, dt, rate, planar) : 0.0f;
}

float zNMECommon::MatTurnTowardPos(const xVec3* pos, float dt, float rate, int32_t planar) {
    xMat4x3* mat = modelMat(this);
    if (mat == nullptr || pos == nullptr)
        return 0.0f;
    return turnByDiff(mat, *pos - mat->pos, dt, rate, planar);
}

float zNMECommon::MatTurnAntiPos(const xVec3* pos, float dt, float rate, int32_t planar) {
    xMat4x3* mat = modelMat(this);
    if (mat == nullptr || pos == nullptr)
        return 0.0f;
    return turnByDiff(mat, mat->pos - *pos, dt, rate, planar);
}

// Unlike the other turns, this one returns the dot from turnToward. dir is used as given and must
// already be unit length.
float zNMECommon::MatQRotTowards(float dt, const xVec3* dir, float rate) {
    xMat4x3* mat = modelMat(this);
    if (mat == nullptr || dir == nullptr)
        return 0.0f;
    return turnToward(mat, *dir, dt, rate);
}

// The result is 1 on arrival and 0 while the enemy is still travelling. With bit 0x2 of flg_move,
// movement is flat and the height is kept.
int32_t zNMECommon::MatMoveToPos(const xVec3* pos, float dt, float speed, int32_t turn,
                                 float rate) {
    xMat4x3* mat = modelMat(this);
    if (mat == nullptr || pos == nullptr)
        return 0;
    const bool planar = (flg_move & 0x2) != 0;
    xVec3 d = *pos - mat->pos;
    if (planar)
        d.y = 0.0f;
    float step = speed * dt;
    // The step never drops below kMinStep, so a speed of 0 still ends the move once the enemy is
    // within that distance.
    if (step < kMinStep)
        step = kMinStep;
    const float len = d.length();
    // For example, speed 4 and dt 0.5 give a step of 2. A target 1.5 away snaps into place and
    // returns 1. A target 10 away moves 2 along dir and returns 0.
    if (len < step) {
        const float y = mat->pos.y;
        mat->pos = *pos;
        // Flat movement keeps the current height on arrival as well, since d had no height to
        // travel along.
        if (planar)
            mat->pos.y = y;
        return 1;
    }
    const xVec3 dir = d * (1.0f / len);
    if (turn)
        turnToward(mat, dir, dt, rate);
    mat->pos += dir * step;
    return 0;
}

void zNMECommon::MatSet(const xMat3x3* m) {
    if (xMat4x3* mat = modelMat(this); mat != nullptr && m != nullptr)
        copyRotation(mat, m);
}

void zNMECommon::MatPosSet(const xVec3* pos) {
    if (xMat4x3* mat = modelMat(this); mat != nullptr && pos != nullptr)
        mat->pos = *pos;
}

// Without a matrix or position, out and dy are left unchanged. Otherwise dy receives the height
// difference and out the flat offset.
void zNMECommon::XZVecToPos(xVec3* out, const xVec3* pos, float* dy) const {
    const xMat4x3* mat = modelMat(this);
    if (mat == nullptr || pos == nullptr)
        return;
    if (dy != nullptr)
        *dy = pos->y - mat->pos.y;
    *out = *pos - mat->pos;
    out->y = 0.0f;
}

// out is optional; a local vector is used when it is null. The answer is the squared flat
// distance, or 0 with no player.
float zNMECommon::XZDstSqToPlayer(xVec3* out, float* dy) const {
    xVec3 local{};
    xVec3* v = out != nullptr ? out : &local;
    const xVec3* p = playerPos();
    if (p == nullptr)
        return 0.0f;
    XZVecToPos(v, p, dy);
    return v->x * v->x + v->z * v->z;
}

uint32_t zNMECommon::AnimStart(uint32_t state, int32_t force) {
    xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    if (play == nullptr || play->NumSingle == 0 || play->Table == nullptr)
        return 0;
    xAnimSingle* single = &play->Single[0];
    // Unless force is set, a state that is already playing is not restarted, and its id is
    // returned.
    if (single->State != nullptr && single->State->ID == state && force == 0)
        return state;

    uint32_t started = 0;
    xAnimTransition* tran = nullptr;
    // The first authored transition in the table's list whose destination is the state is used,
    // whatever its source.
    for (xAnimTransition* t = play->Table->TransitionList; t != nullptr; t = t->Next) {
        if (t->Dest != nullptr && t->Dest->ID == state) {
            tran = t;
            break;
        }
    }
    if (tran != nullptr) {
        xAnimPlayStartTransition(play, tran);
        started = tran->Dest->ID;
    } else if (xAnimState* dest = xAnimTableGetStateID(play->Table, state); dest != nullptr) {
        tran = xAnimTempTransitionAlloc(nullptr);
        if (tran != nullptr) {
            tran->Dest = dest;
            tran->Callback = nullptr;
            tran->SrcTime = 0.0f;
            tran->DestTime = 0.0f;
            tran->BlendRecip = (dest->Flags & kStateNoBlend) != 0 ? 0.0f : kTempBlendRecip;
            tran->BlendOffset = nullptr;
            xAnimPlayStartTransition(play, tran);
            started = dest->ID;
        }
    }

    if (const xAnimState* now = single->State; now != nullptr && (now->Flags & kStateSpreadSpeed)) {
        // The product lies in [0, 1), so the speed factor runs from 0.875 to 1.125. For example, r
        // = 0.9 and speed 1 give 1.1.
        const float r = static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f;
        single->CurrentSpeed = now->Speed * (1.0f + 0.25f * (r - 0.5f));
    }
    return started;
}

xAnimSingle* zNMECommon::AnimCurSingle() const {
    const xAnimPlay* play = ent.model != nullptr ? ent.model->Anim : nullptr;
    return play != nullptr && play->NumSingle > 0 ? &play->Single[0] : nullptr;
}

// A null state means the current one; the answer is 0 with no state or no animation data.
float zNMECommon::AnimDuration(xAnimState* state) const {
    if (state == nullptr) {
        const xAnimSingle* s = AnimCurSingle();
        state = s != nullptr ? s->State : nullptr;
    }
    if (state == nullptr || state->Data == nullptr)
        return 0.0f;
    return state->Data->Duration;
}

// Nothing happens unless all three pointers are given. When useDefault is set, the entity's
// default bound update replaces the typed shapes. Afterwards the bound is updated, the grid entry
// refreshed and the bound drawn when draw is set.
void NMEHelpBound::BndData::UpdateBound(xBound* bound, zNMECommon* enemy, xVec3* pos) const {
    if (bound == nullptr || enemy == nullptr || pos == nullptr)
        return;
    bound->type = static_cast<uint8_t>(type);
    xMat4x3* mat = modelMat(enemy);
    bound->mat = mat;
    if (useDefault != 0) {
        xEntDefaultBoundUpdate(&enemy->ent, pos);
    } else {
        // For example, boxSize (2, 4, 2) puts lower at the centre minus (1, 2, 1).
        const xVec3 half = boxSize * 0.5f;
        switch (type) {
        case XBOUND_TYPE_SPHERE: {
            bound->sph.r = radius;
            xVec3 c = *pos;
            // The sphere offset follows the model's right, up and at axes. Without a matrix the
            // offset is dropped and the sphere sits on pos.
            if (mat != nullptr)
                c = c + mat->right * sphereOffset.x + mat->up * sphereOffset.y +
                    mat->at * sphereOffset.z;
            bound->sph.center = c;
            break;
        }
        case XBOUND_TYPE_BOX: {
            // The box stays axis-aligned; boxOffset is a world offset from pos, not turned with
            // the model.
            const xVec3 c = *pos + boxOffset;
            bound->box.center = c;
            bound->box.box.lower = c - half;
            bound->box.box.upper = c + half;
            break;
        }
        case XBOUND_TYPE_OBB:
            // The box is placed around boxOffset without pos, with bound->mat set to the model
            // matrix above.
            bound->box.center = boxOffset;
            bound->box.box.lower = boxOffset - half;
            bound->box.box.upper = boxOffset + half;
            break;
        default:
            break;
        }
    }
    xBoundUpdate(bound);
    zGridUpdateEnt(&enemy->ent);
    if (draw != 0)
        xBoundDraw(bound);
}

// It does nothing with its arguments.
void NMEC_BuildStandardAnimTran(xAnimTable*, char**, int32_t*, int32_t, float) {}

// ---- The kind row ----------------------------------------------------------------------

const xBaseKind zNMECommonKind = {
    .name = "Enemy",
    .baseType = BT_ENEMY,
    .size = sizeof(zNMECommon),
    .flags = XKIND_ENTITY | XKIND_NPC,
    // The enemy module sets enemies up and resets them in type order.
    .reset = [](xBase*, xScene*) {},
};

// ---- Free functions ------------------------------------------------------------------


namespace {
zNMECommon* commonOf(xEnt* ent) {
    // Any entity that is not an enemy gives null, and each free function below then answers its
    // own fallback value.
    if (ent == nullptr || zNPC::enemyOf(&ent->base) == nullptr)
        return nullptr;
    return zNMECommonFromEnt(ent);
}
} // namespace

void zNMECommon_FindShadowTexture(NMEShadParms& sp) {
    // The texture is cleared first, so an empty or unknown name leaves it null.
    sp.texture = nullptr;
    if (sp.nam_texture != nullptr && sp.nam_texture[0] != '\0') {
        // Only a texture has an image: an asset of another kind under the name gives none.
        const auto* tex = static_cast<const RwTexture*>(
            xSTFindAssetOfType(xStrHash(sp.nam_texture), xFourCC('R', 'W', 'T', 'X'), nullptr));
        sp.texture = tex != nullptr ? tex->raster : nullptr;
    }
}

float zNMECommon_ShadowOpacity(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    // A non-enemy gets 0.3.
    return nme != nullptr ? nme->shadowStrength : 0.3f;
}

float zNMECommon_ShadowCacheFactor(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->shadowValue2 : 1.5f;
}

float zNMECommon_HealthRatio(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->HealthRatio() : 1.0f;
}

int32_t zNMECommon_SimpleStatus(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    return nme != nullptr ? nme->SimpleStatus() : 0;
}

bool zNMECommon_IsPresent(xEnt* enemy) {
    zNMECommon* nme = commonOf(enemy);
    // A non-enemy counts as present.
    return nme != nullptr ? nme->IsPresent() : true;
}

bool zNMECommon_IsConversation() {
    return NME::GlobalData::isConversation != 0;
}


// ---- Damage ------------------------------------------------------------------------------

void zNMECommon::GiveReward() const {
    // No rewards manager means no reward. Otherwise the reward for the enemy's type is given at
    // the centre of its bound's sphere.
    zRewardsMgr* mgr = globals.player.rewardsMgr;
    if (mgr == nullptr)
        return;
    xSphere s{};
    xBoundGetSphere(s, ent.bound);
    mgr->GiveReward(typeId, s.center);
}

namespace {

// A row of kFixedNone means the amount is used as it stands and no power-up level is read.
constexpr int32_t kFixedNone = -1;

// The row of the damage table each kind reads, or kFixedNone with the fixed amount.
struct dmgRow {
    int32_t row;
    int32_t amount;
};

// Kinds 3 and 13 choose their row by current player: kind 3 reads row 1 for player 0 and row 5
// otherwise, while kind 13 reads row 5 only for player 1. Kinds 4, 6, 17 and 19 are a fixed
// 1000000.
dmgRow dmgRowOf(int32_t kind) {
    switch (kind) {
    case 1: return {7, 0};
    case 2: return {2, 0};
    case 3: return {gCurrentPlayer == 0 ? 1 : 5, 0};
    case 4: return {kFixedNone, 1000000};
    case 5: return {kFixedNone, 0};
    case 6: return {kFixedNone, 1000000};
    case 7: return {kFixedNone, 1};
    case 8: return {8, 0};
    case 9: case 10: case 12: case 14: case 18: case 23: case 24: return {kFixedNone, 1};
    case 11: return {4, 0};
    case 13: return {gCurrentPlayer == 1 ? 5 : 1, 0};
    case 15: return {3, 0};
    case 16: return {kFixedNone, 3};
    case 17: case 19: return {kFixedNone, 1000000};
    case 20: return {6, 0};
    case 22: return {9, 0};
    default: return {0, 0}; // 0, 21 and every other kind
    }
}

// Only these kinds start the hurt slot in Damage.
bool playsHurtSound(int32_t kind) {
    switch (kind) {
    case 2: case 3: case 8: case 11: case 15: case 20: case 22: return true;
    default: return false;
    }
}

constexpr int32_t kHurtSlot = 5;

} // namespace

// Kinds that read the table clamp the player's power-up level for the row to 0 to 3 and report it.
// For example, kind 15 reads row 3, and level 2 gives 7. Fixed kinds leave *level untouched.
int32_t NMEC_DmgAmtForAttack(int32_t kind, int32_t* level) {
    const dmgRow r = dmgRowOf(kind);
    if (r.row == kFixedNone)
        return r.amount;
    int32_t lvl = zEntPlayer_PowerupLevel(r.row);
    // The table has four levels; a level outside them would read past its row.
    lvl = lvl < 0 ? 0 : (lvl > 3 ? 3 : lvl);
    if (level != nullptr)
        *level = lvl;
    return kDamageTable[r.row][lvl];
}

// Each listed type id maps to a variant index from 1 to 7; every other type gives 0.
int32_t NMEVariantIdx(int32_t type) {
    switch (type) {
    case 58: case 67: case 70: case 73: case 76: case 79: case 82: case 85: case 88: case 96:
        return 1;
    case 59: case 68: case 71: case 74: case 77: case 80: case 83: case 86: case 89: case 97:
        return 2;
    case 60: case 69: case 72: case 75: case 78: case 81: case 84: case 87: case 90:
        return 3;
    case 91: return 4;
    case 92: return 5;
    case 93: return 6;
    case 94: return 7;
    default: return 0;
    }
}

NMEMsg zNMECommon::selfMail(int32_t kind, uint32_t dataKind) const {
    // The record starts zeroed and is addressed from and to the enemy itself.
    NMEMsg mail{};
    mail.kind = kind;
    mail.receiver = ent.base.id;
    mail.sender = ent.base.id;
    mail.dataKind = dataKind;
    return mail;
}

void zNMECommon::Damage(int32_t kind, const xBase* attacker, const xVec3* vec, int32_t amount,
                        int32_t level) {
    // These four kinds ignore the no-damage bit, the cooldown and presence.
    const bool always = kind == 4 || kind == 5 || kind == 6 || kind == 13;
    if (!always && ((status & NME_STAT_NODAMAGE) != 0 || timers[0] >= 0.0f || !IsPresent()))
        return;
    // Every accepted hit, including the four forced kinds, restarts the cooldown. For example,
    // with a cooldown of 0.5 and dt 1/30, ordinary hits are refused for about 15 frames.
    timers[0] = (cfg != nullptr ? cfg : &Common::Config::cfg_common)->tym_dmgCoolDown;

    // Built per call: a handler that hurts the enemy again gets a record of its own.
    NMEMsg mail = selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    NMEDamageInfo& d = mail.data.damage;
    d.kind = kind;
    d.attacker = attacker;
    d.vec = vec != nullptr ? *vec : xVec3{0.0f, 0.0f, 0.0f};
    // A negative amount is worked out from the attack kind, and the level argument is then unused.
    // For example, kind 11 with power-up level 2 gives 8 at level 2.
    if (amount < 0) {
        d.level = 0;
        d.amount = NMEC_DmgAmtForAttack(kind, &d.level);
    } else {
        d.amount = amount;
        d.level = level;
    }

    // The hurt sound follows the same rules as playSlot, but only for the kinds playsHurtSound
    // lists and only while globals.cmgr is null.
    if (playsHurtSound(kind) && globals.cmgr == nullptr) {
        NMESndTable* t = zNMESoundTable(soundTable);
        if (t != nullptr) {
            const uint32_t f = t->flags[kHurtSlot];
            const float now = iTimeGetGame();
            const bool onceBusy = (f & NME_SND_ONCE) != 0 && soundHandles[kHurtSlot] != -1;
            if (!onceBusy && t->handles[kHurtSlot] != nullptr && now >= t->tym_next[kHurtSlot]) {
                const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) |
                                      ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
                const bool atPos = (f & NME_SND_ATPOS) != 0 && ent.model != nullptr &&
                                   ent.model->Mat != nullptr;
                soundHandles[kHurtSlot] =
                    xSndMgrPlay(t->handles[kHurtSlot], play, atPos ? &ent.model->Mat->pos : nullptr,
                                nullptr, atPos ? nullptr : &ent, nullptr, nullptr);
                // The slot cannot start again until tym_min has passed in game time.
                t->tym_next[kHurtSlot] = now + t->tym_min[kHurtSlot];
            }
        }
    }
    // The damage reaches the brain only through this queued mail; nothing above changes health.
    zNMEMsg_SendMsg(&mail, this, -1.0f);
}

// ---- Events and mail -----------------------------------------------------------------

int32_t zNMECommon::SysEvent(xBase* from, xBase* to, uint32_t event, const float* params,
                             xParamWidget widget, uint32_t widgetId, int32_t* handled) {
    // Built per call: an event sent while handling one gets a record of its own.
    NMEMsg mail = selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
    NMESysEvent& e = mail.data.sysevent;
    e.result = 1;
    e.handled = 0;
    e.from = from;
    e.to = to;
    e.event = event;
    // params must hold at least four values when given; null gives four zeros.
    for (int i = 0; i < 4; i++)
        e.param[i] = params != nullptr ? params[i] : 0.0f;
    e.widget = widget;
    e.widgetId = widgetId;

    // Straight to the goal, the class and the default, never through the queue.
    zNMEMsg_Deliver(&mail, this);
    if (handled != nullptr)
        *handled = e.handled;
    return e.result;
}

int32_t zNMECommon::DfltHandleMail(NMEMsg* mail) {
    // Only system-event mail has a default; every other kind answers 0.
    if (mail == nullptr || mail->kind != NME_MSG_SYSEVENT)
        return 0;
    return DfltSysEventMail(&mail->data.sysevent);
}

namespace {

xEnt* playerEnt() {
    return globals.player.ent;
}

void setBit(uint32_t& word, uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
}

} // namespace

// The answer is 1 for a known event, including the many that are accepted with no effect, and 0
// for any other event.
int32_t zNMECommon::DfltSysEventMail(NMESysEvent* e) {
    if (e == nullptr)
        return 0;
    // The player is credited as attacker with an amount from the table, so the level argument 1 is
    // unused.
    const auto hitByPlayer = [this](int32_t kind) {
        xEnt* p = playerEnt();
        Damage(kind, p != nullptr ? &p->base : nullptr, nullptr, -1, 1);
    };
    switch (e->event) {
    case 0:
    case 32:
    case 33:
    case 36:
    case 46:
    case 47:
    case 48:
    case 49:
    case 87:
    case 89:
    case 90:
    case 176:
    case 177:
    case 429:
    case 430:
    case 456:
    case 526:
    case 561:
    case 596:
        return 1;
    case 3:
        xEntShow(&ent);
        return 1;
    case 4:
        xEntHide(&ent);
        return 1;
    case 10:
        Reset();
        return 1;
    case 22:
    // Kind 4 is a fixed 1000000 that ignores the cooldown and the no-damage bit.
    case 37:
        Damage(4, e->from, nullptr, -1, 1);
        return 1;
    case 40: setBit(status, NME_STAT_PATROL, true); return 1;
    case 41: setBit(status, NME_STAT_PATROL, false); return 1;
    case 42: setBit(status, NME_STAT_WANDER, true); return 1;
    case 43: setBit(status, NME_STAT_WANDER, false); return 1;
    case 44: setBit(status, NME_STAT_DETECT, true); return 1;
    case 45: setBit(status, NME_STAT_DETECT, false); return 1;
    case 50:
        // With no arguments, Respawn queues a respawn at the asset position on the first follow
        // point.
        Respawn(nullptr, nullptr, nullptr);
        return 1;
    case 58:
        ConvertHitEvent(e);
        return 1;
    case 88:
        if (psyche != nullptr)
            psyche->GoalNone(1, 1);
        return 1;
    case 355: hitByPlayer(3); return 1;
    case 356: hitByPlayer(1); return 1;
    case 357: hitByPlayer(2); return 1;
    case 358: hitByPlayer(15); return 1;
    case 359: hitByPlayer(1); return 1;
    case 360: hitByPlayer(8); return 1;
    case 643: hitByPlayer(20); return 1;
    case 377:
        if (globals.updateMgr != nullptr)
            xUpdateCull_SetDistance(globals.updateMgr, &ent, e->param[0]);
        return 1;
    case 437: fightMode = 2; return 1;
    case 438: fightMode = 0; return 1;
    // These events and 667 restore the modes saved at Init, the same values Common_Reset puts
    // back.
    case 668: fightMode = savedFightMode; return 1;
    case 441:
        Damage(6, e->from, nullptr, -1, 1);
        return 1;
    case 455: {
        xEnt* p = playerEnt();
        // The camera position is passed as the damage vector, not a unit direction as in
        // ConvertHitEvent.
        Damage(11, p != nullptr ? &p->base : nullptr, &globals.camera.mat.pos, -1, 1);
        return 1;
    }
    case 469:
        // Launched only through the callback kept for a shrapnel asset, never through data.
        if (const zNMEShrapnelRow* row = zNMEShrapnelRetrieveShrapnel(typeId)) {
            if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(row->id)) {
                const xVec3 zero{0.0f, 0.0f, 0.0f};
                launch(row->id, ent.model, &zero, nullptr);
            }
        }
        return 1;
    case 472:
        // Reactivation only acts when the enemy is inactive. It restores the masks saved by event
        // 473, clears the saved copies and records the active goal.
        if ((status & NME_STAT_ACTIVE) == 0) {
            status |= NME_STAT_ACTIVE;
            ent.collCheckMask = savedChkBy;
            ent.collPenMask = savedPenBy;
            savedChkBy = 0;
            savedPenBy = 0;
            activationGoal = GIDOfActive();
        }
        return 1;
    case 473:
        // This pairs with event 472: the current masks are saved and then zeroed.
        status &= ~NME_STAT_ACTIVE;
        savedChkBy = ent.collCheckMask;
        savedPenBy = ent.collPenMask;
        ent.collCheckMask = 0;
        ent.collPenMask = 0;
        return 1;
    case 502:
        zNMEMsg_SendMsg(NME_MSG_CHEER, this, -1.0f);
        return 1;
    case 532:
        // Only a light kit: the id is looked up among the light-kit assets.
        zEntEventLightKit(ent.model, e->widgetId);
        return 1;
    case 593:
        // Path cursors move to the widget's move point, or to the first follow point, and
        // timers[1] is set to 1.
        if (auto* nav = static_cast<zNMENavNet*>(Gimme_NavNet())) {
            xBase* w = e->widget.object;
            // Only a move point; anything else is taken as no widget.
            zMovePoint* mp = w != nullptr && w->kind == &zMovePointKind
                                 ? reinterpret_cast<zMovePoint*>(w)
                                 : (nav->owner != nullptr ? nav->owner->MvptFirstFollow()
                                                          : MvptFirstFollow());
            nav->last = mp;
            nav->current = mp;
            nav->next = mp;
            nav->afterNext = mp;
            nav->spline = nullptr;
            nav->splineEnd = 0.0f;
            nav->splineDist = 0.0f;
            timers[1] = 1.0f;
        }
        return 1;
    case 665: detectMode = 2; return 1;
    case 666: detectMode = 0; return 1;
    case 667: detectMode = savedDetectMode; return 1;
    case 736: setBit(status, NME_STAT_NODAMAGE, true); return 1;
    case 737: setBit(status, NME_STAT_NODAMAGE, false); return 1;
    default:
        // Events 308 to 314 are accepted with no effect.
        if (e->event >= 308 && e->event <= 314)
            return 1;
        return 0;
    }
}

namespace {

// The unit vector along d, or false when d is too short to have a direction.
bool direction(xVec3 d, xVec3* out) {
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // NaN fails the first test and infinity the second, so neither yields a direction.
    if (!(len2 > 0.0f) || std::isinf(len2))
        return false;
    const float len = std::sqrt(len2);
    if (len < 0.00001f)
        return false;
    *out = d * (1.0f / len);
    return true;
}

// Without a model matrix, the bound sphere's centre stands in for the position.
xVec3 modelPos(const xEnt& e) {
    if (e.model != nullptr && e.model->Mat != nullptr)
        return e.model->Mat->pos;
    return e.bound.sph.center;
}

} // namespace

void zNMECommon::ConvertHitEvent(NMESysEvent* e) {
    if (e == nullptr)
        return;
    xBase* from = e->from;
    const xVec3 self = modelPos(ent);
    if (from == nullptr) {
        // With no sender, the hit is kind 5 with the amount in param[0], truncated toward zero.
        Damage(5, nullptr, &globals.camera.mat.pos, static_cast<int32_t>(e->param[0]), 1);
        return;
    }
    int32_t kind = 0;
    xVec3 toward{};
    bool have = false;
    switch (from->baseType) {
    case 3: {
        const uint32_t move = zEntPlayer_MoveInfo();
        // The player's move bits choose the kind: 0x08 gives 2, otherwise 0x10 gives 1, and
        // otherwise 3.
        kind = (move & 0x08) != 0 ? 2 : ((move & 0x10) != 0 ? 1 : 3);
        // The player entity of the game record, whatever the sender's record holds.
        if (xEnt* p = playerEnt(); p != nullptr) {
            toward = modelPos(*p);
            have = true;
        }
        break;
    }
    case 48:
        kind = 11;
        toward = {e->param[0], e->param[1], e->param[2]};
        have = true;
        break;
    case 47: {
        const xEntBoulder* bowl = zEntPlayerGetBBowl();
        // The player's bowling boulder gives kind 15; any other object of that type gives kind 14.
        kind = bowl != nullptr && from == &bowl->ent.base ? 15 : 14;
        have = NMEC_pos_ofBase(from, &toward) != 0;
        break;
    }
    default:
        Damage(5, from, &globals.camera.mat.pos, static_cast<int32_t>(e->param[0]), 1);
        return;
    }
    xVec3 dir{};
    // dir points from the enemy toward the hitter. For example, an enemy at the origin and a
    // player at (3, 0, 4) give (0.6, 0, 0.8).
    const bool hasDir = have && direction(toward - self, &dir);
    Damage(kind, from, hasDir ? &dir : nullptr, -1, 1);
}

void zNMECommon::TellMeVisOnOff(xEnt* e) {
    if (e == nullptr || !zNMECommonIsEnemy(e))
        return;
    zNMECommon* nme = zNMECommonFromEnt(e);
    // While hidden, the penetration mask is 0; when visible again, it is rebuilt from
    // ColPenByFlags.
    e->collPenMask = xEntIsVisible(e) ? nme->ColPenByFlags() : 0;
}

int32_t zNMECommon::Respawn(const xVec3* pos, zMovePoint* follow, zMovePoint* target) {
    NMEMsg mail = selfMail(NME_MSG_RESPAWN, NME_DATA_RESPAWN);
    NMERespawnData& r = mail.data.respawn;
    // With no position and no asset, pos stays zero from the zeroed record.
    if (pos != nullptr)
        r.pos = *pos;
    else if (ent.asset != nullptr)
        r.pos = assetVec(ent.asset->pos);
    if (follow != nullptr) {
        r.follow = follow;
        r.target = target;
    } else {
        // Without a follow point, the first follow point is used as both follow and target.
        r.follow = MvptFirstFollow();
        r.target = r.follow;
    }
    r.unused = 0;
    zNMEMsg_SendMsg(&mail, this, -1.0f);
    return 0;
}

int32_t zNMECommon::Common_SimpStat() {
    if (psyche == nullptr)
        return 0;
    const int32_t gid = psyche->GIDOfActive();
    // The active goal id must carry 'N' and 'G' in its top two bytes. The next byte picks a family
    // letter and the low byte a number. For example, bytes 'N', 'G', 'S', 4 answer 3, and any id
    // without the prefix answers 0.
    if (((static_cast<uint32_t>(gid) >> 16) & 0xFFFF) != ((uint32_t('N') << 8) | uint32_t('G')))
        return 0;
    const char fam = static_cast<char>((gid >> 8) & 0xFF);
    const int32_t n = gid & 0xFF;
    auto in = [n](std::initializer_list<int32_t> l) {
        for (int32_t v : l)
            if (v == n)
                return true;
        return false;
    };
    switch (fam) {
    case 'C':
        if (in({2, 3, 6}))
            return 1;
        if (in({4, 5}))
            return 7;
        return 0;
    case 'N':
        if (in({5, 6, 7}))
            return 1;
        if (in({0, 1, 2, 3, 4}))
            return 2;
        return 0;
    case 'S':
        if (in({0, 1}))
            return 1;
        if (n == 4)
            return 3;
        if (n == 3)
            return 4;
        if (in({2, 5, 6, 7}))
            return 7;
        return 0;
    case 'G':
        if (n == 7)
            return 2;
        if (n == 8)
            return 4;
        if (in({5, 6, 9}))
            return 7;
        return 0;
    case 'D':
        return in({0, 1}) ? 2 : 0;
    case 'P':
        return in({0, 1, 2, 3, 4}) ? 6 : 0;
    case 'E':
        if (in({8, 16, 22, 28}))
            return 2;
        if (in({0, 3, 6, 9, 17, 23, 29}))
            return 4;
        if (in({1, 2, 4, 5, 7, 10, 11, 12, 13, 14, 18, 19, 20, 21, 24, 25, 26, 30, 31, 32, 33,
                34}))
            return 7;
        return 0;
    default:
        return 0;
    }
}

// ---- Death, rewards, projectiles, collision and shadows --------------------------------------

namespace Fogger::Cheat {
const float scl_cheat = 0.55f;
}

void zNMEFragCB(zFrag* frag, const zFragAsset* asset) {
    // Only projectile fragments are rescaled.
    if (frag != nullptr && asset != nullptr && asset->type == ZFRAG_PROJECTILE)
        frag->proj.scale = Fogger::Cheat::scl_cheat;
}

namespace {

constexpr int32_t kDeathSlot = 4;
constexpr int32_t kBubbleTrails = 32;
// For example, 1000 vertices give a step of 31, and vertices 0, 31 and so on up to 992 give 33
// trails.
constexpr float kBubbleStep = 0.03125f;
constexpr uint32_t kEventStartRumble = 231;
constexpr int32_t kCheatFogger = 6;
// colls[0] is read as the floor. RunCollision reviews only when results reach past slot 6, and
// Common_Collide scans from here.
constexpr uint8_t kEntityResultsStart = 6;

// Type ids 67 to 69 get the fragment callback when the cheat is on.
bool isFogger(int32_t type) {
    return type >= 67 && type <= 69;
}

// Plays one slot of the enemy's sound table by the common rules: a slot that plays once is
// skipped while its voice lives, a slot without a group or before its next start is
// skipped; placed at the model with NME_SND_ATPOS, else attached.
void playSlot(zNMECommon& nme, int32_t slot) {
    NMESndTable* t = zNMESoundTable(nme.soundTable);
    if (t == nullptr)
        return;
    const uint32_t f = t->flags[slot];
    const float now = iTimeGetGame();
    if ((f & NME_SND_ONCE) != 0 && nme.soundHandles[slot] != -1)
        return;
    if (t->handles[slot] == nullptr || now < t->tym_next[slot])
        return;
    const uint32_t play = ((f & NME_SND_ATPOS) ? 0u : 2u) | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
    xEnt& ent = nme.ent;
    const bool atPos = (f & NME_SND_ATPOS) != 0 && ent.model != nullptr && ent.model->Mat != nullptr;
    nme.soundHandles[slot] = xSndMgrPlay(t->handles[slot], play, atPos ? &ent.model->Mat->pos : nullptr,
                                         nullptr, atPos ? nullptr : &ent, nullptr, nullptr);
    t->tym_next[slot] = now + t->tym_min[slot];
}

void spawnBubbles(xEnt& ent) {
    xModelInstance* model = ent.model;
    if (model == nullptr || model->Atomic == nullptr)
        return;
    // A pre-instanced model gets 32 trails at random points on its bound sphere; other models are
    // sampled by vertex.
    if (xModelIsPreinstanced(model)) {
        xSphere s{};
        xBoundGetSphere(s, ent.bound);
        for (int32_t i = 0; i < kBubbleTrails; i++) {
            xVec3 p{};
            xSphereRandomPointOnSphere(s, p);
            zFX_SpawnBubbleTrail(&p, 3);
        }
        return;
    }
    if (model->Mat == nullptr)
        return;
    const uint32_t n = iModelVertCount(model->Atomic);
    if (n < 1)
        return;
    uint32_t step = static_cast<uint32_t>(static_cast<float>(n) * kBubbleStep);
    if (step < 1)
        step = 1;
    for (uint32_t i = 0; i < n; i += step) {
        xVec3 p{};
        // The count is the geometry's own: a vertex past it is never evaluated.
        if (iModelVertEval(model->Atomic, i, 1, reinterpret_cast<RwMatrix*>(model->Mat), nullptr,
                           &p) == 1)
            zFX_SpawnBubbleTrail(&p, 3);
    }
}

} // namespace

void zNMECommon::DeathFXKick() {
    // Shrapnel: the launch goes only through the shrapnel service's callback for a shrapnel
    // asset, never through bytes of whatever asset the parameter named.
    uint32_t shrapId = shrapnel != nullptr ? shrapnelId : 0u;
    // With no asset from the "Shrapnel" parameter, the row kept for the enemy's type is used.
    if (shrapId == 0)
        if (const zNMEShrapnelRow* row = zNMEShrapnelRetrieveShrapnel(typeId))
            shrapId = row->id;
    if (shrapId != 0) {
        if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(shrapId)) {
            const xVec3 zero{0.0f, 0.0f, 0.0f};
            const zFragCB cb =
                zUICustomExtrasManager::IsCheatEnabled(kCheatFogger) && isFogger(typeId)
                    ? zNMEFragCB
                    : nullptr;
            launch(shrapId, ent.model, &zero, cb);
        }
    }

    // The death sound is skipped while globals.cmgr is set, as the hurt sound in Damage is.
    if (globals.cmgr == nullptr)
        playSlot(*this, kDeathSlot);

    spawnBubbles(ent);

    xBase* rumble = zNMERumbleFind(typeId);
    if (rumble != nullptr) {
        // A spherical emitter is first moved to the enemy, then started through an event carrying
        // the active pad.
        if (rumble->kind == &xRumbleSphericalEmitterKind && ent.model != nullptr &&
            ent.model->Mat != nullptr)
            reinterpret_cast<xRumble::sphericalEmitter*>(rumble)->UpdatePosition(ent.model->Mat->pos);
        const float params[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
        zEntEvent(nullptr, 0, rumble, kEventStartRumble, params, xParamWidget{}, 0,
                  FORCE_EVENT_ALWAYS);
    }
}

int32_t zNMECommon::LaunchProjectile(int32_t type, float speed, float minRange, const xVec3* start,
                                     float maxLead, float aimHeight, float lobA, float lobB) {
    // The result is 1 when a projectile is launched and 0 when no hazard is free or its type fails
    // to configure.
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return 0;
    if (haz->ConfigHelper(type) == 0) {
        // Given back at once: nothing of a failed launch stays in the pool.
        haz->Discard();
        return 0;
    }
    haz->owner = &ent.base;
    // lobA, when positive, sets the first type value and the radius; lobB sets the second only
    // alongside it.
    if (lobA > 0.0f) {
        haz->typdata.kindF[0] = lobA;
        if (lobB > 0.0f)
            haz->typdata.kindF[1] = lobB;
        haz->typdata.radius = lobA;
    }
    // A speed of 0 or less would divide by 0: it flies as the slowest lead speed.
    if (!(speed > 0.0f))
        speed = 0.25f;

    xMat4x3* mat = ent.model != nullptr ? ent.model->Mat : nullptr;
    const xVec3 self = mat != nullptr ? mat->pos : ent.bound.sph.center;
    const xVec3 at = mat != nullptr ? mat->at : xVec3{0.0f, 0.0f, 1.0f};
    const xVec3* pp = playerPos();
    const xVec3 player = pp != nullptr ? *pp : self;

    const float dist = (player - self).length();
    // For example, distance 20 at speed 10 leads by 2, which a maxLead of 1.5 cuts to 1.5.
    float lead = dist / (speed > 0.25f ? speed : 0.25f);
    if (lead > maxLead)
        lead = maxLead;
    xVec3 predicted = player;
    zEntPlayer_PredictPos(&predicted, lead, 1.0f, 1);
    auto flatSq = [&self](const xVec3& p) {
        const float dx = p.x - self.x, dz = p.z - self.z;
        return dx * dx + dz * dz;
    };
    // Whichever is nearer in flat distance is kept, so the prediction never carries the aim
    // farther away.
    xVec3 target = flatSq(predicted) > flatSq(player) ? player : predicted;
    target.y += aimHeight;

    xVec3 h = target - self;
    h.y = 0.0f;
    const float len = h.length();
    xVec3 landing;
    float range;
    if (len < 0.00001f) {
        landing = self + at * minRange;
        range = minRange;
    } else {
        h = h * (1.0f / len);
        // A target nearer than minRange, or more than about 66 degrees off the enemy's facing (dot
        // below 0.4), lands at minRange in its direction.
        if (len < minRange || xVec3Dot(&h, &at) < 0.4f) {
            landing = self + h * minRange;
            range = minRange;
        } else {
            landing = target;
            range = len;
        }
    }
    // The record's target point.
    HAZLobber::TargetSet(haz, landing);
    // For example, a range of 12 at speed 8 lives 1.5; a range of 1 would give 0.125 and is raised
    // to 0.25.
    float life = range / speed;
    if (life < 0.25f)
        life = 0.25f;
    haz->life = life;
    haz->remaining = life;
    if (start != nullptr)
        haz->PosSet(start);
    haz->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME | 0x10;
    return 1;
}

// The answer is 1 when the way is clear, when the first hit is beyond dist, or when the hit is the
// target, and 0 otherwise. Null pos or scene also gives 1. The shared static result is used when
// coll is null.
int32_t zNMECommon::HaveLOSToPos(const xVec3* pos, float dist, xScene* scene,
                                 const xBase* target, xCollis* coll) {
    static xCollis local;
    if (coll == nullptr) {
        local = xCollis{};
        local.flags = 0x1F00;
        coll = &local;
    }
    if (pos == nullptr || scene == nullptr)
        return 1;
    xSphere s{};
    xBoundGetSphere(s, ent.bound);
    const xVec3 origin = s.center;
    // The enemy's own sphere or box leaves the ray's way for the test.
    constexpr float kAway = 1000000.0f;
    const uint8_t bt = ent.bound.type;
    // The bound must be moved back after the ray test, in the same order, or the enemy stays a
    // million units below its place.
    if (bt == XBOUND_TYPE_SPHERE)
        ent.bound.sph.center.y -= kAway;
    else if (bt == XBOUND_TYPE_BOX)
        ent.bound.box.center.y -= kAway;

    xVec3 d = *pos - origin;
    const float len = d.length();
    xRay3 ray{};
    ray.origin = origin;
    // A zero-length offset casts straight up.
    ray.dir = len > 0.00001f ? d * (1.0f / len) : xVec3{0.0f, 1.0f, 0.0f};
    ray.min_t = 0.0f;
    ray.max_t = dist;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    xRayHitsScene(scene, &ray, coll);

    if (bt == XBOUND_TYPE_SPHERE)
        ent.bound.sph.center.y += kAway;
    else if (bt == XBOUND_TYPE_BOX)
        ent.bound.box.center.y += kAway;

    if ((coll->flags & XCOLLIS_HIT) == 0 || coll->dist > dist)
        return 1;
    return target != nullptr && coll->oid == target->id ? 1 : 0;
}

void zNMECommon::RunCollision(float dt) {
    xEntCollis results{};
    results.chk_flags = colChk;
    results.pen_flags = colPen;
    // ent.collis points at the stack record only for this call and is nulled at the end.
    ent.collis = &results;
    // Outside a scene there is nothing to collide with.
    if (globals.sceneCur != nullptr)
        xEntCollide(&ent, globals.sceneCur, dt);
    if (results.next_slot > kEntityResultsStart) {
        int32_t done = 0;
        xGoal* goal = psyche != nullptr ? psyche->GetCurGoal() : nullptr;
        if (goal != nullptr) {
            auto* g = static_cast<zNMEGoalCommon*>(goal);
            // A goal with bit 0x1 of flg_review reviews first; a non-zero answer skips
            // CollideReview.
            if ((g->flg_review & 0x1) != 0)
                done = g->CollReview(nullptr);
        }
        if (done == 0)
            CollideReview();
    }
    ent.collis = nullptr;
}

// ent.collis is set only during RunCollision, so outside it this returns 0 at once. The answer is
// 0 in every case.
int32_t zNMECommon::Common_Collide() {
    xEntCollis* c = ent.collis;
    if (c == nullptr)
        return 0;
    const xCollis& floor = c->colls[0];
    const bool onFloor = (floor.flags & XCOLLIS_HIT) != 0;
    // A flat mover that loses the floor loses its collision mark.
    if (!onFloor && (flg_move & 0x2) != 0)
        collisionMark = -1;

    if (auto* drv = static_cast<zNMEDriver*>(driveData)) {
        xEnt* carrier = onFloor ? floor.optr : nullptr;
        // Only an entity platform under the enemy becomes its carrier. A new carrier gets 0.4
        // grace and a snapshot of its matrix.
        if (carrier != nullptr && carrier->base.baseType == BT_PLATFORM &&
            carrier->base.kind != nullptr && (carrier->base.kind->flags & XKIND_ENTITY) != 0) {
            if (drv->driver != carrier) {
                drv->driver = carrier;
                drv->tmr_grace = 0.4f;
                if (carrier->model != nullptr && carrier->model->Mat != nullptr)
                    drv->mat_last = *carrier->model->Mat;
            }
            drv->flags |= NME_DRIVE_TOUCHING;
        } else if (drv->driver != nullptr) {
            drv->flags &= static_cast<uint8_t>(~NME_DRIVE_TOUCHING);
            // On leaving, the touching bit is cleared but the carrier is kept while the grace
            // timer is 0 or more; it is not counted down here.
            if (drv->tmr_grace < 0.0f) {
                drv->driver = nullptr;
                drv->tmr_grace = -1.0f;
            }
        }
    }

    // At most 18 result slots are scanned.
    const uint8_t end = c->next_slot < 18 ? c->next_slot : 18;
    for (uint8_t i = kEntityResultsStart; i < end; i++) {
        const xCollis& r = c->colls[i];
        bool lethal = false;
        if (const xSurface* surf = zSurfaceGetSurface(&r); surf != nullptr &&
                                                          zSurfaceGetDamageType(surf) != 0)
            lethal = true;
        float depth = 0.0f;
        if (!lethal && r.optr != nullptr && zGooIs(r.optr, depth, 0) != 0)
            lethal = true;
        // A damaging surface or goo deals kind 17, a fixed 1000000, at most once per call.
        if (lethal) {
            Damage(17, nullptr, nullptr, -1, 1);
            break;
        }
    }
    return 0;
}

namespace {

constexpr float kShadowFull = 0.35f;
constexpr float kShadowFadeSq = 1225.0f; // 35 units
constexpr float kSimpleShadowDepth = 10.0f;
constexpr float kPooledShadowTolerance = 0.25f;

float camDistSq(const zNMECommon& nme) {
    const xEnt& e = nme.ent;
    const xVec3 p = e.model != nullptr && e.model->Mat != nullptr ? e.model->Mat->pos
                                                                   : e.bound.sph.center;
    const xVec3 d = p - globals.camera.mat.pos;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void giveBackEntShadow(zNMECommon& nme) {
    for (int32_t i = 0; i < NMEC_ENTSHADOW_COUNT; i++)
        if (nme.ent.shadow == &g_entShads[i])
            g_entShadsInUseFlags[i] = 0;
    nme.ent.shadow = nullptr;
    nme.shadowStrength = 0.0f;
}

void giveBackSimpShadow(zNMECommon& nme) {
    if (nme.ent.simpShadow != nullptr)
        NMEC_SimpShadowCacheRelease(nme.ent.simpShadow);
    nme.ent.simpShadow = nullptr;
}

} // namespace

void zNMECommon::ShadStufUpdate() {
    if ((flg_shadow & 0x2) != 0)
        ShadChkStatus();
    if (ent.simpShadow == nullptr && ent.shadow == nullptr)
        return;
    // For example, a camera 17.5 away gives 306.25 / 1225 = 0.25, a strength of 0.2625 and an
    // alpha of 66.
    float k = camDistSq(*this) / kShadowFadeSq;
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    shadowStrength = kShadowFull * (1.0f - k);
    xMat4x3* mat = ent.model != nullptr ? ent.model->Mat : nullptr;
    if (xShadowSimpleCache* cache = ent.simpShadow) {
        float a = 255.0f * shadowStrength;
        a = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
        cache->alpha = static_cast<uint8_t>(a);
        // The simple shadow is drawn only when there is no full shadow, the enemy is visible and
        // alpha is above 0.
        if (cache->alpha > 0 && ent.shadow == nullptr && xEntIsVisible(&ent) && mat != nullptr)
            xShadowSimple_Add_Expert(cache, mat, cache->alpha,
                                     shadParms != nullptr ? shadParms->siz_shadow : 2.0f,
                                     kSimpleShadowDepth, 1.0f);
    }
    if (ent.shadow != nullptr && mat != nullptr)
        ent.shadow->pos = mat->pos + kShadowOffset;
}

// Beyond dst_far both shadows go back. Within dst_far a simple shadow is reserved. At dst_near or
// beyond, the full shadow goes back. Nearer still, the first free pool entry is taken, and with
// none free the strength is 0.
void zNMECommon::ShadChkStatus() {
    const NMEShadParms& p = shadParms != nullptr ? *shadParms : Common::Config::cfg_shadparm_common;
    const float d2 = camDistSq(*this);
    if (d2 > p.dst_far * p.dst_far) {
        giveBackSimpShadow(*this);
        giveBackEntShadow(*this);
        return;
    }
    if (ent.simpShadow == nullptr) {
        ent.simpShadow = NMEC_SimpShadowCacheReserve();
        if (xShadowSimpleCache* c = ent.simpShadow) {
            // The reservation marked it 11; the initialisation starts it afresh (collide at
            // once, oriented) with the class's texture. Then a quarter unit's tolerance and
            // the class's size.
            xShadowSimple_CacheInit_Expert(c, p.texture, 0);
            c->moveTolerance = kPooledShadowTolerance;
            c->rememberedSize = p.siz_shadow;
        }
    }
    if (d2 >= p.dst_near * p.dst_near) {
        giveBackEntShadow(*this);
        return;
    }
    if (ent.shadow != nullptr)
        return;
    for (int32_t i = 0; i < NMEC_ENTSHADOW_COUNT; i++) {
        if (g_entShadsInUseFlags[i] != 0)
            continue;
        g_entShadsInUseFlags[i] = 1;
        xEntShadow& s = g_entShads[i];
        s = xEntShadow{};
        s.pos = (ent.asset != nullptr ? assetVec(ent.asset->pos) : xVec3{}) + kShadowOffset;
        s.dir = kSunRays;
        // Bit 0x80 is set and bit 0x40 cleared on the zeroed shadow, as Common_Init sets 0x80.
        s.word = (s.word | 0x80) & ~0x40u;
        s.castDistance = 10.0f;
        s.radius[0] = 10.5f;
        s.radius[1] = 1.5f;
        ent.shadow = &s;
        shadowStrength = 0.25f;
        return;
    }
    shadowStrength = 0.0f;
}

// Only an enemy with pooled shadows gives them back.
void zNMECommon::ShadStufIAmDead() {
    if ((flg_shadow & 0x2) == 0)
        return;
    giveBackSimpShadow(*this);
    giveBackEntShadow(*this);
}

// Unlike ShadStufIAmDead, this returns nothing to the pools: it only forgets the pointers.
void zNMECommon::ShadDropPooled() {
    if ((flg_shadow & 0x2) == 0)
        return;
    ent.simpShadow = nullptr;
    ent.shadow = nullptr;
    shadowStrength = 0.0f;
}

int32_t zNMECommon_MaxShadowNeededLater() {
    st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
    if (list == nullptr)
        return 0;
    int32_t pooled = 0;
    int32_t own = 0;
    for (int32_t i = 0; i < list->cnt; i++) {
        // Each list entry is cast to zNMECommon and asked how it gets its shadows.
        auto* nme = static_cast<zNMECommon*>(static_cast<zNPC::base*>(list->list[i]));
        if (nme == nullptr)
            continue;
        if ((nme->WannaPoolShadow() & 0x2) != 0)
            pooled++;
        else if (nme->Gimme_ShadowData() != nullptr)
            own++;
    }
    // Pooled enemies count two each, capped at 20, and enemies with their own shadow count one.
    // For example, 4 pooled and 3 own give 11.
    return (2 * pooled < 20 ? 2 * pooled : 20) + own;
}
