/*
 * Runs the first Korvish fight: a boss with a bat entity that copies his pose, in stages drawn
 * from a six-entry table. Init and InitFight build the config, boss camera, leap trail and voice
 * lines, and SelfSetup registers seven goals. Setup and Reset link the bat, the evade group and
 * the first evade point, then hand the fight to the shared Korvish helpers. Each frame Battle
 * reads VisionTarget and chooses a taunt, an evade leap along a parabola to a point from
 * PickEvade, or an attack that throws golf bombs. AnimStartBoth starts every boss animation and
 * has the bat follow it.
 */
#include "game/boss/zNMEKorvish.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/util/xAssetView.h"
#include "core/str/xString.h"
#include "game/boss/zKorvishShared.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cmath>
#include <initializer_list>

using namespace KorvishShared;

// ---- tuning -------------------------------------------------------------------------------

namespace Korvish::Config {
const NMECfgCommon cfg_common_Korvish = {-1.0f, {10.0f, -5.0f, 1.0f, 3.0f, 0.1f, 6.2831855f}};
const Stage cfg_junkyard_s1 = {16,   9.5f, 10.0f, 9980.0f, 9985.0f, 9990.0f, 9995.0f,
                               9.0f, 1,    0.95f, 0.0f,    3.0f,    16.0f,   3};
const Stage cfg_junkyard_s2 = {16,    10.0f, 12.5f, 9980.0f, 9985.0f, 9990.0f, 9995.0f,
                               12.0f, 1,     0.95f, 0.0f,    2.0f,    12.0f,   2};
const Stage cfg_junkyard_s3 = {16,    10.0f, 14.5f, 9980.0f, 9985.0f, 9990.0f, 9995.0f,
                               15.0f, 1,     0.95f, 3.0f,    1.5f,    8.0f,    1};
// Indexed by stage number. Indexes 2, 3 and 4 are the fighting stages and get s1, s2 and s3.
// Indexes 0, 1 and 5 get s1, so stageCfg is never null once CreateConfig has run.
const Stage* const cfg_junkStages[6] = {&cfg_junkyard_s1, &cfg_junkyard_s1, &cfg_junkyard_s1,
                                        &cfg_junkyard_s2, &cfg_junkyard_s3, &cfg_junkyard_s1};
} // namespace Korvish::Config

namespace Korvish::GlobalData {
// Read only by VisionTarget. Zero here turns off both the "evade due" answer and the too-close
// check.
int32_t allowEvasion = 1;
// Gates only the too-close evade in VisionTarget, and only while allowEvasion is also set.
int32_t useTooCloseEvasion = 1;
// When zero, VisionTarget skips the near and mid facing ratings (0, 1, 3) and gives only 4, 5 or
// 8.
int32_t lifeIsWar = 1;
} // namespace Korvish::GlobalData

namespace Korvish::Camera {
const float cfg_bossCam[15] = {6.0f, 3.5f,  2.0f,  1.2f,  6.2f,  -1.0f, 1.0f, 0.2f,
                               1.5f, 10.0f, 10.0f, 10.0f, 15.0f, 50.0f, -0.2f};
}
namespace Korvish::Attack {
// Added to the hand bone's position in model space before GolfBomb moves it to world space with
// the root matrix; the result is where each bomb starts.
const xVec3 vec_boneOffset = {0.0f, -0.7f, 1.25f};
}
namespace Korvish::MoveBlur {
const xModelBlur::config_data jumpBlur = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.2f, 0.15f, 100.0f, 16};
}

// Groups follow the A_ indexes below: four idles, one move, four taunts, four victories, four
// damages, three defeats, four attacks, leap prep and done, four leap loops. Entry 0 gets no
// animation state.
const char* const g_strz_kornanim[KOR_ANIM_COUNT] = {
    "Unknown",    "Idle01",     "Idle02",    "Idle03",    "Idle04",    "Move01",    "Taunt01",
    "Taunt02",    "Taunt03",    "Taunt04",   "Victory01", "Victory02", "Victory03", "Victory04",
    "Damage01",   "Damage02",   "Damage03",  "Damage04",  "Defeat01",  "Defeat02",  "Defeat03",
    "Attack01",   "Attack02",   "Attack03",  "Attack04",  "LeapPrep",  "LeapDone",  "LeapLoop01",
    "LeapLoop02", "LeapLoop03", "LeapLoop04"};
// All zero until hashed; animHash takes a zero entry 0 to mean the names are not hashed yet.
uint32_t g_hash_kornanim[KOR_ANIM_COUNT] = {};

void zNMEKorvish_HashAnimNames() {
    for (int32_t i = 0; i < KOR_ANIM_COUNT; i++)
        g_hash_kornanim[i] = xStrHash(g_strz_kornanim[i]);
}

