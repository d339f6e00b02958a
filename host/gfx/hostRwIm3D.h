// The rendering kit's immediate-mode 3D drawing: a batch of vertices is transformed once
// (object to world by a matrix, then into the camera in update), drawn as one or more
// primitives, and ended. Primitives are clipped to the camera's view volume.
#pragma once

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwIm2D.h"

#include <cstddef>

// The kit's 36-byte vertex: position, normal, colour (packed alpha, red, green, blue
// from the top byte) and texture coordinates.
struct RwIm3DVertex {
    RwV3d objVertex;
    RwV3d objNormal;
    RwUInt32 color;
    RwReal u, v;
};
static_assert(sizeof(RwIm3DVertex) == 36, "the kit's immediate-mode 3D vertex is 36 bytes");

enum RwIm3DTransformFlags : RwUInt32 {
    rwIM3D_VERTEXUV = 0x01,   // use the texture coordinates
    rwIM3D_ALLOPAQUE = 0x02,  // every vertex is opaque (a hint)
    rwIM3D_NOCLIP = 0x04,     // nothing needs clipping (a hint; clipping still happens)
    rwIM3D_VERTEXXYZ = 0x08,  // use the positions
    rwIM3D_VERTEXRGBA = 0x10, // use the colours; without it vertices are opaque white
};

inline void RwIm3DVertexSetPos(RwIm3DVertex* v, RwReal x, RwReal y, RwReal z) {
    v->objVertex = {x, y, z};
}
inline void RwIm3DVertexSetNormal(RwIm3DVertex* v, RwReal x, RwReal y, RwReal z) {
    v->objNormal = {x, y, z};
}
inline void RwIm3DVertexSetRGBA(RwIm3DVertex* v, RwUInt8 r, RwUInt8 g, RwUInt8 b, RwUInt8 a) {
    v->color = RwRGBAPack(r, g, b, a);
}
inline void RwIm3DVertexSetU(RwIm3DVertex* v, RwReal u) {
    v->u = u;
}
inline void RwIm3DVertexSetV(RwIm3DVertex* v, RwReal tv) {
    v->v = tv;
}
inline RwV3d* RwIm3DVertexGetPos(RwIm3DVertex* v) {
    return &v->objVertex;
}

// Starts a batch; `ltm` null means the identity. Returns `vertices`, or null without a
// camera in update or with more than 65535 vertices. The vertices are read when the batch is
// drawn: they stay as they are until RwIm3DEnd.
void* RwIm3DTransform(RwIm3DVertex* vertices, RwUInt32 numVertices, RwMatrix* ltm, RwUInt32 flags);
RwBool RwIm3DRenderPrimitive(RwPrimitiveType type);
// Indices past the batch's vertex count draw nothing.
RwBool RwIm3DRenderIndexedPrimitive(RwPrimitiveType type, RwImVertexIndex* indices,
                                    RwInt32 numIndices);
RwBool RwIm3DRenderTriangle(RwInt32 a, RwInt32 b, RwInt32 c);
RwBool RwIm3DRenderLine(RwInt32 a, RwInt32 b);
RwBool RwIm3DEnd();

// ---------------------------------------------------------------------------------------
// Host side.

// A vertex in camera space: x along the camera's right axis, y up, z forward; colour 0 to
// 255.
struct hostCamVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};
struct RwCamera;
// Clips the triangle to the camera's view volume and draws what is left with the render
// states as they are.
void hostRwDrawCameraTriangle(const RwCamera* cam, const hostCamVertex& a, const hostCamVertex& b,
                              const hostCamVertex& c);

