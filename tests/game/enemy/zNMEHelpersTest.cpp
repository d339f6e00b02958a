// The enemy helpers: the smoothing curve, the aim variation, splashes and the lightning
// presets, and the shared pools' reuse.
#include "game/enemy/zNMECentral.h"

#include "hazardFixture.h"

#include "core/collision/xBound.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/scene/zScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// With four equal points every output equals them; with distinct points out[3] is P2 and out[1] is
// the point halfway from P1 to P2. For the x values -4, 0, 4 and 6 that halfway value is (4 + 0 +
// 36 - 6) / 16 = 2.125.
TEST(zNMEHelpers, SmoothingFourEqualPointsCopiesThemAndEndsOnTheThird) {
    xVec3 same[4] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    xVec3 out[4];
    xVec3* c[4] = {&same[0], &same[1], &same[2], &same[3]};
    xVec3* o[4] = {&out[0], &out[1], &out[2], &out[3]};
    NMEC_GenSmooth(c, o);
    for (const xVec3& v : out) {
        EXPECT_FLOAT_EQ(v.x, 1.0f);
        EXPECT_FLOAT_EQ(v.y, 2.0f);
        EXPECT_FLOAT_EQ(v.z, 3.0f);
    }
    xVec3 pts[4] = {{-4, 0, 0}, {0, 0, 0}, {4, 0, 2}, {6, 0, 9}};
    xVec3* c2[4] = {&pts[0], &pts[1], &pts[2], &pts[3]};
    NMEC_GenSmooth(c2, o);
    EXPECT_FLOAT_EQ(out[3].x, 4.0f) << "the last is P2";
    EXPECT_FLOAT_EQ(out[3].z, 2.0f);
    // Halfway: (-P0 + 9 P1 + 9 P2 - P3) / 16.
    EXPECT_FLOAT_EQ(out[1].x, (4.0f + 36.0f - 6.0f) / 16.0f);
}

TEST(zNMEHelpers, AimVaryFlatWithoutSpreadIsTheExactFlatDirection) {
    // Initialises the random generator that the spread draws on in the loop below.
    xrand_RandomInit();
    const xVec3 from = {1, 5, 1}, to = {4, 5, 5};
    xVec3 dir, aim;
    // The flat offset from the start to the target is (3, 0, 4). The returned length is therefore
    // 5 and the direction (0.6, 0, 0.8), and a spread of 0 leaves the aim point on the target.
    const float len = NMEC_aimVary(&dir, &from, &to, 0.0f, NME_AIM_FLAT, &aim);
    EXPECT_FLOAT_EQ(len, 5.0f);
    EXPECT_FLOAT_EQ(dir.x, 0.6f);
    EXPECT_EQ(dir.y, 0.0f);
    EXPECT_FLOAT_EQ(dir.z, 0.8f);
    EXPECT_FLOAT_EQ(aim.x, to.x);
    // A target below: the length is the flat one.
    const xVec3 below = {4, -2, 5};
    // The target lies 7 units lower, but y is dropped from the offset, so the length stays the
    // flat 5.
    EXPECT_FLOAT_EQ(NMEC_aimVary(&dir, &from, &below, 0.0f, NME_AIM_FLAT, nullptr), 5.0f);
    // Sideways by up to the spread, never up or down without the vertical flags.
    for (int i = 0; i < 20; i++) {
        NMEC_aimVary(&dir, &from, &to, 2.0f, NME_AIM_FLAT, &aim);
        const xVec3 off = aim - to;
        EXPECT_EQ(off.y, 0.0f);
        // A zero dot product with the flat direction (0.6, 0.8) means the random offset runs
        // across the line of fire, not along it.
        EXPECT_NEAR(off.x * 0.6f + off.z * 0.8f, 0.0f, 1e-5f) << "across the line";
        EXPECT_LE(std::sqrt(off.x * off.x + off.z * off.z), 2.0f + 1e-5f);
    }
    // Closer than 0.001: +X, aimed at the target itself.
    NMEC_aimVary(&dir, &from, &from, 1.0f, 0, &aim);
    EXPECT_EQ(dir.x, 1.0f);
}

