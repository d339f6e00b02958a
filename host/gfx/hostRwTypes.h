// The rendering kit's basic types: numbers, vectors, colours, boxes, spheres and the
// 4 x 4 matrix layout (three axis rows and a position row, each three floats and a word)
// that the engine's own matrices share.
#pragma once

#include <cstdint>

typedef float RwReal;
typedef int32_t RwInt32;
typedef uint32_t RwUInt32;
typedef int16_t RwInt16;
typedef uint16_t RwUInt16;
typedef uint8_t RwUInt8;
typedef int32_t RwBool;

struct RwV2d {
    RwReal x, y;
};

struct RwV3d {
    RwReal x, y, z;
};

struct RwRGBA {
    RwUInt8 red, green, blue, alpha;
};

struct RwRGBAReal {
    RwReal red, green, blue, alpha;
};

struct RwTexCoords {
    RwReal u, v;
};

struct RwRect {
    RwInt32 x, y, w, h;
};

// Upper corner first, then the lower one.
struct RwBBox {
    RwV3d sup;
    RwV3d inf;
};

struct RwSphere {
    RwV3d center;
    RwReal radius;
};

// A point p maps to p.x * right + p.y * up + p.z * at + pos. The flags word says what is
// known about the matrix (see rwMATRIX* below); the other three words mean nothing.
struct RwMatrixTag {
    RwV3d right;
    RwUInt32 flags;
    RwV3d up;
    RwUInt32 pad1;
    RwV3d at;
    RwUInt32 pad2;
    RwV3d pos;
    RwUInt32 pad3;
};
typedef RwMatrixTag RwMatrix;
static_assert(sizeof(RwMatrix) == 64, "the kit's matrix is 64 bytes");

enum RwMatrixFlag : RwUInt32 {
    rwMATRIXTYPENORMAL = 0x00000001,
    rwMATRIXTYPEORTHOGONAL = 0x00000002,
    rwMATRIXTYPEORTHONORMAL = 0x00000003,
    rwMATRIXTYPEMASK = 0x00000003,
    rwMATRIXINTERNALIDENTITY = 0x00020000,
};

// How a new transform combines with a matrix or frame that already has one.
enum RwOpCombineType {
    rwCOMBINEREPLACE = 0,
    rwCOMBINEPRECONCAT = 1,
    rwCOMBINEPOSTCONCAT = 2,
};

// Packs a colour as one word, alpha in the top byte: the kit's vertex colour layout.
inline RwUInt32 RwRGBAPack(RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a) {
    return (static_cast<RwUInt32>(a) << 24) | (static_cast<RwUInt32>(r) << 16) |
           (static_cast<RwUInt32>(g) << 8) | b;
}
