// The slammer: its goal map, configuration and animation rows; the reach of a slam, the
// straddle clamp and the lean; the battle's sub-states and the checks above them; the chase
// speeds; the slam itself (the arm's sweep, the wave, the ribbon, the taunt in its last
// moments) and models without the arm's bones.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESlammer.h"
#include "game/entity/zMovePoint.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace slammertest {
namespace {

// One frame at 60 Hz, the step most tests hand to Process, SubStateProcess and CalcLean; a quarter
// second of backing away is 0.25 × 60 = 15 such frames, which the battle test bounds as 15 to 17.
constexpr float kFrame = 1.0f / 60.0f;
// Degrees to radians, for the helpers that place a point or direction at a heading measured from
// the robot's +z facing.
constexpr float kDeg = 3.14159265f / 180.0f;

// Animation states are compared by their hashed name, so rows and anim() name them through this.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// A slammer on its own matrix (facing +z) with 21 bone matrices (the arm's bone 16 a unit
// and a half up, the fist's bone 20 half a unit up and a unit and a half ahead), one
// animation slot whose state and time the test sets.
struct slammer : zNMESlammer {
    xEntAsset asset{};
    xModelInstance model{};
    // Matrix 0 is the robot's own, the one pos() returns and model.Mat points at; only the arm's
    // and the fist's matrices are moved off the identity.
    xMat4x3 mats[21]{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimState blendState{};
    xAnimSingle animSingle{};
    xAnimSingle blendSingle{};
    xAnimPlay animPlay{};
    // Zeroed bytes handed over as the dynamic asset together with their size.
    uint8_t record[108]{};
    // Type 70 is the first variant: reach 4, facing 0.5, chase speed 5.5.
    explicit slammer(int32_t type = 70) {
        typeId = type;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[SLAMMER_BONE_ARM].pos = {0.0f, 1.5f, 0.3f};
        mats[SLAMMER_BONE_FIST].pos = {0.0f, 0.5f, 1.5f};
        model.Mat = mats;
        // A bone exists only up to BoneCount, so 20 keeps the fist's bone 20; the last test lowers
        // it to 15 to drop both the arm's bones.
        model.BoneCount = 20;
        // The slam's clip lasts 2 s here, so a time of 1.8 leaves 0.2 s and 1.86 leaves 0.14 s,
        // the case the taunt test turns on.
        animFile.Duration = 2.0f;
        animState.Data = &animFile;
        animState.ID = H("Idle");
        animSingle.State = &animState;
        animSingle.BilinearLerp[0] = 1.0f;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x7000;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        dynAsset = record;
        dynAssetSize = sizeof(record);
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        detectMode = 1;
        fightMode = 1;
        // CreateConfig reads typeId, so it has to come after the type is set; cfgSlam then holds
        // that variant's row.
        CreateConfig(nullptr);
    }
    ~slammer() override {
        // SelfDestroy runs while the model and matrices this object owns are still alive;
        // ent.model is then cleared because it points into this object.
        SelfDestroy();
        ent.model = nullptr;
    }
    // Sets the animation by hash and its time directly, so the goals' time windows can be probed
    // without running the animator.
    void anim(const char* name, float time = 0.0f) {
        animState.ID = H(name);
        animSingle.Time = time;
    }
    // Hanging a blend single on the slot makes the animation read as blending, which the battle
    // treats as a reason to wait.
    void blend(bool on) {
        blendSingle.State = &blendState;
        animSingle.BlendSingle = on ? &blendSingle : nullptr;
    }
    xVec3& pos() { return mats[0].pos; }
};

// Two move points: the first with the arena radius given, the second none.
struct net {
    xMovePointAsset assets[2]{};
    zMovePoint pts[2]{};
    xMovePoint* link = nullptr;
    net(xVec3 at, float radius) {
        for (int i = 0; i < 2; i++) {
            assets[i].on = 1;
            assets[i].weight = 1;
            pts[i].asset = &assets[i];
            pts[i].on = 1;
            pts[i].base.id = 0x300 + uint32_t(i);
        }
        // The arena radius is kept in this word of the first point's asset; with 10, a player at z
        // 12 is outside the arena and one at z 8 inside, as the battle tests rely on.
        assets[0].unused32[1] = radius;
        pts[0].pos = at;
        pts[1].pos = at + xVec3{20.0f, 0.0f, 0.0f};
        // The second point, 20 units along +x, is the first's only neighbour, with weight sum 1.
        link = &pts[1];
        pts[0].nodes = &link;
        pts[0].numNodes = 1;
        pts[0].nodeWeightSum = 1;
    }
};

// Each test gets a fresh memory base, a behave manager with the enemy goal types, a pool of four
// ribbons and hazard types 13 to 15 replaced by logging kinds; TearDown undoes these in reverse.
class SlammerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Paired with xMemPopBase in TearDown, so whatever a test allocates is dropped with it.
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        // The goal types must be registered before robot.SelfSetup builds the psyche, or FindGoal
        // would find nothing.
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        zNMEMsg_Startup();
        xrand_RandomInit();
        // A global shared across tests, zeroed so each test starts alike.
        NME::GlobalData::flg_wonder = 0;
        // The player begins 20 ahead, far outside any variant's reach of 4 to 5.
        placePlayer({0.0f, 0.0f, 20.0f});
        xFXRibbon::scene_enter();
        // Four ribbons are enough for the attack, which takes ribbon1 and ribbon2 on Enter.
        zFXRibbonPoolInit(4);
        HAZ_RegisterTypes();
        // Every handler is saved first so TearDown can restore the table after the three wave
        // types are swapped out.
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
            saved[t] = GlobalData::haztypeHandlers[t];
        for (int i = 0; i < 3; i++) {
            // The waves' configure result can be forced per kind, as the failed-wave test does
            // through waves[0].
            waves[i].type = 13 + i;
            waves[i].cfgFlags = 0;
            GlobalData::haztypeHandlers[13 + i] = &waves[i];
        }
        HAZ_Reset();
        haztest::log().clear();
        robot.SelfSetup();
        ASSERT_NE(robot.psyche, nullptr);
        robot.Reset();
    }
    void TearDown() override {
        robot.SelfDestroy();
        HAZ_Reset();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++)
            GlobalData::haztypeHandlers[t] = saved[t];
        zFXRibbonPoolInit(0);
        // player.ent points into this fixture, so it is cleared before the fixture goes away.
        globals.player.ent = nullptr;
        globals.player.predictSpeed = 0.0f;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    // Rebuilds the player at `at` from the fixture's own members: a 0.5 bound sphere half a unit
    // up, 3 of 3 health, no damage timer. Tests read health below 3 as a hit.
    void placePlayer(const xVec3& at) {
        playerMat = g_I3;
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph = {at + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        p.predictSpeed = 0.0f;
        p.predictTurnRate = 0.0f;
        gCurrentPlayer = 0;
    }
    // Stands the robot on the first point and cycles its arena from there, so the radius of that
    // point is the one used.
    void onNet(net& n) {
        robot.navnet.current = &n.pts[0];
        robot.navnet.next = &n.pts[1];
        robot.pos() = n.pts[0].pos;
        robot.arena.Cycle(&robot, 0);
        robot.detectMode = 1;
        robot.fightMode = 1;
        robot.colChk = 0;
    }
    int32_t active() { return robot.psyche->GIDOfActive(); }
    zNMEGoalSlamBattle* battle() {
        return dynamic_cast<zNMEGoalSlamBattle*>(robot.psyche->FindGoal(NME_GOAL_SLAMBATTLE));
    }
    zNMEGoalSlamAttack* attack() {
        return dynamic_cast<zNMEGoalSlamAttack*>(robot.psyche->FindGoal(NME_GOAL_SLAMATTACK));
    }
    // Counts wave hazards in use (types 13 to 15), reports the position, flags and type of the
    // last one found, and expects each to be owned by the robot with no notify.
    int32_t liveWaves(xVec3* at = nullptr, uint32_t* flags = nullptr, int32_t* type = nullptr) {
        int32_t n = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            if ((h.flags & HAZ_FLAG_INUSE) && h.type >= 13 && h.type <= 15) {
                n++;
                if (at != nullptr)
                    *at = h.pos;
                if (flags != nullptr)
                    *flags = h.flags;
                if (type != nullptr)
                    *type = h.type;
                EXPECT_EQ(h.owner, &robot.ent.base);
                EXPECT_EQ(h.notify, nullptr);
            }
        return n;
    }

    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
    zNMEHazardType* saved[HAZ_TYPE_COUNT] = {};
    haztest::testKind waves[3];
    slammer robot;
};

} // namespace