namespace {

constexpr float kPi = 3.14159265f;
// Byte offsets into the entity's asset record, read through RecordWord. A word of 0 means the
// record names nothing.
constexpr uint32_t kRecFirstFollow = 96;
constexpr uint32_t kRecEvadeGroup = 100;
// The length of each leap in seconds: the parabola's maxTime and flightTimer's start, and the time
// at which the parabola from Evade Enter reaches its point.
constexpr float kLeapTime = 1.25f;

// Indexes into g_strz_kornanim.
enum : int32_t {
    A_IDLE = 1,
    A_TAUNT = 6,
    A_VICTORY = 10,
    A_DAMAGE = 14,
    A_DEFEAT = 18,
    A_ATTACK = 21,
    A_LEAPPREP = 25,
    A_LEAPDONE = 26,
    A_LEAPLOOP = 27,
};

// Three lines and a null terminator; InitWithSounds takes only the first 3. Taunt plays slot 0 in
// stage 2 and slot 1 in the other stages; Damage plays slot 2.
zStreamedSound sVoice[4] = {
    {"ONEL_BK1_BOSS_HIT_PLAYER", 10.0f, 33u << 7, 0.0f, {}},
    {"ONEL_BK1_HIT_PLAYER", 10.0f, 33u << 7, 0.0f, {}},
    {"ONEL_BK1_HIT_BOSS", 10.0f, 40u << 7, 0.0f, {}},
    {nullptr, 0.0f, 0, 0.0f, {}},
};

// Index 0 and any index outside the table give 0. Callers that want the "Unknown" state hash its
// name directly.
uint32_t animHash(int32_t index) {
    // Before the enemies' start-up (the boss used on its own) the names are hashed here.
    if (g_hash_kornanim[0] == 0)
        zNMEKorvish_HashAnimNames();
    return index > 0 && index < KOR_ANIM_COUNT ? g_hash_kornanim[index] : 0u;
}

// Truncates xurand() * 3.99, so the result is 0 to 3. For example 0.5 gives 1.995, then 1.
int32_t rand4() {
    return static_cast<int32_t>(xurand() * 3.99f);
}

// Null when the goal's enemy is not a Korvish; every goal checks for that before using the boss.
zNMEKorvish* korOf(const zNMEGoalCommon* g) {
    return dynamic_cast<zNMEKorvish*>(g->NME());
}

} // namespace

// ---- the animation table ---------------------------------------------------------------------

xAnimTable* CreateKorvishAndVQBatAnimTable(xAnimTable* table, const char* name) {
    // Shared by the boss and the bat, so both tables hold the same state names. The bat's AnimPick
    // returns the boss's current state ID, so that ID must also exist in the bat's table.
    if (table == nullptr)
        table = xAnimTableNew(name, 0);
    if (table == nullptr)
        return nullptr;
    for (int32_t i = 1; i < KOR_ANIM_COUNT; i++) {
        // Indexes 14 to 26 (damage, defeat, attack, leap prep and done) get flags 0; idles, move,
        // taunts, victories and leap loops get 0x10.
        const bool once = (i >= A_DAMAGE && i <= A_LEAPDONE);
        xAnimTableNewState(table, g_strz_kornanim[i], once ? 0u : 0x10u, 1, 1.0f, nullptr, nullptr,
                           0.0f, nullptr, nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    }
    return table;
}

// ---- the boss --------------------------------------------------------------------------------

xAnimTable* zNMEKorvish::CreateAnimTable(xAnimTable* table) {
    return CreateKorvishAndVQBatAnimTable(table, "zNMEKorvish");
}

// The name is ignored. The common config comes first, then cfg is replaced with Korvish's own, and
// stageCfg gets table index 0 until a stage is applied.
void zNMEKorvish::CreateConfig(const char*) {
    zNMECommon::CreateConfig(nullptr);
    cfg = &Korvish::Config::cfg_common_Korvish;
    stageCfg = Korvish::Config::cfg_junkStages[0];
}

void zNMEKorvish::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    InitFight();
    // The gas spray (enemy particle kind 9).
    zNMEParFX_PartyInvite(NPAR_TYP_POPGAS, nullptr, 0);
}

// Sets the config again after Init, then the camera, the leap trail and the voice lines, in that
// order.
void zNMEKorvish::InitFight() {
    CreateConfig(nullptr);
    CameraCreate(bossCam, Korvish::Camera::cfg_bossCam);
    leapBlur.create();
    voice.InitWithSounds(sVoice, 3);
}

// Seven goals are added between BrainBegin and BrainEnd, Normal being the safe goal. Evade and
// Dead are not reached through GoalPick's roles: Battle enters Evade directly.
void zNMEKorvish::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    for (int32_t g :
         {NME_GOAL_KOR_NORMAL, NME_GOAL_KOR_BATTLE, NME_GOAL_KOR_EVADE, NME_GOAL_KOR_ATTACK,
          NME_GOAL_KOR_TAUNT, NME_GOAL_KOR_DAMAGE, NME_GOAL_KOR_DEAD})
        psyche->AddGoal(g, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_KOR_NORMAL;
    psyche->cb_notice = &listener;
}

