/*
 * Drives a Korvish boss fight: its stage tuning, animation choice, boss camera, knife throws, leap
 * effects and the goal states that sequence the fight. The zNMEKorToo object holds the shared
 * state (stage config, evade group and point, timers, voice, blurs, camera), and each
 * zNMEGoalKort* goal reaches it through korOf. VisionTarget rates the player's position each
 * frame; Battle, Attack, Taunt and Damage branch on that rating, and a rating of 2 sends them into
 * Evade (Damage only while health remains) once PickEvadePoint has chosen a target. Evade reserves
 * a parabola in Enter, flies it in Process and releases it in Exit, while much of the general
 * fight handling is delegated to KorvishShared helpers.
 */
#include "game/boss/zNMEKorToo.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/boss/zKorvishShared.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoalLoopAnim.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

#include <cmath>
#include <initializer_list>

using namespace KorvishShared;

// ---- tuning -------------------------------------------------------------------------------

const char* const* const g_strz_kortanim = g_strz_kornanim;
// Starts all zero; animHash treats a zero first slot as "not hashed yet" and fills the table on
// demand.
uint32_t g_hash_kortanim[KOR_ANIM_COUNT] = {};

// Hashes every animation name once so animation picks compare hashes instead of strings.
void zNMEKorToo_HashAnimNames() {
    for (int32_t i = 0; i < KOR_ANIM_COUNT; i++)
        g_hash_kortanim[i] = xStrHash(g_strz_kortanim[i]);
}

namespace KorvishToo::Config {
const NMECfgCommon& cfg_common_Korvish = Korvish::Config::cfg_common_Korvish;
// Stage tuning used by VisionTarget, the battle timer and ThrowKnife_Toes; the three stages differ
// only in a few of the later values.
const Stage cfg_brunride_s1 = {12,    9.0f,  9980.0f, 9985.0f, 9990.0f, 9995.0f, 0,    25.0f, 4,
                               5.25f, 25.0f, 5,       5.5f,    25.0f,   0.0f,    3.0f, 16.0f, 3};
const Stage cfg_brunride_s2 = {12,    9.0f,  9980.0f, 9985.0f, 9990.0f, 9995.0f, 0,    25.0f, 5,
                               6.75f, 25.0f, 7,       5.5f,    25.0f,   0.0f,    2.0f, 12.0f, 2};
const Stage cfg_brunride_s3 = {12,   9.0f,  9980.0f, 9985.0f, 9990.0f, 9995.0f, 0,    25.0f, 6,
                               8.0f, 25.0f, 11,      5.5f,    25.0f,   0.0f,    1.5f, 8.0f,  1};
// Indexed by stage index 0 to 5: stages 0, 1, 2 and 5 share s1, stage 3 uses s2 and stage 4 uses
// s3. VisionTarget only rates the player in stages 2 to 4, so the fighting stages run s1, s2 and
// then s3.
const Stage* const cfg_brunStages[6] = {&cfg_brunride_s1, &cfg_brunride_s1, &cfg_brunride_s1,
                                        &cfg_brunride_s2, &cfg_brunride_s3, &cfg_brunride_s1};
} // namespace KorvishToo::Config

namespace KorvishToo::GlobalData {
// Non-zero lets VisionTarget return rating 2 (evade) from either the evade timer or the too-close
// radius.
int32_t allowEvasion = 1;
// Non-zero enables the facing-dependent ratings 0, 1 and 3; with it zero, near and mid ranges fall
// through to rating 4.
int32_t lifeIsWar = 1;
} // namespace KorvishToo::GlobalData

namespace KorvishToo::Camera {
const float cfg_bossCam[15] = {6.0f, 4.0f,  1.25f, 1.2f,  6.2f,  -1.0f, 1.0f, 0.2f,
                               1.5f, 10.0f, 10.0f, 10.0f, 15.0f, 50.0f, -0.2f};
}
namespace KorvishToo::CamRepel {
// Centre and radius of the sphere that BossCamOverride keeps the camera outside of while camera
// mode 2 is active.
const xVec3 pos_center = {0.0f, 4.0f, 30.0f};
const float rad_repel = 13.5f;
} // namespace KorvishToo::CamRepel
namespace KorvishToo::Attack {
const xVec3 vec_boneOffset = {0.0f, 0.0f, 0.0f};
}
namespace KorvishToo::BlurFX {
const xModelBlur::config_data jumpBlur = {0, {2.0f, 1.0f, 1.0f, 1.0f}, 0.2f, 0.15f, 100.0f, 16};
const float jumpBlurLG[2] = {0.3f, 1.0f};
const float jumpBlurSM[2] = {0.1f, 1.0f};
} // namespace KorvishToo::BlurFX
namespace KorvishToo::Evade {
const PopGasEmitter gasSplash = {{NPAR_TYP_POPGAS,
                                  2.0f,
                                  {0, 200, 255, 150},
                                  0.25f,
                                  0.3f,
                                  {0.0f, -50.0f, 0.0f},
                                  0.7853982f,
                                  82,
                                  0,
                                  50,
                                  20,
                                  0.5f,
                                  25.0f,
                                  0.45f,
                                  2.5f,
                                  12.0f}};
}
namespace KorvishToo {
const NMEHelpBound::BndData bnd_info = {
    2, 0, 0, 1.5f, {0.0f, 3.0f, 0.0f}, {1.0f, 3.0f, 1.0f}, {0.0f, 1.5f, 0.0f}};
}

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kRecFirstFollow = 96;
constexpr uint32_t kRecEvadeGroup = 100;
// The leap constants together make the arc end exactly on its target: Enter adds kLeapLift to the
// upward speed, and kLeapLift * kLeapTime (15 * 1.2 = 18) equals 0.5 * kLeapGravity * kLeapTime²
// (0.5 * 25 * 1.44 = 18), so the extra lift is fully cancelled by landing time.
constexpr float kLeapTime = 1.2f;
constexpr float kLeapLift = 15.0f;
constexpr float kLeapGravity = 25.0f;
// kLandingAt is the flight time left when the landing animation starts; kPathFrom is the
// prep-animation time at which the body starts to move along the arc.
constexpr float kLandingAt = 0.15f;
constexpr float kPathFrom = 0.2f;
// Knives leave only while the attack animation time lies between these two values, at most
// kKnivesPerFrame in one frame.
constexpr float kKnifeFrom = 0.85f, kKnifeTo = 1.0f;
constexpr int32_t kKnivesPerFrame = 3;

