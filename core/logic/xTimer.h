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
// seconds moved by a random offset within its range, taking events through xTimerEventCB.
// Timers named PAUSE_TIMER, PAUSE_TIMER0..9 or PAUSE_TIMER00..99 count while paused.
void xTimerInit(xBase* object, xAssetView asset);

// Reset (stopped, seconds drawn again), Run, Stop, Expired (stops), Timer Set and Timer Add
// (param[0] seconds).
int32_t xTimerEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                      xParamWidget widget, uint32_t widgetID);

// Whether an object id is the name hash of PAUSE_TIMER with no, one or two decimal digits
// after it.
bool xTimerIsPauseTimer(uint32_t id);
// The seconds a timer of that asset starts with: the asset's seconds plus a whole number of
// milliseconds drawn in [-range, +range).
float xTimerStartSeconds(const xTimerAsset& asset);

// The base state, then the state as one byte and the seconds left as four.
void xTimerSave(xTimer* t, xSerial* s);
void xTimerLoad(xTimer* t, xSerial* s);

struct xScene;
// The per-frame count-down of a running timer; running out sends Expired to the timer
// itself, which stops it and fires its links.
void xTimerUpdate(xBase* b, xScene* sc, float dt);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xTimerKind;
