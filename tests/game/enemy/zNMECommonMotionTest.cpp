// The common enemy's motion, facing and animation: rate-limited turns on the model's matrix,
// steps toward a point, switching animation states, placing the bound, and the brain that
// the common class thinks with.
#include "game/enemy/zNMECommon.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

xEntAsset enemyAsset() {
    xEntAsset a{};
    a.base.id = 0x4321;
    a.base.baseType = 43;
    a.flags = 0x01;
    for (int i = 0; i < 3; i++)
        a.scale[i] = 1.0f;
    a.redMult = a.greenMult = a.blueMult = a.seeThru = 1.0f;
    return a;
}

// A skeletal animation of `bones` bones lasting `length` seconds.
std::vector<uint8_t> skb(uint32_t bones, float length) {
    // Dense keys at times 0 and `length` give an animation exactly `length` seconds long. A failed
    // write is reported with the writer's error text, but `out` is returned anyway, possibly
    // empty.
    skbAnim a = skbDense(bones, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

// A common enemy standing at the origin facing +z, its model an animation player over a
// table of the states "Idle01", "Walk01" and "Spin01".
class zNMECommonMotionTest : public ::testing::Test {
  protected:
    // `typeId` is set before Init runs on the member asset. Kind and asset pointer are assigned
    // after Init, so they replace whatever Init left in those two fields.
    struct testEnemy : zNMECommon {
        xEntAsset asset = enemyAsset();
        testEnemy() {
            typeId = 46;
            Init(&asset);
            ent.base.kind = &zNMECommonKind;
            ent.asset = &asset;
        }
    };

    // The memory base is pushed first so that TearDown's pop undoes everything allocated here. The
    // temporary state and transition pools of 4 are where AnimStart's temporary transitions come
    // from. Idle01 is made first, and the first AnimStart test asserts that the fresh player
    // starts in it. All three states share the one three-bone, one-second file.
    void SetUp() override {
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        table = xAnimTableNew("zNMECommon", 0);
        raw = skb(3, 1.0f);
        file = xAnimFileNew(raw.data(), "ONE", 0, nullptr);
        idle = state("Idle01", XANIM_STATE_LOOP);
        walk = state("Walk01", XANIM_STATE_LOOP);
        spin = state("Spin01", XANIM_STATE_LOOP);
        // An identity matrix puts the enemy at the origin facing +z, the starting point every turn
        // and move below is measured from.
        mats[0] = g_I3;
        model.BoneCount = 3;
        model.Mat = mats;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        // The player is bound to this enemy, table and model. The unknown-id test clears
        // `model.Anim` and puts `play` back, so the model refers to this player.
        play = xAnimPoolAlloc(&pool, &nme, table, &model);
        ASSERT_NE(play, nullptr);
        nme.ent.model = &model;
    }
    // The enemy's model pointer is cleared before popping back past the base pushed in SetUp,
    // which held the table, file and pool.
    void TearDown() override {
        nme.ent.model = nullptr;
        xMemPopBase(-1);
    }
    // Every state gets the shared file as its data, so each one lasts one second at the default
    // speed of 1.
    xAnimState* state(const char* name, uint32_t flags, float speed = 1.0f) {
        xAnimState* s = xAnimTableNewState(table, name, flags, 0, speed, nullptr, nullptr, 0.0f,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        s->Data = file;
        return s;
    }
    // The player's first single, whose State, Time, ActiveTran and CurrentSpeed the animation
    // tests inspect.
    xAnimSingle& single() { return play->Single[0]; }
    const xVec3& at() { return mats[0].at; }
    const xVec3& pos() { return mats[0].pos; }

    testEnemy nme;
    xAnimTable* table = nullptr;
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xAnimState *idle = nullptr, *walk = nullptr, *spin = nullptr;
    xMemPool pool = {};
    xAnimPlay* play = nullptr;
    xModelInstance model = {};
    // Four matrices for a three-bone model; only `mats[0]`, the matrix the Mat* methods move, is
    // ever examined.
    xMat4x3 mats[4] = {};
};

TEST_F(zNMECommonMotionTest, APointCloserThanAThousandthTurnsNothing) {
    const xVec3 near = {0.0005f, 0.0f, 0.0f};
    const xMat4x3 before = mats[0];
    // The returned value is the horizontal distance, 0.0005, even though the point is too close
    // for the facing to change.
    EXPECT_NEAR(nme.MatTurnTowardPos(&near, 1.0f, 1.0f, 0), 0.0005f, 1e-6f);
    EXPECT_EQ(at().x, before.at.x);
    EXPECT_EQ(at().z, before.at.z);
    EXPECT_EQ(mats[0].right.x, before.right.x);
    // Planar: a point straight above is no horizontal distance at all.
    const xVec3 above = {0.0f, 7.0f, 0.0f};
    // Passing 1 in the last argument, a point 7 units straight up has horizontal distance 0, so
    // again nothing turns.
    EXPECT_NEAR(nme.MatTurnTowardPos(&above, 1.0f, 1.0f, 1), 0.0f, 1e-6f);
    EXPECT_EQ(at().z, before.at.z);
}

// Each row restarts from identity so turns never accumulate. A rate of 0 or below falls back to pi
// rad/s: 0.25 s gives 0.785 rad, and 0.125 s gives 0.393 rad. At rate 1 with dt 0.5, 0.5 rad of
// the 1.5708 is covered. At rate 10 with dt 0.5, 5 rad are allowed, which is more than the quarter
// turn, so the facing lands on +x.
TEST_F(zNMECommonMotionTest, TurnsAreLimitedToRateTimesDt) {
    // The target lies 90 degrees to the side (+x) of the facing (+z), 4 units away.
    struct row {
        const char* what;
        float rate, dt;
        float turned; // radians toward +x after the call
    } rows[] = {
        {"rate 0 turns at pi rad/s", 0.0f, 0.25f, 0.25f * 3.1415927f},
        {"a negative rate too", -2.0f, 0.125f, 0.125f * 3.1415927f},
        {"a wide turn slerps by rate * dt / angle", 1.0f, 0.5f, 0.5f},
        {"within rate * dt it snaps to the target", 10.0f, 0.5f, 1.5707964f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        mats[0] = g_I3;
        const xVec3 target = {4.0f, 0.0f, 0.0f};
        // Whatever the rate, the return value is the 4-unit distance to the target.
        EXPECT_FLOAT_EQ(nme.MatTurnTowardPos(&target, r.dt, r.rate, 1), 4.0f);
        EXPECT_NEAR(at().x, std::sin(r.turned), 1e-4f);
        EXPECT_NEAR(at().y, 0.0f, 1e-4f);
        EXPECT_NEAR(at().z, std::cos(r.turned), 1e-4f);
        EXPECT_NEAR(mats[0].up.y, 1.0f, 1e-4f) << "stays upright";
    }
    // The anti turn faces away from the point.
    mats[0] = g_I3;
    const xVec3 side = {-3.0f, 0.0f, 0.0f};
    // With a rate of 10 over 1 s, the whole half-turn away from the point at -x completes, leaving
    // the facing on +x. The returned value is the distance, 3.
    EXPECT_FLOAT_EQ(nme.MatTurnAntiPos(&side, 1.0f, 10.0f, 1), 3.0f);
    EXPECT_NEAR(at().x, 1.0f, 1e-4f);
}

TEST_F(zNMECommonMotionTest, QRotTowardsAnswersHowCloseTheFacingWas) {
    const xVec3 same = {0.0f, 0.0f, 1.0f};
    // The facing already matches, so the dot of the before and target quaternions is 1.
    EXPECT_NEAR(nme.MatQRotTowards(1.0f, &same, 1.0f), 1.0f, 1e-5f);
    // A quarter turn away: the quaternions' dot is cos(pi/4).
    const xVec3 side = {1.0f, 0.0f, 0.0f};
    // A quaternion carries half its angle, so a 90-degree gap gives cos(45°) ≈ 0.7071. A rate of
    // 10 over 1 s then completes the turn to +x.
    EXPECT_NEAR(nme.MatQRotTowards(1.0f, &side, 10.0f), std::cos(3.1415927f / 4.0f), 1e-4f);
    EXPECT_NEAR(at().x, 1.0f, 1e-4f);
}

// Speed 0 still moves at least 0.00001, so a target 0.000005 away counts as reached. A step is
// speed × dt along the line: 2 × 0.5 = 1 along (0,6,8)/10 gives (0,0.6,0.8). When the step covers
// the remaining distance, the result is 1 and the position is set exactly to the target. Flag 0x2
// measures only horizontally and keeps y: 1 unit along (3,4)/5 gives (0.6,2,0.8).
TEST_F(zNMECommonMotionTest, MoveToPosStepsAlongTheLineAndArrives) {
    struct row {
        const char* what;
        uint32_t moveFlags;
        xVec3 start, target;
        float speed, dt;
        int32_t arrived;
        xVec3 end;
    } rows[] = {
        {"speed 0 arrives within 0.00001",
         0,
         {0, 0, 0},
         {0.000005f, 0, 0},
         0.0f,
         1.0f,
         1,
         {0.000005f, 0, 0}},
        {"speed 0 still creeps 0.00001",
         0,
         {0, 0, 0},
         {0.001f, 0, 0},
         0.0f,
         1.0f,
         0,
         {0.00001f, 0, 0}},
        {"a step of speed * dt", 0, {0, 0, 0}, {0, 6, 8}, 2.0f, 0.5f, 0, {0, 0.6f, 0.8f}},
        {"an arrival lands on the point", 0, {1, 1, 1}, {1.5f, 1, 1}, 2.0f, 0.5f, 1, {1.5f, 1, 1}},
        {"flag 0x2 keeps the height", 0x2, {0, 2, 0}, {3, 7, 4}, 1.0f, 1.0f, 0, {0.6f, 2, 0.8f}},
        {"flag 0x2 keeps the height on arrival",
         0x2,
         {0, 2, 0},
         {0.3f, 7, 0.4f},
         1.0f,
         1.0f,
         1,
         {0.3f, 2, 0.4f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The move flags and matrix are reset per row so each row starts from its own start point.
        nme.flg_move = r.moveFlags;
        mats[0] = g_I3;
        mats[0].pos = r.start;
        EXPECT_EQ(nme.MatMoveToPos(&r.target, r.dt, r.speed, 0, 1.0f), r.arrived);
        EXPECT_NEAR(pos().x, r.end.x, 1e-6f);
        EXPECT_NEAR(pos().y, r.end.y, 1e-6f);
        EXPECT_NEAR(pos().z, r.end.z, 1e-6f);
    }
    // Turning while moving: the step goes along the line, the facing follows at its rate.
    nme.flg_move = 0;
    mats[0] = g_I3;
    const xVec3 east = {10.0f, 0.0f, 0.0f};
    // The step is 2 × 0.5 = 1 along +x. The facing turns 0.5 rad, which is dt times the last
    // argument of 1.0, the same as the rate-1 turn row.
    EXPECT_EQ(nme.MatMoveToPos(&east, 0.5f, 2.0f, 1, 1.0f), 0);
    EXPECT_NEAR(pos().x, 1.0f, 1e-6f);
    EXPECT_NEAR(pos().z, 0.0f, 1e-6f);
    EXPECT_NEAR(at().x, std::sin(0.5f), 1e-4f);
}

TEST_F(zNMECommonMotionTest, VectorsToAPointAreHorizontal) {
    mats[0].pos = {1.0f, 2.0f, 3.0f};
    const xVec3 p = {4.0f, -1.0f, 7.0f};
    xVec3 v{};
    float dy = 0.0f;
    // `v` is the point minus the position with y zeroed, (3,0,4), and dy is the height difference
    // -1 - 2 = -3.
    nme.XZVecToPos(&v, &p, &dy);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 4.0f);
    EXPECT_EQ(dy, -3.0f);
    xMat3x3 m{};
    m.right = {0, 0, -1};
    m.up = {0, 1, 0};
    m.at = {1, 0, 0};
    m.flags = 7;
    // MatSet copies the three axes and the flags but not the position, which stays as set above.
    nme.MatSet(&m);
    EXPECT_EQ(mats[0].at.x, 1.0f);
    EXPECT_EQ(mats[0].flags, 7u);
    EXPECT_EQ(mats[0].pos.z, 3.0f) << "the position stays";
    const xVec3 there = {9.0f, 8.0f, 7.0f};
    // MatPosSet replaces only the position.
    nme.MatPosSet(&there);
    EXPECT_EQ(mats[0].pos.y, 8.0f);
}

TEST_F(zNMECommonMotionTest, AnimStartLeavesTheRunningStateAloneUnlessForced) {
    ASSERT_EQ(single().State, idle);
    single().Time = 0.4f;
    const uint32_t id = xStrHash("Idle01");
    // Unforced, starting the state already running returns the id but keeps Time 0.4 and makes no
    // transition.
    EXPECT_EQ(nme.AnimStart(id, 0), id);
    EXPECT_EQ(single().State, idle);
    EXPECT_EQ(single().Time, 0.4f);
    EXPECT_EQ(single().ActiveTran, nullptr);

    // Forced, the same state restarts at time 0 through a temporary transition. The old single,
    // still at 0.4, becomes the blend source.
    EXPECT_EQ(nme.AnimStart(id, 1), id);
    EXPECT_EQ(single().State, idle);
    EXPECT_EQ(single().Time, 0.0f) << "restarted";
    ASSERT_NE(single().ActiveTran, nullptr) << "through a transition";
    EXPECT_NE(single().ActiveTran->Flags & XANIM_TRAN_TEMP, 0u);
    ASSERT_NE(single().BlendSingle, nullptr);
    EXPECT_EQ(single().BlendSingle->State, idle);
    EXPECT_EQ(single().BlendSingle->Time, 0.4f);
}

TEST_F(zNMECommonMotionTest, AnimStartOfAnUnknownIdStartsNothing) {
    single().Time = 0.25f;
    // An id missing from the table returns 0, forced or not, and the running state and time stay
    // untouched.
    EXPECT_EQ(nme.AnimStart(xStrHash("Jump01"), 0), 0u);
    EXPECT_EQ(nme.AnimStart(xStrHash("Jump01"), 1), 0u);
    EXPECT_EQ(single().State, idle);
    EXPECT_EQ(single().Time, 0.25f);
    // A model without an animation player starts nothing either.
    nme.ent.model->Anim = nullptr;
    EXPECT_EQ(nme.AnimStart(xStrHash("Walk01"), 0), 0u);
    EXPECT_EQ(nme.AnimCurSingle(), nullptr);
    EXPECT_EQ(nme.AnimDuration(nullptr), 0.0f);
    // The player is put back so later fixture code sees the model as SetUp left it.
    nme.ent.model->Anim = play;
}

TEST_F(zNMECommonMotionTest, TemporaryTransitionsBlendFiveUnlessTheStateSaysNot) {
    EXPECT_EQ(nme.AnimStart(xStrHash("Walk01"), 0), xStrHash("Walk01"));
    EXPECT_EQ(single().State, walk);
    ASSERT_NE(single().ActiveTran, nullptr);
    // A BlendRecip of 5 means the default temporary transition blends over 0.2 s, starting both
    // source and destination at time 0.
    EXPECT_EQ(single().ActiveTran->BlendRecip, 5.0f);
    EXPECT_EQ(single().ActiveTran->SrcTime, 0.0f);
    EXPECT_EQ(single().ActiveTran->DestTime, 0.0f);

    // State flag 0x04000000 makes AnimStart switch straight to the state, leaving no active
    // transition and an empty blend single.
    spin->Flags |= 0x04000000;
    EXPECT_EQ(nme.AnimStart(xStrHash("Spin01"), 0), xStrHash("Spin01"));
    EXPECT_EQ(single().State, spin);
    EXPECT_EQ(single().ActiveTran, nullptr) << "no blend";
    EXPECT_EQ(single().BlendSingle->State, nullptr);
}

TEST_F(zNMECommonMotionTest, ATableTransitionToTheStateIsTakenFirst) {
    // A table transition from Idle01 to Walk01 exists, so AnimStart uses it instead of building a
    // temporary one.
    xAnimTransition* own = xAnimTableNewTransition(table, "Idle01", "Walk01", nullptr, nullptr, 0,
                                                   0, 0.0f, 0.0f, 0, 0, 0.5f, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(nme.AnimStart(xStrHash("Walk01"), 0), xStrHash("Walk01"));
    EXPECT_EQ(single().State, walk);
    EXPECT_EQ(single().ActiveTran, own);
}

TEST_F(zNMECommonMotionTest, TheSpreadFlagJittersTheSpeedByAnEighth) {
    walk->Speed = 2.0f;
    nme.AnimStart(xStrHash("Walk01"), 0);
    // Without the flag, the single runs at exactly the state's speed.
    EXPECT_EQ(single().CurrentSpeed, 2.0f);

    spin->Speed = 2.0f;
    // With flag 0x02000000, each start draws one random number and scales the speed within an
    // eighth: 2 ± 0.25 gives [1.75, 2.25). The 40 forced starts check both the bounds and that the
    // values really vary.
    spin->Flags |= 0x02000000;
    float lo = 10.0f, hi = 0.0f;
    for (int i = 0; i < 40; i++) {
        const xRandPosition before = xrand_GetPosition();
        nme.AnimStart(xStrHash("Spin01"), 1);
        EXPECT_NE(xrand_GetPosition().next, before.next) << "one draw of the generator";
        lo = std::min(lo, single().CurrentSpeed);
        hi = std::max(hi, single().CurrentSpeed);
    }
    EXPECT_GE(lo, 1.75f);
    EXPECT_LT(hi, 2.25f);
    EXPECT_LT(lo, 1.95f) << "spread, not fixed";
    EXPECT_GT(hi, 2.05f);
}

TEST_F(zNMECommonMotionTest, AnimDurationIsTheStatesFile) {
    // A null state means the current one; both Idle01 and Walk01 read the shared one-second file.
    EXPECT_FLOAT_EQ(nme.AnimDuration(nullptr), 1.0f);
    EXPECT_FLOAT_EQ(nme.AnimDuration(walk), 1.0f);
    ASSERT_EQ(nme.AnimCurSingle(), &single());
}

// The first field picks the shape: 1 sphere, 2 box, 4 oriented box. For the sphere, the offset
// (1,2,3) goes along right, up and at: (0,0,-1) + (0,2,0) + (3,0,0) = (3,2,-1). Adding p (10,0,5)
// gives the centre (13,2,4).
TEST_F(zNMECommonMotionTest, UpdateBoundPlacesShapesOnTheModelsAxes) {
    // The model turned a quarter: right = -z, up = +y, at = +x.
    mats[0].right = {0, 0, -1};
    mats[0].up = {0, 1, 0};
    mats[0].at = {1, 0, 0};
    xVec3 p = {10.0f, 0.0f, 5.0f};
    xBound b{};
    NMEHelpBound::BndData sphere{1, 0, 0, 1.5f, {1, 2, 3}, {}, {}};
    sphere.UpdateBound(&b, &nme, &p);
    EXPECT_EQ(b.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(b.sph.r, 1.5f);
    EXPECT_FLOAT_EQ(b.sph.center.x, 13.0f);
    EXPECT_FLOAT_EQ(b.sph.center.y, 2.0f);
    EXPECT_FLOAT_EQ(b.sph.center.z, 4.0f);
    EXPECT_EQ(b.mat, &mats[0]);

    // The axis-aligned box runs from p (10,0,5) to p plus {2,4,6}, that is (12,4,11), with no turn
    // from the model's axes.
    NMEHelpBound::BndData box{2, 0, 0, 0.0f, {}, {2, 4, 6}, {1, 2, 3}};
    box.UpdateBound(&b, &nme, &p);
    EXPECT_EQ(b.type, XBOUND_TYPE_BOX);
    EXPECT_FLOAT_EQ(b.box.box.lower.x, 10.0f);
    EXPECT_FLOAT_EQ(b.box.box.lower.y, 0.0f);
    EXPECT_FLOAT_EQ(b.box.box.lower.z, 5.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.x, 12.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.y, 4.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.z, 11.0f);

    // The oriented box keeps local coordinates from 0 to {2,4,6} and points `b.mat` at the model
    // matrix, which supplies the turn and position.
    NMEHelpBound::BndData obb{4, 0, 0, 0.0f, {}, {2, 4, 6}, {1, 2, 3}};
    obb.UpdateBound(&b, &nme, &p);
    EXPECT_EQ(b.type, XBOUND_TYPE_OBB);
    EXPECT_EQ(b.mat, &mats[0]);
    EXPECT_FLOAT_EQ(b.box.box.lower.x, 0.0f);
    EXPECT_FLOAT_EQ(b.box.box.lower.z, 0.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.x, 2.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.y, 4.0f);
    EXPECT_FLOAT_EQ(b.box.box.upper.z, 6.0f);
}

// ---- The common brain ----

TEST_F(zNMECommonMotionTest, TheCommonBrainIdlesInIdle01ThroughTheGoalStack) {
    // The behaviour manager must be powered and started, and the goal types registered, before
    // SelfSetup can build a psyche.
    xBehaveMgr_PowerOn();
    xBehaveMgr_Startup();
    ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
    EXPECT_EQ(nme.GIDOfActive(), 0u) << "no brain yet";
    EXPECT_EQ(nme.TimerGet(0), -1.0f);

    // SelfSetup creates the psyche and its safe goal but activates nothing; the active goal
    // appears only after Reset.
    nme.SelfSetup();
    ASSERT_NE(nme.psyche, nullptr);
    EXPECT_EQ(nme.psyche->gid_safegoal, 0x4E474E00);
    EXPECT_EQ(nme.GIDOfActive(), 0u);
    nme.Reset();
    EXPECT_EQ(nme.GIDOfActive(), 0x4E474E00u);
    EXPECT_EQ(single().State, idle);
    EXPECT_EQ(static_cast<zNMEGoalCommon*>(nme.psyche->GetCurGoal())->anid, xStrHash("Idle01"))
        << "the idle goal's entry picked Idle01";
    nme.Process(0.5f);
    EXPECT_FLOAT_EQ(nme.TimerGet(0), 0.5f);
    // Resumed after a push, the goal starts Idle01 again.
    nme.AnimStart(xStrHash("Spin01"), 0);
    xPsyche* psy = nme.psyche;
    // Goals are added between BrainBegin and BrainEnd; the pushed goal then runs on top of the
    // idle goal.
    psy->BrainBegin();
    xGoal* other = psy->AddGoal(NMEGoalID('N', 1), nullptr);
    psy->BrainEnd();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(psy->GoalPush(NMEGoalID('N', 1), 0), 1);
    EXPECT_EQ(single().State, spin) << "the patrol stand-in picks no animation";
    ASSERT_EQ(psy->GoalPop(0, 0), 1);
    EXPECT_EQ(single().State, idle);
    EXPECT_FLOAT_EQ(nme.TimerGet(0), 0.51f);

    EXPECT_EQ(xBehaveMgr_GetSelf()->Count(), 1);
    // SelfDestroy releases the psyche, taking the manager's count from 1 back to 0, before the
    // manager is shut down.
    nme.SelfDestroy();
    EXPECT_EQ(nme.psyche, nullptr);
    EXPECT_EQ(xBehaveMgr_GetSelf()->Count(), 0);
    xBehaveMgr_Shutdown();
}

} // namespace