// Indexes into the animation names.
enum : int32_t {
    // Each value is the first of a run of variants; AnimPick adds a random 0 to 3 (or smaller)
    // offset, so A_IDLE covers indexes 1 to 4.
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

// Entry 0 plays when the boss hits the player and entry 1 when he takes damage; InitFight
// registers only the first two, so the null entry is never used.
zStreamedSound sVoice[3] = {
    {"ONEL_BK2_BOSS_HIT_PLAYER", 10.0f, 33u << 7, 0.0f, {}},
    {"ONEL_BK2_HIT_BOSS", 10.0f, 75u << 7, 0.0f, {}},
    {nullptr, 0.0f, 0, 0.0f, {}},
};

// Returns 0 for index 0 and for any index outside the table, which is why AnimPick hashes the name
// at index 0 directly when it needs it.
uint32_t animHash(int32_t index) {
    // Before the enemies' start-up (the boss used on its own) the names are hashed here.
    if (g_hash_kortanim[0] == 0)
        zNMEKorToo_HashAnimNames();
    return index > 0 && index < KOR_ANIM_COUNT ? g_hash_kortanim[index] : 0u;
}

int32_t rand4() {
    // For xurand() between 0 and 1 the truncation gives 0 to 3, with 3 reached only for results at
    // or above 3/3.99.
    return static_cast<int32_t>(xurand() * 3.99f);
}

// dynamic_cast yields nullptr when the goal's enemy is not this boss, and every goal checks for
// that before using the result.
zNMEKorToo* korOf(const zNMEGoalCommon* g) {
    return dynamic_cast<zNMEKorToo*>(g->NME());
}

// A leap whose end and start lie on opposite sides of the plane z = 0.
bool crossesSea(const zNMEKorToo* kor) {
    // The product of the two z values is negative only when they have opposite signs: boss at z =
    // 5 and point at z = -3 give -15, a crossing; a z of exactly 0 on either side never counts.
    const xVec3* me = kor->Pos();
    return kor->evadePoint != nullptr && me != nullptr && kor->evadePoint->pos.z * me->z < 0.0f;
}

// Rating 2 inside Attack, Taunt and Damage: the next evade point, and the leap.
bool evadeNow(zNMEGoalCommon* g, zNMEKorToo* kor, en_trantype* kind, int32_t* next) {
    // Asks for the rating afresh each call, stores the chosen point on the boss and writes the
    // Evade transition into *next for the caller to return.
    if (kor->VisionTarget(globals.player.ent, 2, 0) != 2)
        return false;
    kor->evadePoint = kor->PickEvadePoint(kor->evadePoint);
    *next = Direct(g, NME_GOAL_KORT_EVADE, GOAL_TRAN_SET, kind);
    return true;
}

} // namespace

// ---- the boss --------------------------------------------------------------------------------

xAnimTable* zNMEKorToo::CreateAnimTable(xAnimTable* table) {
    return CreateKorvishAndVQBatAnimTable(table, "zNMEKorToo");
}

// Base config first, then this boss's common config and stage 0 tuning; SetStage later replaces
// stageCfg.
void zNMEKorToo::CreateConfig(const char*) {
    zNMECommon::CreateConfig(nullptr);
    cfg = &KorvishToo::Config::cfg_common_Korvish;
    stageCfg = KorvishToo::Config::cfg_brunStages[0];
}

void zNMEKorToo::Init(xEntAsset* asset) {
    zNMECommon::Init(asset);
    InitFight();
}

void zNMEKorToo::InitFight() {
    // CreateConfig runs before the camera so stage data exists; the camera override gets this
    // object as its context so BossCamOverride can find the boss.
    CreateConfig(nullptr);
    CameraCreate(bossCam, KorvishToo::Camera::cfg_bossCam);
    bossCam.override_cb = BossCamOverride;
    bossCam.override_context = this;
    voice.InitWithSounds(sVoice, 2);
    blurSmall.create();
    blurLarge.create();
    // The splash (enemy particle kind 9).
    zNMEParFX_PartyInvite(NPAR_TYP_POPGAS, nullptr, 0);
}

