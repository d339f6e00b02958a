// Blob shadows: the first cast, the two-slot collision queue and its priorities, re-fitting
// to the cached triangle (on level geometry and on a moving platform), slopes, sizes, the
// buffer's limit and batches, and the quads as drawn.
#include "core/fx/xShadowSimple.h"

#include "shadowFixture.h"

#include <cmath>

using namespace qv27test;

namespace {

class blobShadow : public shadowScene {
  protected:
    void SetUp() override {
        shadowScene::SetUp();
        xShadowSimple_Init();
        xShadowSimple_Reset();
    }
    void TearDown() override {
        xShadowSimple_Reset();  // the queue may name this test's caches
        xShadowSimple_Render(); // empties the buffer without a camera
        shadowScene::TearDown();
    }
    static xMat4x3 at(float x, float y, float z) {
        xMat4x3 m = g_I3;
        m.pos = {x, y, z};
        return m;
    }
};

// Corners 0..3 of quad i.
std::array<xVec3, 4> quad(int i) {
    std::array<xVec3, 4> c{};
    xShadowSimple_QuadCorners(i, c.data(), nullptr);
    return c;
}

} // namespace

TEST_F(blobShadow, TheFirstAddCastsAndDrawsThatFrame) {
    level->add(floorTris(1.0f));
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    EXPECT_EQ(cache.flags, XSHADOWSIMPLE_COLLIDE_NOW | XSHADOWSIMPLE_ORIENTED);
    EXPECT_EQ(cache.rememberedSize, -1.0f);
    EXPECT_FLOAT_EQ(cache.moveTolerance, 0.1f);

    const xMat4x3 m = at(2.0f, 3.0f, -1.0f);
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_EQ(xShadowSimple_QueueSlot(0), nullptr); // not queued: cast at once
    EXPECT_FLOAT_EQ(cache.floorHeight, 1.0f);
    EXPECT_EQ(cache.carrier, nullptr);
    EXPECT_EQ(cache.flags & XSHADOWSIMPLE_COLLIDE_NOW, 0);
    ASSERT_EQ(xShadowSimple_QuadCount(), 1);
    // Oriented by the identity: right +x (ratio 1), at +z; 0.02 above the floor.
    const auto c = quad(0);
    EXPECT_FLOAT_EQ(c[0].x, 2.5f);
    EXPECT_FLOAT_EQ(c[0].z, -1.0f);
    EXPECT_FLOAT_EQ(c[1].x, 2.0f);
    EXPECT_FLOAT_EQ(c[1].z, -0.5f);
    EXPECT_FLOAT_EQ(c[2].z, -1.5f);
    EXPECT_FLOAT_EQ(c[3].x, 1.5f);
    for (const xVec3& p : c)
        EXPECT_FLOAT_EQ(p.y, 1.02f);
}

TEST_F(blobShadow, NoFloorWithinDepthDrawsNothing) {
    level->add(floorTris(-20.0f));
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    const xMat4x3 m = at(0, 0, 0);
    xShadowSimple_Add_Expert(&cache, &m, 80, 1.0f, 10.0f, 1.0f);
    EXPECT_EQ(cache.floorHeight, XSHADOWSIMPLE_NONE);
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
}

TEST_F(blobShadow, PriorityGrowsBySixMovedTwoStillAndTwentyOffTheTriangle) {
    // One floor triangle covering x in -10..10 near z = 0 (its corners (-10,-10), (10,-10),
    // (-10,10)): the point (5, 0, 4) lies off it.
    level->add({treeTri({-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}, 0, 0x0C)});
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    cache.flags &= static_cast<uint16_t>(~XSHADOWSIMPLE_TOLERANT);
    xMat4x3 m = at(-2, 1, -2);
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f); // the cast
    EXPECT_EQ(cache.collPriority, 0u);
    xShadowSimple_Render();

    const struct {
        xVec3 pos;
        uint32_t step;
    } rows[] = {
        {{-2, 1, -2}, 2},  // still, on the level
        {{-1, 1, -2}, 6},  // moved, still on the triangle
        {{5, 1, 4}, 26},   // moved off the triangle
        {{5, 1, 4}, 2},    // still: not refitted, so not tested against the triangle
    };
    for (const auto& r : rows) {
        xShadowSimple_Reset();
        const uint32_t before = cache.collPriority;
        m.pos = r.pos;
        xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
        EXPECT_EQ(cache.collPriority - before, r.step) << r.pos.x;
        EXPECT_EQ(xShadowSimple_QueueSlot(0), &cache);
        xShadowSimple_Reset(); // no cast: keep the cache as refitted
        cache.lastPos = m.pos;
    }
}

