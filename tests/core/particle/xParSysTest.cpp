// Particle systems and their groups: the global pool and stealing, the group's animation
// step, parents, events and exit, the sprite fill into the particle-tank pool, the other
// render kinds' states, and "PARS" assets that are short or damaged.
#include "core/particle/xParSys.h"

#include "core/camera/xCamera.h"
#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParMgr.h"
#include "core/render/xRenderBuffer.h"
#include "host/os/hostOS.h"
#include "parTestAssets.h"
#include "platform/render/iDraw.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv27test;
using namespace partest;

namespace {

RwUInt32 probeGlow() {
    return HDR_brightening;
}

class xParSysTest : public ::testing::Test {
  protected:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> assets;
    std::vector<std::unique_ptr<xParSys>> systems;

    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xParCmdInit();
        for (xParGroup*& slot : sParGroupRegTable)
            slot = nullptr;
        xParMgrThreadPool();
        xParMgrInit();
        ptank_render_mode = 2;
    }
    void TearDown() override {
        for (auto& s : systems)
            xParSysExit(s.get());
        xMemPopBase(-1);
    }
    xParSys* make(const parsDesc& desc) { return makeBytes(desc.build()); }
    xParSys* makeBytes(std::vector<uint8_t> b) {
        assets.push_back(std::make_unique<std::vector<uint8_t>>(std::move(b)));
        systems.push_back(std::make_unique<xParSys>());
        xParSys* s = systems.back().get();
        std::vector<uint8_t>& a = *assets.back();
        xParSysInit(s, xAssetView(a.data(), static_cast<uint32_t>(a.size())));
        return s;
    }
    static int freeCount() {
        int n = 0;
        for (xPar* p = gParDead; p != nullptr && n <= XPAR_POOL_SIZE; p = p->next)
            n++;
        return n;
    }
};

} // namespace

TEST_F(xParSysTest, ThePoolIsThreadedWithTheLastParticleAtTheHead) {
    EXPECT_EQ(gParDead, &gParPool[XPAR_POOL_SIZE - 1]);
    EXPECT_EQ(gParPool[0].next, nullptr);
    EXPECT_EQ(freeCount(), 500);
    parsDesc desc;
    xParSys* s = make(desc);
    xPar* p = xParGroupAddPar(s->group);
    ASSERT_EQ(p, &gParPool[XPAR_POOL_SIZE - 1]);
    // A fresh particle: white, everything else zero.
    EXPECT_EQ(p->life, 0.0f);
    EXPECT_EQ(p->color[0], 255);
    EXPECT_EQ(p->colorValue[3], 255.0f);
    EXPECT_EQ(s->group->count, 1);
    EXPECT_EQ(s->group->alive, 1);
    EXPECT_EQ(freeCount(), 499);
}

TEST_F(xParSysTest, AnEmptyPoolStealsTheNewestOfTheLowestSlotOfLowerPriority) {
    parsDesc lowA, lowB, high, same;
    lowA.priority = 1;
    lowB.priority = 0;
    high.priority = 2;
    same.priority = 1;
    xParSys* a = make(lowA);  // slot 0
    xParSys* b = make(lowB);  // slot 1
    xParSys* h = make(high);  // slot 2
    xParSys* sm = make(same); // slot 3
    ASSERT_EQ(xParGroupRegistered(a->group), 0);
    ASSERT_EQ(xParGroupRegistered(sm->group), 3);
    for (int i = 0; i < 250; i++)
        ASSERT_NE(xParGroupAddPar(b->group), nullptr);
    for (int i = 0; i < 250; i++)
        ASSERT_NE(xParGroupAddPar(a->group), nullptr);
    ASSERT_EQ(gParDead, nullptr);
    xPar* newestOfA = a->group->first;
    // Slot 0 holds priority 1 < 2: its newest particle moves to the high group.
    EXPECT_EQ(xParGroupAddPar(h->group), newestOfA);
    EXPECT_EQ(a->group->count, 249);
    EXPECT_EQ(b->group->count, 250);
    EXPECT_EQ(h->group->first, newestOfA);
    // Equal priorities never steal: slot 0 is 1 like the asker, so slot 1 (priority 0) pays.
    xPar* newestOfB = b->group->first;
    EXPECT_EQ(xParGroupAddPar(sm->group), newestOfB);
    // A group of priority 0 finds nothing below it.
    EXPECT_EQ(xParGroupAddPar(b->group), nullptr);
    EXPECT_EQ(b->group->count, 249);
}