void zNMEKorToo::SelfSetup() {
    // Normal is the starting goal; SetupFight and ResetFight hand the same id back.
    psyche = SubscribeBrain({NME_GOAL_KORT_NORMAL, NME_GOAL_KORT_BATTLE, NME_GOAL_KORT_EVADE,
                             NME_GOAL_KORT_ATTACK, NME_GOAL_KORT_TAUNT, NME_GOAL_KORT_DAMAGE,
                             NME_GOAL_KORT_DEAD},
                            NME_GOAL_KORT_NORMAL);
}

void zNMEKorToo::Setup() {
    zNMECommon::Setup();
    SetupFight(this, healthBar, KorvishToo::Config::cfg_brunStages, NME_GOAL_KORT_NORMAL);
}

uint32_t zNMEKorToo::RecordWord(uint32_t offset) const {
    return KorvishShared::RecordWord(this, offset);
}

zMovePoint* zNMEKorToo::MvptFirstFollow() {
    // The follow point's asset id sits in the boss's record data at offset 96; zero means none is
    // set.
    const uint32_t id = RecordWord(kRecFirstFollow);
    return id != 0 ? zMovePoint_From_xAssetID(id) : nullptr;
}

void zNMEKorToo::Reset() {
    zNMECommon::Reset();
    // The evade group id is read from record offset 100 before the first evade point is chosen,
    // because PickEvadePoint picks from the group when one exists.
    const uint32_t gid = RecordWord(kRecEvadeGroup);
    evadeGroup = gid != 0 ? AsGroup(zSceneFindObject(gid)) : nullptr;
    evadePoint = PickEvadePoint(nullptr);
    ResetFight(this, healthBar, KorvishToo::Config::cfg_brunStages, NME_GOAL_KORT_NORMAL);
}

void zNMEKorToo::SetStage(int32_t n) {
    ApplyStage(this, KorvishToo::Config::cfg_brunStages, n);
}

void zNMEKorToo::BUpdate(xVec3* pos) {
    // With no position given the bound is left as it is.
    if (pos != nullptr)
        KorvishToo::bnd_info.UpdateBound(&ent.bound, this, pos);
}

void zNMEKorToo::Process(float dt) {
    ProcessFight(this, healthBar, 0, dt);
}

void zNMEKorToo::PostProcess(float) {
    // Runs after Process so the camera targets the boss's position from this frame.
    CameraTargets(bossCam, this);
}

const xVec3* zNMEKorToo::Pos() const {
    return ModelPos(this);
}

void zNMEKorToo::RenderHud() {
    healthBar.Render();
}

void zNMEKorToo::Destroy() {
    // Camera and blurs are shut down before SelfDestroy releases the boss itself.
    CameraDestroy(bossCam);
    blurSmall.deactivate();
    blurLarge.deactivate();
    SelfDestroy();
}

void zNMEKorToo::BossCamOverride(zBossCam_Binary* cam, float, void* context) {
    // Acts only on this boss's own camera and only in camera mode 2.
    auto* kor = static_cast<zNMEKorToo*>(context);
    if (kor == nullptr || cam == nullptr || cam != &kor->bossCam || kor->camModeNow != 2)
        return;
    const xVec3& c = KorvishToo::CamRepel::pos_center;
    const xVec3 v = cam->mat.pos - c;
    const float len = v.length();
    // A camera already outside the sphere is left alone, and a zero distance is skipped because it
    // has no direction to push along.
    if (len < 0.00001f || len > KorvishToo::CamRepel::rad_repel)
        return;
    // Scales the offset out to the radius: a camera at (0, 4, 40) is 10 from the centre and moves
    // to (0, 4, 43.5), 13.5 away on the same line; position, matrix and coordinates are all set so
    // they agree.
    const xVec3 out = c + v * (KorvishToo::CamRepel::rad_repel / len);
    cam->position = out;
    cam->mat.pos = out;
    cam->coord[0] = out.x;
    cam->coord[1] = out.y;
    cam->coord[2] = out.z;
}

void zNMEKorToo::RespondToHittingPlayer() {
    NMESndTable* t = zNMESoundTable(soundTable);
    if (t != nullptr && t->handles[KORTOO_SND_HIT_PLAYER] != nullptr) {
        const uint32_t f = t->flags[KORTOO_SND_HIT_PLAYER];
        // Adds 0x2000 to the play flags unless the slot is marked NME_SND_NOQUEUE.
        const uint32_t play = 2u | ((f & NME_SND_NOQUEUE) ? 0u : 0x2000u);
        soundHandles[KORTOO_SND_HIT_PLAYER] =
            xSndMgrPlay(t->handles[KORTOO_SND_HIT_PLAYER], play, nullptr, nullptr,
                        globals.player.ent, nullptr, nullptr);
    }
    if (voice.count > 0 && voice.sounds != nullptr)
        voice.sounds[0].PlaySound();
}