TEST_F(blobShadow, OfThreeMovingShadowsTheTwoHighestCastAndThePushedOneDrawsFromItsCache) {
    level->add(floorTris(0.0f));
    xShadowSimpleCache c[3];
    // All well inside one floor triangle (x + z < 0), before and after their move.
    xMat4x3 m[3] = {at(-3, 1, -5), at(0, 1, -5), at(3, 1, -5)};
    for (int i = 0; i < 3; i++) {
        xShadowSimple_CacheInit_Expert(&c[i], nullptr, 80);
        xShadowSimple_Add_Expert(&c[i], &m[i], 80, 0.5f, 10.0f, 1.0f);
    }
    xShadowSimple_Render();
    // Different histories: c[2] has waited longest, c[0] least.
    c[0].collPriority = 1;
    c[1].collPriority = 10;
    c[2].collPriority = 20;
    for (int i = 0; i < 3; i++)
        m[i].pos.z += 1.0f;

    xShadowSimple_Add_Expert(&c[0], &m[0], 80, 0.5f, 10.0f, 1.0f); // 7: slot 0
    xShadowSimple_Add_Expert(&c[1], &m[1], 80, 0.5f, 10.0f, 1.0f); // 16: before c[0]
    EXPECT_EQ(xShadowSimple_QueueSlot(0), &c[1]);
    EXPECT_EQ(xShadowSimple_QueueSlot(1), &c[0]);
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
    xShadowSimple_Add_Expert(&c[2], &m[2], 80, 0.5f, 10.0f, 1.0f); // 26: pushes c[0] out
    EXPECT_EQ(xShadowSimple_QueueSlot(0), &c[2]);
    EXPECT_EQ(xShadowSimple_QueueSlot(1), &c[1]);
    ASSERT_EQ(xShadowSimple_QuadCount(), 1); // c[0] drawn from its cache at once
    EXPECT_FLOAT_EQ(quad(0)[1].z, -3.5f);
    EXPECT_EQ(c[0].collPriority, 7u);

    xShadowSimple_Render(); // the two queued casts run: their priorities start again
    EXPECT_EQ(c[1].collPriority, 0u);
    EXPECT_EQ(c[2].collPriority, 0u);
    EXPECT_EQ(c[0].collPriority, 7u);
    EXPECT_EQ(xShadowSimple_QueueSlot(0), nullptr);
}

TEST_F(blobShadow, SlopesTiltTheQuadAndTooSteepAWallGivesNone) {
    // A 60 degree slope rising along +x: normal (-sin 60, cos 60, 0).
    const float a = 60.0f * 3.14159265f / 180.0f;
    level->add({planeTri({0, 0, 0}, {-std::sin(a), std::cos(a), 0}, 0, 0x0C, 20.0f)});
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    const xMat4x3 m = at(0, 1, 0);
    xShadowSimple_Add_Expert(&cache, &m, 80, 1.0f, 10.0f, 1.0f);
    ASSERT_EQ(xShadowSimple_QuadCount(), 1);
    EXPECT_NEAR(cache.slopeX, std::tan(a), 1e-4);
    EXPECT_NEAR(cache.slopeZ, 0.0f, 1e-5);
    const auto c = quad(0);
    EXPECT_NEAR(c[0].y - c[3].y, 2.0f * std::tan(a), 1e-3); // right corners, 2 apart in x
    EXPECT_NEAR(c[1].y, c[2].y, 1e-5);

    // An 86 degree wall under the point is no floor.
    xShadowSimple_Render();
    shadowScene::TearDown();
    shadowScene::SetUp();
    const float w = 86.0f * 3.14159265f / 180.0f;
    level->add({planeTri({0, 0, 0}, {-std::sin(w), std::cos(w), 0}, 0, 0x0C, 20.0f)});
    xShadowSimpleCache wall;
    xShadowSimple_CacheInit_Expert(&wall, nullptr, 80);
    xShadowSimple_Add_Expert(&wall, &m, 80, 1.0f, 10.0f, 1.0f);
    EXPECT_EQ(wall.floorHeight, XSHADOWSIMPLE_NONE);
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
}