// ---- The robot -------------------------------------------------------------------------------

TEST_F(SlammerTest, GoalsAnimationsAndConfigurationByVariant) {
    // For each of the eight 'X' roles the goal GoalPick should give back; 0 marks role 5, for
    // which GoalPick returns 0 and leaves the id as it was.
    const int32_t want[8] = {NME_GOAL_IDLE,     NME_GOAL_SPOOKED,  NME_GOAL_NOTICE,
                             NMEGoalID('E', 3), NMEGoalID('E', 4), 0,
                             NMEGoalID('E', 5), NMEGoalID('S', 7)};
    for (int role = 0; role < 8; role++) {
        int32_t id = NMEGoalID('X', role);
        en_trantype k = GOAL_TRAN_SET;
        EXPECT_EQ(robot.GoalPick(nullptr, id, k), want[role] != 0 ? 1 : 0) << role;
        EXPECT_EQ(id, want[role] != 0 ? want[role] : NMEGoalID('X', role)) << role;
    }
    // The three 'E' goals the picks lead to must exist in the psyche.
    for (int32_t g : {NMEGoalID('E', 3), NMEGoalID('E', 4), NMEGoalID('E', 5)})
        EXPECT_NE(robot.psyche->FindGoal(g), nullptr) << std::hex << g;
    EXPECT_NE(battle(), nullptr);
    EXPECT_NE(attack(), nullptr);

    struct animRow {
        int32_t goal;
        int32_t spot;
        const char* anim;
    };
    // The same goal picks by spot, as E4 gives Move_Alert at 0x24 but Idle_Alert at 32 and 33.
    for (const animRow& r :
         {animRow{NMEGoalID('E', 3), 32, "Idle_Alert"},
          animRow{NMEGoalID('E', 4), 0x24, "Move_Alert"},
          animRow{NMEGoalID('E', 4), 32, "Idle_Alert"},
          animRow{NMEGoalID('E', 4), 33, "Idle_Alert"}, animRow{NMEGoalID('E', 5), 32, "Attack"},
          animRow{NMEGoalID('E', 5), 0x24, "Attack"}, animRow{NMEGoalID('E', 1), 32, "Idle"},
          animRow{NME_GOAL_TAUNT, 32, "Taunt"}})
        EXPECT_EQ(robot.AnimPick(r.goal, en_npcgspot(r.spot), nullptr), H(r.anim)) << r.anim;

    struct cfgRow {
        int32_t type;
        int32_t hp;
        float speed, accel, turn, reach, facing;
        int32_t turning;
    };
    // Type 67 reads the same as 70; turn rates are π/2, π and 2π, and height 2.5 and look-ahead 2
    // are shared by all.
    for (const cfgRow& r : {cfgRow{70, 2, 5.5f, 4.0f, 1.5707964f, 4.0f, 0.5f, 0},
                            cfgRow{71, 2, 6.5f, 5.0f, 3.1415927f, 4.5f, 0.67f, 1},
                            cfgRow{72, 3, 8.5f, 16.0f, 6.2831855f, 5.0f, 0.86f, 1},
                            cfgRow{67, 2, 5.5f, 4.0f, 1.5707964f, 4.0f, 0.5f, 0}}) {
        slammer other(r.type);
        ASSERT_NE(other.cfgSlam, nullptr);
        EXPECT_EQ(other.ConfigHitPoints(), r.hp) << r.type;
        EXPECT_EQ(other.cfgSlam->chaseSpeed, r.speed) << r.type;
        EXPECT_EQ(other.cfgSlam->accel, r.accel);
        EXPECT_EQ(other.cfgSlam->turnRate, r.turn);
        EXPECT_EQ(other.cfgSlam->reach, r.reach);
        EXPECT_EQ(other.cfgSlam->height, 2.5f);
        EXPECT_EQ(other.cfgSlam->facing, r.facing);
        EXPECT_EQ(other.cfgSlam->lookAhead, 2.0f);
        EXPECT_EQ(other.cfgSlam->predTurn, r.turning);
    }
}

