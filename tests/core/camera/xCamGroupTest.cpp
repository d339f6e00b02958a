#include "core/camera/xCam.h"

#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A camera that holds a fixed cartesian pose and counts what the group does to it.
class PoseCam : public xCam {
  public:
    xVec3 pos = {};
    float myFov = 1.0f;
    int starts = 0, stops = 0, updates = 0;

    PoseCam(uint8_t prio, float blend, xVec3 p = {}) : pos(p) {
        create();
        coord_type = XCAM_COORD_CARTESIAN;
        orient_type = XCAM_ORIENT_QUAT;
        priority = prio;
        blend_time = blend;
    }
    void start() override {
        starts++;
        xCam::start();
    }
    void stop() override {
        stops++;
        xCam::stop();
    }
    void update(xScene&, float) override {
        updates++;
        coord[0] = pos.x;
        coord[1] = pos.y;
        coord[2] = pos.z;
        orient[0] = orient[1] = orient[2] = 0.0f;
        orient[3] = 1.0f;
        fov = myFov;
        refresh_mat();
    }
};

class xCamGroupTest : public ::testing::Test {
  protected:
    xScene scene{};
    xCamGroup group{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        group.create();
        group.default_fov = 1.309f;
        group.reset();
        group.mat = {};
        group.mat.pos = {-1.0f, -2.0f, -3.0f};
    }
    void TearDown() override { xMemPopBase(-1); }

    PoseCam& make(uint8_t prio, float blend = 0.0f, xVec3 p = {}) {
        cams.push_back(std::make_unique<PoseCam>(prio, blend, p));
        return *cams.back();
    }
    void step(float dt = 0.25f) { group.update(scene, dt); }
    bool cutTo(const xCam& c) const { return group.current == &c; }
    bool blending() const {
        return group.current != nullptr && (group.current->flags & XCAM_HAS_NEXT) != 0;
    }

    std::vector<std::unique_ptr<PoseCam>> cams;
};

TEST_F(xCamGroupTest, HighestPriorityWinsActiveKeepsTiesEarliestNewcomerWins) {
    struct Case {
        std::vector<int> prios; // added in this order
        int activeFirst;        // a camera made active before the rest are added, or -1
        int winner;
    };
    const Case cases[] = {
        {{1, 5, 3}, -1, 1}, {{4, 4, 2}, -1, 0}, // equal newcomers: the earliest
        {{2, 7, 7}, -1, 1}, {{3, 3}, 1, 1},     // the active camera keeps a tie
        {{2, 9}, 0, 1},
    };
    for (const Case& c : cases) {
        group.reset();
        cams.clear();
        std::vector<PoseCam*> list;
        for (int p : c.prios)
            list.push_back(&make(static_cast<uint8_t>(p)));
        if (c.activeFirst >= 0) {
            group.add(*list[c.activeFirst], true);
            step();
        }
        for (size_t i = 0; i < list.size(); i++)
            group.add(*list[i], true);
        step();
        EXPECT_EQ(group.current, list[c.winner]) << "case with " << c.prios.size() << " cams";
    }
}

TEST_F(xCamGroupTest, CutAddedCameraCutsInEveryTimeUntilAddedWithout) {
    PoseCam& low = make(1, 0.0f, {0, 0, 0});
    PoseCam& high = make(5, 1.0f, {10, 0, 0});
    group.add(low, false);
    step();
    group.add(high, true);
    step();
    EXPECT_TRUE(cutTo(high));
    EXPECT_FLOAT_EQ(group.mat.pos.x, 10.0f);

    // Leave and come back: still a cut.
    high.priority = 0;
    step();
    EXPECT_TRUE(cutTo(low)); // low's own blend time is 0: a cut
    high.priority = 5;
    step();
    EXPECT_TRUE(cutTo(high));

    // Added again without cut: the next win blends over high's 1 s.
    high.priority = 0;
    step();
    group.add(high, false);
    high.priority = 5;
    step(0.25f);
    EXPECT_TRUE(blending());
    EXPECT_NEAR(group.mat.pos.x, 10.0f * 0.125f, 1e-4f); // t = 0.25: s = 2 t^2
}

TEST_F(xCamGroupTest, AddToFullGroupOrOfAnotherGroupsCameraIsIgnored) {
    for (int i = 0; i < XCAMGROUP_MAX_CAMS; i++)
        group.add(make(1), false);
    EXPECT_EQ(group.count, 32);
    PoseCam& extra = make(200);
    group.add(extra, false);
    EXPECT_EQ(group.count, 32);
    EXPECT_EQ(extra.group_index, -1);
    EXPECT_EQ(extra.group, nullptr);

    xCamGroup other{};
    other.create();
    other.reset();
    PoseCam& foreign = make(9);
    other.add(foreign, false);
    group.reset();
    group.add(foreign, false);
    EXPECT_EQ(group.count, 0);
    EXPECT_EQ(foreign.group, &other);
}

