/*
 * Keeps a dictionary as a growable array of texture pointers in the order they were added,
 * together with each texture's back-pointer to its dictionary. Add and remove keep the array and
 * that back-pointer consistent. Stream reading parses the texture-dictionary chunk the stream was
 * positioned at, and checks each native texture's size, format, mip count and data length. Each
 * texture's top level is decoded into a new raster before the texture is added. Any texture that
 * fails destroys the whole dictionary, so no partial dictionary is returned.
 */
#include "host/gfx/hostRwTexDict.h"

#include "host/gfx/hostRwEngine.h"

#include <cstring>

namespace {

constexpr RwUInt32 kMaxSide = 4096;

// The kit's raster format that stands for a console texture format.
RwInt32 rasterFormat(RwUInt32 format, RwUInt32 paletteFormat) {
    // Any format not listed falls back to 8888.
    switch (format) {
    case HOST_GX_TF_I4:
    case HOST_GX_TF_I8:
        return rwRASTERFORMATLUM8;
    case HOST_GX_TF_RGB565:
    case HOST_GX_TF_CMPR:
        return rwRASTERFORMAT565;
    case HOST_GX_TF_RGB5A3:
        return rwRASTERFORMAT1555;
    case HOST_GX_TF_C4:
    case HOST_GX_TF_C8:
    case HOST_GX_TF_C14X2:
        // Palette formats combine the index depth (PAL4 for C4, PAL8 for C8 and C14X2) with the
        // palette's colour layout; an unrecognised palette format gives 4444.
        return (format == HOST_GX_TF_C4 ? rwRASTERFORMATPAL4 : rwRASTERFORMATPAL8) |
               (paletteFormat == HOST_GX_TL_RGB565   ? rwRASTERFORMAT565
                : paletteFormat == HOST_GX_TL_RGB5A3 ? rwRASTERFORMAT1555
                                                     : rwRASTERFORMAT4444);
    case HOST_GX_TF_IA4:
    case HOST_GX_TF_IA8:
        return rwRASTERFORMAT4444;
    default:
        return rwRASTERFORMAT8888;
    }
}

} // namespace

RwTexDictionary* RwTexDictionaryCreate() {
    // Zeroed memory means no textures and a null array, which RwRealloc later grows.
    RwTexDictionary* d = static_cast<RwTexDictionary*>(RwCalloc(1, sizeof(RwTexDictionary), 0));
    if (!d)
        hostRwErrorRaise(E_RW_NOMEM);
    return d;
}

RwBool RwTexDictionaryDestroy(RwTexDictionary* dict) {
    if (!dict)
        return 0;
    while (dict->numTextures > 0) {
        // Taking textures from the end means the memmove in RwTexDictionaryRemoveTexture moves
        // nothing.
        RwTexture* t = dict->textures[dict->numTextures - 1];
        RwTexDictionaryRemoveTexture(t);
        RwTextureDestroy(t);
    }
    RwFree(dict->textures);
    RwFree(dict);
    return 1;
}

RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* dict, RwTexture* texture) {
    if (!dict || !texture)
        return nullptr;
    // A texture moved from another dictionary, or re-added to this one, is taken out first, so it
    // is never listed twice and ends up last.
    if (texture->dict)
        RwTexDictionaryRemoveTexture(texture);
    const size_t n = static_cast<size_t>(dict->numTextures) + 1;
    RwTexture** list =
        static_cast<RwTexture**>(RwRealloc(dict->textures, n * sizeof(RwTexture*), 0));
    if (!list)
        return nullptr;
    list[n - 1] = texture;
    dict->textures = list;
    dict->numTextures = static_cast<RwInt32>(n);
    texture->dict = dict;
    return texture;
}

RwTexture* RwTexDictionaryRemoveTexture(RwTexture* texture) {
    RwTexDictionary* dict = static_cast<RwTexDictionary*>(texture->dict);
    if (!dict)
        return texture;
    for (RwInt32 i = 0; i < dict->numTextures; i++) {
        if (dict->textures[i] != texture)
            continue;
        // Closes the gap and keeps the order. Example: [a, b, c] minus b moves one pointer, giving
        // [a, c] and a count of 2. The array is not shrunk.
        std::memmove(&dict->textures[i], &dict->textures[i + 1],
                     static_cast<size_t>(dict->numTextures - i - 1) * sizeof(RwTexture*));
        dict->numTextures--;
        break;
    }
    texture->dict = nullptr;
    return texture;
}

RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* dict, const char* name) {
    // Returns the first exact, case-sensitive match in add order, or null for a null dictionary.
    for (RwInt32 i = 0; dict && i < dict->numTextures; i++)
        if (std::strcmp(dict->textures[i]->name, name) == 0)
            return dict->textures[i];
    return nullptr;
}