// ---- Reach, clamp and lean ---------------------------------------------------------------------

TEST_F(SlammerTest, ReachByVariantWithinQuarterAnyFacingElseReachFacingAndHeight) {
    // A point `d` away at heading `deg` from +z and `y` up; at(59, 3) gives a cosine of 0.515
    // against the robot's facing.
    auto at = [](float deg, float d, float y = 0.0f) {
        return xVec3{d * std::sin(deg * kDeg), y, d * std::cos(deg * kDeg)};
    };
    struct row {
        xVec3 p;
        bool v1, v2, v3;
        const char* what;
    };
    // Within 0.25 across, any facing counts while the height is at most 2.5 (2.4 yes, 2.6 no);
    // farther out, the distance must be under the variant's reach and the cosine at least its
    // facing, so 0.515 passes only type 70 and 0.682 types 70 and 71.
    for (const row& r : {
             row{at(180.0f, 0.2f), true, true, true, "behind, within 0.25"},
             row{at(90.0f, 0.24f, 2.4f), true, true, true, "beside, within 0.25, 2.4 up"},
             row{at(0.0f, 0.2f, 2.6f), false, false, false, "within 0.25 but 2.6 up"},
             row{at(0.0f, 3.0f, -2.6f), false, false, false, "2.6 below"},
             row{at(0.0f, 3.9f), true, true, true, "ahead 3.9"},
             row{at(0.0f, 4.1f), false, true, true, "ahead 4.1"},
             row{at(0.0f, 4.6f), false, false, true, "ahead 4.6"},
             row{at(0.0f, 5.1f), false, false, false, "ahead 5.1"},
             row{at(59.0f, 3.0f), true, false, false, "cos 0.515"},
             row{at(61.0f, 3.0f), false, false, false, "cos 0.485"},
             row{at(47.0f, 3.0f), true, true, false, "cos 0.682"},
             row{at(-29.0f, 3.0f, 2.0f), true, true, true, "cos 0.875, 2 up"},
             row{at(180.0f, 1.0f), false, false, false, "behind at 1"},
         }) {
        for (auto [type, want] : {std::pair{70, r.v1}, {71, r.v2}, {72, r.v3}}) {
            slammer s(type);
            EXPECT_EQ(s.InReach(r.p), want) << r.what << " type " << type;
        }
    }
}

