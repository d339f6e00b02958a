// Function generators: square waves that announce each rising edge with True and each
// falling edge with False. The period and the high time can ramp between three values
// over set times, after which the generator expires.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

// "logic:Function Generator" asset (big-endian, used in place); links follow the record.
struct xFunctionGeneratorAsset {
    xDynAsset dyn;
    // Period and high time at the start, at the end of the first ramp and at the end of
    // the second, seconds.
    be<float> period[3];
    be<float> highTime[3];
    // Ends of the first and second ramps, seconds since Start; the second also ends the
    // generator when its ramp is on.
    be<float> rampEnd[2];
    uint8_t firstRamp;
    uint8_t secondRamp;
    be<uint16_t> pad;
};
static_assert(sizeof(xFunctionGeneratorAsset) == 52);

struct xFunctionGenerator {
    xBase base;
    const xFunctionGeneratorAsset* asset;
    uint8_t running;
    // 1 high, 0 low.
    uint8_t output;
    // The period and high time come from Override Frequency rather than the ramps.
    uint8_t override;
    float period;
    float highTime;
    float time;
    float lastRise;
    float lastFall;

    // The per-frame step of an enabled generator: advances the time, follows the ramps and
    // sends one True or False per edge passed, in order, so a long frame yields every edge
    // it covers. Expires at the end of the second ramp when that ramp is on.
    void Update(float dt);
};

// Scene creation of a "logic:Function Generator" asset: idle, output low, events through
// FunctionGeneratorEventWrapper, links at byte 52. An asset too short for its record makes
// an idle generator without links that never starts.
void xFunctionGenerator_Init(xBase& object, xAssetView view);

// Enable, Disable, Reset and Stop (stops), Start (from the start values, time 0, output
// low), Override Frequency (period = param[0], high time = param[1]) and Reset Frequency.
int32_t FunctionGeneratorEventWrapper(xBase* from, xBase* to, uint32_t event, const float* param,
                                      xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xFunctionGeneratorKind;
