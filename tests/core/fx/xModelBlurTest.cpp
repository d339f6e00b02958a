// Model blur: the history a model's positions leave, the trail points resampled from it,
// lifetimes that end a blur, the six records and their owners' handles.
#include "core/fx/xModelBlur.h"

#include "core/mem/xMemMgr.h"
#include "host/os/hostOS.h"
#include "testKit.h"

#include <gtest/gtest.h>

using namespace qv27test;

namespace {

// Default frame step for frame(). FrozenBlursAreNotUpdated expects the second newest sample to be
// aged by exactly this much after one more update.
constexpr float kDt = 0.1f;

// Fills config_data in declaration order: the flags, four ones, the alpha scale, the spacing
// between trail points, a fixed 100 and the cap on points. Only the flags and the three arguments
// vary between tests.
xModelBlur::config_data config(float alphaScale, float spacing, int32_t maxPoints,
                               uint32_t flags = 0) {
    return {flags, {1.0f, 1.0f, 1.0f, 1.0f}, alphaScale, spacing, 100.0f, maxPoints};
}

class xModelBlurTest : public ::testing::Test {
  protected:
    // Memory is set up and a base pushed before scene_enter takes the blur records.
    // SceneExitLetsTheOwnersGo shows that activate fails outside a scene, so every test needs this
    // scene.
    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xModelBlur::render_enable(true);
        xModelBlur::scene_enter();
    }
    // scene_exit runs before the base is popped, so the owners' handles are let go while the
    // records' memory is still there.
    void TearDown() override {
        xModelBlur::scene_exit();
        xMemPopBase(-1);
    }
    // One frame: the model reported at x, then the module's update.
    static void frame(xModelBlur& b, float x, float dt = kDt) {
        // The move comes first, so update_all sees the new sample in the same frame. The tests
        // show the newest sample still aged 0 after that update and the one before it aged one dt.
        b.move({x, 0.0f, 0.0f});
        xModelBlur::update_all(dt);
    }
};

// With no distance covered there is no path to place points along, so the count stays 0 whatever
// the spacing.
TEST_F(xModelBlurTest, AModelStandingStillKeepsTwoSamplesAndNoPoints) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
    for (int i = 0; i < 20; i++) {
        frame(b, 2.0f);
        EXPECT_LE(b.activity->samples_size, 2) << "frame " << i;
        EXPECT_EQ(b.points(nullptr), 0) << "frame " << i;
    }
    // A step shorter than the spacing replaces the newest sample, which follows the model.
    frame(b, 2.05f);
    // The step of 0.05 is under the spacing of 0.1, so the count stays 2: the newest sample moves
    // to 2.05 and the one behind it stays at 2.0.
    EXPECT_EQ(b.activity->samples_size, 2);
    EXPECT_FLOAT_EQ(b.sample(0)->loc.x, 2.05f);
    EXPECT_FLOAT_EQ(b.sample(1)->loc.x, 2.0f);
}

TEST_F(xModelBlurTest, PointsLieEverySpacingWithWeightsFallingLinearly) {
    // Alpha scale 0.5 and opacity 0.8 over a lifetime of 1: the newest point weighs
    // 0.4 x (1 - its age).
    const auto cfg = config(0.5f, 0.5f, 16);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(1.0f, 0.8f, cfg, nullptr));
    // Five frames of kDt at x = 0 to 4, one unit apart, which is two spacings of 0.5 each.
    for (int x = 0; x <= 4; x++)
        frame(b, static_cast<float>(x));
    // Samples at x = 4, 3, 2, 1, 0 aged 0, 0.1, 0.2, 0.3, 0.4.
    ASSERT_EQ(b.activity->samples_size, 5);
    const xModelBlur::point_data* p = nullptr;
    // Four units of path at spacing 0.5 give 8 points. The first lies 0.5 behind the newest
    // sample, so the newest is not a point itself. Worked: x 3.5 is half way between ages 0 and
    // 0.1, so its age is 0.05 and its weight 0.4 x 0.95 = 0.38; x 0 has age 0.4 and weight 0.4 x
    // 0.6 = 0.24.
    ASSERT_EQ(b.points(&p), 8);
    const struct {
        float x, weight;
    } want[8] = {{3.5f, 0.38f}, {3.0f, 0.36f}, {2.5f, 0.34f}, {2.0f, 0.32f},
                 {1.5f, 0.30f}, {1.0f, 0.28f}, {0.5f, 0.26f}, {0.0f, 0.24f}};
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(p[i].loc.x, want[i].x, 1e-4f) << i;
        EXPECT_FLOAT_EQ(p[i].loc.y, 0.0f) << i;
        EXPECT_NEAR(p[i].weight, want[i].weight, 1e-4f) << i;
    }
}

