#include "core/math/xCurveAsset.h"

#include <cmath>

namespace {

constexpr uint32_t kSamples = sizeof(xCurveAsset);

float sample(xAssetView v, uint32_t i) {
    return v.f32(kSamples + 4 * uint64_t(i));
}

} // namespace

const xCurveAsset* xCurveAssetCheck(xAssetView curve) {
    const xCurveAsset* c = curve.at<xCurveAsset>(0);
    if (c == nullptr || !curve.fits(kSamples, 4, c->count))
        return nullptr;
    return c;
}

float xCurveAssetEvaluate(xAssetView curve, float t) {
    const xCurveAsset* c = xCurveAssetCheck(curve);
    if (c == nullptr || c->count == 0)
        return 0.0f;
    const uint32_t count = c->count;
    const float step = c->step;
    // count - 1 as a signed number, as the span has always been computed.
    const float total = step * float(int32_t(count - 1));
    if (count == 1 || !(step > 0.0f) || !(total > 0.0f))
        return sample(curve, 0);

    if (c->mode == XCURVE_CLAMP) {
        if (t > total)
            t = total;
        if (t < 0.0f)
            t = 0.0f;
    } else {
        // n whole periods lie below t.
        float n = std::trunc(t / total);
        if (t < 0.0f)
            n -= 1.0f;
        t -= n * total;
        if (c->mode == XCURVE_PINGPONG && std::fmod(n, 2.0f) != 0.0f)
            t = total - t;
    }

    float q = t / step;
    if (!(q >= 0.0f))
        q = 0.0f;
    // At the end of the span (or past it by rounding) the last sample holds alone: there
    // is no sample after it to blend with.
    if (q >= float(count - 1))
        return sample(curve, count - 1);
    const uint32_t i = uint32_t(q);
    const float f = (t - float(i) * step) / step;
    return (1.0f - f) * sample(curve, i) + f * sample(curve, i + 1);
}
