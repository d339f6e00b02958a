// The renderer's triangle set-up for the baseline instruction set (see hostRenderRaster.inl).
#include "host/gfx/hostRenderDraw.h"
#include "host/gfx/hostRenderRows.h"

#define QV27_RASTER_SET 0
#define QV27_RASTER_TARGET
#define QV27_RASTER_TABLE kRasterBase
#include "host/gfx/hostRenderRaster.inl"
