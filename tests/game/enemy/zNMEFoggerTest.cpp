// The fogger's configuration and animation rows, and its battle movement: the prediction's
// look-ahead and its revision, the chase that only turns when close, the evade point, the
// evade time and the breath's attack test.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEFogger.h"
#include "game/player/zEntPlayer.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace foggertest {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDeg = 3.14159265f / 180.0f;

// A fogger on its own matrix at the origin facing +z.
struct fogger : zNMEFogger {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mats[34]{};
    explicit fogger(int32_t type = 67) {
        typeId = type;
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats;
        model.BoneCount = 33;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        CreateConfig(nullptr);
    }
    ~fogger() override { ent.model = nullptr; }
    // Exposes KindProcess so the cheat test can run one frame of it.
    void kindStep(float dt) { KindProcess(dt); }
    xVec3& pos() { return mats[0].pos; }
};

class FoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Seeds the random draws that CalcEvadePos and EvadeTime inputs depend on.
        xrand_RandomInit();
        placePlayer({0, 0, 10});
    }
    void TearDown() override {
        globals.player.ent = nullptr;
        globals.player.predictSpeed = 0.0f;
    }
    // Heading and speed feed the player prediction; the turn rate is zeroed so the prediction runs
    // straight.
    void placePlayer(const xVec3& at, const xVec3& heading = {0, 0, 1}, float speed = 0.0f) {
        playerMat = g_I3;
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.predictDir = heading;
        p.predictSpeed = speed;
        p.predictTurnRate = 0.0f;
    }
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    fogger robot;
};

void expectVec(const xVec3& got, const xVec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

} // namespace

TEST_F(FoggerTest, ConfigurationGoalsAndAnimationsByVariant) {
    struct row {
        int32_t type, hp;
        float look;
        int32_t turning;
        float chase, evade;
    };
    // Type 70 is expected to match type 67 in every column.
    for (const row& r : {row{67, 1, 2.0f, 0, 4.5f, 3.0f}, row{68, 2, 1.3f, 1, 5.5f, 5.0f},
                         row{69, 3, 0.75f, 1, 6.5f, 7.0f}, row{70, 1, 2.0f, 0, 4.5f, 3.0f}}) {
        fogger f(r.type);
        ASSERT_NE(f.cfgFog, nullptr);
        EXPECT_EQ(f.ConfigHitPoints(), r.hp) << r.type;
        EXPECT_EQ(f.cfgFog->lookAhead, r.look);
        EXPECT_EQ(f.cfgFog->predTurn, r.turning);
        EXPECT_EQ(f.cfgFog->chaseSpeed, r.chase);
        EXPECT_EQ(f.cfgFog->chaseAccel, 10.0f);
        EXPECT_EQ(f.cfgFog->chaseTurn, 4.712389f);
        EXPECT_EQ(f.cfgFog->evadeSpeed, r.evade);
        EXPECT_EQ(f.cfgFog->evadeMin, 1.0f);
        EXPECT_EQ(f.cfgFog->evadeMax, 5.0f);
    }
    // Role 5 maps to no goal. For it, GoalPick returns 0 and leaves the id it was given untouched.
    const int32_t want[8] = {NME_GOAL_IDLE,     NME_GOAL_SPOOKED,  NME_GOAL_NOTICE,
                             NMEGoalID('E', 0), NMEGoalID('E', 1), 0,
                             NMEGoalID('E', 2), NMEGoalID('S', 7)};
    for (int role = 0; role < 8; role++) {
        int32_t id = NMEGoalID('X', role);
        en_trantype k = GOAL_TRAN_SET;
        EXPECT_EQ(robot.GoalPick(nullptr, id, k), want[role] != 0 ? 1 : 0) << role;
        EXPECT_EQ(id, want[role] != 0 ? want[role] : NMEGoalID('X', role)) << role;
    }
    struct animRow {
        int32_t goal, spot;
        const char* anim;
    };
    for (const animRow& r :
         {animRow{NMEGoalID('E', 0), 32, "Idle_Alert"},
          animRow{NMEGoalID('E', 1), 0x24, "Move_Alert"}, animRow{NMEGoalID('E', 1), 0x25, "Flee"},
          animRow{NMEGoalID('E', 1), 32, "Idle"}, animRow{NMEGoalID('E', 2), 32, "Attack_Prep"},
          animRow{NMEGoalID('E', 2), 33, "Attack_Prep"},
          animRow{NMEGoalID('E', 2), 34, "Attack_Loop"},
          animRow{NMEGoalID('E', 2), 0x24, "Attack_Loop"},
          animRow{NMEGoalID('E', 2), 35, "Attack_Done"}})
        EXPECT_EQ(robot.AnimPick(r.goal, en_npcgspot(r.spot), nullptr), xStrHash(r.anim)) << r.anim;
}