TEST_F(xParSysTest, AnimationKillsClampsAndKeepsLifeInNoAgeingGroups) {
    parsDesc ageing, keeping;
    keeping.flags = 0x1 | 0x2;
    xParSys* a = make(ageing);
    xParSys* k = make(keeping);
    for (xParSys* s : {a, k}) {
        xPar* p = xParGroupAddPar(s->group);
        p->life = 0.05f;
        p->colorValue[0] = 250.0f;
        p->colorRate[0] = 100.0f;
        p->colorValue[1] = 10.7f;
        p->colorRate[1] = -200.0f; // 10.7 - 20 clamps to 0
        p->colorValue[2] = 100.0f;
        p->colorRate[2] = 10.0f; // 100 + 10 x 0.1 = 101
        p->colorValue[3] = 20.0f;
        p->colorRate[3] = 57.9f; // 20 + 5.79 = 25.79, byte 25
        p->size = 1.0f;
        p->sizeRate = 2.0f;
    }
    xPar* kp = k->group->first;
    xParGroupAnimate(a->group, 0.1f);
    xParGroupAnimate(k->group, 0.1f);
    // 0.05 - 0.1 is below 0: dead this frame, back in the pool.
    EXPECT_EQ(a->group->count, 0);
    EXPECT_EQ(a->group->first, nullptr);
    EXPECT_EQ(freeCount(), 499);
    // The no-ageing group keeps its life while colour and size move.
    ASSERT_EQ(k->group->count, 1);
    EXPECT_EQ(kp->life, 0.05f);
    EXPECT_EQ(kp->colorValue[0], 255.0f);
    EXPECT_EQ(kp->color[0], 255);
    EXPECT_EQ(kp->colorValue[1], 0.0f);
    EXPECT_EQ(kp->color[1], 0);
    EXPECT_EQ(kp->color[2], 101);
    EXPECT_EQ(kp->color[3], 25);
    EXPECT_FLOAT_EQ(kp->size, 1.2f);
    // An empty list clears the has-live flag on the next step.
    EXPECT_EQ(a->group->alive, 1);
    xParGroupAnimate(a->group, 0.1f);
    EXPECT_EQ(a->group->alive, 0);
}

TEST_F(xParSysTest, AnOffGroupRunsNoCommandsButAnimates) {
    parsDesc desc;
    desc.cmds = {cmd(0, 20, {10.0f, 0, 0})}; // Move 10 a second along x
    xParSys* s = make(desc);
    xPar* p = xParGroupAddPar(s->group);
    p->life = 5.0f;
    xParSysUpdate(&s->base, nullptr, 0.5f);
    EXPECT_FLOAT_EQ(p->pos.x, 5.0f);
    EXPECT_FLOAT_EQ(p->life, 4.5f);
    xParSysEventCB(nullptr, &s->base, 39, nullptr, xParamWidget::none(), 0); // Off
    xParSysUpdate(&s->base, nullptr, 0.5f);
    EXPECT_FLOAT_EQ(p->pos.x, 5.0f);
    EXPECT_FLOAT_EQ(p->life, 4.0f);
}

