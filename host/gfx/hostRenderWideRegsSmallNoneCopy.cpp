// The small triangles' runs for no texture, copied, on the 512-bit instruction set: the other half
// of hostRenderWideRegsNoneCopy.cpp's set, compiled apart so neither unit holds all of it (see
// hostRenderWideSet.inl).
#include "host/gfx/hostRenderDraw.h"

#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define QV27_SMALL_BOX_REGS 1
#define QV27_WIDE_TEX TEX_NONE
#define QV27_WIDE_BLEND spanContext::BLEND_COPY
#define QV27_WIDE_TABLE kWideRegsNoneCopy
#define QV27_WIDE_SMALL kWideRegsSmallNoneCopy
#define QV27_WIDE_PART QV27_WIDE_PART_SMALL
#include "host/gfx/hostRenderWideSet.inl"
