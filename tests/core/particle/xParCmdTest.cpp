// Particle commands: the command table and each command's effect on a group.
#include "core/particle/xParCmd.h"

#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "host/os/hostOS.h"
#include "parTestAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace partest;

namespace {

class xParCmdTest : public ::testing::Test {
  protected:
    xParGroup g{};
    std::vector<uint8_t> record;
    xParCmd c{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        xParCmdInit();
        xParMgrThreadPool();
        g = xParGroup{};
        g.on = 1;
    }
    void TearDown() override {
        while (g.first != nullptr)
            xParGroupKillPar(&g, g.first);
        xMemPopBase(-1);
    }
    xPar* add(xVec3 pos = {}, xVec3 vel = {}, float life = 10.0f) {
        xPar* p = xParGroupAddPar(&g);
        p->pos = pos;
        p->vel = vel;
        p->life = life;
        p->totalLife = life;
        return p;
    }
    void run(std::vector<uint8_t> r, float dt) {
        record = std::move(r);
        c = {1, record.data()};
        const uint32_t type = (uint32_t(record[0]) << 24) | (uint32_t(record[1]) << 16) |
                              (uint32_t(record[2]) << 8) | record[3];
        xParCmdUpdateFunc f = xParCmdGetUpdateFunc(type);
        ASSERT_NE(f, nullptr);
        f(&c, &g, dt);
    }
    // Runs the record already in place again.
    void again(float dt) { xParCmdGetUpdateFunc(record[3])(&c, &g, dt); }
};

} // namespace

TEST_F(xParCmdTest, TheEngineFillsTwentySevenRowsWithTheirSizes) {
    for (xParCmdInfo& row : sCmdInfo)
        row = {};
    xParCmdInit();
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0, 20},  {1, 20},  {2, 20},  {3, 8},   {5, 12},  {6, 16},  {7, 16},
        {8, 32},  {9, 44},  {10, 20}, {11, 24}, {12, 36}, {13, 24}, {15, 20},
        {18, 12}, {19, 24}, {20, 12}, {21, 32}, {23, 32}, {24, 12}, {25, 12},
        {29, 16}, {30, 48}, {31, 24}, {32, 24}, {33, 12}, {34, 20}};
    for (auto [type, size] : rows) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sCmdInfo[type].type, type);
        EXPECT_EQ(sCmdInfo[type].size, size);
        EXPECT_EQ(xParCmdGetSize(type), size);
        EXPECT_EQ(xParCmdGetUpdateFunc(type) == nullptr, type == 5);
    }
    // The game's rows stay empty: their types have no size and no update.
    for (uint32_t type : {4u, 14u, 16u, 17u, 22u, 26u, 27u, 28u}) {
        EXPECT_EQ(xParCmdGetSize(type), 0u);
        EXPECT_EQ(xParCmdGetUpdateFunc(type), nullptr);
    }
    xParCmdUpdateFunc f = [](xParCmd*, xParGroup*, float) {};
    EXPECT_EQ(xParCmdRegister(35, 8, f), nullptr);
    ASSERT_NE(xParCmdRegister(14, 16, f), nullptr);
    EXPECT_EQ(xParCmdGetSize(14), 16u);
    sCmdInfo[14] = {};
}

TEST_F(xParCmdTest, KillSlowComparesTheSquaredSpeedWithThresholdTimesDt) {
    // Squared speeds 4 and 9; limit 100 x 0.05 = 5.
    xPar* slow = add({}, {2, 0, 0});
    xPar* fast = add({}, {0, 3, 0});
    run(cmd(6, 16, {100.0f}), 0.05f); // mode 0 (the u32 after the float): kill fast ones
    EXPECT_EQ(slow->life, 10.0f);
    EXPECT_EQ(fast->life, -1.0f);
    fast->life = 10.0f;
    bytes r;
    r.u32(6).u8(1).pad(3).f32(100.0f).u32(1);
    run(r.b, 0.05f);
    EXPECT_EQ(slow->life, -1.0f);
    EXPECT_EQ(fast->life, 10.0f);
    // At 30 frames a second the limit is 3.33: the slow one (4) lives.
    slow->life = 10.0f;
    again(1.0f / 30.0f);
    EXPECT_EQ(slow->life, 10.0f);
}

TEST_F(xParCmdTest, MoveRandomMovesTheWholeGroupByOneDraw) {
    xPar* a = add({0, 0, 0});
    xPar* b = add({5, 5, 5});
    run(cmd(1, 20, {1.0f, 2.0f, 3.0f}), 0.5f);
    EXPECT_NEAR(b->pos.x - 5.0f, a->pos.x, 1e-5f);
    EXPECT_NEAR(b->pos.y - 5.0f, a->pos.y, 1e-5f);
    EXPECT_NEAR(b->pos.z - 5.0f, a->pos.z, 1e-5f);
    EXPECT_LE(std::fabs(a->pos.x), 0.5f);
    EXPECT_LE(std::fabs(a->pos.z), 1.5f);
    EXPECT_TRUE(a->pos.x != 0.0f || a->pos.y != 0.0f);
}