int32_t zNMEKorToo::GoalPick(xGoal*, int32_t& id, en_trantype&) {
    // Only these five goals answer a role request; GoalForRole chooses among them for the
    // requested id.
    return GoalForRole(id, {NME_GOAL_KORT_NORMAL, NME_GOAL_KORT_BATTLE, NME_GOAL_KORT_DAMAGE,
                            NME_GOAL_KORT_ATTACK, NME_GOAL_KORT_TAUNT});
}

uint32_t zNMEKorToo::AnimPick(int32_t gid, en_npcgspot spot, xGoal*) {
    // One random offset 0 to 3 serves every case that has four variants.
    const int32_t r = rand4();
    switch (gid) {
    case NME_GOAL_KORT_NORMAL:
    case NME_GOAL_KORT_BATTLE:
        return animHash(A_IDLE + r);
    case NME_GOAL_KORT_EVADE:
        if (spot == NME_GSPOT_START)
            return animHash(A_LEAPPREP);
        if (spot == NME_GSPOT_LOOPEND)
            return animHash(A_LEAPDONE);
        if (spot == NME_GSPOT_LOOP) {
            if (evadePoint == nullptr)
                return animHash(A_LEAPLOOP + r);
            // Loop variants come in pairs: a leap that stays on one side of z = 0 plays index 27
            // or 28, one that crosses plays 29 or 30. With no point, all four are possible.
            const int32_t q = static_cast<int32_t>(xurand() * 1.99f);
            return animHash(A_LEAPLOOP + (crossesSea(this) ? 2 : 0) + q);
        }
        return xStrHash(g_strz_kortanim[0]);
    case NME_GOAL_KORT_ATTACK:
        return animHash(A_ATTACK + r);
    case NME_GOAL_KORT_TAUNT:
        // Once the player's health is zero the taunt becomes a victory animation.
        return animHash((PlayerHealth() == 0 ? A_VICTORY : A_TAUNT) + r);
    case NME_GOAL_KORT_DAMAGE:
        // A damage reaction that brings health below 1 plays one of three defeat variants (18 to
        // 20) instead.
        if (health < 1)
            return animHash(A_DEFEAT + static_cast<int32_t>(xurand() * 2.99f));
        return animHash(A_DAMAGE + r);
    case NME_GOAL_KORT_DEAD:
    case NMEGoalID('D', 0):
        return animHash(A_IDLE);
    default:
        return animHash(A_IDLE + r);
    }
}

uint32_t zNMEKorToo::AnimStartGoal(int32_t gid, int32_t spot) {
    // Forced: an attack that picks the state the last one played (and left at its end) plays
    // it again rather than ending at once without its knives.
    return AnimStart(AnimPick(gid, en_npcgspot(spot), nullptr), 1);
}

uint32_t zNMEKorToo::VisionTarget(xEnt*, int32_t, int32_t) const {
    using namespace KorvishToo::GlobalData;
    // Stages outside 2 to 4, or no stage tuning, always rate 8, meaning no fight.
    if (stageIndex < 2 || stageIndex > 4 || stageCfg == nullptr)
        return 8;
    // A negative evade timer demands a leap before any distance test; Damage's Exit sets it to -1.
    if (allowEvasion != 0 && evadeTimer < 0.0f)
        return 2;
    if (NME::GlobalData::flg_wonder != 0)
        return 8;
    const xVec3* me = Pos();
    const xVec3* pp = PlayerPos();
    if (me == nullptr || pp == nullptr)
        return 8;
    // Distances are measured flat on the ground plane, ignoring height.
    const xVec3 v = {pp->x - me->x, 0.0f, pp->z - me->z};
    const float d = std::sqrt(v.x * v.x + v.z * v.z);
    const KorvishToo::Config::Stage& s = *stageCfg;
    if (d > s.rangeMax)
        return 8;
    if (allowEvasion != 0 && d < s.tooCloseRadius)
        return 2;
    if (lifeIsWar != 0) {
        bool facing = false;
        if (d > 0.0f) {
            const xVec3& at = ent.model->Mat->at;
            // The boss counts as facing the player when the flat direction to the player and the
            // model's forward vector give a dot product of at least 0.96 after dividing by the
            // distance.
            facing = (v.x * at.x + v.z * at.z) / d >= 0.96f;
        }
        // Ratings by distance: 0 near and facing, 3 mid and facing, 1 near or mid but not facing,
        // 4 up to rangeFar, 5 up to rangeMax, 8 beyond.
        if (d < s.rangeNear)
            return facing ? 0 : 1;
        if (d < s.rangeMid)
            return facing ? 3 : 1;
    }
    if (d < s.rangeFar)
        return 4;
    if (d < s.rangeMax)
        return 5;
    return 8;
}

