// The locomotion checks and callbacks of the player's animation tables: which ground state
// each combination of jump state, speed class, floor slickness and rescue countdown allows,
// the landings, the inactivity choice and the duo's stick tests.
#include "game/player/zEntPlayerLocomotion.h"

#include "core/anim/xAnim.h"
#include "game/player/zEntPlayerFloor.h"
#include "oobCountdownFixture.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

namespace {

using check = uint32_t (*)(xAnimTransition*, xAnimSingle*, void*);

// Each test starts grounded (jump state 0), at speed class 0, on a dry floor, with no countdown,
// no landing flags and no control owner, all read through a zeroed pad owned by the fixture.
class zEntPlayerLocomotionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The global pad pointer is swapped rather than written through, so TearDown can put the
        // original back.
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        set(0, 0, 0.0f, -1.0f);
        globals.player.trackLanding = 0;
        globals.player.highLanding = 0;
        globals.player.controlOwner = 0;
        // An AnalogMax of 40 sets the bounds the duo's stick cases are built on: 39 cruises,
        // exactly 40 matches nothing, 41 decelerates.
        globals.player.g.AnalogMax = 40;
    }
    // The idle timer and idle counter are globals that the inactivity tests leave set, so they are
    // cleared here for whatever test runs next.
    void TearDown() override {
        set(0, 0, 0.0f, -1.0f);
        globals.pad[0] = savedPad;
        idle_tmr = 0.0f;
        player_idle_anim = 0;
    }
    // Writes the four inputs every ground check reads. The tables use -1 for no rescue countdown,
    // and 0 or 2.5 for a running one.
    static void set(int32_t jumpState, int32_t speedClass, float slick, float oobTime) {
        globals.player.jumpState = jumpState;
        globals.player.speedClass = speedClass;
        surfSlickRatio = slick;
        setOOBCountdown(oobTime);
    }
    // The transition and single default to null, and the user pointer is always null. Any nonzero
    // return counts as a pass.
    static bool passes(check c, xAnimTransition* t = nullptr, xAnimSingle* s = nullptr) {
        return c(t, s, nullptr) != 0;
    }
    // Zeroed for each test, so the stick is centred and no buttons are held unless a test sets
    // them.
    _tagxPad pad = {};
    _tagxPad* savedPad = nullptr;
};

// One row of the ground table: the four inputs, then the expected result of each check. The idle
// flag covers both idle checks, the walk flag both walk checks and the run flag both run checks.
struct groundCase {
    int32_t jumpState;
    int32_t speedClass;
    float slick;
    float oobTime;
    bool idle, idleSlip, walk, run, outOfWorld, runSlip, fall;
};

} // namespace

