// The proximity fade: a model drawn so that what comes close to the camera fades out (the
// bungee cord passing the camera, say).
#include "core/fx/xFX.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/model/iModel.h"

#include <cstring>

namespace xFX {

namespace {

// Linear blend of two bytes, rounded to nearest by adding 0.5 before truncating; with s in [0, 1]
// the result stays between a and b. E.g. a 0, b 255, s 0.5 gives 127.5 + 0.5, so 128.
uint8_t lerpByte(uint8_t a, uint8_t b, float s) {
    const float v = float(a) + s * (float(b) - float(a));
    return static_cast<uint8_t>(v + 0.5f);
}

// The point where the edge from `l` to `m` crosses the plane.
tri_vert cut(const tri_vert& l, const tri_vert& m, float plane) {
    // Only called on an edge whose ends lie on opposite sides of the plane (one fade below it, one
    // not), so the denominator is never zero. E.g. fades 0.5 and -1 with plane 0 give s = 1/3.
    const float s = (plane - l.fade) / (m.fade - l.fade);
    tri_vert o;
    o.pos = l.pos + (m.pos - l.pos) * s;
    o.normal = l.normal + (m.normal - l.normal) * s;
    for (int c = 0; c < 4; c++)
        o.color[c] = lerpByte(l.color[c], m.color[c], s);
    o.u = l.u + s * (m.u - l.u);
    o.v = l.v + s * (m.v - l.v);
    // Set exactly rather than interpolated, so later tests against this plane see the cut point on
    // it and not off by rounding.
    o.fade = plane;
    return o;
}

} // namespace

// Splits a triangle by the plane fade == plane into three triangles with the input's winding: one
// on the lone vertex's side and two covering the quad on the other; `out` must hold three. Returns
// 1 with an unchanged copy when all three vertices are on one side; a fade equal to the plane
// counts as not below.
int32_t clip_triangle(tri_data* out, const tri_data& in, float plane) {
    bool under[3];
    for (int k = 0; k < 3; k++)
        under[k] = in.vert[k].fade < plane;
    if (under[0] == under[1] && under[1] == under[2]) {
        out[0] = in;
        return 1;
    }
    // The vertex alone on its side, and the two after it in cyclic order.
    int l = 0;
    // With the three flags not all equal, exactly one vertex differs from the other two; when it
    // is neither 1 nor 2, it is 0.
    if (under[1] != under[0] && under[1] != under[2])
        l = 1;
    else if (under[2] != under[0] && under[2] != under[1])
        l = 2;
    const tri_vert& L = in.vert[l];
    const tri_vert& M = in.vert[(l + 1) % 3];
    const tri_vert& N = in.vert[(l + 2) % 3];
    const tri_vert A = cut(L, M, plane);
    const tri_vert B = cut(L, N, plane);
    // L, A, B lies on L's side; A, M, N and N, B, A split the quad A-M-N-B along A-N. E.g. fades
    // 0.5, -1, -1 at plane 0: L is vertex 0, and A and B sit a third of the way along its edges.
    out[0] = {{L, A, B}};
    out[1] = {{A, M, N}};
    out[2] = {{N, B, A}};
    return 3;
}

} // namespace xFX