zMovePoint* zNMEKorToo::PickEvadePoint(zMovePoint* current) const {
    if (evadeGroup == nullptr) {
        // Without an evade group the points form a chain: the first call gets the record's first
        // follow point, later calls step to the next point and stay put at the chain's end.
        if (current == nullptr)
            return const_cast<zNMEKorToo*>(this)->MvptFirstFollow();
        zMovePoint* n = nullptr;
        xVec3 dir{};
        zMovePointGetNext(current, nullptr, &n, &dir);
        return n != nullptr ? n : current;
    }
    const uint32_t count = xGroupGetCount(evadeGroup);
    const xVec3* me = Pos();
    if (count == 0 || me == nullptr)
        return nullptr;
    const xVec3* pp = PlayerPos();
    // With no player position, distances are measured from the boss, so the point farthest from
    // him wins.
    const xVec3 player = pp != nullptr ? *pp : *me;
    zMovePoint* best = nullptr;
    float bestD2 = 0.0f;
    for (uint32_t i = 0; i < count; i++) {
        xBase* b = xGroupGetItemPtr(evadeGroup, i);
        // Members are used only when they are move points.
        if (b == nullptr || b->kind != &zMovePointKind)
            continue;
        zMovePoint* mp = reinterpret_cast<zMovePoint*>(b);
        const float bx = mp->pos.x - me->x, bz = mp->pos.z - me->z;
        // Points within 1.5 units (1.5² = 2.25) of the boss are skipped so a leap always goes
        // somewhere.
        if (bx * bx + bz * bz < 2.25f)
            continue;
        const float px = mp->pos.x - player.x, pz = mp->pos.z - player.z;
        const float d2 = px * px + pz * pz;
        // Keeps the move point farthest from the player on the ground plane; nullptr results when
        // no member qualifies.
        if (best == nullptr || d2 > bestD2)
            best = mp, bestD2 = d2;
    }
    return best;
}

void zNMEKorToo::SendStageEnded() {
    KorvishShared::SendStageEnded(this, stageIndex, false);
}

void zNMEKorToo::Die() {
    KorvishShared::Die(this, NME_GOAL_KORT_DEAD);
}

bool zNMEKorToo::SpendHealth(int32_t amount) {
    return KorvishShared::SpendHealth(this, amount);
}

int32_t zNMEKorToo::KorMailDamage(NMEDamageInfo* dmg) {
    return KorvishShared::MailDamage(this, dmg, NME_GOAL_KORT_DAMAGE);
}

int32_t zNMEKorToo::KorMailSys(NMESysEvent* ev) {
    return KorvishShared::MailSys(this, ev);
}

int32_t zNMEKorToo::TypeHandleMail(NMEMsg* msg) {
    return KorvishShared::HandleMail(this, msg);
}

int32_t zNMEKorToo::ThrowKnife_Toes(int32_t i, const xVec3& target) {
    xModelInstance* m = ent.model;
    // The hand must be among the model's matrices.
    if (m == nullptr || m->Mat == nullptr || KORVISH_BONE_HAND > m->BoneCount ||
        (m->MatCapacity != 0 && KORVISH_BONE_HAND >= m->MatCapacity) || stageCfg == nullptr)
        return 0;
    zNMEHazard* haz = HAZ_Acquire();
    if (haz == nullptr)
        return 0;
    // A hazard that fails to configure is handed back at once so it is not left acquired.
    if (haz->ConfigHelper(KORTOO_HAZ_KNIFE) == 0) {
        haz->Discard();
        return 0;
    }
    haz->owner = &ent.base;
    const xVec3 local = m->Mat[KORVISH_BONE_HAND].pos + KorvishToo::Attack::vec_boneOffset;
    xVec3 launch{};
    xMat4x3Toworld(&launch, &m->Mat[0], &local);
    const KorvishToo::Config::Stage& s = *stageCfg;
    xVec3 d = target - launch;
    float dist = d.length();
    xVec3 dir{};
    // A target closer than 0.25 to the hand has no usable direction, so the model's forward vector
    // and a distance of 1.5 stand in.
    if (dist < 0.25f) {
        dir = m->Mat[0].at;
        dist = 1.5f;
    } else {
        dir = d * (1.0f / dist);
    }
    // Knife i lands knifeNearest out for i = 0 and at the target distance for the last knife,
    // evenly spaced between. With 5 knives, steps is 4; at a distance of 21 and a knifeNearest of
    // 5, knife 2 lands 5 + 16 * 2 / 4 = 13 along the line. Steps never drops below 1, which avoids
    // dividing by zero.
    const int32_t steps = s.knivesPerAttack - 1 > 1 ? s.knivesPerAttack - 1 : 1;
    const float L = s.knifeNearest + (dist - s.knifeNearest) * float(i) / float(steps);
    const xVec3 land = launch + xVec3{0.0f, s.knifeLift, 0.0f} + dir * L;
    HAZLobber::TargetSet(haz, land);
    // Flight time is the landing distance over knifeSpeed, held to at least 0.25.
    float life = L / s.knifeSpeed;
    if (life < 0.25f)
        life = 0.25f;
    haz->life = life;
    haz->remaining = life;
    haz->PosSet(&launch);
    haz->flags |= HAZ_FLAG_STARTED | HAZ_FLAG_FIRSTFRAME | 0x10;
    return 1;
}

