// Platforms: set-up, the script events, the moving events, fireworks and shakes; the
// full-motion channels; breakaways, conveyors and see-saws; paddles.
#include "game/entity/zPlatform.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/entity/xFFX.h"
#include "core/fx/xFX.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "core/pack/packTest.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/entity/zDestructible.h"
#include "tools/lib/skbWriter.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

// One frame at 60 Hz; update(n) steps n frames of this length, so 60 frames make 1 s, 30 frames
// 0.5 s and 6 frames 0.1 s in the tests below.
constexpr float kDt = 1.0f / 60.0f;
// Every link that platAsset writes sends to this id, and heard() reads the event log kept for it,
// so the listener sees exactly what the platform emits through its links.
constexpr uint32_t LISTENER = 1;
constexpr uint32_t PLAT_ID = 0x9000;

// The events a test platform passes on to the listener, unchanged.
std::vector<uint16_t> forwarded() {
    // Each of these ids gets one link from the platform to the listener with the same event on
    // both ends, so a test sees an emitted event under its own number.
    std::vector<uint16_t> e = {31, 34, 57, 226, 227, 361, 362};
    // Adds 390 through 402 inclusive, 13 more, giving 20 forwarded events and so 20 link records.
    for (uint16_t d = 390; d <= 402; d++)
        e.push_back(d);
    return e;
}

// A platform asset of a kind, standing at the origin, scale 1, with the asset flags given,
// a motion record of `motion` type (6: none) and links forwarding its own events.
std::vector<uint8_t> platAsset(uint8_t kind, uint16_t flags = ZPLATFORM_ASSET_SOLID,
                               uint8_t motion = XENTMOTION_TYPE_NONE) {
    const std::vector<uint16_t> events = forwarded();
    // The buffer holds the fixed platform asset followed by 32 bytes for each link record,
    // matching the linkCount written below.
    std::vector<uint8_t> b(ZPLATFORM_ASSET_SIZE + 32 * events.size());
    xEntAsset* e = reinterpret_cast<xEntAsset*>(b.data());
    e->base.id = PLAT_ID;
    e->base.baseType = BT_PLATFORM;
    e->base.linkCount = static_cast<uint8_t>(events.size());
    e->base.baseFlags = XBASE_ENABLED;
    e->flags = XENT_VISIBLE;
    e->pflags = XENT_PHYS_MOVE;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    // Byte 80 holds the platform kind and bytes 82-83 the big-endian platform flags; kind-specific
    // parameters are written from byte 84 on by the tests with putF and putU.
    b[80] = kind;
    *reinterpret_cast<be<uint16_t>*>(&b[82]) = flags;
    // The motion record starts at ZPLATFORM_MOTION_OFFSET with its type byte; tests write the
    // motion flags at +2 and the mechanism flags at +5.
    b[ZPLATFORM_MOTION_OFFSET] = motion;
    // The link records sit directly after the fixed asset, one per forwarded event, each sending
    // that event on unchanged to LISTENER.
    xLinkAsset* links = reinterpret_cast<xLinkAsset*>(&b[ZPLATFORM_ASSET_SIZE]);
    for (size_t i = 0; i < events.size(); i++) {
        links[i].srcEvent = events[i];
        links[i].dstEvent = events[i];
        links[i].dstAssetID = LISTENER;
    }
    return b;
}

// Stores v big-endian at byte offset `at`, the byte order the asset fields use here; putU below
// does the same for a 32-bit word.
void putF(std::vector<uint8_t>& b, uint32_t at, float v) {
    *reinterpret_cast<be<float>*>(&b[at]) = v;
}
void putU(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    *reinterpret_cast<be<uint32_t>*>(&b[at]) = v;
}

// Counts bound updates across a test row; the test resets it to 0 before each event it sends.
int gBoundUpdates = 0;
void countBoundUpdate(xEnt* e, xVec3* pos) {
    gBoundUpdates++;
    // The default update still runs, so counting the call does not leave the bound stale.
    xEntDefaultBoundUpdate(e, pos);
}

// Each test gets fresh memory, effect pools and an empty test scene, and builds its platform with
// make() after filling `asset`.
class zPlatformTest : public ::testing::Test {
  protected:
    int level = 0;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> asset;
    zPlatform plat{};
    xModelInstance model{};
    // Three identity matrices back the model; mats[0], reached through m(), is the platform's own
    // transform that motions, shakes and paddles move.
    xMat4x3 mats[3] = {};

    void SetUp() override {
        OSInit();
        xMemInit();
        // The memory level is pushed after xMemInit so TearDown can pop everything allocated
        // during the test in one step.
        level = xMemPushBase();
        // Pools for entity effects, 12 in all, and 3 for shakes; the shake test needs one of them.
        xFFXPoolInit(12);
        xFFXShakePoolInit(3);
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
        // The conveyor and see-saw tests set the player's drive state and entity, so both start
        // cleared here and are cleared again in TearDown.
        globals.player.drive = {};
        globals.player.ent = nullptr;
        globals.frameTime = kDt;
    }
    void TearDown() override {
        // As the scene's exit does: no later test finds this test's rumble or emitter.
        zPlatform_SceneExit();
        // The scene goes before the memory level is popped, and the pop comes last so it releases
        // everything the test allocated above `level`.
        scene.reset();
        globals.player.drive = {};
        globals.player.ent = nullptr;
        xMemPopBase(level);
    }

    // Creates, resets and sets up the platform from `asset`, with a model at the origin.
    void make() {
        // Clears the whole platform so a test that calls make() in a loop starts each row from
        // nothing.
        plat = {};
        plat.ent.ent.base.kind = &zPlatformKind;
        for (xMat4x3& m : mats)
            m = g_I3;
        model = {};
        model.Mat = mats;
        model.Scale = {1.0f, 1.0f, 1.0f};
        model.Alpha = 1.0f;
        zPlatform_Init(&plat, xAssetView(asset.data(), static_cast<uint32_t>(asset.size())));
        // The kind is set again after zPlatform_Init so it is zPlatformKind whatever Init wrote
        // into the base.
        plat.ent.ent.base.kind = &zPlatformKind;
        xEnt& e = plat.ent.ent;
        e.model = &model;
        // A breakaway also keeps the model in keptModel; other kinds leave that field as Init left
        // it.
        if (zPlatformType(&plat) == ZPLATFORM_BREAKAWAY)
            plat.keptModel = &model;
        // A unit sphere bound at the origin with no matrix; tests that need another place, such as
        // the fireworks test, build their own bound.
        xBoundMakeSphere(e.bound, {0.0f, 0.0f, 0.0f}, 1.0f);
        e.bound.mat = nullptr;
        // Reset runs before Setup; the event log is cleared afterwards so events emitted while
        // setting up never count in heard() or count().
        zPlatform_Reset(&plat, &scene->scene);
        zPlatform_Setup(&plat, &scene->scene);
        eventLog().clear();
    }
    void update(int frames = 1, float dt = kDt) {
        for (int i = 0; i < frames; i++)
            zPlatform_Update(&plat.ent.ent, &scene->scene, dt);
    }
    void send(uint32_t event, const float* param = nullptr,
              xParamWidget widget = xParamWidget::none()) {
        // The event arrives with no sender object; hitFrom in the destructible fixture passes a
        // sender instead, which that test needs.
        zEntEvent(nullptr, 0, &plat.ent.ent.base, event, param, widget, 0, FORCE_EVENT_IF_ENABLED);
    }
    // Packs up to four float parameters; the ones not given are sent as 0.
    void send4(uint32_t event, float a, float b = 0, float c = 0, float d = 0) {
        const float p[4] = {a, b, c, d};
        send(event, p);
    }
    std::vector<uint32_t> heard() { return eventsOf(LISTENER); }
    // Number of times the listener heard `event` since the log was last cleared.
    int count(uint32_t event) {
        int n = 0;
        for (uint32_t e : heard())
            n += e == event;
        return n;
    }
    xMat4x3& m() { return mats[0]; }
};

} // namespace

