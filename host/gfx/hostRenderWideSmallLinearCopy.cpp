// The small triangles' runs for a bilinear-filtered texture, copied, on 256-bit integer vectors:
// the other half of hostRenderWideLinearCopy.cpp's set, compiled apart so neither unit holds all
// of it (see hostRenderWideSet.inl).
#include "host/gfx/hostRenderDraw.h"

#define QV27_WIDE __attribute__((target("avx2")))
#define QV27_SMALL_BOX_REGS 0
#define QV27_WIDE_TEX TEX_LINEAR
#define QV27_WIDE_BLEND spanContext::BLEND_COPY
#define QV27_WIDE_TABLE kWide256LinearCopy
#define QV27_WIDE_SMALL kWide256SmallLinearCopy
#define QV27_WIDE_PART QV27_WIDE_PART_SMALL
#include "host/gfx/hostRenderWideSet.inl"
