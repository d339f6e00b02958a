/*
 * Gives every robot kind its shared behaviour. The scene hooks count the robots that Init
 * registers and, only when there are some, look up the spawn ribbon's texture. Init reads optional
 * words from the robot's enemy record to decide on drive data, and MvptFirstFollow reads the same
 * record. Reset restores vulnerability, stun, hit points and the brain's safe goal after the
 * common reset. StdTyp_Process runs the frame in a fixed order: brain, kind move, driver,
 * throttled collision on a temporary frame, then shadows, timers and the dazed effect.
 */
#include "game/enemy/zNMEStandard.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/zNMEDriver.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <new>

namespace {

// Words of a robot's enemy record after the entity asset: the first move point to follow
// and the flags (bit 0x2: the robot rides what it stands on). A record too short to hold
// them (its fixed part ends before, the links follow) has neither.
constexpr uint32_t kRecFirstFollow = 96;
// The flags word occupies bytes 104 to 107, so a record needs 108 bytes ahead of its links.
constexpr uint32_t kRecFlags = 104;
constexpr uint32_t kRecNeeded = 108;
constexpr uint32_t kRecDriveFlag = 0x2;

// Radius of the death notice, in world units.
constexpr float kDeathNoticeRadius = 20.0f;
// This is 20 squared, so it can be compared with a squared distance without a square root.
constexpr float kAdoptDistSq = 400.0f;

// The goals a yell may spook a robot from.
constexpr int32_t kAllowSpook[] = {
    NME_GOAL_IDLE,        NME_GOAL_PATROL,      NME_GOAL_WANDER,      NMEGoalID('E', 8),
    NMEGoalID('E', 16),   NMEGoalID('E', 22),   NMEGoalID('E', 28),
};

// A random fraction from 0 to 1, for example 0.5 from 2^31.
float rand01() {
    return static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f);
}

} // namespace

namespace Standard::Config {
const Values cfg_standard = {{0.25f, 15.0f, 15.0f}};
} // namespace Standard::Config

namespace Standard::GlobalData {
int32_t cnt_numStdNME = 0;
} // namespace Standard::GlobalData

const char* const g_strz_stananim[NME_STAN_ANIM_COUNT] = {
    "Unknown",     "Idle",          "Move",          "Idle_Alert",    "Move_Alert",
    "Flee",        "Panic",         "Scare_Loop",    "Scare_Done",    "Spook_Loop",
    "Notice",      "Taunt",         "Victory",       "Damage",        "Defeat",
    "Pray",        "Attack",        "Attack_Prep",   "Attack_Loop",   "Attack_Done",
    "Stun_Prep",   "Stun_Loop",     "Stun_Pickup",   "Stun_Carry",    "Toss_Prep",
    "Toss_Loop",   "Spin_Prep",     "Spin_Loop",     "Spin_Throw",    "PopUp",
    "PopDown",     "Deflect_Prep",  "Deflect_Loop",  "Deflect_Done",  "BombLeft_Prep",
    "BombLeft_Loop", "BombLeft_Done", "BombRight_Prep", "BombRight_Loop", "BombRight_Done",
};
// Holds zeros until zNMEStandard_HashAnimNames fills it.
uint32_t g_hash_stananim[NME_STAN_ANIM_COUNT];

void zNMEStandard_HashAnimNames() {
    for (int32_t i = 0; i < NME_STAN_ANIM_COUNT; i++)
        g_hash_stananim[i] = xStrHash(g_strz_stananim[i]);
}

// Each scene counts its robots from zero, and ScenePostInit reads the total.
void zNMEStandard_ScenePrepare() {
    Standard::GlobalData::cnt_numStdNME = 0;
}

void zNMEStandard_ScenePostInit() {
    // A scene without robots keeps no texture of the scene before: its pack is gone.
    Spawn::Ribbon::rib_emerge.raster = nullptr;
    // The raster is cleared before the count test, so a scene without robots keeps no stale
    // pointer.
    if (Standard::GlobalData::cnt_numStdNME < 1)
        return;
    // Found by its asset type: bytes of another kind bearing the name are no texture.
    const char* name = Spawn::Ribbon::nam_texture;
    const auto* tex = static_cast<const RwTexture*>(
        name != nullptr && name[0] != '\0'
            ? xSTFindAssetOfType(xStrHash(name), xFourCC('R', 'W', 'T', 'X'), nullptr)
            : nullptr);
    // A null or empty name, or a missing texture, leaves the raster null.
    Spawn::Ribbon::rib_emerge.raster = tex != nullptr ? tex->raster : nullptr;
}

