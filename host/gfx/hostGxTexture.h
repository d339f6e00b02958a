// The console's texture formats: texels as the graphics hardware reads them, decoded here
// to RGBA for the software renderer.
//
// Texels lie in tiles ("blocks") of 32 bytes, left to right and then top to bottom; inside
// a block they run row by row. A level whose sides are not whole blocks is padded to whole
// blocks; the padding is never drawn. Every 16-bit value (texels and palette entries) is
// big-endian, as the hardware reads it.
//
//   format       bits  block   texel
//   0  I4          4   8 x 8   intensity (high nibble first); alpha = intensity
//   1  I8          8   8 x 4   intensity; alpha = intensity
//   2  IA4         8   8 x 4   alpha in the high nibble, intensity in the low one
//   3  IA8        16   4 x 4   alpha byte, then intensity byte
//   4  RGB565     16   4 x 4   opaque 5:6:5
//   5  RGB5A3     16   4 x 4   top bit set: opaque 5:5:5; clear: 3-bit alpha, 4:4:4
//   6  RGBA8      32   4 x 4   64 bytes: sixteen (A, R) pairs, then sixteen (G, B) pairs
//   8  C4          4   8 x 8   palette index (high nibble first), 16-entry palette
//   9  C8          8   8 x 4   palette index, 256-entry palette
//   10 C14X2      16   4 x 4   palette index in the low 14 bits, 16384-entry palette
//   14 CMPR        4   8 x 8   four 4 x 4 sub-blocks (top left, top right, bottom left,
//                              bottom right) of 8 bytes: colours c0 and c1 (RGB565), then
//                              a byte per row of 2-bit indices, leftmost texel in the top
//                              bits. c0 > c1: four colours, c0, c1, (2 c0 + c1) / 3 and
//                              (c0 + 2 c1) / 3; otherwise three, c0, c1, (c0 + c1) / 2, and
//                              index 3 is transparent black.
//
// Palette entries are 16 bits in one of three formats: 0 IA8, 1 RGB565, 2 RGB5A3. Fields
// of fewer than 8 bits widen by repeating their top bits (5 bits v: v << 3 | v >> 2).
#pragma once

#include "host/gfx/hostRwTypes.h"

#include <cstdint>

enum : RwUInt32 {
    HOST_GX_TF_I4 = 0,
    HOST_GX_TF_I8 = 1,
    HOST_GX_TF_IA4 = 2,
    HOST_GX_TF_IA8 = 3,
    HOST_GX_TF_RGB565 = 4,
    HOST_GX_TF_RGB5A3 = 5,
    HOST_GX_TF_RGBA8 = 6,
    HOST_GX_TF_C4 = 8,
    HOST_GX_TF_C8 = 9,
    HOST_GX_TF_C14X2 = 10,
    HOST_GX_TF_CMPR = 14,
};

enum : RwUInt32 {
    HOST_GX_TL_IA8 = 0,
    HOST_GX_TL_RGB565 = 1,
    HOST_GX_TL_RGB5A3 = 2,
};

// True for the formats in the table above.
bool hostGxTexFormatKnown(RwUInt32 format);
// Bits a texel of the format takes (0 for an unknown format).
RwInt32 hostGxTexDepth(RwUInt32 format);
// Palette entries a format indexes: 16, 256 or 16384; 0 for a format without a palette.
RwUInt32 hostGxTexPaletteEntries(RwUInt32 format);
bool hostGxTexPaletteFormatKnown(RwUInt32 paletteFormat);
// A block's size in texels and bytes (0s for an unknown format).
void hostGxTexBlock(RwUInt32 format, RwUInt32* blockWidth, RwUInt32* blockHeight,
                    RwUInt32* blockBytes);
// Bytes of one level of width x height texels, padded to whole blocks.
uint64_t hostGxTexLevelSize(RwUInt32 format, RwUInt32 width, RwUInt32 height);
// Bytes of `mips` levels, each half the size of the one before (at least 1 x 1).
uint64_t hostGxTexDataSize(RwUInt32 format, RwUInt32 width, RwUInt32 height, RwUInt32 mips);
// Levels a width x height texture can have: down to 1 x 1.
RwUInt32 hostGxTexMaxMips(RwUInt32 width, RwUInt32 height);

// Decodes one level into `rgba` (width x height x 4 bytes, rows top down). `texels` holds
// hostGxTexLevelSize bytes; `palette` (palette formats only) holds the format's palette
// entries, 2 bytes each. The caller has checked both sizes and the formats.
void hostGxTexDecode(RwUInt32 format, RwUInt32 paletteFormat, RwUInt32 width, RwUInt32 height,
                     const RwUInt8* texels, const RwUInt8* palette, RwUInt8* rgba);

// One 16-bit colour of the 5:6:5, 5A3 and IA8 layouts, as RGBA.
void hostGxDecodeRGB565(RwUInt16 v, RwUInt8 out[4]);
void hostGxDecodeRGB5A3(RwUInt16 v, RwUInt8 out[4]);
void hostGxDecodeIA8(RwUInt16 v, RwUInt8 out[4]);