void zNMEKorvish::Setup() {
    zNMECommon::Setup();
    // Cleared first, so a boss with no matching bat runs with bat null; every bat use checks for
    // that.
    bat = nullptr;
    if (typeId == NPC_TYPE_KORVISH)
        if (zNPCMgr* mgr = zNPCMgrSelf())
            if (zNPC::base* b = mgr->FindNPC(xStrHash("VQ_NPC_01")))
                // The name is data: only a bat is taken as the bat.
                if (b->typeId == NPC_TYPE_VQBAT && zNPC::enemyOf(&b->ent.base) != nullptr)
                    bat = dynamic_cast<zNMEVQBat*>(static_cast<zNMECommon*>(b));
    SetupFight(this, meter, Korvish::Config::cfg_junkStages, NME_GOAL_KOR_NORMAL);
}

uint32_t zNMEKorvish::RecordWord(uint32_t offset) const {
    return KorvishShared::RecordWord(this, offset);
}

zMovePoint* zNMEKorvish::MvptFirstFollow() {
    const uint32_t id = RecordWord(kRecFirstFollow);
    return id != 0 ? zMovePoint_From_xAssetID(id) : nullptr;
}

// Finds the evade group from the record first, because the first evade point depends on it: from
// the group when there is one, else the record's first follow point. After that the fight starts
// over from the top.
void zNMEKorvish::Reset() {
    zNMECommon::Reset();
    const uint32_t gid = RecordWord(kRecEvadeGroup);
    evadeGroup = gid != 0 ? AsGroup(zSceneFindObject(gid)) : nullptr;
    evadePoint = evadeGroup != nullptr ? PickEvade(nullptr) : MvptFirstFollow();
    ResetFight(this, meter, Korvish::Config::cfg_junkStages, NME_GOAL_KOR_NORMAL);
}

void zNMEKorvish::SetStage(int32_t n) {
    ApplyStage(this, Korvish::Config::cfg_junkStages, n);
}

namespace Korvish {
const NMEHelpBound::BndData bnd_info = {
    2, 0, 0, 1.5f, {0.0f, 3.0f, 0.0f}, {2.0f, 3.0f, 2.0f}, {0.0f, 1.5f, 1.0f}};
}

// A null position leaves the bound unchanged.
void zNMEKorvish::BUpdate(xVec3* pos) {
    if (pos != nullptr)
        Korvish::bnd_info.UpdateBound(&ent.bound, this, pos);
}

void zNMEKorvish::Process(float dt) {
    ProcessFight(this, meter, NME_REQ_NEWTIME, dt);
}

// Camera targets are set after the frame's movement, so the camera tracks where the boss ended up.
void zNMEKorvish::PostProcess(float) {
    CameraTargets(bossCam, this);
}

const xVec3* zNMEKorvish::Pos() const {
    return ModelPos(this);
}

// The bat's own update hook is nulled in zNMEVQBat::Init, so the bat's entity is advanced only
// here, in step with the boss.
void zNMEKorvish::NewTime(float dt) {
    if (bat != nullptr)
        NME_entwrap_update(&bat->ent, g_xSceneCur, dt);
}

void zNMEKorvish::RenderHud() {
    meter.Render();
}

// The camera and trail are torn down before SelfDestroy.
void zNMEKorvish::Destroy() {
    CameraDestroy(bossCam);
    leapBlur.deactivate();
    SelfDestroy();
}

// Maps a role to one of five goals. Evade and Dead have no role here.
int32_t zNMEKorvish::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    return GoalForRole(id, {NME_GOAL_KOR_NORMAL, NME_GOAL_KOR_BATTLE, NME_GOAL_KOR_DAMAGE,
                            NME_GOAL_KOR_ATTACK, NME_GOAL_KOR_TAUNT});
}

uint32_t zNMEKorvish::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    // Drawn once per call, even for goals that use a single animation.
    const int32_t r = rand4();
    switch (gid) {
    case NME_GOAL_KOR_NORMAL:
    case NME_GOAL_KOR_BATTLE:
        return animHash(A_IDLE + r);
    case NME_GOAL_KOR_EVADE:
        if (spot == NME_GSPOT_START)
            return animHash(A_LEAPPREP);
        if (spot == NME_GSPOT_LOOPEND)
            return animHash(A_LEAPDONE);
        if (spot == NME_GSPOT_LOOP)
            return animHash(A_LEAPLOOP + r);
        // Any other spot gets the hash of the "Unknown" name itself; animHash would give 0 for
        // index 0.
        return xStrHash(g_strz_kornanim[0]);
    case NME_GOAL_KOR_ATTACK:
        return animHash(A_ATTACK + r);
    case NME_GOAL_KOR_TAUNT:
        // When the player's health is 0 the victory group replaces the taunt group.
        return animHash((PlayerHealth() == 0 ? A_VICTORY : A_TAUNT) + r);
    case NME_GOAL_KOR_DAMAGE:
        // At no health a defeat is picked among only three: xurand() * 2.99 truncates to 0 to 2.
        if (health < 1)
            return animHash(A_DEFEAT + static_cast<int32_t>(xurand() * 2.99f));
        return animHash(A_DAMAGE + r);
    case NME_GOAL_KOR_DEAD:
    case NMEGoalID('D', 0):
        return animHash(A_IDLE);
    default:
        return animHash(A_IDLE + r);
    }
}