xAnimTable* zNMEStandard::CreateAnimTable(xAnimTable* table) {
    if (table == nullptr)
        table = xAnimTableNew("zNMEStandard", 0);
    // A failed table creation returns null.
    if (table == nullptr)
        return nullptr;
    // Both states are created with the same arguments.
    for (const char* name : {"Idle", "Move"})
        xAnimTableNewState(table, name, 0x10, 1, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    return table;
}

void zNMEStandard::Init(xEntAsset* asset) {
    // The robot is counted before anything can fail.
    Standard::GlobalData::cnt_numStdNME++;
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    // Each link takes 32 bytes after the enemy words. For example, 2 links take 64 bytes, so the
    // record must be at least 172 bytes.
    const uint32_t links = 32u * (asset != nullptr ? asset->base.linkCount : 0u);
    // The first comparison keeps the unsigned subtraction from wrapping.
    const bool hasWords = dynAssetSize >= links && dynAssetSize - links >= kRecNeeded;
    if (hasWords && (rec.u32(kRecFlags) & kRecDriveFlag) != 0) {
        void* mem = xMemAlloc(gActiveHeap, sizeof(zNMEDriver), 0);
        // A failed allocation leaves the robot without drive data. Otherwise the driver is
        // constructed in the heap memory.
        if (mem != nullptr)
            driveRecord = new (mem) zNMEDriver();
    }
    zNMECommon::Init(asset);
    navnet.owner = this;
    // The starting state is the one Common_Init saved for Reset; the entity flag 0x40 that
    // the wrapper's init set is cleared again.
    ent.flags &= static_cast<uint8_t>(~0x40);
}

void zNMEStandard::PostInit() {
    if (psyche != nullptr)
        if (auto* wound = dynamic_cast<zNMEGoalWound*>(psyche->FindGoal(NME_GOAL_WOUND)))
            wound->blur.create();
}

void zNMEStandard::Setup() {
    const char* name = nullptr;
    // A missing parameter leaves the name null, so the ID is 0 and there is no asset.
    get_parameter("Shrapnel", &name, nullptr);
    shrapnelId = name != nullptr ? xStrHash(name) : 0u;
    shrapnel = name != nullptr ? xSTFindAsset(shrapnelId, nullptr) : nullptr;
    bool bucket = true;
    // The value defaults to true when the parameter is absent.
    get_parameter("IsBucketHead", &bucket, true);
    bucketHead = bucket;
}

void zNMEStandard::CreateConfig(const char*) {
    // The name is ignored: every robot shares the same three configs.
    cfg = &Common::Config::cfg_common;
    shadParms = &Common::Config::cfg_shadparm_common;
    cfgStandard = &Standard::Config::cfg_standard;
}

uint32_t zNMEStandard::AnimPick(int32_t, en_npcgspot, xGoal*) {
    return xStrHash("Idle");
}

void zNMEStandard::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    // Goals are only registered between BrainBegin and BrainEnd.
    psyche->BrainBegin();
    for (int32_t id : {NME_GOAL_IDLE, NME_GOAL_WANDER, NME_GOAL_PATROL})
        psyche->AddGoal(id, nullptr);
    psyche->BrainEnd();
    // Reset returns the brain to this goal.
    psyche->gid_safegoal = NME_GOAL_IDLE;
}

void zNMEStandard::Reset() {
    // The common reset runs first, and the robot fields below then override it. One hit point
    // makes IsAlive true.
    Common_Reset();
    flg_vuln = DfltVulnFlags();
    stunTime = 0.0f;
    dazedFX = nullptr;
    hitPoints = 1;
    spd_move = 0.0f;
    // The brain starts over on its safe goal.
    if (psyche != nullptr && psyche->gid_safegoal != 0)
        psyche->GoalSet(psyche->gid_safegoal, 0);
}

zMovePoint* zNMEStandard::MvptFirstFollow() {
    const xAssetView rec(const_cast<void*>(dynAsset), dynAssetSize);
    const uint32_t links = 32u * ent.base.linkCount;
    // This is the same size test as Init, with the link count taken from the entity. An ID of 0
    // means no move point.
    if (dynAssetSize < links || dynAssetSize - links < kRecNeeded)
        return nullptr;
    const uint32_t id = rec.u32(kRecFirstFollow);
    return id != 0 ? zMovePoint_From_xAssetID(id) : nullptr;
}

bool zNMEStandard::IsVulnerable(int32_t kind) const {
    // Without the any-vulnerability flag, no damage kind hurts the robot.
    if ((flg_vuln & NME_VULN_ANY) == 0)
        return false;
    uint32_t bit = 0;
    switch (kind) {
    case 1:
        // Kind 1 hurts whenever gCurrentPlayer is nonzero, and otherwise depends on its bit.
        if (gCurrentPlayer != 0)
            return true;
        bit = 0x40000;
        break;
    case 2: bit = 0x20000; break;
    case 7:
    // Some kinds share a bit: 7 and 12, 16 and 23, and 17 and 19.
    case 12: bit = 0x8; break;
    case 8: bit = 0x4; break;
    case 10: bit = 0x1000000; break;
    case 11: bit = 0x80000; break;
    case 14: bit = 0x200000; break;
    case 15: bit = 0x100000; break;
    case 16:
    case 23: bit = 0x2; break;
    case 17:
    case 19: bit = 0x10; break;
    case 18: bit = 0x400000; break;
    case 20: bit = 0x40000000; break;
    // Unlisted kinds hurt once the any-flag test passes. With flags 0xFFFFFFF7, bit 0x8 is clear,
    // so kinds 7 and 12 return false.
    default: return true;
    }
    return (flg_vuln & bit) != 0;
}