// With the robot at the origin, a prediction past the robot is put 3/4 of the way from the player
// to where his path passes abreast of it: player (4,0,2) to abreast point (0,0,2) gives (1,0,2).
TEST_F(SlammerTest, StraddleClampPullsAPredictionBeyondTheSlammerOntoThePlayersPath) {
    struct row {
        xVec3 player, p, want;
        const char* what;
    };
    for (const row& r : {
             row{{3, 0, 1}, {-3, 0, -1}, {0.75f, 0, 0.25f}, "running straight through it"},
             row{{4, 0, 2}, {-4, 0, 2}, {1, 0, 2}, "running past it: 3/4 of the way abreast"},
             row{{0, 0, 10}, {2, 0, 8}, {2, 0, 8}, "on the player's side: unchanged"},
             row{{0, 0, 10}, {6, 0, 0.5f}, {6, 0, 0.5f}, "still ahead of the robot"},
             row{{0, 0, 10}, {0, 0, 10.05f}, {0, 0, 10.05f}, "within 0.1 of the player"},
             row{{0, 0, 10}, {0.05f, 0, 0}, {0.05f, 0, 0}, "within 0.1 of the robot"},
         }) {
        // The robot stays at the origin throughout; only the player moves.
        placePlayer(r.player);
        xVec3 p = r.p;
        robot.StraddleClamp(&p);
        EXPECT_NEAR(p.x, r.want.x, 1e-4f) << r.what;
        EXPECT_NEAR(p.y, r.want.y, 1e-4f) << r.what;
        EXPECT_NEAR(p.z, r.want.z, 1e-4f) << r.what;
    }
}

// The target lean is 1 within 5°, then rises linearly to 2 at 45° (20° gives 1 + 15/40 = 1.375),
// falls to 0 for the other side, and is held in 0..2 beyond.
TEST_F(SlammerTest, CalcLeanIsNothingBelowFiveDegreesFullAtFortyFiveAndSignedBySide) {
    placePlayer({0, 0, 10}); // heading 0 from the robot
    auto dirAt = [](float deg) { return xVec3{std::sin(deg * kDeg), 0.0f, std::cos(deg * kDeg)}; };
    struct row {
        float deg;
        float lean; // with dt 1/6 the lean lands on its target
    };
    for (const row& r : {row{0.0f, 1.0f}, row{4.9f, 1.0f}, row{-4.9f, 1.0f}, row{20.0f, 1.375f},
                         row{-20.0f, 0.625f}, row{45.0f, 2.0f}, row{-45.0f, 0.0f}, row{90.0f, 2.0f},
                         row{-170.0f, 0.0f}}) {
        // Each row starts from the same lean of 1, so the result depends only on the angle.
        robot.SetLean(1.0f);
        const xVec3 d = dirAt(r.deg);
        EXPECT_NEAR(robot.CalcLean(1.0f / 6.0f, &d), r.lean, 1e-3f) << r.deg;
    }
    // Eased: a sixtieth of a second goes a tenth of the way.
    robot.SetLean(1.0f);
    const xVec3 d = dirAt(45.0f);
    // Easing goes dt × 6 of the way, so 1/60 s moves from 1 a tenth of the way to 2, giving 1.1.
    EXPECT_NEAR(robot.CalcLean(kFrame, &d), 1.1f, 1e-4f);
    // With the player on the robot it straightens by 5 % and stays within 0..2.
    placePlayer(robot.pos());
    robot.SetLean(2.0f);
    EXPECT_NEAR(robot.CalcLean(kFrame, &d), 1.95f, 1e-5f);
    robot.SetLean(-1.0f);
    // -1 eased by 5 % is -0.95, held to 0.
    EXPECT_EQ(robot.CalcLean(kFrame, &d), 0.0f);
}

