// Curve assets ("CRV "): equally spaced samples of one value over time, evaluated clamped,
// repeated or ping-ponged. The record is used in place as it lies in its pack; its samples
// are read through the view of its bytes, so a curve whose count does not fit them reads
// nothing outside.
#pragma once

#include "core/util/xAssetView.h"

#include <cstdint>

// The head of the record; `count` floats follow it, the first at time 0.
struct xCurveAsset {
    be<uint32_t> type;    // not read by the evaluation
    be<uint32_t> mode;    // 0 clamp, 1 repeat, 2 ping-pong; any other value repeats
    be<float> step;       // time between two samples
    be<uint32_t> count;   // number of samples
    be<uint32_t> samples; // the file's value means nothing; the samples follow the head
};
static_assert(sizeof(xCurveAsset) == 20, "a curve asset's head is 20 bytes");

enum : uint32_t { XCURVE_CLAMP = 0, XCURVE_REPEAT = 1, XCURVE_PINGPONG = 2 };

// The record at the start of the bytes when its head and all its samples fit them, else
// null.
const xCurveAsset* xCurveAssetCheck(xAssetView curve);

// The curve's value at time t. The curve spans 0 .. step * (count - 1). Clamp holds t in
// that span; repeat wraps it into one period; ping-pong runs every other period backward.
// Between two samples the value is blended linearly. A curve without a span (one sample,
// or a step that is not positive) gives its first sample, one without samples or whose
// samples do not fit its bytes gives 0.
float xCurveAssetEvaluate(xAssetView curve, float t);
