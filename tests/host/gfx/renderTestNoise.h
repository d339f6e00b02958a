#pragma once
// Random values and textures for the renderer's tests, from a fixed seed, so that a failing
// case draws again the same.

#include "host/gfx/hostRwRaster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv27test {

struct noiseLcg {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    float in(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 8) / 16777216.0f;
    }
    int pick(int n) { return static_cast<int>((next() >> 8) % static_cast<uint32_t>(n)); }
};

// A w x h texture of random bytes; some texels opaque, some fully transparent, as real
// textures have.
inline RwRaster* noiseTexture(noiseLcg& rnd, int w, int h) {
    RwRaster* r = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < w * h * 4; i++)
        p[i] = static_cast<uint8_t>(rnd.next() >> 24);
    for (int i = 0; i < w * h; i++)
        if (rnd.pick(3) == 0)
            p[i * 4 + 3] = rnd.pick(2) ? 255 : 0;
    RwRasterUnlock(r);
    return r;
}

// A target's colour bytes followed by its depth bytes, the two rasters destroyed.
inline std::vector<uint8_t> takeTargetBytes(RwRaster* colour, RwRaster* depth) {
    const size_t n = static_cast<size_t>(colour->width) * colour->height * 4;
    std::vector<uint8_t> out(colour->pixels, colour->pixels + n);
    out.insert(out.end(), depth->pixels, depth->pixels + n);
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    return out;
}

// How many bytes of two pictures differ (bytes one has beyond the other count too); `first`
// is the first that differs, or a's size.
inline size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                             size_t& first) {
    size_t differ = 0;
    first = a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) {
            differ++;
            first = std::min(first, i);
        }
    return differ + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

} // namespace qv27test
