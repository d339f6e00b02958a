#include "host/gfx/hostRwIm3D.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwMatrix.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr RwUInt32 MAX_BATCH = 65535;
constexpr int MAX_CLIP_VERTS = 16;

std::vector<hostCamVertex> sBatch; // grows to the largest batch once
bool sOpen = false;

bool sLogOn = false;
std::vector<hostIm3DCall> sLog;

void logCall(const hostIm3DCall& call) {
    if (sLogOn)
        sLog.push_back(call);
}

hostCamVertex lerp(const hostCamVertex& a, const hostCamVertex& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// Signed distance to plane `p` of the view volume read into `proj` (inside when >= 0).
float planeDistance(const hostCamProjection& proj, const hostCamVertex& v, int p) {
    const float wx = proj.windowX, wy = proj.windowY;
    const float sx = proj.parallel ? wx : v.z * wx;
    const float sy = proj.parallel ? wy : v.z * wy;
    switch (p) {
    case 0:
        return v.z - proj.nearPlane;
    case 1:
        return proj.farPlane - v.z;
    case 2:
        return sx - v.x;
    case 3:
        return sx + v.x;
    case 4:
        return sy - v.y;
    default:
        return sy + v.y;
    }
}

template <class View> int clip(const View& cam, hostCamVertex* poly, int n, bool closed) {
    hostCamVertex tmp[MAX_CLIP_VERTS];
    for (int p = 0; p < 6 && n > 0; p++) {
        // A plane no vertex lies outside of leaves the polygon as it is.
        bool cut = false;
        for (int i = 0; i < n && !cut; i++)
            cut = !(planeDistance(cam, poly[i], p) >= 0.0f);
        if (!cut)
            continue;
        int m = 0;
        int edges = closed ? n : n - 1;
        for (int i = 0; i < edges; i++) {
            const hostCamVertex& a = poly[i];
            const hostCamVertex& b = poly[(i + 1) % n];
            float da = planeDistance(cam, a, p), db = planeDistance(cam, b, p);
            if (da >= 0.0f && m < MAX_CLIP_VERTS)
                tmp[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f) && m < MAX_CLIP_VERTS)
                tmp[m++] = lerp(a, b, da / (da - db));
            if (!closed && i == edges - 1 && db >= 0.0f && m < MAX_CLIP_VERTS)
                tmp[m++] = b;
        }
        for (int i = 0; i < m; i++)
            poly[i] = tmp[i];
        n = m;
    }
    return n;
}

bool cameraUsable(const RwCamera* cam) {
    return cam && cam->frameBuffer && cam->frameBuffer->width > 0 && cam->frameBuffer->height > 0 &&
           cam->viewWindow.x > 0.0f && cam->viewWindow.y > 0.0f;
}

} // namespace

void hostRwCamProjectionSet(hostCamProjection& proj, const RwCamera* cam) {
    const RwRaster* fb = cam->frameBuffer;
    proj.parallel = cam->projectionType == rwPARALLEL;
    proj.nearPlane = cam->nearPlane;
    proj.farPlane = cam->farPlane;
    proj.windowX = cam->viewWindow.x;
    proj.windowY = cam->viewWindow.y;
    proj.halfW = fb != nullptr ? static_cast<float>(fb->width) * 0.5f : 0.0f;
    proj.halfH = fb != nullptr ? static_cast<float>(fb->height) * 0.5f : 0.0f;
    proj.depthRange = proj.farPlane > proj.nearPlane;
    proj.depthSpan = proj.farPlane - proj.nearPlane;
    proj.depthScale = proj.farPlane / proj.depthSpan;
}