TEST_F(xParCmdTest, FollowLeavesTheOldestAloneAndOrbitsDoNotPullAtZero) {
    xPar* oldest = add({0, 0, 0});
    xPar* newest = add({2, 0, 0});
    // d = (-2, 0, 0), dist 2: vel += d x (4 x 0.5) / (2 x (4 + 0)) = (-0.5, 0, 0).
    run(cmd(7, 16, {4.0f, 0.0f}), 0.5f);
    EXPECT_FLOAT_EQ(newest->vel.x, -0.5f);
    EXPECT_EQ(oldest->vel.x, 0.0f);

    // A particle on the orbit point, another at distance 1 (pull 1 x 1 / (1 + 0 + 1)).
    oldest->pos = {3, 4, 5};
    oldest->vel = {};
    newest->pos = {3, 4, 6};
    newest->vel = {};
    run(cmd(8, 32, {3, 4, 5, 1.0f, 0.0f, 100.0f}), 1.0f);
    EXPECT_EQ(oldest->vel.x, 0.0f);
    EXPECT_EQ(oldest->vel.z, 0.0f);
    EXPECT_FALSE(std::isnan(oldest->vel.y));
    EXPECT_FLOAT_EQ(newest->vel.z, -0.5f);
    // Out of range (squared distance 1 >= 1): no pull.
    newest->vel = {};
    run(cmd(8, 32, {3, 4, 5, 1.0f, 0.0f, 1.0f}), 1.0f);
    EXPECT_EQ(newest->vel.z, 0.0f);

    // OrbitLine along y through the origin: a particle in the plane y = 0 gets no pull,
    // one at y = 2 is pulled back toward it.
    oldest->pos = {7, 0, 1};
    oldest->vel = {};
    newest->pos = {7, 2, 1};
    newest->vel = {};
    run(cmd(9, 44, {0, 0, 0, 0, 1, 0, 1.0f, 0.0f, 100.0f}), 1.0f);
    EXPECT_EQ(oldest->vel.y, 0.0f);
    EXPECT_FALSE(std::isnan(oldest->vel.x));
    EXPECT_FLOAT_EQ(newest->vel.y, -2.0f / (4.0f + 2.0f));
}

TEST_F(xParCmdTest, TexAnimStepsAtMostOnceAFrameAndOrderOneCarryThreeStops) {
    std::vector<uint8_t> texRecord = tex(0, 0, 1, 1, 0, 2, 2);
    g.cmdTex = reinterpret_cast<xParCmdTex*>(texRecord.data());
    xPar* p = add();
    // Period 0.1 in a 0.25 s frame: one step.
    run(texAnim(1, 3, 0.1f), 0.25f);
    EXPECT_EQ(p->texIdx[0], 1);
    EXPECT_EQ(p->texIdx[1], 0);
    // The countdown restarted at the period: 0.05 s later nothing happens.
    again(0.05f);
    EXPECT_EQ(p->texIdx[0], 1);
    // Period 0 steps every frame: (0,1), (1,1) and there it stays.
    run(texAnim(1, 3, 0.0f), 0.01f);
    EXPECT_EQ(p->texIdx[0], 0);
    EXPECT_EQ(p->texIdx[1], 1);
    again(0.01f);
    EXPECT_EQ(p->texIdx[0], 1);
    EXPECT_EQ(p->texIdx[1], 1);
    again(0.01f);
    again(0.01f);
    EXPECT_EQ(p->texIdx[0], 1);
    EXPECT_EQ(p->texIdx[1], 1);
    // Order 2 with carry 1 from (0, 1): the column wraps back, the row advances and wraps.
    run(texAnim(2, 1, 0.0f), 0.01f);
    EXPECT_EQ(p->texIdx[0], 0);
    again(0.01f);
    EXPECT_EQ(p->texIdx[0], 1);
    EXPECT_EQ(p->texIdx[1], 0);
    // An unlisted carry changes nothing; without a Tex record nothing happens.
    run(texAnim(1, 0, 0.0f), 0.01f);
    EXPECT_EQ(p->texIdx[0], 1);
    g.cmdTex = nullptr;
    run(texAnim(1, 1, 0.0f), 0.01f);
    EXPECT_EQ(p->texIdx[0], 1);
    EXPECT_EQ(p->texIdx[1], 0);
}

