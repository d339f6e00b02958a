// hostRenderWideExact.cpp's rows again for processors that also have the 512-bit instruction
// set's 32 registers, on the same 256-bit operations. The renderer is built without fusing
// (-ffp-contract=off), so every product is rounded as the baseline rounds it.
#include "host/gfx/hostRenderDraw.h"
#include "host/gfx/hostRenderRooms.h"

#define QV27_WIDE __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define QV27_EXACT_TABLE kWideRegsExact
// The rows of one texel row pair (hostRenderWidePairRows.inl) also take 512-bit registers here.
#define QV27_WIDE_ZMM 1
#include "host/gfx/hostRenderWideExact.inl"