xVec3 zNMEKorToo::SplashVelocity(const xParabola* p) const {
    // Evaluates the arc at maxTime to find its landing point, then aims the splash along the line
    // from launch to landing.
    const float T = p->maxTime;
    xVec3 land = p->initPos + p->initVel * T;
    land.y -= 0.5f * p->gravity * T * T;
    xVec3 dir = land - p->initPos;
    const float len = dir.length();
    dir = len < 0.00001f ? xVec3{0.0f, 1.0f, 0.0f} : dir * (1.0f / len);
    const float D = AnimDuration(nullptr);
    // k is the share of the current animation still to play, kept in 0 to 1: duration 1 and time
    // 0.6 give k = 0.4, so the splash speed is 5 * 0.4 = 2.
    float k = (D - AnimTime(this)) / (D > 0.00001f ? D : 0.00001f);
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    return dir * (5.0f * k);
}

void zNMEKorToo::SplashLanding(const xParabola* p) {
    const xVec3* me = Pos();
    if (p == nullptr || me == nullptr)
        return;
    const xVec3 vel = SplashVelocity(p);
    KorvishToo::Evade::gasSplash.Fountain(me, &vel);
}

// ---- the goals -------------------------------------------------------------------------------

int32_t zNMEGoalKortNormal::Enter(float dt, void* data) {
    return NormalEnter(this, dt, data);
}

int32_t zNMEGoalKortNormal::Process(en_trantype* kind, float dt, void* data) {
    auto* kor = korOf(this);
    auto start = [kor](int32_t gid, int32_t spot) { return kor->AnimStartGoal(gid, spot); };
    return NormalProcess(this, kor, start, kind, dt, data);
}

int32_t zNMEGoalKortNormal::Exit(float, void*) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return 0;
    // Leaving Normal marks the start of the current stage.
    SendStageBegan(kor, kor->stageIndex);
    return 0;
}

int32_t zNMEGoalKortBattle::Enter(float dt, void* data) {
    // -1 lets the first Process start an attack at once if the rating allows.
    attackTimer = -1.0f;
    zNMEGoalCommon::Enter(dt, data);
    // Asks the first Process call to start the idle animation; the flag is cleared after that
    // call.
    flg_unused |= kAnimWanted;
    return 0;
}

int32_t zNMEGoalKortBattle::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // Taunting is checked before evasion or attacks; a finished player gets a taunt that replaces
    // Battle, otherwise it is pushed on top of it.
    if (TauntCondition(kor))
        return Role(this, NME_GOAL_ROLE_TAUNT, PlayerHealth() == 0 ? GOAL_TRAN_SET : GOAL_TRAN_PUSH,
                    kind);
    const uint32_t rating = kor->VisionTarget(globals.player.ent, 2, 0);
    if (rating == 2) {
        kor->evadePoint = kor->PickEvadePoint(kor->evadePoint);
        return Direct(this, NME_GOAL_KORT_EVADE, GOAL_TRAN_SET, kind);
    }
    // Out of the fight (8) he waits, as he does while turning (1).
    if (rating != 1 && rating != 8 && attackTimer < 0.0f) {
        attackTimer = kor->stageCfg->attackInterval;
        return Role(this, NME_GOAL_ROLE_ATTACK, GOAL_TRAN_PUSH, kind);
    }
    // The timer counts down between attacks but never below -1.
    attackTimer = attackTimer - dt < -1.0f ? -1.0f : attackTimer - dt;
    kor->MatFacePlayer(dt, kPi, 1);
    if (flg_unused & kAnimWanted)
        anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
    const int32_t r = zNMEGoalCommon::Process(kind, dt, data);
    flg_unused &= static_cast<uint8_t>(~kAnimWanted);
    return r;
}