namespace {

// Clips a camera-space triangle to the view volume read into `proj` and hands what is left
// to `draw`, on the screen.
template <class Draw>
void drawCameraTriangle(const hostCamProjection& proj, const hostCamVertex& a,
                        const hostCamVertex& b, const hostCamVertex& c, Draw draw) {
    // A triangle inside every plane is drawn as it stands, without the copies of clipping.
    if ((hostRwCamOutcode(proj, a) | hostRwCamOutcode(proj, b) | hostRwCamOutcode(proj, c)) == 0) {
        draw(hostRwCamProject(proj, a), hostRwCamProject(proj, b), hostRwCamProject(proj, c));
        return;
    }
    hostCamVertex poly[MAX_CLIP_VERTS] = {a, b, c};
    int n = clip(proj, poly, 3, true);
    if (n < 3)
        return;
    hostRenderVertex first = hostRwCamProject(proj, poly[0]);
    for (int i = 1; i + 1 < n; i++)
        draw(first, hostRwCamProject(proj, poly[i]), hostRwCamProject(proj, poly[i + 1]));
}

} // namespace

void hostRwDrawCameraTriangleTo(hostRenderOutput& out, const hostCamProjection& proj, const hostCamVertex& a,
                                const hostCamVertex& b, const hostCamVertex& c) {
    drawCameraTriangle(proj, a, b, c,
                       [&out](const hostRenderVertex& v0, const hostRenderVertex& v1,
                              const hostRenderVertex& v2) { hostRenderTriangleTo(out, v0, v1, v2); });
}

void hostRwDrawCameraTriangle(const RwCamera* cam, const hostCamVertex& a, const hostCamVertex& b,
                              const hostCamVertex& c) {
    hostCamProjection proj;
    hostRwCamProjectionSet(proj, cam);
    drawCameraTriangle(proj, a, b, c, hostRenderTriangle);
}

