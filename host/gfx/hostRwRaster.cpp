/*
 * Manages rasters and textures. Raster records come from RwMalloc; pixel memory is calloc'd behind
 * a header. Blocks whose record lies in the console's memory are also linked on a held list, which
 * a power-on hook frees along with the count of those rasters. Textures wrap a raster with a
 * reference count, fixed-length names, and filter and addressing packed into one word. The read
 * callback and mipmapping switches are file-wide settings.
 */
#include "host/gfx/hostRwRaster.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwTexDict.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr RwInt32 MAX_RASTER_SIDE = 4096;

RwTextureCallBackRead sReadCallBack = nullptr;
RwBool sMipmapping = 0;
RwBool sAutoMipmapping = 0;

// Used when the caller passes no depth. A depth buffer is 32. The palette bits are checked before
// the pixel format, so PAL8|8888 (0x2500) gives 8. Default, 8888 and 888 give 32.
RwInt32 depthOfFormat(RwInt32 format, RwInt32 type) {
    if (type == rwRASTERTYPEZBUFFER)
        return 32;
    if (format & rwRASTERFORMATPAL4)
        return 4;
    if (format & rwRASTERFORMATPAL8)
        return 8;
    switch (format & rwRASTERFORMATPIXELFORMATMASK) {
    case rwRASTERFORMAT1555:
    case rwRASTERFORMAT565:
    case rwRASTERFORMAT4444:
        return 16;
    case rwRASTERFORMATLUM8:
        return 8;
    default:
        return 32;
    }
}

// At most 31 characters are copied and the rest of the 32-byte field is zeroed. A null source
// gives an empty name; a 40-character name keeps its first 31.
void copyName(char* dst, const char* src) {
    size_t n = 0;
    if (src)
        while (n < rwTEXTUREBASENAMELENGTH - 1 && src[n])
            n++;
    if (n)
        std::memcpy(dst, src, n);
    std::memset(dst + n, 0, rwTEXTUREBASENAMELENGTH - n);
}

int32_t sRastersAlive = 0;
int32_t sConsoleRastersAlive = 0; // of them, those whose records lie in the console's memory

// Pixel memory is the PC's, each block behind a header. A block whose raster or image record
// lies in the console's memory is also on the held list: a power-on lays that memory out anew
// and loses the record, the only thing that reaches the pixels, so it frees them there.
struct alignas(16) pixelBlock {
    // The links are used only while held is true.
    pixelBlock* prev;
    pixelBlock* next;
    size_t bytes;
    bool held;
};
pixelBlock* sHeld = nullptr;
// The byte total covers every live block, held or not.
size_t sPixelBytes = 0;

// Drawing is flushed only when there is something to free. Blocks that are not held are left
// alone. The console rasters are then dropped from the live count, since their records are gone.
void forgetConsoleRecords() {
    if (sHeld != nullptr)
        hostRenderFlush(); // recorded drawing may still read or write them
    while (sHeld != nullptr) {
        pixelBlock* b = sHeld;
        sHeld = b->next;
        sPixelBytes -= b->bytes;
        std::free(b);
    }
    sRastersAlive -= sConsoleRastersAlive;
    sConsoleRastersAlive = 0;
}
// The hook is registered during static initialisation.
const bool sPowerOnHooked = hostAddPowerOnHook(forgetConsoleRecords);

} // namespace

RwUInt8* hostRwPixelsAlloc(const void* record, size_t bytes) {
    // calloc zeroes both the header (null links) and the pixels.
    pixelBlock* b = static_cast<pixelBlock*>(std::calloc(sizeof(pixelBlock) + bytes, 1));
    if (b == nullptr)
        return nullptr;
    b->bytes = bytes;
    // Whether the block is held depends on where the owning record lies, not on where the pixels
    // lie.
    b->held = hostInConsoleMemory(record);
    if (b->held) {
        b->next = sHeld;
        if (sHeld != nullptr)
            sHeld->prev = b;
        sHeld = b;
    }
    sPixelBytes += bytes;
    // Callers get the address just past the header; hostRwPixelsFree steps back by one header to
    // find it.
    return reinterpret_cast<RwUInt8*>(b + 1);
}

void hostRwPixelsFree(void* pixels) {
    if (pixels == nullptr)
        return;
    pixelBlock* b = static_cast<pixelBlock*>(pixels) - 1;
    // A held block without a prev is the list head, so the head moves on.
    if (b->held) {
        if (b->prev != nullptr)
            b->prev->next = b->next;
        else
            sHeld = b->next;
        if (b->next != nullptr)
            b->next->prev = b->prev;
    }
    sPixelBytes -= b->bytes;
    std::free(b);
}