TEST_F(xModelBlurTest, PointsPastTheLifetimeAreNotBuilt) {
    // Lifetime 0.25: the sample aged 0.3 is the path's end; points at ages 0.05 to 0.2
    // weigh 4 x (0.25 - age), falling to 0 where the age reaches the lifetime.
    const auto cfg = config(1.0f, 0.5f, 16);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(0.25f, 1.0f, cfg, nullptr));
    for (int x = 0; x <= 4; x++)
        frame(b, static_cast<float>(x));
    EXPECT_EQ(b.activity->samples_size, 4) << "the first sample past the lifetime stays";
    const xModelBlur::point_data* p = nullptr;
    const int32_t n = b.points(&p);
    ASSERT_GE(n, 4);
    ASSERT_LE(n, 5);
    // Point x 3.5 has age 0.05, giving 4 x 0.2 = 0.8. Each further 0.5 of path adds 0.05 of age
    // and takes 0.2 off the weight.
    const float weights[4] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(p[i].weight, weights[i], 1e-4f) << i;
    // The fifth point, at x 1.5, lies half way between the samples aged 0.2 and 0.3. Its age
    // equals the lifetime of 0.25 only up to float rounding, so that rounding decides whether it
    // is built.
    if (n == 5) { // age 0.25 to within rounding: at most a trace of weight
        EXPECT_NEAR(p[4].weight, 0.0f, 1e-4f);
    }
}

// Each row runs the same blend down to lifetime 0. Only FLAG_KEEP_ALIVE decides whether the record
// survives it.
TEST_F(xModelBlurTest, ALifetimeBlendedToZeroEndsTheBlurUnlessKeptAlive) {
    struct row {
        uint32_t flags;
        bool activeAfter;
    };
    for (const row r : {row{0, false}, row{xModelBlur::FLAG_KEEP_ALIVE, true}}) {
        SCOPED_TRACE(r.flags);
        const auto cfg = config(1.0f, 0.1f, 8, r.flags);
        xModelBlur b;
        b.create();
        ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
        // This first frame gives the history a sample at the full lifetime of 1 before the blend
        // starts.
        frame(b, 0.0f, 0.125f);
        // A time of 0.5 spreads the blend from 1 to 0 over four frames of 0.125: 0.75, 0.5, 0.25,
        // then 0.
        b.set_lifetime(0.0f, 0.5f);
        // 0.125 s a frame: the blend is a quarter on at each.
        const float lifetimes[3] = {0.75f, 0.5f, 0.25f};
        for (float want : lifetimes) {
            frame(b, 1.0f, 0.125f);
            ASSERT_NE(b.activity, nullptr);
            EXPECT_FLOAT_EQ(b.activity->lifetime.current, want);
        }
        // The fourth frame brings the lifetime to 0. Without keep-alive, update_all releases the
        // record, clears the handle and the count falls to 0.
        frame(b, 2.0f, 0.125f);
        EXPECT_EQ(b.activity != nullptr, r.activeAfter);
        EXPECT_EQ(xModelBlur::active_count(), r.activeAfter ? 1 : 0);
        if (b.activity != nullptr) {
            // A lifetime of 0 kept alive builds no trail and no weight that is not a number.
            frame(b, 3.0f, 0.125f);
            EXPECT_EQ(b.points(nullptr), 0);
            EXPECT_FLOAT_EQ(b.activity->lifetime.current, 0.0f);
        }
        // Called on both rows, although on the first the handle is already inactive. Each row ends
        // holding no record, so the next row's count starts from 0.
        b.deactivate();
    }
}

TEST_F(xModelBlurTest, SetLifetimeWithoutTimeSetsAtOnce) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
    // A time of 0 jumps straight to the target and leaves the rate at 0.
    b.set_lifetime(0.4f, 0.0f);
    EXPECT_FLOAT_EQ(b.activity->lifetime.current, 0.4f);
    EXPECT_FLOAT_EQ(b.activity->lifetime.rate, 0.0f);
    // The same lifetime over time: no blend either.
    b.set_lifetime(0.4f, 1.0f);
    // The current value already equals the target of 0.4, so a one-second blend has no distance to
    // cover.
    EXPECT_FLOAT_EQ(b.activity->lifetime.rate, 0.0f);
}