TEST_F(xCamGroupTest, RemovingTheActiveCameraHandsOver) {
    // By a blend of the removed camera's own time.
    PoseCam& base = make(0, 0.0f, {0, 0, 0});
    PoseCam& top = make(5, 0.0f, {8, 0, 0});
    top.blend_time = 0.0f;
    group.add(base, false);
    group.add(top, false);
    step();
    ASSERT_TRUE(cutTo(top));
    top.blend_time = 0.5f;
    group.remove(top, false);
    EXPECT_NE(top.group_index, -1); // still a member until handed over
    step(0.25f);                    // t = 0.5: s = 0.5
    EXPECT_TRUE(blending());
    EXPECT_NEAR(group.mat.pos.x, 4.0f, 1e-4f);
    EXPECT_EQ(top.stops, 0);
    step(0.25f); // finished: base takes over, top stopped and out
    EXPECT_TRUE(cutTo(base));
    EXPECT_EQ(top.stops, 1);
    EXPECT_EQ(top.group_index, -1);
    EXPECT_EQ(group.count, 1);

    // By a cut when removed with cut.
    group.add(top, false);
    step();
    ASSERT_TRUE(blending());
    step(1.0f);
    ASSERT_TRUE(cutTo(top));
    group.remove(top, true);
    step();
    EXPECT_TRUE(cutTo(base));
    EXPECT_FALSE(top.running());
    EXPECT_EQ(top.group_index, -1);

    // To no camera.
    group.remove(base, false);
    step();
    EXPECT_EQ(group.current, nullptr);
    EXPECT_EQ(group.count, 0);
    EXPECT_FALSE(base.running());
}

TEST_F(xCamGroupTest, BlendEasesAndFinishesInTheSameFrame) {
    PoseCam& a = make(1, 0.0f, {0, 0, 0});
    PoseCam& b = make(2, 1.0f, {0, 0, 100});
    a.myFov = 1.0f;
    b.myFov = 2.0f;
    group.add(a, false);
    step();
    group.add(b, false);
    const struct { float dt, s; } frames[] = {{0.25f, 0.125f}, {0.25f, 0.5f}, {0.25f, 0.875f}};
    for (const auto& f : frames) {
        step(f.dt);
        ASSERT_TRUE(blending());
        EXPECT_NEAR(group.mat.pos.z, 100.0f * f.s, 1e-3f);
        EXPECT_NEAR(group.fov, 1.0f + f.s, 1e-5f);
    }
    const int bUpdates = b.updates;
    step(0.25f);
    EXPECT_TRUE(cutTo(b));              // handed over in the frame the blend ran out
    EXPECT_EQ(b.updates, bUpdates + 1); // its update ran inside the blend
    EXPECT_FLOAT_EQ(group.mat.pos.z, 100.0f);
    EXPECT_EQ(group.count, 2); // the blend went back to the pool
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(b.running());
}

TEST_F(xCamGroupTest, PriorityForceCutMakesTheComingSwitchACut) {
    PoseCam& a = make(1, 1.0f, {0, 0, 0});
    PoseCam& b = make(2, 1.0f, {0, 0, 100});
    group.add(a, false);
    step();
    group.add(b, false);
    group.priority_force_cut();
    step(0.25f);
    EXPECT_TRUE(cutTo(b));
    EXPECT_FLOAT_EQ(group.mat.pos.z, 100.0f);
}

TEST_F(xCamGroupTest, SourceWinningAgainReversesTheBlend) {
    PoseCam& a = make(3, 1.0f, {0, 0, 0});
    PoseCam& b = make(4, 1.0f, {0, 0, 100});
    group.add(a, false);
    step();
    group.add(b, false);
    step(0.25f);
    step(0.25f); // elapsed 0.5
    ASSERT_TRUE(blending());
    const xCam* blend = group.current;
    a.priority = 9; // the source is the best camera again
    step(0.25f);    // reversed: elapsed 0.5 -> 0.5 + 0.25 toward a
    EXPECT_EQ(group.current, blend);
    EXPECT_EQ(group.count, 3); // no new blend
    EXPECT_NEAR(group.mat.pos.z, 100.0f * 0.125f, 1e-3f);
    step(0.25f);
    EXPECT_TRUE(cutTo(a));
    EXPECT_FLOAT_EQ(group.mat.pos.z, 0.0f);
}

