// The second character's tongue: its set-up with and without the tip model, its segments and
// radius profile, its drawing and recorded centre line, and the bubble burst it ends in.
#include "game/player/zQelTongue.h"

#include "game/fx/zParPTank.h"
#include "game/player/zLasso.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwIm3D.h"
#include "lassoModel.h"
#include "platform/mem/iMemMgr.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv27test;

namespace {

// The mouth ring, the teeth and the tip ring, where the tongue's tags go.
std::vector<xVec3> bodyPoints() {
    return {{0.0f, 0.924f, -0.132f},   {-0.027f, 0.928f, -0.128f}, {-0.063f, 0.927f, -0.116f},
            {-0.069f, 0.91f, -0.098f}, {-0.064f, 0.899f, -0.081f}, {-0.031f, 0.885f, -0.079f},
            {0.0f, 0.88f, -0.08f},     {0.031f, 0.882f, -0.075f},  {0.061f, 0.894f, -0.081f},
            {0.07f, 0.905f, -0.098f},  {0.063f, 0.927f, -0.116f},  {0.027f, 0.928f, -0.128f},
            {0.0f, 0.92f, 0.092f},     {0.0f, 0.92f, 0.102f},      {-0.599f, 0.645f, 0.051f}};
}
std::vector<xVec3> tipPoints() {
    return {{0.0f, 0.018f, -0.122f},    {-0.027f, 0.022f, -0.118f},  {-0.063f, 0.021f, -0.106f},
            {-0.069f, 0.005f, -0.088f}, {-0.064f, -0.007f, -0.072f}, {-0.031f, -0.021f, -0.07f},
            {0.0f, -0.025f, -0.071f},   {0.031f, -0.024f, -0.065f},  {0.061f, -0.012f, -0.072f},
            {0.07f, -0.001f, -0.088f},  {0.063f, 0.021f, -0.106f},   {0.027f, 0.022f, -0.118f},
            {0.0f, 0.1f, 0.1f}};
}

RwTexture* skinTexture() {
    static RwTexture* t =
        RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888));
    return t;
}