namespace {

// The buffer is flushed once it holds this many vertices, checked before each source triangle and
// before each sorted piece.
constexpr int32_t kFlushAt = 492;
// The buffer's vertices start at its second region and may run to the end of the array: a
// flush at 492 leaves room for a triangle's nine.
constexpr int32_t kBufferVertices =
    int32_t((RENDER_ARR_SIZE - RENDER_BUFFER_INDICES * 2) / sizeof(RwIm3DVertex));
// After a flush check the count is at most 491, and nine vertices are added at most before the
// next check.
static_assert(kBufferVertices >= kFlushAt + 9);

// Vertex classes by fade; the bound on a triangle's band pieces is indexed by class 0 +
// 4 x class 1 + 16 x class 2.
enum : int { BELOW = 0, BAND = 1, ABOVE = 2 };
// The largest index is 2 + 4 x 2 + 16 x 2 = 42, hence 43 entries. Summed over the triangles, it
// sizes the piece store before any clipping.
constexpr uint8_t kBandBound[43] = {
    0, 1, 3, 0, 1, 2, 4, 0, 3, 4, 3, 0, 0, 0, 0, 0, // vertex 2 below
    1, 2, 4, 0, 2, 1, 2, 0, 4, 2, 1, 0, 0, 0, 0, 0, // vertex 2 in the band
    3, 4, 3, 0, 4, 2, 1, 0, 3, 1, 0,                // vertex 2 above
};

// Fade 0 is the near edge and 1 the far edge; exactly 0 or 1 counts as in the band.
int vertexClass(float fade) {
    return fade < 0.0f ? BELOW : (fade > 1.0f ? ABOVE : BAND);
}

uint8_t alphaOf(float fade) {
    const float a = 255.0f * fade;
    if (a < 0.0f)
        return 0;
    if (a >= 255.0f)
        return 255;
    return static_cast<uint8_t>(a + 0.5f);
}

// Vertices go into the shared render buffer's second region, with count[1] as its fill level.
RwIm3DVertex* bufferVertices() {
    return reinterpret_cast<RwIm3DVertex*>(gRenderBuffer.region[1]);
}

// Draws what is queued as a triangle list and empties the buffer; the count is reset even when the
// transform fails, so those vertices are dropped.
void flush() {
    int32_t& count = gRenderBuffer.count[1];
    if (count > 0 && RwIm3DTransform(bufferVertices(), uint32_t(count), nullptr,
                                     rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA)) {
        RwIm3DRenderPrimitive(rwPRIMTYPETRILIST);
        RwIm3DEnd();
    }
    count = 0;
}

void flushIfFull() {
    if (gRenderBuffer.count[1] >= kFlushAt)
        flush();
}

// The model's vertex colours are not used: every vertex is white, and only the alpha carries the
// fade.
void append(const xVec3& pos, const xVec3& normal, uint8_t alpha, float u, float v) {
    RwIm3DVertex* out = &bufferVertices()[gRenderBuffer.count[1]++];
    RwIm3DVertexSetPos(out, pos.x, pos.y, pos.z);
    RwIm3DVertexSetNormal(out, normal.x, normal.y, normal.z);
    RwIm3DVertexSetRGBA(out, 255, 255, 255, alpha);
    RwIm3DVertexSetU(out, u);
    RwIm3DVertexSetV(out, v);
}

void appendPiece(const xFX::tri_data& t) {
    for (const xFX::tri_vert& v : t.vert)
        append(v.pos, v.normal, alphaOf(v.fade), v.u, v.v);
}

} // namespace