TEST_F(FoggerTest, RevisePredictionCases) {
    struct row {
        xVec3 player, target;
        float result;
        xVec3 wantTarget, wantDir;
        const char* what;
    };
    // Sentinel direction: when it survives a call, RevisePrediction did not write dir.
    const xVec3 none = {9, 9, 9};
    for (const row& r : {
             row{{0, 0, 5}, {0, 0, 5.05f}, -1.0f, {0, 0, 5.05f}, none, "target on the player"},
             row{{0.05f, 0, 0}, {3, 0, 3}, -1.0f, {3, 0, 3}, none, "player on the robot"},
             row{{0, 0, 5}, {0.05f, 0, 0}, -1.0f, {0.05f, 0, 0}, none, "target on the robot"},
             row{{0, 0, 5}, {2, 0, 4}, -1.0f, {2, 0, 4}, none, "nearer than the player, ahead"},
             row{{0, 0, 5}, {0, 0, 8}, -1.0f, {0, 0, 5}, {0, 0, 1}, "beyond the player"},
             row{{0, 0, 5}, {3, 0, 5}, -1.0f, {0, 0, 5}, {0, 0, 1}, "beyond, to the side"},
             row{{4, 0, 2}, {-4, 0, 2}, 2.2361f, {1, 0, 2}, {0.4472f, 0, 0.8944f}, "passing"},
             row{{3, 0, 1},
                 {-3, 0, -1},
                 0.7906f,
                 {0.75f, 0, 0.25f},
                 {0.9487f, 0, 0.3162f},
                 "through the robot"},
             row{{0, 0, 2}, {0, 0, -5}, 0.5f, {0, 0, 0.5f}, {0, 0, 1}, "beyond and behind"},
         }) {
        placePlayer(r.player);
        xVec3 t = r.target, d = none;
        EXPECT_NEAR(FogBattle::RevisePrediction(&robot, &t, &d), r.result, 1e-3f) << r.what;
        expectVec(t, r.wantTarget, r.what);
        expectVec(d, r.wantDir, r.what);
    }
}

TEST_F(FoggerTest, PredictionLooksAheadDistanceOverSpeedAtMostTheVariantsLimit) {
    struct row {
        int32_t type;
        float speed;
        float dist; // the player 10 ahead, coming straight at the robot at 1 a second
    };
    // The player is 10 ahead, closing at 1 a second. At speed 0 the look-ahead is the variant's
    // limit, giving 10 - 2 = 8, 10 - 1.3 = 8.7 and 10 - 0.75 = 9.25. At speed 10, 10 / 10 = 1 s,
    // so 9, except type 69, which is capped at 0.75. At speed 1, 10 s is capped at 2, giving 8.
    for (const row& r :
         {row{67, 0.0f, 8.0f}, row{68, 0.0f, 8.7f}, row{69, 0.0f, 9.25f}, row{67, 10.0f, 9.0f},
          row{68, 10.0f, 9.0f}, row{69, 10.0f, 9.25f}, row{67, 1.0f, 8.0f}}) {
        fogger f(r.type);
        f.spd_move = r.speed;
        placePlayer({0, 0, 10}, {0, 0, -1}, 1.0f);
        xVec3 t{}, d{};
        EXPECT_NEAR(FogBattle::PredictPlyrPos(&f, &t, &d), r.dist, 1e-4f)
            << r.type << " " << r.speed;
        expectVec(d, {0, 0, 1}, "toward the prediction");
    }
    // Within 0.2 the right axis at distance 1.0.
    placePlayer({0.1f, 0, 0.1f});
    xVec3 t{}, d{};
    EXPECT_EQ(FogBattle::PredictPlyrPos(&robot, &t, &d), 1.0f);
    expectVec(d, {1, 0, 0}, "right axis");
}