size_t hostRwPixelBytes() {
    return sPixelBytes;
}

RwRaster* RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags) {
    if (width < 0 || height < 0 || width > MAX_RASTER_SIDE || height > MAX_RASTER_SIDE)
        return nullptr;
    RwRaster* r = static_cast<RwRaster*>(RwMalloc(sizeof(RwRaster), 0));
    if (!r)
        return nullptr;
    *r = RwRaster{};
    RwInt32 type = flags & rwRASTERTYPEMASK;
    // Type takes the low 3 bits. Format bits 8-15 are stored shifted down in cFormat, and
    // RwRasterGetFormat shifts them back.
    RwInt32 format = flags & 0xff00;
    r->width = width;
    r->height = height;
    r->cType = static_cast<RwUInt8>(type);
    r->cFormat = static_cast<RwUInt8>(format >> 8);
    r->cFlags = static_cast<RwUInt8>(flags & rwRASTERDONTALLOCATE);
    // A positive depth is kept as given; otherwise it is derived from the format.
    r->depth = depth > 0 ? depth : depthOfFormat(format, type);
    // The stride is width x 4 whatever the depth, since pixels are RGBA or float; a width of 100
    // gives 400.
    r->stride = width * 4;
    // DONTALLOCATE or a zero side leaves pixels null, but the raster is still counted as live.
    if (!(flags & rwRASTERDONTALLOCATE) && width > 0 && height > 0) {
        size_t bytes = static_cast<size_t>(width) * height * 4;
        r->pixels = hostRwPixelsAlloc(r, bytes);
        if (!r->pixels) {
            RwFree(r);
            return nullptr;
        }
        // A depth buffer starts at 1.0 (far); calloc's zeros would read as near.
        if (type == rwRASTERTYPEZBUFFER) {
            float* z = reinterpret_cast<float*>(r->pixels);
            for (size_t i = 0; i < static_cast<size_t>(width) * height; i++)
                z[i] = 1.0f;
        }
    }
    sRastersAlive++;
    // Counting console rasters lets the power-on hook subtract them from the live count.
    if (hostInConsoleMemory(r))
        sConsoleRastersAlive++;
    return r;
}

int32_t hostRwRastersAlive() {
    return sRastersAlive;
}

RwBool RwRasterDestroy(RwRaster* raster) {
    if (!raster)
        return 0;
    // Recorded drawing may still read or write it.
    hostRenderFlush();
    hostRwPixelsFree(raster->pixels);
    if (hostInConsoleMemory(raster))
        sConsoleRastersAlive--;
    RwFree(raster);
    sRastersAlive--;
    return 1;
}

RwUInt8* RwRasterLock(RwRaster* raster, RwUInt8 level, RwInt32) {
    // Only level 0 can be locked, and the lock mode is ignored.
    if (!raster || level != 0 || !raster->pixels)
        return nullptr;
    // The flush means the caller reads and writes pixels that drawing has already finished with.
    hostRenderFlush();
    raster->cpPixels = raster->pixels;
    return raster->cpPixels;
}

RwRaster* RwRasterUnlock(RwRaster* raster) {
    if (!raster)
        return nullptr;
    // Unlocking does not check that the raster was locked.
    raster->cpPixels = nullptr;
    // What was written may have made the texture translucent.
    if (raster->pixels && raster->cType != rwRASTERTYPEZBUFFER) {
        raster->hasAlpha = 0;
        size_t n = static_cast<size_t>(raster->width) * raster->height;
        for (size_t i = 0; i < n; i++) {
            if (raster->pixels[i * 4 + 3] != 255) {
                raster->hasAlpha = 1;
                break;
            }
        }
    }
    return raster;
}

RwInt32 RwRasterGetWidth(const RwRaster* raster) {
    return raster->width;
}
RwInt32 RwRasterGetHeight(const RwRaster* raster) {
    return raster->height;
}
RwInt32 RwRasterGetDepth(const RwRaster* raster) {
    return raster->depth;
}
RwInt32 RwRasterGetStride(const RwRaster* raster) {
    return raster->stride;
}
RwInt32 RwRasterGetType(const RwRaster* raster) {
    return raster->cType;
}
RwInt32 RwRasterGetFormat(const RwRaster* raster) {
    return static_cast<RwInt32>(raster->cFormat) << 8;
}

// ---------------------------------------------------------------------------------------

