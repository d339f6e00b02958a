/*
 * Runs square-wave generators frame by frame: Update advances the time since Start, takes the
 * period and high time from the ramps unless Override Frequency has set them, and sends each edge
 * passed to the generator itself as True or False. Creation leaves the generator idle, so nothing
 * happens before a Start event. Sending an edge can reach the generator's own callback and links,
 * so Update checks again after each one that it is still enabled and running.
 */
#include "core/logic/xFunctionGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/event/xEvent.h"
#include "core/logic/xLogic.h"
#include "core/save/xSerial.h"

namespace {

float lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

bool active(const xFunctionGenerator& g) {
    return xBaseIsEnabled(&g.base) && g.running;
}

// Period and high time from the ramps at the time since Start.
void followRamps(xFunctionGenerator& g) {
    const xFunctionGeneratorAsset& a = *g.asset;
    const float t = g.time;
    const float t1 = a.rampEnd[0];
    const float t2 = a.rampEnd[1];
    // The first ramp blends from the start values to the second ones over 0..t1 and holds them
    // after that; with t1 = 2 and periods 1 and 3, t = 0.5 gives 1.5.
    if (a.firstRamp) {
        if (t < t1) {
            g.period = lerp(a.period[0], a.period[1], t / t1);
            g.highTime = lerp(a.highTime[0], a.highTime[1], t / t1);
        } else {
            g.period = a.period[1];
            g.highTime = a.highTime[1];
        }
    }
    // Between t1 and t2 the second ramp continues from the first ramp's end values. Without the
    // first ramp it blends from the start values over 0..t2. With neither ramp on, the values set
    // by Start stay.
    if (a.secondRamp) {
        if (t >= t2) {
            g.period = a.period[2];
            g.highTime = a.highTime[2];
        } else if (a.firstRamp) {
            if (t > t1) {
                const float f = (t - t1) / (t2 - t1);
                g.period = lerp(a.period[1], a.period[2], f);
                g.highTime = lerp(a.highTime[1], a.highTime[2], f);
            }
        } else {
            g.period = lerp(a.period[0], a.period[2], t / t2);
            g.highTime = lerp(a.highTime[0], a.highTime[2], t / t2);
        }
    }
}

} // namespace

void xFunctionGenerator::Update(float dt) {
    if (asset == nullptr || !active(*this))
        return;
    time += dt;
    if (!override)
        followRamps(*this);

    // Each edge lies a whole phase after the one before it, so the wave does not drift. A
    // period that is not positive has no edges, and a cycle that float rounding cannot move
    // on (times far beyond the phase lengths) ends this update's edges.
    if (period > 0.0f) {
        for (;;) {
            const float low = period - highTime;
            // The rise is placed a whole low phase after the last fall, not at the current time.
            // With lastFall 0, period 1 and high time 0.25, a frame reaching time 1.0 rises at
            // 0.75, and since 1.0 - 0.75 is not above 0.25, no fall follows yet.
            if (output == 0 && time - lastFall > low) {
                output = 1;
                xLogicSendEvent(&base, &base, XEVENT_TRUE);
                if (!active(*this))
                    return;
                lastRise = lastFall + low;
            } else if (output == 1 && time - lastRise > highTime) {
                const float fall = lastRise + highTime;
                if (!(fall > lastFall))
                    break;
                output = 0;
                xLogicSendEvent(&base, &base, XEVENT_FALSE);
                if (!active(*this))
                    return;
                lastFall = fall;
            } else {
                break;
            }
        }
    }

    // This is checked after the edges, so the last frame's edges go out before Expired, and
    // clearing running makes Expired fire once.
    if (asset->secondRamp && time >= asset->rampEnd[1]) {
        xLogicSendEvent(&base, &base, XEVENT_EXPIRED);
        running = 0;
    }
}

void xFunctionGenerator_Init(xBase& object, xAssetView view) {
    xFunctionGenerator& g = reinterpret_cast<xFunctionGenerator&>(object);
    g.asset = view.at<xFunctionGeneratorAsset>(0);
    xDynAssetBaseInit(object, view, g.asset != nullptr ? sizeof(xFunctionGeneratorAsset) : 0);
    object.eventFunc = FunctionGeneratorEventWrapper;
    g.running = 0;
    g.output = 0;
    g.override = 0;
    g.period = g.highTime = g.time = g.lastRise = g.lastFall = 0.0f;
}

int32_t FunctionGeneratorEventWrapper(xBase*, xBase* to, uint32_t event, const float* param,
                                      xParamWidget, uint32_t) {
    xFunctionGenerator& g = *reinterpret_cast<xFunctionGenerator*>(to);
    switch (event) {
    case XEVENT_ENABLE:
        xBaseEnable(to);
        break;
    case XEVENT_DISABLE:
        xBaseDisable(to);
        break;
    case XEVENT_RESET:
    case XEVENT_STOP:
        g.running = 0;
        break;
    case XEVENT_START:
        // Without a record Start does nothing, so such a generator never runs.
        if (g.asset == nullptr)
            break;
        g.period = g.asset->period[0];
        g.highTime = g.asset->highTime[0];
        g.time = g.lastRise = g.lastFall = 0.0f;
        g.output = 0;
        g.override = 0;
        g.running = 1;
        break;
    case XEVENT_OVERRIDE_FREQUENCY:
        g.override = 1;
        if (param != nullptr) {
            g.period = param[0];
            g.highTime = param[1];
        }
        break;
    // The ramps take over again at the next Update; with neither ramp on, the overridden values
    // remain.
    case XEVENT_RESET_FREQUENCY:
        g.override = 0;
        break;
    default:
        break;
    }
    return 1;
}

const xBaseKind xFunctionGeneratorKind = {
    .name = "logic:Function Generator",
    .baseType = BT_FUNCTION_GENERATOR,
    .size = sizeof(xFunctionGenerator),
    .linksAt = sizeof(xFunctionGeneratorAsset),
    .init = xKindInit<xFunctionGenerator_Init>,
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<xFunctionGenerator>(b)->Update(dt); },
};
