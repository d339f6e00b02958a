// The graphics library's own drawing, without the rendering kit: what the disc-error screen
// draws with, also before the kit has a render mode. An embedded frame buffer of the frame's
// size, cleared to the copy-clear colour; quads whose texture replaces the colour, added into
// it (blending one, one: a glyph's intensity lights its pixels); and the display copy into an
// external frame buffer, which clears the embedded one behind it.
#pragma once

#include "host/video/hostVideo.h"

#include <cstdint>

// The viewport: the full frame, width x height pixels (at most 640 x 576; larger is cut).
void hostGxDirectSetViewport(uint32_t width, uint32_t height);
// The colour the display copy clears to.
void hostGxDirectSetCopyClear(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The texture quads draw with: `texels` in one of the graphics library's texture formats
// (host/gfx/hostGxTexture.h, formats without a palette), width x height texels, sampled at
// the nearest texel and clamped at the edges. The texels must stay until the next call.
// False (and no texture) for an unknown or palette format.
bool hostGxDirectLoadTexture(const uint8_t* texels, uint32_t format, uint32_t width,
                             uint32_t height);
// One quad from (x0, y0) to (x1, y1) in pixels (right and bottom edges excluded), texture
// coordinates from (s0, t0) to (s1, t1) in units of the texture's size.
void hostGxDirectQuad(int x0, int y0, int x1, int y1, float s0, float t0, float s1, float t1);
// The display copy: the embedded frame buffer into `xfb` (the smaller of the two sizes),
// then, with `clear`, the embedded one cleared to the copy-clear colour.
void hostGxDirectCopyDisp(VIFrameBuffer* xfb, bool clear);

// Tests: told of every quad drawn (null: no one).
typedef void (*hostGxDirectQuadObserver)(int x0, int y0, int x1, int y1, float s0, float t0);
void hostGxDirectSetQuadObserver(hostGxDirectQuadObserver fn);
