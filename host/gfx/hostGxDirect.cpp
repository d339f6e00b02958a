/*
 * Draws textured quads into a software embedded frame buffer, then copies that buffer out to a
 * display frame buffer. The viewport fixes the buffer's current size and row stride, and the
 * display copy reads that same region. A texture is decoded to RGBA once, by the texture decoder,
 * when it is loaded. Each quad samples the loaded texture at the nearest texel and adds it into
 * the buffer. The copy fills the display buffer and can then clear the embedded buffer to the
 * copy-clear colour.
 */
#include "host/gfx/hostGxDirect.h"

#include "host/gfx/hostGxTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The embedded frame buffer is memory of the graphics chip, not of the program.
constexpr uint32_t EFB_MAX_W = 640;
constexpr uint32_t EFB_MAX_H = 576;
// Sized for the largest viewport, 640 x 576 at 4 bytes a pixel (1,474,560 bytes). Rows are packed
// at the current sWidth, not at EFB_MAX_W.
uint8_t sEfb[EFB_MAX_W * EFB_MAX_H * 4];
uint32_t sWidth = EFB_MAX_W, sHeight = 480;
uint8_t sClear[4] = {0, 0, 0, 255};

std::vector<uint8_t> sTexture; // decoded RGBA
uint32_t sTexW = 0, sTexH = 0;
hostGxDirectQuadObserver sObserver = nullptr;

} // namespace

void hostGxDirectSetViewport(uint32_t width, uint32_t height) {
    sWidth = std::min(width, EFB_MAX_W);
    sHeight = std::min(height, EFB_MAX_H);
}

void hostGxDirectSetCopyClear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    sClear[0] = r;
    sClear[1] = g;
    sClear[2] = b;
    sClear[3] = a;
}

bool hostGxDirectLoadTexture(const uint8_t* texels, uint32_t format, uint32_t width,
                             uint32_t height) {
    // Cleared first, so a rejected load leaves no texture and later quads draw nothing until a
    // load succeeds.
    sTexW = sTexH = 0;
    if (!texels || !hostGxTexFormatKnown(format) || hostGxTexPaletteEntries(format) != 0 ||
        width == 0 || height == 0 || width > 1024 || height > 1024)
        return false;
    sTexture.resize(size_t(width) * height * 4);
    // Palette format 0 and a null palette are passed because every paletted format was rejected
    // above.
    hostGxTexDecode(format, 0, width, height, texels, nullptr, sTexture.data());
    sTexW = width;
    sTexH = height;
    return true;
}

void hostGxDirectQuad(int x0, int y0, int x1, int y1, float s0, float t0, float s1, float t1) {
    // The observer is told before the empty-texture and empty-rectangle checks, so it also sees
    // quads that draw nothing.
    if (sObserver)
        sObserver(x0, y0, x1, y1, s0, t0);
    if (sTexW == 0 || x1 <= x0 || y1 <= y0)
        return;
    // Texture units per pixel; each pixel samples at its centre (+0.5). For example, x0 = 0, x1 =
    // 4, s0 = 0, s1 = 1 and an 8-texel width give ds = 0.25, so x = 1 samples s = 0.375, texel 3.
    const float ds = (s1 - s0) / float(x1 - x0), dt = (t1 - t0) / float(y1 - y0);
    // Rows and columns are clipped to the viewport; texel indices are clamped, so coordinates
    // outside 0..1 repeat the edge texel.
    for (int y = std::max(y0, 0); y < std::min(y1, int(sHeight)); y++) {
        const float t = t0 + (float(y - y0) + 0.5f) * dt;
        const int ty = std::clamp(int(std::floor(t * float(sTexH))), 0, int(sTexH) - 1);
        uint8_t* row = sEfb + size_t(y) * sWidth * 4;
        for (int x = std::max(x0, 0); x < std::min(x1, int(sWidth)); x++) {
            const float s = s0 + (float(x - x0) + 0.5f) * ds;
            const int tx = std::clamp(int(std::floor(s * float(sTexW))), 0, int(sTexW) - 1);
            const uint8_t* texel = &sTexture[(size_t(ty) * sTexW + size_t(tx)) * 4];
            uint8_t* px = row + size_t(x) * 4;
            // Additive and saturating: 200 + 100 stores 255. The buffer's alpha byte is never
            // touched.
            for (int c = 0; c < 3; c++)
                px[c] = uint8_t(std::min(255, px[c] + texel[c]));
        }
    }
}

void hostGxDirectCopyDisp(VIFrameBuffer* xfb, bool clear) {
    if (xfb && xfb->pixels) {
        // Only the overlap of the two sizes is copied. The display buffer's rows are xfb->width
        // pixels apart, the embedded buffer's sWidth pixels apart.
        const uint32_t w = std::min(sWidth, xfb->width), h = std::min(sHeight, xfb->height);
        for (uint32_t y = 0; y < h; y++) {
            uint8_t* out = xfb->pixels + size_t(y) * xfb->width * 4;
            std::memcpy(out, sEfb + size_t(y) * sWidth * 4, size_t(w) * 4);
            for (uint32_t x = 0; x < w; x++)
                out[x * 4 + 3] = 255; // the display has no alpha
        }
    }
    // Clears every pixel of the current viewport, whether or not a display buffer was given.
    if (clear)
        for (size_t i = 0; i < size_t(sWidth) * sHeight; i++)
            std::memcpy(sEfb + i * 4, sClear, 4);
}

void hostGxDirectSetQuadObserver(hostGxDirectQuadObserver fn) {
    sObserver = fn;
}
