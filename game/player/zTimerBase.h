// A countdown timer with a callback: spaces out the characters' spoken comments.
#pragma once

#include <cstdint>

struct zTimerBase {
    enum : uint32_t {
        TICKED = 0x1,  // counted down since the last MightTick
        ONE_SHOT = 0x2 // runs out to 0 instead of rearming with the period
    };

    float remaining; // seconds left; 0 stopped
    float period;
    uint32_t flags;
    void (*callback)(zTimerBase* timer);

    void TimerStop() { remaining = 0.0f; }
    // Rearms: the period, or 0 for a one-shot timer.
    void TimerReset();
    // Counts a running timer down; when it runs out, calls the callback and rearms (the
    // overshoot is not carried over). A stopped timer does nothing.
    void TimerTick(float dt);
    void TimerTickElseReset(bool tick, float dt);
    // Clears the ticked flag, so that DidTick reports on the ticks that follow.
    void MightTick() { flags &= ~TICKED; }
    bool DidTick() const { return (flags & TICKED) != 0; }
};