TEST_F(zEntPlayerLocomotionTest, GroundChecksFollowSpeedFloorAndRescueCountdown) {
    // Reading the rows: slickness 0.3 turns idle into idle-slip, and walk or run into run-slip. A
    // countdown of 0 or 2.5 turns walk and run into out-of-world running unless the floor is
    // slick, where run-slip wins. Speed 0 stays idle whatever the countdown. Jump state 1 still
    // counts as idle, but state 2 passes only the fall check. Speed class -1 passes none of these
    // checks.
    const groundCase cases[] = {
        // jump speed slick  oob   idle  slip  walk   run    oow    rslip  fall
        {0, 0, 0.0f, -1.0f, true, false, false, false, false, false, false},
        {1, 0, 0.0f, -1.0f, true, false, false, false, false, false, false},
        {0, 0, 0.3f, -1.0f, false, true, false, false, false, false, false},
        {0, 1, 0.0f, -1.0f, false, false, true, false, false, false, false},
        {0, 2, 0.0f, -1.0f, false, false, false, true, false, false, false},
        {0, 1, 0.3f, -1.0f, false, false, false, false, false, true, false},
        {0, 2, 0.3f, -1.0f, false, false, false, false, false, true, false},
        {0, 1, 0.0f, 0.0f, false, false, false, false, true, false, false},
        {0, 2, 0.0f, 2.5f, false, false, false, false, true, false, false},
        {0, 2, 0.3f, 2.5f, false, false, false, false, false, true, false},
        {0, 0, 0.0f, 2.5f, true, false, false, false, false, false, false},
        {2, 0, 0.0f, -1.0f, false, false, false, false, false, false, true},
        {2, 2, 0.0f, -1.0f, false, false, false, false, false, false, true},
        {0, -1, 0.0f, 2.5f, false, false, false, false, false, false, false},
        {0, -1, 0.3f, -1.0f, false, false, false, false, false, false, false},
    };
    for (const groundCase& c : cases) {
        // The rows have no names, so every failure is tagged with the row's four inputs.
        SCOPED_TRACE(testing::Message() << "jump " << c.jumpState << " speed " << c.speedClass
                                        << " slick " << c.slick << " oob " << c.oobTime);
        set(c.jumpState, c.speedClass, c.slick, c.oobTime);
        EXPECT_EQ(passes(IdleCheck), c.idle);
        EXPECT_EQ(passes(IdleStoicCheck), c.idle);
        EXPECT_EQ(passes(IdleSlipCheck), c.idleSlip);
        EXPECT_EQ(passes(WalkCheck), c.walk);
        EXPECT_EQ(passes(WalkStoicCheck), c.walk);
        EXPECT_EQ(passes(RunStoicCheck), c.run);
        EXPECT_EQ(passes(RunAnyCheck), c.run);
        // Countdown 0.0 already counts as running: the row with speed 1 and countdown 0 expects
        // out-of-world running.
        EXPECT_EQ(passes(RunOutOfWorldCheck), c.outOfWorld);
        EXPECT_EQ(passes(RunSlipCheck), c.runSlip);
        EXPECT_EQ(passes(FallCheck), c.fall);
    }
}

// Speed class -1 passes AnyMove, yet fails AnyStop and every run, run-slip and landing-run check.
// Class 0 swaps the two generic checks.
TEST_F(zEntPlayerLocomotionTest, ANegativeSpeedClassIsMovingOnlyForAnyMove) {
    set(0, -1, 0.0f, -1.0f);
    EXPECT_TRUE(passes(AnyMoveCheck));
    EXPECT_FALSE(passes(AnyStopCheck));
    EXPECT_FALSE(passes(RunOutOfWorldCheck));
    EXPECT_FALSE(passes(LandRunCheck));
    // Only the floor changes here; the speed class stays -1, so both slip checks still fail.
    surfSlickRatio = 0.3f;
    EXPECT_FALSE(passes(RunSlipCheck));
    EXPECT_FALSE(passes(LandSlipRunCheck));
    set(0, 0, 0.0f, -1.0f);
    // With speed class 0 as a control, the same two checks swap their results.
    EXPECT_FALSE(passes(AnyMoveCheck));
    EXPECT_TRUE(passes(AnyStopCheck));
}