// What drawing many vertices into one camera needs of it, read once: the view volume and
// the mapping to the screen. Projecting and classifying through it gives the very values
// hostRwDrawCameraTriangle works with.
struct hostCamProjection {
    bool parallel;
    float nearPlane, farPlane;
    float windowX, windowY;
    float halfW, halfH;
    bool depthRange;  // the far plane lies beyond the near one
    float depthSpan;  // far - near
    float depthScale; // far / (far - near)
};
// A camera without a frame buffer maps everything onto the screen's top-left corner.
void hostRwCamProjectionSet(hostCamProjection& proj, const RwCamera* cam);
// The planes of the view volume a camera-space vertex lies outside of, one bit each
// (near, far, right, left, top, bottom from bit 0); 0 inside them all. A vertex with a
// NaN coordinate lies outside the planes that test it. (Inline: a model's every vertex
// goes through it.)
inline RwUInt32 hostRwCamOutcode(const hostCamProjection& proj, const hostCamVertex& v) {
    // The same distances as the clipper's: a plane is passed when its distance is >= 0.
    const float sx = proj.parallel ? proj.windowX : v.z * proj.windowX;
    const float sy = proj.parallel ? proj.windowY : v.z * proj.windowY;
    RwUInt32 code = 0;
    code |= !(v.z - proj.nearPlane >= 0.0f) ? 0x01u : 0u;
    code |= !(proj.farPlane - v.z >= 0.0f) ? 0x02u : 0u;
    code |= !(sx - v.x >= 0.0f) ? 0x04u : 0u;
    code |= !(sx + v.x >= 0.0f) ? 0x08u : 0u;
    code |= !(sy - v.y >= 0.0f) ? 0x10u : 0u;
    code |= !(sy + v.y >= 0.0f) ? 0x20u : 0u;
    return code;
}
// The vertex on the screen (meaningful for a vertex inside the near plane).
inline hostRenderVertex hostRwCamProject(const hostCamProjection& proj, const hostCamVertex& c) {
    const float halfW = proj.halfW, halfH = proj.halfH;
    const float n = proj.nearPlane;
    hostRenderVertex v;
    if (proj.parallel) {
        v.q = 1.0f;
        v.x = halfW - c.x * halfW / proj.windowX;
        v.y = halfH - c.y * halfH / proj.windowY;
        v.z = proj.depthRange ? (c.z - n) / proj.depthSpan : 0.0f;
    } else {
        v.q = 1.0f / c.z;
        // The camera's right axis shows towards the left of the screen.
        v.x = halfW - c.x * v.q * halfW / proj.windowX;
        v.y = halfH - c.y * v.q * halfH / proj.windowY;
        v.z = proj.depthRange ? proj.depthScale * (1.0f - n * v.q) : 0.0f;
    }
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    v.a = c.a;
    v.u = c.u;
    v.v = c.v;
    v.fogDistance = c.z;
    return v;
}
// What hostRwDrawCameraTriangle does for a camera read into `proj`, drawn with the states
// set on `out`, the triangles given to `out` instead of drawn (hostRenderTriangleTo).
struct hostRenderOutput;
void hostRwDrawCameraTriangleTo(hostRenderOutput& out, const hostCamProjection& proj, const hostCamVertex& a,
                                const hostCamVertex& b, const hostCamVertex& c);

// The draw-call log: while on, every immediate-mode 3D call is recorded, so tests can see
// how drawing was batched. Off by default, and then it costs nothing.
enum hostIm3DCallKind : RwUInt8 {
    HOST_IM3D_TRANSFORM,
    HOST_IM3D_RENDER,         // RwIm3DRenderPrimitive
    HOST_IM3D_RENDER_INDEXED, // RwIm3DRenderIndexedPrimitive
    HOST_IM3D_END,
};
struct hostIm3DCall {
    hostIm3DCallKind kind;
    bool ok;                 // what the call returned (non-null, or true)
    RwPrimitiveType type;    // the primitive of a render call
    RwUInt32 vertices;       // a transform's vertex count
    RwInt32 indices;         // an indexed render's index count
    RwUInt32 transformFlags; // a transform's flags
    RwUInt32 color;          // a transform's first vertex colour (packed), 0 without one
};
// Starting the log clears it.
void hostIm3DLogStart();
void hostIm3DLogStop();
// The calls recorded since the log started.
const hostIm3DCall* hostIm3DLogCalls(size_t* count);
