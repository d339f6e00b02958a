/*
 * Turns 2D immediate-mode calls into the renderer's triangles, lines and points, converting each
 * vertex with toScreen every time it is used. All four public calls funnel into draw, which needs
 * a camera in update, a vertex array and a positive count; single triangles and lines are wrapped
 * as three- or two-entry index lists. A four-vertex strip with every index in range goes out as
 * one quad. Anything else goes through hostAssemblePrimitive, skipping each primitive that uses an
 * index outside the vertex array.
 */
#include "host/gfx/hostRwIm2D.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderFullQuad.h"
#include "host/gfx/hostRwCamera.h"

#include <cmath>

namespace {

hostRenderVertex toScreen(const RwIm2DVertex& in) {
    hostRenderVertex v;
    v.x = in.x;
    v.y = in.y;
    v.z = in.z;
    // A non-positive, infinite or NaN rhw is drawn without perspective, with q of 1 and fog
    // distance 0; rhw 0.5 gives q 0.5 and fog distance 2.
    bool perspective = in.rhw > 0.0f && std::isfinite(in.rhw);
    v.q = perspective ? in.rhw : 1.0f;
    // Alpha is the top byte, and channels stay on the 0..255 scale: 0x80FF0000 gives alpha 128,
    // red 255, and green and blue 0.
    v.r = static_cast<float>((in.emissiveColor >> 16) & 0xff);
    v.g = static_cast<float>((in.emissiveColor >> 8) & 0xff);
    v.b = static_cast<float>(in.emissiveColor & 0xff);
    v.a = static_cast<float>(in.emissiveColor >> 24);
    v.u = in.u;
    v.v = in.v;
    v.fogDistance = perspective ? 1.0f / in.rhw : 0.0f;
    return v;
}

RwBool draw(const char* caller, RwPrimitiveType type, const RwIm2DVertex* vertices,
            RwInt32 numVertices, const RwImVertexIndex* indices, RwInt32 count) {
    if (!hostRwDrawingCamera(caller) || !vertices || numVertices <= 0 || count <= 0)
        return 0;
    auto at = [&](RwInt32 i, const RwIm2DVertex*& out) {
        // Without indices the position is the vertex number itself; either way it must lie in
        // 0..numVertices-1.
        RwInt32 k = indices ? indices[i] : i;
        if (k < 0 || k >= numVertices)
            return false;
        out = &vertices[k];
        return true;
    };
    // A quad (the screen's boxes and images) goes as one, so that one over the whole screen
    // can be settled without stepping its pixels.
    if (type == rwPRIMTYPETRISTRIP && count == 4) {
        hostRenderVertex quad[4];
        bool whole = true;
        // One bad index sends the whole strip to the per-triangle path, where only the triangles
        // that use it are dropped.
        for (RwInt32 i = 0; i < 4 && whole; i++) {
            const RwIm2DVertex* v;
            whole = at(i, v);
            if (whole)
                quad[i] = toScreen(*v);
        }
        if (whole) {
            hostRenderQuadStrip(quad);
            return 1;
        }
    }
    hostAssemblePrimitive(
        type, count,
        [&](RwInt32 a, RwInt32 b, RwInt32 c) {
            const RwIm2DVertex *va, *vb, *vc;
            if (at(a, va) && at(b, vb) && at(c, vc))
                hostRenderTriangle(toScreen(*va), toScreen(*vb), toScreen(*vc));
        },
        [&](RwInt32 a, RwInt32 b) {
            const RwIm2DVertex *va, *vb;
            if (at(a, va) && at(b, vb))
                hostRenderLine(toScreen(*va), toScreen(*vb));
        },
        [&](RwInt32 a) {
            const RwIm2DVertex* va;
            if (at(a, va))
                hostRenderPoint(toScreen(*va));
        });
    return 1;
}

} // namespace

RwReal RwIm2DGetNearScreenZ() {
    return 0.0f;
}

RwReal RwIm2DGetFarScreenZ() {
    return 1.0f;
}

RwBool RwIm2DRenderPrimitive(RwPrimitiveType type, RwIm2DVertex* vertices, RwInt32 numVertices) {
    return draw("RwIm2DRenderPrimitive", type, vertices, numVertices, nullptr, numVertices);
}

RwBool RwIm2DRenderIndexedPrimitive(RwPrimitiveType type, RwIm2DVertex* vertices,
                                    RwInt32 numVertices, RwImVertexIndex* indices,
                                    RwInt32 numIndices) {
    // Null indices are refused rather than drawn as an unindexed primitive.
    if (!indices)
        return 0;
    return draw("RwIm2DRenderIndexedPrimitive", type, vertices, numVertices, indices, numIndices);
}

RwBool RwIm2DRenderTriangle(RwIm2DVertex* vertices, RwInt32 numVertices, RwInt32 a, RwInt32 b,
                            RwInt32 c) {
    // Values above 0xffff would wrap in the 16-bit index type and pick another vertex, so they are
    // refused before narrowing.
    if (a < 0 || b < 0 || c < 0 || a > 0xffff || b > 0xffff || c > 0xffff)
        return 0;
    RwImVertexIndex idx[3] = {static_cast<RwImVertexIndex>(a), static_cast<RwImVertexIndex>(b),
                              static_cast<RwImVertexIndex>(c)};
    return draw("RwIm2DRenderTriangle", rwPRIMTYPETRILIST, vertices, numVertices, idx, 3);
}

RwBool RwIm2DRenderLine(RwIm2DVertex* vertices, RwInt32 numVertices, RwInt32 a, RwInt32 b) {
    if (a < 0 || b < 0 || a > 0xffff || b > 0xffff)
        return 0;
    RwImVertexIndex idx[2] = {static_cast<RwImVertexIndex>(a), static_cast<RwImVertexIndex>(b)};
    return draw("RwIm2DRenderLine", rwPRIMTYPELINELIST, vertices, numVertices, idx, 2);
}