// ---- Set-up and script events --------------------------------------------------------------

TEST_F(zPlatformTest, AMotionThatStartsStoppedGetsNoRunAtSetUp) {
    // Both motion-flag values are tried on a fresh path-motion asset: 0 and XENTMOTION_STOPPED.
    for (uint16_t motionFlags : {uint16_t(0), uint16_t(XENTMOTION_STOPPED)}) {
        asset = platAsset(1, ZPLATFORM_ASSET_SOLID, XENTMOTION_TYPE_MP);
        *reinterpret_cast<be<uint16_t>*>(&asset[ZPLATFORM_MOTION_OFFSET + 2]) = motionFlags;
        // The motion flags word at motion offset +2 was written big-endian above; with
        // XENTMOTION_STOPPED the motion is still stopped after set-up, with 0 it runs.
        make();
        EXPECT_EQ(xEntMotionIsStopped(&plat.motion), motionFlags != 0) << motionFlags;
        send(18);
        EXPECT_FALSE(xEntMotionIsStopped(&plat.motion)) << "Run starts it";
    }
}

TEST_F(zPlatformTest, ResetSetsOnAndTheCollisionTheAssetAsksFor) {
    // A non-solid asset (flags 0) leaves collCheckMask at 0 after reset; a solid one gets 0x18;
    // both start with only ZPLATFORM_ON set.
    for (uint16_t flags : {uint16_t(0), uint16_t(ZPLATFORM_ASSET_SOLID)}) {
        asset = platAsset(1, flags);
        make();
        EXPECT_EQ(plat.pflags, ZPLATFORM_ON);
        EXPECT_EQ(plat.ent.ent.collCheckMask, flags != 0 ? 0x18 : 0);
        send(15);
        EXPECT_EQ(plat.pflags & ZPLATFORM_ON, 0);
        send(15);
        EXPECT_EQ(plat.pflags & ZPLATFORM_ON, ZPLATFORM_ON) << "Toggle twice restores on";
        // Unlike 15, which flips the flag, 39 clears it and 38 sets it whatever it was before.
        send(39);
        EXPECT_EQ(plat.pflags & ZPLATFORM_ON, 0);
        send(38);
        EXPECT_EQ(plat.pflags & ZPLATFORM_ON, ZPLATFORM_ON);
    }
}

TEST_F(zPlatformTest, SpeedEventsOnPathAndSplineMovers) {
    asset = platAsset(1, ZPLATFORM_ASSET_SOLID, XENTMOTION_TYPE_MP);
    make();
    plat.motion.mp.speed = 3.0f;
    // 203 sets the speed; for a path mover -2 ends at 0. Then 203 sets 2, 224 adds 1.5 giving 3.5,
    // and 225 subtracts 0.5 giving 3.
    send4(203, -2.0f);
    EXPECT_EQ(plat.motion.mp.speed, 0.0f) << "a path mover never runs backwards";
    send4(203, 2.0f);
    send4(224, 1.5f);
    EXPECT_EQ(plat.motion.mp.speed, 3.5f);
    send4(225, 0.5f);
    EXPECT_EQ(plat.motion.mp.speed, 3.0f);
    // 299 negates the speed: 3 becomes -3, and a second 299 gives 3 again.
    send(299);
    EXPECT_EQ(plat.motion.mp.speed, -3.0f);
    send(299);
    EXPECT_EQ(plat.motion.mp.speed, 3.0f) << "Reverse negates each time";
    // Accelerate: toward the target over p1 seconds; no time at all sets the speed.
    send4(204, 5.0f, 2.0f);
    EXPECT_EQ(plat.motion.mp.targetSpeed, 5.0f);
    // From speed 3 toward target 5 over 2 s: (5 - 3) / 2 = 1 a second.
    EXPECT_EQ(plat.motion.mp.accel, 1.0f);
    // A time of 0 sets the speed to the target at once, and the acceleration must still come out
    // finite.
    send4(204, 7.0f, 0.0f);
    EXPECT_EQ(plat.motion.mp.speed, 7.0f);
    EXPECT_TRUE(std::isfinite(plat.motion.mp.accel));

    // A spline mover takes the negative speed and forgets that it arrived.
    plat.motion.type = XENTMOTION_TYPE_SPLINE;
    plat.motion.spl.speed = 2.0f;
    plat.motion.spl.ended = 1;
    // The sign goes from +2 to -2, so the spline mover takes -2 as it is and clears `ended`.
    send4(203, -2.0f);
    EXPECT_EQ(plat.motion.spl.speed, -2.0f);
    EXPECT_EQ(plat.motion.spl.ended, 0);
    plat.motion.spl.ended = 1;
    // From -2 to -1 the sign stays the same, so `ended` is kept.
    send4(203, -1.0f);
    EXPECT_EQ(plat.motion.spl.ended, 1) << "no change of sign, still arrived";
    // 299 negates -1 to 1; the sign change clears `ended` here too.
    send(299);
    EXPECT_EQ(plat.motion.spl.speed, 1.0f);
    EXPECT_EQ(plat.motion.spl.ended, 0);
}

// Accelerate ramps a spline mover as it does a path mover: toward max(p0, 0) at
// (p0 - speed) / p1 a second, and the mover's own step runs the ramp.
TEST_F(zPlatformTest, AccelerateRampsASplineMover) {
    // Built as a path mover and then switched to a spline by hand, so only the motion type differs
    // from the path-mover test.
    asset = platAsset(1, ZPLATFORM_ASSET_SOLID, XENTMOTION_TYPE_MP);
    make();
    plat.motion.type = XENTMOTION_TYPE_SPLINE;
    const struct {
        float speed, p0, p1;
        float target, accel, speedAfter;
    } cases[] = {
        {1.0f, 5.0f, 2.0f, 5.0f, 2.0f, 1.0f},
        {4.0f, -2.0f, 3.0f, 0.0f, -2.0f, 4.0f},
        {1.0f, 6.0f, 0.0f, 6.0f, 0.0f, 6.0f}, // no time: the speed at once
    };
    // First row: target 5, (5 - 1) / 2 = 2. Second: target max(-2, 0) = 0, but the rate uses p0
    // itself, (-2 - 4) / 3 = -2. The speed is unchanged in both until the mover steps.
    for (const auto& c : cases) {
        plat.motion.spl.speed = c.speed;
        plat.motion.spl.accel = 0.0f;
        plat.motion.spl.targetSpeed = 0.0f;
        send4(204, c.p0, c.p1);
        EXPECT_EQ(plat.motion.spl.targetSpeed, c.target) << c.p0;
        EXPECT_EQ(plat.motion.spl.accel, c.accel) << c.p0;
        EXPECT_EQ(plat.motion.spl.speed, c.speedAfter) << c.p0;
    }
}

