// The renderer's triangle set-up for processors with the 512-bit instruction set's level
// (x86-64-v4; see hostRenderRaster.inl).
#include "host/gfx/hostRenderDraw.h"
#include "host/gfx/hostRenderRows.h"

#if QV27_WIDE_RUNS
#define QV27_RASTER_SET 2
#define QV27_RASTER_TARGET __attribute__((target("arch=x86-64-v4")))
#define QV27_RASTER_TABLE kRasterRegs
#include "host/gfx/hostRenderRaster.inl"
#endif
