// hostRenderWideLinearAlpha.cpp's runs again for processors that also have the 512-bit
// instruction set's 32 registers, on the same 256-bit operations (fewer values go through
// memory); the small triangles use its sixteen lanes. That set has fused multiply-adds: the
// renderer is built without fusing (-ffp-contract=off), so every product is rounded as the
// baseline rounds it.
#include "host/gfx/hostRenderDraw.h"

#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define QV27_SMALL_BOX_REGS 1
#define QV27_WIDE_TEX TEX_LINEAR
#define QV27_WIDE_BLEND spanContext::BLEND_ALPHA
#define QV27_WIDE_TABLE kWideRegsLinearAlpha
#define QV27_WIDE_SMALL kWideRegsSmallLinearAlpha
#define QV27_WIDE_PART QV27_WIDE_PART_RUNS
#include "host/gfx/hostRenderWideSet.inl"