// Each row sends only the events listed, out of 31 and 57, when the mechanism moves from one state
// to another within one update.
TEST_F(zPlatformTest, AMechanismReportsItsStateChanges) {
    struct row {
        int32_t from, to;
        uint8_t mechFlags;
        std::vector<uint32_t> sent;
    };
    // Leaving the return delay gives 57; a change between sliding, rotating and stopped states
    // gives 31; with XENTMOTION_MECH_ONCE, on the way into the return delay, or with no change at
    // all, neither is sent.
    const row rows[] = {
        {XENTMECH_RETURN_DELAY, XENTMECH_SLIDE_BACK, 0, {57}},
        {XENTMECH_RETURN_DELAY, XENTMECH_STOPPED_END, 0, {57}},
        {XENTMECH_SLIDE_FWD, XENTMECH_STOPPED_END, 0, {31}},
        {XENTMECH_SLIDE_BACK, XENTMECH_STOPPED_START, 0, {31}},
        {XENTMECH_SLIDE_BACK, XENTMECH_SLIDE_FWD, 0, {31}},
        {XENTMECH_ROT_BACK, XENTMECH_ROT_FWD, 0, {31}},
        {XENTMECH_SLIDE_BACK, XENTMECH_SLIDE_FWD, XENTMOTION_MECH_ONCE, {}},
        {XENTMECH_SLIDE_FWD, XENTMECH_RETURN_DELAY, 0, {}},
        {XENTMECH_SLIDE_FWD, XENTMECH_SLIDE_FWD, 0, {}},
    };
    for (const row& r : rows) {
        asset = platAsset(ZPLATFORM_MECH, ZPLATFORM_ASSET_SOLID, XENTMOTION_TYPE_MECH);
        // The mechanism flags byte sits at motion offset +5.
        asset[ZPLATFORM_MOTION_OFFSET + 5] = r.mechFlags;
        make();
        xEntMotionStop(&plat.motion); // the test moves the state by hand
        plat.motion.mech.state = r.from;
        // plat.state holds the last mechanism state the platform reported; setting it to `from`
        // while the motion sits at `to` makes the next update see exactly this one change.
        plat.state = static_cast<uint16_t>(r.from);
        plat.motion.mech.state = r.to;
        update();
        std::vector<uint32_t> got;
        for (uint32_t e : heard())
            if (e == 31 || e == 57)
                got.push_back(e);
        EXPECT_EQ(got, r.sent) << r.from << " -> " << r.to;
        // After reporting, the platform takes the new state as its own.
        EXPECT_EQ(plat.state, r.to);
    }
}

TEST_F(zPlatformTest, StartAndStopMovingOnlyOnChange) {
    asset = platAsset(ZPLATFORM_FM);
    make();
    // A full-motion platform at rest emits nothing while updating.
    update(3);
    EXPECT_TRUE(heard().empty());
    send4(382, 1.0f, 0.5f); // up 1 in 0.5 s
    // 45 frames are 0.75 s, past the 0.5 s move, so the move has started and finished.
    update(40);
    update(5);
    EXPECT_EQ(count(226), 1);
    EXPECT_EQ(count(227), 1);
    const std::vector<uint32_t> moving = [&] {
        std::vector<uint32_t> r;
        for (uint32_t e : heard())
            if (e == 226 || e == 227)
                r.push_back(e);
        return r;
    }();
    // Each event comes once, 226 before 227, with nothing repeated while the platform keeps
    // moving.
    EXPECT_EQ(moving, (std::vector<uint32_t>{226, 227}));
}

TEST_F(zPlatformTest, FireworksCountAndPlace) {
    asset = platAsset(1);
    make();
    // The platform turned a quarter about y: its right row points along -z.
    xMat3x3RotY(&m(), 1.5707964f);
    m().pos = {10.0f, 0.0f, 0.0f};
    // The bound's centre at (10, 1, 0) is where the fireworks are placed from.
    xBoundMakeSphere(plat.ent.ent.bound, {10.0f, 1.0f, 0.0f}, 1.0f);
    struct row {
        float count;
        uint32_t launched;
    };
    auto waiting = [] {
        uint32_t n = 0;
        for (const xFXFirework& f : sFirework)
            n += f.state == 1 ? 1 : 0;
        return n;
    };
    xFXFirework last{};
    // A count of 0 launches 10, a count of 3 launches 3, and a negative count launches none.
    for (const row& r : {row{0.0f, 10}, row{3.0f, 3}, row{-2.0f, 0}}) {
        // Re-initialising clears the firework slots, so each row counts only its own launches.
        xFXFireworksInit(nullptr, nullptr, nullptr, nullptr, nullptr);
        // p0 = 2 is the offset along the platform's own x and p3 the count.
        send4(761, 2.0f, 0.0f, 0.0f, r.count);
        EXPECT_EQ(waiting(), r.launched) << r.count;
        // Keeps the third firework of the three-firework row for the placement checks below.
        if (r.launched == 3)
            last = sFirework[2];
    }
    // Two along the platform's own x from the bound's centre.
    EXPECT_NEAR(last.pos.x, 10.0f, 1e-5f);
    EXPECT_NEAR(last.pos.y, 1.0f, 1e-5f);
    // Centre (10, 1, 0) plus 2 along the right row, which points along -z after the turn, gives
    // (10, 1, -2).
    EXPECT_NEAR(last.pos.z, -2.0f, 1e-5f);
    // Delay and flight time vary per firework, so only their ranges are checked.
    EXPECT_GE(last.delay, 0.0f);
    EXPECT_LE(last.delay, 0.5f);
    EXPECT_GE(last.flightTime, 0.1f);
    EXPECT_LE(last.flightTime, 0.6f);
}

TEST_F(zPlatformTest, CollisionEventsAndTheirBoundUpdates) {
    // Asset flags 0 make the platform start non-solid, so the first rows start from collCheckMask
    // 0.
    asset = platAsset(1, 0);
    make();
    plat.ent.ent.boundUpdate = countBoundUpdate;
    struct row {
        uint32_t event;
        uint8_t mask;
        int updates;
        bool visible;
    };
    // Rows run in order on one platform, so each row starts from the state the one before left: 83
    // and 85 turn collision on with one bound update, 84 and 86 turn it off, 85 also shows the
    // platform, and 747 turns collision off with a bound update and leaves it visible.
    const row rows[] = {{86, 0, 0, false},
                        {83, 0x18, 1, false},
                        {84, 0, 0, false},
                        {85, 0x18, 1, true},
                        {747, 0, 1, true}};
    for (const row& r : rows) {
        gBoundUpdates = 0;
        send(r.event);
        EXPECT_EQ(plat.ent.ent.collCheckMask, r.mask) << r.event;
        EXPECT_EQ(gBoundUpdates, r.updates) << r.event;
        EXPECT_EQ((plat.ent.ent.flags & XENT_VISIBLE) != 0, r.visible) << r.event;
    }
}

TEST_F(zPlatformTest, OpacityAndPartialCameraCollision) {
    asset = platAsset(1);
    make();
    // p0 of -1 keeps the current alpha while p1 sets the fade rate to 0.5.
    send4(533, -1.0f, 0.5f, 0.0f);
    EXPECT_EQ(model.Alpha, 1.0f) << "-1 keeps the alpha";
    EXPECT_EQ(plat.fade.rate, 0.5f);
    // Alpha set to 0.25 with rate -1; over 6 frames, 0.1 s, it drops by 0.1 to 0.15.
    send4(533, 0.25f, -1.0f, 0.0f);
    EXPECT_EQ(model.Alpha, 0.25f);
    update(6);
    EXPECT_NEAR(model.Alpha, 0.15f, 1e-4f) << "fades at 1 a second";
    EXPECT_EQ(zPlatform_UsePartialCameraCollision(&plat), 0);
    // 669 turns partial camera collision on; it starts off.
    send(669);
    EXPECT_NE(zPlatform_UsePartialCameraCollision(&plat), 0);
}

