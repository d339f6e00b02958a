/*
 * Images hold 32-bit RGBA pixel arrays in pixel memory shared with rasters. A caller creates the
 * record, allocates its pixels, and then copies a whole picture from a raster or into one. Each
 * copy first flushes recorded drawing so the raster's pixels are current. Destroying an image
 * frees its pixels and its record.
 */
#include "host/gfx/hostRwImage.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwEngine.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr RwInt32 MAX_IMAGE_SIDE = 4096;

// Both pixel arrays must exist, the raster must not be a depth buffer, and the sizes must match.
// The copies then move width x height x 4 bytes; for example, 64 x 32 is 8192 bytes.
bool samePicture(const RwImage* image, const RwRaster* raster) {
    return image != nullptr && raster != nullptr && image->cpPixels != nullptr &&
           raster->pixels != nullptr && raster->cType != rwRASTERTYPEZBUFFER &&
           image->width == raster->width && image->height == raster->height;
}
} // namespace

RwImage* RwImageCreate(RwInt32 width, RwInt32 height, RwInt32 depth) {
    // A 0 x 0 image is accepted, but RwImageAllocatePixels gives it no pixels and returns null.
    if (width < 0 || height < 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || depth != 32)
        return nullptr;
    RwImage* image = static_cast<RwImage*>(RwMalloc(sizeof(RwImage), 0));
    if (image == nullptr)
        return nullptr;
    *image = RwImage{};
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->stride = width * 4;
    return image;
}

RwBool RwImageDestroy(RwImage* image) {
    if (image == nullptr)
        return 0;
    hostRwPixelsFree(image->cpPixels);
    RwFree(image);
    return 1;
}

RwImage* RwImageAllocatePixels(RwImage* image) {
    if (image == nullptr)
        return nullptr;
    // Existing pixels are kept, so calling this again does not reallocate.
    if (image->cpPixels == nullptr && image->width > 0 && image->height > 0)
        image->cpPixels =
            hostRwPixelsAlloc(image, static_cast<size_t>(image->width) * image->height * 4);
    return image->cpPixels != nullptr ? image : nullptr;
}

RwImage* RwImageSetFromRaster(RwImage* image, RwRaster* raster) {
    if (!samePicture(image, raster))
        return nullptr;
    // Drawing still recorded may write the raster.
    hostRenderFlush();
    std::memcpy(image->cpPixels, raster->pixels,
                static_cast<size_t>(image->width) * image->height * 4);
    return image;
}

RwRaster* RwRasterSetFromImage(RwRaster* raster, RwImage* image) {
    if (!samePicture(image, raster))
        return nullptr;
    hostRenderFlush();
    std::memcpy(raster->pixels, image->cpPixels,
                static_cast<size_t>(image->width) * image->height * 4);
    // The alpha flag is recomputed from the copied pixels. Bytes 3, 7, 11 and so on are alpha, and
    // the first one that is not 255 sets the flag.
    raster->hasAlpha = 0;
    for (size_t i = 3; i < static_cast<size_t>(image->width) * image->height * 4; i += 4)
        if (image->cpPixels[i] != 255) {
            raster->hasAlpha = 1;
            break;
        }
    return raster;
}
