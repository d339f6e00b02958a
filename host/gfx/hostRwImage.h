// The rendering kit's images: pixel arrays in main memory, used to move a raster's picture
// into a raster of another format. Images here are 32-bit, RGBA, rows top to bottom.
#pragma once

#include "host/gfx/hostRwRaster.h"

struct RwImage {
    RwInt32 flags;
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth;
    RwInt32 stride;
    RwUInt8* cpPixels; // null until allocated
    RwRGBA* palette;   // not used: images are 32-bit
};

// A record without pixels; null for a size outside 0..4096 or a depth other than 32.
RwImage* RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth);
RwBool RwImageDestroy(RwImage* image);
RwImage* RwImageAllocatePixels(RwImage* image);
// The raster's picture into the image (sizes must match); null when they do not.
RwImage* RwImageSetFromRaster(RwImage* image, RwRaster* raster);
// The image's picture into the raster (sizes must match). A palettised raster holds its
// pixels as RGBA here like any other colour raster, so it draws as its image looked.
RwRaster* RwRasterSetFromImage(RwRaster* raster, RwImage* image);
