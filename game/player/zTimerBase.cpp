/*
 * Counts a timer down: a running timer sets the ticked flag, and when it runs out it calls its
 * callback, then rearms or stops.
 */
#include "game/player/zTimerBase.h"

void zTimerBase::TimerReset() {
    remaining = (flags & ONE_SHOT) != 0 ? 0.0f : period;
}

void zTimerBase::TimerTick(float dt) {
    if (remaining <= 0.0f)
        return;
    flags |= TICKED;
    remaining -= dt;
    if (remaining <= 0.0f) {
        if (callback != nullptr)
            callback(this);
        TimerReset();
    }
}

void zTimerBase::TimerTickElseReset(bool tick, float dt) {
    if (tick)
        TimerTick(dt);
    else
        TimerReset();
}
