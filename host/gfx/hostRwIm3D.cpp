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

// (The lanes below read and write the vertices by their floats' places.)
static_assert(sizeof(hostCamVertex) == 9 * sizeof(float) && offsetof(hostCamVertex, r) == 12 &&
              offsetof(hostCamVertex, u) == 28);
static_assert(offsetof(hostRenderVertex, r) == 16 && offsetof(hostRenderVertex, u) == 32 &&
              offsetof(hostRenderVertex, fogDistance) == 40);
static_assert(offsetof(RwIm3DVertex, u) == 28);

constexpr RwUInt32 MAX_BATCH = 65535;
constexpr int MAX_CLIP_VERTS = 16;

// The batch RwIm3DTransform started: its vertices are read when they are drawn (the kit's
// callers keep them as they are until RwIm3DEnd). A drawing that works from the camera-space
// vertices has the whole batch turned into sBatch once; an unindexed strip or list goes from
// the vertices to the screen in one pass.
const RwIm3DVertex* sSource = nullptr;
RwUInt32 sCount = 0;
RwUInt32 sFlags = 0;
RwMatrix sToCamera;
bool sInCamera = false;            // sBatch holds the batch in camera space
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
std::vector<RwUInt32> sStripCorners; // strip triangle i's corners at 3 i, for the longest strip

size_t sWaiting = 0; // triangles in sTriangles

#if defined(__SSE2__)
// proj's and guard's values in every lane, for placing four vertices at a time.
struct placeLanes {
    __m128 winX, winY, halfW, halfH, nearPlane, farPlane, depthSpan, depthScale;
    __m128 lo, hiX, hiY;
    bool parallel, depthRange;

    placeLanes(const hostCamProjection& proj, const hostRenderGuard& guard)
        : winX(_mm_set1_ps(proj.windowX)), winY(_mm_set1_ps(proj.windowY)),
          halfW(_mm_set1_ps(proj.halfW)), halfH(_mm_set1_ps(proj.halfH)),
          nearPlane(_mm_set1_ps(proj.nearPlane)), farPlane(_mm_set1_ps(proj.farPlane)),
          depthSpan(_mm_set1_ps(proj.depthSpan)), depthScale(_mm_set1_ps(proj.depthScale)),
          lo(_mm_set1_ps(guard.lo)), hiX(_mm_set1_ps(guard.hiX)), hiY(_mm_set1_ps(guard.hiY)),
          parallel(proj.parallel), depthRange(proj.depthRange) {}
};