TEST_F(xModelBlurTest, TheHistoryNeverHoldsMoreThan32Samples) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(100.0f, 1.0f, cfg, nullptr));
    // No update_all runs between the moves. Each x is a whole unit from the last, beyond the
    // spacing of 0.1, so each move adds a sample until the cap is reached.
    for (int i = 0; i < 40; i++) {
        b.move({static_cast<float>(i), 0.0f, 0.0f});
        ASSERT_LE(b.activity->samples_size, 32) << "move " << i;
    }
    EXPECT_EQ(b.activity->samples_size, 32);
    // Forty moves from 0 to 39 leave 39 as the newest sample and 39 - 31 = 8 as the oldest kept.
    // Index 32 is out of range and gives null.
    EXPECT_FLOAT_EQ(b.sample(0)->loc.x, 39.0f);
    EXPECT_FLOAT_EQ(b.sample(31)->loc.x, 8.0f);
    EXPECT_EQ(b.sample(32), nullptr);
}

TEST_F(xModelBlurTest, MaxPointsCutsTheHistoryAfterThePairOfTheLastPoint) {
    // Samples 3 apart, points every 0.9: three in pair 1, three in pair 2, the seventh and
    // eighth in pair 3; the history keeps samples 0 to 4.
    const auto cfg = config(1.0f, 0.9f, 8);
    xModelBlur b;
    b.create();
    ASSERT_TRUE(b.activate(10.0f, 1.0f, cfg, nullptr));
    // Eleven frames of 0.01 s put samples at 30, 27, … 0, newest first. All of them stay young
    // against the lifetime of 10.
    for (int i = 0; i <= 10; i++)
        frame(b, 3.0f * static_cast<float>(i), 0.01f);
    const xModelBlur::point_data* p = nullptr;
    ASSERT_EQ(b.points(&p), 8);
    // Points every 0.9 back from 30: 29.1, 28.2 and 27.3 between 30 and 27; 26.4, 25.5 and 24.6
    // between 27 and 24; 23.7 and 22.8 between 24 and 21. The cap of 8 ends the trail there.
    for (int i = 0; i < 8; i++)
        EXPECT_NEAR(p[i].loc.x, 30.0f - 0.9f * static_cast<float>(i + 1), 1e-3f) << i;
    // The samples left are 30, 27, 24, 21 and 18.
    ASSERT_EQ(b.activity->samples_size, 5);
    EXPECT_FLOAT_EQ(b.sample(4)->loc.x, 18.0f);
}

TEST_F(xModelBlurTest, ASeventhActivationIsRefused) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b[7];
    // These handles are never passed to create(), and activate still takes a record for them.
    for (int i = 0; i < 6; i++)
        ASSERT_TRUE(b[i].activate(1.0f, 1.0f, cfg, nullptr)) << i;
    EXPECT_FALSE(b[6].activate(1.0f, 1.0f, cfg, nullptr));
    EXPECT_EQ(b[6].activity, nullptr);
    // Activating an active handle only sets its lifetime and opacity.
    const auto other = config(2.0f, 0.5f, 4);
    // b[2] is already active, so the new config is ignored and the record still points at cfg. The
    // lifetime and opacity take the new values.
    EXPECT_TRUE(b[2].activate(0.5f, 0.25f, other, nullptr));
    EXPECT_EQ(b[2].activity->config, &cfg);
    EXPECT_FLOAT_EQ(b[2].activity->lifetime.current, 0.5f);
    EXPECT_FLOAT_EQ(b[2].activity->opacity.current, 0.25f);
    b[0].deactivate();
    EXPECT_EQ(b[0].activity, nullptr);
    // Releasing b[0] freed a record, so b[6] now gets one.
    EXPECT_TRUE(b[6].activate(1.0f, 1.0f, cfg, nullptr));
}

// Records are kept packed by index. Releasing one moves the last record into the freed place, and
// the owner's handle follows it.
TEST_F(xModelBlurTest, ReleasingMovesTheLastRecordForwardAndItKeepsWorking) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b[3];
    for (xModelBlur& h : b)
        ASSERT_TRUE(h.activate(1.0f, 1.0f, cfg, nullptr));
    ASSERT_EQ(b[2].activity->index, 2);
    b[0].deactivate();
    EXPECT_EQ(xModelBlur::active_count(), 2);
    // b[2] was at index 2 and now fills index 0. b[1] stays where it was.
    EXPECT_EQ(b[2].activity->index, 0);
    EXPECT_EQ(b[1].activity->index, 1);
    for (int x = 0; x < 3; x++)
        frame(b[2], static_cast<float>(x));
    EXPECT_EQ(b[2].activity->samples_size, 3);
    EXPECT_GT(b[2].points(nullptr), 0);
}