// The boss starts first. The bat's AnimPick returns the boss's current state, so the bat then
// starts the state the boss has just started.
uint32_t zNMEKorvish::AnimStartBoth(int32_t gid, int32_t spot) {
    // Forced: an attack that picks the state the last one played (and left at its end) plays
    // it again rather than ending at once without its throw.
    const uint32_t a = AnimStart(AnimPick(gid, en_npcgspot(spot), nullptr), 1);
    if (bat != nullptr)
        bat->AnimStart(bat->AnimPick(gid, en_npcgspot(spot), nullptr), 1);
    return a;
}

// Checks run in this order. Out of the stages 2 to 4, or with no config, the answer is 8. A due
// evade (evadeTimer below 0 with evasion allowed) answers 2 at any distance. After that the flat
// distance d to the player is rated. Example: rangeNear 10, rangeMid 14, d = 12: facing the player
// gives 3, else 1.
uint32_t zNMEKorvish::VisionTarget(xEnt*, int32_t, int32_t) const {
    using namespace Korvish::GlobalData;
    if (stageIndex < 2 || stageIndex > 4 || stageCfg == nullptr)
        return 8;
    if (allowEvasion != 0 && evadeTimer < 0.0f)
        return 2;
    if (NME::GlobalData::flg_wonder != 0)
        return 8;
    const xVec3* me = Pos();
    const xVec3* pp = PlayerPos();
    if (me == nullptr || pp == nullptr)
        return 8;
    xVec3 v = {pp->x - me->x, 0.0f, pp->z - me->z};
    const float d = std::sqrt(v.x * v.x + v.z * v.z);
    const Korvish::Config::Stage& s = *stageCfg;
    if (d > s.rangeMax)
        return 8;
    if (useTooCloseEvasion != 0 && allowEvasion != 0) {
        // A player powerup level above 1 for index 8 switches to the stage's second too-close
        // radius.
        const float r = zEntPlayer_PowerupLevel(8) > 1 ? s.tooCloseRadiusUp : s.tooCloseRadius;
        if (d < r)
            return 2;
    }
    if (lifeIsWar != 0) {
        bool facing = false;
        if (d > 0.0f) {
            const xVec3& at = ent.model->Mat->at;
            // Facing means the cosine between the flat direction to the player and the model's at
            // vector is at least 0.96, about 16 degrees.
            facing = (v.x * at.x + v.z * at.z) / d >= 0.96f;
        }
        if (d < s.rangeNear)
            return facing ? 0 : 1;
        if (d < s.rangeMid)
            return facing ? 3 : 1;
    }
    // Past the lifeIsWar block, d = rangeMax itself falls through to 8.
    if (d < s.rangeFar)
        return 4;
    if (d < s.rangeMax)
        return 5;
    return 8;
}

// Sorts group members by the angle from the flat direction to the player. Within 60 degrees
// (cosine above 0.5) is "toward"; the rest is "away". The nearest away point wins, else the
// nearest toward point. Points under 1 from the boss and `exclude` are skipped. Example: boss at
// origin, player at (10,0,0), points A(5,0,0), B(0,0,4), C(-8,0,0). A is toward; B (length 4) and
// C (length 8) are away, so B is returned.
zMovePoint* zNMEKorvish::PickEvade(const zMovePoint* exclude) const {
    if (evadeGroup == nullptr)
        return nullptr;
    const uint32_t n = xGroupGetCount(evadeGroup);
    const xVec3* me = Pos();
    if (n == 0 || me == nullptr)
        return nullptr;
    xVec3 dir{0.0f, 0.0f, 1.0f};
    const xVec3* pp = PlayerPos();
    const float dx = pp != nullptr ? pp->x - me->x : 0.0f;
    const float dz = pp != nullptr ? pp->z - me->z : 0.0f;
    const float d2 = dx * dx + dz * dz;
    // With the player on top of the boss, or no player, the model's facing stands in for the
    // direction.
    if (d2 < 0.00001f) {
        dir = ent.model->Mat->at;
    } else {
        const float d = std::sqrt(d2);
        dir = {dx / d, 0.0f, dz / d};
    }
    zMovePoint* away = nullptr;
    zMovePoint* toward = nullptr;
    float awayLen = 0.0f, towardLen = 0.0f;
    for (uint32_t i = 0; i < n; i++) {
        xBase* b = xGroupGetItemPtr(evadeGroup, i);
        // Members are used only when they are move points.
        if (b == nullptr || b->kind != &zMovePointKind)
            continue;
        zMovePoint* mp = reinterpret_cast<zMovePoint*>(b);
        if (mp == exclude)
            continue;
        const float vx = mp->pos.x - me->x, vz = mp->pos.z - me->z;
        const float len = std::sqrt(vx * vx + vz * vz);
        if (len < 1.0f)
            continue;
        const float dot = (vx * dir.x + vz * dir.z) / len;
        if (dot > 0.5f) {
            if (toward == nullptr || len < towardLen)
                toward = mp, towardLen = len;
        } else if (away == nullptr || len < awayLen) {
            away = mp, awayLen = len;
        }
    }
    return away != nullptr ? away : toward;
}

