// Scripts: timed lists of events sent as the script's clock passes their times.
#pragma once

#include "core/util/xAssetView.h"

#include "core/base/xBase.h"

#include <cstdint>

struct _zScript {
    xBase base;
    const void* asset;
    // The next timed event to consider.
    const void* next;
    // 1 running, 0 stopped.
    uint8_t state;
    float clock;
    // The clock advances by the frame time divided by this.
    float scaleFactor;
};

// Scene creation of a "SCRP" asset. Its links follow its timed events, which come with the
// script module; until then it has none.
inline void zScriptInit(_zScript* script, xAssetView asset) {
    xBaseInit(&script->base, asset.at<xBaseAsset>(0));
    script->asset = asset.at<xBaseAsset>(0);
    script->base.linkCount = 0;
}

// Sends the events of the window [start, end); 0 when it stopped at an event at or after
// the end of the window, 1 otherwise.
inline int zScriptExecuteEvents(_zScript*, float, float) {
    return 1;
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zScriptKind;
