// Scripts: timed lists of events sent to scene objects (or to the script itself) as the
// script's clock passes their times. A script runs only while started; it can loop, be
// stopped, reset, re-timed and slowed down or sped up.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"

#include <cstdint>

// "SCRP" asset (big-endian, used in place): this record, the timed events, then the links.
struct zScriptAsset {
    xBaseAsset base;
    // The clock advances by the frame time divided by this.
    be<float> scaleFactor;
    be<uint32_t> eventCount;
    // Non-zero: the script starts again when it expires.
    uint8_t loop;
    uint8_t pad[3];
};
static_assert(sizeof(zScriptAsset) == 20);

// One timed event, in ascending time order in the asset.
struct zScriptEvent {
    be<float> time;
    be<uint32_t> target;
    be<uint32_t> event;
    be<float> param[4];
    // 0 for none.
    be<uint32_t> widget;
};
static_assert(sizeof(zScriptEvent) == 32);

// Script states.
constexpr uint8_t ZSCRIPT_STOPPED = 0;
constexpr uint8_t ZSCRIPT_RUNNING = 1;

struct _zScript {
    xBase base;
    const zScriptAsset* asset;
    // The timed events; none when the asset's count does not fit in its bytes.
    const zScriptEvent* events;
    uint32_t eventCount;
    // Index of the next timed event to consider; eventCount when the list is done.
    uint32_t next;
    uint8_t state;
    // Set while zScriptExecuteEvents sends this script's events: a target that links back
    // with Run cannot start a second run inside the first.
    bool sending;
    float clock;
    float scaleFactor;
    // Counts resets and Timer Sets: a run that sees it change while an event is out stops,
    // so a target that links back never makes the script send an event twice in one update.
    uint32_t rewinds;
};

// Scene creation of a "SCRP" asset: events through zScriptEventCB, links behind the last
// timed event, then reset. A script whose events or links do not fit in its asset has
// neither.
void zScriptInit(_zScript* script, xAssetView asset);
// Back to the start: flags from the asset, clock 0, the first event next, stopped, the
// asset's scale factor.
void zScriptReset(_zScript* script);
// Sends the events whose times lie in [start, end), skipping earlier ones and events whose
// target is not in the scene. Returns 0 when it stopped at an event at or after the end of
// the window; 1 when the list ran out (the script is sent Expired), the script sent an
// event to itself, a target reset or re-timed the script, a scene reset happened during the
// run, or the script's events are being sent already (a run from inside a run sends
// nothing).
int zScriptExecuteEvents(_zScript* script, float start, float end);
// Reset, ScriptReset, Run, Stop, Expired (reset; runs again when looping), SetScaleFactor,
// Scene Reset (death) and Timer Set. Run while the script's own events are being sent only
// sets it running: the next update sends its window.
int32_t zScriptEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                       xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zScriptKind;
