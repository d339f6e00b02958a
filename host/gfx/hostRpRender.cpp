#include "host/gfx/hostRpRender.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

RwV3d add(const RwV3d& a, const RwV3d& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
RwV3d scale(const RwV3d& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(const RwV3d& a, const RwV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
RwV3d point(const RwMatrix& m, const RwV3d& p) {
    return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x,
            p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y,
            p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z};
}
RwV3d vector(const RwMatrix& m, const RwV3d& p) {
    return {p.x * m.right.x + p.y * m.up.x + p.z * m.at.x,
            p.x * m.right.y + p.y * m.up.y + p.z * m.at.y,
            p.x * m.right.z + p.y * m.up.z + p.z * m.at.z};
}
RwV3d unit(const RwV3d& v) {
    const float len = std::sqrt(dot(v, v));
    return len > 0.0f ? scale(v, 1.0f / len) : v;
}

// The bone matrices of a skinned atomic (skin to bone, then the hierarchy's matrix), or
// false when it is drawn rigid.
bool skinning(const RpAtomic* atomic, const RpSkin*& skin, const RpHAnimHierarchy*& h) {
    skin = atomic->geometry != nullptr ? atomic->geometry->skin : nullptr;
    h = atomic->skinHierarchy;
    return skin != nullptr && h != nullptr && h->pMatrixArray != nullptr &&
           skin->vertexBoneIndices != nullptr && skin->vertexWeights != nullptr;
}

void skinVertex(const RpSkin* skin, const RpHAnimHierarchy* h, RwInt32 i, const RwV3d& p,
                const RwV3d* n, RwV3d& outP, RwV3d& outN) {
    const RwUInt32 bones = skin->vertexBoneIndices[i];
    const RwMatrixWeights& w = skin->vertexWeights[i];
    const float weights[4] = {w.w0, w.w1, w.w2, w.w3};
    outP = {0.0f, 0.0f, 0.0f};
    outN = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 4 && weights[k] != 0.0f; k++) {
        const RwUInt32 b = (bones >> (8 * k)) & 0xff;
        if (b >= skin->numBones || static_cast<RwInt32>(b) >= h->numNodes)
            continue;
        const RwMatrix& s2b = skin->skinToBoneMatrices[b];
        const RwMatrix& bone = h->pMatrixArray[b];
        outP = add(outP, scale(point(bone, point(s2b, p)), weights[k]));
        if (n != nullptr)
            outN = add(outN, scale(vector(bone, vector(s2b, *n)), weights[k]));
    }
}

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

namespace {

// A light of the world as every vertex of one drawing sees it: its frame and the values
// taken from it, read once.
// Held by value, so that a drawing recorded for later needs nothing of the light.
struct litSource {
    RpLightType type;
    RwRGBAReal color;
    float radius;
    bool framed; // it has a frame
    RwV3d pos;   // where it stands (with a frame)
    RwV3d at;    // the unit direction it shines in (with a frame)
    float cosCone; // spot lights
};

litSource litSourceOf(const RpLight* l) {
    litSource s{l->type, l->color, l->radius, false, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f};
    const RwMatrix* frame = l->object.frame != nullptr ? RwFrameGetLTM(l->object.frame) : nullptr;
    if (frame != nullptr) {
        s.framed = true;
        s.pos = frame->pos;
        s.at = unit(frame->at);
    }
    if (l->type == rpLIGHTSPOT || l->type == rpLIGHTSPOTSOFT)
        s.cosCone = std::cos(l->coneAngle);
    return s;
}

// Adds what one light gives the surface at `pos` to `c`. (Inline: a model's every vertex
// goes through it for every light.)
inline __attribute__((always_inline)) void addLight(RwRGBAReal& c, const litSource& s,
                                                    const RwV3d& pos, const RwV3d& normal,
                                                    const RwSurfaceProperties& surface) {
    const litSource* l = &s;
    const RwV3d* frame = s.framed ? &s.pos : nullptr;
    float k = 0.0f;
    switch (l->type) {
    case rpLIGHTAMBIENT:
        k = surface.ambient;
        break;
    case rpLIGHTDIRECTIONAL:
        if (frame != nullptr)
            k = std::max(0.0f, -dot(normal, s.at)) * surface.diffuse;
        break;
    case rpLIGHTPOINT:
    case rpLIGHTSPOT:
    case rpLIGHTSPOTSOFT: {
        if (frame == nullptr || !(l->radius > 0.0f))
            break;
        const RwV3d toLight = {frame->x - pos.x, frame->y - pos.y, frame->z - pos.z};
        const float d = std::sqrt(dot(toLight, toLight));
        if (!(d < l->radius))
            break;
        const RwV3d dir = d > 0.0f ? scale(toLight, 1.0f / d) : normal;
        k = std::max(0.0f, dot(normal, dir)) * (1.0f - d / l->radius) * surface.diffuse;
        if (l->type != rpLIGHTPOINT) {
            const float cosCone = s.cosCone;
            const float cosAt = -dot(dir, s.at);
            if (cosAt < cosCone)
                k = 0.0f;
            else if (l->type == rpLIGHTSPOTSOFT && cosCone < 1.0f)
                k *= (cosAt - cosCone) / (1.0f - cosCone);
        }
        break;
    }
    default:
        break;
    }
    c.red += l->color.red * k;
    c.green += l->color.green * k;
    c.blue += l->color.blue * k;
}

// The lights of the atomic being drawn.
std::vector<litSource> sLights;

// The light flag that lets a light of the world light an atomic: a piece of the level (an
// atomic tied into the world's sectors) is the world's own geometry and takes the lights that
// light the world; any other atomic those that light atomics.
RwUInt32 lightsFor(const RpAtomic* atomic) {
    return atomic->worldSectors != nullptr ? rpLIGHTLIGHTWORLD : rpLIGHTLIGHTATOMICS;
}

// A material as a drawing recorded for later sees it.
struct materialIn {
    bool present;
    RwRGBA color;
    RwRaster* raster; // of its texture, when it has one
    bool textured;    // it has a texture
    RwInt32 filter, addressU, addressV;
};

// Everything an atomic's drawing reads. Recorded for a rigid atomic, it is a copy: run later
// on a drawing thread, it gives the very triangles hostRpAtomicDraw would have drawn. Drawn
// here, it points into the atomic's own arrays.
struct meshIn {
    RwMatrix world, view;
    hostCamProjection proj;
    const RwV3d* verts;
    const RwV3d* normals; // when lit
    const RwTexCoords* texCoords; // when textured
    const RwRGBA* preLit; // when prelit
    const RpTriangle* triangles;
    const materialIn* materials;
    const litSource* lights;
    RwInt32 numVertices, numTriangles, numMaterials, numLights;
    bool lit, prelit, modulate, textured, uvTransform, hasWorld;
    float uv[2][4];
    RwSurfaceProperties surf;
    hostRenderStates states; // as they were
    const RpSkin* skin = nullptr; // a skinned atomic drawn here: its bones
    const RpHAnimHierarchy* hierarchy = nullptr;
};

#if defined(__SSE2__)
// A light's direction and colour in every lane.
struct lightLanes {
    __m128 at[3], colour[3];
};
#endif

// Room for the vertices of the atomic being drawn, one entry a vertex: in the camera, on the
// screen (only those inside the view volume), and the planes of the view volume it lies
// outside of. They grow to the largest geometry once.
struct meshRoom {
    std::vector<hostCamVertex> verts;
    std::vector<hostRenderVertex> screen;
    std::vector<RwUInt32> outcodes;
    std::vector<RwUInt8> fits;       // hostRenderFits of each screen vertex (batched drawing)
    std::vector<RwUInt32> triangles; // the batch of triangles on the screen, three a triangle
#if defined(__SSE2__)
    std::vector<lightLanes> lights; // the lights in every lane, for placeFour
#endif
};
// Each thread has one room for the atomics it draws now and another for the recorded ones it
// places as work of the drawing threads: a triangle drawn now can make the game thread run
// such work before it returns, while the atomic it came from still reads its own room.
thread_local meshRoom tDrawRoom;
thread_local meshRoom tJobRoom;

// A material of the list, or none when the index has none: the recorded copies and the
// atomic's own materials alike.
const materialIn* materialAt(const materialIn* list, RwInt32 count, RwInt32 index) {
    return index < count && list[index].present ? &list[index] : nullptr;
}
const RpMaterial* materialAt(RpMaterial* const* list, RwInt32 count, RwInt32 index) {
    return index < count ? list[index] : nullptr;
}

// Sets the texture states of a material that has a texture; false when it has none.
bool useTexture(hostRenderStates& states, const materialIn& m) {
    if (!m.textured)
        return false;
    states.textureRaster = m.raster;
    states.filter = m.filter;
    states.addressU = m.addressU;
    states.addressV = m.addressV;
    return true;
}
bool useTexture(hostRenderStates& states, const RpMaterial& m) {
    const RwTexture* tex = m.texture;
    if (tex == nullptr)
        return false;
    states.textureRaster = tex->raster;
    states.filter = RwTextureGetFilterMode(tex);
    states.addressU = RwTextureGetAddressingU(tex);
    states.addressV = RwTextureGetAddressingV(tex);
    return true;
}

#if defined(__SSE2__)
// Four vertices of a rigid model placed, lit (by ambient and directional lights alone),
// classified and put on the screen at once: each lane does the very operations, in the
// same order, that drawMesh's loop does for one vertex, so the values are the same bits.
// `fits` and `guard` as drawMesh has them (fits null: not batched).
static_assert(sizeof(RwV3d) == 3 * sizeof(float) && sizeof(RwTexCoords) == 2 * sizeof(float));
static_assert(sizeof(hostCamVertex) == 9 * sizeof(float) &&
              offsetof(hostCamVertex, g) == 4 * sizeof(float));
static_assert(sizeof(hostRenderVertex) == 11 * sizeof(float) &&
              offsetof(hostRenderVertex, r) == 4 * sizeof(float) &&
              offsetof(hostRenderVertex, u) == 8 * sizeof(float));
// The values placeFour multiplies, adds and compares by, each in every lane, made once a
// model (rather than spread again for every four vertices).
struct placeLanes {
    __m128 world[4][3], view[4][3]; // right, up, at, pos: x, y, z
    __m128 ambient, diffuse;
    __m128 windowX, windowY, nearPlane, farPlane, halfW, halfH, depthSpan, depthScale;
    __m128 lo, hiX, hiY;
};

void makePlaceLanes(placeLanes& k, lightLanes* lights, const meshIn& in, const RwMatrix& world,
                    const RwMatrix& view, const hostRenderGuard& guard) {
    const RwV3d* const w[4] = {&world.right, &world.up, &world.at, &world.pos};
    const RwV3d* const c[4] = {&view.right, &view.up, &view.at, &view.pos};
    for (int r = 0; r < 4; r++) {
        k.world[r][0] = _mm_set1_ps(w[r]->x);
        k.world[r][1] = _mm_set1_ps(w[r]->y);
        k.world[r][2] = _mm_set1_ps(w[r]->z);
        k.view[r][0] = _mm_set1_ps(c[r]->x);
        k.view[r][1] = _mm_set1_ps(c[r]->y);
        k.view[r][2] = _mm_set1_ps(c[r]->z);
    }
    k.ambient = _mm_set1_ps(in.surf.ambient);
    k.diffuse = _mm_set1_ps(in.surf.diffuse);
    const hostCamProjection& proj = in.proj;
    k.windowX = _mm_set1_ps(proj.windowX);
    k.windowY = _mm_set1_ps(proj.windowY);
    k.nearPlane = _mm_set1_ps(proj.nearPlane);
    k.farPlane = _mm_set1_ps(proj.farPlane);
    k.halfW = _mm_set1_ps(proj.halfW);
    k.halfH = _mm_set1_ps(proj.halfH);
    k.depthSpan = _mm_set1_ps(proj.depthSpan);
    k.depthScale = _mm_set1_ps(proj.depthScale);
    k.lo = _mm_set1_ps(guard.lo);
    k.hiX = _mm_set1_ps(guard.hiX);
    k.hiY = _mm_set1_ps(guard.hiY);
    for (RwInt32 n = 0; n < in.numLights; n++) {
        const litSource& l = in.lights[n];
        lights[n].at[0] = _mm_set1_ps(l.at.x);
        lights[n].at[1] = _mm_set1_ps(l.at.y);
        lights[n].at[2] = _mm_set1_ps(l.at.z);
        lights[n].colour[0] = _mm_set1_ps(l.color.red);
        lights[n].colour[1] = _mm_set1_ps(l.color.green);
        lights[n].colour[2] = _mm_set1_ps(l.color.blue);
    }
}

inline __attribute__((always_inline)) void placeFour(const meshIn& in, const placeLanes& kl,
                                                     const lightLanes* lightsIn, RwInt32 first,
                                                     hostCamVertex* verts, hostRenderVertex* screen,
                                                     RwUInt32* outcodes, RwUInt8* fits) {
    const size_t i = static_cast<size_t>(first);
    auto lanes = [](const float* p, size_t stride) {
        return _mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]);
    };
    auto all = [](float f) { return _mm_set1_ps(f); };
    auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    const __m128 zero = _mm_setzero_ps(), one = all(1.0f);
    // p.x * m.right + p.y * m.up + p.z * m.at (+ m.pos), component by component (m's rows
    // in every lane; c the component).
    auto row = [&](__m128 x, __m128 y, __m128 z, const __m128(&m)[4][3], int c) {
        return add(add(mul(x, m[0][c]), mul(y, m[1][c])), mul(z, m[2][c]));
    };
    const float* pv = &in.verts[i].x;
    const __m128 px = lanes(pv, 3), py = lanes(pv + 1, 3), pz = lanes(pv + 2, 3);
    const __m128 wx = add(row(px, py, pz, kl.world, 0), kl.world[3][0]);
    const __m128 wy = add(row(px, py, pz, kl.world, 1), kl.world[3][1]);
    const __m128 wz = add(row(px, py, pz, kl.world, 2), kl.world[3][2]);
    const __m128 cx = add(row(wx, wy, wz, kl.view, 0), kl.view[3][0]);
    const __m128 cy = add(row(wx, wy, wz, kl.view, 1), kl.view[3][1]);
    const __m128 cz = add(row(wx, wy, wz, kl.view, 2), kl.view[3][2]);

    __m128 r = one, g = one, b = one, a = one;
    if (in.prelit) {
        const RwRGBA* c = &in.preLit[i];
        const __m128 k = all(255.0f);
        r = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(c[0].red, c[1].red, c[2].red, c[3].red)), k);
        g = _mm_div_ps(
            _mm_cvtepi32_ps(_mm_setr_epi32(c[0].green, c[1].green, c[2].green, c[3].green)), k);
        b = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(c[0].blue, c[1].blue, c[2].blue, c[3].blue)),
                       k);
        a = _mm_div_ps(
            _mm_cvtepi32_ps(_mm_setr_epi32(c[0].alpha, c[1].alpha, c[2].alpha, c[3].alpha)), k);
    } else if (in.lit) {
        r = g = b = zero;
    }
    if (in.lit) {
        __m128 lr = zero, lg = zero, lb = zero;
        if (in.hasWorld) {
            const float* pn = &in.normals[i].x;
            const __m128 nx = lanes(pn, 3), ny = lanes(pn + 1, 3), nz = lanes(pn + 2, 3);
            __m128 ux = row(nx, ny, nz, kl.world, 0);
            __m128 uy = row(nx, ny, nz, kl.world, 1);
            __m128 uz = row(nx, ny, nz, kl.world, 2);
            const __m128 len = _mm_sqrt_ps(add(add(mul(ux, ux), mul(uy, uy)), mul(uz, uz)));
            const __m128 inv = _mm_div_ps(one, len);
            const __m128 scaled = _mm_cmpgt_ps(len, zero);
            auto pick = [](__m128 m, __m128 yes, __m128 no) {
                return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no));
            };
            ux = pick(scaled, mul(ux, inv), ux);
            uy = pick(scaled, mul(uy, inv), uy);
            uz = pick(scaled, mul(uz, inv), uz);
            const __m128 sign = all(-0.0f);
            for (RwInt32 k = 0; k < in.numLights; k++) {
                const litSource& l = in.lights[k];
                const lightLanes& ll = lightsIn[k];
                __m128 f = zero;
                if (l.type == rpLIGHTAMBIENT) {
                    f = kl.ambient;
                } else if (l.framed) { // directional
                    const __m128 d =
                        add(add(mul(ux, ll.at[0]), mul(uy, ll.at[1])), mul(uz, ll.at[2]));
                    f = mul(_mm_max_ps(_mm_xor_ps(d, sign), zero), kl.diffuse);
                }
                lr = add(lr, mul(ll.colour[0], f));
                lg = add(lg, mul(ll.colour[1], f));
                lb = add(lb, mul(ll.colour[2], f));
            }
        }
        r = add(r, lr);
        g = add(g, lg);
        b = add(b, lb);
    }
    // clamp01(v) * 255
    auto byteRange = [&](__m128 v) {
        const __m128 high = _mm_cmpgt_ps(v, one);
        const __m128 c = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, v));
        return mul(_mm_andnot_ps(_mm_cmplt_ps(v, zero), c), all(255.0f));
    };
    r = byteRange(r);
    g = byteRange(g);
    b = byteRange(b);
    a = byteRange(a);
    __m128 u = zero, tv = zero;
    if (in.textured) {
        u = lanes(&in.texCoords[i].u, 2);
        tv = lanes(&in.texCoords[i].v, 2);
    }

    // hostRwCamOutcode's planes, then hostRwCamProject.
    const hostCamProjection& proj = in.proj;
    const __m128 sx = proj.parallel ? kl.windowX : mul(cz, kl.windowX);
    const __m128 sy = proj.parallel ? kl.windowY : mul(cz, kl.windowY);
    const __m128 inside[6] = {_mm_cmpge_ps(_mm_sub_ps(cz, kl.nearPlane), zero),
                              _mm_cmpge_ps(_mm_sub_ps(kl.farPlane, cz), zero),
                              _mm_cmpge_ps(_mm_sub_ps(sx, cx), zero),
                              _mm_cmpge_ps(add(sx, cx), zero),
                              _mm_cmpge_ps(_mm_sub_ps(sy, cy), zero),
                              _mm_cmpge_ps(add(sy, cy), zero)};
    __m128i codes = _mm_setzero_si128();
    for (int p = 0; p < 6; p++)
        codes = _mm_or_si128(codes,
                             _mm_andnot_si128(_mm_castps_si128(inside[p]), _mm_set1_epi32(1 << p)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&outcodes[i]), codes);
    // The camera-space vertices, one lane each: x y z r, g b a u, and v.
    {
        __m128 xyzr[4] = {cx, cy, cz, r}, gbau[4] = {g, b, a, u};
        _MM_TRANSPOSE4_PS(xyzr[0], xyzr[1], xyzr[2], xyzr[3]);
        _MM_TRANSPOSE4_PS(gbau[0], gbau[1], gbau[2], gbau[3]);
        alignas(16) float vs[4];
        _mm_store_ps(vs, tv);
        for (int k = 0; k < 4; k++) {
            hostCamVertex& v = verts[i + k];
            _mm_storeu_ps(&v.x, xyzr[k]);
            _mm_storeu_ps(&v.g, gbau[k]);
            v.v = vs[k];
        }
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(codes, _mm_setzero_si128())) == 0)
        return; // every one outside the view volume: only their camera-space values are used
    const __m128 halfW = kl.halfW, halfH = kl.halfH;
    __m128 q, x, y, z;
    if (proj.parallel) {
        q = one;
        x = _mm_sub_ps(halfW, _mm_div_ps(mul(cx, halfW), kl.windowX));
        y = _mm_sub_ps(halfH, _mm_div_ps(mul(cy, halfH), kl.windowY));
        z = proj.depthRange ? _mm_div_ps(_mm_sub_ps(cz, kl.nearPlane), kl.depthSpan) : zero;
    } else {
        q = _mm_div_ps(one, cz);
        x = _mm_sub_ps(halfW, _mm_div_ps(mul(mul(cx, q), halfW), kl.windowX));
        y = _mm_sub_ps(halfH, _mm_div_ps(mul(mul(cy, q), halfH), kl.windowY));
        z = proj.depthRange ? mul(kl.depthScale, _mm_sub_ps(one, mul(kl.nearPlane, q))) : zero;
    }
    int fit = 0;
    if (fits != nullptr) {
        // hostRenderFits: every value finite (x - x is 0 only then), x and y in the band.
        auto finite = [&](__m128 v) { return _mm_cmpeq_ps(_mm_sub_ps(v, v), zero); };
        __m128 ok = _mm_and_ps(_mm_and_ps(finite(x), finite(y)), _mm_and_ps(finite(z), finite(q)));
        ok = _mm_and_ps(
            ok, _mm_and_ps(_mm_and_ps(finite(r), finite(g)), _mm_and_ps(finite(b), finite(a))));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_and_ps(finite(u), finite(tv)), finite(cz)));
        const __m128 lo = kl.lo;
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(x, lo), _mm_cmple_ps(x, kl.hiX)));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(y, lo), _mm_cmple_ps(y, kl.hiY)));
        fit = _mm_movemask_ps(ok);
    }

    // On the screen: x y z q, r g b a, u v fogDistance. (Those outside the view volume are
    // written too, and never read.)
    __m128 xyzq[4] = {x, y, z, q}, rgba[4] = {r, g, b, a}, uvf[4] = {u, tv, cz, zero};
    _MM_TRANSPOSE4_PS(xyzq[0], xyzq[1], xyzq[2], xyzq[3]);
    _MM_TRANSPOSE4_PS(rgba[0], rgba[1], rgba[2], rgba[3]);
    _MM_TRANSPOSE4_PS(uvf[0], uvf[1], uvf[2], uvf[3]);
    for (int k = 0; k < 4; k++) {
        hostRenderVertex& v = screen[i + k];
        _mm_storeu_ps(&v.x, xyzq[k]);
        _mm_storeu_ps(&v.r, rgba[k]);
        _mm_storel_pi(reinterpret_cast<__m64*>(&v.u), uvf[k]);
        _mm_store_ss(&v.fogDistance, _mm_movehl_ps(uvf[k], uvf[k]));
        if (fits != nullptr)
            fits[i + k] = static_cast<RwUInt8>((fit >> k) & 1);
    }
}
#endif