// ---- The battle ------------------------------------------------------------------------------

TEST_F(SlammerTest, SubStatesEnterChaseSlamBackAwayAndChaseAgain) {
    // Radius 10 around the origin; after Enter the first SubStateProcess passes from sub-state 1
    // to the chase, 2, and marks the change.
    net n({0, 0, 0}, 10.0f);
    onNet(n);
    zNMEGoalSlamBattle* b = battle();
    b->Enter(0.0f, nullptr);
    EXPECT_EQ(b->substate, 1);
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    EXPECT_EQ(b->SubStateProcess(&robot, kFrame, id, k), 0);
    EXPECT_EQ(b->substate, 2);
    EXPECT_NE(b->flg_sub & zNMEGoalSlamBattle::FLG_NEWSUB, 0) << "the new-sub-state mark";

    // Far: the chase runs toward the player and starts "Move_Alert".
    placePlayer({0, 0, 8});
    const float z0 = robot.pos().z;
    EXPECT_EQ(b->SubStateProcess(&robot, kFrame, id, k), 0);
    EXPECT_EQ(b->substate, 2);
    EXPECT_EQ(b->flg_sub & zNMEGoalSlamBattle::FLG_NEWSUB, 0) << "read and cleared";
    EXPECT_GT(robot.pos().z, z0);

    // In reach but the player invulnerable, or the animation blending: no slam.
    placePlayer({0, 0, 3});
    robot.pos() = {0, 0, 0};
    globals.player.damageTimer = 0.1f;
    b->SubStateProcess(&robot, kFrame, id, k);
    EXPECT_EQ(b->substate, 2) << "invulnerable";
    globals.player.damageTimer = 0.0f;
    robot.blend(true);
    b->SubStateProcess(&robot, kFrame, id, k);
    EXPECT_EQ(b->substate, 2) << "blending";
    robot.blend(false);
    // The chase steps above moved the robot, so it is put back at the origin before the slam is
    // allowed.
    robot.pos() = {0, 0, 0};
    b->SubStateProcess(&robot, kFrame, id, k);
    EXPECT_EQ(b->substate, 3);
    EXPECT_NE(b->flg_sub & zNMEGoalSlamBattle::FLG_NEWSUB, 0);

    // The slam pushes the attack.
    id = 0;
    // The slam sub-state pushes the attack goal and goes on to 4, backing away, in one call.
    EXPECT_EQ(b->SubStateProcess(&robot, kFrame, id, k), 1);
    EXPECT_EQ(id, NMEGoalID('E', 5));
    EXPECT_EQ(k, GOAL_TRAN_PUSH);
    EXPECT_EQ(b->substate, 4);

    // Backing away a quarter second, then chasing.
    robot.pos() = {0, 0, 0};
    placePlayer({0, 0, 3});
    int frames = 0;
    while (b->substate == 4 && frames < 60) {
        EXPECT_EQ(b->SubStateProcess(&robot, kFrame, id, k), 0);
        frames++;
    }
    EXPECT_EQ(b->substate, 2);
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 17);
    EXPECT_LT(robot.pos().z, 0.0f) << "backed straight away";
    // The player is straight ahead on +z, so backing away keeps x at 0 and goes to negative z.
    EXPECT_NEAR(robot.pos().x, 0.0f, 1e-5f);
}

