// drawExactRows' texel addressing and rows eight pixels at a time, and drawShadedRows' rows
// four at a time, for processors with 256-bit integer vectors (see hostRenderWideExact.inl).
// The instruction set is named on the functions that use it, not given for the whole unit, so
// a shared inline function kept out of line is built for the baseline.
#include "host/gfx/hostRenderDraw.h"

#define QV27_WIDE __attribute__((target("avx2")))
#define QV27_EXACT_TABLE kWide256Exact
#include "host/gfx/hostRenderWideExact.inl"