// Across the rows, LandCheck passes every time and LandHigh only when highLanding is 1. With
// trackLanding set, the track check passes and every no-track check fails. Otherwise the no-track
// variants follow the speed class (1 walk, 2 fast) and slickness 0.3 (slip idle at class 0, slip
// run at class 1).
TEST_F(zEntPlayerLocomotionTest, LandingsNeedTheJumpStateZero) {
    // The inputs come first (speed class, slickness, highLanding, trackLanding), then one expected
    // result per landing check, in the order the loop asserts them.
    struct landCase {
        int32_t speedClass;
        float slick;
        uint32_t high, track;
        bool land, high_, run, slipIdle, slipRun, trackLand, noTrack, noTrackWalk, noTrackFast,
            noTrackSlipIdle, noTrackSlipRun;
    };
    const landCase cases[] = {
        {0, 0.0f, 0, 0, true, false, false, false, false, false, true, false, false, false, false},
        {0, 0.0f, 1, 0, true, true, false, false, false, false, true, false, false, false, false},
        {2, 0.0f, 0, 0, true, false, true, false, false, false, true, false, true, false, false},
        {1, 0.0f, 0, 0, true, false, false, false, false, false, true, true, false, false, false},
        {0, 0.3f, 0, 0, true, false, false, true, false, false, true, false, false, true, false},
        {1, 0.3f, 0, 0, true, false, false, false, true, false, true, true, false, false, true},
        {1, 0.3f, 0, 1, true, false, false, false, true, true, false, false, false, false, false},
        {2, 0.0f, 0, 1, true, false, true, false, false, true, false, false, false, false, false},
    };
    for (const landCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speedClass << " slick " << c.slick
                                        << " high " << c.high << " track " << c.track);
        set(0, c.speedClass, c.slick, -1.0f);
        // set does not touch the landing flags, so they are written after it for every row;
        // otherwise they would carry over from the previous row.
        globals.player.highLanding = c.high;
        globals.player.trackLanding = c.track;
        EXPECT_EQ(passes(LandCheck), c.land);
        EXPECT_EQ(passes(LandHighCheck), c.high_);
        EXPECT_EQ(passes(LandRunCheck), c.run);
        EXPECT_EQ(passes(LandSlipIdleCheck), c.slipIdle);
        EXPECT_EQ(passes(LandSlipRunCheck), c.slipRun);
        EXPECT_EQ(passes(LandTrackCheck), c.trackLand);
        EXPECT_EQ(passes(LandNoTrackCheck), c.noTrack);
        EXPECT_EQ(passes(LandNoTrackWalkCheck), c.noTrackWalk);
        EXPECT_EQ(passes(LandNoTrackFastCheck), c.noTrackFast);
        EXPECT_EQ(passes(LandNoTrackSlipIdleCheck), c.noTrackSlipIdle);
        EXPECT_EQ(passes(LandNoTrackSlipRunCheck), c.noTrackSlipRun);
        // Just off the ground (jump state 1) is no landing.
        globals.player.jumpState = 1;
        // Only the three base landing checks are re-run with jump state 1. The next row's set puts
        // the state back to 0.
        EXPECT_FALSE(passes(LandCheck));
        EXPECT_FALSE(passes(LandTrackCheck));
        EXPECT_FALSE(passes(LandNoTrackCheck));
    }
}

// The threshold is inclusive at 5.0 s: 4.99 fails and 5.0 passes. Only the transition paired with
// the current counter passes. Traced: counter 0 picks first (0x20000); after the callback, counter
// 1 picks second (0x20001) at 7 s.
TEST_F(zEntPlayerLocomotionTest, InactivityPicksTheAnimationByTheCounterAfterFiveSeconds) {
    xAnimTransition first = {};
    xAnimTransition second = {};
    // Both flags carry 0x20000 and differ only in the low value, which this test pairs with
    // counter values 0 and 1.
    first.UserFlags = 0x20000;
    second.UserFlags = 0x20001;
    idle_tmr = 4.99f;
    EXPECT_FALSE(passes(InactiveCheck, &first));
    EXPECT_FALSE(passes(InactiveCheck, &second));
    idle_tmr = 5.0f;
    EXPECT_TRUE(passes(InactiveCheck, &first));
    EXPECT_FALSE(passes(InactiveCheck, &second));
    // The callback advances the counter (modulo 16) and restarts the idle time.
    InactiveCB(&first, nullptr, nullptr);
    // The callback also zeroes the idle timer, so the 7.0 below is a fresh wait set by the test.
    EXPECT_EQ(player_idle_anim, 1u);
    EXPECT_EQ(idle_tmr, 0.0f);
    idle_tmr = 7.0f;
    EXPECT_FALSE(passes(InactiveCheck, &first));
    EXPECT_TRUE(passes(InactiveCheck, &second));
    player_idle_anim = 15;
    // Starting from 15, one callback wraps the counter to 0, so it stays within 0..15.
    InactiveCB(&second, nullptr, nullptr);
    EXPECT_EQ(player_idle_anim, 0u);
    // A transition without a count is never taken.
    xAnimTransition none = {};
    // The counter is 0 after the wrap and 9 s is well past the threshold. The zeroed transition
    // still fails, so a low value of 0 alone does not match without the 0x20000 part.
    idle_tmr = 9.0f;
    EXPECT_FALSE(passes(InactiveCheck, &none));
}

