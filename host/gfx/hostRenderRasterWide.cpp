// The renderer's triangle set-up for processors with 256-bit integer vectors (see
// hostRenderRaster.inl).
#include "host/gfx/hostRenderDraw.h"
#include "host/gfx/hostRenderRows.h"

#if QV27_WIDE_RUNS
#define QV27_RASTER_SET 1
#define QV27_RASTER_TARGET __attribute__((target("avx2")))
#define QV27_RASTER_TABLE kRasterWide
#include "host/gfx/hostRenderRaster.inl"
#endif