void zNMEKorvish::SendStageEnded() {
    KorvishShared::SendStageEnded(this, stageIndex, true);
}

void zNMEKorvish::Die() {
    KorvishShared::Die(this, NME_GOAL_KOR_DEAD);
}

bool zNMEKorvish::SpendHealth(int32_t amount) {
    return KorvishShared::SpendHealth(this, amount);
}

int32_t zNMEKorvish::KorMailDamage(NMEDamageInfo* dmg) {
    return KorvishShared::MailDamage(this, dmg, NME_GOAL_KOR_DAMAGE);
}

int32_t zNMEKorvish::KorMailSys(NMESysEvent* ev) {
    return KorvishShared::MailSys(this, ev);
}

int32_t zNMEKorvish::TypeHandleMail(NMEMsg* msg) {
    return KorvishShared::HandleMail(this, msg);
}

// Throws one bomb and answers 1. On any failure it answers 0, and the attack keeps trying on later
// frames.
int32_t zNMEKorvish::GolfBomb() {
    xModelInstance* m = ent.model;
    // The hand must be among the model's matrices.
    if (m == nullptr || m->Mat == nullptr || KORVISH_BONE_HAND > m->BoneCount ||
        (m->MatCapacity != 0 && KORVISH_BONE_HAND >= m->MatCapacity))
        return 0;
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return 0;
    if (haz->ConfigHelper(KORVISH_HAZ_GOLFBALL) == 0) {
        // A hazard that fails to configure goes back through Discard rather than being left
        // acquired.
        haz->Discard();
        return 0;
    }
    haz->owner = &ent.base;
    const xVec3* pp = PlayerPos();
    const xVec3 local = m->Mat[KORVISH_BONE_HAND].pos + Korvish::Attack::vec_boneOffset;
    xVec3 launch{};
    // The hand bone's matrix position is in the model's local space, so the root matrix Mat[0]
    // moves it to the world.
    xMat4x3Toworld(&launch, &m->Mat[0], &local);
    // With no player the target is the launch point itself, and the bomb lands where it starts.
    const xVec3 target = pp != nullptr ? *pp : launch;
    HAZLobber::TargetSet(haz, target);
    const float dx = target.x - launch.x, dz = target.z - launch.z;
    // Flight time is flat distance over stage speed, at least 0.25. Example: 18 at speed 12 gives
    // 1.5 s; 2 at speed 12 gives 0.167, raised to 0.25.
    float life = std::sqrt(dx * dx + dz * dz) / stageCfg->bombSpeed;
    if (life < 0.25f)
        life = 0.25f;
    haz->life = life;
    haz->remaining = life;
    haz->PosSet(&launch);
    haz->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME | 0x10;
    return 1;
}

// ---- the bat ---------------------------------------------------------------------------------

xAnimTable* zNMEVQBat::CreateAnimTable(xAnimTable* table) {
    return CreateKorvishAndVQBatAnimTable(table, "zNMEVQBat");
}

void zNMEVQBat::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    // With no update hook the bat is moved only by the boss's NewTime.
    ent.update = nullptr;
}

// Mirrors the boss's lookup: name, then type and enemy checks before the cast; boss stays null on
// any miss.
void zNMEVQBat::Setup() {
    zNMECommon::Setup();
    boss = nullptr;
    if (zNPCMgr* mgr = zNPCMgrSelf())
        if (zNPC::base* b = mgr->FindNPC(xStrHash("KORVISH_ENEMY_01")))
            if (b->typeId == NPC_TYPE_KORVISH && zNPC::enemyOf(&b->ent.base) != nullptr)
                boss = dynamic_cast<zNMEKorvish*>(static_cast<zNMECommon*>(b));
}

void zNMEVQBat::SelfSetup() {
    xBehaveMgr* mgr = xBehaveMgr_GetSelf();
    if (mgr == nullptr)
        return;
    psyche = mgr->Subscribe(&ent.base, 0);
    if (psyche == nullptr)
        return;
    psyche->BrainBegin();
    psyche->AddGoal(NME_GOAL_VQBAT_IDLE, nullptr);
    psyche->AddGoal(NME_GOAL_VQBAT_DEAD, nullptr);
    psyche->BrainEnd();
    psyche->gid_safegoal = NME_GOAL_VQBAT_IDLE;
}

