// The rendering kit's immediate-mode 2D drawing: primitives whose vertices are already in
// the pixels of the camera in update, with a screen depth, a reciprocal camera depth (for
// perspective-correct texturing and fog), a colour and texture coordinates.
#pragma once

#include "host/gfx/hostRwTypes.h"

enum RwPrimitiveType {
    rwPRIMTYPENAPRIMTYPE = 0,
    rwPRIMTYPELINELIST = 1,
    rwPRIMTYPEPOLYLINE = 2,
    rwPRIMTYPETRILIST = 3,
    rwPRIMTYPETRISTRIP = 4,
    rwPRIMTYPETRIFAN = 5,
    rwPRIMTYPEPOINTLIST = 6,
};

typedef RwUInt16 RwImVertexIndex;

struct RwIm2DVertex {
    RwReal x, y;            // pixels; (0, 0) is the top-left corner of the raster
    RwReal z;               // screen depth, from the near to the far screen depth
    RwReal rhw;             // 1 / camera depth
    RwUInt32 emissiveColor; // packed alpha, red, green, blue from the top byte
    RwReal u, v;
};

inline void RwIm2DVertexSetScreenX(RwIm2DVertex* v, RwReal x) {
    v->x = x;
}
inline void RwIm2DVertexSetScreenY(RwIm2DVertex* v, RwReal y) {
    v->y = y;
}
inline void RwIm2DVertexSetScreenZ(RwIm2DVertex* v, RwReal z) {
    v->z = z;
}
inline void RwIm2DVertexSetRecipCameraZ(RwIm2DVertex* v, RwReal recipZ) {
    v->rhw = recipZ;
}
inline void RwIm2DVertexSetCameraZ(RwIm2DVertex*, RwReal) {}
inline void RwIm2DVertexSetU(RwIm2DVertex* v, RwReal u, RwReal) {
    v->u = u;
}
inline void RwIm2DVertexSetV(RwIm2DVertex* v, RwReal tv, RwReal) {
    v->v = tv;
}
inline void RwIm2DVertexSetIntRGBA(RwIm2DVertex* v, RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a) {
    v->emissiveColor = RwRGBAPack(r, g, b, a);
}
inline RwReal RwIm2DVertexGetScreenX(const RwIm2DVertex* v) {
    return v->x;
}
inline RwReal RwIm2DVertexGetScreenY(const RwIm2DVertex* v) {
    return v->y;
}

// The depth values of the near and far clip planes in screen depth.
RwReal RwIm2DGetNearScreenZ();
RwReal RwIm2DGetFarScreenZ();

// Each returns non-zero when drawn; nothing is drawn without a camera in update.
RwBool RwIm2DRenderPrimitive(RwPrimitiveType type, RwIm2DVertex* vertices, RwInt32 numVertices);
// Indices past the vertex count draw nothing.
RwBool RwIm2DRenderIndexedPrimitive(RwPrimitiveType type, RwIm2DVertex* vertices,
                                    RwInt32 numVertices, RwImVertexIndex* indices,
                                    RwInt32 numIndices);
RwBool RwIm2DRenderTriangle(RwIm2DVertex* vertices, RwInt32 numVertices, RwInt32 a, RwInt32 b,
                            RwInt32 c);
RwBool RwIm2DRenderLine(RwIm2DVertex* vertices, RwInt32 numVertices, RwInt32 a, RwInt32 b);

// Calls tri(i, j, k), line(i, j) or point(i) with positions 0..count-1 of a primitive's
// vertices, in drawing order. Strip triangles keep one winding.
template <typename Tri, typename Line, typename Point>
void hostAssemblePrimitive(RwPrimitiveType type, RwInt32 count, Tri tri, Line line, Point point) {
    switch (type) {
    case rwPRIMTYPELINELIST:
        for (RwInt32 i = 0; i + 1 < count; i += 2)
            line(i, i + 1);
        break;
    case rwPRIMTYPEPOLYLINE:
        for (RwInt32 i = 0; i + 1 < count; i++)
            line(i, i + 1);
        break;
    case rwPRIMTYPETRILIST:
        for (RwInt32 i = 0; i + 2 < count; i += 3)
            tri(i, i + 1, i + 2);
        break;
    case rwPRIMTYPETRISTRIP:
        for (RwInt32 i = 0; i + 2 < count; i++) {
            if (i & 1)
                tri(i + 1, i, i + 2);
            else
                tri(i, i + 1, i + 2);
        }
        break;
    case rwPRIMTYPETRIFAN:
        for (RwInt32 i = 1; i + 1 < count; i++)
            tri(0, i, i + 1);
        break;
    case rwPRIMTYPEPOINTLIST:
        for (RwInt32 i = 0; i < count; i++)
            point(i);
        break;
    default:
        break;
    }
}