RwTexture* RwTextureCreate(RwRaster* raster) {
    RwTexture* t = static_cast<RwTexture*>(RwMalloc(sizeof(RwTexture), 0));
    if (!t)
        return nullptr;
    *t = RwTexture{};
    t->raster = raster;
    t->refCount = 1;
    // The default is nearest filtering with wrap on U and V, packed as 0x1101.
    t->filterAddressing =
        rwFILTERNEAREST | (rwTEXTUREADDRESSWRAP << 8) | (rwTEXTUREADDRESSWRAP << 12);
    return t;
}

RwBool RwTextureDestroy(RwTexture* texture) {
    if (!texture)
        return 0;
    // Each call drops one reference; only the last one frees anything.
    if (--texture->refCount > 0)
        return 1;
    // The texture is removed from materials and its dictionary before its raster and record are
    // freed.
    hostRpMaterialForgetTexture(texture);
    RwTexDictionaryRemoveTexture(texture);
    RwRasterDestroy(texture->raster);
    RwFree(texture);
    return 1;
}

RwTexture* RwTextureAddRef(RwTexture* texture) {
    texture->refCount++;
    return texture;
}

RwTexture* RwTextureSetName(RwTexture* texture, const char* name) {
    copyName(texture->name, name);
    return texture;
}

RwTexture* RwTextureSetMaskName(RwTexture* texture, const char* maskName) {
    copyName(texture->mask, maskName);
    return texture;
}

const char* RwTextureGetName(const RwTexture* texture) {
    return texture->name;
}
const char* RwTextureGetMaskName(const RwTexture* texture) {
    return texture->mask;
}

// The previous raster is neither destroyed nor otherwise touched.
RwTexture* RwTextureSetRaster(RwTexture* texture, RwRaster* raster) {
    texture->raster = raster;
    return texture;
}
RwRaster* RwTextureGetRaster(const RwTexture* texture) {
    return texture->raster;
}

RwTexture* RwTextureSetFilterMode(RwTexture* texture, RwTextureFilterMode mode) {
    // Only the low byte changes, so the addressing bits survive.
    texture->filterAddressing = (texture->filterAddressing & ~0xffu) | (mode & 0xffu);
    return texture;
}
RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* texture) {
    return static_cast<RwTextureFilterMode>(texture->filterAddressing & 0xffu);
}

RwTexture* RwTextureSetAddressing(RwTexture* texture, RwTextureAddressMode mode) {
    // Sets U first, then V; the texture returned is the one V was set on.
    RwTextureSetAddressingU(texture, mode);
    return RwTextureSetAddressingV(texture, mode);
}
RwTexture* RwTextureSetAddressingU(RwTexture* texture, RwTextureAddressMode mode) {
    // Only the mode's low 4 bits are kept: clamp (3) puts 0x300 into bits 8-11.
    texture->filterAddressing = (texture->filterAddressing & ~0xf00u) | ((mode & 0xfu) << 8);
    return texture;
}
RwTexture* RwTextureSetAddressingV(RwTexture* texture, RwTextureAddressMode mode) {
    texture->filterAddressing = (texture->filterAddressing & ~0xf000u) | ((mode & 0xfu) << 12);
    return texture;
}
RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* texture) {
    return static_cast<RwTextureAddressMode>((texture->filterAddressing >> 8) & 0xfu);
}
RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* texture) {
    return static_cast<RwTextureAddressMode>((texture->filterAddressing >> 12) & 0xfu);
}

RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack) {
    sReadCallBack = callBack;
    return 1;
}

RwTextureCallBackRead RwTextureGetReadCallBack() {
    return sReadCallBack;
}

RwTexture* RwTextureRead(const char* name, const char* maskName) {
    // Returns null when no callback is set; otherwise it returns whatever the callback returns.
    return sReadCallBack ? sReadCallBack(name, maskName) : nullptr;
}

RwBool RwTextureSetMipmapping(RwBool enable) {
    // The mipmapping switches are only stored and reported back.
    sMipmapping = enable;
    return 1;
}
RwBool RwTextureGetMipmapping() {
    return sMipmapping;
}
RwBool RwTextureSetAutoMipmapping(RwBool enable) {
    sAutoMipmapping = enable;
    return 1;
}
RwBool RwTextureGetAutoMipmapping() {
    return sAutoMipmapping;
}

// Existing textures keep their settings; only the file-wide settings go back to their power-on
// values.
void hostRwTextureReset() {
    sReadCallBack = nullptr;
    sMipmapping = 0;
    sAutoMipmapping = 0;
}