// Four vertices placed as the one-at-a-time pass places each: the planes they lie outside of
// into codes, and for those inside them all the vertex on the screen and whether it fits
// the guard band. The vertices come in lanes (camera-space x, y and z, u and v) and their
// colours a vertex to a register. Every lane does hostRwCamOutcode's, hostRwCamProject's and
// hostRenderFits' operations in their order, so each value is the same to the bit. (The
// screen vertex of a lane outside a plane is written too; nothing reads it.)
inline void placeFourLanes(const placeLanes& k, __m128 cx, __m128 cy, __m128 cz, __m128 u, __m128 v,
                           const __m128* colour, RwUInt32* codes, hostRenderVertex* screen,
                           RwUInt8* fits) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 sx = k.parallel ? k.winX : _mm_mul_ps(cz, k.winX);
    const __m128 sy = k.parallel ? k.winY : _mm_mul_ps(cz, k.winY);
    // A plane is passed when its distance is >= 0 (NaN fails): its bit where it is not.
    const auto outside = [&](__m128 distance, int bit) {
        return _mm_andnot_si128(_mm_castps_si128(_mm_cmpge_ps(distance, zero)),
                                _mm_set1_epi32(bit));
    };
    const __m128i code = _mm_or_si128(
        _mm_or_si128(
            _mm_or_si128(outside(_mm_sub_ps(cz, k.nearPlane), 0x01),
                         outside(_mm_sub_ps(k.farPlane, cz), 0x02)),
            _mm_or_si128(outside(_mm_sub_ps(sx, cx), 0x04), outside(_mm_add_ps(sx, cx), 0x08))),
        _mm_or_si128(outside(_mm_sub_ps(sy, cy), 0x10), outside(_mm_add_ps(sy, cy), 0x20)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes), code);
    __m128 q, x, y, z;
    if (k.parallel) {
        q = _mm_set1_ps(1.0f);
        x = _mm_sub_ps(k.halfW, _mm_div_ps(_mm_mul_ps(cx, k.halfW), k.winX));
        y = _mm_sub_ps(k.halfH, _mm_div_ps(_mm_mul_ps(cy, k.halfH), k.winY));
        z = k.depthRange ? _mm_div_ps(_mm_sub_ps(cz, k.nearPlane), k.depthSpan) : zero;
    } else {
        q = _mm_div_ps(_mm_set1_ps(1.0f), cz);
        x = _mm_sub_ps(k.halfW, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(cx, q), k.halfW), k.winX));
        y = _mm_sub_ps(k.halfH, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(cy, q), k.halfH), k.winY));
        z = k.depthRange ? _mm_mul_ps(k.depthScale,
                                      _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(k.nearPlane, q)))
                         : zero;
    }
    // x - x is 0 for every finite x. (The colours come from bytes, or are 255: always finite.)
    const auto finite = [&](__m128 f) { return _mm_cmpeq_ps(_mm_sub_ps(f, f), zero); };
    __m128 ok = _mm_and_ps(_mm_and_ps(finite(x), finite(y)), _mm_and_ps(finite(z), finite(q)));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_and_ps(finite(u), finite(v)), finite(cz)));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(x, k.lo), _mm_cmple_ps(x, k.hiX)));
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(y, k.lo), _mm_cmple_ps(y, k.hiY)));
    const int fit = _mm_movemask_ps(ok);
    __m128 p0 = x, p1 = y, p2 = z, p3 = q;
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    __m128 t0 = u, t1 = v, t2 = cz, t3 = zero;
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
    const __m128 place[4] = {p0, p1, p2, p3}, tex[4] = {t0, t1, t2, t3};
    for (int i = 0; i < 4; i++) {
        hostRenderVertex& s = screen[i];
        _mm_storeu_ps(&s.x, place[i]);
        _mm_storeu_ps(&s.r, colour[i]);
        _mm_storel_pi(reinterpret_cast<__m64*>(&s.u), tex[i]);
        _mm_store_ss(&s.fogDistance, _mm_movehl_ps(tex[i], tex[i]));
        fits[i] = static_cast<RwUInt8>((fit >> i) & 1);
    }
}

// Camera-space vertices c[0] to c[3] placed (placeFourLanes).
inline void placeFour(const placeLanes& k, const hostCamVertex* c, RwUInt32* codes,
                      hostRenderVertex* screen, RwUInt8* fits) {
    __m128 cx = _mm_loadu_ps(&c[0].x), cy = _mm_loadu_ps(&c[1].x), cz = _mm_loadu_ps(&c[2].x),
           cr = _mm_loadu_ps(&c[3].x);
    _MM_TRANSPOSE4_PS(cx, cy, cz, cr);
    const __m128 uv01 =
        _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&c[0].u)),
                     reinterpret_cast<const __m64*>(&c[1].u));
    const __m128 uv23 =
        _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&c[2].u)),
                     reinterpret_cast<const __m64*>(&c[3].u));
    const __m128 u = _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(2, 0, 2, 0)),
                 v = _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 colour[4] = {_mm_loadu_ps(&c[0].r), _mm_loadu_ps(&c[1].r), _mm_loadu_ps(&c[2].r),
                              _mm_loadu_ps(&c[3].r)};
    placeFourLanes(k, cx, cy, cz, u, v, colour, codes, screen, fits);
}

// A vertex's colour bytes (blue, green, red, alpha) as floats red, green, blue, alpha; 255
// without them.
inline __m128 colourLanes(const RwIm3DVertex& in, bool rgba) {
    if (!rgba)
        return _mm_set1_ps(255.0f);
    const __m128i none = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi16(
        _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(in.color)), none), none);
    return _mm_cvtepi32_ps(_mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2)));
}

