// The particle-tank pool: the tanks made at scene enter, grabs and their buckets, the draw
// order and depth states of a render (read from the kit's log of tanks drawn), the glow
// write mask around it, and renders that keep their blocks.
#include "core/particle/xPTankPool.h"

#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"
#include "platform/render/iDraw.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

RwUInt32 probeGlow() {
    return (static_cast<RwUInt32>(HDR_brightening) << 8) | (lastSetFBMSK >> 24);
}

class xPTankPoolTest : public ::testing::Test {
  protected:
    std::vector<RwTexture*> textures;

    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        hostRpPTankClearDrawLog();
        hostRpPTankSetDrawProbe(probeGlow);
    }
    void TearDown() override {
        hostRpPTankSetDrawProbe(nullptr);
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneExit();
        for (RwTexture* t : textures)
            RwTextureDestroy(t);
        xMemPopBase(-1);
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    }
    RwTexture* texture(const char* name) {
        RwTexture* t = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE));
        std::strncpy(t->name, name, sizeof(t->name) - 1);
        textures.push_back(t);
        return t;
    }
    static ptank_pool client(RwTexture* t, uint32_t src, uint32_t dst, uint32_t flags,
                             uint32_t key1 = 0, uint32_t key2 = 0) {
        ptank_pool c;
        c.texture = t;
        c.src_blend = src;
        c.dst_blend = dst;
        c.flags = flags;
        c.sort_key1 = key1;
        c.sort_key2 = key2;
        return c;
    }
    // Grabs a block and closes it with one particle.
    static RpAtomic* grab(ptank_pool& c, ptank_group_type g = PGT_POS_COLOR_SIZE_UV2) {
        c.grab_block(g);
        if (c.ptank != nullptr) {
            c.used = 1;
            c.flush();
        }
        return c.ptank;
    }
    static std::vector<hostRpPTankDraw> drawn() {
        return {hostRpPTankDrawLog(), hostRpPTankDrawLog() + hostRpPTankDrawCount()};
    }
};

TEST_F(xPTankPoolTest, SceneEnterMakesEveryFormatsTanks) {
    const uint32_t expected[PGT_MAX] = {4, 8, 12, 16, 12, 8};
    const uint32_t formats[PGT_MAX] = {0x0008000A, 0x0000008A, 0x00080007,
                                       0x00000087, 0x00080027, 0x000000A7};
    for (uint32_t g = 0; g < PGT_MAX; g++) {
        const auto type = static_cast<ptank_group_type>(g);
        EXPECT_EQ(xPTankPoolCreated(type), expected[g]) << g;
        ptank_pool c = client(nullptr, 5, 6, 0);
        c.grab_block(type);
        ASSERT_NE(c.ptank, nullptr);
        EXPECT_EQ(RpPTankAtomicGetDataFormat(c.ptank), formats[g] | 0x10000000u);
        EXPECT_EQ(RpPTankAtomicGetMaximumParticlesCount(c.ptank), 80);
        const bool constant = (formats[g] & 0x80000) != 0;
        EXPECT_EQ((*hostRpPTankInternalFlags(c.ptank) & 0x80000) != 0, constant) << g;
        const RwMatrix* m = RwFrameGetMatrix(RpAtomicGetFrame(c.ptank));
        EXPECT_EQ(m->flags, 0x20003u);
        EXPECT_EQ(m->right.x, 1.0f);
        EXPECT_EQ(m->at.z, 1.0f);
    }
}

TEST_F(xPTankPoolTest, TheSeventeenthGrabOfAFrameGetsNoneWhileSixteenDraw) {
    RwTexture* t = texture("spark");
    std::vector<RpAtomic*> got;
    for (int i = 0; i < 17; i++) {
        ptank_pool c = client(t, 5, 6, 0);
        got.push_back(grab(c));
    }
    for (int i = 0; i < 16; i++)
        EXPECT_NE(got[i], nullptr) << i;
    EXPECT_EQ(got[16], nullptr);
    xPTankPoolRender();
    EXPECT_EQ(hostRpPTankDrawCount(), 16);
}

TEST_F(xPTankPoolTest, BucketsGiveTheSameTankBackAndKeepDepthFlagsApart) {
    RwTexture* t = texture("smoke");
    ptank_pool a = client(t, 5, 6, 0);
    ptank_pool b = client(t, 5, 6, PTANK_POOL_NO_ZTEST);
    RpAtomic* first = grab(a);
    xPTankPoolRender();
    // Equal texture, blends and flag 0x1: the same tank the next frame.
    EXPECT_EQ(grab(a), first);
    xPTankPoolRender();
    // Flag 0x1 apart: never the other's bucket, though texture and blends are equal.
    RpAtomic* other = grab(b);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(RpPTankAtomicGetMaterial(other)->texture, t);
    xPTankPoolRender();
    RpAtomic* again = grab(b);
    EXPECT_EQ(again, other);
    EXPECT_NE(grab(a), again);
    xPTankPoolRender();
}