#if defined(__SSE2__)
// Every whole four of the model's vertices through placeFour; the count placed. (Built for
// processors with 256-bit vectors too, chosen once at start: the same operations in the same
// order, without the register copies of the two-operand forms; no multiply and add is fused.)
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
RwInt32
placeByFour(const meshIn& in, const placeLanes& kl, const lightLanes* lights, hostCamVertex* verts,
            hostRenderVertex* screen, RwUInt32* outcodes, RwUInt8* fits) {
    RwInt32 first = 0;
    for (; first + 4 <= in.numVertices; first += 4)
        placeFour(in, kl, lights, first, verts, screen, outcodes, fits);
    return first;
}
#endif

// A sink that takes the triangles inside the view volume in batches (triangles: indices
// into the screen vertices, three a triangle, with the corners' hostRenderFits and the
// material's tint, as hostRenderTriangles takes them).
template <class Sink>
concept batchSink = requires(Sink& s, const hostRenderVertex* v, const RwUInt8* f,
                             const RwUInt32* i, const float* t) {
    s.triangles(v, f, i, size_t{0}, t);
};

// Draws an atomic as `in` describes it, its materials read from `materials`, its triangles
// handed to `sink` (triangle: all three corners inside the view volume, on the screen, or
// else batches of them, see batchSink; cameraTriangle: in the camera, to be clipped; states:
// the states changed for the next material). `states` are the ones drawn with; `in.states`
// as they were.
template <class List, class Sink>
void drawMesh(const meshIn& in, List materials, hostRenderStates& states, Sink& sink,
              meshRoom& room) {
    constexpr bool batched = batchSink<Sink>;
    // Every vertex is placed in the camera, classified against the view volume, and put on
    // the screen when it lies inside it; triangles with all three corners inside are drawn
    // from those, the others are clipped from the camera-space corners.
    const hostCamProjection& proj = in.proj;
    const size_t count = static_cast<size_t>(in.numVertices);
    room.verts.resize(count);
    room.screen.resize(count);
    room.outcodes.resize(count);
    hostCamVertex* const verts = room.verts.data();
    hostRenderVertex* const screen = room.screen.data();
    RwUInt32* const outcodes = room.outcodes.data();
    RwUInt8* fits = nullptr;
    RwUInt32* batch = nullptr;
    hostRenderGuard guard{};
    if constexpr (batched) {
        room.fits.resize(count);
        room.triangles.resize(3 * static_cast<size_t>(std::max(in.numTriangles, 0)));
        fits = room.fits.data();
        batch = room.triangles.data();
        guard = hostRenderGetGuard();
    }
    // Read once here, so that writing the vertices does not make them read again.
    const RwMatrix world = in.world, view = in.view;
    const RwSurfaceProperties surf = in.surf;
    float uv[2][4];
    std::memcpy(uv, in.uv, sizeof uv);
    const bool lit = in.lit, prelit = in.prelit, textured = in.textured;
    const bool uvTransform = in.uvTransform, lights = in.hasWorld;
    RwInt32 first = 0;
#if defined(__SSE2__)
    // A rigid model lit by ambient and directional lights alone goes four vertices at a time.
    bool byFour = in.skin == nullptr && !uvTransform;
    for (RwInt32 k = 0; k < in.numLights && byFour; k++)
        byFour = in.lights[k].type == rpLIGHTAMBIENT || in.lights[k].type == rpLIGHTDIRECTIONAL;
    if (byFour && in.numVertices >= 4) {
        placeLanes kl;
        room.lights.resize(static_cast<size_t>(std::max(in.numLights, 0)));
        makePlaceLanes(kl, room.lights.data(), in, world, view, guard);
        first = placeByFour(in, kl, room.lights.data(), verts, screen, outcodes, fits);
    }
#endif
    for (RwInt32 i = first; i < in.numVertices; i++) {
        RwV3d p = in.verts[i];
        RwV3d n = in.normals != nullptr ? in.normals[i] : RwV3d{0.0f, 0.0f, 0.0f};
        if (in.skin != nullptr)
            skinVertex(in.skin, in.hierarchy, i, in.verts[i],
                       in.normals != nullptr ? &in.normals[i] : nullptr, p, n);
        const RwV3d wp = point(world, p);
        const RwV3d cp = point(view, wp);
        hostCamVertex& v = verts[i];
        v.x = cp.x;
        v.y = cp.y;
        v.z = cp.z;
        float r = 1.0f, gr = 1.0f, b = 1.0f, a = 1.0f;
        if (prelit) {
            const RwRGBA& c = in.preLit[i];
            r = c.red / 255.0f;
            gr = c.green / 255.0f;
            b = c.blue / 255.0f;
            a = c.alpha / 255.0f;
        } else if (lit) {
            r = gr = b = 0.0f;
        }
        if (lit) {
            RwRGBAReal l = {0.0f, 0.0f, 0.0f, 1.0f};
            if (lights) {
                const RwV3d wn = unit(vector(world, n));
                for (RwInt32 k = 0; k < in.numLights; k++)
                    addLight(l, in.lights[k], wp, wn, surf);
            }
            r += l.red;
            gr += l.green;
            b += l.blue;
        }
        v.r = clamp01(r) * 255.0f;
        v.g = clamp01(gr) * 255.0f;
        v.b = clamp01(b) * 255.0f;
        v.a = clamp01(a) * 255.0f;
        float u = textured ? in.texCoords[i].u : 0.0f, tv = textured ? in.texCoords[i].v : 0.0f;
        if (uvTransform) {
            const float nu = uv[0][0] * u + uv[0][1] * tv + uv[0][2] + uv[0][3];
            const float nv = uv[1][0] * u + uv[1][1] * tv + uv[1][2] + uv[1][3];
            u = nu;
            tv = nv;
        }
        v.u = u;
        v.v = tv;
        const RwUInt32 code = hostRwCamOutcode(proj, v);
        outcodes[i] = code;
        if (code == 0) {
            screen[i] = hostRwCamProject(proj, v);
            if constexpr (batched)
                fits[i] = hostRenderFits(guard, screen[i]);
        }
    }

    // Prelit colours that are not opaque make every material translucent.
    bool prelitTranslucent = false;
    for (RwInt32 i = 0; i < in.numVertices && in.prelit && !prelitTranslucent; i++)
        prelitTranslucent = in.preLit[i].alpha != 255;

    const hostRenderStates& saved = in.states;
    RwInt32 currentMaterial = -1;
    decltype(materialAt(materials, 0, 0)) m = nullptr;
    float mc[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool tint = false;  // the material colour changes the vertex colours
    bool white = false; // ... and it is opaque white, which changes none of them
    // Triangles inside the view volume wait in the batch until something else is drawn or
    // the states change.
    size_t queued = 0;
    auto flush = [&] {
        if constexpr (batched) {
            if (queued > 0)
                sink.triangles(screen, fits, batch, queued, tint && !white ? mc : nullptr);
            queued = 0;
        }
    };
    for (RwInt32 t = 0; t < in.numTriangles; t++) {
        const RpTriangle& tri = in.triangles[t];
        if (tri.vertIndex[0] >= in.numVertices || tri.vertIndex[1] >= in.numVertices ||
            tri.vertIndex[2] >= in.numVertices)
            continue;
        if (tri.matIndex != currentMaterial) {
            flush();
            currentMaterial = tri.matIndex;
            m = materialAt(materials, in.numMaterials, tri.matIndex);
            if (!(in.textured && m != nullptr && useTexture(states, *m)))
                states.textureRaster = nullptr;
            const bool translucent =
                (in.modulate && m != nullptr && m->color.alpha != 255) || prelitTranslucent;
            states.vertexAlpha = translucent || saved.vertexAlpha;
            tint = in.modulate && m != nullptr;
            if (tint) {
                mc[0] = m->color.red / 255.0f;
                mc[1] = m->color.green / 255.0f;
                mc[2] = m->color.blue / 255.0f;
                mc[3] = m->color.alpha / 255.0f;
            }
            white = tint && m->color.red == 255 && m->color.green == 255 && m->color.blue == 255 &&
                    m->color.alpha == 255;
            sink.states(states);
        }
        const size_t i0 = tri.vertIndex[0], i1 = tri.vertIndex[1], i2 = tri.vertIndex[2];
        // Corners all outside one plane of the view volume leave nothing once clipped.
        if ((outcodes[i0] & outcodes[i1] & outcodes[i2]) != 0)
            continue;
        if ((outcodes[i0] | outcodes[i1] | outcodes[i2]) == 0) {
            if constexpr (batched) {
                RwUInt32* const at = batch + 3 * queued++;
                at[0] = static_cast<RwUInt32>(i0);
                at[1] = static_cast<RwUInt32>(i1);
                at[2] = static_cast<RwUInt32>(i2);
            } else {
                // Scaling by 1 leaves a colour as it is.
                if (!tint || white) {
                    sink.triangle(screen[i0], screen[i1], screen[i2]);
                    continue;
                }
                hostRenderVertex c[3] = {screen[i0], screen[i1], screen[i2]};
                for (hostRenderVertex& v : c) {
                    v.r *= mc[0];
                    v.g *= mc[1];
                    v.b *= mc[2];
                    v.a *= mc[3];
                }
                sink.triangle(c[0], c[1], c[2]);
            }
            continue;
        }
        hostCamVertex c[3] = {verts[i0], verts[i1], verts[i2]};
        if (tint) {
            for (hostCamVertex& v : c) {
                v.r *= mc[0];
                v.g *= mc[1];
                v.b *= mc[2];
                v.a *= mc[3];
            }
        }
        flush();
        sink.cameraTriangle(c[0], c[1], c[2]);
    }
    flush();
}

// A drawing thread's triangles, handed to its job's output.
struct outputSink {
    hostRenderOutput& out;
    const hostCamProjection& proj;
    void states(const hostRenderStates& s) { hostRenderOutputStates(out, s); }
    void triangles(const hostRenderVertex* verts, const RwUInt8* fits, const RwUInt32* indices,
                   size_t count, const float* tint) {
        hostRenderTrianglesTo(out, verts, fits, indices, count, tint);
    }
    void cameraTriangle(const hostCamVertex& a, const hostCamVertex& b, const hostCamVertex& c) {
        hostRwDrawCameraTriangleTo(out, proj, a, b, c);
    }
};

// The game thread's triangles, drawn now with the kit's states.
struct drawSink {
    const RwCamera* cam;
    // It draws with the kit's states themselves, which drawMesh changes in place.
    void states(const hostRenderStates&) {}
    void triangles(const hostRenderVertex* verts, const RwUInt8* fits, const RwUInt32* indices,
                   size_t count, const float* tint) {
        hostRenderTriangles(verts, fits, indices, count, tint);
    }
    void cameraTriangle(const hostCamVertex& a, const hostCamVertex& b, const hostCamVertex& c) {
        hostRwDrawCameraTriangle(cam, a, b, c);
    }
};

void runMesh(const void* input, hostRenderOutput& out) {
    const meshIn& in = *static_cast<const meshIn*>(input);
    hostRenderStates states = in.states;
    outputSink sink{out, in.proj};
    drawMesh(in, in.materials, states, sink, tJobRoom);
}

// Room for `count` of T at `at` in a record of inputs, 16-byte aligned.
template <class T> size_t place(size_t& at, size_t count) {
    at = (at + 15) & ~size_t(15);
    const size_t here = at;
    at += count * sizeof(T);
    return here;
}

// Records the drawing of a rigid atomic for a drawing thread to run; false when it is drawn
// here after all (nothing to draw into).
bool recordMesh(const RpAtomic* atomic, const hostAtomicDrawSetup* setup, const RwCamera* cam,
                const RwMatrix& world) {
    RwRaster* target = hostRenderGetTarget();
    if (target == nullptr)
        return true; // nothing is drawn without a target
    const RpGeometry* g = atomic->geometry;
    const RpMorphTarget& mt = g->morphTarget[0];
    const bool lit = (g->flags & rpGEOMETRYLIGHT) != 0 && mt.normals != nullptr;
    const bool prelit = (g->flags & rpGEOMETRYPRELIT) != 0 && g->preLitLum != nullptr;
    const bool textured = (g->flags & rpGEOMETRYTEXTURED) != 0 && g->texCoords != nullptr;
    const size_t nv = static_cast<size_t>(g->numVertices);
    const size_t nt = g->numTriangles > 0 && g->triangles != nullptr
                          ? static_cast<size_t>(g->numTriangles)
                          : 0;
    const size_t nm = g->matList.numMaterials > 0 ? static_cast<size_t>(g->matList.numMaterials) : 0;
    sLights.clear();
    RwSurfaceProperties surf{1.0f, 1.0f, 1.0f};
    if (lit) {
        const RpMaterial* m0 = g->matList.numMaterials > 0 ? g->matList.materials[0] : nullptr;
        if (m0 != nullptr)
            surf = m0->surfaceProps;
        if (cam->world != nullptr)
            for (const RpLight* l = cam->world->lights; l != nullptr; l = l->nextInWorld)
                if (l->flags & lightsFor(atomic))
                    sLights.push_back(litSourceOf(l));
    }
    size_t at = sizeof(meshIn);
    const size_t vertsAt = place<RwV3d>(at, nv);
    const size_t normalsAt = place<RwV3d>(at, lit ? nv : 0);
    const size_t uvAt = place<RwTexCoords>(at, textured ? nv : 0);
    const size_t preLitAt = place<RwRGBA>(at, prelit ? nv : 0);
    const size_t trianglesAt = place<RpTriangle>(at, nt);
    const size_t materialsAt = place<materialIn>(at, nm);
    const size_t lightsAt = place<litSource>(at, sLights.size());
    uint8_t* base = static_cast<uint8_t*>(hostRenderTilesJobInput(at, target->height));
    if (base == nullptr)
        return true;
    meshIn& in = *new (base) meshIn{};
    in.world = world;
    in.view = cam->viewMatrix;
    hostRwCamProjectionSet(in.proj, cam);
    auto copy = [&](size_t offset, const void* from, size_t bytes) {
        if (bytes > 0)
            std::memcpy(base + offset, from, bytes);
        return base + offset;
    };
    in.verts = reinterpret_cast<const RwV3d*>(copy(vertsAt, mt.verts, nv * sizeof(RwV3d)));
    in.normals = lit ? reinterpret_cast<const RwV3d*>(
                           copy(normalsAt, mt.normals, nv * sizeof(RwV3d)))
                     : nullptr;
    in.texCoords = textured ? reinterpret_cast<const RwTexCoords*>(
                                  copy(uvAt, g->texCoords, nv * sizeof(RwTexCoords)))
                            : nullptr;
    in.preLit = prelit ? reinterpret_cast<const RwRGBA*>(
                             copy(preLitAt, g->preLitLum, nv * sizeof(RwRGBA)))
                       : nullptr;
    in.triangles = reinterpret_cast<const RpTriangle*>(
        copy(trianglesAt, g->triangles, nt * sizeof(RpTriangle)));
    materialIn* mats = reinterpret_cast<materialIn*>(base + materialsAt);
    for (size_t i = 0; i < nm; i++) {
        const RpMaterial* m = g->matList.materials[i];
        materialIn& mi = *new (&mats[i]) materialIn{};
        mi.present = m != nullptr;
        if (m == nullptr)
            continue;
        mi.color = m->color;
        const RwTexture* tex = m->texture;
        mi.textured = tex != nullptr;
        if (tex != nullptr) {
            mi.raster = tex->raster;
            mi.filter = RwTextureGetFilterMode(tex);
            mi.addressU = RwTextureGetAddressingU(tex);
            mi.addressV = RwTextureGetAddressingV(tex);
        }
    }
    in.materials = mats;
    in.lights = reinterpret_cast<const litSource*>(
        copy(lightsAt, sLights.data(), sLights.size() * sizeof(litSource)));
    in.numVertices = g->numVertices;
    in.numTriangles = static_cast<RwInt32>(nt);
    in.numMaterials = static_cast<RwInt32>(nm);
    in.numLights = static_cast<RwInt32>(sLights.size());
    in.lit = lit;
    in.prelit = prelit;
    in.modulate = (g->flags & rpGEOMETRYMODULATEMATERIALCOLOR) != 0;
    in.textured = textured;
    in.uvTransform = setup != nullptr && setup->uvTransform;
    if (in.uvTransform)
        std::memcpy(in.uv, setup->uv, sizeof in.uv);
    in.hasWorld = cam->world != nullptr;
    in.surf = surf;
    in.states = hostRenderGetStates();
    hostRenderTilesJobAdd(runMesh);
    return true;
}

} // namespace