TEST_F(xParCmdTest, RotParWrapsAt256) {
    xPar* p = add();
    p->rot[0] = 250;
    p->rot[1] = 3;
    // x: 250 + 1 x 36 x 255/360 = 275.5 -> 275 -> 19; y: 3 - 25.5 = -22.5 -> -22 -> 234.
    run(cmd(21, 32, {36.0f, -36.0f, 0.0f, 36.0f, -36.0f, 0.0f}), 1.0f);
    EXPECT_EQ(p->rot[0], 19);
    EXPECT_EQ(p->rot[1], 234);
    EXPECT_EQ(p->rot[2], 0);
}

TEST_F(xParCmdTest, RotateAroundKeepsTheHeightAndCirclesTheCentre) {
    xPar* p = add({3, 7, 0});
    // A quarter turn a second about (0, *, 0), one unit a second outward.
    run(cmd(23, 32, {0, 0, 0, 0, 1.0f, 90.0f}), 1.0f);
    EXPECT_FLOAT_EQ(p->pos.y, 7.0f);
    EXPECT_NEAR(std::sqrt(p->pos.x * p->pos.x + p->pos.z * p->pos.z), 4.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(p->pos.z), 4.0f, 1e-3f);
    EXPECT_NEAR(p->pos.x, 0.0f, 1e-3f);
}

TEST_F(xParCmdTest, CollideFallBouncesAndStickyScalesXZ) {
    xPar* below = add({0, -1.0f, 0}, {2, -4, 2});
    xPar* above = add({0, 3.0f, 0}, {2, -4, 2});
    run(cmd(29, 16, {0.0f, 0.5f}), 0.1f);
    EXPECT_FLOAT_EQ(below->pos.y, 0.5f);
    EXPECT_FLOAT_EQ(below->vel.y, 2.0f);
    EXPECT_FLOAT_EQ(below->vel.x, 2.0f);
    EXPECT_FLOAT_EQ(above->pos.y, 3.0f);
    EXPECT_FLOAT_EQ(above->vel.y, -4.0f);
    below->pos.y = -1.0f;
    below->vel = {2, -4, 2};
    run(cmd(34, 20, {0.0f, 0.5f, 0.25f}), 0.1f);
    EXPECT_FLOAT_EQ(below->vel.x, 1.5f);
    EXPECT_FLOAT_EQ(below->vel.z, 1.5f);
    EXPECT_FLOAT_EQ(below->vel.y, 2.0f);
    EXPECT_FLOAT_EQ(above->vel.x, 2.0f);
}

// A particle just below, exactly on and just above the floor (y 1, bounce 0.5): those
// below or on it are put back above by half their depth and sent up at half their speed.
TEST_F(xParCmdTest, CollideFallTakesAParticleLyingOnTheFloor) {
    const struct {
        const char* what;
        float y;
        float yAfter, vyAfter;
    } rows[] = {
        {"below", 0.75f, 1.125f, 2.0f}, {"on", 1.0f, 1.0f, 2.0f}, {"above", 1.25f, 1.25f, -4.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        xPar* p = add({0, r.y, 0}, {2, -4, 2});
        run(cmd(29, 16, {1.0f, 0.5f}), 0.1f);
        EXPECT_EQ(p->pos.y, r.yAfter);
        EXPECT_EQ(p->vel.y, r.vyAfter);
        EXPECT_EQ(p->vel.x, 2.0f);
        xParGroupKillPar(&g, p);
    }
}

// Each particle draws two values, r1 for x and then r2 for z, and moves by the extent times
// dt x 0.5 times (r - 0.5); the extent's y moves nothing.
TEST_F(xParCmdTest, MoveRandomParJittersEachParticleByHalfDtOfItsExtent) {
    float r[4];
    for (float& v : r)
        v = xurand();
    xrand_RandomInit(); // the same draws again for the command
    xPar* a = add({0, 0, 0});
    xPar* b = add({5, 5, 5});
    run(cmd(10, 20, {4.0f, 100.0f, 6.0f}), 0.5f); // dt x 0.5 = 0.25
    // The group's list runs newest first: b draws first.
    EXPECT_FLOAT_EQ(b->pos.x, 5.0f + 4.0f * 0.25f * (r[0] - 0.5f));
    EXPECT_FLOAT_EQ(b->pos.z, 5.0f + 6.0f * 0.25f * (r[1] - 0.5f));
    EXPECT_FLOAT_EQ(a->pos.x, 4.0f * 0.25f * (r[2] - 0.5f));
    EXPECT_FLOAT_EQ(a->pos.z, 6.0f * 0.25f * (r[3] - 0.5f));
    EXPECT_EQ(a->pos.y, 0.0f);
    EXPECT_EQ(b->pos.y, 5.0f);
}

TEST_F(xParCmdTest, RandomVelocityParKeepsTheSpeed) {
    xPar* p = add({}, {3, 4, 0});
    run(cmd(15, 20, {2.0f, 2.0f, 2.0f}), 0.5f);
    EXPECT_NEAR(xVec3Length(&p->vel), 5.0f, 1e-4f);
    EXPECT_FALSE(p->vel.x == 3.0f && p->vel.y == 4.0f);
}

TEST_F(xParCmdTest, ShaperAndInOutMeetTheirKeysAtThirds) {
    // Life 3 of 3, 2 of 3, 1 of 3 and 0 of 3 left: t = 0, 1/3, 2/3, 1.
    std::vector<xPar*> ps;
    for (float left : {3.0f, 2.0f, 1.0f, 0.0f}) {
        xPar* p = add({}, {0, 0, 0}, 3.0f);
        p->life = left;
        ps.push_back(p);
    }
    run(cmd(31, 24, {10.0f, 40.0f, 300.0f, -5.0f}), 0.1f);
    const uint8_t alphas[] = {10, 40, 255, 0};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ps[static_cast<size_t>(i)]->color[3], alphas[i]) << i;
    run(cmd(32, 24, {1.0f, 2.0f, 4.0f, 8.0f}), 0.1f);
    const float sizes[] = {1.0f, 2.0f, 4.0f, 8.0f};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(ps[static_cast<size_t>(i)]->size, sizes[i], 1e-5f) << i;
    // Halfway through the first third: halfway between the keys.
    ps[0]->life = 2.5f;
    again(0.1f);
    EXPECT_NEAR(ps[0]->size, 1.5f, 1e-5f);
    // Disabled: nothing.
    run(cmd(32, 24, {9.0f, 9.0f, 9.0f, 9.0f}, 0), 0.1f);
    EXPECT_NEAR(ps[0]->size, 1.5f, 1e-5f);
    // A total life of 0 shapes as at birth (t = 0), never with NaN.
    xPar* z = add({}, {}, 0.0f);
    z->life = 0.0f;
    run(cmd(32, 24, {1.0f, 2.0f, 4.0f, 8.0f}), 0.1f);
    EXPECT_EQ(z->size, 1.0f);
    run(cmd(31, 24, {10.0f, 40.0f, 300.0f, -5.0f}), 0.1f);
    EXPECT_EQ(z->color[3], 10);
    EXPECT_EQ(z->colorValue[3], 10.0f);
}