TEST_F(xParSysTest, ParentsRunRootFirstEachWhileItsOwnGroupIsOn) {
    // Root: VelocityApply; middle: Accelerate 10 up; child: none. Root first applies the old
    // velocity (0) before the middle accelerates.
    parsDesc root, middle, child;
    root.id = 0x100;
    root.cmds = {cmd(3, 8, {})};
    middle.id = 0x200;
    middle.parent = 0x100;
    middle.cmds = {cmd(2, 20, {0, 10.0f, 0})};
    child.id = 0x300;
    child.parent = 0x200;
    xParSys* r = make(root);
    xParSys* m = make(middle);
    xParSys* c = make(child);
    m->parent = r;
    c->parent = m;
    xPar* p = xParGroupAddPar(c->group);
    p->life = 10.0f;
    xParSysUpdate(&c->base, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(p->pos.y, 0.0f);
    EXPECT_FLOAT_EQ(p->vel.y, 10.0f);
    // The middle's group off: only the root's commands run.
    xParSysEventCB(nullptr, &m->base, 39, nullptr, xParamWidget::none(), 0);
    xParSysUpdate(&c->base, nullptr, 1.0f);
    EXPECT_FLOAT_EQ(p->pos.y, 10.0f);
    EXPECT_FLOAT_EQ(p->vel.y, 10.0f);
}

TEST_F(xParSysTest, AParentChainThatLoopsIsCut) {
    parsDesc a, b;
    a.cmds = {cmd(0, 20, {1.0f, 0, 0})};
    b.cmds = {cmd(0, 20, {0, 0, 1.0f})};
    xParSys* sa = make(a);
    xParSys* sb = make(b);
    sa->parent = sb;
    sb->parent = sa;
    xPar* p = xParGroupAddPar(sa->group);
    p->life = 10.0f;
    xParSysUpdate(&sa->base, nullptr, 1.0f);
    // b's commands once, then a's own.
    EXPECT_FLOAT_EQ(p->pos.x, 1.0f);
    EXPECT_FLOAT_EQ(p->pos.z, 1.0f);
}

TEST_F(xParSysTest, ResetReturnsTheParticlesAndLeavesOnAloneExitFreesTheSlot) {
    parsDesc desc;
    desc.flags = 0; // starts invisible
    xParSys* s = make(desc);
    for (int i = 0; i < 3; i++)
        xParGroupAddPar(s->group);
    xParSysEventCB(nullptr, &s->base, 3, nullptr, xParamWidget::none(), 0); // Visible
    EXPECT_EQ(s->group->visible, 1);
    xParSysEventCB(nullptr, &s->base, 39, nullptr, xParamWidget::none(), 0); // Off
    xParSysEventCB(nullptr, &s->base, 10, nullptr, xParamWidget::none(), 0); // Reset
    EXPECT_EQ(s->group->count, 0);
    EXPECT_EQ(s->group->first, nullptr);
    EXPECT_EQ(freeCount(), 500);
    EXPECT_EQ(s->group->on, 0);
    EXPECT_EQ(s->visible, 0);
    EXPECT_EQ(s->group->visible, 0);
    xParGroupAddPar(s->group);
    const int32_t slot = xParGroupRegistered(s->group);
    ASSERT_GE(slot, 0);
    xParSysExit(s);
    EXPECT_EQ(sParGroupRegTable[slot], nullptr);
    EXPECT_EQ(xParGroupRegistered(s->group), -1);
    EXPECT_EQ(freeCount(), 500);
}

TEST_F(xParSysTest, APowerOnTakesBackTheParticlesAndGroupsOfARunSwitchedOffMidScene) {
    // A run switched off with particles alive never exits its systems: the next run starts
    // with the whole pool free and no group of the run before to steal from.
    parsDesc desc;
    xParSys* s = make(desc);
    for (int i = 0; i < 40; i++)
        ASSERT_NE(xParGroupAddPar(s->group), nullptr);
    ASSERT_GE(xParGroupRegistered(s->group), 0);
    ASSERT_EQ(freeCount(), 460);

    OSInit();
    xParMgrInit();
    EXPECT_EQ(freeCount(), 500);
    EXPECT_EQ(gParDead, &gParPool[XPAR_POOL_SIZE - 1]);
    EXPECT_EQ(xParGroupRegistered(s->group), -1);
    for (const xParGroup* slot : sParGroupRegTable)
        EXPECT_EQ(slot, nullptr);
    // The old group is forgotten, not exited: the test's own exit must not return its
    // particles a second time.
    s->group->first = nullptr;
    s->group->count = 0;
}

TEST_F(xParSysTest, TexRecordsGetTheirCellsAndZeroRowsCountOne) {
    parsDesc desc;
    desc.cmds = {cmd(0, 20, {}), tex(0.0f, 0.0f, 1.0f, 0.5f, 1, 2, 4)};
    xParSys* s = make(desc);
    ASSERT_NE(s->group->cmdTex, nullptr);
    EXPECT_EQ(s->group->cmdTex->unitCount, 8);
    EXPECT_FLOAT_EQ(s->group->cmdTex->unitWidth, 0.25f);
    EXPECT_FLOAT_EQ(s->group->cmdTex->unitHeight, 0.25f);
    parsDesc zero;
    zero.cmds = {tex(0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0)};
    xParSys* z = make(zero);
    ASSERT_NE(z->group->cmdTex, nullptr);
    EXPECT_EQ(z->group->cmdTex->unitCount, 1);
    EXPECT_FLOAT_EQ(z->group->cmdTex->unitWidth, 1.0f);
    EXPECT_FLOAT_EQ(z->group->cmdTex->unitHeight, 1.0f);
}

TEST_F(xParSysTest, ShortOrDamagedAssetsKeepInsideTheirBytes) {
    // A header cut short: no group, nothing to update or draw.
    parsDesc desc;
    std::vector<uint8_t> full = desc.build();
    full.resize(30);
    xParSys* shortSys = makeBytes(full);
    EXPECT_EQ(shortSys->group, nullptr);
    xParSysUpdate(&shortSys->base, nullptr, 0.1f);
    xParSysRender(&shortSys->base);

    // Three records announced, the last cut by the asset's end: two are kept.
    parsDesc cut;
    cut.cmds = {cmd(0, 20, {1, 0, 0}), cmd(2, 20, {0, 1, 0}), cmd(3, 8, {})};
    std::vector<uint8_t> b = cut.build();
    b.resize(b.size() - 4);
    xParSys* c = makeBytes(b);
    EXPECT_EQ(c->cmdCount, 2u);

    // A total larger than the asset, and more records announced than there are.
    parsDesc big;
    big.cmds = {cmd(0, 20, {1, 0, 0})};
    big.cmdCountOverride = 200;
    big.cmdSizeOverride = 0x7FFFFFFF;
    xParSys* g = make(big);
    EXPECT_EQ(g->cmdCount, 1u);
    // A total that ends inside the first record keeps none.
    parsDesc small;
    small.cmds = {cmd(0, 20, {1, 0, 0})};
    small.cmdSizeOverride = 10;
    EXPECT_EQ(make(small)->cmdCount, 0u);
    // An unknown type has length 0: the walk stays on it.
    parsDesc unknown;
    unknown.cmds = {cmd(4, 12, {})};
    unknown.cmdCountOverride = 3;
    xParSys* u = make(unknown);
    ASSERT_EQ(u->cmdCount, 3u);
    EXPECT_EQ(u->cmd[0].tasset, u->cmd[2].tasset);
    xPar* p = xParGroupAddPar(u->group);
    p->life = 1.0f;
    xParSysUpdate(&u->base, nullptr, 0.1f);

    // Links that do not fit after the records: none.
    parsDesc linked;
    linked.linkCount = 3;
    linked.cmds = {cmd(0, 20, {})};
    xParSys* l = make(linked);
    EXPECT_EQ(l->base.linkCount, 0);
    EXPECT_EQ(l->base.link, nullptr);
}

namespace {

// The sprite fill over a camera at the origin looking along +z.
class xParSpriteTest : public xParSysTest {
  protected:
    std::unique_ptr<testCamera> cam;
    xCamScreen screen{};
    xCamScreen* saved = nullptr;

    void SetUp() override {
        xParSysTest::SetUp();
        xFXHighDynamicRangeInit();
        xRenderBufferInit();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        hostRpPTankClearDrawLog();
        cam = std::make_unique<testCamera>(64, 64);
        screen.camera = cam->camera;
        saved = gCameraScreen;
        gCameraScreen = &screen;
    }
    void TearDown() override {
        hostRpPTankSetDrawProbe(nullptr);
        gCameraScreen = saved;
        cam.reset();
        xPTankPoolSceneExit();
        xParSysTest::TearDown();
        HDR_brightening = 0;
        iDrawSetFBMSK(0xFF000000u, 0xFFFFFFFFu);
    }
    // Particles at z = 5, spread along x so that all are in view.
    static void fill(xParSys* s, int n, float size = 0.2f) {
        for (int i = 0; i < n; i++) {
            xPar* p = xParGroupAddPar(s->group);
            p->life = 10.0f;
            p->pos = {-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n), 0.0f, 5.0f};
            p->size = size;
        }
    }
    struct written {
        RwV3d pos;
        RwRGBA color;
        RwV2d size;
        RwTexCoords uv[2];
    };
    // What the draw log's `index`-th tank holds for its first particle.
    static written firstOf(int index) {
        RpAtomic* a = const_cast<RpAtomic*>(hostRpPTankDrawLog()[index].atomic);
        written w{};
        RpPTankLockStruct l{};
        if (RpPTankAtomicLock(a, &l, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD))
            w.pos = *reinterpret_cast<RwV3d*>(l.data);
        if (RpPTankAtomicLock(a, &l, rpPTANKDFLAGCOLOR, rpPTANKLOCKREAD))
            w.color = *reinterpret_cast<RwRGBA*>(l.data);
        if (RpPTankAtomicLock(a, &l, rpPTANKDFLAGSIZE, rpPTANKLOCKREAD))
            w.size = *reinterpret_cast<RwV2d*>(l.data);
        if (RpPTankAtomicLock(a, &l, rpPTANKDFLAGVTX2TEXCOORDS, rpPTANKLOCKREAD)) {
            w.uv[0] = reinterpret_cast<RwTexCoords*>(l.data)[0];
            w.uv[1] = reinterpret_cast<RwTexCoords*>(l.data)[1];
        }
        RpPTankAtomicUnlock(a);
        return w;
    }
};

} // namespace

