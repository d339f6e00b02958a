#pragma once
// Random values and textures for the renderer's tests, from a fixed seed, so that a failing
// case draws again the same.

#include "host/gfx/hostRwRaster.h"

#include <cstdint>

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

} // namespace qv27test
