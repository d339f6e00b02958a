// The drawing of a band's run of recorded triangles (hostRenderDrawRowsBatch), built for each
// instruction set beside that set's triangle set-up (hostRenderRaster.inl).
#pragma once

#include "host/gfx/hostRenderDraw.h"

#include <cstddef>
#include <cstdint>

namespace hostRenderDraw {

// Recorded triangles (corners 3 i to 3 i + 2 of `verts`), each drawn with its flat colour
// flats[i] on rows from[i] to to[i] only, with the calling thread's states.
using rowsFn = void (*)(const hostRenderVertex* verts, const float (*flats)[4],
                        const int32_t* from, const int32_t* to, size_t count);
extern const rowsFn kRasterBaseRows;
#if QV27_WIDE_RUNS
extern const rowsFn kRasterWideRows; // 256-bit vectors
extern const rowsFn kRasterRegsRows; // the 512-bit instruction set (x86-64-v4)
#endif

} // namespace hostRenderDraw