namespace {

void drawLine(const hostCamProjection& proj, const hostCamVertex& a, const hostCamVertex& b) {
    hostCamVertex poly[MAX_CLIP_VERTS] = {a, b};
    int n = clip(proj, poly, 2, false);
    if (n == 2)
        hostRenderLine(hostRwCamProject(proj, poly[0]), hostRwCamProject(proj, poly[1]));
}

// The batch's vertices as one drawing's triangles use them, each found the first time the
// drawing uses it: the planes of the view volume it lies outside of and, inside them all,
// the vertex on the screen and whether it fits the guard band (hostRenderFits). Triangles
// inside the view volume wait in sTriangles (three vertex numbers each) and are drawn
// together, in order, before any other drawing.
std::vector<RwUInt32> sPlacedBy; // the drawing that found the vertex's values
RwUInt32 sDrawing = 0;
std::vector<RwUInt32> sOutcodes;
std::vector<hostRenderVertex> sScreen;
std::vector<RwUInt8> sFits;
std::vector<RwUInt32> sTriangles;

size_t sWaiting = 0; // triangles in sTriangles

void drawWaiting() {
    if (sWaiting > 0)
        hostRenderTriangles(sScreen.data(), sFits.data(), sTriangles.data(), sWaiting, nullptr);
    sWaiting = 0;
}

RwBool render(const char* caller, RwPrimitiveType type, const RwImVertexIndex* indices,
              RwInt32 count) {
    RwCamera* cam = hostRwDrawingCamera(caller);
    if (!sOpen || !cameraUsable(cam) || count <= 0)
        return 0;
    const RwInt32 n = static_cast<RwInt32>(sBatch.size());
    auto at = [&](RwInt32 i, const hostCamVertex*& out) {
        RwInt32 k = indices ? indices[i] : i;
        if (k < 0 || k >= n)
            return false;
        out = &sBatch[static_cast<size_t>(k)];
        return true;
    };
    hostCamProjection proj;
    hostRwCamProjectionSet(proj, cam);
    const size_t size = sBatch.size();
    sPlacedBy.resize(size, 0);
    sOutcodes.resize(size);
    sScreen.resize(size);
    sFits.resize(size);
    if (++sDrawing == 0) { // round again: no vertex is placed yet
        std::fill(sPlacedBy.begin(), sPlacedBy.end(), 0u);
        sDrawing = 1;
    }
    const hostRenderGuard guard = hostRenderGetGuard();
    auto place = [&](const hostCamVertex* v) {
        const size_t i = static_cast<size_t>(v - sBatch.data());
        if (sPlacedBy[i] != sDrawing) {
            sPlacedBy[i] = sDrawing;
            sOutcodes[i] = hostRwCamOutcode(proj, *v);
            if (sOutcodes[i] == 0) {
                sScreen[i] = hostRwCamProject(proj, *v);
                sFits[i] = hostRenderFits(guard, sScreen[i]) ? 1 : 0;
            }
        }
        return i;
    };
    sWaiting = 0;
    // A triangle inside the view volume waits to be drawn with the others; one outside a
    // plane draws those waiting first, then itself, clipped.
    auto triangle = [&](size_t ia, size_t ib, size_t ic) __attribute__((always_inline)) {
        if ((sOutcodes[ia] | sOutcodes[ib] | sOutcodes[ic]) == 0) {
            if (3 * sWaiting + 3 > sTriangles.size()) // grows to the largest drawing once
                sTriangles.resize(std::max<size_t>(3 * sWaiting + 3, 2 * sTriangles.size()));
            RwUInt32* const t = &sTriangles[3 * sWaiting++];
            t[0] = static_cast<RwUInt32>(ia);
            t[1] = static_cast<RwUInt32>(ib);
            t[2] = static_cast<RwUInt32>(ic);
            return;
        }
        drawWaiting();
        drawCameraTriangle(proj, sBatch[ia], sBatch[ib], sBatch[ic], hostRenderTriangle);
    };
    if (indices == nullptr && (type == rwPRIMTYPETRISTRIP || type == rwPRIMTYPETRILIST)) {
        // An unindexed list or strip uses every vertex up to the count, in order: each is
        // placed once, in one pass, and the triangles read them as they stand.
        const size_t used = static_cast<size_t>(std::min(count, n));
        const hostCamVertex* const batch = sBatch.data();
        for (size_t i = 0; i < used; i++) {
            const RwUInt32 code = hostRwCamOutcode(proj, batch[i]);
            sOutcodes[i] = code;
            if (code == 0) {
                sScreen[i] = hostRwCamProject(proj, batch[i]);
                sFits[i] = hostRenderFits(guard, sScreen[i]) ? 1 : 0;
            }
        }
        if (type == rwPRIMTYPETRILIST) {
            for (size_t i = 0; i + 2 < used; i += 3)
                triangle(i, i + 1, i + 2);
        } else {
            // Strip triangles keep one winding (as hostAssemblePrimitive gives them).
            for (size_t i = 0; i + 2 < used; i++) {
                if (i & 1)
                    triangle(i + 1, i, i + 2);
                else
                    triangle(i, i + 1, i + 2);
            }
        }
        drawWaiting();
        return 1;
    }
    hostAssemblePrimitive(
        type, count,
        [&](RwInt32 i, RwInt32 j, RwInt32 k) {
            const hostCamVertex *a, *b, *c;
            if (!at(i, a) || !at(j, b) || !at(k, c))
                return;
            triangle(place(a), place(b), place(c));
        },
        [&](RwInt32 i, RwInt32 j) {
            const hostCamVertex *a, *b;
            if (at(i, a) && at(j, b))
                drawLine(proj, *a, *b);
        },
        [&](RwInt32 i) {
            const hostCamVertex* a;
            if (at(i, a) && planeDistance(proj, *a, 0) >= 0.0f &&
                planeDistance(proj, *a, 1) >= 0.0f)
                hostRenderPoint(hostRwCamProject(proj, *a));
        });
    drawWaiting();
    return 1;
}

} // namespace