TEST_F(xParSpriteTest, EightyParticlesABlockAndOutOfViewOnesAreNotWritten) {
    parsDesc desc;
    desc.src = 4;
    desc.dst = 1;
    xParSys* s = make(desc);
    fill(s, 100);
    xPar* behind = xParGroupAddPar(s->group);
    behind->life = 10.0f;
    behind->pos = {0.0f, 0.0f, -5.0f};
    behind->size = 0.2f;
    xParSysUpdate(&s->base, nullptr, 0.0f);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 2);
    EXPECT_EQ(hostRpPTankDrawLog()[0].count + hostRpPTankDrawLog()[1].count, 100);
    EXPECT_TRUE(hostRpPTankDrawLog()[0].count == 80 || hostRpPTankDrawLog()[1].count == 80);
    // Blend index i is the kit's blend i + 1.
    EXPECT_EQ(hostRpPTankDrawLog()[0].srcBlend, 5);
    EXPECT_EQ(hostRpPTankDrawLog()[0].destBlend, 2);
}

TEST_F(xParSpriteTest, AnchorsGlowAndTextureCells) {
    struct row {
        uint32_t flags;
        float dx, dy;
    };
    // Size 0.4 on an upright camera: right (1, 0, 0)... as the camera's frame has it, up (0, 1, 0).
    const RwMatrix* m = RwFrameGetLTM(cam->frame);
    const float rx = m->right.x * 0.5f * 0.4f, uy = m->up.y * 0.5f * 0.4f;
    const row rows[] = {
        {0x1, 0.0f, 0.0f},
        {0x1 | 0x8 | 0x20, rx, 0.0f}, // 0x8 wins
        {0x1 | 0x20, -rx, 0.0f},
        {0x1 | 0x10 | 0x40, 0.0f, -uy}, // 0x10 wins
        {0x1 | 0x40, 0.0f, uy},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.flags);
        hostRpPTankClearDrawLog();
        parsDesc desc;
        desc.flags = r.flags;
        xParSys* s = make(desc);
        xPar* p = xParGroupAddPar(s->group);
        p->life = 1.0f;
        p->pos = {0.5f, 0.25f, 5.0f};
        p->size = 0.4f;
        xParSysUpdate(&s->base, nullptr, 0.0f);
        xPTankPoolRender();
        ASSERT_EQ(hostRpPTankDrawCount(), 1);
        const written w = firstOf(0);
        EXPECT_FLOAT_EQ(w.pos.x, 0.5f + r.dx);
        EXPECT_FLOAT_EQ(w.pos.y, 0.25f + r.dy);
        EXPECT_FLOAT_EQ(w.size.x, 0.4f);
        EXPECT_FLOAT_EQ(w.size.y, 0.4f);
        // No Tex record: the whole texture.
        EXPECT_EQ(w.uv[0].u, 0.0f);
        EXPECT_EQ(w.uv[0].v, 0.0f);
        EXPECT_EQ(w.uv[1].u, 1.0f);
        EXPECT_EQ(w.uv[1].v, 1.0f);
        xParSysExit(s);
    }

    // Glow: alpha raised to the background glow (10), the block brightened.
    hostRpPTankClearDrawLog();
    hostRpPTankSetDrawProbe(probeGlow);
    parsDesc glow;
    glow.flags = 0x1 | 0x100;
    glow.cmds = {tex(0.0f, 0.0f, 1.0f, 1.0f, 0, 4, 4)};
    xParSys* g = make(glow);
    xPar* p = xParGroupAddPar(g->group);
    p->life = 1.0f;
    p->pos = {0.0f, 0.0f, 5.0f};
    p->size = 0.4f;
    p->color[3] = 3;
    p->colorValue[3] = 3.0f;
    p->texIdx[0] = 2;
    p->texIdx[1] = 1;
    xParSysUpdate(&g->base, nullptr, 0.0f);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 1);
    EXPECT_EQ(hostRpPTankDrawLog()[0].probe, 1u);
    const written w = firstOf(0);
    EXPECT_EQ(w.color.alpha, 10);
    EXPECT_EQ(w.color.red, 255);
    // Cell (2, 1) of quarter cells.
    EXPECT_FLOAT_EQ(w.uv[0].u, 0.5f);
    EXPECT_FLOAT_EQ(w.uv[1].u, 0.75f);
    EXPECT_FLOAT_EQ(w.uv[0].v, 0.25f);
    EXPECT_FLOAT_EQ(w.uv[1].v, 0.5f);
}