TEST_F(SlammerTest, BattleTauntsPushedWhenInvulnerableLeavesForAwareAndWaitsWhileBlending) {
    net n({0, 0, 0}, 10.0f);
    onNet(n);
    placePlayer({0, 0, 8});
    robot.psyche->GoalSet(NME_GOAL_SLAMBATTLE, 0);
    robot.Process(kFrame);
    ASSERT_EQ(active(), NME_GOAL_SLAMBATTLE);
    zNMEGoalSlamBattle* b = battle();
    en_trantype k = GOAL_TRAN_NONE;

    // A damage timer above 0.25 pushes a taunt; exactly 0.25 does not.
    globals.player.damageTimer = 0.3f;
    b->flg_sub = 0;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_PUSH);
    EXPECT_NE(b->flg_sub & zNMEGoalSlamBattle::FLG_NEWSUB, 0);
    globals.player.damageTimer = 0.25f;
    k = GOAL_TRAN_NONE;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), 0) << "0.25 s is not above";
    globals.player.damageTimer = 0.0f;

    // Seen, but outside the radius-10 arena, so the battle sets E3 in its place.
    placePlayer({0, 0, 12}); // seen (within 5 more) but outside the arena
    k = GOAL_TRAN_NONE;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NMEGoalID('E', 3));
    EXPECT_EQ(k, GOAL_TRAN_SET);
    robot.blend(true);
    k = GOAL_TRAN_NONE;
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), 0) << "waits while blending";
    robot.blend(false);
    placePlayer({0, 0, 8});
    // With fightMode 0 the vision inside the arena is 5, so the player 8 ahead is lost and E3 is
    // set.
    robot.fightMode = 0; // vision 5 inside the arena
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NMEGoalID('E', 3));
    robot.fightMode = 1;
    globals.player.tamblorData.Health = 0;
    // With the player's health at 0 the taunt is set rather than pushed.
    EXPECT_EQ(b->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_SET);
}

TEST_F(SlammerTest, ChaseRunsAtSpeedFarAndAQuarterWithinTwoAndAHalf) {
    net n({0, 0, 0}, 30.0f);
    onNet(n);
    zNMEGoalSlamBattle* b = battle();
    // 600 frames is 10 s, enough to reach top speed from rest (5.5 / 4 ≈ 1.4 s for type 70);
    // resetting the position each frame keeps the distance fixed.
    for (auto [type, speed] : {std::pair{70, 5.5f}, {72, 8.5f}}) {
        slammer s(type);
        s.spd_move = 0.0f;
        const xVec3 far = {0, 0, 100};
        for (int i = 0; i < 600; i++) {
            s.pos() = {0, 0, 0};
            b->MoveChase(&s, kFrame, far);
        }
        EXPECT_FLOAT_EQ(s.spd_move, speed) << type;
        // 2.4 is inside 2.5, so the target speed drops to a quarter: 5.5 × 0.25 = 1.375.
        const xVec3 near = {0, 0, 2.4f};
        for (int i = 0; i < 600; i++) {
            s.pos() = {0, 0, 0};
            b->MoveChase(&s, kFrame, near);
        }
        EXPECT_FLOAT_EQ(s.spd_move, speed * 0.25f) << type;
    }
    // Acceleration 4.0 a second for the first variant.
    robot.spd_move = 0.0f;
    const xVec3 far = {0, 0, 100};
    // Half a second at acceleration 4 from rest gives 2.0.
    b->MoveChase(&robot, 0.5f, far);
    EXPECT_FLOAT_EQ(robot.spd_move, 2.0f);
}

// ---- The slam --------------------------------------------------------------------------------

TEST_F(SlammerTest, TheArmHurtsAtMostOnceWithinItsWindow) {
    placePlayer({0, 0, 1.3f});
    // Raised to 0.8 so the player's sphere meets the arm, which sits 1.5 up over a fist half a
    // unit up.
    player.bound.sph = {{0, 0.8f, 1.3f}, 0.5f};
    zNMEGoalSlamAttack* a = attack();
    a->Enter(0.0f, nullptr);
    // Health and the damage timer are reset before each test, so a miss cannot come from
    // invulnerability left by the last hit.
    auto hit = [&](float t) {
        globals.player.tamblorData.Health = 3;
        globals.player.damageTimer = 0.0f;
        robot.anim("Attack", t);
        a->DoCapsuleTests(&robot);
        return globals.player.tamblorData.Health < 3;
    };
    // The arm hurts only from 0.8 to 1.4 of the clip's time.
    EXPECT_FALSE(hit(0.79f));
    EXPECT_FALSE(hit(1.41f));
    EXPECT_TRUE(hit(0.8f));
    EXPECT_NE(a->flg_attack & zNMEGoalSlamAttack::FLG_HIT, 0);
    // FLG_HIT stays set until the goal is left and entered again.
    EXPECT_FALSE(hit(1.0f)) << "once a slam";
    a->Exit(0.0f, nullptr);
    a->Enter(0.0f, nullptr);
    EXPECT_TRUE(hit(1.4f)) << "the next slam";
    placePlayer({0, 0, 6.0f});
    a->Enter(0.0f, nullptr);
    EXPECT_FALSE(hit(1.0f)) << "out of the arm's reach";
}