TEST_F(xParCmdTest, ShaperWithBothFirstKeysNegativeOnlyDragsAndFalls) {
    xPar* p = add({}, {2, 0, 0}, 3.0f);
    p->life = 1.5f;
    p->size = 7.0f;
    // Drag -1 a second, gravity 10, in half a second: vel x 2 - 2 x 0.5, y -5.
    run(cmd(30, 48, {-1, 100, 100, 100, -1, 1, 1, 1, -1.0f, 10.0f}), 0.5f);
    EXPECT_FLOAT_EQ(p->vel.x, 1.0f);
    EXPECT_FLOAT_EQ(p->vel.y, -5.0f);
    EXPECT_EQ(p->size, 7.0f);
    EXPECT_EQ(p->color[3], 255);
    // With the size keys in use, it shapes the size at t = 0.5.
    run(cmd(30, 48, {-1, 100, 100, 100, 0, 3, 6, 9, 0.0f, 0.0f}), 0.5f);
    EXPECT_NEAR(p->size, 4.5f, 1e-5f);
    EXPECT_EQ(p->color[3], 255);
}

TEST_F(xParCmdTest, SimpleMotionCommands) {
    xPar* p = add({1, 1, 1}, {2, 0, 0});
    run(cmd(0, 20, {1, 2, 3}), 0.5f); // Move
    EXPECT_FLOAT_EQ(p->pos.y, 2.0f);
    run(cmd(2, 20, {0, -10, 0}), 0.5f); // Accelerate
    EXPECT_FLOAT_EQ(p->vel.y, -5.0f);
    run(cmd(3, 8, {}), 0.5f); // VelocityApply
    EXPECT_FLOAT_EQ(p->pos.x, 2.5f);
    EXPECT_FLOAT_EQ(p->pos.y, -0.5f);
    run(cmd(18, 12, {2.0f}), 0.5f); // Age
    EXPECT_FLOAT_EQ(p->life, 9.0f);
    run(cmd(20, 12, {4.0f}), 0.5f); // ApplyWind
    EXPECT_FLOAT_EQ(p->vel.x, 4.0f);
    EXPECT_FLOAT_EQ(p->vel.z, 2.0f);
    run(cmd(33, 12, {-1.0f}), 0.5f); // DampenSpeed: halves
    EXPECT_FLOAT_EQ(p->vel.x, 2.0f);
    run(cmd(33, 12, {-1.0f}, 0), 0.5f); // disabled
    EXPECT_FLOAT_EQ(p->vel.x, 2.0f);
}