int32_t zNMEStandard::SetCarryState(int32_t state) {
    // Without a current goal, every state returns 0, including the query in state 4.
    if (psyche == nullptr || psyche->GetCurGoal() == nullptr)
        return 0;
    switch (state) {
    case 0:
        psyche->GoalSet(NME_GOAL_AFTERLIFE, 1);
        return 0;
    case 1:
        psyche->GoalSwap(NME_GOAL_CARRY, 1);
        return 1;
    case 2:
        psyche->GoalSwap(NME_GOAL_TWIRL, 1);
        return 0;
    case 3:
        psyche->GoalSwap(NME_GOAL_THROW, 1);
        return 0;
    case 4:
        // State 4 changes nothing and reports whether the robot is carriable and in the stunned
        // goal.
        return (flg_vuln & NME_VULN_CARRIABLE) != 0 &&
                       psyche->GIDOfActive() == NME_GOAL_STUNNED
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

void zNMEStandard::Boo(const zNMECommon*) {
    if (psyche == nullptr)
        return;
    const int32_t active = psyche->GIDOfActive();
    bool allowed = false;
    // The active goal is matched against the whole allow list.
    for (int32_t id : kAllowSpook)
        allowed = allowed || id == active;
    // A robot whose brain lacks the spooked goal is not spooked.
    if (allowed && psyche->HasGoal(NME_GOAL_SPOOKED) != nullptr)
        psyche->GoalSet(NME_GOAL_SPOOKED, 1);
}

void zNMEStandard::DuploOwner(zNMECommon* owner) {
    // The spawner is remembered even when it is null or the positions are missing.
    spawner = owner;
    if (owner == nullptr || owner->ent.asset == nullptr || ent.asset == nullptr)
        return;
    be<float>* mine = ent.asset->pos;
    const be<float>* theirs = owner->ent.asset->pos;
    float d2 = 0.0f;
    for (int i = 0; i < 3; i++) {
        const float d = theirs[i].get() - mine[i].get();
        d2 += d * d;
    }
    // Within 20 units, the robot's asset position is kept.
    if (d2 <= kAdoptDistSq)
        return;
    for (int i = 0; i < 3; i++)
        mine[i] = theirs[i].get() + (10.0f * 2.0f * (rand01() - 0.5f) + 0.25f);
}

void zNMEStandard::DieTheGoodDeath() {
    // The short notice is dropped while another one is being delivered.
    zNMEMsg_AreaNotify(this, NME_MSG_ROBOT_DIED, kDeathNoticeRadius, NME_AREA_ROBOTS, 0);
    SetPlayerKillsVillainTimer(4.0f);
    DeathFXKick();
}

void zNMEStandard::WoundedInput(int32_t goal, NMEDamageInfo* info) {
    if (goal != NME_GOAL_WOUND || psyche == nullptr)
        return;
    if (auto* wound = dynamic_cast<zNMEGoalWound*>(psyche->FindGoal(NME_GOAL_WOUND)))
        wound->InputInfo(info);
}

void zNMEStandard::DazedFXUpdate(float) {
    zNMEStandard_DazedFXUpdate(this);
}

int32_t zNMEStandard::StdTyp_CollideReview() {
    return Common_Collide();
}

void zNMEStandard::StdTyp_Process(float dt) {
    xMat4x3* mat = ent.model != nullptr ? ent.model->Mat : nullptr;
    xMat4x3 before = {};
    // The matrix before the brain step becomes the collision frame's previous transform.
    if (mat != nullptr)
        before = *mat;
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Type_AddYourMove(dt);
    // The driver moves the matrix after the kind's own move.
    if (driveRecord != nullptr && mat != nullptr)
        driveRecord->VroomVroom(dt, mat);

    // The collision throttle works like this: ColFreqReset returns N, then the mark counts down to
    // -1. For example, N = 3 gives a collision every 5th frame. The countdown also runs while
    // colChk is 0.
    if (colChk != 0 && collisionMark < 0) {
        xEntFrame frame = {};
        xEntFrame* was = ent.frame;
        frame.prevTransform = before;
        if (mat != nullptr)
            frame.transform = *mat;
        // The stack frame is installed only for the collision and then restored, since it goes out
        // of scope. Only the position is copied back to the matrix.
        ent.frame = &frame;
        RunCollision(dt);
        collisionMark = ColFreqReset();
        if (mat != nullptr)
            mat->pos = frame.transform.pos;
        ent.frame = was;
    } else {
        collisionMark--;
    }

    // A dead robot skips the timers. Its shadows are handled only when flag 0x2 is set.
    if (IsAlive()) {
        ShadStufUpdate();
        Common_TimerUpd(dt);
    } else if ((flg_shadow & 0x2) != 0) {
        // A dead robot gives its pooled shadows back.
        if (ent.shadow != nullptr)
            shadowFade = 0.0f;
        ShadStufIAmDead();
    }
    // The dazed effect is updated only while one exists, and Reset clears it.
    if (dazedFX != nullptr)
        DazedFXUpdate(dt);
}