TEST_F(xPTankPoolTest, AClientThatSkippedAFrameFindsItsTankUntextured) {
    RwTexture* t = texture("dust");
    ptank_pool a = client(t, 5, 6, 0);
    RpAtomic* tank = grab(a);
    xPTankPoolRender();
    EXPECT_EQ(RpPTankAtomicGetMaterial(tank)->texture, t);
    ptank_pool other = client(nullptr, 5, 6, 0);
    grab(other); // another client keeps the format drawing this frame
    xPTankPoolRender();
    EXPECT_EQ(RpPTankAtomicGetMaterial(tank)->texture, nullptr);
    // Its next grab textures whatever block it gets.
    RpAtomic* next = grab(a);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(RpPTankAtomicGetMaterial(next)->texture, t);
}

TEST_F(xPTankPoolTest, TexturesOfOneNameOrderAsFirstMetAndNeverCompareEqual) {
    RwTexture* made = texture("same");
    RwTexture* later = texture("same");
    // Met in this order: the texture made later comes first.
    EXPECT_LT(xPTankPoolCompareTextures(later, made), 0);
    EXPECT_GT(xPTankPoolCompareTextures(made, later), 0);
    EXPECT_LT(xPTankPoolCompareTextures(nullptr, made), 0);
    EXPECT_LT(xPTankPoolCompareTextures(made, texture("tame")), 0); // the name first
    // Past the textures the pool keeps order for, two of one name are still two.
    std::vector<RwTexture*> many;
    for (int i = 0; i < 300; i++)
        many.push_back(texture("same"));
    for (size_t i = 0; i + 1 < many.size(); i++) {
        const int ab = xPTankPoolCompareTextures(many[i], many[i + 1]);
        const int ba = xPTankPoolCompareTextures(many[i + 1], many[i]);
        EXPECT_NE(ab, 0) << i;
        EXPECT_EQ(ab<0, ba> 0) << i;
    }
    EXPECT_EQ(xPTankPoolCompareTextures(many[299], many[299]), 0);
}

TEST_F(xPTankPoolTest, RenderOrderFollowsKeysBlendsTextureAndSequence) {
    RwTexture* b = texture("b");
    RwTexture* a = texture("a");
    struct order {
        ptank_pool c;
        int name;
    };
    // Grabbed in this order; drawn in the order of `name`.
    std::vector<order> cs = {
        {client(a, 5, 2, PTANK_POOL_SORT_KEYS, 1, 0), 7}, // key 1 = 1 draws last
        {client(b, 5, 2, PTANK_POOL_SORT_KEYS, 0, 1), 6}, // key 2 = 1 after key 2 = 0
        {client(a, 5, 2, 0), 3},                          // destination 2 after 6
        {client(a, 5, 6, 0), 1},                          // destination 6 first
        {client(a, 2, 6, 0), 0},                          // source 2 before source 5
        {client(b, 5, 6, 0), 2},                          // texture b after a
        {client(b, 5, 2, 0), 5},                          // texture b after a, source 5
        {client(a, 5, 2, 0), 4},                          // same look, later sequence
    };
    std::vector<RpAtomic*> tank(cs.size());
    for (size_t i = 0; i < cs.size(); i++)
        tank[i] = grab(cs[i].c);
    xPTankPoolRender();
    const auto d = drawn();
    ASSERT_EQ(d.size(), cs.size());
    for (size_t i = 0; i < cs.size(); i++)
        EXPECT_EQ(d[static_cast<size_t>(cs[i].name)].atomic, tank[i]) << "client " << i;
}