// The matrix to the camera in lanes, for turning four vertices at a time.
struct cameraLanes {
    __m128 rx, ry, rz, ux, uy, uz, ax, ay, az, px, py, pz;
    bool xyz, rgba, uv;

    cameraLanes(const RwMatrix& m, RwUInt32 flags)
        : rx(_mm_set1_ps(m.right.x)), ry(_mm_set1_ps(m.right.y)), rz(_mm_set1_ps(m.right.z)),
          ux(_mm_set1_ps(m.up.x)), uy(_mm_set1_ps(m.up.y)), uz(_mm_set1_ps(m.up.z)),
          ax(_mm_set1_ps(m.at.x)), ay(_mm_set1_ps(m.at.y)), az(_mm_set1_ps(m.at.z)),
          px(_mm_set1_ps(m.pos.x)), py(_mm_set1_ps(m.pos.y)), pz(_mm_set1_ps(m.pos.z)),
          xyz((flags & rwIM3D_VERTEXXYZ) != 0), rgba((flags & rwIM3D_VERTEXRGBA) != 0),
          uv((flags & rwIM3D_VERTEXUV) != 0) {}
};

// Vertices in[0] to in[3] turned into camera space as cameraVertex turns each (its sums in
// their order in each lane) and placed (placeFourLanes), without their camera-space copies.
inline void placeFourFrom(const placeLanes& k, const cameraLanes& m, const RwIm3DVertex* in,
                          RwUInt32* codes, hostRenderVertex* screen, RwUInt8* fits) {
    const __m128 zero = _mm_setzero_ps();
    __m128 cx = zero, cy = zero, cz = zero;
    if (m.xyz) {
        // (x, y, z and the normal's x: the vertex is wider than four floats)
        __m128 ox = _mm_loadu_ps(&in[0].objVertex.x), oy = _mm_loadu_ps(&in[1].objVertex.x),
               oz = _mm_loadu_ps(&in[2].objVertex.x), on = _mm_loadu_ps(&in[3].objVertex.x);
        _MM_TRANSPOSE4_PS(ox, oy, oz, on);
        const auto row = [&](__m128 r, __m128 up, __m128 at, __m128 pos) {
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(ox, r), _mm_mul_ps(oy, up)), _mm_mul_ps(oz, at)),
                pos);
        };
        cx = row(m.rx, m.ux, m.ax, m.px);
        cy = row(m.ry, m.uy, m.ay, m.py);
        cz = row(m.rz, m.uz, m.az, m.pz);
    }
    __m128 u = zero, v = zero;
    if (m.uv) {
        const __m128 uv01 =
            _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(&in[0].u)),
                         reinterpret_cast<const __m64*>(&in[1].u));
        const __m128 uv23 =
            _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(&in[2].u)),
                         reinterpret_cast<const __m64*>(&in[3].u));
        u = _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(2, 0, 2, 0));
        v = _mm_shuffle_ps(uv01, uv23, _MM_SHUFFLE(3, 1, 3, 1));
    }
    const __m128 colour[4] = {colourLanes(in[0], m.rgba), colourLanes(in[1], m.rgba),
                              colourLanes(in[2], m.rgba), colourLanes(in[3], m.rgba)};
    placeFourLanes(k, cx, cy, cz, u, v, colour, codes, screen, fits);
}
#endif

// A vertex in camera space: RwV3dTransformPoints' sums in its order, the colour's bytes as
// floats (255 without them), u and v (0 without them).
hostCamVertex cameraVertex(const RwIm3DVertex& in, const RwMatrix& m, RwUInt32 flags) {
    hostCamVertex c;
    if (flags & rwIM3D_VERTEXXYZ) {
        const RwV3d o = in.objVertex;
        c.x = o.x * m.right.x + o.y * m.up.x + o.z * m.at.x + m.pos.x;
        c.y = o.x * m.right.y + o.y * m.up.y + o.z * m.at.y + m.pos.y;
        c.z = o.x * m.right.z + o.y * m.up.z + o.z * m.at.z + m.pos.z;
    } else {
        c.x = c.y = c.z = 0.0f;
    }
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
    return c;
}