class zQelTongueTest : public ::testing::Test {
  protected:
    lassoModel body{bodyPoints(), skinTexture()};
    lassoModel tip{tipPoints()};
    lassoModel hitch{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
    xEnt target{};
    zLasso rope{};
    xEnt* savedTarget = globals.player.lassoTarget;

    void SetUp() override {
        target.model = &hitch.inst;
        globals.player.lassoTarget = &target;
        zLasso_Init(&rope, &body.inst, -0.599f, 0.645f, 0.051f);
        sQelTongueLastCount = 0;
        hostIm3DLogStart();
    }
    void TearDown() override {
        hostIm3DLogStop();
        globals.player.lassoTarget = savedTarget;
        sQelTongueLastCount = 0;
    }
    // Draws the tongue to a hitch at (0, 0.92, z); the vertices drawn (0: nothing).
    uint32_t draw(float z, float blend = 1.0f) {
        hitch.mat.pos = {0.0f, 0.92f, z};
        rope.tongueBlend = blend;
        hostIm3DLogStart();
        zLasso_Render(&rope);
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        return n != 0 && calls[0].kind == HOST_IM3D_TRANSFORM ? calls[0].vertices : 0;
    }
    void line(std::vector<xVec3> points) {
        for (size_t i = 0; i < points.size(); i++)
            sQelTongueLastVec[i] = points[i];
        sQelTongueLastCount = static_cast<int32_t>(points.size());
        sQelTongueLastRight = {1, 0, 0};
    }
};

TEST_F(zQelTongueTest, WithoutATipModelTheRopeStaysAtTheHandWithTheRopeTexture) {
    // An earlier character's raster is not kept: the rope texture is looked up again (no
    // pack is open here, so there is none).
    sLassoRaster = skinTexture()->raster;
    zLasso_Init(&rope, &body.inst, -0.599f, 0.645f, 0.051f);
    zQelTongue_Init(&rope, &body.inst);
    EXPECT_EQ(rope.tongueMode, 0u);
    EXPECT_EQ(rope.tipModel, nullptr);
    EXPECT_EQ(rope.tipMatrix, &sQelTongueTipMatrix);
    EXPECT_EQ(sLassoRaster, nullptr);
    EXPECT_FLOAT_EQ(rope.anchorTag.v.x, -0.599f);
    EXPECT_FLOAT_EQ(rope.anchorTag.v.y, 0.645f);
}

TEST_F(zQelTongueTest, WithATipModelTheAnchorIsTheMouthAndTheRasterTheCharactersOwn) {
    zQelTongue_InitWithTip(&rope, &body.inst, tip.atomic);
    EXPECT_EQ(rope.tongueMode, 1u);
    EXPECT_EQ(rope.tipModel, tip.atomic);
    EXPECT_EQ(sLassoRaster, skinTexture()->raster);
    EXPECT_FLOAT_EQ(rope.anchorTag.v.x, 0.0f);
    EXPECT_FLOAT_EQ(rope.anchorTag.v.y, 0.924f);
    EXPECT_FLOAT_EQ(rope.anchorTag.v.z, -0.132f);
    EXPECT_EQ(rope.model, &body.inst);
}

TEST_F(zQelTongueTest, SegmentsGrowWithLengthAndTheMiddleNarrows) {
    struct Seg {
        float d;
        int n;
    };
    for (const Seg s :
         {Seg{0.59f, 4}, Seg{0.6f, 5}, Seg{1.19f, 6}, Seg{1.5f, 8}, Seg{2.09f, 9}, Seg{2.2f, 10}})
        EXPECT_EQ(zQelTongue_SegCount(s.d), s.n) << s.d;
    // The middle point of an even count: 0.8 up to 1.75, 0.45 from 3.5.
    EXPECT_NEAR(zQelTongue_SegScale(2, 4, 0.5f), 0.8f, 1e-6f);
    EXPECT_NEAR(zQelTongue_SegScale(3, 6, 1.75f), 0.8f, 1e-6f);
    EXPECT_NEAR(zQelTongue_SegScale(5, 10, 3.5f), 0.45f, 1e-6f);
    EXPECT_NEAR(zQelTongue_SegScale(5, 10, 9.0f), 0.45f, 1e-6f);
    // Next to the mouth: c = (1 + cos(0.4 pi)) / 1.7071068 = 0.7668, 0.45 * 0.2332 + 0.7668.
    EXPECT_NEAR(zQelTongue_SegScale(1, 10, 3.5f), 0.8717f, 1e-4f);
}

TEST_F(zQelTongueTest, ADrawnTongueRecordsItsCentreLineAndZeroBlendDrawsNothing) {
    zQelTongue_InitWithTip(&rope, &body.inst, tip.atomic);
    sQelTongueLastCount = 7;
    EXPECT_EQ(draw(3.0f, 0.0f), 0u);
    EXPECT_EQ(sQelTongueLastCount, 7); // the record is kept
    // Far: ten segments of 26 vertices, eleven points on record.
    EXPECT_EQ(draw(3.0f), 260u);
    EXPECT_EQ(sQelTongueLastCount, 11);
    EXPECT_NEAR(sQelTongueLastVec[10].z, 3.0f, 0.2f); // the last point at the tip
    // Near: four segments.
    EXPECT_EQ(draw(0.7f), 104u);
    EXPECT_EQ(sQelTongueLastCount, 5);
    // The tip model sits on the hitch.
    EXPECT_FLOAT_EQ(sQelTongueTipMatrix.pos.z, 0.7f);
    // No swing target: nothing.
    globals.player.lassoTarget = nullptr;
    EXPECT_EQ(draw(3.0f), 0u);
    EXPECT_EQ(sQelTongueLastCount, 5);
}

TEST_F(zQelTongueTest, APopOffSpreadsBubblesOverTheLineOnce) {
    const uint32_t before = zParPTankBubblesSpawned();
    line({{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}});
    zQelTongue_PopOffWith(1000);
    const uint32_t many = zParPTankBubblesSpawned() - before;
    EXPECT_GE(many, 19u); // about twenty per unit of length
    EXPECT_LE(many, 20u);
    EXPECT_EQ(sQelTongueLastCount, 0);
    zQelTongue_PopOffWith(1000); // once only
    EXPECT_EQ(zParPTankBubblesSpawned() - before, many);

    // Five free bubbles over ten pieces: the density drops, so they reach the far pieces too.
    std::vector<xVec3> pts;
    for (int i = 0; i <= 10; i++)
        pts.push_back({0.1f * i, 0, 0});
    line(pts);
    const uint32_t b2 = zParPTankBubblesSpawned();
    zQelTongue_PopOffWith(5);
    const uint32_t few = zParPTankBubblesSpawned() - b2;
    EXPECT_GE(few, 4u);
    EXPECT_LE(few, 5u);
    EXPECT_EQ(sQelTongueLastCount, 0);
}

TEST_F(zQelTongueTest, AShortLineOrNoMemoryOrNoBubblesLeavesTheRecordForLater) {
    const uint32_t before = zParPTankBubblesSpawned();
    line({{0, 0, 0}, {0.05f, 0, 0}, {0.09f, 0, 0}});
    zQelTongue_PopOffWith(1000);
    EXPECT_EQ(sQelTongueLastCount, 3);
    line({{0, 0, 0}, {1, 0, 0}});
    zQelTongue_PopOffWith(0);
    EXPECT_EQ(sQelTongueLastCount, 2);
    // Every temporary block out: the next frame tries again.
    std::vector<void*> blocks;
    while (void* p = iMemPushTemp(16))
        blocks.push_back(p);
    zQelTongue_PopOffWith(1000);
    EXPECT_EQ(sQelTongueLastCount, 2);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        iMemPopTemp(*it);
    EXPECT_EQ(zParPTankBubblesSpawned(), before);
    zQelTongue_PopOffWith(1000);
    EXPECT_EQ(sQelTongueLastCount, 0);
    EXPECT_GT(zParPTankBubblesSpawned(), before);
}

TEST_F(zQelTongueTest, ATryThatPlacesNoBubbleGivesItsTemporaryBlockBack) {
    // One free bubble over half a unit: a density of 2 never passes one bubble, frame after
    // frame; the temporary block of each try must come back, or the level heap stays locked.
    line({{0, 0, 0}, {0.5f, 0, 0}});
    for (int i = 0; i < 40; i++)
        zQelTongue_PopOffWith(1);
    EXPECT_EQ(sQelTongueLastCount, 2);
    void* p = iMemPushTemp(16);
    EXPECT_NE(p, nullptr);
    if (p != nullptr)
        iMemPopTemp(p);
}

} // namespace