// Before each test this fixture resets the hazard pool and registers a stub configure callback
// returning 1 for hazard types 62 to 68. Any splash kind can then be made without assets, and
// TearDown removes the stubs again.
class zNMESplashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HAZ_RegisterTypes();
        HAZ_Reset();
        for (int32_t t = 62; t <= 68; t++)
            HAZ_RegisterConfigure(t, [](zNMEHazard&) { return 1; });
    }
    void TearDown() override {
        for (int32_t t = 62; t <= 68; t++)
            HAZ_RegisterConfigure(t, nullptr);
        HAZ_Reset();
    }
    // Returns the first hazard flagged in use, or null when none is. The tests make one splash at
    // a time, so this is the splash just made.
    zNMEHazard* only() {
        for (zNMEHazard& h : GlobalData::hazards)
            if (h.flags & HAZ_FLAG_INUSE)
                return &h;
        return nullptr;
    }
};

TEST_F(zNMESplashTest, KindNineIsToxicAndSizeMinusOneIsOneAndAHalf) {
    const xVec3 at = {3, 4, 5};
    // Both trailing arguments are -1, which gives an end size of 1.5, a start size of half that
    // and a life of 1. Passing no up vector leaves the hazard without an owner.
    NMEC_MakeASplash(&at, nullptr, 9, -1.0f, -1.0f);
    zNMEHazard* h = only();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 68) << "vistoxic";
    EXPECT_FLOAT_EQ(h->typdata.kindF[1], 1.5f) << "the end size";
    EXPECT_FLOAT_EQ(h->typdata.kindF[0], 0.75f) << "the start size";
    EXPECT_FLOAT_EQ(h->life, 1.0f);
    EXPECT_EQ(h->pos.x, 3.0f);
    EXPECT_TRUE(h->flags & HAZ_FLAG_STARTED);
    EXPECT_EQ(h->owner, nullptr);
}

TEST_F(zNMESplashTest, AnUpOfThreeEqualPartsStillGetsAFrame) {
    // The frame's at is worked out across the up vector; (1, 1, 1) gives none, so +Z.
    static xMat4x3 frameSeen;
    // The stub hands the hazard a model whose matrix is the static frameSeen, so the frame the
    // splash builds can be read after the call.
    HAZ_RegisterConfigure(64, [](zNMEHazard& h) {
        static xModelInstance m{};
        m.Mat = &frameSeen;
        h.model = &m;
        return 1;
    });
    // All three parts of (1, 1, 1) are equal, so the at row falls back to +Z. The right row must
    // still come out with nonzero length.
    const xVec3 at = {0, 0, 0}, up = {1, 1, 1};
    NMEC_MakeASplash(&at, &up, 2, 2.0f, 0.5f);
    ASSERT_NE(only(), nullptr);
    EXPECT_EQ(only()->type, 64);
    EXPECT_FLOAT_EQ(frameSeen.at.z, 1.0f);
    EXPECT_GT(frameSeen.right.length2(), 0.5f);
    // Detaches the function-local static model before the fixture resets the pool.
    only()->model = nullptr;
}

// A move point's splash request whose widget is a "pointer" marker splashes at the pointer,
// facing along its heading: a pointer turned a quarter turn splashes toward +X, its right
// row up and its at row along -Z. Without a pointer the splash is at the point, facing up.
TEST_F(zNMESplashTest, APointerWidgetPlacesTheSplashAtItsPlaceFacingItsHeading) {
    static xMat4x3 frameSeen;
    HAZ_RegisterConfigure(64, [](zNMEHazard& h) {
        static xModelInstance m{};
        m.Mat = &frameSeen;
        h.model = &m;
        return 1;
    });
    zPointerAsset pointer{};
    pointer.id = 0x9001;
    pointer.type = xStrHash("pointer");
    pointer.version = 1;
    pointer.pos[0] = 7.0f;
    pointer.pos[1] = 1.0f;
    pointer.pos[2] = -2.0f;
    pointer.yaw = 90.0f;
    zMovePoint point{};
    point.pos = {3, 4, 5};
    // These parameters come back as hazard type 64, with end size 2 and life 0.5, the same results
    // as the explicit kind-2 calls.
    const float param[4] = {2.0f, 0.5f, 0.0f, 2.0f};
    struct row {
        xParamWidget widget;
        xVec3 at, up;
    } rows[] = {
        {xParamWidget::fromAsset(&pointer, sizeof pointer), {7, 1, -2}, {1, 0, 0}},
        {xParamWidget::none(), {3, 4, 5}, {0, 1, 0}},
    };
    // The pool and the captured frame are cleared on each row, so only() and frameSeen reflect
    // that row's splash alone.
    for (const row& r : rows) {
        HAZ_Reset();
        frameSeen = {};
        NMECSplashData splash;
        zMovePointSplashData(&point, param, r.widget, &splash);
        NMEC_MakeASplash(&splash);
        zNMEHazard* h = only();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->type, 64);
        EXPECT_FLOAT_EQ(h->typdata.kindF[1], 2.0f);
        EXPECT_FLOAT_EQ(h->life, 0.5f);
        EXPECT_NEAR(h->pos.x, r.at.x, 1e-5f);
        EXPECT_NEAR(h->pos.y, r.at.y, 1e-5f);
        EXPECT_NEAR(h->pos.z, r.at.z, 1e-5f);
        EXPECT_NEAR(frameSeen.up.x, r.up.x, 1e-4f);
        EXPECT_NEAR(frameSeen.up.y, r.up.y, 1e-4f);
        EXPECT_NEAR(frameSeen.up.z, r.up.z, 1e-4f);
        h->model = nullptr;
    }
    // The pointer's other two rows.
    HAZ_Reset();
    // This overload takes the pointer asset directly and is used to read the right and at rows of
    // the pointer turned a quarter turn.
    NMEC_MakeASplash(&pointer, 2, 2.0f, 0.5f);
    ASSERT_NE(only(), nullptr);
    EXPECT_NEAR(frameSeen.right.y, 1.0f, 1e-4f);
    EXPECT_NEAR(frameSeen.at.z, -1.0f, 1e-4f);
    only()->model = nullptr;
}

