// The comment timer: counts down while ticked, calls back when it runs out, and rearms.
#include "game/player/zTimerBase.h"

#include <gtest/gtest.h>

namespace {

int gCalls = 0;
void count(zTimerBase*) {
    gCalls++;
}

zTimerBase timer(float period, uint32_t flags) {
    zTimerBase t = {period, period, flags, count};
    return t;
}

} // namespace

TEST(zTimerBase, RunningOutCallsBackOnceAndRearmsOrStops) {
    gCalls = 0;
    zTimerBase repeating = timer(5.0f, 0);
    repeating.TimerTick(6.0f); // the overshoot is not carried over
    EXPECT_EQ(gCalls, 1);
    EXPECT_FLOAT_EQ(repeating.remaining, 5.0f);
    repeating.TimerTick(4.0f);
    EXPECT_EQ(gCalls, 1);
    EXPECT_FLOAT_EQ(repeating.remaining, 1.0f);

    gCalls = 0;
    zTimerBase once = timer(2.0f, zTimerBase::ONE_SHOT);
    once.TimerTick(2.0f);
    EXPECT_EQ(gCalls, 1);
    EXPECT_FLOAT_EQ(once.remaining, 0.0f);
    once.TimerReset();
    once.TimerTick(5.0f);
    EXPECT_EQ(gCalls, 1);
    EXPECT_FLOAT_EQ(once.remaining, 0.0f);
}

TEST(zTimerBase, OnlyARunningTimerCountsAsTicked) {
    gCalls = 0;
    zTimerBase t = timer(3.0f, 0);
    t.TimerStop();
    t.MightTick();
    t.TimerTick(1.0f);
    EXPECT_FALSE(t.DidTick());
    EXPECT_EQ(gCalls, 0);
    EXPECT_FLOAT_EQ(t.remaining, 0.0f);

    t.TimerReset();
    t.TimerTick(1.0f);
    EXPECT_TRUE(t.DidTick());
    t.MightTick();
    EXPECT_FALSE(t.DidTick());

    // Not ticking resets: the timer starts over from its period.
    t.TimerTickElseReset(true, 1.5f);
    EXPECT_FLOAT_EQ(t.remaining, 0.5f);
    t.TimerTickElseReset(false, 1.5f);
    EXPECT_FLOAT_EQ(t.remaining, 3.0f);
    EXPECT_EQ(gCalls, 0);
}