// The whole batch into sBatch, in camera space, once.
void batchToCamera() {
    if (sInCamera)
        return;
    sInCamera = true;
    sBatch.resize(sCount);
    const RwMatrix& m = sToCamera;
    const RwUInt32 flags = sFlags;
    RwUInt32 i = 0;
#if defined(__SSE2__)
    // Each vertex's x, y and z in the lanes of one register: each lane cameraVertex's sums in
    // their order, and the colour's bytes made floats together, so the same values to the bit.
    {
        const __m128 right = _mm_setr_ps(m.right.x, m.right.y, m.right.z, 0.0f),
                     up = _mm_setr_ps(m.up.x, m.up.y, m.up.z, 0.0f),
                     at = _mm_setr_ps(m.at.x, m.at.y, m.at.z, 0.0f),
                     pos = _mm_setr_ps(m.pos.x, m.pos.y, m.pos.z, 0.0f);
        const bool xyz = (flags & rwIM3D_VERTEXXYZ) != 0, rgba = (flags & rwIM3D_VERTEXRGBA) != 0,
                   uv = (flags & rwIM3D_VERTEXUV) != 0;
        for (; i < sCount; i++) {
            const RwIm3DVertex& in = sSource[i];
            hostCamVertex& c = sBatch[i];
            __m128 p = _mm_setzero_ps();
            if (xyz) {
                // (x, y, z and the normal's x: the vertex is wider than four floats)
                const __m128 o = _mm_loadu_ps(&in.objVertex.x);
                p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(o, o, 0x00), right),
                                                     _mm_mul_ps(_mm_shuffle_ps(o, o, 0x55), up)),
                                          _mm_mul_ps(_mm_shuffle_ps(o, o, 0xAA), at)),
                               pos);
            }
            _mm_storeu_ps(&c.x, p); // (its fourth lane is written over by the colour)
            _mm_storeu_ps(&c.r, colourLanes(in, rgba));
            const __m128 tex =
                uv ? _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&in.u))
                   : _mm_setzero_ps();
            _mm_storel_pi(reinterpret_cast<__m64*>(&c.u), tex);
        }
    }