TEST_F(xCamGroupTest, BlendCanBeTheSourceOfANewerOne) {
    PoseCam& a = make(1, 1.0f, {0, 0, 0});
    PoseCam& b = make(2, 1.0f, {0, 0, 100});
    PoseCam& c = make(3, 1.0f, {100, 0, 0});
    group.add(a, false);
    step();
    group.add(b, false);
    step(0.5f); // first blend at s = 0.5: z 50
    group.add(c, false);
    step(0.5f); // the first blend finished (z 100) inside the second at s = 0.5
    ASSERT_TRUE(blending());
    EXPECT_NEAR(group.mat.pos.z, 50.0f, 1e-3f);
    EXPECT_NEAR(group.mat.pos.x, 50.0f, 1e-3f);
    step(0.5f);
    EXPECT_TRUE(cutTo(c));
    EXPECT_EQ(group.count, 3); // both blends back in the pool
    EXPECT_FALSE(a.running());
}

TEST_F(xCamGroupTest, SwitchIsACutWithAllBlendsBusyOrAFullGroup) {
    // Four blends nest; the fifth switch is a cut.
    std::vector<PoseCam*> list;
    for (int i = 0; i < 6; i++)
        list.push_back(&make(static_cast<uint8_t>(i + 1), 10.0f, {float(i), 0, 0}));
    group.add(*list[0], false);
    step();
    for (int i = 1; i <= 4; i++) {
        group.add(*list[i], false);
        step(0.01f);
        EXPECT_TRUE(blending()) << i;
    }
    group.add(*list[5], false);
    step(0.01f);
    EXPECT_TRUE(cutTo(*list[5]));
    EXPECT_FLOAT_EQ(group.mat.pos.x, 5.0f);

    // A full group makes a cut too.
    group.reset();
    PoseCam& first = make(1, 1.0f);
    group.add(first, false);
    step();
    while (group.count < XCAMGROUP_MAX_CAMS - 1)
        group.add(make(0, 1.0f), false);
    PoseCam& last = make(50, 1.0f, {7, 0, 0});
    group.add(last, false);
    ASSERT_EQ(group.count, 32);
    step();
    EXPECT_TRUE(cutTo(last));
}

// A camera on a cylinder around the origin at a given angle.
class CylCam : public xCam {
  public:
    float angle;
    CylCam(uint8_t prio, float a) : angle(a) {
        create();
        coord_type = XCAM_COORD_CYLINDRICAL;
        orient_type = XCAM_ORIENT_EULER;
        priority = prio;
        blend_time = 1.0f;
    }
    void update(xScene&, float) override {
        coord[0] = coord[1] = coord[2] = 0.0f;
        coord[3] = 10.0f;
        coord[4] = 2.0f;
        coord[5] = angle;
        orient[0] = angle;
        orient[1] = orient[2] = 0.0f;
        refresh_mat();
    }
};

TEST_F(xCamGroupTest, CylindricalAnglesGoTheShorterWay) {
    CylCam a(1, 0.2f);
    CylCam b(2, x2PI - 0.2f);
    group.add(a, false);
    step();
    group.add(b, false);
    step(0.5f); // s = 0.5: halfway along the short arc is angle 0
    ASSERT_TRUE(blending());
    const xCam& blend = *group.current;
    EXPECT_NEAR(std::fmod(blend.coord[5] + 0.01f, x2PI), 0.01f, 1e-4f);
    EXPECT_NEAR(group.mat.pos.z, 10.0f, 1e-3f);
    EXPECT_NEAR(group.mat.pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(group.mat.pos.y, 2.0f, 1e-4f);
    EXPECT_NEAR(std::fmod(blend.orient[0] + 0.01f, x2PI), 0.01f, 1e-4f);
    group.reset();
}

TEST_F(xCamGroupTest, EmptyGroupKeepsItsViewAndZeroVelocity) {
    group.fov = 0.7f;
    group.velocity = {5, 5, 5};
    step(0.25f);
    EXPECT_FLOAT_EQ(group.mat.pos.x, -1.0f);
    EXPECT_FLOAT_EQ(group.mat.pos.z, -3.0f);
    EXPECT_FLOAT_EQ(group.fov, 0.7f);
    EXPECT_FLOAT_EQ(group.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(group.velocity.y, 0.0f);

    // A frame time of 0 gives no velocity either.
    PoseCam& a = make(1, 0.0f, {4, 0, 0});
    group.add(a, false);
    step(0.0f);
    EXPECT_FLOAT_EQ(group.mat.pos.x, 4.0f);
    EXPECT_FLOAT_EQ(group.velocity.x, 0.0f);
    a.pos = {6, 0, 0};
    step(0.5f);
    EXPECT_FLOAT_EQ(group.velocity.x, 4.0f);
}

} // namespace