// A run switched off while he stood idle never leaves its scene: the next power-on starts his
// idle clock and his choice of pose afresh, so the next run's first idle pose comes after its
// own five seconds, the first of the two.
TEST_F(zEntPlayerLocomotionTest, APowerOnStartsTheIdleClockAndPoseAfresh) {
    // Only the counter-0 transition is used, so a pass shows the counter was reset as well as the
    // timer.
    xAnimTransition first = {};
    first.UserFlags = 0x20000;
    // Stale values from an earlier run: 4.5 s already idle, with the counter on the second pose.
    idle_tmr = 4.5f;
    player_idle_anim = 1;
    // The checks after power-on show it cleared both values: 4.5 + 4.99 s fails and one more 0.01
    // passes, so the clock restarted from 0 and the counter is back at 0.
    OSInit();
    idle_tmr += 4.99f;
    EXPECT_FALSE(passes(InactiveCheck, &first));
    idle_tmr += 0.01f;
    EXPECT_TRUE(passes(InactiveCheck, &first));
}

// IdleCB zeroes the idle timer, and the two slip callbacks leave it alone. LandCallback clears
// both wallJumpState and bashBubbleShown, while LandSlipRunCallback clears only wallJumpState.
TEST_F(zEntPlayerLocomotionTest, CallbacksRestartTheIdleTimeAndEndWallJumps) {
    idle_tmr = 3.0f;
    IdleCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(idle_tmr, 0.0f);
    idle_tmr = 3.0f;
    NoSlipCB(nullptr, nullptr, nullptr);
    SlipRunCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(idle_tmr, 3.0f);

    globals.player.wallJumpState = 4;
    globals.player.bashBubbleShown = 1;
    LandCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 0);
    EXPECT_EQ(globals.player.bashBubbleShown, 0u);
    globals.player.wallJumpState = 3;
    globals.player.bashBubbleShown = 1;
    LandSlipRunCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 0);
    EXPECT_EQ(globals.player.bashBubbleShown, 1u);
    // TearDown does not restore the bubble flag that the slip-run callback left at 1, so it is
    // cleared here.
    globals.player.bashBubbleShown = 0;
}

// With AnalogMax 40, the vertical stick is compared strictly. Above 40 decelerates, below -40
// accelerates, strictly inside ±40 cruises, and exactly ±40 passes none. The extremes 127 and -128
// act like any large value.
TEST_F(zEntPlayerLocomotionTest, TheDuosStickChecksAreStrictAndNeedAFreePad) {
    struct stickCase {
        int8_t y;
        bool slower, faster, cruising;
    };
    const stickCase cases[] = {
        {41, true, false, false},  {40, false, false, false}, {39, false, false, true},
        {0, false, false, true},   {-39, false, false, true}, {-40, false, false, false},
        {-41, false, true, false}, {127, true, false, false}, {-128, false, true, false},
    };
    for (const stickCase& c : cases) {
        SCOPED_TRACE(int(c.y));
        // Only index 1 of the raw analog values is set; the other stays 0 from the zeroed pad.
        pad.analogRaw[1] = c.y;
        EXPECT_EQ(passes(SlideDecelerateCheck), c.slower);
        EXPECT_EQ(passes(SlideAccelerateCheck), c.faster);
        EXPECT_EQ(passes(SlideCruisingCheck), c.cruising);
    }
    pad.analogRaw[1] = 0;
    // With the stick centred, cruising also needs no button held and no control owner: holding A,
    // or owner 0x8000, fails it.
    pad.held = XPAD_A;
    EXPECT_FALSE(passes(SlideCruisingCheck));
    pad.held = 0;
    globals.player.controlOwner = 0x8000;
    EXPECT_FALSE(passes(SlideCruisingCheck));
    globals.player.controlOwner = 0;
    // A blend in progress holds the speed.
    xAnimState outgoing = {};
    // A single whose BlendSingle has a State fails; once that State is null it passes again. A
    // blend record alone is not enough; its state must be set.
    xAnimSingle blend = {};
    blend.State = &outgoing;
    xAnimSingle single = {};
    single.BlendSingle = &blend;
    EXPECT_FALSE(passes(SlideCruisingCheck, nullptr, &single));
    blend.State = nullptr;
    EXPECT_TRUE(passes(SlideCruisingCheck, nullptr, &single));
    // No pad record: nothing passes.
    globals.pad[0] = nullptr;
    // TearDown restores the saved pointer, so nulling the global only affects the rest of this
    // test.
    EXPECT_FALSE(passes(SlideCruisingCheck));
}