void zNMEVQBat::Reset() {
    zNMECommon::Reset();
    if (psyche != nullptr)
        psyche->GoalSet(NME_GOAL_VQBAT_IDLE, 1);
}

void zNMEVQBat::Process(float dt) {
    if (psyche != nullptr)
        psyche->Timestep(dt, nullptr);
    Common_TimerUpd(dt);
}

// Answers the boss's current state ID so AnimStartBoth keeps both in the same state. With no boss
// it answers Idle01; with no current state, 0.
uint32_t zNMEVQBat::AnimPick(int32_t, en_npcgspot, xGoal*) {
    if (boss == nullptr)
        return xStrHash("Idle01");
    const xAnimSingle* s = boss->AnimCurSingle();
    return s != nullptr && s->State != nullptr ? s->State->ID : 0u;
}

int32_t zNMEGoalVQBatIdle::Process(en_trantype* kind, float dt, void* data) {
    auto* bat = dynamic_cast<zNMEVQBat*>(NME());
    zNMEKorvish* boss = bat != nullptr ? bat->boss : nullptr;
    // Copies only when both models have matrices. The root matrix and the animation time are
    // copied each frame, so the bat stays on the boss in place and in pose.
    if (boss != nullptr && boss->ent.model != nullptr && boss->ent.model->Mat != nullptr &&
        bat->ent.model != nullptr && bat->ent.model->Mat != nullptr) {
        *bat->ent.model->Mat = *boss->ent.model->Mat;
        const xAnimSingle* from = boss->AnimCurSingle();
        xAnimSingle* to = bat->AnimCurSingle();
        if (from != nullptr && to != nullptr)
            to->Time = from->Time;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalVQBatDead::Enter(float dt, void* data) {
    mode = 0;
    return zNMEGoalDead::Enter(dt, data);
}

// ---- the boss's goals ------------------------------------------------------------------------

int32_t zNMEGoalKorNormal::Enter(float dt, void* data) {
    return NormalEnter(this, dt, data);
}

int32_t zNMEGoalKorNormal::Process(en_trantype* kind, float dt, void* data) {
    auto* kor = korOf(this);
    // Normal's animations go through AnimStartBoth so the bat follows.
    auto start = [kor](int32_t gid, int32_t spot) { return kor->AnimStartBoth(gid, spot); };
    return NormalProcess(this, kor, start, kind, dt, data);
}

// Leaving Normal announces the start of the boss's current stage.
int32_t zNMEGoalKorNormal::Exit(float, void*) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return 0;
    SendStageBegan(kor, kor->stageIndex);
    return 0;
}

int32_t zNMEGoalKorBattle::Enter(float dt, void* data) {
    // Negative, so the first Process may attack at once. kAnimWanted asks that Process start the
    // idle on its first frame.
    attackTimer = -1.0f;
    zNMEGoalCommon::Enter(dt, data);
    flg_unused |= kAnimWanted;
    return 0;
}

int32_t zNMEGoalKorBattle::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Taunting comes first. When the player's health is 0 the taunt replaces Battle; otherwise it
    // is pushed and pops back here.
    if (TauntCondition(kor))
        return Role(this, NME_GOAL_ROLE_TAUNT, PlayerHealth() == 0 ? GOAL_TRAN_SET : GOAL_TRAN_PUSH,
                    kind);
    const uint32_t rating = kor->VisionTarget(globals.player.ent, 2, 0);
    if (rating == 2) {
        // The next point comes from the group, else from the current point's path (keeping the
        // same point at a path's end), else from the first follow point.
        zMovePoint* next = nullptr;
        if (kor->evadeGroup != nullptr) {
            next = kor->PickEvade(nullptr);
        } else if (kor->evadePoint != nullptr) {
            zMovePoint* n = nullptr;
            xVec3 dir{};
            zMovePointGetNext(kor->evadePoint, nullptr, &n, &dir);
            next = n != nullptr ? n : kor->evadePoint;
        } else {
            next = kor->MvptFirstFollow();
        }
        kor->evadePoint = next;
        return Direct(this, NME_GOAL_KOR_EVADE, GOAL_TRAN_SET, kind);
    }
    // Any rating but 1 lets the attack run once the timer is below 0. It is pushed, so its pop
    // returns to Battle.
    if (rating != 1 && attackTimer < 0.0f) {
        attackTimer = kor->stageCfg->attackInterval;
        return Role(this, NME_GOAL_ROLE_ATTACK, GOAL_TRAN_PUSH, kind);
    }
    // Counts down with a floor of -1. Example: with attackInterval 3 the timer goes below 0 about
    // 3 s after the last attack.
    attackTimer = attackTimer - dt < -1.0f ? -1.0f : attackTimer - dt;
    kor->MatFacePlayer(dt, kPi, 1);
    if (flg_unused & kAnimWanted)
        anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
    const int32_t r = zNMEGoalCommon::Process(kind, dt, data);
    // Cleared after the base Process, so only the first frame after Enter starts the idle.
    flg_unused &= static_cast<uint8_t>(~kAnimWanted);
    return r;
}