RwRGBAReal hostRpWorldLightAt(const RpWorld* world, const RwV3d& pos, const RwV3d& normal,
                              const RwSurfaceProperties& surface) {
    RwRGBAReal c = {0.0f, 0.0f, 0.0f, 1.0f};
    if (world == nullptr)
        return c;
    for (const RpLight* l = world->lights; l != nullptr; l = l->nextInWorld)
        if (l->flags & rpLIGHTLIGHTWORLD)
            addLight(c, litSourceOf(l), pos, normal, surface);
    return c;
}

RxPipeline* RxPipelineCreate() {
    RxPipeline* p = static_cast<RxPipeline*>(RwMalloc(sizeof(RxPipeline), 0));
    if (p != nullptr)
        *p = RxPipeline{};
    return p;
}

void RxPipelineDestroy(RxPipeline* pipeline) {
    if (pipeline != nullptr)
        RwFree(pipeline);
}

RxPipeline* RxPipelineLock(RxPipeline* pipeline) {
    if (pipeline == nullptr || pipeline->locked)
        return nullptr;
    pipeline->locked = 1;
    return pipeline;
}

RxPipeline* RxPipelineUnlock(RxPipeline* pipeline) {
    if (pipeline == nullptr || !pipeline->locked)
        return nullptr;
    pipeline->locked = 0;
    return pipeline;
}

