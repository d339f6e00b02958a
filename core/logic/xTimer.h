// Timers: seconds counted down while running.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

// Timer asset "TIMR" (big-endian, used in place); links follow the record.
struct xTimerAsset {
    xBaseAsset base;
    be<float> seconds;
    // 0 for none.
    be<float> randomRange;
};
static_assert(sizeof(xTimerAsset) == 16);

// Timer states.
constexpr uint8_t XTIMER_STOPPED = 0;
constexpr uint8_t XTIMER_RUNNING = 1;

struct xTimer {
    xBase base;
    const xTimerAsset* asset;
    uint8_t state;
    // Keeps counting while the game is paused.
    uint8_t runsInPause;
    float secondsLeft;
};

// Scene creation of a "TIMR" asset (16 bytes, then the links): stopped, with the asset's
// seconds left.
void xTimerInit(xBase* object, xAssetView asset);

// The base state, then the state as one byte and the seconds left as four.
void xTimerSave(xTimer* t, xSerial* s);
void xTimerLoad(xTimer* t, xSerial* s);

struct xScene;
// Does nothing yet. Once built: the per-frame count-down of a running timer.
inline void xTimerUpdate(xBase*, xScene*, float) {} // hook: until xTimer

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xTimerKind;
