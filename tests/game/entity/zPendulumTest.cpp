// Pendulums: the Swoosh as the swing passes its middle, and the events they take.
#include "game/entity/zPendulum.h"

#include "core/base/xBaseKind.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t LISTENER = 1;
// The event a pendulum sends as the swing passes its middle; LISTENER is the id its one link
// forwards it to.
constexpr uint32_t SWOOSH = 228;

// A pendulum asset with a swing of `period` seconds starting at `phase`, whose Swoosh and
// Arrive are passed on to the listener.
std::vector<uint8_t> pendAsset(float period, float phase) {
    // The 32 bytes past the asset hold its one link, which linkCount 1 announces.
    std::vector<uint8_t> b(ZPENDULUM_ASSET_SIZE + 32);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(b.data());
    e->base.id = 0x9100;
    e->base.baseType = BT_PENDULUM;
    e->base.linkCount = 1;
    e->base.baseFlags = XBASE_ENABLED;
    e->flags = XENT_VISIBLE;
    e->pflags = XENT_PHYS_MOVE;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(&b[ZPENDULUM_MOTION_OFFSET]);
    m->type = XENTMOTION_TYPE_PEND;
    m->pen.length = 2.0f;
    m->pen.range = 0.5f;
    m->pen.period = period;
    m->pen.phase = phase;
    xLinkAsset* link = reinterpret_cast<xLinkAsset*>(&b[ZPENDULUM_ASSET_SIZE]);
    link->srcEvent = SWOOSH;
    link->dstEvent = SWOOSH;
    link->dstAssetID = LISTENER;
    return b;
}

class zPendulumTest : public ::testing::Test {
  protected:
    int level = 0;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> asset;
    zPendulum pend{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
    }
    void TearDown() override {
        scene.reset();
        xMemPopBase(level);
    }
    void make(float period, float phase) {
        asset = pendAsset(period, phase);
        pend = {};
        mat = g_I3;
        model = {};
        model.Mat = &mat;
        model.Scale = {1.0f, 1.0f, 1.0f};
        // The kind is set before and after the init, so it is in place during it and survives
        // whatever the init writes.
        pend.ent.ent.base.kind = &zPendulumKind;
        zPendulum_Init(&pend, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
        pend.ent.ent.base.kind = &zPendulumKind;
        pend.ent.ent.model = &model;
        zPendulumKind.setup(&pend.ent.ent.base, &scene->scene);
        // Clearing after setup keeps any event it raised out of the counts.
        eventLog().clear();
    }
    // The frames (counted from 1) in which a Swoosh went out, over `frames` frames.
    std::vector<int> swooshFrames(int frames) {
        // Counts the listener's events before and after each update, so a frame that sends two
        // fails the check below.
        std::vector<int> at;
        for (int i = 1; i <= frames; i++) {
            const size_t before = eventsOf(LISTENER).size();
            zPendulum_Update(&pend.ent.ent, &scene->scene, kDt);
            const size_t now = eventsOf(LISTENER).size();
            EXPECT_LE(now - before, 1u) << "at most one an update, frame " << i;
            if (now > before)
                at.push_back(i);
        }
        return at;
    }
    void send(uint32_t event) {
        zEntEvent(nullptr, 0, &pend.ent.ent.base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
};

// Allows one frame of slack either way for the rounding of 1/60 s steps.
void expectFramesNear(const std::vector<int>& got, const std::vector<int>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1) << i;
}

} // namespace

TEST_F(zPendulumTest, SwooshesAtTheMiddleOfEachHalfSwing) {
    // Phase 0, period 2: through the middle at 1 s and 2 s of every period.
    make(2.0f, 0.0f);
    EXPECT_FLOAT_EQ(pend.swingThrough1, 2.0f);
    EXPECT_FLOAT_EQ(pend.swingThrough2, 1.0f);
    // At 60 updates a second, 1 s and 2 s fall on frames 60 and 120, and 250 frames, about 4.2 s,
    // hold four passes.
    expectFramesNear(swooshFrames(250), {60, 120, 180, 240});
    // Phase pi/2, period 4: at 3 s and 1 s.
    make(4.0f, 1.5707964f);
    EXPECT_FLOAT_EQ(pend.swingThrough1, 3.0f);
    EXPECT_FLOAT_EQ(pend.swingThrough2, 1.0f);
    // 1 s, 3 s, 5 s and 7 s are frames 60, 180, 300 and 420, all within the 430-frame run.
    expectFramesNear(swooshFrames(430), {60, 180, 300, 420});
}

TEST_F(zPendulumTest, ALongFrameSendsOneSwoosh) {
    make(2.0f, 0.0f);
    zPendulum_Update(&pend.ent.ent, &scene->scene, 0.5f);
    zPendulum_Update(&pend.ent.ent, &scene->scene, 1.55f); // from 0.5 past both 1 and 2
    // The jump from 0.5 s to 2.05 s crosses both middles, yet only one Swoosh may go out.
    EXPECT_EQ(eventsOf(LISTENER).size(), 1u);
}

TEST_F(zPendulumTest, StopAndRunAndReset) {
    make(2.0f, 0.0f);
    // After event 19 no Swoosh may come in 200 frames; after event 18 one comes near frame 60, as
    // from a start at time 0.
    send(19);
    EXPECT_TRUE(swooshFrames(200).empty()) << "none while stopped";
    send(18);
    expectFramesNear(swooshFrames(70), {60});
    // After event 10 the mover's time is back to 0, so the next Swoosh is again about 60 frames
    // away, not at 2 s, which would be about 50 frames into this run.
    send(10);
    EXPECT_EQ(pend.lastMoverTime, 0.0f);
    expectFramesNear(swooshFrames(70), {60});
}

TEST_F(zPendulumTest, CollisionAndVisibilityEvents) {
    make(2.0f, 0.0f);
    // The test expects 84 to clear the collision mask and 83 to set it to 0x18; 86 clears both the
    // mask and visibility, and 85 restores both.
    send(84);
    EXPECT_EQ(pend.ent.ent.collCheckMask, 0);
    send(83);
    EXPECT_EQ(pend.ent.ent.collCheckMask, 0x18);
    send(86);
    EXPECT_EQ(pend.ent.ent.collCheckMask, 0);
    EXPECT_EQ(pend.ent.ent.flags & XENT_VISIBLE, 0);
    send(85);
    EXPECT_EQ(pend.ent.ent.collCheckMask, 0x18);
    EXPECT_NE(pend.ent.ent.flags & XENT_VISIBLE, 0);
}