TEST(zNMEHelpers, LightningPresetsFillTheirValues) {
    struct row {
        int32_t kind;
        uint16_t count;
        float thickness;
        uint8_t alpha;
    } rows[] = {{0, 4, 0.3f, 120}, {1, 10, 0.15f, 80}, {2, 10, 0.25f, 180},
                {3, 10, 0.25f, 128}, {4, 16, 0.25f, 128}, {9, 4, 0.3f, 120}};
    for (const row& r : rows) {
        _tagLightningAdd req{};
        NMEC_MakeLightningInfo(r.kind, &req);
        EXPECT_EQ(req.type, 3u);
        EXPECT_EQ(req.count, r.count) << r.kind;
        EXPECT_FLOAT_EQ(req.thickness, r.thickness) << r.kind;
        EXPECT_EQ(req.color[3], r.alpha) << r.kind;
        EXPECT_EQ(req.mainTexture, xStrHash("lightning"));
        EXPECT_GE(req.callerWords[0], 20.0f);
        EXPECT_LT(req.callerWords[0], 110.0f);
        EXPECT_GE(std::fabs(req.callerWords[1]), 1280.0f);
    }
}

// The shared shadow-cache pool holds 64 entries, so the 65th reserve gets null. After entries 60
// and 7 are released, in that order, the reserves hand back entry 7 first and then entry 60. The
// pool is reset at the end so later tests start empty.
TEST(zNMEHelpers, TheSixtyFifthShadowIsNoneAndTheLowestFreedComesBack) {
    NMEC_SharedPoolsReset();
    xShadowSimpleCache* got[64];
    for (auto& g : got)
        ASSERT_NE(g = NMEC_SimpShadowCacheReserve(), nullptr);
    EXPECT_EQ(NMEC_SimpShadowCacheReserve(), nullptr);
    NMEC_SimpShadowCacheRelease(got[60]);
    NMEC_SimpShadowCacheRelease(got[7]);
    EXPECT_EQ(NMEC_SimpShadowCacheReserve(), got[7]);
    EXPECT_EQ(NMEC_SimpShadowCacheReserve(), got[60]) << "entries past 56 are freed too";
    NMEC_SharedPoolsReset();
}

// A point exactly on the sphere's surface counts as outside, while a point on a box face counts as
// inside.
TEST(zNMEHelpers, PointInBoundSphereSurfaceOutBoxFaceIn) {
    xBound s{};
    s.type = XBOUND_TYPE_SPHERE;
    s.sph.center = {0, 0, 0};
    s.sph.r = 2.0f;
    const xVec3 onSphere = {2, 0, 0}, inside = {1.9f, 0, 0};
    EXPECT_FALSE(NMEC_PointInBound(&onSphere, &s, nullptr));
    EXPECT_TRUE(NMEC_PointInBound(&inside, &s, nullptr));
    xBound b{};
    b.type = XBOUND_TYPE_BOX;
    b.box.box.lower = {0, 0, 0};
    b.box.box.upper = {1, 1, 1};
    const xVec3 onFace = {1, 0.5f, 0.5f};
    EXPECT_TRUE(NMEC_PointInBound(&onFace, &b, nullptr));
}

} // namespace