TEST_F(xParSpriteTest, ARefusedBlockLeavesTheRestUndrawn) {
    // Every block of the format but one is taken by another client.
    const uint32_t tanks = xPTankPoolCapacity(PGT_POS_COLOR_SIZE_UV2);
    std::vector<ptank_pool> others(tanks - 1);
    for (ptank_pool& o : others) {
        o.grab_block(PGT_POS_COLOR_SIZE_UV2);
        ASSERT_NE(o.ptank, nullptr);
        o.used = 0;
        o.flush();
    }
    parsDesc desc;
    xParSys* s = make(desc);
    fill(s, 200);
    xParSysUpdate(&s->base, nullptr, 0.0f);
    xPTankPoolRender();
    int written = 0;
    for (int i = 0; i < hostRpPTankDrawCount(); i++)
        written += hostRpPTankDrawLog()[i].count;
    EXPECT_EQ(written, 80);
}

TEST_F(xParSpriteTest, OtherKindsSetRasterAndBlendThenDraw) {
    RwRaster* before = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE);
    const auto state = [](RwRenderState st) {
        void* v = nullptr;
        RwRenderStateGet(st, &v);
        return reinterpret_cast<uintptr_t>(v);
    };
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    // Kind 3 (static) draws nothing but gets its states: no texture sets no raster.
    parsDesc desc;
    desc.kind = 3;
    desc.src = 1;
    desc.dst = 9;
    xParSys* s = make(desc);
    xParGroupAddPar(s->group)->life = 1.0f;
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, before);
    xParSysRender(&s->base);
    EXPECT_EQ(state(rwRENDERSTATETEXTURERASTER), 0u);
    EXPECT_EQ(state(rwRENDERSTATESRCBLEND), 2u);
    EXPECT_EQ(state(rwRENDERSTATEDESTBLEND), 10u);

    // A blend index past the table keeps the blend set before.
    parsDesc past;
    past.kind = 3;
    past.src = 11;
    past.dst = 200;
    RwRenderStateSet(rwRENDERSTATESRCBLEND, reinterpret_cast<void*>(uintptr_t(6)));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, reinterpret_cast<void*>(uintptr_t(7)));
    xParSys* p = make(past);
    xParGroupAddPar(p->group)->life = 1.0f;
    xParSysRender(&p->base);
    EXPECT_EQ(state(rwRENDERSTATESRCBLEND), 6u);
    EXPECT_EQ(state(rwRENDERSTATEDESTBLEND), 7u);

    // A render kind past the table draws nothing and sets nothing.
    parsDesc bad;
    bad.kind = 7;
    xParSys* b = make(bad);
    xParGroupAddPar(b->group)->life = 1.0f;
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, before);
    xParSysRender(&b->base);
    EXPECT_EQ(state(rwRENDERSTATETEXTURERASTER), reinterpret_cast<uintptr_t>(before));

    // A disabled flat system (kind 2) is still drawn: its white floor square shows.
    parsDesc flat;
    flat.kind = 2;
    flat.src = 1;
    flat.dst = 0;
    flat.baseFlags = 0;
    RwRGBA black{0, 0, 0, 255};
    RwCameraEndUpdate(cam->camera);
    RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    xParSys* f = make(flat);
    ASSERT_FALSE(xBaseIsEnabled(&f->base));
    xPar* q = xParGroupAddPar(f->group);
    q->life = 1.0f;
    q->pos = {0.0f, -0.5f, 3.0f};
    q->size = 4.0f;
    setState(rwRENDERSTATEZTESTENABLE, 0);
    xParSysRender(&f->base);
    RwCameraEndUpdate(cam->camera);
    int lit = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            lit += cam->pixel(x, y)[0] == 255 ? 1 : 0;
    EXPECT_GT(lit, 100);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRasterDestroy(before);
}