// The steepest floor a shadow takes is 85 degrees (normal y at least cos 85 = 0.0871557);
// the floor's normal comes from its corners, so the cases stand a thousandth of a degree
// either side.
TEST_F(blobShadow, TheSteepestFloorIsEightyFiveDegrees) {
    const struct {
        float degrees;
        bool floor;
    } slopes[] = {{84.0f, true}, {84.999f, true}, {85.001f, false}, {86.0f, false}};
    const xMat4x3 m = at(0, 1, 0);
    for (const auto& s : slopes) {
        SCOPED_TRACE(s.degrees);
        const float w = s.degrees * 3.14159265f / 180.0f;
        level->add({planeTri({0, 0, 0}, {-std::sin(w), std::cos(w), 0}, 0, 0x0C, 20.0f)});
        xShadowSimpleCache cache;
        xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
        xShadowSimple_Add_Expert(&cache, &m, 80, 1.0f, 10.0f, 1.0f);
        if (s.floor) {
            EXPECT_NEAR(cache.floorHeight, 0.0f, 1e-3f);
            EXPECT_EQ(xShadowSimple_QuadCount(), 1);
        } else {
            EXPECT_EQ(cache.floorHeight, XSHADOWSIMPLE_NONE);
            EXPECT_EQ(xShadowSimple_QuadCount(), 0);
        }
        xShadowSimple_Render();
        shadowScene::TearDown();
        shadowScene::SetUp();
    }
}

TEST_F(blobShadow, ANegativeSizeTakesTheRememberedOne) {
    level->add(floorTris(0.0f));
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    cache.flags &= static_cast<uint16_t>(~XSHADOWSIMPLE_ORIENTED);
    const xMat4x3 m = at(0, 1, 0);
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.8f, 10.0f, 1.0f);
    EXPECT_FLOAT_EQ(cache.rememberedSize, 0.8f);
    xShadowSimple_Render();
    // Not moved: queued, and drawn by the render after its cast.
    xShadowSimple_Add_Expert(&cache, &m, 80, -1.0f, 10.0f, 1.0f);
    EXPECT_EQ(xShadowSimple_QueueSlot(0), &cache);
    xShadowSimple_Render();
    EXPECT_FLOAT_EQ(cache.corner[1].z, 0.8f);
    EXPECT_FLOAT_EQ(cache.corner[0].x, 0.8f);
    EXPECT_FLOAT_EQ(cache.rememberedSize, 0.8f);
    xShadowSimple_Render();
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_FLOAT_EQ(cache.rememberedSize, 0.5f);
}

