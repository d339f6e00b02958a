// The texture manager on the demo scene's packs: DM01's streamed-texture layer, read
// through the game's texture callbacks from a slow disc.
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/render/xTextureManager.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zAssetTypes.h"
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwRaster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace packtest;

namespace {

const uint32_t DM01 = xFourCC('D', 'M', '0', '1');

const RwUInt8* pixel(RwTexture* t, int x, int y) {
    const RwRaster* r = t->raster;
    return r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
}

TEST(zTextureDemo, TwoHandlesThroughLoadSwitchEvictionAndFreeing) {
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", QV27_DEMO_DIR);
    DVDInit();
    hostDvdSetLatency(3000); // as -disclatency=3000: every read waits on the drive
    xTextureManager& m = xTextureManager::Get();
    m = xTextureManager();
    zAssetStartup();
    ASSERT_TRUE(loadScene(DM01));
    const uint32_t a = xStrHash("card_a.rw3"), b = xStrHash("card_b.rw3");
    // The layer is not read with the scene: the pack knows both pictures, holds neither.
    EXPECT_EQ(xSTFindAsset(a, nullptr), nullptr);
    PKRAssetTOCInfo infoA, infoB;
    ASSERT_TRUE(xSTGetAssetInfo(a, &infoA));
    ASSERT_TRUE(xSTGetAssetInfo(b, &infoB));
    EXPECT_EQ(infoA.plus_offset, 0u);
    EXPECT_EQ(infoB.plus_offset, 0u);
    {
        xTextureHandle h1, h2;
        // Load: the 8888 picture, its first cell in its first colour.
        ASSERT_TRUE(h1.Reference(a, false));
        EXPECT_EQ(h1.GetTexture(), nullptr);
        iFileAsyncService();
        RwTexture* ta = h1.GetTexture();
        ASSERT_NE(ta, nullptr);
        EXPECT_EQ(ta->raster->gcnFormat, HOST_GX_TF_RGBA8);
        EXPECT_EQ(RwRasterGetWidth(ta->raster), 64);
        EXPECT_EQ(pixel(ta, 0, 0)[0], 230);
        EXPECT_EQ(pixel(ta, 16, 0)[1], 220); // the next cell: the second colour

        // Switch: A stays on screen while B is read.
        ASSERT_TRUE(h1.Reference(b, false));
        EXPECT_EQ(h1.GetTexture(), ta);
        iFileAsyncService();
        RwTexture* tb = h1.GetTexture();
        ASSERT_NE(tb, nullptr);
        ASSERT_NE(tb, ta);
        EXPECT_EQ(tb->raster->gcnFormat, HOST_GX_TF_C8);
        EXPECT_LE(std::abs(pixel(tb, 0, 0)[1] - 160), 4); // 5:6:5 palette entry

        // The second handle takes A, still loaded: at once, without a read.
        ASSERT_TRUE(h2.Reference(a, false));
        EXPECT_EQ(h2.GetTexture(), ta);

        // Eviction: a budget with room for A's read only once B is gone.
        m.FreeMemoryBlockingCall();
        EXPECT_EQ(m.memoryUsed, 0u);
        const uint32_t ra = static_cast<uint32_t>(xTextureManager::charge(h2.node));
        const uint32_t rb = static_cast<uint32_t>(xTextureManager::charge(h1.node));
        m.memoryLimit = 2 * ra + rb - 32;
        EXPECT_EQ(h1.GetTexture(), nullptr);
        iFileAsyncService();
        ASSERT_NE(h1.GetTexture(), nullptr);
        EXPECT_EQ(m.memoryUsed, rb);
        EXPECT_EQ(h2.GetTexture(), nullptr); // B goes to make room
        EXPECT_EQ(h1.node->state, XTEXTURE_ABSENT);
        iFileAsyncService();
        ASSERT_NE(h2.GetTexture(), nullptr);
        EXPECT_EQ(m.memoryUsed, ra);

        // Freeing while a read is under way: its data is thrown away, then read again.
        // Meanwhile h1 shows A, the picture it showed before B.
        EXPECT_EQ(h1.GetTexture(), h2.GetTexture());
        ASSERT_EQ(h1.node->state, XTEXTURE_LOADING);
        m.FreeMemoryBlockingCall();
        EXPECT_EQ(h1.node->state, XTEXTURE_ABSENT);
        EXPECT_EQ(h2.node->state, XTEXTURE_ABSENT);
        EXPECT_EQ(m.memoryUsed, 0u);
        EXPECT_EQ(h1.GetTexture(), nullptr);
        iFileAsyncService();
        EXPECT_NE(h1.GetTexture(), nullptr);
        m.FreeMemory();
    }
    m = xTextureManager();
    xSTUnLoadSceneMany(DM01, 7);
    zAssetShutdown();
    hostDvdSetLatency(0);
    releaseDisc();
}

} // namespace