TEST_F(zPlatformTest, MountNeedsAnEntityWidget) {
    asset = platAsset(ZPLATFORM_BREAKAWAY);
    make();
    xBase notAnEntity{};
    notAnEntity.id = 55;
    // A mount with no widget, or with a widget for an object without XBASE_IS_ENTITY, sets no
    // driver and leaves the state at 0.
    send4(32, 0.0f);
    send(32, nullptr, xParamWidget::fromObject(&notAnEntity));
    EXPECT_EQ(plat.drv.driver, nullptr);
    EXPECT_EQ(plat.state, 0);
    xEnt carrier{};
    carrier.base.baseFlags = XBASE_IS_ENTITY;
    // The carrier becomes the driver only once its base is marked as an entity.
    send(32, nullptr, xParamWidget::fromObject(&carrier.base));
    EXPECT_EQ(plat.drv.driver, &carrier);
    EXPECT_EQ(plat.state, 1) << "a breakaway waiting for a rider is triggered";
}

TEST_F(zPlatformTest, MountAndDismountTellTheRumble) {
    zgametest::eventLog().clear();
    xBase rumble{};
    // A recording object under this hashed name receives the breakaway's rumble events, so they
    // can be read back by its id.
    rumble.id = xStrHash("RUMBLE_COLLAPSE_PLATFORM_WARN");
    rumble.baseFlags = XBASE_ENABLED;
    rumble.eventFunc = zgametest::recordEvent;
    zSceneObjHashtableAdd(rumble.id, &rumble);
    asset = platAsset(ZPLATFORM_BREAKAWAY);
    // A warning delay of 1 s at byte 84, as in makeBreakaway.
    putF(asset, 84, 1.0f);
    make();
    zPlatform_Mount(&plat);
    EXPECT_EQ(plat.state, 1);
    // Mounting sends 231 to the rumble and starts the breakaway (state 1); dismounting sends 639,
    // returns to state 0 and sets warnSound to -1.
    EXPECT_EQ(eventsOf(rumble.id), std::vector<uint32_t>{231});
    zPlatform_Dismount(&plat);
    EXPECT_EQ(plat.state, 0);
    EXPECT_EQ(eventsOf(rumble.id), (std::vector<uint32_t>{231, 639}));
    EXPECT_EQ(plat.warnSound, -1);
    // Other kinds have no rumble.
    asset = platAsset(1);
    // make() clears the log, so the empty check below sees only what mounting a non-breakaway
    // sends.
    make();
    zPlatform_Mount(&plat);
    EXPECT_TRUE(eventsOf(rumble.id).empty());
}

TEST_F(zPlatformTest, TheShakeBobsAndSettlesAfterASecond) {
    asset = platAsset(1);
    make();
    // The shake's amplitude is 0.2 and its frequency 37.699112 radians a second.
    zPlatform_Shake(&plat, 0.0f, 0.2f, 37.699112f);
    ASSERT_NE(plat.ent.ent.effects, nullptr);
    const xFFXShakeState* s = static_cast<const xFFXShakeState*>(plat.ent.ent.effects->data);
    // The shake state starts with displacement -0.2 in y, a duration of 1 s and a decay of -7 a
    // second.
    EXPECT_EQ(s->disp.y, -0.2f);
    EXPECT_EQ(s->dur, 1.0f);
    EXPECT_EQ(s->alpha, -7.0f);
    update(2);
    // -a sin(w t) e^(-7 t) at t = 2/60.
    const float t = 2.0f * kDt;
    EXPECT_NEAR(m().pos.y, -0.2f * std::sin(37.699112f * t) * std::exp(-7.0f * t), 1e-4f);
    // 80 more frames take t past 1.3 s; by then the effect list is empty and the platform is back
    // at y 0.
    update(80);
    EXPECT_EQ(plat.ent.ent.effects, nullptr) << "ended after the first zero past 1 s";
    EXPECT_NEAR(m().pos.y, 0.0f, 1e-4f);
}

// ---- Full motion -----------------------------------------------------------------------------

TEST_F(zPlatformTest, TranslateWorldYRisesAndReportsDone) {
    struct row {
        float accel, decel;
        float peak;
        float atOneSecond;
    };
    // With no ramps the peak speed is 4 / 2 = 2; with 1 s ramps each way the move is a trapezoid,
    // peak × (2 - 1) = 4, giving peak 4, and the first second covers 4 × 1 / 2 = 2 in both cases.
    for (const row& r : {row{0, 0, 2.0f, 2.0f}, row{1, 1, 4.0f, 2.0f}}) {
        asset = platAsset(ZPLATFORM_FM);
        make();
        // 382 parameters: distance 4 up, time 2 s, then the acceleration and deceleration times.
        send4(382, 4.0f, 2.0f, r.accel, r.decel);
        EXPECT_EQ(plat.fmrt->vms[4], r.peak);
        update(60);
        EXPECT_NEAR(m().pos.y, r.atOneSecond, 1e-3f);
        EXPECT_EQ(count(394), 0);
        // 122 frames in all pass the 2 s move; the platform lands on exactly 4, emits 394 once and
        // clears the motion flags.
        update(62);
        EXPECT_EQ(m().pos.y, 4.0f) << "travels exactly the amount";
        EXPECT_EQ(count(394), 1);
        EXPECT_EQ(plat.fmrt->flags, 0u);
    }
}

TEST_F(zPlatformTest, RotateLocalYQuarterTurnSnaps) {
    asset = platAsset(ZPLATFORM_FM);
    make();
    // 385 turns 90 degrees about the local y axis over 1 s; 62 frames finish it.
    send4(385, 90.0f, 1.0f);
    update(62);
    EXPECT_EQ(count(397), 1);
    // The end matrix is snapped: right.x is exactly 0, up.y exactly 1, and the frame stays
    // orthonormal, at.x = -right.z.
    EXPECT_EQ(m().right.x, 0.0f);
    EXPECT_NEAR(std::fabs(m().right.z), 1.0f, 1e-5f);
    EXPECT_EQ(m().up.y, 1.0f);
    EXPECT_NEAR(m().at.x, -m().right.z, 1e-6f);
}

TEST_F(zPlatformTest, RotateToAbsoluteTakesTheShortWay) {
    asset = platAsset(ZPLATFORM_FM);
    make();
    // From heading 0, going to 270 the short way is -90 degrees, so the change held in dsv[10] is
    // -π/2.
    send4(674, 270.0f, 1.0f);
    EXPECT_NEAR(plat.fmrt->dsv[10], -1.5707964f, 1e-5f);
    update(62);
    EXPECT_EQ(count(400), 1);
    // Heading 270: at points along -x.
    EXPECT_NEAR(m().at.x, -1.0f, 1e-5f);
    EXPECT_NEAR(m().at.z, 0.0f, 1e-5f);
}

TEST_F(zPlatformTest, ScaleDoublesAndRefusesNothing) {
    asset = platAsset(ZPLATFORM_FM);
    make();
    // Scales of 0 and -1 start no motion, so the flags stay 0.
    send4(535, 0.0f, 1.0f);
    send4(535, -1.0f, 1.0f);
    EXPECT_EQ(plat.fmrt->flags, 0u) << "a scale to 0 or below is refused";
    // A scale of 2 over 1 s ends with 402 and the right and at rows both of length 2.
    send4(535, 2.0f, 1.0f);
    update(62);
    EXPECT_EQ(count(402), 1);
    EXPECT_NEAR(xVec3Length(&m().right), 2.0f, 1e-4f);
    EXPECT_NEAR(xVec3Length(&m().at), 2.0f, 1e-4f);
}