int32_t zNMEGoalKortAttack::Enter(float dt, void* data) {
    if (zNMEKorToo* kor = korOf(this)) {
        // attacksLeft goes down by one per attack and stops at -1.
        kor->attacksLeft = kor->attacksLeft - 1 < -1 ? -1 : kor->attacksLeft - 1;
        // toggle flips on every attack.
        toggle ^= 1;
        knivesLeft = kor->stageCfg != nullptr ? kor->stageCfg->knivesPerAttack : 1;
        const xVec3* pp = PlayerPos();
        // The target is fixed when the attack begins, so knives land where the player stood then,
        // not where he is when they leave.
        attackTarget = pp != nullptr ? *pp : xVec3{};
        anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKortAttack::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // The attack pops back to Battle once its animation ends.
    if (AnimEnds(kor, dt))
        return Direct(this, 0, GOAL_TRAN_POP, kind);
    int32_t next = 0;
    if (evadeNow(this, kor, kind, &next))
        return next;
    const int32_t perAttack = kor->stageCfg != nullptr ? kor->stageCfg->knivesPerAttack : 1;
    for (int32_t n = 0; n < kKnivesPerFrame; n++) {
        const float t = AnimTime(kor);
        if (knivesLeft < 1 || t < kKnifeFrom || t > kKnifeTo)
            break;
        // Index perAttack - knivesLeft counts 0, 1, 2 and so on across frames; a failed throw
        // stops this frame's throws and leaves the knife to try again next frame.
        if (kor->ThrowKnife_Toes(perAttack - knivesLeft, attackTarget) == 0)
            break;
        knivesLeft--;
    }
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKortTaunt::Enter(float dt, void* data) {
    if (zNMEKorToo* kor = korOf(this)) {
        anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
        // Slot 1 of the sound table (the taunt), by the slot's own rules; none in a cutscene.
        NMESndTable* t = zNMESoundTable(kor->soundTable);
        const int32_t slot = 1;
        // The taunt line plays only when it is not already playing and its cooldown has passed;
        // playing it sets the next allowed time to now plus the slot's minimum gap.
        if (globals.cmgr == nullptr && t != nullptr && t->handles[slot] != nullptr &&
            !xSndMgrIsPlaying(t->handles[slot]) && iTimeGetGame() >= t->tym_next[slot]) {
            kor->soundHandles[slot] = xSndMgrPlay(t->handles[slot], 2u | 0x2000u, nullptr, nullptr,
                                                  &kor->ent, nullptr, nullptr);
            t->tym_next[slot] = iTimeGetGame() + t->tym_min[slot];
        }
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKortTaunt::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    int32_t next = 0;
    // Evasion is tested first, so a leap can cut a taunt short.
    if (evadeNow(this, kor, kind, &next))
        return next;
    if (!TauntCondition(kor)) {
        return BackToBattle(this, kind);
    }
    kor->MatFacePlayer(dt, kPi, 1);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKortEvade::Enter(float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Enter(dt, data);
    // A point already chosen by Battle, Attack, Taunt or Damage is kept; only a missing one is
    // picked here.
    if (kor->evadePoint == nullptr)
        kor->evadePoint = kor->PickEvadePoint(nullptr);
    kor->colChk = 0;
    kor->colPen = 0;
    leapPhase = 0;
    walkArrived = false;
    anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
    // With no point to leap to, the leap ends at once as after a landing.
    noTarget = kor->evadePoint == nullptr;
    // No parabola is reserved without a target; a null result from NMEC_ParabolaReserve with a
    // target makes Process walk instead.
    parabola = noTarget ? nullptr : NMEC_ParabolaReserve();
    flightTimer = kLeapTime;
    const xVec3* me = kor->Pos();
    if (parabola != nullptr && me != nullptr) {
        const xVec3 d = kor->evadePoint->pos - *me;
        parabola->initPos = *me;
        // Horizontal speed covers the offset in kLeapTime; the vertical speed adds kLeapLift,
        // which gravity cancels by landing. Halfway, at 0.6 s, the arc is 15 * 0.6 - 12.5 * 0.36 =
        // 4.5 above the straight line.
        parabola->initVel = {d.x / kLeapTime, d.y / kLeapTime + kLeapLift, d.z / kLeapTime};
        parabola->gravity = kLeapGravity;
        parabola->minTime = 0.0f;
        parabola->maxTime = kLeapTime;
    }
    ribbon = nullptr;
    ribbonCountdown = 0;
    // Leaps across z = 0 get the large blur, others the small one.
    crossing = crossesSea(kor);
    if (crossing)
        kor->blurLarge.activate(KorvishToo::BlurFX::jumpBlurLG[0],
                                KorvishToo::BlurFX::jumpBlurLG[1], KorvishToo::BlurFX::jumpBlur,
                                kor->ent.model);
    else
        kor->blurSmall.activate(KorvishToo::BlurFX::jumpBlurSM[0],
                                KorvishToo::BlurFX::jumpBlurSM[1], KorvishToo::BlurFX::jumpBlur,
                                kor->ent.model);
    return zNMEGoalCommon::Enter(dt, data);
}

bool zNMEGoalKortEvade::UpdateAnim(zNMEKorToo* kor, float dt) {
    // Phase 0 plays the prep animation, phase 1 the flight loop, phase 2 the landing; only phase 2
    // can report the animation as done.
    const float t = AnimTime(kor) + dt;
    const float D = kor->AnimDuration(nullptr);
    switch (leapPhase) {
    case 0:
        if (t >= D) {
            anid = kor->AnimStartGoal(GetID(), NME_GSPOT_LOOP);
            leapPhase = 1;
        }
        return false;
    case 1:
        // The landing animation starts while 0.15 of flight time remains so it lines up with
        // touchdown.
        if (flightTimer <= kLandingAt) {
            anid = kor->AnimStartGoal(GetID(), NME_GSPOT_LOOPEND);
            leapPhase = 2;
        }
        return false;
    default:
        return t >= D;
    }
}

bool zNMEGoalKortEvade::PathParabola(zNMEKorToo* kor) {
    // The path counts as finished only after the flight timer drops below zero; the timer stops at
    // -1.
    if (flightTimer < 0.0f)
        return true;
    // Elapsed flight time is kLeapTime minus what remains, clamped to 0 to kLeapTime, and the
    // position comes from the same arc formula used by Enter.
    float e = kLeapTime - (flightTimer > 0.0f ? flightTimer : 0.0f);
    e = e < 0.0f ? 0.0f : (e > kLeapTime ? kLeapTime : e);
    const xParabola& p = *parabola;
    xVec3 pos = p.initPos + p.initVel * e;
    pos.y -= 0.5f * p.gravity * e * e;
    kor->MatPosSet(&pos);
    // During takeoff and flight the boss turns toward his horizontal velocity; during landing
    // Process turns him toward the player instead.
    if (leapPhase != 2) {
        xVec3 v = p.initVel;
        v.y -= p.gravity * e;
        const xVec3 flat = {v.x, 0.0f, v.z};
        if (v.length() > 0.00001f && flat.length() > 0.00001f) {
            const xVec3 to = pos + flat;
            kor->MatTurnTowardPos(&to, 1.0f, 1000.0f, 1);
        }
    }
    return false;
}

int32_t zNMEGoalKortEvade::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    // No point to leap to (none found, or taken away since): over as after a landing.
    if (noTarget || (parabola == nullptr && kor->evadePoint == nullptr))
        return Role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    const bool animDone = UpdateAnim(kor, dt);
    bool inFlight = leapPhase != 0;
    bool pathDone = false;
    if (parabola == nullptr) {
        // No parabola to fly: a walk to the point, which ends on arrival.
        if (kor->MatMoveToPos(&kor->evadePoint->pos, dt, 5.0f, 1, -1.0f) != 0)
            walkArrived = true;
        flightTimer = flightTimer - dt < -1.0f ? -1.0f : flightTimer - dt;
        pathDone = walkArrived;
        inFlight = false;
    } else {
        if (leapPhase == 0) {
            const float t1 = 1.0f;
            // Before takeoff he turns toward the arc's point one second into the flight.
            xVec3 at = parabola->initPos + parabola->initVel * t1;
            at.y -= 0.5f * parabola->gravity * t1 * t1;
            kor->MatTurnTowardPos(&at, dt, 2.0f * kPi, 1);
            // Flight begins once the prep animation time reaches kPathFrom, while still in phase
            // 0.
            if (AnimTime(kor) >= kPathFrom)
                inFlight = true;
        } else if (leapPhase == 2) {
            kor->MatFacePlayer(dt, 4.0f * kPi, 1);
        }
        if (inFlight) {
            flightTimer = flightTimer - dt < -1.0f ? -1.0f : flightTimer - dt;
            if (const xVec3* p = kor->Pos()) {
                kor->blurSmall.move(*p);
                kor->blurLarge.move(*p);
            }
            pathDone = PathParabola(kor);
        }
        // Landed and still in the landing animation: the splash.
        if (pathDone && !animDone)
            kor->SplashLanding(parabola);
    }
    // Both the landing animation and the flight must be done before Battle resumes.
    if (animDone && pathDone)
        return Role(this, NME_GOAL_ROLE_BATTLE, GOAL_TRAN_SET, kind);
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKortEvade::Exit(float, void*) {
    zNMEKorToo* kor = korOf(this);
    // When EvadeLeave returns false the blur fade is skipped.
    if (!EvadeLeave(kor, parabola, ribbon))
        return 0;
    // Both blurs are given a 0.5 fade rather than being cut off.
    kor->blurSmall.set_lifetime(0.0f, 0.5f);
    kor->blurLarge.set_lifetime(0.0f, 0.5f);
    return 0;
}

int32_t zNMEGoalKortEvade::GoalHandleMail(NMEMsg* mail) {
    // A hit in the air costs health and starts no reaction.
    return SpendOnDamageMail(korOf(this), mail, false);
}

int32_t zNMEGoalKortDamage::Enter(float dt, void* data) {
    if (zNMEKorToo* kor = korOf(this)) {
        anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
        // Voice entry 1 is the line for being hit.
        if (kor->voice.count > 1 && kor->voice.sounds != nullptr)
            kor->voice.sounds[1].PlaySound();
    }
    return zNMEGoalCommon::Enter(dt, data);
}

int32_t zNMEGoalKortDamage::Process(en_trantype* kind, float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    if (kor == nullptr)
        return zNMEGoalCommon::Process(kind, dt, data);
    int32_t next = 0;
    if (ReactionEnds(this, kor, dt, kind, &next))
        return next;
    // A boss with no health left does not leap out of the reaction.
    if (kor->health > 0 && evadeNow(this, kor, kind, &next))
        return next;
    // He does not turn toward the player during the reaction.
    return zNMEGoalCommon::Process(kind, dt, data);
}

int32_t zNMEGoalKortDamage::Exit(float, void*) {
    if (zNMEKorToo* kor = korOf(this))
        kor->evadeTimer = -1.0f;
    return 0;
}

int32_t zNMEGoalKortDamage::GoalHandleMail(NMEMsg* mail) {
    // Unlike Evade, damage here is passed with true.
    return SpendOnDamageMail(korOf(this), mail, true);
}

int32_t zNMEGoalKortDead::Enter(float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    // The base Enter runs first; the death animation is started afterwards.
    const int32_t r = zNMEGoalDead::Enter(dt, data);
    if (kor != nullptr)
        anid = kor->AnimStartGoal(GetID(), NME_GSPOT_START);
    return r;
}

int32_t zNMEGoalKortDead::Exit(float dt, void* data) {
    zNMEKorToo* kor = korOf(this);
    zNMEGoalDead::Exit(dt, data);
    if (kor != nullptr)
        kor->ent.base.baseFlags |= XBASE_ENABLED;
    return 0;
}