TEST_F(xPTankPoolTest, DepthStatesFollowTheFlagsAndAreRestored) {
    RwTexture* t = texture("t");
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    ptank_pool plain = client(t, 5, 6, PTANK_POOL_SORT_KEYS, 0);
    ptank_pool noTest = client(t, 5, 6, PTANK_POOL_SORT_KEYS | PTANK_POOL_NO_ZTEST, 1);
    ptank_pool writes = client(t, 5, 6, PTANK_POOL_SORT_KEYS | PTANK_POOL_ZWRITE, 2);
    grab(plain);
    grab(noTest);
    grab(writes);
    xPTankPoolRender();
    const auto d = drawn();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_TRUE(d[0].zTest);
    // Depth writes are set only when flag 0x2 changes: the first block finds them as
    // they were.
    EXPECT_TRUE(d[0].zWrite);
    EXPECT_FALSE(d[1].zTest);
    EXPECT_TRUE(d[1].zWrite);
    EXPECT_TRUE(d[2].zTest);
    EXPECT_TRUE(d[2].zWrite);
    RwInt32 zWrite = 1, zTest = 0;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &zTest);
    EXPECT_EQ(zWrite, 0); // the last block had 0x2: writes go off after the loop
    EXPECT_EQ(zTest, 1);

    // Writes off before, the last block without the test: the test comes back on.
    ptank_pool last = client(t, 5, 6, PTANK_POOL_NO_ZTEST);
    grab(last);
    hostRpPTankClearDrawLog();
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    EXPECT_FALSE(drawn()[0].zTest);
    EXPECT_FALSE(drawn()[0].zWrite);
    RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &zTest);
    EXPECT_EQ(zTest, 1);
}

TEST_F(xPTankPoolTest, GlowAlphaWritesAreOnWhileTheTanksDraw) {
    HDR_brightening = 0;
    iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    ptank_pool c = client(nullptr, 5, 6, PTANK_POOL_GLOW);
    grab(c);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    // Step 1: brightening on and the whole mask cleared (alpha writes on).
    EXPECT_EQ(drawn()[0].probe, 0x100u);
    // Step 7: both back.
    EXPECT_EQ(HDR_brightening, 0);
    EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
}

TEST_F(xPTankPoolTest, AFrameWithoutBlocksStillSetsItsStateAndTheMask) {
    static std::vector<int> presets;
    presets.clear();
    xFXGameHooks hooks{};
    hooks.renderState = [](int preset) { presets.push_back(preset); };
    xFXSetGameHooks(hooks);
    HDR_brightening = 0;
    iDrawSetFBMSK(0x00FFFFFFu, 0xFFFFFFFFu);
    xPTankPoolRender();
    xFXSetGameHooks(xFXGameHooks{});
    EXPECT_EQ(hostRpPTankDrawCount(), 0);
    EXPECT_EQ(presets, std::vector<int>{40});
    // The glow's alpha writes went on and off again around the (empty) drawing.
    EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
    EXPECT_EQ(HDR_brightening, 0);
}

TEST_F(xPTankPoolTest, KeptBlocksDrawAgainAndLaterGrabsTakeOnlyFreshOnes) {
    xPTankPoolFreeEnable(false);
    RwTexture* t = texture("kept");
    std::vector<RpAtomic*> first;
    for (int i = 0; i < 10; i++) {
        ptank_pool c = client(t, 5, 6, 0);
        first.push_back(grab(c));
    }
    xPTankPoolRender();
    xPTankPoolRender();
    const auto d = drawn();
    ASSERT_EQ(d.size(), 20u);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(d[static_cast<size_t>(i)].atomic, d[static_cast<size_t>(i) + 10].atomic);
    // Six never handed out are left; the seventh grab gets none.
    for (int i = 0; i < 6; i++) {
        ptank_pool c = client(t, 5, 6, 0);
        RpAtomic* a = grab(c);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::count(first.begin(), first.end(), a), 0);
    }
    ptank_pool c = client(t, 5, 6, 0);
    EXPECT_EQ(grab(c), nullptr);
}

TEST_F(xPTankPoolTest, TheClientFillsEightyParticlesABlock) {
    ptank_pool__pos_color_size c(PGT_POS_COLOR_SIZE);
    c.src_blend = 5;
    c.dst_blend = 6;
    std::vector<RpAtomic*> tanks;
    for (int i = 0; i < 170; i++) {
        ASSERT_TRUE(c.next());
        c.pos.as<RwV3d>()->x = static_cast<float>(i);
        if (tanks.empty() || tanks.back() != c.ptank)
            tanks.push_back(c.ptank);
    }
    c.flush();
    ASSERT_EQ(tanks.size(), 3u);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(tanks[0]), 80);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(tanks[1]), 80);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(tanks[2]), 10);
    EXPECT_NE(*hostRpPTankInternalFlags(tanks[2]) & 0x800000u, 0u);
    RpPTankLockStruct l{};
    ASSERT_TRUE(RpPTankAtomicLock(tanks[1], &l, rpPTANKDFLAGPOSITION, rpPTANKLOCKWRITE));
    EXPECT_EQ(reinterpret_cast<RwV3d*>(l.data)[79].x, 159.0f);
}

} // namespace