// Alpha comes from camera depth: fade 0 at nearDist in front of the camera, 1 at farDist.
// Triangles wholly past farDist or wholly in the band go straight to the buffer; triangles
// crossing a band edge are cut at fade 0 and 1, pieces at or nearer than fade 0 are dropped, and
// the band pieces are drawn last, sorted far to near.
void xFXRenderProximityFade(const xModelInstance& model, float nearDist, float farDist) {
    RpAtomic* atomic = model.Atomic;
    RpGeometry* g = atomic != nullptr ? RpAtomicGetGeometry(atomic) : nullptr;
    RwCamera* cam = RwCameraGetCurrentCamera();
    // Nothing is drawn without geometry, matrices, a camera with a frame, vertices, triangles, or
    // the render buffer.
    if (g == nullptr || model.Mat == nullptr || cam == nullptr ||
        RwCameraGetFrame(cam) == nullptr || g->numVertices <= 0 || g->triangles == nullptr ||
        gRenderBuffer.region[1] == nullptr)
        return;
    const uint32_t n = uint32_t(g->numVertices);

    RwRaster* raster = nullptr;
    // Only the first material's texture is used for the whole model; without one the raster state
    // is set to null.
    if (RpMaterial* mat = RpGeometryGetNumMaterials(g) > 0 ? RpGeometryGetMaterial(g, 0) : nullptr;
        mat != nullptr && mat->texture != nullptr)
        raster = mat->texture->raster;
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, raster);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));

    // Temporary stack allocations, popped in reverse order both on this failure path and at the
    // end.
    xVec3* pos = static_cast<xVec3*>(xMemPushTemp(n * sizeof(xVec3)));
    xVec3* nrm = static_cast<xVec3*>(xMemPushTemp(n * sizeof(xVec3)));
    float* fade = static_cast<float*>(xMemPushTemp(n * sizeof(float)));
    if (pos == nullptr || nrm == nullptr || fade == nullptr) {
        if (fade != nullptr)
            xMemPopTemp(fade);
        if (nrm != nullptr)
            xMemPopTemp(nrm);
        if (pos != nullptr)
            xMemPopTemp(pos);
        return;
    }
    RwMatrix* mats = reinterpret_cast<RwMatrix*>(model.Mat);
    // A geometry that keeps no positions leaves its vertices at the origin.
    std::memset(static_cast<void*>(pos), 0, n * sizeof(xVec3));
    std::memset(static_cast<void*>(nrm), 0, n * sizeof(xVec3));
    // Positions and normals are computed from the instance's matrices into the zeroed arrays.
    iModelVertEval(atomic, 0, n, mats, nullptr, pos);
    iModelNormalEval(nrm, *atomic, mats, 0, -1, nullptr);

    // Each vertex is taken into the camera frame's space, and its z there, the depth along the
    // view, gives its fade.
    const xMat4x3* view = reinterpret_cast<const xMat4x3*>(RwFrameGetLTM(RwCameraGetFrame(cam)));
    // With near 1 and far 3, depth 2 gives (2 - 1) x 0.5 = 0.5. When nearDist is not below farDist
    // the scale is 1, so fade is depth minus nearDist.
    const float k = nearDist < farDist ? 1.0f / (farDist - nearDist) : 1.0f;
    for (uint32_t i = 0; i < n; i++) {
        const xVec3 d = pos[i] - view->pos;
        xVec3 local;
        xMat3x3Tolocal(&local, view, &d);
        fade[i] = (local.z - nearDist) * k;
    }

    const RwTexCoords* uv = g->texCoords;
    const uint32_t tris = g->numTriangles > 0 ? uint32_t(g->numTriangles) : 0;
    auto vertexOf = [&](uint16_t i, xFX::tri_vert& v) {
        v.pos = pos[i];
        v.normal = nrm[i];
        v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
        v.u = uv != nullptr ? uv[i].u : 0.0f;
        v.v = uv != nullptr ? uv[i].v : 0.0f;
        v.fade = fade[i];
    };
    // Triangles with an index past the vertex count are skipped in both passes, so the bound and
    // the drawing agree.
    auto valid = [&](const RpTriangle& t) {
        return t.vertIndex[0] < n && t.vertIndex[1] < n && t.vertIndex[2] < n;
    };

    // First pass: an upper bound on the band pieces all triangles can yield, so the piece store is
    // allocated once.
    uint32_t total = 0;
    for (uint32_t t = 0; t < tris; t++) {
        const RpTriangle& tri = g->triangles[t];
        if (!valid(tri))
            continue;
        total += kBandBound[vertexClass(fade[tri.vertIndex[0]]) +
                            4 * vertexClass(fade[tri.vertIndex[1]]) +
                            16 * vertexClass(fade[tri.vertIndex[2]])];
    }
    uint16_t* order = nullptr;
    xFX::tri_data* pieces = nullptr;
    if (total != 0) {
        // Sort indexes are 16-bit, two bytes each. If either allocation fails, pieces stays null
        // and band pieces are not drawn, while the other triangles still are.
        order = static_cast<uint16_t*>(xMemPushTemp(total * 2));
        pieces = order != nullptr
                     ? static_cast<xFX::tri_data*>(xMemPushTemp(total * sizeof(xFX::tri_data)))
                     : nullptr;
    }
    uint32_t count = 0;

    // The fill level starts at zero before the first append.
    gRenderBuffer.count[1] = 0;
    for (uint32_t t = 0; t < tris; t++) {
        const RpTriangle& tri = g->triangles[t];
        if (!valid(tri))
            continue;
        flushIfFull();
        const int c0 = vertexClass(fade[tri.vertIndex[0]]);
        const int c1 = vertexClass(fade[tri.vertIndex[1]]);
        const int c2 = vertexClass(fade[tri.vertIndex[2]]);
        // All-band and all-above triangles need no cut and are appended at once, unsorted; an
        // all-above triangle gets alpha 255 at each vertex.
        if ((c0 == BAND && c1 == BAND && c2 == BAND) ||
            (c0 == ABOVE && c1 == ABOVE && c2 == ABOVE)) {
            if (alphaOf(fade[tri.vertIndex[0]]) == 0)
                continue;
            for (uint16_t i : tri.vertIndex) {
                const RwTexCoords tc = uv != nullptr ? uv[i] : RwTexCoords{0.0f, 0.0f};
                append(pos[i], nrm[i], alphaOf(fade[i]), tc.u, tc.v);
            }
            continue;
        }
        // Wholly nearer than nearDist: fully transparent, so dropped.
        if (c0 == BELOW && c1 == BELOW && c2 == BELOW)
            continue;
        xFX::tri_data in;
        for (int k3 = 0; k3 < 3; k3++)
            vertexOf(tri.vertIndex[k3], in.vert[k3]);
        xFX::tri_data low[3];
        // Cut at fade 0 first; pieces wholly at or below 0 are dropped, the rest are cut again at
        // 1.
        const int32_t nlow = xFX::clip_triangle(low, in, 0.0f);
        for (int32_t a = 0; a < nlow; a++) {
            if (low[a].vert[0].fade <= 0.0f && low[a].vert[1].fade <= 0.0f &&
                low[a].vert[2].fade <= 0.0f)
                continue;
            xFX::tri_data high[3];
            const int32_t nhigh = xFX::clip_triangle(high, low[a], 1.0f);
            for (int32_t b = 0; b < nhigh; b++) {
                const xFX::tri_data& piece = high[b];
                // Pieces wholly at or past fade 1 are opaque and drawn now; the others still fade
                // and are stored for sorting, or dropped when the store is missing or full.
                if (piece.vert[0].fade >= 1.0f && piece.vert[1].fade >= 1.0f &&
                    piece.vert[2].fade >= 1.0f)
                    appendPiece(piece);
                else if (pieces != nullptr && count < total) {
                    pieces[count] = piece;
                    order[count] = static_cast<uint16_t>(count);
                    count++;
                }
            }
        }
    }

    // The fading pieces farthest first (by their first vertex), then drawn in that order.
    for (uint32_t i = 0; i < count; i++)
        for (uint32_t j = i + 1; j < count; j++)
            if (pieces[order[j]].vert[0].fade > pieces[order[i]].vert[0].fade) {
                // Only the indexes are exchanged, in a quadratic sort; the pieces stay where they
                // were stored.
                const uint16_t s = order[i];
                order[i] = order[j];
                order[j] = s;
            }
    // Each piece adds three vertices, so checking before each keeps the buffer within its limit.
    for (uint32_t i = 0; i < count; i++) {
        flushIfFull();
        appendPiece(pieces[order[i]]);
    }
    // Draws whatever remains queued.
    flush();

    if (pieces != nullptr)
        xMemPopTemp(pieces);
    if (order != nullptr)
        xMemPopTemp(order);
    // Popped in the reverse of their push order.
    xMemPopTemp(fade);
    xMemPopTemp(nrm);
    xMemPopTemp(pos);
}