TEST_F(zPlatformTest, StopFreezesRunGoesOnResetIsSilent) {
    asset = platAsset(ZPLATFORM_FM);
    make();
    // 381 moves along world x: 2 units in 1 s, so 30 frames reach 1.
    send4(381, 2.0f, 1.0f); // along world x
    update(30);
    const float half = m().pos.x;
    EXPECT_NEAR(half, 1.0f, 1e-3f);
    // 19 freezes the move in place, and 18 resumes it; the remaining 0.5 s plus two spare frames
    // ends it exactly at 2 with one 393.
    send(19);
    update(30);
    EXPECT_EQ(m().pos.x, half);
    send(18);
    update(32);
    EXPECT_EQ(m().pos.x, 2.0f);
    EXPECT_EQ(count(393), 1);
    // A reset in the middle of a move ends it without a done event.
    send4(381, 2.0f, 1.0f);
    update(10);
    eventLog().clear();
    // 10 resets the platform mid-move: no 393 follows and the motion flags are cleared.
    send(10);
    update(70);
    EXPECT_EQ(count(393), 0);
    EXPECT_EQ(plat.fmrt->flags, 0u);
    // A duration of 0 starts nothing.
    send4(381, 2.0f, 0.0f);
    EXPECT_EQ(plat.fmrt->flags, 0u);
}

TEST_F(zPlatformTest, FullMotionEventsLeaveOtherKindsAlone) {
    // Kind 1 is not a full-motion platform, so 382 moves nothing and no done event comes.
    asset = platAsset(1);
    make();
    send4(382, 4.0f, 1.0f);
    update(70);
    EXPECT_EQ(m().pos.y, 0.0f);
    EXPECT_EQ(count(394), 0);
}

// ---- Breakaway -------------------------------------------------------------------------------

namespace {

// Adds the animation, random and temporary animation pools a breakaway with a collapse animation
// needs.
class zPlatformBreakawayTest : public zPlatformTest {
  protected:
    void SetUp() override {
        zPlatformTest::SetUp();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
    }
    // A breakaway: warning 1 s, gone `gone` s, collision off 0.2 s after the collapse; with
    // a collapse animation of `collapse` seconds when it is above 0.
    void makeBreakaway(float gone, float collapse) {
        // Byte 84 holds the warning time, 88 the gone time and 96 the delay before collision turns
        // off.
        asset = platAsset(ZPLATFORM_BREAKAWAY);
        putF(asset, 84, 1.0f);
        putF(asset, 88, gone);
        putF(asset, 96, 0.2f);
        make();
        // A collapse of 0 or less builds no animation, so the breakaway runs on its timers alone.
        if (collapse <= 0.0f)
            return;
        // One animation file of the collapse length backs all five states; the model gets two
        // bones to match it.
        raw = skbWrite2(collapse);
        file = xAnimFileNew(raw.data(), "F", 0, nullptr);
        table = xAnimTableNew("Breakaway", 0);
        for (const char* name : {"idle", "loop1", "loop2", "loop3", "loop4"}) {
            xAnimState* s = xAnimTableNewState(table, name, 0x20, 0, 1.0f, nullptr, nullptr, 0.0f,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
            s->Data = file;
        }
        model.BoneCount = 2;
        xAnimPoolInit(&pool, 1, 1, 1, 2);
        // An ASSERT here leaves only makeBreakaway, so the caller goes on; the test still fails.
        ASSERT_NE(xAnimPoolAlloc(&pool, &plat, table, &model), nullptr);
    }
    // Writes a dense animation whose key times run from 0 to `length`; a write failure fails the
    // test with the writer's error text.
    static std::vector<uint8_t> skbWrite2(float length) {
        skbAnim a = skbDense(2, {0.0f, length});
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
        return out;
    }
    // Frames until the state becomes `state`, at most `limit`.
    int framesUntil(uint16_t state, int limit = 4000) {
        for (int i = 1; i <= limit; i++) {
            update();
            if (plat.state == state)
                return i;
        }
        return -1;
    }
    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xAnimTable* table = nullptr;
    xMemPool pool = {};
};

} // namespace

// ---- Destructible platforms ------------------------------------------------------------------

namespace {

// A platform whose model "plat_box" has the destructible "plat_box_destruct": 2 hit points,
// hits from every source; cracked at 50 %, gone at 99 %; back after 1 s.
class zPlatformDestructibleTest : public zPlatformTest {
  protected:
    // Each test writes a disc directory named after itself and loads one pack holding the
    // destructible asset before making a platform.
    static constexpr uint32_t PACK = xFourCC('P', 'D', 'S', 'T');
    bool loaded = false;

