// The renderer's runs eight pixels at a time for no texture, blended by alpha, for processors
// with 256-bit integer vectors (see hostRenderWideSet.inl): the same operations as the
// four-pixel groups on twice the lanes, so the same pixels. A register of eight pixels' 16-bit
// channels holds pixels 0, 1 and 4, 5 (or 2, 3 and 6, 7): each 128-bit half works as a
// four-pixel group's register does, and packing the two registers gives the eight pixels'
// bytes in order. The instruction set is named on the functions that use it, not given for
// the whole unit: a function the compiler keeps out of line from a shared header or the
// standard library is then built for the baseline, and whichever copy of it the linker keeps
// runs anywhere.
#include "host/gfx/hostRenderDraw.h"

#define QV27_WIDE __attribute__((target("avx2")))
#define QV27_SMALL_BOX_REGS 0
#define QV27_WIDE_TEX TEX_NONE
#define QV27_WIDE_BLEND spanContext::BLEND_ALPHA
#define QV27_WIDE_TABLE kWide256NoneAlpha
#define QV27_WIDE_SMALL kWide256SmallNoneAlpha
#define QV27_WIDE_PART QV27_WIDE_PART_RUNS
#include "host/gfx/hostRenderWideSet.inl"