void hostRxPipelineSetRenderCallBack(RxPipeline* pipeline, hostRxRenderCallBack callback) {
    if (pipeline != nullptr)
        pipeline->renderCallBack = callback;
}

namespace {

// The render callback of an atomic with a pipeline of its own.
RpAtomic* pipelineRender(RpAtomic* atomic) {
    if (atomic->pipeline == nullptr || atomic->pipeline->renderCallBack == nullptr) {
        hostRpAtomicDraw(atomic, nullptr);
        return atomic;
    }
    hostAtomicDrawSetup setup{};
    atomic->pipeline->renderCallBack(atomic, &setup);
    return atomic;
}

} // namespace

RpAtomic* RpAtomicSetPipeline(RpAtomic* atomic, RxPipeline* pipeline) {
    if (atomic == nullptr)
        return nullptr;
    atomic->pipeline = pipeline;
    RpAtomicSetRenderCallBack(atomic, pipeline != nullptr ? pipelineRender : nullptr);
    return atomic;
}

RxPipeline* RpAtomicGetPipeline(const RpAtomic* atomic) {
    return atomic != nullptr ? atomic->pipeline : nullptr;
}

namespace {

bool isEnvMap(RwUInt32 effect) {
    return effect == rpMATFXEFFECTENVMAP || effect == rpMATFXEFFECTBUMPENVMAP;
}
bool isDual(RwUInt32 effect) {
    return effect == rpMATFXEFFECTDUAL || effect == rpMATFXEFFECTDUALUVTRANSFORM;
}
bool isUVTransform(RwUInt32 effect) {
    return effect == rpMATFXEFFECTUVTRANSFORM || effect == rpMATFXEFFECTDUALUVTRANSFORM;
}

// True when a material of the geometry carries an effect that changes its drawing.
bool hasMatFX(const RpGeometry* g) {
    for (RwInt32 i = 0; i < g->matList.numMaterials; i++) {
        const RpMaterial* m = g->matList.materials[i];
        if (m != nullptr && m->matFXEffects != rpMATFXEFFECTNULL &&
            m->matFXEffects != rpMATFXEFFECTBUMPMAP)
            return true;
    }
    return false;
}

// A texture-coordinate matrix as the drawing takes it: u' = right.x u + up.x v + pos.x,
// v' = right.y u + up.y v + pos.y.
void uvRows(const RwMatrix& m, float (&uv)[2][4]) {
    uv[0][0] = m.right.x;
    uv[0][1] = m.up.x;
    uv[0][2] = m.pos.x;
    uv[0][3] = 0.0f;
    uv[1][0] = m.right.y;
    uv[1][1] = m.up.y;
    uv[1][2] = m.pos.y;
    uv[1][3] = 0.0f;
}

materialIn passMaterial(const RwTexture* tex, RwRGBA colour) {
    materialIn mi{};
    mi.present = true;
    mi.color = colour;
    mi.textured = true;
    mi.raster = tex->raster;
    mi.filter = RwTextureGetFilterMode(tex);
    mi.addressU = RwTextureGetAddressingU(tex);
    mi.addressV = RwTextureGetAddressingV(tex);
    return mi;
}

thread_local std::vector<materialIn> tPassMaterials;
thread_local std::vector<RpTriangle> tPassTriangles;
thread_local std::vector<RwTexCoords> tPassUVs;

// Draws the triangles of the materials `tPassMaterials` holds as present, with `uvs`, the
// blends given and no depth writes; the kit's states come back as they were.
void drawPass(const meshIn& base, const RpGeometry* g, const RwTexCoords* uvs, bool lit,
              RwInt32 src, RwInt32 dest, const RwCamera* cam) {
    tPassTriangles.clear();
    const RwInt32 nm = static_cast<RwInt32>(tPassMaterials.size());
    for (RwInt32 t = 0; t < base.numTriangles; t++) {
        const RpTriangle& tri = g->triangles[t];
        if (tri.matIndex < nm && tPassMaterials[tri.matIndex].present)
            tPassTriangles.push_back(tri);
    }
    if (tPassTriangles.empty())
        return;
    meshIn pass = base;
    if (!lit) {
        pass.lit = false;
        pass.prelit = false;
    }
    pass.modulate = true;
    pass.textured = true;
    pass.texCoords = uvs;
    pass.uvTransform = false;
    pass.triangles = tPassTriangles.data();
    pass.numTriangles = static_cast<RwInt32>(tPassTriangles.size());
    pass.numMaterials = nm;
    hostRenderStates& states = hostRenderGetStates();
    pass.states = states;
    states.srcBlend = src;
    states.destBlend = dest;
    states.zWrite = 0;
    drawSink sink{cam};
    drawMesh(pass, static_cast<const materialIn*>(tPassMaterials.data()), states, sink, tDrawRoom);
    states = pass.states;
}

// The material effects' second passes: environment maps, then dual textures.
void drawMatFXPasses(const meshIn& in, const RpGeometry* g, const RwCamera* cam) {
    const RwInt32 nm = std::max<RwInt32>(g->matList.numMaterials, 0);
    const size_t nv = static_cast<size_t>(in.numVertices);

    // Environment maps: the texture sphere-mapped by the normal seen in the map's frame,
    // added by the coefficient.
    const RwV3d* normals = g->morphTarget[0].normals;
    tPassMaterials.assign(static_cast<size_t>(nm), materialIn{});
    const RwFrame* frame = nullptr;
    bool any = false;
    for (RwInt32 i = 0; i < nm; i++) {
        const RpMaterial* m = g->matList.materials[i];
        if (m == nullptr || !isEnvMap(m->matFXEffects) || m->matFX.envTexture == nullptr)
            continue;
        // Materials mapped in another frame than the first wait for a pass of their own;
        // one is enough for what the program sets up.
        if (any && m->matFX.envFrame != frame)
            continue;
        frame = m->matFX.envFrame;
        const float k = clamp01(m->matFX.envCoefficient);
        tPassMaterials[static_cast<size_t>(i)] =
            passMaterial(m->matFX.envTexture, {255, 255, 255, static_cast<RwUInt8>(k * 255.0f)});
        any = true;
    }
    if (any && normals != nullptr) {
        RwMatrix f;
        RwMatrixSetIdentity(&f);
        if (frame != nullptr)
            f = *RwFrameGetLTM(const_cast<RwFrame*>(frame));
        const RwV3d fr = unit(f.right), fu = unit(f.up);
        tPassUVs.resize(nv);
        for (size_t i = 0; i < nv; i++) {
            RwV3d n = normals[i];
            if (in.skin != nullptr) {
                RwV3d p;
                skinVertex(in.skin, in.hierarchy, static_cast<RwInt32>(i), in.verts[i], &normals[i],
                           p, n);
            }
            const RwV3d wn = unit(vector(in.world, n));
            tPassUVs[i] = {0.5f + 0.5f * dot(wn, fr), 0.5f - 0.5f * dot(wn, fu)};
        }
        drawPass(in, g, tPassUVs.data(), false, rwBLENDSRCALPHA, rwBLENDONE, cam);
    }

    // Dual textures, a pass per material (each has blends of its own).
    for (RwInt32 i = 0; i < nm && in.textured; i++) {
        const RpMaterial* m = g->matList.materials[i];
        if (m == nullptr || !isDual(m->matFXEffects) || m->matFX.dualTexture == nullptr)
            continue;
        tPassMaterials.assign(static_cast<size_t>(nm), materialIn{});
        tPassMaterials[static_cast<size_t>(i)] = passMaterial(m->matFX.dualTexture, m->color);
        const RwTexCoords* uvs = in.texCoords;
        if (m->matFXEffects == rpMATFXEFFECTDUALUVTRANSFORM && m->matFX.uvDual != nullptr) {
            float uv[2][4];
            uvRows(*m->matFX.uvDual, uv);
            tPassUVs.resize(nv);
            for (size_t v = 0; v < nv; v++) {
                const float u0 = in.texCoords[v].u, v0 = in.texCoords[v].v;
                tPassUVs[v] = {uv[0][0] * u0 + uv[0][1] * v0 + uv[0][2],
                               uv[1][0] * u0 + uv[1][1] * v0 + uv[1][2]};
            }
            uvs = tPassUVs.data();
        }
        drawPass(in, g, uvs, true, m->matFX.dualSrcBlend, m->matFX.dualDestBlend, cam);
    }
}

} // namespace

