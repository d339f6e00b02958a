// Counters: a signed count that events raise, lower or set.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

// Counter asset "CNTR" (big-endian, used in place); links follow the record.
struct xCounterAsset {
    xBaseAsset base;
    be<int16_t> count;
    be<uint16_t> pad;
};
static_assert(sizeof(xCounterAsset) == 12);

// Counter states.
constexpr uint8_t XCOUNTER_COUNTING = 0;
constexpr uint8_t XCOUNTER_EXPIRED = 1;

struct _xCounter {
    xBase base;
    const xCounterAsset* asset;
    int16_t count;
    uint8_t state;
};

// Scene creation of a "CNTR" asset (12 bytes, then the links): counting from the start
// count.
void xCounterInit(xBase* object, xAssetView asset);
// Does nothing yet. Once built: at every scene initialisation: nothing to do.
inline void xCounterInit() {} // hook: until xCounter
// Does nothing yet. Once built: registers the counter's text tag; at every scene initialisation.
inline void xCounterStartup() {} // hook: until xCounter

// Back to the asset's values: id, type and flags (marked initialised), counting, the start
// count. The event callback and the links checked at creation stay.
void xCounterReset(xBase* b);
// Enabled bit, state (8 bits), count (16 bits).
void xCounterSave(_xCounter* c, xSerial* s);
// The same, in that order; the enabled bit sets or clears the enabled flag.
void xCounterLoad(_xCounter* c, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xCounterKind;