    static std::vector<uint8_t> dstr() {
        // A 40-byte header and two 52-byte state records; the state records begin at 40 and 92,
        // each starting with its damage percentage, 50 and 99.
        std::vector<uint8_t> v(40 + 2 * 52, 0);
        putU(v, 4, 2);                          // states
        putU(v, 8, 2);                          // hit points
        putU(v, 12, 1u << ZHIT_SOURCE_GENERAL); // every source
        putF(v, 32, 1.0f);                      // respawn time
        putU(v, 40, 50);
        putU(v, 40 + 52, 99);
        return v;
    }
    void SetUp() override {
        zPlatformTest::SetUp();
        // The disc directory carries the test's name so no two tests share files.
        const std::string dir =
            packtest::useDisc(std::string("plat_dstr_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Registers the destructible asset type with no handlers, followed by an empty entry that
        // ends the list.
        static const PKRAssetType types[] = {
            PKRAssetType{xFourCC('D', 'S', 'T', 'R'), nullptr, nullptr, nullptr}, PKRAssetType{}};
        ASSERT_GE(xSTStartup(types), 1);
        // One default layer holding asset 0, the destructible, written as PDST.VJP and then loaded
        // as a scene pack.
        vjpPack p;
        vjpLayer l;
        l.type = VJP_LAYER_DEFAULT;
        l.assets.push_back(0);
        p.assets.push_back(
            packtest::asset("plat_box_destruct", xFourCC('D', 'S', 'T', 'R'), dstr()));
        p.layers.push_back(l);
        packtest::put(dir, "PDST.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(PACK));
        // Set only once loading succeeded, so TearDown unloads a pack only when one was loaded.
        loaded = true;
    }
    void TearDown() override {
        if (loaded)
            packtest::unloadScene(PACK);
        packtest::releaseDisc();
        zPlatformTest::TearDown();
    }
    // Sends event 58 from `from`, so the sender can be the platform itself or another object.
    void hitFrom(xBase* from) {
        zEntEvent(from, 0, &plat.ent.ent.base, 58, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    }
};

} // namespace

TEST_F(zPlatformDestructibleTest, HitsFromOthersCrackAndBreakItAndItComesBack) {
    asset = platAsset(1);
    // Without links the platform passes nothing on, so the only effects of a hit are the
    // destructible's own.
    reinterpret_cast<xEntAsset*>(asset.data())->base.linkCount = 0; // no hit events of its own
    // Byte 72 holds the model id; the hash of plat_box lets set-up find plat_box_destruct.
    putU(asset, 72, xStrHash("plat_box"));
    make();
    xEnt& e = plat.ent.ent;
    zDestructible* d = plat.destructible;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(zDestructibleGetFromEntity(&e), d);
    EXPECT_NE(e.extraFlags & XENT_HITTABLE, 0);
    EXPECT_EQ(d->model, &model);
    // The destructible uses the platform's model and no animation control, and the platform starts
    // solid with mask 0x18.
    EXPECT_EQ(d->animControl, 0);
    EXPECT_EQ(e.collCheckMask, 0x18);

    // What the platform tells itself is not a hit on its destructible.
    hitFrom(&e.base);
    EXPECT_EQ(d->damage, 0u);
    // A hit from another object: 1 of 2 hit points, 50 %: cracked.
    hitFrom(scene->list[0]);
    // One hit of two is 50 % damage, the first threshold, so the state goes to 1 while the
    // platform stays visible.
    EXPECT_EQ(d->damage, 1u);
    EXPECT_EQ(d->state, 1u);
    EXPECT_NE(e.flags & XENT_VISIBLE, 0);
    // The second breaks it: gone, not collidable, disabled.
    hitFrom(scene->list[0]);
    EXPECT_EQ(e.flags & XENT_VISIBLE, 0);
    EXPECT_EQ(e.collCheckMask, 0);
    // Broken, the platform is hidden, non-solid, disabled and its destructible inactive.
    EXPECT_FALSE(xBaseIsEnabled(&e.base));
    EXPECT_EQ(d->active, 0);

    // The platform's update runs the destructible's: a second on, it is back whole.
    update(50);
    // 50 frames are about 0.83 s, still under the 1 s respawn time.
    EXPECT_EQ(e.flags & XENT_VISIBLE, 0);
    update(20);
    // 20 more frames take it past 1 s: visible, solid, enabled, undamaged and back in state 0.
    EXPECT_NE(e.flags & XENT_VISIBLE, 0);
    EXPECT_EQ(e.collCheckMask, 0x18);
    EXPECT_TRUE(xBaseIsEnabled(&e.base));
    EXPECT_EQ(d->damage, 0u);
    EXPECT_EQ(d->state, 0u);
    EXPECT_EQ(d->active, 1);
}

// A platform whose model has no destructible asset takes no hits.
TEST_F(zPlatformDestructibleTest, AModelWithoutADestructibleMakesAPlainPlatform) {
    asset = platAsset(1);
    reinterpret_cast<xEntAsset*>(asset.data())->base.linkCount = 0;
    // No destructible is named after plat_plain, so the platform gets none and is not marked
    // hittable.
    putU(asset, 72, xStrHash("plat_plain"));
    make();
    EXPECT_EQ(plat.destructible, nullptr);
    EXPECT_EQ(plat.ent.ent.extraFlags & XENT_HITTABLE, 0);
    // A hit from another object then leaves it visible and enabled.
    hitFrom(scene->list[0]);
    EXPECT_NE(plat.ent.ent.flags & XENT_VISIBLE, 0);
    EXPECT_TRUE(xBaseIsEnabled(&plat.ent.ent.base));
}

TEST_F(zPlatformBreakawayTest, CollapsesAfterItsWarningAndComesBack) {
    makeBreakaway(3.0f, 0.5f);
    EXPECT_EQ(plat.ent.ent.collCheckMask, 0x18);
    zPlatform_Mount(&plat);
    // With a 1 s warning the collapse (state 3) comes about 61 frames after landing.
    const int collapse = framesUntil(3);
    EXPECT_NEAR(collapse, 61, 1) << "falls 1 s after landing";
    EXPECT_EQ(count(34), 1) << "with Break";
    const int back = framesUntil(5);
    // About 3.5 s pass from the collapse to state 5, and the 0.5 s animation then brings it to
    // state 0.
    EXPECT_NEAR(back * kDt, 3.5f, 0.05f) << "coming back about 3.5 s after the collapse";
    EXPECT_NEAR(framesUntil(0) * kDt, 0.5f, 0.05f) << "its coming-back animation";
    EXPECT_EQ(plat.ent.ent.collCheckMask, 0x18) << "collidable again";
    // Landing again repeats the whole warning.
    zPlatform_Mount(&plat);
    EXPECT_NEAR(framesUntil(3), 61, 1);
}

TEST_F(zPlatformBreakawayTest, StopsCollidingSoonAfterTheCollapse) {
    makeBreakaway(3.0f, 0.0f);
    zPlatform_Mount(&plat);
    framesUntil(3);
    // 20 frames are about 0.33 s, past the 0.2 s before collision turns off; no collapse animation
    // is built here.
    update(20);
    EXPECT_EQ(plat.ent.ent.collCheckMask, 0) << "0.2 s after the collapse";
}

TEST_F(zPlatformBreakawayTest, ALongGoneTimeSkipsToComingBack) {
    // A gone time of 30 s: one update after the collapse it is already coming back.
    makeBreakaway(30.0f, 0.5f);
    zPlatform_Mount(&plat);
    framesUntil(3);
    update();
    EXPECT_EQ(plat.state, 5) << "the 25-second rule";
}

// Collapsing with 2 s of animation left and a gone time of 26: it comes back at once when
// the gone time less the timer reaches 25, that is when a step of 1 s or more is taken.
TEST_F(zPlatformBreakawayTest, TheSkipToComingBackStartsAtTwentyFiveSeconds) {
    const struct {
        float dt;
        uint16_t state;
    } steps[] = {{0.99f, 3}, {1.0f, 5}, {1.01f, 5}};
    // tmr 2 less dt 0.99 leaves 1.01 and 26 - 1.01 = 24.99, short of 25, so it stays collapsed; dt
    // 1 leaves 1 and 26 - 1 = 25, which skips to 5. The timer drops by dt either way.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.dt);
        makeBreakaway(26.0f, 0.0f);
        plat.state = 3;
        plat.tmr = 2.0f;
        // Calls the breakaway update directly so each step is exactly one dt.
        zPlatformBreakaway_Update(&plat, &scene->scene, s.dt);
        EXPECT_EQ(plat.state, s.state);
        EXPECT_FLOAT_EQ(plat.tmr, 2.0f - s.dt);
    }
}

TEST_F(zPlatformBreakawayTest, DisabledWhileCollapsingItResets) {
    makeBreakaway(3.0f, 0.5f);
    zPlatform_Mount(&plat);
    framesUntil(3);
    // Disabling during the collapse sends it back to waiting: 40 frames later it is in state 0
    // with the 1 s warning timer reloaded.
    xBaseDisable(&plat.ent.ent.base);
    update(40);
    EXPECT_EQ(plat.state, 0);
    EXPECT_EQ(plat.tmr, 1.0f) << "the warning delay again";
}

// ---- Conveyor and see-saw ----------------------------------------------------------------------

namespace {

struct rider {
    xEnt ent{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    explicit rider(xVec3 pos) {
        frame.transform = g_I3;
        frame.transform.pos = pos;
        mat.pos = pos;
        model.Mat = &mat;
        ent.frame = &frame;
        ent.model = &model;
    }
};

} // namespace

TEST_F(zPlatformTest, AConveyorCarriesItsRiderByWeight) {
    asset = platAsset(ZPLATFORM_CONVEYOR);
    // Byte 84 holds the conveyor speed, 3 units a second.
    putF(asset, 84, 3.0f);
    make();
    rider r({0.0f, 1.0f, 0.0f});
    globals.player.ent = &r.ent;
    for (float w : {1.0f, 0.5f}) {
        r.mat.pos = {0.0f, 1.0f, 0.0f};
        globals.player.drive.driver = &plat.ent.ent;
        globals.player.drive.s = w;
        // 60 frames are 1 s, so the rider moves 3 × w along x: 3 at full weight, 1.5 at half.
        update(60);
        EXPECT_NEAR(r.mat.pos.x, 3.0f * w, 1e-3f) << w;
    }
    // Blending away it still carries by the old ride's weight; riding nothing, not at all.
    r.mat.pos = {0.0f, 1.0f, 0.0f};
    globals.player.drive.driver = nullptr;
    globals.player.drive.odriver = &plat.ent.ent;
    // Blending off the conveyor with old weight 0.25 still carries it 3 × 0.25 = 0.75 in 1 s.
    globals.player.drive.os = 0.25f;
    update(60);
    EXPECT_NEAR(r.mat.pos.x, 0.75f, 1e-3f);
    globals.player.drive.odriver = nullptr;
    // With neither a driver nor an old driver, the rider stays at 0.75.
    update(60);
    EXPECT_NEAR(r.mat.pos.x, 0.75f, 1e-3f);
}

TEST_F(zPlatformTest, ASeeSawTiltsUnderItsRiderAndLevelsWhenLeft) {
    asset = platAsset(ZPLATFORM_TEETER);
    putF(asset, 88, 0.3f);  // largest tilt, radians
    putF(asset, 92, 10.0f); // degrees a second per unit
    make();
    // The rider stands 2 units out along x, which sets how fast the platform tilts.
    rider r({2.0f, 0.5f, 0.0f});
    globals.player.ent = &r.ent;
    globals.player.drive.driver = &plat.ent.ent;
    globals.player.drive.s = 1.0f;
    update();
    const float theta = plat.ent.ent.frame->rotation.axis.z;
    // The first frame tilts by -2 × 10 degrees a second, in radians, times one frame.
    EXPECT_NEAR(theta, -2.0f * 10.0f * 0.017453292f * kDt, 1e-7f) << "-2 x speed degrees a second";
    update(5);
    EXPECT_EQ(count(226), 1);
    update(120);
    // At 20 degrees a second the 0.3 rad limit is reached in under 1 s, well inside 126 frames,
    // and the matrix's right row shows the tilt.
    EXPECT_NEAR(plat.ent.ent.frame->rotation.axis.z, -0.3f, 1e-5f) << "to the limit";
    EXPECT_NEAR(m().right.y, std::sin(-0.3f), 1e-4f);
    globals.player.drive.driver = nullptr;
    // With no rider it levels at 10 degrees a second; 6 frames, 0.1 s, bring it that far back from
    // -0.3.
    update(6);
    EXPECT_NEAR(plat.ent.ent.frame->rotation.axis.z, -0.3f + 10.0f * 0.017453292f * 0.1f, 1e-5f);
    update(200);
    // 200 more frames bring it to exactly level, and 227 has now come twice: once at the limit and
    // once level.
    EXPECT_EQ(plat.ent.ent.frame->rotation.axis.z, 0.0f) << "level again";
    EXPECT_EQ(count(227), 2) << "stopped at the limit and again once level";
}

// ---- Paddles ---------------------------------------------------------------------------------

namespace {

// A paddle with orientations 0, 90, 180, 270, wrap angle 360, turning at 90 degrees a second.
std::vector<uint8_t> paddleAsset(uint32_t flags, float accel, float decel, int32_t start = 0,
                                 int32_t count = 4) {
    // Byte 84 holds the start index, 88 the count, 92 the wrap angle and 96 on six orientations;
    // 120 holds the paddle flags, 124 the turn speed and 128 and 132 the acceleration and
    // deceleration times.
    std::vector<uint8_t> b = platAsset(ZPLATFORM_PADDLE);
    *reinterpret_cast<be<int32_t>*>(&b[84]) = start;
    *reinterpret_cast<be<int32_t>*>(&b[88]) = count;
    putF(b, 92, 360.0f);
    // Six orientation slots are always written, 0 to 450 degrees, whatever the count says.
    for (int i = 0; i < 6; i++)
        putF(b, 96 + 4 * i, 90.0f * static_cast<float>(i));
    putU(b, 120, flags);
    putF(b, 124, 90.0f);
    putF(b, 128, accel);
    putF(b, 132, decel);
    return b;
}

} // namespace

TEST_F(zPlatformTest, PaddleTurnTimes) {
    struct row {
        float a, d;
        float total;
    };
    // A 90-degree turn at 90 a second: no ramps take 1 s; with ramps a and d it takes 1 + (a + d)
    // / 2; with 2 s ramps full speed is never reached, and each half covers 45 degrees at 45 a
    // second², √2 s each, 2.828 s in all.
    for (const row& r : {row{0, 0, 1.0f}, row{0.5f, 0.5f, 1.5f}, row{1, 1, 2.0f},
                         row{2, 2, 2.8284271f}, row{1, 0, 1.5f}, row{0, 1, 1.5f}}) {
        asset = paddleAsset(ZPADDLE_FORWARD | ZPADDLE_WRAP, r.a, r.d);
        make();
        update(); // the snap to the start
        // Starts one forward 90-degree turn; tmr then holds its whole time.
        zPlatform_PaddleStartRotate(&plat.ent.ent, 1, 0);
        EXPECT_NEAR(plat.tmr, r.total, 1e-4f) << r.a << " " << r.d;
        float phases[3];
        // Half-way through the time the symmetric turns are half-way through the angle.
        if (r.a == r.d) {
            // SolvePaddleMotion gives the angle still to go: 90 at the start, 0 at the end, and 45
            // half-way in time when the ramps match.
            EXPECT_NEAR(SolvePaddleMotion(&plat, phases, r.total / 2), 45.0f, 1e-3f);
        }
        EXPECT_NEAR(SolvePaddleMotion(&plat, phases, 0.0f), 90.0f, 1e-3f);
        EXPECT_NEAR(SolvePaddleMotion(&plat, phases, r.total), 0.0f, 1e-3f);
    }
}

TEST_F(zPlatformTest, APaddleWrapsFromTheLastOrientationToTheFirst) {
    asset = paddleAsset(ZPADDLE_FORWARD | ZPADDLE_WRAP, 0, 0, 3);
    make();
    update();
    EXPECT_EQ(plat.state, 0);
    EXPECT_NEAR(m().at.x, -1.0f, 1e-5f) << "standing at 270";
    // Run with p0 1 steps forward one orientation; from index 3 of 4 the index wraps to 0.
    send4(18, 1.0f, 0.0f);
    EXPECT_EQ(plat.ctr, 0);
    update(30);
    // Half of the 1 s turn sits at 315 degrees, where at.x is -√0.5.
    EXPECT_NEAR(m().at.x, -std::sqrt(0.5f), 1e-2f) << "half-way, at 315";
    update(31);
    EXPECT_EQ(plat.state, 0);
    // At 360 it shows as orientation 0: at points along +z.
    EXPECT_NEAR(m().at.z, 1.0f, 1e-5f) << "360 shows as 0";
    EXPECT_NEAR(m().at.x, 0.0f, 1e-5f);
}

TEST_F(zPlatformTest, RunStepsBumpsAndSnaps) {
    asset = paddleAsset(ZPADDLE_FORWARD | ZPADDLE_BACKWARD, 0, 0, 1);
    make();
    update();
    // From index 1 a forward step starts a forward turn, state 2, with index 2.
    send4(18, 1.0f, 0.0f);
    EXPECT_EQ(plat.state, 2);
    EXPECT_EQ(plat.ctr, 2);
    send4(18, -1.0f, 0.0f);
    EXPECT_EQ(plat.ctr, 2) << "ignored while turning";
    update(61);
    // After the turn, (-1, 1) starts a bump, state 3, with the index unchanged and a 0.2 s timer.
    send4(18, -1.0f, 1.0f);
    EXPECT_EQ(plat.state, 3);
    EXPECT_EQ(plat.ctr, 2);
    EXPECT_NEAR(plat.tmr, 0.2f, 1e-6f);
    update(13);
    // Once the bump ends, p0 0 with p1 3 jumps straight to index 3, and the next update snaps the
    // matrix there with no turn.
    send4(18, 0.0f, 3.0f);
    EXPECT_EQ(plat.ctr, 3);
    update();
    EXPECT_EQ(plat.state, 0);
    EXPECT_NEAR(m().at.x, -1.0f, 1e-5f) << "snapped to 270 without a turn";
    // A non-wrapping paddle refuses to step past its ends; an index past them is no snap.
    send4(18, 1.0f, 0.0f);
    EXPECT_EQ(plat.state, 0);
    // Indexes 4 and -1 lie outside 0..3 and leave the index at 3.
    send4(18, 0.0f, 4.0f);
    send4(18, 0.0f, -1.0f);
    EXPECT_EQ(plat.ctr, 3);
    EXPECT_EQ(count(361) + count(362), 0) << "Run sends no hit events";
}

TEST_F(zPlatformTest, ABumpNudgesTenDegreesAndBack) {
    asset = paddleAsset(ZPADDLE_FORWARD | ZPADDLE_BACKWARD, 0, 0, 3);
    make();
    update();
    // A bump: 10 degrees out from 270 in 0.1 s and back by 0.2 s, so 280 at 0.1 s and 275 at 0.15
    // s.
    zPlatform_PaddleStartRotate(&plat.ent.ent, 1, 1);
    float phases[3];
    EXPECT_NEAR(SolvePaddleMotion(&plat, phases, 0.1f), 280.0f, 1e-3f);
    EXPECT_NEAR(SolvePaddleMotion(&plat, phases, 0.15f), 275.0f, 1e-3f);
    update(6);
    EXPECT_GT(std::fabs(m().at.z), 0.05f) << "nudged off 270";
    // 13 frames in all pass the 0.2 s bump, and the paddle is back at 270 with index 3.
    update(7);
    EXPECT_EQ(plat.state, 0);
    EXPECT_EQ(plat.ctr, 3);
    EXPECT_NEAR(m().at.x, -1.0f, 1e-5f);
}

TEST_F(zPlatformTest, PushesTurnOrBump) {
    struct row {
        const char* what;
        uint32_t flags;
        int32_t start;
        xVec3 hit, dir;
        uint32_t result;
        uint16_t state;
        int32_t index;
        std::vector<uint32_t> sent;
    };
    const xVec3 plusX = {1, 0, 0}, plusZ = {0, 0, 1};
    // State 2 is a forward turn and 1 a backward one, each moving the index and sending 361 or
    // 362; 3 and 4 are bumps that keep the index and send nothing; a result of 0 means the push
    // was not taken.
    const row rows[] = {
        {"pushed along z on the +x +z side: forward",
         0x1 | 0x2,
         1,
         {0.5f, 0, 0.5f},
         plusZ,
         1,
         2,
         2,
         {361}},
        {"pushed along x there: backward", 0x1 | 0x2, 1, {0.5f, 0, 0.5f}, plusX, 1, 1, 0, {362}},
        {"backward without flag 0x2 bumps", 0x1, 2, {0.5f, 0, 0.5f}, plusX, 1, 3, 2, {}},
        {"forward at the end without wrapping bumps",
         0x1 | 0x2,
         3,
         {0.5f, 0, 0.5f},
         plusZ,
         1,
         4,
         3,
         {}},
        {"forward at the end with wrapping turns",
         0x1 | 0x4,
         3,
         {0.5f, 0, 0.5f},
         plusZ,
         1,
         2,
         0,
         {361}},
        {"a contact 10 above does nothing", 0x1 | 0x2, 1, {0.5f, 10, 0.5f}, plusZ, 0, 0, 1, {}},
    };
    for (const row& r : rows) {
        asset = paddleAsset(r.flags, 0, 0, r.start);
        make();
        update();
        eventLog().clear();
        // The bound is set again after the snap update, so each contact is measured from a unit
        // sphere at the origin.
        xBoundMakeSphere(plat.ent.ent.bound, {0.0f, 0.0f, 0.0f}, 1.0f);
        xCollis c{};
        c.optr = &plat.ent.ent;
        EXPECT_EQ(zPlatform_PaddleCollide(&c, &r.hit, &r.dir, 1), r.result) << r.what;
        EXPECT_EQ(plat.state, r.state) << r.what;
        EXPECT_EQ(plat.ctr, r.index) << r.what;
        std::vector<uint32_t> got;
        for (uint32_t e : heard())
            if (e == 361 || e == 362)
                got.push_back(e);
        EXPECT_EQ(got, r.sent) << r.what;
        // A turning paddle takes no push.
        if (r.result == 1) {
            // While turning or bumping, a second push returns 0.
            EXPECT_EQ(zPlatform_PaddleCollide(&c, &r.hit, &r.dir, 1), 0u) << r.what;
        }
    }
}

// The cruise bubble pushes a paddle whose platform flags let it (0x20): a direct hit pushes
// along the hit's normal and turns it; without the flag the hit does nothing to it.
TEST_F(zPlatformTest, TheCruiseBubblePushesOnlyAPaddleThatLetsIt) {
    // The shared cruise-bubble state is saved here and put back at the end, so later tests find it
    // as it was.
    const cruise_bubble::CruiseBubble saved = cruise_bubble::CruiseBubble::shared;
    for (const bool lets : {true, false}) {
        asset = paddleAsset(0x1 | 0x2, 0, 0, 1);
        if (lets)
            asset[83] |= 0x20; // the platform flags, big-endian at byte 82
        make();
        update();
        xBoundMakeSphere(plat.ent.ent.bound, {0.0f, 0.0f, 0.0f}, 1.0f);
        // The hit count is reset for each run so both runs start the same.
        cruise_bubble::CruiseBubble::shared.hit_count = 0;
        const xVec3 hit = {0.5f, 0, 0.5f}, plusZ = {0, 0, 1};
        // The hit point and direction match the forward row of the push test, so a paddle that
        // lets it turns forward to index 2.
        cruise_bubble::damage_entity(&plat.ent.ent, hit, plusZ, plusZ, 0.0f, false);
        EXPECT_EQ(plat.state, lets ? 2 : 0) << lets;
        EXPECT_EQ(plat.ctr, lets ? 2 : 1) << lets;
    }
    cruise_bubble::CruiseBubble::shared = saved;
}

TEST_F(zPlatformTest, BadPaddleRecordsAreHandledSafely) {
    // Counts outside 1..6 make a plain platform.
    for (int32_t n : {0, 7, -3}) {
        asset = paddleAsset(0x7, 0, 0, 0, n);
        make();
        EXPECT_EQ(zPlatformType(&plat), 1) << n;
        EXPECT_EQ(zPlatformPaddle(&plat), nullptr) << n;
        update(3);
        send4(18, 1.0f, 0.0f);
        update(3);
    }
    // A start index out of range is clamped.
    asset = paddleAsset(0x7, 0, 0, 9);
    make();
    EXPECT_EQ(plat.ctr, 3);
    // No speed, or no angle to cover: the step ends at once, without NaN.
    asset = paddleAsset(0x7, 0, 0, 0);
    // A turn speed of 0: the step ends at once with tmr 0 and the matrix holds no NaN.
    putF(asset, 124, 0.0f);
    make();
    update();
    send4(18, 1.0f, 0.0f);
    EXPECT_EQ(plat.tmr, 0.0f);
    update();
    EXPECT_FALSE(std::isnan(m().at.x));
    asset = paddleAsset(0x7, 0.5f, 0.5f, 0);
    // Orientations 0 and 1 both at 0 degrees leave no angle to turn, so even with ramps the step
    // takes no time.
    putF(asset, 100, 0.0f); // orientation 1 equals orientation 0
    make();
    update();
    send4(18, 1.0f, 0.0f);
    EXPECT_EQ(plat.tmr, 0.0f);
    update();
    EXPECT_FALSE(std::isnan(m().at.x));
}