namespace {

void* transform(RwIm3DVertex* vertices, RwUInt32 numVertices, RwMatrix* ltm, RwUInt32 flags) {
    RwCamera* cam = hostRwDrawingCamera("RwIm3DTransform");
    sOpen = false;
    if (!cam || !vertices || numVertices > MAX_BATCH ||
        (hostRwGetFaults() & HOST_RW_FAIL_IM3D_TRANSFORM) != 0)
        return nullptr;
    RwMatrix toCamera;
    if (ltm)
        RwMatrixMultiply(&toCamera, ltm, &cam->viewMatrix);
    else
        toCamera = cam->viewMatrix;
    sBatch.resize(numVertices);
    const RwMatrix& m = toCamera;
    for (RwUInt32 i = 0; i < numVertices; i++) {
        const RwIm3DVertex& in = vertices[i];
        RwV3d p{0.0f, 0.0f, 0.0f};
        if (flags & rwIM3D_VERTEXXYZ) {
            // RwV3dTransformPoints' sums, in its order
            const RwV3d o = in.objVertex;
            p = {o.x * m.right.x + o.y * m.up.x + o.z * m.at.x + m.pos.x,
                 o.x * m.right.y + o.y * m.up.y + o.z * m.at.y + m.pos.y,
                 o.x * m.right.z + o.y * m.up.z + o.z * m.at.z + m.pos.z};
        }
        hostCamVertex& c = sBatch[i];
        c.x = p.x;
        c.y = p.y;
        c.z = p.z;
        if (flags & rwIM3D_VERTEXRGBA) {
            c.r = static_cast<float>((in.color >> 16) & 0xff);
            c.g = static_cast<float>((in.color >> 8) & 0xff);
            c.b = static_cast<float>(in.color & 0xff);
            c.a = static_cast<float>(in.color >> 24);
        } else {
            c.r = c.g = c.b = c.a = 255.0f;
        }
        c.u = (flags & rwIM3D_VERTEXUV) ? in.u : 0.0f;
        c.v = (flags & rwIM3D_VERTEXUV) ? in.v : 0.0f;
    }
    sOpen = true;
    return vertices;
}

} // namespace

void* RwIm3DTransform(RwIm3DVertex* vertices, RwUInt32 numVertices, RwMatrix* ltm, RwUInt32 flags) {
    void* out = transform(vertices, numVertices, ltm, flags);
    logCall({HOST_IM3D_TRANSFORM, out != nullptr, rwPRIMTYPENAPRIMTYPE, numVertices, 0, flags,
             vertices && numVertices ? vertices[0].color : 0u});
    return out;
}

RwBool RwIm3DRenderPrimitive(RwPrimitiveType type) {
    RwBool ok = render("RwIm3DRenderPrimitive", type, nullptr, static_cast<RwInt32>(sBatch.size()));
    logCall({HOST_IM3D_RENDER, ok != 0, type, 0, 0, 0, 0});
    return ok;
}

RwBool RwIm3DRenderIndexedPrimitive(RwPrimitiveType type, RwImVertexIndex* indices,
                                    RwInt32 numIndices) {
    RwBool ok =
        indices ? render("RwIm3DRenderIndexedPrimitive", type, indices, numIndices) : RwBool(0);
    logCall({HOST_IM3D_RENDER_INDEXED, ok != 0, type, 0, numIndices, 0, 0});
    return ok;
}

RwBool RwIm3DRenderTriangle(RwInt32 a, RwInt32 b, RwInt32 c) {
    if (a < 0 || b < 0 || c < 0 || a > 0xffff || b > 0xffff || c > 0xffff)
        return 0;
    RwImVertexIndex idx[3] = {static_cast<RwImVertexIndex>(a), static_cast<RwImVertexIndex>(b),
                              static_cast<RwImVertexIndex>(c)};
    return render("RwIm3DRenderTriangle", rwPRIMTYPETRILIST, idx, 3);
}

RwBool RwIm3DRenderLine(RwInt32 a, RwInt32 b) {
    if (a < 0 || b < 0 || a > 0xffff || b > 0xffff)
        return 0;
    RwImVertexIndex idx[2] = {static_cast<RwImVertexIndex>(a), static_cast<RwImVertexIndex>(b)};
    return render("RwIm3DRenderLine", rwPRIMTYPELINELIST, idx, 2);
}

RwBool RwIm3DEnd() {
    sOpen = false;
    sBatch.clear();
    logCall({HOST_IM3D_END, true, rwPRIMTYPENAPRIMTYPE, 0, 0, 0, 0});
    return 1;
}

void hostIm3DLogStart() {
    sLog.clear();
    sLogOn = true;
}

void hostIm3DLogStop() {
    sLogOn = false;
}

const hostIm3DCall* hostIm3DLogCalls(size_t* count) {
    *count = sLog.size();
    return sLog.data();
}
