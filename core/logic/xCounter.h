// Counters: a signed count that events raise, lower or set.
#pragma once

#include "core/base/xBase.h"
#include "core/text/xTextBox.h"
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
// count, taking events through xCounterEventCB.
void xCounterInit(xBase* object, xAssetView asset);
// At every scene initialisation: nothing to do.
inline void xCounterInit() {}
// Registers the "Counter" text tag with the text box; at every scene initialisation.
void xCounterStartup();

// Reset, Increment, Decrement, Expired, Set Count, Count0 and Count1..Count20. A step by
// Increment or Decrement announces the new count to the counter itself: Expired at 0 or
// below, Count1..Count20 from 1 to 20, nothing above; the other events set it silently.
// Only Reset acts on an expired counter.
int32_t xCounterEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                        xParamWidget widget, uint32_t widgetID);

// Back to the asset's values: id, type and flags (marked initialised), counting, the start
// count. The event callback and the links checked at creation stay.
void xCounterReset(xBase* b);
// Enabled bit, state (8 bits), count (16 bits).
void xCounterSave(_xCounter* c, xSerial* s);
// The same, in that order; the enabled bit sets or clears the enabled flag.
void xCounterLoad(_xCounter* c, xSerial* s);

// The text tag {Counter:NAME}: the count of the counter named NAME, printed with "%d", laid
// out in place of the tag. The jot becomes an invisible tag jot; the number (at most 31
// characters) goes into its context buffer with the insert flags set. A name that names no
// counter, or an operator other than ":", inserts nothing.
void xCounterParseTag(xtextbox::jot& j, const xtextbox& laidOut, const xtextbox& caller,
                      const xtextbox::split_tag& ti);
// The tag's table entry: "Counter", parsed by xCounterParseTag.
extern const xtextbox::tag_type xCounterTag;

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xCounterKind;
