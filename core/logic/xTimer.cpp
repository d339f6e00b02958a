/*
 * Counts timers down frame by frame. Creation draws the start seconds and leaves the timer
 * stopped, events start, stop or change it, and Update subtracts each frame's time from a running
 * timer. Running out is announced as Expired to the timer itself, and its own callback handles
 * that event by stopping it. Save and load move the state and seconds in the same order, and the
 * kind entry lets a timer flagged at creation keep updating while the game is paused.
 */
#include "core/logic/xTimer.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/logic/xLogic.h"
#include "core/math/xRand.h"
#include "core/save/xSerial.h"

#include <cstdint>

namespace {

// The hashes of PAUSE_TIMER followed by two digits "00".."99": ten runs of ten, one run per
// first digit.
constexpr uint32_t sPauseTimerHash[10][2] = {
    {0xBC345600, 0xBC345609}, {0xBC345683, 0xBC34568C}, {0xBC345706, 0xBC34570F},
    {0xBC345789, 0xBC345792}, {0xBC34580C, 0xBC345815}, {0xBC34588F, 0xBC345898},
    {0xBC345912, 0xBC34591B}, {0xBC345995, 0xBC34599E}, {0xBC345A18, 0xBC345A21},
    {0xBC345A9B, 0xBC345AA4},
};

} // namespace

bool xTimerIsPauseTimer(uint32_t id) {
    if (id == 0xCB3F6340) // PAUSE_TIMER
        return true;
    if (id >= 0x016FC9F0 && id <= 0x016FC9F9) // PAUSE_TIMER0..9
        return true;
    // Ids outside the bounds of the whole table skip the search through its ten runs.
    if (id < 0xBC345600 || id > 0xBC345AA4)
        return false;
    for (const auto& range : sPauseTimerHash) {
        if (id >= range[0] && id <= range[1])
            return true;
    }
    return false;
}

float xTimerStartSeconds(const xTimerAsset& asset) {
    const float seconds = asset.seconds;
    // The range in whole milliseconds. A range that is not a positive number gives no
    // offset; a huge one is held so that twice it still fits in 32 bits.
    const float range = asset.randomRange;
    // With a range of 0.5, ms is 500 and n is 500, so r % 1000 lies in 0..999. The offset then
    // runs from -500 to 499 ms, and the start is the asset's seconds moved by at most half a
    // second.
    const double ms = 1000.0 * static_cast<double>(range);
    // NaN, negative ranges and ranges under one millisecond all fail this test.
    if (!(ms >= 1.0))
        return seconds;
    const uint32_t n = ms >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(ms);
    const uint32_t r = xrand_GenRandInt32();
    // The subtraction is done in 64 bits because in 32-bit unsigned arithmetic it would wrap for
    // draws below n.
    const int64_t offset = static_cast<int64_t>(r % (2 * n)) - static_cast<int64_t>(n);
    return seconds + static_cast<float>(offset) / 1000.0f;
}

void xTimerInit(xBase* object, xAssetView asset) {
    xTimer* t = reinterpret_cast<xTimer*>(object);
    xBaseInit(&t->base, asset.at<xBaseAsset>(0));
    t->state = XTIMER_STOPPED;
    // This is cleared before the size check, so a timer too short for its record is never flagged.
    t->runsInPause = 0;
    const xTimerAsset* a = asset.at<xTimerAsset>(0);
    if (a == nullptr) {
        // Too short to be a timer: the object exists, without a record of its own.
        t->asset = nullptr;
        t->base.linkCount = 0;
        t->secondsLeft = 0.0f;
        return;
    }
    t->asset = a;
    t->base.eventFunc = xTimerEventCB;
    xBaseSetLinks(&t->base, asset, sizeof(xTimerAsset));
    t->secondsLeft = xTimerStartSeconds(*a);
    t->runsInPause = xTimerIsPauseTimer(t->base.id) ? 1 : 0;
}

int32_t xTimerEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                      uint32_t) {
    xTimer* t = reinterpret_cast<xTimer*>(to);
    switch (event) {
    case XEVENT_RESET:
        if (t->asset != nullptr) {
            xBaseReset(&t->base, &t->asset->base);
            t->secondsLeft = xTimerStartSeconds(*t->asset);
        }
        // Reset stops the timer even without a record; only a timer with one gets its base values
        // back and a fresh draw of seconds.
        t->state = XTIMER_STOPPED;
        break;
    case XEVENT_RUN:
        // Run does not check the seconds left, so a timer at 0 or below expires on its next
        // update.
        t->state = XTIMER_RUNNING;
        break;
    case XEVENT_STOP:
    case XEVENT_EXPIRED:
        t->state = XTIMER_STOPPED;
        break;
    case XEVENT_TIMER_SET:
        if (param != nullptr)
            t->secondsLeft = param[0];
        break;
    case XEVENT_TIMER_ADD:
        if (param != nullptr)
            t->secondsLeft += param[0];
        break;
    default:
        break;
    }
    return 1;
}

void xTimerUpdate(xBase* b, xScene*, float dt) {
    xTimer* t = reinterpret_cast<xTimer*>(b);
    if (t->state != XTIMER_RUNNING)
        return;
    t->secondsLeft -= dt;
    // secondsLeft is not clamped; the overshoot below 0 stays until Reset, Timer Set or Timer Add.
    if (t->secondsLeft <= 0.0f)
        xLogicSendEvent(&t->base, &t->base, XEVENT_EXPIRED);
}

void xTimerSave(xTimer* t, xSerial* s) {
    xBaseSave(&t->base, s);
    s->Write(static_cast<unsigned char>(t->state));
    s->Write(t->secondsLeft);
}

void xTimerLoad(xTimer* t, xSerial* s) {
    xBaseLoad(&t->base, s);
    unsigned char state = 0;
    float seconds = 0.0f;
    s->Read(&state);
    s->Read(&seconds);
    t->state = state;
    t->secondsLeft = seconds;
}

const xBaseKind xTimerKind = {
    .name = "Timer",
    .baseType = BT_TIMER,
    .size = sizeof(xTimer),
    .linksAt = sizeof(xTimerAsset),
    .init = [](xBase* b, xAssetView a, const xBaseKind&) { xTimerInit(b, a); },
    .save = [](xBase* b, xSerial* s) { xTimerSave(xKindRecord<xTimer>(b), s); },
    .load = [](xBase* b, xSerial* s) { xTimerLoad(xKindRecord<xTimer>(b), s); },
    .update = xTimerUpdate,
    .updatesWhilePaused =
        [](const xBase* b) { return reinterpret_cast<const xTimer*>(b)->runsInPause != 0; },
};