void hostRpAtomicDraw(RpAtomic* atomic, const hostAtomicDrawSetup* setup) {
    RwCamera* cam = RwCameraGetCurrentCamera();
    const RpGeometry* g = atomic != nullptr ? atomic->geometry : nullptr;
    if (cam == nullptr || g == nullptr || g->morphTarget == nullptr ||
        g->morphTarget[0].verts == nullptr || g->numVertices <= 0 || cam->frameBuffer == nullptr)
        return;
    const RpMorphTarget& mt = g->morphTarget[0];
    meshIn in{};
    if (atomic->object.frame != nullptr)
        in.world = *RwFrameGetLTM(atomic->object.frame);
    else
        RwMatrixSetIdentity(&in.world);

    const bool skinned = skinning(atomic, in.skin, in.hierarchy);
    // A rigid atomic is placed, lit and clipped by a drawing thread when there are several.
    const bool effects = hasMatFX(g);
    if (!skinned && !effects && hostRenderTilesJobsOn() && recordMesh(atomic, setup, cam, in.world))
        return;
    if (!skinned)
        in.skin = nullptr; // drawn rigid
    in.lit = (g->flags & rpGEOMETRYLIGHT) != 0 && mt.normals != nullptr;
    in.prelit = (g->flags & rpGEOMETRYPRELIT) != 0 && g->preLitLum != nullptr;
    in.modulate = (g->flags & rpGEOMETRYMODULATEMATERIALCOLOR) != 0;
    in.textured = (g->flags & rpGEOMETRYTEXTURED) != 0 && g->texCoords != nullptr;
    in.uvTransform = setup != nullptr && setup->uvTransform;
    if (in.uvTransform)
        std::memcpy(in.uv, setup->uv, sizeof in.uv);
    // The vertices are placed once for the whole atomic: the UV transform of the first
    // material that has one moves them all (the program gives all materials the same).
    for (RwInt32 i = 0; effects && !in.uvTransform && i < g->matList.numMaterials; i++) {
        const RpMaterial* m = g->matList.materials[i];
        if (m != nullptr && isUVTransform(m->matFXEffects) && m->matFX.uvBase != nullptr) {
            in.uvTransform = true;
            uvRows(*m->matFX.uvBase, in.uv);
        }
    }

    // Lighting is per vertex, with the first material's surface.
    sLights.clear();
    in.surf = RwSurfaceProperties{1.0f, 1.0f, 1.0f};
    if (in.lit) {
        const RpMaterial* m0 = g->matList.numMaterials > 0 ? g->matList.materials[0] : nullptr;
        if (m0 != nullptr)
            in.surf = m0->surfaceProps;
        if (cam->world != nullptr)
            for (const RpLight* l = cam->world->lights; l != nullptr; l = l->nextInWorld)
                if (l->flags & lightsFor(atomic))
                    sLights.push_back(litSourceOf(l));
    }
    in.lights = sLights.data();
    in.numLights = static_cast<RwInt32>(sLights.size());
    in.hasWorld = cam->world != nullptr;

    in.view = cam->viewMatrix;
    hostRwCamProjectionSet(in.proj, cam);
    in.verts = mt.verts;
    in.normals = mt.normals;
    in.texCoords = g->texCoords;
    in.preLit = g->preLitLum;
    in.triangles = g->triangles;
    in.numVertices = g->numVertices;
    in.numTriangles = g->triangles != nullptr ? g->numTriangles : 0;
    in.numMaterials = g->matList.numMaterials;

    hostRenderStates& states = hostRenderGetStates();
    in.states = states;
    drawSink sink{cam};
    drawMesh(in, static_cast<RpMaterial* const*>(g->matList.materials), states, sink, tDrawRoom);
    states = in.states;
    if (effects)
        drawMatFXPasses(in, g, cam);
}
