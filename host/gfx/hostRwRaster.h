// The rendering kit's rasters (pixel arrays: camera colour buffers, depth buffers,
// textures) and textures (a raster with a name, a mask name, filtering and addressing).
//
// Whatever the raster's declared depth and console format, a colour raster holds its
// pixels here as RGBA, 4 bytes a pixel, rows top to bottom; a depth raster holds one
// float a pixel (0 near, 1 far). Pixel memory is the video hardware's and comes from the
// PC; the raster records come through the kit's memory functions.
#pragma once

#include "host/gfx/hostGxTexture.h"
#include "host/gfx/hostRwTypes.h"

#include <cstddef>

constexpr RwInt32 rwRASTERTYPENORMAL = 0x00;
constexpr RwInt32 rwRASTERTYPEZBUFFER = 0x01;
constexpr RwInt32 rwRASTERTYPECAMERA = 0x02;
constexpr RwInt32 rwRASTERTYPETEXTURE = 0x04;
constexpr RwInt32 rwRASTERTYPECAMERATEXTURE = 0x05;
constexpr RwInt32 rwRASTERTYPEMASK = 0x07;
constexpr RwInt32 rwRASTERDONTALLOCATE = 0x80;

constexpr RwInt32 rwRASTERFORMATDEFAULT = 0x0000;
constexpr RwInt32 rwRASTERFORMAT1555 = 0x0100;
constexpr RwInt32 rwRASTERFORMAT565 = 0x0200;
constexpr RwInt32 rwRASTERFORMAT4444 = 0x0300;
constexpr RwInt32 rwRASTERFORMATLUM8 = 0x0400;
constexpr RwInt32 rwRASTERFORMAT8888 = 0x0500;
constexpr RwInt32 rwRASTERFORMAT888 = 0x0600;
constexpr RwInt32 rwRASTERFORMATAUTOMIPMAP = 0x1000;
constexpr RwInt32 rwRASTERFORMATPAL8 = 0x2000;
constexpr RwInt32 rwRASTERFORMATPAL4 = 0x4000;
constexpr RwInt32 rwRASTERFORMATMIPMAP = 0x8000;
constexpr RwInt32 rwRASTERFORMATPIXELFORMATMASK = 0x0f00;

constexpr RwInt32 rwRASTERLOCKWRITE = 0x01;
constexpr RwInt32 rwRASTERLOCKREAD = 0x02;

struct RwRaster {
    RwRaster* parent;
    RwUInt8* cpPixels; // the pixels while locked
    RwUInt8* palette;
    RwInt32 width;
    RwInt32 height;
    RwInt32 depth; // declared colour depth in bits
    RwInt32 stride;
    RwInt16 nOffsetX;
    RwInt16 nOffsetY;
    RwUInt8 cType;
    RwUInt8 cFlags;
    RwUInt8 privateFlags;
    RwUInt8 cFormat; // the format bits above, shifted down by 8

    // Host side.
    RwUInt8* pixels;    // RGBA or float depth; null for a 0 x 0 or unallocated raster
    RwUInt32 gcnFormat; // the console texture format the data came in
    RwBool hasAlpha;    // some pixel is not opaque: texture alpha takes part in drawing
};

// Width and height from 0 to 4096.
RwRaster* RwRasterCreate(RwInt32 width, RwInt32 height, RwInt32 depth, RwInt32 flags);
RwBool RwRasterDestroy(RwRaster* raster);
// Host side: the rasters created and not destroyed yet. A power-on loses those whose
// records lay in the console's memory and frees their pixels.
int32_t hostRwRastersAlive();
// Host side: pixel memory (zeroed) for a raster's or an image's record, and its release; null
// when the PC has none. The pixels of a record in the console's memory are freed at the next
// power-on if nothing freed them before. hostRwPixelBytes: the pixel bytes held now.
RwUInt8* hostRwPixelsAlloc(const void* record, size_t bytes);
void hostRwPixelsFree(void* pixels);
size_t hostRwPixelBytes();
RwUInt8* RwRasterLock(RwRaster* raster, RwUInt8 level, RwInt32 lockMode);
RwRaster* RwRasterUnlock(RwRaster* raster);
RwInt32 RwRasterGetWidth(const RwRaster* raster);
RwInt32 RwRasterGetHeight(const RwRaster* raster);
RwInt32 RwRasterGetDepth(const RwRaster* raster);
RwInt32 RwRasterGetStride(const RwRaster* raster);
RwInt32 RwRasterGetType(const RwRaster* raster);
RwInt32 RwRasterGetFormat(const RwRaster* raster);