TEST_F(FoggerTest, ChaseWithinOneOnlyTurnsAndSlowsToATenth) {
    // At about 0.71 away, within 1, the chase turns without moving. The speed drops by the
    // acceleration of 10 per second, 10/60 a frame.
    placePlayer({0.5f, 0, 0.5f});
    robot.spd_move = 3.0f;
    xVec3 target{};
    FogBattle::ChasePlayer(&robot, kFrame, &target);
    EXPECT_NEAR(robot.spd_move, 3.0f - 10.0f / 60.0f, 1e-5f);
    expectVec(robot.pos(), {0, 0, 0}, "not moved");
    EXPECT_GT(robot.mats[0].at.x, 0.0f) << "turned toward the player";
    for (int i = 0; i < 60; i++)
        FogBattle::ChasePlayer(&robot, kFrame, &target);
    EXPECT_FLOAT_EQ(robot.spd_move, 0.1f);
    expectVec(robot.pos(), {0, 0, 0}, "still not moved");

    // Far: it runs at the chase speed along the prediction.
    placePlayer({0, 0, 20});
    robot.mats[0] = g_I3;
    for (int i = 0; i < 60; i++)
        FogBattle::ChasePlayer(&robot, kFrame, &target);
    EXPECT_FLOAT_EQ(robot.spd_move, 4.5f);
    EXPECT_GT(robot.pos().z, 2.0f);
}

TEST_F(FoggerTest, EvadePointNeedsRadiusThreeSkipsNearPointsAndTakesTheFarthest) {
    robot.arena.centre = {0, 0, 0};
    robot.arena.radius = 2.9f;
    robot.pos() = {1, 0, 1};
    xVec3 p{};
    // With no evade point, CalcEvadePos returns 0 and writes the fogger's own position.
    EXPECT_EQ(FogBattle::CalcEvadePos(&robot, &p), 0);
    expectVec(p, {1, 0, 1}, "the robot's own position");

    robot.arena.radius = 11.0f; // R = 10
    robot.pos() = {0, 0, 0};
    placePlayer({0, 0, 9});
    // The point is random, so 50 draws are checked. Each must lie on the R = 10 circle and be at
    // least as far from the player as its three quarter-turn partners.
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(FogBattle::CalcEvadePos(&robot, &p), 1);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 10.0f, 1e-3f);
        // The other three candidates are the winner turned by quarter turns.
        const float dp = (p - playerMat.pos).length2();
        for (const xVec3& o : {xVec3{-p.z, 0, p.x}, xVec3{-p.x, 0, -p.z}, xVec3{p.z, 0, -p.x}})
            EXPECT_GE(dp, (o - playerMat.pos).length2());
    }
    // The robot on the circle with the player opposite: the candidate by the robot would be
    // farthest, but one within sqrt 2 of the robot is never taken.
    robot.arena.radius = 3.0f; // R = 2
    robot.pos() = {2, 0, 0};
    placePlayer({-2, 0, 0});
    // Squared distance from the robot at (2, 0, 0) must be at least 2, that is, at least sqrt 2
    // away.
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(FogBattle::CalcEvadePos(&robot, &p), 1);
        const float dx = p.x - 2.0f, dz = p.z;
        EXPECT_GE(dx * dx + dz * dz, 2.0f);
    }
}

