// The drawing of one frame: its brackets, the picture's position on the television, the
// frame buffer's write mask, scratch memory borrowed from the external frame buffer being
// filled, and the pipeline that draws atomics with animated texture coordinates.
#pragma once

#include <cstdint>

struct RxPipeline;

void iDrawBegin();
void iDrawEnd();
// Shifts the displayed picture by (x, y) frame buffers (PAL only): the video origin is
// (40 + x * FB_XRES, 23 + y * FB_YRES), clamped to 0..80 and 0..551.
void iDrawSetDisplayOffset(float x, float y);

// The write mask: the top byte masks alpha (0xFF not written, 0x00 written), the low 24
// bits colour (0 written, anything else not).
extern uint32_t lastSetFBMSK;
// Changes the bits of the write mask selected by `mask` and switches alpha and colour
// writes to match the parts of the mask it covered (a top byte other than 0x00 and 0xFF
// leaves alpha writes as they were).
void iDrawSetFBMSK(uint32_t bits, uint32_t mask, bool unused = false);

// The value iXFBalloc gives when the scratch memory is used up; not an address.
constexpr uintptr_t IXFB_EXHAUSTED = 0xBEEEEEEF;
// Starts handing out scratch memory from the external frame buffer being filled.
void iXFBreset();
// `size` bytes (rounded up to 32) of scratch memory, valid until the next frame is shown;
// IXFB_EXHAUSTED (as a pointer) when the FB_XRES x FB_YRES x 2 bytes are used up.
void* iXFBalloc(uint32_t size);

// The texture-coordinate animation that the UV-animation pipeline draws with; the effects
// code names these values xFXanimUVRotMat0, ...RotMat1, ...Trans and ...Scale. Start
// values (1, 0), (0, 1), (0, 0), (1, 1).
struct iFXanimUVValues {
    float rotMat0[2];
    float rotMat1[2];
    float trans[2];
    float scale[2];
};
extern iFXanimUVValues iFXanimUV;

// A pipeline that draws atomics with their texture coordinates moved by the
// UV animation: u' = rot0.x u + rot0.y v + trans.x + scale.x, and v' with
// rot1, trans.y and scale.y. Null when the kit cannot make one.
RxPipeline* iFXanimUVCreatePipe();