// ---------------------------------------------------------------------------------------

constexpr int rwTEXTUREBASENAMELENGTH = 32;

enum RwTextureFilterMode : RwUInt32 {
    rwFILTERNAFILTERMODE = 0,
    rwFILTERNEAREST = 1,
    rwFILTERLINEAR = 2,
    rwFILTERMIPNEAREST = 3,
    rwFILTERMIPLINEAR = 4,
    rwFILTERLINEARMIPNEAREST = 5,
    rwFILTERLINEARMIPLINEAR = 6,
};

enum RwTextureAddressMode : RwUInt32 {
    rwTEXTUREADDRESSNATEXTUREADDRESS = 0,
    rwTEXTUREADDRESSWRAP = 1,
    rwTEXTUREADDRESSMIRROR = 2,
    rwTEXTUREADDRESSCLAMP = 3,
    rwTEXTUREADDRESSBORDER = 4,
};

struct RwTexture {
    RwRaster* raster;
    void* dict;
    char name[rwTEXTUREBASENAMELENGTH];
    char mask[rwTEXTUREBASENAMELENGTH];
    // Low byte: filter mode; bits 8-11: U addressing; bits 12-15: V addressing.
    RwUInt32 filterAddressing;
    RwInt32 refCount;
};

// Finds a texture by name and mask name for the kit; null when there is none.
typedef RwTexture* (*RwTextureCallBackRead)(const char* name, const char* maskName);

RwTexture* RwTextureCreate(RwRaster* raster);
// Drops one reference; the last one destroys the texture and its raster.
RwBool RwTextureDestroy(RwTexture* texture);
RwTexture* RwTextureAddRef(RwTexture* texture);
// Names longer than 31 characters are cut; the name fields always end in a NUL.
RwTexture* RwTextureSetName(RwTexture* texture, const char* name);
RwTexture* RwTextureSetMaskName(RwTexture* texture, const char* maskName);
const char* RwTextureGetName(const RwTexture* texture);
const char* RwTextureGetMaskName(const RwTexture* texture);
RwTexture* RwTextureSetRaster(RwTexture* texture, RwRaster* raster);
RwRaster* RwTextureGetRaster(const RwTexture* texture);
RwTexture* RwTextureSetFilterMode(RwTexture* texture, RwTextureFilterMode mode);
RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* texture);
RwTexture* RwTextureSetAddressing(RwTexture* texture, RwTextureAddressMode mode);
RwTexture* RwTextureSetAddressingU(RwTexture* texture, RwTextureAddressMode mode);
RwTexture* RwTextureSetAddressingV(RwTexture* texture, RwTextureAddressMode mode);
RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* texture);
RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* texture);

// The read callback through which the kit finds textures by name.
RwBool RwTextureSetReadCallBack(RwTextureCallBackRead callBack);
RwTextureCallBackRead RwTextureGetReadCallBack();
// Asks the read callback; null when there is none or it finds nothing.
RwTexture* RwTextureRead(const char* name, const char* maskName);

RwBool RwTextureSetMipmapping(RwBool enable);
RwBool RwTextureGetMipmapping();
RwBool RwTextureSetAutoMipmapping(RwBool enable);
RwBool RwTextureGetAutoMipmapping();

// Power-on state of the texture settings (no callback, mipmapping off).
void hostRwTextureReset();