TEST_F(FoggerTest, EvadeTimeSpreadAndClampedAndTheHopArrivesWithinOne) {
    const Fogger::Config::Record* cfg = robot.cfgFog;
    // Results are clamped to the configured 1 and 5. For 2.0, the third argument spreads the
    // result linearly from 1.75 to 2.25.
    EXPECT_EQ(FogBattle::EvadeTime(cfg, 0.4f, 0.99f), 1.0f);
    EXPECT_EQ(FogBattle::EvadeTime(cfg, 8.0f, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(FogBattle::EvadeTime(cfg, 2.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(FogBattle::EvadeTime(cfg, 2.0f, 0.0f), 1.75f);
    EXPECT_FLOAT_EQ(FogBattle::EvadeTime(cfg, 2.0f, 1.0f), 2.25f);

    const xVec3 to = {0, 0, 0.9f};
    robot.spd_move = 2.0f;
    // 0.9 is within one, so the hop counts as arrived and the speed is zeroed.
    EXPECT_EQ(FogBattle::MoveEvadePos(&robot, &to, kFrame), 1);
    EXPECT_EQ(robot.spd_move, 0.0f);
    const xVec3 far = {0, 0, 6};
    // In 0.5 s from rest, the speed reaches 3.0 × 0.5 = 1.5. The position is 1.5 × 0.5 = 0.75,
    // which shows the speed is raised before the step is taken.
    EXPECT_EQ(FogBattle::MoveEvadePos(&robot, &far, 0.5f), 0);
    EXPECT_FLOAT_EQ(robot.spd_move, 1.5f) << "the common acceleration 3.0";
    EXPECT_NEAR(robot.pos().z, 0.75f, 1e-5f);
}

TEST_F(FoggerTest, AttackTestHeightCloseFarAndFacing) {
    // Angle is measured from +z toward +x, so 0° is straight ahead and 180° is straight behind.
    auto at = [](float deg, float d, float y = 0.0f) {
        return xVec3{d * std::sin(deg * kDeg), y, d * std::cos(deg * kDeg)};
    };
    struct row {
        xVec3 p;
        bool attack;
        const char* what;
    };
    // Close behind counts below 0.3. Height passes at 2.9 down and fails at 3.1 up. Reach passes
    // at 2.5 and fails at 2.51. The facing limit lies between cos 30° = 0.866 and cos 31° = 0.857.
    for (const row& r :
         {row{at(180.0f, 0.29f), true, "behind, within 0.3"},
          row{at(180.0f, 0.3f), false, "behind, exactly 0.3: facing decides"},
          row{at(0.0f, 0.3f), true, "ahead, exactly 0.3"},
          row{at(0.0f, 1.0f, 3.1f), false, "3.1 up"}, row{at(0.0f, 1.0f, -2.9f), true, "2.9 down"},
          row{at(0.0f, 2.5f), true, "ahead 2.5"}, row{at(0.0f, 2.51f), false, "ahead 2.51"},
          row{at(30.0f, 2.0f), true, "cos 0.866"}, row{at(-31.0f, 2.0f), false, "cos 0.857"}})
        EXPECT_EQ(FogBattle::AttackTest(&robot, r.p), r.attack) << r.what;
}

TEST_F(FoggerTest, CheatSixScalesEveryChainedInstanceAndOffRestoresTheNextFrame) {
    using namespace zUICustomExtrasManager;
    // The first extra and the count are global; they are saved here and restored at the end.
    const zUIExtra keep0 = sExtrasList[0];
    const int32_t keepN = sNumExtras;
    sExtrasList[0] = {ZUI_EXTRA_CHEAT, 6, 0, 1};
    sNumExtras = 1;
    xModelInstance second{};
    // Chains a second instance to check that the scale reaches every instance through Next; it is
    // unlinked before it goes out of scope.
    robot.model.Next = &second;
    robot.kindStep(kFrame);
    for (const xModelInstance* m : {&robot.model, &second})
        expectVec(m->Scale, {0.55f, 0.55f, 0.55f}, "cheat on");
    // Turning the cheat off takes effect on the next KindProcess frame.
    sExtrasList[0].enabled = 0;
    robot.kindStep(kFrame);
    for (const xModelInstance* m : {&robot.model, &second})
        expectVec(m->Scale, {0, 0, 0}, "the model's own size");
    robot.model.Next = nullptr;
    sExtrasList[0] = keep0;
    sNumExtras = keepN;
}

} // namespace foggertest