int32_t zNMEGoalKorAttack::Enter(float dt, void* data) {
    if (zNMEKorvish* kor = korOf(this)) {
        // Counts down with a floor of -1.
        kor->attacksLeft = kor->attacksLeft - 1 < -1 ? -1 : kor->attacksLeft - 1;
        bombsLeft = kor->stageCfg->bombsPerAttack;
        const xVec3* pp = PlayerPos();
        // A snapshot at entry. GolfBomb aims at the player's position at the moment of each throw.
        attackTarget = pp != nullptr ? *pp : xVec3{};
        anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKorAttack::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (AnimEnds(kor, dt))
        return Direct(this, 0, GOAL_TRAN_POP, kind);
    // At most one bomb a frame, from throwTime on, and counted only when GolfBomb answers 1.
    if (bombsLeft >= 1 && AnimTime(kor) >= kor->stageCfg->throwTime && kor->GolfBomb() != 0)
        bombsLeft--;
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKorTaunt::Enter(float dt, void* data) {
    if (zNMEKorvish* kor = korOf(this)) {
        anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
        // The first fight's sound table has no taunt sound; the voice lines speak.
        if (globals.cmgr == nullptr && kor->voice.sounds != nullptr && kor->voice.count > 1)
            kor->voice.sounds[kor->stageIndex == 2 ? 0 : 1].PlaySound();
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKorTaunt::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    if (!TauntCondition(kor)) {
        return BackToBattle(this, kind);
    }
    kor->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Fills a missing evade point the same way as Reset. Collision is turned off for the leap.
int32_t zNMEGoalKorEvade::Enter(float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Enter(dt, data);
    if (kor->evadePoint == nullptr)
        kor->evadePoint =
            kor->evadeGroup != nullptr ? kor->PickEvade(nullptr) : kor->MvptFirstFollow();
    kor->colChk = 0;
    kor->colPen = 0;
    leapPhase = 0;
    walkArrived = false;
    anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
    // With no point to leap to, the leap ends at once as after a landing.
    noTarget = kor->evadePoint == nullptr;
    parabola = noTarget ? nullptr : NMEC_ParabolaReserve();
    flightTimer = kLeapTime;
    const xVec3* me = kor->Pos();
    if (parabola != nullptr && me != nullptr) {
        const xVec3 d = kor->evadePoint->pos - *me;
        parabola->initPos = *me;
        // Velocity of 0.8 times the offset plus 12.5 up, under gravity 20. At t = 1.25 the height
        // gained is 0.8 × 1.25 × dy + 12.5 × 1.25 − 10 × 1.5625 = dy, and the flat travel is 0.8 ×
        // 1.25 = 1 times the offset, so the leap lands on the point at kLeapTime.
        parabola->initVel = {0.8f * d.x, 0.8f * d.y + 12.5f, 0.8f * d.z};
        parabola->gravity = 20.0f;
        parabola->minTime = 0.0f;
        parabola->maxTime = kLeapTime;
    }
    ribbon = nullptr;
    ribbonCountdown = 0;
    kor->leapBlur.activate(0.3f, 1.0f, Korvish::MoveBlur::jumpBlur, kor->ent.model);
    return zNMEGoalCommon::Enter(dt, data);
}

// Phase 0 plays the prep until it ends, then the loop. Phase 1 holds until at most 0.25 s of
// flight is left, then the landing. Phase 2 answers true when the landing ends. t looks one frame
// ahead.
bool zNMEGoalKorEvade::UpdateAnim(zNMEKorvish* kor, float dt) {
    const float t = AnimTime(kor) + dt;
    const float D = kor->AnimDuration(nullptr);
    switch (leapPhase) {
    case 0:
        if (t >= D) {
            anid = kor->AnimStartBoth(GetID(), NME_GSPOT_LOOP);
            leapPhase = 1;
        }
        return false;
    case 1:
        if (flightTimer <= 0.25f) {
            anid = kor->AnimStartBoth(GetID(), NME_GSPOT_LOOPEND);
            leapPhase = 2;
        }
        return false;
    default:
        return t >= D;
    }
}

// Answers true only once flightTimer has dropped below 0. Until then it places the boss at elapsed
// time e, clamped to 0 to kLeapTime.
bool zNMEGoalKorEvade::PathParabola(zNMEKorvish* kor) {
    if (flightTimer < 0.0f)
        return true;
    float e = kLeapTime - (flightTimer > 0.0f ? flightTimer : 0.0f);
    e = e < 0.0f ? 0.0f : (e > kLeapTime ? kLeapTime : e);
    const xParabola& p = *parabola;
    xVec3 pos = p.initPos + p.initVel * e;
    pos.y -= 0.5f * p.gravity * e * e;
    kor->MatPosSet(&pos);
    // While in the air the boss turns toward its flat velocity. During the landing Process turns
    // him to the player instead.
    if (leapPhase != 2) {
        xVec3 v = p.initVel;
        v.y -= p.gravity * e;
        if (v.length() > 0.00001f) {
            xVec3 flat = {v.x, 0.0f, v.z};
            if (flat.length() > 0.00001f) {
                const xVec3 to = pos + flat;
                kor->MatTurnTowardPos(&to, 1.0f, 1000.0f, 1);
            }
        }
    }
    return false;
}

int32_t zNMEGoalKorEvade::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // No point to leap to (none found, or taken away since): over as after a landing.
    if (noTarget || (parabola == nullptr && kor->evadePoint == nullptr))
        return Role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    const bool animDone = UpdateAnim(kor, dt);
    bool inFlight = leapPhase != 0;
    bool pathDone = false;
    // With no parabola reserved the boss walks to the point, and the path is done on arrival.
    if (parabola == nullptr) {
        // No parabola to fly: a walk to the point, which ends on arrival.
        if (kor->MatMoveToPos(&kor->evadePoint->pos, dt, 5.0f, 1, -1.0f) != 0)
            walkArrived = true;
        flightTimer = flightTimer - dt < -1.0f ? -1.0f : flightTimer - dt;
        pathDone = walkArrived;
        inFlight = false;
    } else {
        if (leapPhase == 0) {
            // During the prep he turns toward where the parabola is at 1 s, and takes off once the
            // prep has played 0.15 s.
            const float t1 = 1.0f;
            xVec3 at = parabola->initPos + parabola->initVel * t1;
            at.y -= 0.5f * parabola->gravity * t1 * t1;
            kor->MatTurnTowardPos(&at, dt, 2.0f * kPi, 1);
            if (AnimTime(kor) >= 0.15f)
                inFlight = true;
        } else if (leapPhase == 2) {
            kor->MatFacePlayer(dt, 4.0f * kPi, 1);
        }
        if (inFlight) {
            flightTimer = flightTimer - dt < -1.0f ? -1.0f : flightTimer - dt;
            if (const xVec3* p = kor->Pos())
                kor->leapBlur.move(*p);
            pathDone = PathParabola(kor);
        }
    }
    // Needs both the landing animation's end and the path's end; neither alone ends the leap.
    if (animDone && pathDone)
        return Role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKorEvade::Exit(float, void*) {
    zNMEKorvish* kor = korOf(this);
    if (!EvadeLeave(kor, parabola, ribbon))
        return 0;
    // Runs only when EvadeLeave answers true; it sets the trail's lifetime to (0, 0.5).
    kor->leapBlur.set_lifetime(0.0f, 0.5f);
    return 0;
}

int32_t zNMEGoalKorEvade::GoalHandleMail(NMEMsg* mail) {
    // A hit in the air costs health and starts no reaction.
    return SpendOnDamageMail(korOf(this), mail, false);
}

// Plays voice slot 2 only when the list holds at least three sounds.
int32_t zNMEGoalKorDamage::Enter(float dt, void* data) {
    if (zNMEKorvish* kor = korOf(this)) {
        anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
        if (kor->voice.count > 2 && kor->voice.sounds != nullptr)
            kor->voice.sounds[2].PlaySound();
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKorDamage::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    int32_t next = 0;
    if (ReactionEnds(this, kor, dt, kind, &next))
        return next;
    kor->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

// Resets evadeTimer to -1, so with evasion allowed the next VisionTarget answers 2 and Battle
// leaps away after each hit reaction.
int32_t zNMEGoalKorDamage::Exit(float, void*) {
    if (zNMEKorvish* kor = korOf(this))
        kor->evadeTimer = -1.0f;
    return 0;
}

int32_t zNMEGoalKorDamage::GoalHandleMail(NMEMsg* mail) {
    return SpendOnDamageMail(korOf(this), mail, true);
}

// The bat goes to its dead goal before the base Enter, and the boss's animation starts only after
// it.
int32_t zNMEGoalKorDead::Enter(float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor != nullptr && kor->bat != nullptr && kor->bat->psyche != nullptr)
        kor->bat->psyche->GoalSet(NME_GOAL_VQBAT_DEAD, 0);
    const int32_t r = zNMEGoalDead::Enter(dt, data);
    if (kor != nullptr)
        anid = kor->AnimStartBoth(GetID(), NME_GSPOT_START);
    return r;
}

// The bat returns to idle, and after the base Exit the boss is enabled again.
int32_t zNMEGoalKorDead::Exit(float dt, void* data) {
    zNMEKorvish* kor = korOf(this);
    if (kor != nullptr && kor->bat != nullptr && kor->bat->psyche != nullptr)
        kor->bat->psyche->GoalSet(NME_GOAL_VQBAT_IDLE, 0);
    zNMEGoalDead::Exit(dt, data);
    if (kor != nullptr)
        kor->ent.base.baseFlags |= XBASE_ENABLED;
    return 0;
}