TEST_F(SlammerTest, TheWaveByVariantOnceInItsWindowAtTheFistRetriedWhileThePoolIsFull) {
    // Type 70 and 67 raise wave type 13, 71 type 14, 72 type 15.
    for (auto [type, wave] : {std::pair{70, 13}, {71, 14}, {72, 15}, {67, 13}}) {
        HAZ_Reset();
        slammer s(type);
        s.pos() = {2, 0, 3};
        zNMEGoalSlamAttack a(NME_GOAL_SLAMATTACK);
        // A goal of its own, not the robot's, so each variant starts with a fresh wave flag.
        s.anim("Attack", 0.98f);
        EXPECT_EQ(a.WaveChecks(&s), 0) << "too early";
        EXPECT_EQ(liveWaves(), 0);
        s.anim("Attack", 0.99f);
        EXPECT_EQ(a.WaveChecks(&s), 1);
        xVec3 at{};
        uint32_t flags = 0;
        int32_t t = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            if (h.flags & HAZ_FLAG_INUSE) {
                at = h.pos;
                flags = h.flags;
                t = h.type;
                EXPECT_EQ(h.owner, &s.ent.base);
                EXPECT_EQ(h.notify, nullptr);
            }
        EXPECT_EQ(t, wave) << type;
        EXPECT_NE(flags & 0x2u, 0u);
        EXPECT_NE(flags & 0x8u, 0u);
        EXPECT_NEAR(at.x, 2.0f, 1e-5f);
        EXPECT_NEAR(at.y, 0.5f, 1e-5f);
        // The fist's offset (0, 0.5, 1.5) added to the robot at (2, 0, 3) gives (2, 0.5, 4.5).
        EXPECT_NEAR(at.z, 4.5f, 1e-5f) << "at the fist";
        s.anim("Attack", 1.11f);
        // Past 1.1 it returns 1 without raising a second wave.
        EXPECT_EQ(a.WaveChecks(&s), 1) << "the moment has passed";
    }
    HAZ_Reset();
    // The pool full: nothing this frame, launched once a record is free.
    for (int i = 0; i < HAZ_POOL_SIZE; i++)
        ASSERT_NE(HAZ_Acquire(), nullptr);
    zNMEGoalSlamAttack* a = attack();
    a->Enter(0.0f, nullptr);
    robot.anim("Attack", 1.0f);
    // With no free record the wave waits; the next call, after record 7 is freed, raises it.
    EXPECT_EQ(a->WaveChecks(&robot), 0);
    GlobalData::hazards[7].Discard();
    EXPECT_EQ(a->WaveChecks(&robot), 1);
    EXPECT_EQ(liveWaves(), 1);

    // Through the goal: once, however many frames lie in the window.
    HAZ_Reset();
    // Enter sets the wave flag; the first launch in the 0.99 to 1.1 window clears it, so four
    // frames there give one wave.
    a->Enter(0.0f, nullptr);
    EXPECT_NE(a->flg_attack & zNMEGoalSlamAttack::FLG_WAVE, 0);
    en_trantype k = GOAL_TRAN_NONE;
    for (float t : {0.99f, 1.0f, 1.05f, 1.1f}) {
        robot.anim("Attack", t);
        a->Process(&k, kFrame, nullptr);
    }
    EXPECT_EQ(liveWaves(), 1);
    EXPECT_EQ(a->flg_attack & zNMEGoalSlamAttack::FLG_WAVE, 0);
    EXPECT_FLOAT_EQ(robot.animSingle.CurrentSpeed, 1.5f) << "the slam plays at 1.5";
}