TEST_F(blobShadow, AShadowOnAMovingPlatformFollowsIt) {
    // A platform: a flat square model 4 wide, receiving shadows, at height 2.
    const std::vector<corners3> square = {{{{-2, 0, -2}, {-2, 0, 2}, {2, 0, -2}}},
                                          {{{2, 0, -2}, {-2, 0, 2}, {2, 0, 2}}}};
    shadowEnt plat(square, {0, 2, 0}, 3.0f, XBASE_KEEP);
    level->add(floorTris(0.0f));

    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    xMat4x3 m = at(0.5f, 3.0f, 0.5f);
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_EQ(cache.carrier, &plat.ent);
    EXPECT_FLOAT_EQ(cache.floorHeight, 2.0f);
    xShadowSimple_Render();

    // The platform rises by 1 and the rider with it: refitted through the platform's matrix.
    plat.moveTo({0, 3, 0});
    m.pos.y = 4.0f;
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_FLOAT_EQ(cache.floorHeight, 3.0f);
    EXPECT_EQ(cache.collPriority, 6u);
    // Still, but carried: +3.
    xShadowSimple_Reset();
    cache.lastPos = m.pos;
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_EQ(cache.collPriority, 9u);
    xShadowSimple_Reset();
    xShadowSimple_Render();

    // Without the receives-shadows flag the platform is no floor: the level is.
    plat.ent.base.baseFlags &= static_cast<uint16_t>(~XBASE_KEEP);
    xShadowSimpleCache other;
    xShadowSimple_CacheInit_Expert(&other, nullptr, 80);
    xShadowSimple_Add_Expert(&other, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_EQ(other.carrier, nullptr);
    EXPECT_FLOAT_EQ(other.floorHeight, 0.0f);
}

TEST_F(blobShadow, ASkinnedModelIsNeverAFloor) {
    const std::vector<corners3> square = {{{{-2, 0, -2}, {-2, 0, 2}, {2, 0, -2}}},
                                          {{{2, 0, -2}, {-2, 0, 2}, {2, 0, 2}}}};
    shadowEnt body(square, {0, 2, 0}, 3.0f, XBASE_KEEP);
    body.model->inst.BoneCount = 2;
    level->add(floorTris(0.0f));
    xShadowSimpleCache cache;
    xShadowSimple_CacheInit_Expert(&cache, nullptr, 80);
    const xMat4x3 m = at(0.5f, 3.0f, 0.5f);
    xShadowSimple_Add_Expert(&cache, &m, 80, 0.5f, 10.0f, 1.0f);
    EXPECT_EQ(cache.carrier, nullptr);
    EXPECT_NEAR(cache.floorHeight, 0.0f, 1e-5);
}

TEST_F(blobShadow, The65thQuadIsDroppedAndBatchesSplitByRaster) {
    ASSERT_TRUE(startKit(64, 64));
    level->add(floorTris(0.0f));
    RwRaster* r1 = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster* r2 = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::vector<xShadowSimpleCache> caches(65);
    std::vector<xMat4x3> mats(65);
    for (int i = 0; i < 65; i++) {
        xShadowSimple_CacheInit_Expert(&caches[i], i < 30 || i >= 40 ? r1 : r2, 80);
        mats[i] = at(-16.0f + 0.5f * i, 1.0f, 0.0f);
        xShadowSimple_Add_Expert(&caches[i], &mats[i], 80, 0.2f, 10.0f, 1.0f);
    }
    EXPECT_EQ(xShadowSimple_QuadCount(), 64);
    EXPECT_EQ(xShadowSimple_QuadRaster(29), r1);
    EXPECT_EQ(xShadowSimple_QuadRaster(30), r2);
    EXPECT_EQ(xShadowSimple_QuadRaster(40), r1);
    xShadowSimple_Render(); // no camera: the batches are still formed
    EXPECT_EQ(xShadowSimple_LastBatchCount(), 3);
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
    RwRasterDestroy(r1);
    RwRasterDestroy(r2);
}

TEST_F(blobShadow, TheQuadDarkensTheFloorByItsAlpha) {
    ASSERT_TRUE(startKit(64, 64));
    level->add(floorTris(0.0f));
    {
        downCamera cam(64);
        const RwRGBA white = {255, 255, 255, 255};
        RwCameraClear(cam.camera, &white, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        xShadowSimpleCache cache;
        xShadowSimple_CacheInit_Expert(&cache, nullptr, 80); // no texture: plain black
        const xMat4x3 m = at(0, 1, 0);
        xShadowSimple_Add_Expert(&cache, &m, 80, 2.0f, 10.0f, 1.0f);
        xShadowSimple_Render();
        RwCameraEndUpdate(cam.camera);
        // Black at alpha 80 over white: 255 x (255 - 80) / 255.
        const auto centre = cam.pixel(32, 32);
        EXPECT_NEAR(centre[0], 175, 1);
        EXPECT_NEAR(centre[1], 175, 1);
        EXPECT_EQ(cam.pixel(2, 2)[0], 255); // outside the quad
    }
}

// A scene left by an update after its quads were added: the reset of the scene's exit drops
// them, so the next scene's first frame draws nothing with the rasters of the packs it unloaded.
TEST_F(blobShadow, TheScenesResetDropsTheQuadsNotYetDrawn) {
    level->add(floorTris(0.0f));
    xShadowSimpleCache c[2];
    const xMat4x3 m[2] = {at(-3, 1, -5), at(3, 1, -5)};
    for (int i = 0; i < 2; i++) {
        xShadowSimple_CacheInit_Expert(&c[i], nullptr, 80);
        xShadowSimple_Add_Expert(&c[i], &m[i], 80, 0.5f, 10.0f, 1.0f); // cast at once
    }
    ASSERT_EQ(xShadowSimple_QuadCount(), 2);
    xShadowSimple_Reset();
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
    xShadowSimple_Render();
    EXPECT_EQ(xShadowSimple_LastBatchCount(), 0);
}

// A run switched off with casts queued and quads buffered: the next run's first frame casts
// nothing for matrices of the run before and draws none of its quads.
TEST_F(blobShadow, PowerOnForgetsTheQueueAndQuadsOfTheRunBefore) {
    level->add(floorTris(0.0f));
    xShadowSimpleCache c[2];
    xMat4x3 m[2] = {at(-3, 1, -5), at(3, 1, -5)};
    for (int i = 0; i < 2; i++) {
        xShadowSimple_CacheInit_Expert(&c[i], nullptr, 80);
        xShadowSimple_Add_Expert(&c[i], &m[i], 80, 0.5f, 10.0f, 1.0f);
    }
    xShadowSimple_Render();
    for (int i = 0; i < 2; i++) {
        m[i].pos.z += 1.0f;
        xShadowSimple_Add_Expert(&c[i], &m[i], 80, 0.5f, 10.0f, 1.0f);
    }
    ASSERT_NE(xShadowSimple_QueueSlot(0), nullptr);
    const xShadowSimpleCache before = c[0];

    OSInit();
    EXPECT_EQ(xShadowSimple_QueueSlot(0), nullptr);
    EXPECT_EQ(xShadowSimple_QueueSlot(1), nullptr);
    EXPECT_EQ(xShadowSimple_QuadCount(), 0);
    xShadowSimple_Render();
    EXPECT_EQ(c[0].lastPos.z, before.lastPos.z); // never cast again
    EXPECT_EQ(xShadowSimple_LastBatchCount(), 0);
}
