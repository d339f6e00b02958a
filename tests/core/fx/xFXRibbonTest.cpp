// Ribbons: joints aged to the configured life, strips split at breaks and at 240 joints,
// activities taken and handed back, the shared tiers running out, and the draw order.
#include "core/fx/xFXRibbon.h"

#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/render/xRenderBuffer.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv27test;

namespace {

// Red runs from 0 at age 0 to 255 at the end of the life.
const xFXRibbon::curve_node kRamp[2] = {{0.0f, 0, 0, 0, 255, 1.0f}, {1.0f, 255, 0, 0, 255, 1.0f}};

class ribbons : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    xFXRibbon::config_type cfg{};
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        ASSERT_TRUE(startKit(64, 64));
        cam = new testCamera(64, 64);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        xFXRibbon::scene_enter();
        xFXRibbon::load_default_config(cfg);
        cfg.curve = kRamp;
        cfg.curve_size = 2;
        cfg.raster = nullptr;
    }
    void TearDown() override {
        hostIm3DLogStop();
        delete cam;
        xMemPopBase(-1);
    }
    std::unique_ptr<xFXRibbon> make(const xFXRibbon::config_type* c) {
        auto r = std::make_unique<xFXRibbon>();
        r->create(0);
        r->set_config(c);
        return r;
    }
    static void put(xFXRibbon& r, float x, int32_t flags = 0) {
        r.insert({x, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, flags);
    }
    // The vertex counts of the strips drawn, in order.
    static std::vector<uint32_t> strips() {
        hostIm3DLogStart();
        xFXRibbon::render_all();
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        std::vector<uint32_t> out;
        for (size_t i = 0; i < n; i++)
            if (calls[i].kind == HOST_IM3D_TRANSFORM)
                out.push_back(calls[i].vertices);
        hostIm3DLogStop();
        return out;
    }
};

} // namespace

TEST_F(ribbons, HalfASecondAtSixtyFramesKeepsAboutThirtyJointsAndTheOldestEndsTheLife) {
    cfg.life_time = 0.5f;
    auto r = make(&cfg);
    for (int f = 0; f < 120; f++) {
        put(*r, float(f));
        xFXRibbon::update_all(1.0f / 60.0f);
    }
    EXPECT_GE(r->joints(), 29u);
    EXPECT_LE(r->joints(), 32u);
    ASSERT_EQ(strips(), std::vector<uint32_t>{2 * r->joints()});
    // The strip runs oldest first: its first vertex has age fraction exactly 1, its last 1
    // frame's worth of age.
    const RwIm3DVertex* v = reinterpret_cast<const RwIm3DVertex*>(gRenderArr);
    EXPECT_EQ((v[0].color >> 16) & 0xFF, 255u);
    EXPECT_LT((v[2 * r->joints() - 1].color >> 16) & 0xFF, 20u);
}

TEST_F(ribbons, ABreakFlagStartsANewStripAndLongRibbonsShareTheirStripEnds) {
    cfg.life_time = 100.0f;
    auto r = make(&cfg);
    for (int j = 0; j < 10; j++)
        put(*r, float(j), j == 5 ? 1 : 0);
    // Joint 5 is not joined to joint 4: five joints each side, no joint shared.
    EXPECT_EQ(strips(), (std::vector<uint32_t>{10, 10}));

    r->clear();
    for (int j = 0; j < 500; j++)
        put(*r, float(j));
    // 240 + 240 + 22 joints: 502 for 500, the two joins drawn twice.
    EXPECT_EQ(strips(), (std::vector<uint32_t>{480, 480, 44}));
}