TEST_F(xModelBlurTest, ResetAllClearsTheOwnersHandles) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b[3];
    for (xModelBlur& h : b)
        ASSERT_TRUE(h.activate(1.0f, 1.0f, cfg, nullptr));
    // reset_all releases every record and clears each owner's handle.
    xModelBlur::reset_all();
    for (const xModelBlur& h : b)
        EXPECT_EQ(h.activity, nullptr);
    EXPECT_EQ(xModelBlur::active_count(), 0);
    // An inactive handle ignores moves and lifetimes, and takes a record again.
    b[1].move({1.0f, 2.0f, 3.0f});
    b[1].set_lifetime(0.5f, 1.0f);
    EXPECT_EQ(b[1].activity, nullptr);
    EXPECT_EQ(b[1].points(nullptr), 0);
    ASSERT_TRUE(b[1].activate(1.0f, 1.0f, cfg, nullptr));
    // The new record takes index 0 and starts with an empty history.
    EXPECT_EQ(b[1].activity->index, 0);
    EXPECT_EQ(b[1].activity->samples_size, 0);
}

TEST_F(xModelBlurTest, SceneExitLetsTheOwnersGo) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b;
    ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
    xModelBlur::scene_exit();
    EXPECT_EQ(b.activity, nullptr);
    // No records exist between scene_exit and scene_enter, so activate fails until the next scene.
    EXPECT_FALSE(b.activate(1.0f, 1.0f, cfg, nullptr)) << "no records between scenes";
    xModelBlur::scene_enter();
    EXPECT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
}

TEST_F(xModelBlurTest, AHandleFromRecordsThatAreGoneIsInactive) {
    // A run switched off mid-scene leaves the handle naming a record of memory that is
    // gone: it is let go, not followed.
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b, other;
    ASSERT_TRUE(other.activate(1.0f, 1.0f, cfg, nullptr));
    // gone is a record outside the module's six.
    xModelBlur::activity_data gone{};
    gone.owner = &b;
    gone.config = &cfg;
    b.activity = &gone;
    // move finds that the handle's record is not a live one, so it clears the handle instead of
    // writing through it.
    b.move({1.0f, 0.0f, 0.0f});
    EXPECT_EQ(b.activity, nullptr);
    // Deactivating the handle, now inactive, leaves other's record alone, so the count stays 1.
    b.deactivate();
    EXPECT_EQ(xModelBlur::active_count(), 1);
    EXPECT_NE(other.activity, nullptr);
    ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
    EXPECT_EQ(xModelBlur::active_count(), 2);
}

TEST_F(xModelBlurTest, FrozenBlursAreNotUpdated) {
    const auto frozen = config(1.0f, 0.1f, 8, xModelBlur::FLAG_FROZEN);
    const auto moving = config(1.0f, 0.1f, 8);
    xModelBlur a, b;
    ASSERT_TRUE(a.activate(1.0f, 1.0f, frozen, nullptr));
    ASSERT_TRUE(b.activate(1.0f, 1.0f, moving, nullptr));
    // Both blurs get the same moves; only FLAG_FROZEN differs between them.
    for (int x = 0; x < 4; x++) {
        a.move({static_cast<float>(x), 0.0f, 0.0f});
        b.move({static_cast<float>(x), 0.0f, 0.0f});
        xModelBlur::update_all(kDt);
    }
    EXPECT_EQ(a.points(nullptr), 0);
    ASSERT_NE(a.sample(3), nullptr);
    // update_all skipped the frozen blur: its oldest sample was never aged and still carries the
    // new mark.
    EXPECT_FLOAT_EQ(a.sample(3)->age, 0.0f);
    EXPECT_EQ(a.sample(3)->is_new, 1);
    EXPECT_GT(b.points(nullptr), 0);
    ASSERT_NE(b.sample(1), nullptr);
    // The unfrozen blur's second newest sample was aged once, by kDt.
    EXPECT_FLOAT_EQ(b.sample(1)->age, kDt);
}

TEST_F(xModelBlurTest, RenderVisitsTheBlursAndDrawsNothing) {
    const auto cfg = config(1.0f, 0.1f, 8);
    xModelBlur b;
    ASSERT_TRUE(b.activate(1.0f, 1.0f, cfg, nullptr));
    // Half-unit steps over five frames give the blur a trail before anything is drawn.
    for (int x = 0; x < 5; x++)
        frame(b, static_cast<float>(x) * 0.5f);
    const int32_t points = b.points(nullptr);
    ASSERT_GT(points, 0);
    testCamera cam(32, 32);
    const RwRGBA sky{10, 20, 30, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    const std::vector<uint8_t> before = cam.picture();
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    // Logging starts inside the camera update, so only calls made by render_all are counted.
    hostIm3DLogStart();
    xModelBlur::render_all();
    size_t calls = 0;
    hostIm3DLogCalls(&calls);
    hostIm3DLogStop();
    RwCameraEndUpdate(cam.camera);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(cam.picture(), before);
    EXPECT_EQ(b.points(nullptr), points) << "the trail stays as it was";
}

} // namespace