TEST_F(SlammerTest, AFailedWaveConfigureIsDiscardedAndTriedAgain) {
    // Type 70 raises wave type 13, whose configure now fails.
    waves[0].result = 0;
    zNMEGoalSlamAttack* a = attack();
    a->Enter(0.0f, nullptr);
    robot.anim("Attack", 1.0f);
    const int32_t live = GlobalData::cnt_activehaz;
    EXPECT_EQ(a->WaveChecks(&robot), 0);
    // The record taken for the failed wave is given back in the same call, so the active count is
    // unchanged and the wave is still pending.
    EXPECT_EQ(GlobalData::cnt_activehaz, live) << "given back at once";
    EXPECT_EQ(liveWaves(), 0);
    waves[0].result = 1;
    EXPECT_EQ(a->WaveChecks(&robot), 1);
    EXPECT_EQ(liveWaves(), 1);
}

TEST_F(SlammerTest, RibbonJointsOnlyOnTheSecondRibbonWithinTheirWindow) {
    zNMEGoalSlamAttack* a = attack();
    a->Enter(0.0f, nullptr);
    ASSERT_NE(a->ribbon1, nullptr);
    ASSERT_NE(a->ribbon2, nullptr);
    struct row {
        float t;
        bool joint;
    };
    // From 0.82 to 1.1 each step adds one joint to ribbon2; outside it and on ribbon1, none.
    uint32_t joints = a->ribbon2->joints();
    for (const row& r : {row{0.81f, false}, row{0.82f, true}, row{0.9f, true}, row{1.1f, true},
                         row{1.11f, false}}) {
        robot.anim("Attack", r.t);
        a->RibbonStep(&robot);
        EXPECT_EQ(a->ribbon2->joints(), joints + (r.joint ? 1 : 0)) << r.t;
        joints = a->ribbon2->joints();
    }
    EXPECT_EQ(a->ribbon1->joints(), 0u);
    a->Exit(0.0f, nullptr);
    // Exit gives both ribbons back and clears the pointers.
    EXPECT_EQ(a->ribbon1, nullptr);
    EXPECT_EQ(a->ribbon2, nullptr);
}

TEST_F(SlammerTest, TheSlamSwapsToTauntInItsLastMomentsWhenThePlayerWasHurt) {
    robot.psyche->GoalSet(NME_GOAL_SLAMATTACK, 0);
    robot.Process(kFrame);
    zNMEGoalSlamAttack* a = attack();
    en_trantype k = GOAL_TRAN_NONE;
    // A timer of 0.3 marks the player as recently hurt; 0.2 does not.
    globals.player.damageTimer = 0.3f;
    robot.anim("Attack", 1.8f); // 0.2 s left of 2.0
    // 0.2 s left of the 2 s clip is too early; 0.14 s left swaps the slam for the taunt.
    EXPECT_NE(a->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    robot.anim("Attack", 1.86f);
    k = GOAL_TRAN_NONE;
    EXPECT_EQ(a->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_SWAP);
    globals.player.damageTimer = 0.2f;
    k = GOAL_TRAN_NONE;
    EXPECT_NE(a->Process(&k, kFrame, nullptr), NME_GOAL_TAUNT);
}

TEST_F(SlammerTest, AModelWithoutTheArmsBonesNeitherHurtsNorTrailsAndWavesWhereItStands) {
    // The player stands 1.3 ahead as in the arm test, yet without bones 16 and 20 the arm neither
    // hurts him nor adds ribbon joints.
    robot.model.BoneCount = 15; // bones 16 and 20 are not there
    robot.pos() = {1, 0, 1};
    placePlayer({1, 0, 2.3f});
    player.bound.sph = {{1, 0.8f, 2.3f}, 0.5f};
    robot.psyche->GoalSet(NME_GOAL_SLAMATTACK, 0);
    robot.Process(kFrame);
    zNMEGoalSlamAttack* a = attack();
    ASSERT_NE(a->ribbon2, nullptr);
    en_trantype k = GOAL_TRAN_NONE;
    for (float t : {0.8f, 0.9f, 1.0f, 1.1f, 1.3f}) {
        robot.anim("Attack", t);
        // Reset each frame, so any movement by the goal cannot shift where the wave comes up.
        robot.pos() = {1, 0, 1};
        a->Process(&k, kFrame, nullptr);
    }
    EXPECT_EQ(globals.player.tamblorData.Health, 3);
    EXPECT_EQ(a->ribbon2->joints(), 0u);
    xVec3 at{};
    // The wave comes up at the robot's own position at floor height, not at a fist half a unit up.
    EXPECT_EQ(liveWaves(&at), 1);
    EXPECT_NEAR(at.x, 1.0f, 0.05f);
    EXPECT_NEAR(at.y, 0.0f, 1e-5f);
    EXPECT_NEAR(at.z, 1.0f, 0.05f);
}

} // namespace slammertest