#endif
    for (; i < sCount; i++)
        sBatch[i] = cameraVertex(sSource[i], m, flags);
}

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
    // An unindexed list or strip uses every vertex up to the count, in order: each is placed
    // once, in one pass from the batch's own vertices, and the triangles read them as they
    // stand. Any other drawing works from the batch in camera space.
    const bool whole =
        indices == nullptr && (type == rwPRIMTYPETRISTRIP || type == rwPRIMTYPETRILIST);
    if (!whole)
        batchToCamera();
    const RwInt32 n = static_cast<RwInt32>(sCount);
    auto at = [&](RwInt32 i, const hostCamVertex*& out) {
        RwInt32 k = indices ? indices[i] : i;
        if (k < 0 || k >= n)
            return false;
        out = &sBatch[static_cast<size_t>(k)];
        return true;
    };
    hostCamProjection proj;
    hostRwCamProjectionSet(proj, cam);
    const size_t size = sCount;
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
        const RwUInt32 oa = sOutcodes[ia], ob = sOutcodes[ib], oc = sOutcodes[ic];
        const RwUInt32 any = oa | ob | oc;
        if (any == 0) {
            if (3 * sWaiting + 3 > sTriangles.size()) // grows to the largest drawing once
                sTriangles.resize(std::max<size_t>(3 * sWaiting + 3, 2 * sTriangles.size()));
            RwUInt32* const t = &sTriangles[3 * sWaiting++];
            t[0] = static_cast<RwUInt32>(ia);
            t[1] = static_cast<RwUInt32>(ib);
            t[2] = static_cast<RwUInt32>(ic);
            return;
        }
        // Every corner outside the first plane the clipper cuts with (the planes before it
        // leave the corners as they are, and it tests them with the outcodes' distances):
        // the clipper would leave nothing, so the triangles waiting go on waiting.
        if ((oa & ob & oc & (any & (0u - any))) != 0)
            return;
        drawWaiting();
        if (sInCamera) {
            drawCameraTriangle(proj, sBatch[ia], sBatch[ib], sBatch[ic], hostRenderTriangle);
        } else {
            drawCameraTriangle(proj, cameraVertex(sSource[ia], sToCamera, sFlags),
                               cameraVertex(sSource[ib], sToCamera, sFlags),
                               cameraVertex(sSource[ic], sToCamera, sFlags), hostRenderTriangle);
        }
    };
    if (whole) {
        const size_t used = static_cast<size_t>(std::min(count, n));
        size_t i = 0;
#if defined(__SSE2__)
        const placeLanes lanes(proj, guard);
        if (sInCamera) {
            for (; i + 4 <= used; i += 4)
                placeFour(lanes, &sBatch[i], &sOutcodes[i], &sScreen[i], &sFits[i]);
        } else {
            const cameraLanes toCamera(sToCamera, sFlags);
            for (; i + 4 <= used; i += 4)
                placeFourFrom(lanes, toCamera, sSource + i, &sOutcodes[i], &sScreen[i], &sFits[i]);
        }
#endif
        for (; i < used; i++) {
            const hostCamVertex c =
                sInCamera ? sBatch[i] : cameraVertex(sSource[i], sToCamera, sFlags);
            const RwUInt32 code = hostRwCamOutcode(proj, c);
            sOutcodes[i] = code;
            if (code == 0) {
                sScreen[i] = hostRwCamProject(proj, c);
                sFits[i] = hostRenderFits(guard, sScreen[i]) ? 1 : 0;
            }
        }
        if (type == rwPRIMTYPETRILIST) {
            for (size_t i = 0; i + 2 < used; i += 3)
                triangle(i, i + 1, i + 2);
        } else if (used >= 3) {
            // Strip triangles keep one winding (as hostAssemblePrimitive gives them): triangle
            // i's corners are the same numbers in every strip, so a run of triangles inside
            // the view volume joins those waiting as a piece of sStripCorners.
            const size_t count = used - 2;
            if (sStripCorners.size() < 3 * count) {
                const size_t from = sStripCorners.size() / 3;
                sStripCorners.resize(3 * count);
                for (size_t i = from; i < count; i++) {
                    RwUInt32* const t = &sStripCorners[3 * i];
                    t[0] = static_cast<RwUInt32>(i & 1 ? i + 1 : i);
                    t[1] = static_cast<RwUInt32>(i & 1 ? i : i + 1);
                    t[2] = static_cast<RwUInt32>(i + 2);
                }
            }
            const RwUInt32* const codes = sOutcodes.data();
            size_t i = 0;
            while (i < count) {
                size_t end = i; // the run of triangles inside from i ends before `end`
#if defined(__SSE2__)
                for (; end + 4 <= count; end += 4) {
                    const __m128i any = _mm_or_si128(
                        _mm_or_si128(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + end)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + end + 1))),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + end + 2)));
                    if (_mm_movemask_ps(
                            _mm_castsi128_ps(_mm_cmpeq_epi32(any, _mm_setzero_si128()))) != 0xF)
                        break;
                }
#endif
                while (end < count && (codes[end] | codes[end + 1] | codes[end + 2]) == 0)
                    end++;
                if (end > i) {
                    const size_t run = end - i;
                    if (3 * (sWaiting + run) > sTriangles.size())
                        sTriangles.resize(std::max(3 * (sWaiting + run), 2 * sTriangles.size()));
                    std::copy_n(&sStripCorners[3 * i], 3 * run, &sTriangles[3 * sWaiting]);
                    sWaiting += run;
                }
                if (end == count)
                    break;
                const RwUInt32* const t = &sStripCorners[3 * end];
                triangle(t[0], t[1], t[2]);
                i = end + 1;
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
    if (ltm)
        RwMatrixMultiply(&sToCamera, ltm, &cam->viewMatrix);
    else
        sToCamera = cam->viewMatrix;
    sSource = vertices;
    sCount = numVertices;
    sFlags = flags;
    sInCamera = false;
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
    RwBool ok = render("RwIm3DRenderPrimitive", type, nullptr, static_cast<RwInt32>(sCount));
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
    sSource = nullptr;
    sCount = 0;
    sInCamera = false;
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