TEST_F(ribbons, ClearingAMiddleRibbonMovesTheLastIntoItsSlotAndBothKeepWorking) {
    cfg.life_time = 100.0f;
    auto a = make(&cfg), b = make(&cfg), c = make(&cfg);
    put(*a, 0);
    put(*b, 0);
    put(*c, 0);
    ASSERT_EQ(xFXRibbon::activities_used, 3);
    b->clear();
    EXPECT_EQ(xFXRibbon::activities_used, 2);
    EXPECT_EQ(b->activity, nullptr);
    ASSERT_NE(c->activity, nullptr);
    EXPECT_EQ(xFXRibbon::activities[1], c->activity);
    EXPECT_EQ(c->activity->slot, &xFXRibbon::activities[1]);
    put(*c, 1);
    put(*b, 1);
    EXPECT_EQ(c->joints(), 2u);
    EXPECT_EQ(b->joints(), 1u);
    EXPECT_EQ(xFXRibbon::activities_used, 3);
    EXPECT_EQ(strips().size(), 1u); // only c has two joints
}

TEST_F(ribbons, AnExpiredRibbonKeepsItsActivityAndTheThirtyThirdGetsNone) {
    cfg.life_time = 0.5f;
    auto r = make(&cfg);
    put(*r, 0);
    put(*r, 1);
    xFXRibbon::activity_data* held = r->activity;
    xFXRibbon::update_all(2.0f);
    EXPECT_EQ(r->joints(), 0u);
    EXPECT_EQ(r->activity, held);
    put(*r, 2);
    EXPECT_EQ(r->joints(), 1u);
    EXPECT_EQ(xFXRibbon::activities_used, 1);

    std::vector<std::unique_ptr<xFXRibbon>> more;
    for (int i = 0; i < 32; i++) {
        more.push_back(make(&cfg));
        put(*more.back(), 0);
        put(*more.back(), 1);
    }
    EXPECT_EQ(more.back()->activity, nullptr);
    EXPECT_EQ(more.back()->joints(), 0u);
    // r holds one joint; of the 31 others with an activity the last finds none of the 31
    // shared tiers left.
    EXPECT_EQ(more[30]->joints(), 0u);
    EXPECT_EQ(strips().size(), 30u);
}

TEST_F(ribbons, PastTheSharedJointsTheInsertingRibbonDropsItsOwnOldest) {
    cfg.life_time = 100.0f;
    auto a = make(&cfg), b = make(&cfg);
    for (int j = 0; j < 992; j++)
        put(*a, float(j));
    EXPECT_EQ(a->joints(), 992u);
    put(*b, 0); // no tier left for b: dropped
    EXPECT_EQ(b->joints(), 0u);
    put(*a, 992);
    // a's oldest tier of 32 joints went to make room.
    EXPECT_EQ(a->joints(), 961u);
    EXPECT_EQ(a->activity->joints.at(a->joints() - 1).pos.x, 32.0f);
    EXPECT_EQ(a->activity->joints.at(0).pos.x, 992.0f);
}

TEST_F(ribbons, NoConfigOrACurveOfOneNodeDropsTheJoints) {
    xFXRibbon::config_type oneNode = cfg;
    oneNode.curve_size = 1;
    auto none = make(nullptr), bad = make(&oneNode);
    put(*none, 0);
    put(*bad, 0);
    EXPECT_EQ(none->activity, nullptr);
    EXPECT_EQ(bad->activity, nullptr);
    EXPECT_EQ(xFXRibbon::activities_used, 0);
    EXPECT_TRUE(strips().empty());
}

TEST_F(ribbons, RibbonsOfOneRasterDrawTogetherInTheOrderTheFirstWasTaken) {
    RwRaster* x = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    RwRaster* y = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    cfg.life_time = 100.0f;
    xFXRibbon::config_type cx = cfg, cy = cfg;
    cx.raster = x;
    cy.raster = y;
    // Whichever raster lies lower in memory, the order follows the first ribbon of each.
    auto a = make(&cy), b = make(&cx), c = make(&cy);
    for (xFXRibbon* r : {a.get(), b.get(), c.get()}) {
        put(*r, 0);
        put(*r, 1);
    }
    EXPECT_EQ(strips().size(), 3u);
    EXPECT_EQ(xFXRibbon::activities[0], a->activity);
    EXPECT_EQ(xFXRibbon::activities[1], c->activity);
    EXPECT_EQ(xFXRibbon::activities[2], b->activity);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(xFXRibbon::activities[i]->slot, &xFXRibbon::activities[i]);
    RwRasterDestroy(x);
    RwRasterDestroy(y);
}