RwTexDictionary* RwTexDictionaryForAllTextures(RwTexDictionary* dict, RwTextureCallBack callBack,
                                               void* data) {
    for (RwInt32 i = 0; i < dict->numTextures;) {
        RwTexture* t = dict->textures[i];
        if (!callBack(t, data))
            break;
        // The callback may take the texture out; only move on when it is still there.
        if (i < dict->numTextures && dict->textures[i] == t)
            i++;
    }
    return dict;
}

RwTexDictionary* RwTexDictionaryStreamRead(RwStream* stream) {
    if (!stream)
        return nullptr;
    // The caller must first have found the dictionary chunk with RwStreamFindChunk, since this
    // takes the payload recorded then.
    hostChunkCursor dc = hostRwStreamTakeChunk(stream);
    hostChunkCursor s = dc.chunk(rwID_STRUCT);
    const RwUInt32 count = s.u16();
    s.u16();
    if (!s.ok || !dc.ok)
        return nullptr;
    RwTexDictionary* dict = RwTexDictionaryCreate();
    if (!dict)
        return nullptr;
    for (RwUInt32 i = 0; i < count; i++) {
        hostChunkCursor tc = dc.chunk(rwID_TEXTURENATIVE);
        hostChunkCursor ts = tc.chunk(rwID_STRUCT);
        const RwUInt32 filterAddressing = ts.u32();
        char name[rwTEXTUREBASENAMELENGTH] = {}, mask[rwTEXTUREBASENAMELENGTH] = {};
        ts.bytes(name, sizeof(name));
        ts.bytes(mask, sizeof(mask));
        // Forces termination when a fixed-size field uses every byte.
        name[sizeof(name) - 1] = mask[sizeof(mask) - 1] = 0;
        const RwUInt32 w = ts.u32();
        const RwUInt32 h = ts.u32();
        const RwUInt32 format = ts.u32();
        const RwUInt32 paletteFormat = ts.u32();
        const RwUInt32 mips = ts.u32();
        // The extension's content is discarded, but the chunk must be present and fit, or tc goes
        // bad.
        tc.chunk(rwID_EXTENSION);
        const RwUInt32 entries = hostGxTexPaletteEntries(format);
        const bool sizeOk = w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide;
        const bool formatOk = hostGxTexFormatKnown(format) &&
                              (entries == 0 || hostGxTexPaletteFormatKnown(paletteFormat));
        const bool mipsOk = sizeOk && mips >= 1 && mips <= hostGxTexMaxMips(w, h);
        const RwUInt8* palette = nullptr;
        const RwUInt8* texels = nullptr;
        if (ts.ok && sizeOk && formatOk && mipsOk) {
            // 64-bit sums keep large sizes from wrapping before they are compared with what is
            // left. Example: 16384 entries need 32768 palette bytes.
            const uint64_t paletteBytes = uint64_t{entries} * 2;
            const uint64_t texelBytes = hostGxTexDataSize(format, w, h, mips);
            if (paletteBytes + texelBytes <= ts.left()) {
                palette = entries ? ts.view(static_cast<RwUInt32>(paletteBytes)) : nullptr;
                texels = ts.view(static_cast<RwUInt32>(texelBytes));
            }
        }
        // A cursor failure has already raised E_RW_READ. E_RW_BADDATA is raised only when the
        // reads fitted but the values did not.
        if (!ts.ok || !tc.ok || !texels) {
            if (ts.ok && tc.ok)
                hostRwErrorRaise(E_RW_BADDATA);
            RwTexDictionaryDestroy(dict);
            return nullptr;
        }
        RwRaster* r =
            RwRasterCreate(static_cast<RwInt32>(w), static_cast<RwInt32>(h), hostGxTexDepth(format),
                           rwRASTERTYPETEXTURE | rasterFormat(format, paletteFormat) |
                               (mips > 1 ? rwRASTERFORMATMIPMAP : 0));
        RwTexture* t = r ? RwTextureCreate(r) : nullptr;
        if (!t) {
            RwRasterDestroy(r);
            RwTexDictionaryDestroy(dict);
            hostRwErrorRaise(E_RW_NOMEM);
            return nullptr;
        }
        // Only the top level is drawn; the smaller ones were checked to be there.
        hostGxTexDecode(format, paletteFormat, w, h, texels, palette, r->pixels);
        r->gcnFormat = format;
        r->hasAlpha = 0;
        // hasAlpha is set when any decoded top-level pixel has an alpha byte below 255. Example: a
        // 2 x 2 texture with one pixel at alpha 128 gives 1.
        for (size_t p = 0; p < size_t{w} * h; p++)
            if (r->pixels[p * 4 + 3] != 255)
                r->hasAlpha = 1;
        RwTextureSetName(t, name);
        RwTextureSetMaskName(t, mask);
        t->filterAddressing = filterAddressing;
        RwTexDictionaryAddTexture(dict, t);
    }
    return dict;
}
