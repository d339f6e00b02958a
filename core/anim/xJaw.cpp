#include "core/anim/xJaw.h"

#include "core/pack/xST.h"
#include "core/util/xAssetView.h"

#include <cmath>

namespace {

// Counts above this are taken as written in the other byte order.
constexpr uint32_t kMaxCount = 0xFFFF;

uint32_t swapped(uint32_t c) {
    return (c >> 24) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u) | (c << 24);
}

// The curve at `at` when its samples lie inside the asset, its count put in our byte order.
void* checkedCurve(const xAssetView& v, uint64_t at) {
    be<uint32_t>* count = v.at<be<uint32_t>>(at);
    if (count == nullptr)
        return nullptr;
    uint32_t c = count->get();
    const bool otherOrder = c > kMaxCount;
    if (otherOrder)
        c = swapped(c);
    if (c > kMaxCount || !v.fits(at + 4, 1, c))
        return nullptr;
    if (otherOrder)
        count->set(c);
    return count;
}

} // namespace

void* xJaw_FindData(uint32_t soundID) {
    const int assets = xSTAssetCountByType(XJAW_TYPE);
    for (int i = 0; i < assets; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(XJAW_TYPE, i, &size);
        const xAssetView v(data, size);
        const uint32_t n = v.u32(0);
        const xJawEntry* entries = v.array<xJawEntry>(4, n);
        // An entry table that does not fit is no table at all.
        if (entries == nullptr)
            continue;
        const uint64_t curves = 4 + uint64_t(n) * sizeof(xJawEntry);
        for (uint32_t e = 0; e < n; e++)
            if (entries[e].soundID.get() == soundID)
                return checkedCurve(v, curves + entries[e].offset.get());
    }
    return nullptr;
}

float xJaw_EvalData(void* curve, float time) {
    if (curve == nullptr)
        return 0.0f;
    be<uint32_t>* count = static_cast<be<uint32_t>*>(curve);
    uint32_t c = count->get();
    if (c > kMaxCount) {
        c = swapped(c);
        count->set(c);
    }
    const uint8_t* samples = reinterpret_cast<const uint8_t*>(count + 1);
    const float s = XJAW_RATE * time;
    const float i = std::floor(s);
    // Reckoned in floats: a time past the curve or not a number stays closed, and an empty
    // curve has no last sample to stop before.
    if (!(i >= 0.0f) || i >= float(int64_t(c) - 1))
        return 0.0f;
    const uint32_t k = uint32_t(i);
    const float f = s - i;
    return ((1.0f - f) * samples[k] + f * samples[k + 1]) / 255.0f;
}
