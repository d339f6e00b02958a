/*
 * Clips mesh triangles to an axis-aligned box in projector space to build decal geometry.
 * compute_outcodes tags each vertex with the box faces it lies beyond. Triangles that reach past
 * those faces go through clipPolygon, a Sutherland-Hodgman pass over only the planes named, and
 * the result is fanned into triangles with UVs from decal_uv_at. clip_decal handles loose triangle
 * triples in the layout that intersect_env gathers from the level's collision trees.
 * clip_decal_indexed handles an indexed model and records each output vertex as a combo_vertex, a
 * blend of up to three source vertices, so that combo_eval and transform_decal_atomic_skinned can
 * rebuild positions and skin weights from the source's bind pose.
 */
#include "core/fx/xDecalClip.h"

#include "core/collision/xClumpColl.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "host/gfx/hostRpSkin.h"
#include "platform/env/iEnv.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace xDecal {

namespace {

// Threshold below which a determinant or squared edge length counts as zero.
constexpr float kDegenerate = 0.000001f;

float coord(const xVec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The planes in the order they are applied: x, y, z lower, then x, y, z upper.
struct clip_plane {
    uint8_t bit;
    int axis;
    bool upper;
};
// The table order fixes which plane clips first. Each entry's bit is tested against the polygon's
// OR of outcodes, so planes that no vertex crosses are skipped.
constexpr clip_plane kPlanes[6] = {
    {CLIP_XLOWER, 0, false}, {CLIP_YLOWER, 1, false}, {CLIP_ZLOWER, 2, false},
    {CLIP_XUPPER, 0, true},  {CLIP_YUPPER, 1, true},  {CLIP_ZUPPER, 2, true},
};

float planeValue(const clip_plane& pl, const xBox& box) {
    return coord(pl.upper ? box.upper : box.lower, pl.axis);
}

// The comparison is strict, so a point exactly on the plane counts as outside. crossing is only
// called with one endpoint inside and one not, so its two coordinates always differ and its
// division is defined.
bool inside(const clip_plane& pl, float plane, const xVec3& v) {
    const float c = coord(v, pl.axis);
    return pl.upper ? c < plane : c > plane;
}

// The point on P-C where the clipped coordinate equals the plane.
xVec3 crossing(const clip_plane& pl, float plane, const xVec3& P, const xVec3& C) {
    const float pc = coord(P, pl.axis), cc = coord(C, pl.axis);
    const float t = (plane - pc) / (cc - pc);
    xVec3 n = P + (C - P) * t;
    // The clipped coordinate is set exactly, so interpolation error cannot leave the vertex just
    // off the box face.
    if (pl.axis == 0)
        n.x = plane;
    else if (pl.axis == 1)
        n.y = plane;
    else
        n.z = plane;
    return n;
}

// Sutherland-Hodgman over the planes the outcodes name; the polygon starts in buf[0] with
// n vertices. Returns the count and sets `out` to the buffer holding the result. Vertex
// kinds carry tags (clip_vertex) or not (xVec3).
const xVec3& posOf(const xVec3& v) {
    return v;
}
const xVec3& posOf(const clip_vertex& v) {
    return v.pos;
}

// A new vertex on P→C takes C's incoming and P's outgoing tag. Original corners carry their two
// neighbours' indices, so on an original edge the pair names that edge: for A→B the tags are 0 and
// 1, and (0 - 1 + 4) % 3 is 0. Between new vertices on different edges the result is nonzero: P
// tagged (0, 1) and C tagged (1, 2) give (1 - 1 + 4) % 3 = 1. The flag is also inherited from both
// ends.
clip_vertex madeBetween(const clip_vertex& P, const clip_vertex& C, const xVec3& pos) {
    clip_vertex n;
    n.pos = pos;
    n.incoming = C.incoming;
    n.outgoing = P.outgoing;
    n.is_new = 1;
    n.interior =
        static_cast<uint8_t>(C.interior | P.interior | ((n.incoming - n.outgoing + 4) % 3));
    return n;
}
xVec3 madeBetween(const xVec3&, const xVec3&, const xVec3& pos) {
    return pos;
}

// Ping-pongs between buf[0] and buf[1], one plane per pass. A polygon emptied by one plane skips
// the rest, and out points at the buffer the last pass wrote (buf[0] if no plane applied).
template <class V> int clipPolygon(V* buf[2], int n, uint8_t orCode, const xBox& box, V*& out) {
    int from = 0;
    for (const clip_plane& pl : kPlanes) {
        if (!(orCode & pl.bit) || n == 0)
            continue;
        const float plane = planeValue(pl, box);
        const V* in = buf[from];
        V* dst = buf[from ^ 1];
        int m = 0;
        // Each vertex C is paired with its predecessor P, wrapping from the last vertex to the
        // first, so every edge is visited once.
        for (int i = 0; i < n; i++) {
            const V& C = in[i];
            const V& P = in[(i + n - 1) % n];
            const bool cIn = inside(pl, plane, posOf(C));
            const bool pIn = inside(pl, plane, posOf(P));
            // A convex polygon gains at most one vertex a plane; the buffers hold the most
            // six planes can give a triangle.
            if (cIn) {
                if (!pIn && m < MAX_CLIPPED_VERTS)
                    dst[m++] = madeBetween(P, C, crossing(pl, plane, posOf(P), posOf(C)));
                if (m < MAX_CLIPPED_VERTS)
                    dst[m++] = C;
            } else if (pIn && m < MAX_CLIPPED_VERTS) {
                dst[m++] = madeBetween(P, C, crossing(pl, plane, posOf(P), posOf(C)));
            }
        }
        n = m;
        from ^= 1;
    }
    out = buf[from];
    return n;
}

// Weights of an interior point N on the plane of the triangle a, b, c.
void interiorWeights(const xVec3& N, const xVec3& A, const xVec3& B, const xVec3& C, float& w1,
                     float& w2) {
    // Solves the 2×2 normal equations for N ≈ A + w1·(B − A) + w2·(C − A), giving the
    // least-squares weights if N is off the plane. Check: N = B gives w1 1 and w2 0.
    const xVec3 e1 = B - A, e2 = C - A, d = N - A;
    const float d11 = xVec3Dot(&e1, &e1), d12 = xVec3Dot(&e1, &e2), d22 = xVec3Dot(&e2, &e2);
    const float r1 = xVec3Dot(&d, &e1), r2 = xVec3Dot(&d, &e2);
    const float det = d11 * d22 - d12 * d12;
    if (std::fabs(det) >= kDegenerate) {
        w1 = (r1 * d22 - d12 * r2) / det;
        w2 = (r2 * d11 - d12 * r1) / det;
    } else if (d11 > d22) {
        w1 = std::fabs(d11) < kDegenerate ? 0.0f : r1 / d11;
        w2 = 0.0f;
    } else {
        w1 = 0.0f;
        w2 = std::fabs(d22) < kDegenerate ? 0.0f : r2 / d22;
    }
}

} // namespace

// Count 0 or 1 copies a, count 2 interpolates from a to b by w1, and count 3 uses barycentric
// weights 1 − w1 − w2, w1 and w2.
xVec3 combo_eval(const combo_vertex& v, const xVec3* verts) {
    if (v.count <= 1)
        return verts[v.a];
    if (v.count == 2)
        return verts[v.a] * (1.0f - v.w1) + verts[v.b] * v.w1;
    return verts[v.a] * (1.0f - v.w1 - v.w2) + verts[v.b] * v.w1 + verts[v.c] * v.w2;
}

// Each axis sets at most one bit, and a coordinate equal to a box face counts as inside.
void compute_outcodes(uint8_t* codes, const xVec3* points, int count, const xBox& box) {
    for (int i = 0; i < count; i++) {
        const xVec3& p = points[i];
        uint8_t c = 0;
        if (p.x < box.lower.x)
            c |= CLIP_XLOWER;
        else if (p.x > box.upper.x)
            c |= CLIP_XUPPER;
        if (p.y < box.lower.y)
            c |= CLIP_YLOWER;
        else if (p.y > box.upper.y)
            c |= CLIP_YUPPER;
        if (p.z < box.lower.z)
            c |= CLIP_ZLOWER;
        else if (p.z > box.upper.z)
            c |= CLIP_ZUPPER;
        codes[i] = c;
    }
}

// The z of (b − a) × (c − b) must be negative; the opposite winding and edge-on triangles (zero)
// are rejected.
bool faces_projector(const xVec3& a, const xVec3& b, const xVec3& c) {
    return (b.x - a.x) * (c.y - b.y) < (b.y - a.y) * (c.x - b.x);
}

// Maps projector x from +width/2 to −width/2 onto r[0]..r[2], and y likewise onto r[1]..r[3]. With
// r {0, 0, 1, 1} and width 2, x 0.5 gives u 0.25.
decal_uv decal_uv_at(const xVec3& p, float width, float height, const float r[4]) {
    return {r[0] + (r[2] - r[0]) / width * (0.5f * width - p.x),
            r[1] + (r[3] - r[1]) / height * (0.5f * height - p.y)};
}

void clip_decal_indexed(clip_decal_indexed_params& p) {
    p.out_triangle_count = 0;
    p.out_vert_count = 0;
    // 0xFFFF marks a source vertex not yet emitted, so remap must hold vert_count entries.
    for (int i = 0; i < p.vert_count; i++)
        p.remap[i] = 0xFFFF;

    // A corner shared through the remap array; false when the output is full.
    auto corner = [&](uint16_t src, uint16_t& out) {
        // Unclipped corners become count-1 combo vertices, shared by every triangle that uses
        // them.
        if (p.remap[src] == 0xFFFF) {
            if (p.out_vert_count >= p.out_vert_max)
                return false;
            const int n = p.out_vert_count++;
            p.out_verts[n] = {src, 0, 0, 1, 0.0f, 0.0f};
            p.out_uvs[n] = decal_uv_at(p.verts[src], p.width, p.height, p.uv_rect);
            p.remap[src] = static_cast<uint16_t>(n);
        }
        out = p.remap[src];
        return true;
    };

    for (int t = 0; t < p.triangle_count; t++) {
        const RpTriangle& tri = p.triangles[t];
        const uint16_t* idx = tri.vertIndex;
        // The model's triangles are file data.
        if (idx[0] >= p.vert_count || idx[1] >= p.vert_count || idx[2] >= p.vert_count)
            continue;
        const uint8_t c0 = p.outcodes[idx[0]], c1 = p.outcodes[idx[1]], c2 = p.outcodes[idx[2]];
        // All three corners lie outside the same plane, so no part of the triangle can be in the
        // box.
        if (c0 & c1 & c2)
            continue;
        const xVec3& A = p.verts[idx[0]];
        const xVec3& B = p.verts[idx[1]];
        const xVec3& C = p.verts[idx[2]];
        if (!faces_projector(A, B, C))
            continue;

        const int vertsBefore = p.out_vert_count, trisBefore = p.out_triangle_count;
        uint16_t out[MAX_CLIPPED_VERTS] = {};
        int n = 0;
        const uint8_t orCode = c0 | c1 | c2;
        if (orCode == 0) {
            // A whole triangle needs up to three new vertices; without that room the entire clip
            // ends, not just this triangle.
            if (p.out_triangle_count >= p.out_triangle_max || p.out_vert_max - p.out_vert_count < 3)
                break;
            for (int k = 0; k < 3; k++)
                corner(idx[k], out[n++]);
        } else {
            clip_vertex* poly = p.buffer[0];
            // Each original corner is tagged with its two neighbours' indices (incoming,
            // outgoing), so 3 − incoming − outgoing recovers its own index after clipping.
            poly[0] = {A, 2, 1, 0, 0};
            poly[1] = {B, 0, 2, 0, 0};
            poly[2] = {C, 1, 0, 0, 0};
            clip_vertex* result = nullptr;
            const int m = clipPolygon(p.buffer, 3, orCode, p.box, result);
            // Fewer than three vertices means the triangle was clipped away.
            if (m < 3)
                continue;
            // A fan of m vertices needs room for m vertices and m − 2 triangles.
            if (p.out_vert_max - p.out_vert_count < m ||
                p.out_triangle_max - p.out_triangle_count < m - 2)
                break;
            for (int k = 0; k < m; k++) {
                const clip_vertex& v = result[k];
                if (!v.is_new) {
                    corner(idx[(3 - v.incoming - v.outgoing) % 3], out[n++]);
                    continue;
                }
                combo_vertex cv{};
                // A new vertex on an original edge interpolates the edge's ends by its fraction
                // along the edge: at the midpoint, w1 is 0.5.
                if (v.interior == 0) {
                    const xVec3& Va = p.verts[idx[v.incoming]];
                    const xVec3& Vb = p.verts[idx[v.outgoing]];
                    const xVec3 e = Vb - Va, d = v.pos - Va;
                    const float len2 = xVec3Dot(&e, &e);
                    cv = {idx[v.incoming],
                          idx[v.outgoing],
                          0,
                          2,
                          len2 < kDegenerate ? 0.0f : xVec3Dot(&d, &e) / len2,
                          0.0f};
                } else {
                    // A vertex cut from the triangle's interior gets weights over all three
                    // corners.
                    cv = {idx[0], idx[1], idx[2], 3, 0.0f, 0.0f};
                    interiorWeights(v.pos, A, B, C, cv.w1, cv.w2);
                }
                // New vertices are never shared, even between neighbouring triangles that cut at
                // the same point.
                const int o = p.out_vert_count++;
                p.out_verts[o] = cv;
                p.out_uvs[o] = decal_uv_at(v.pos, p.width, p.height, p.uv_rect);
                out[n++] = static_cast<uint16_t>(o);
            }
        }
        // Fan triangulation: a pentagon out[0..4] gives (0,1,2), (0,2,3) and (0,3,4).
        for (int k = 2; k < n; k++)
            p.out_triangles[p.out_triangle_count++] = {{out[0], out[k - 1], out[k]}, 0};
        // Once a triangle has added output, fewer than 7 free triangles or 8 free vertices ends
        // the clip early.
        if ((p.out_vert_count != vertsBefore || p.out_triangle_count != trisBefore) &&
            (p.out_triangle_max - p.out_triangle_count < 7 ||
             p.out_vert_max - p.out_vert_count < 8))
            break;
    }
}

void clip_decal(clip_decal_params& p) {
    p.out_vert_count = 0;
    // The output is a flat triangle list. A triangle is only started while at least three vertex
    // slots remain, which covers the unclipped copy below.
    for (int t = 0; t < p.triangle_count && p.out_vert_max - p.out_vert_count > 2; t++) {
        const xVec3* tri = &p.triangles[3 * t];
        const uint8_t* codes = &p.outcodes[3 * t];
        const uint8_t orCode = codes[0] | codes[1] | codes[2];
        if (orCode == 0) {
            for (int k = 0; k < 3; k++) {
                p.out_verts[p.out_vert_count] = tri[k];
                p.out_uvs[p.out_vert_count++] = decal_uv_at(tri[k], p.width, p.height, p.uv_rect);
            }
            continue;
        }
        // Unlike the indexed path, there is no trivial reject here: a triangle wholly outside one
        // plane clips to 0 vertices and adds nothing.
        for (int k = 0; k < 3; k++)
            p.buffer[0][k] = tri[k];
        xVec3* poly = nullptr;
        const int n = clipPolygon(p.buffer, 3, orCode, p.box, poly);
        // n vertices give 3(n − 2) output vertices, and the test demands that plus five spare: n 5
        // writes 9 but needs 14 free.
        if (3 * (n - 1) > p.out_vert_max - p.out_vert_count - 2)
            break;
        for (int k = 2; k < n; k++) {
            for (const xVec3* v : {&poly[0], &poly[k - 1], &poly[k]}) {
                p.out_verts[p.out_vert_count] = *v;
                p.out_uvs[p.out_vert_count++] = decal_uv_at(*v, p.width, p.height, p.uv_rect);
            }
        }
    }
}

// Builds a capsule around the projector box. The axis runs from the near face's centre (z = lower)
// along projector.at for the box depth. The radius is the larger of two distances: from the near
// end to the lower corner, and from the far end to the upper corner.
void obb_to_capsule(xLine3& axis, float& radius, const xBox& box, const xMat4x3& projector) {
    const xVec3 nearCentre = {0.5f * (box.lower.x + box.upper.x),
                              0.5f * (box.lower.y + box.upper.y), box.lower.z};
    xMat4x3Toworld(&axis.p1, &projector, &nearCentre);
    axis.p2 = axis.p1 + projector.at * (box.upper.z - box.lower.z);
    xVec3 lo, hi;
    xMat4x3Toworld(&lo, &projector, &box.lower);
    xMat4x3Toworld(&hi, &projector, &box.upper);
    const xVec3 dl = lo - axis.p1, dh = hi - axis.p2;
    const float rl = xsqrt(xVec3Dot(&dl, &dl)), rh = xsqrt(xVec3Dot(&dh, &dh));
    radius = rl > rh ? rl : rh;
}

// Walks a run of consecutive triangle records until one lacks the NEXT flag, using only
// receiver-flagged records. Returns 0 when the output is full; otherwise returns 1 at the end of
// the run.
int intersect_env_callback(xClumpCollBSPTriangle* run, void* data) {
    intersect_env_params& p = *static_cast<intersect_env_params*>(data);
    for (xClumpCollBSPTriangle* rec = run;; rec++) {
        if (rec->flags & XCLUMPCOLL_TRI_RECEIVER) {
            if (p.out >= p.out_end)
                return 0;
            RwV3d c[3];
            // A corner reference past the tree's corners drops the triangle.
            if (xClumpColl_GetCorners(p.tree, rec, c)) {
                // Swapping two corners reverses the winding, so flipped triangles face the
                // projector like the rest.
                if (rec->flags & XCLUMPCOLL_TRI_FLIP) {
                    const RwV3d t = c[1];
                    c[1] = c[2];
                    c[2] = t;
                }
                for (int k = 0; k < 3; k++) {
                    const xVec3 w = {c[k].x, c[k].y, c[k].z};
                    xMat4x3Toworld(&p.out[k], &p.to_projector, &w);
                }
                // The triangle is written in place at p.out. A rejected one is not committed, and
                // the next triangle overwrites its slots.
                compute_outcodes(p.outcode, p.out, 3, p.box);
                if (faces_projector(p.out[0], p.out[1], p.out[2]) &&
                    (p.outcode[0] & p.outcode[1] & p.outcode[2]) == 0) {
                    p.out += 3;
                    p.outcode += 3;
                }
            }
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

// Collects the receiver triangles of each collision tree in env's geometry that meet the capsule
// around the projector box, and writes them in projector space. Returns the number of triangles
// written; a null env or geometry gives 0.
int intersect_env(intersect_env_params& p, const xEnv* env) {
    xVec3* const first = p.out;
    xLine3 axis;
    float radius;
    obb_to_capsule(axis, radius, p.box, p.projector);
    RwLine line = {{axis.p1.x, axis.p1.y, axis.p1.z}, {axis.p2.x, axis.p2.y, axis.p2.z}};
    const RwV3d delta = {line.end.x - line.start.x, line.end.y - line.start.y,
                         line.end.z - line.start.z};
    xClumpCollV3dGradient grad;
    xClumpColl_SetGradient(&grad, &delta);
    const iEnv* ie = env != nullptr ? env->geom : nullptr;
    // Stops visiting trees once the output is full.
    for (int32_t i = 0; ie != nullptr && i < ie->jsp_count && p.out < p.out_end; i++) {
        xJSPHeader* jsp = ie->jsp_list[i];
        if (jsp == nullptr || jsp->colltree == nullptr)
            continue;
        // The callback reads the current tree through p.tree to fetch corners.
        p.tree = jsp->colltree;
        xClumpColl_ForAllCapsuleLeafNodeIntersections(jsp->colltree, &line, radius, &grad,
                                                      intersect_env_callback, &p);
    }
    return static_cast<int>((p.out - first) / 3);
}

// Gives the decal atomic a skin derived from the source's skin. Each decal vertex is positioned
// and weighted from its combo vertex over the source bind pose. acc is per-bone scratch with at
// least min(bones, rpSKINMAXBONES) entries; it is zeroed here and left zero on success.
bool transform_decal_atomic_skinned(RpAtomic* decal, const combo_vertex* vertices, RpAtomic* source,
                                    float* acc) {
    RpGeometry* dg = RpAtomicGetGeometry(decal);
    RpGeometry* sg = RpAtomicGetGeometry(source);
    RpSkin* skin = RpSkinGeometryGetSkin(sg);
    if (dg == nullptr || sg == nullptr || skin == nullptr || sg->morphTarget == nullptr ||
        sg->morphTarget[0].verts == nullptr)
        return false;
    const int n = dg->numVertices;
    const size_t bytes = static_cast<size_t>(n) * (sizeof(RwMatrixWeights) + sizeof(RwUInt32));
    // One temp block holds n weight records followed by n packed index words; zeroing it leaves
    // unused weight slots at 0.
    void* block = xMemPushTemp(static_cast<unsigned int>(bytes));
    if (block == nullptr)
        return false;
    std::memset(block, 0, bytes);
    RwMatrixWeights* weights = static_cast<RwMatrixWeights*>(block);
    RwUInt32* indices = reinterpret_cast<RwUInt32*>(weights + n);

    const RwMatrixWeights* sw = RpSkinGetVertexBoneWeights(skin);
    const RwUInt32* si = RpSkinGetVertexBoneIndices(skin);
    const RwUInt32 bones =
        RpSkinGetNumBones(skin) < rpSKINMAXBONES ? RpSkinGetNumBones(skin) : rpSKINMAXBONES;
    for (RwUInt32 b = 0; b < bones; b++)
        acc[b] = 0.0f;
    const xVec3* bind = reinterpret_cast<const xVec3*>(sg->morphTarget[0].verts);
    RwV3d* out = dg->morphTarget[0].verts;

    for (int i = 0; i < n; i++) {
        const combo_vertex& cv = vertices[i];
        const xVec3 pos = combo_eval(cv, bind);
        out[i] = {pos.x, pos.y, pos.z};
        // Single-source vertices copy the source's weights and bone indices unchanged.
        if (cv.count <= 1) {
            weights[i] = sw[cv.a];
            indices[i] = si[cv.a];
            continue;
        }
        const uint16_t src[3] = {cv.a, cv.b, cv.c};
        // share is each source's contribution: for count 2, the ends get 1 − w1 and w1.
        const float share[3] = {cv.count == 3 ? 1.0f - cv.w1 - cv.w2 : 1.0f - cv.w1, cv.w1, cv.w2};
        const int contributing = cv.count == 3 ? 3 : 2;
        auto boneOf = [&](int j, int k) { return (si[src[j]] >> (8 * k)) & 0xFF; };
        auto weightOf = [&](int j, int k) { return (&sw[src[j]].w0)[k]; };
        // Sums share × weight per bone over every influence of every contributing source.
        for (int j = 0; j < contributing; j++)
            for (int k = 0; k < 4; k++) {
                const RwUInt32 b = boneOf(j, k);
                if (b < bones)
                    acc[b] += share[j] * weightOf(j, k);
            }
        float* w = &weights[i].w0;
        RwUInt32 packed = 0;
        // Greedily takes up to four bones by largest summed weight, one byte of packed per slot.
        // Zeroing acc on a pick stops a bone from being taken twice, and zero-weight bones are
        // never chosen. Example: two halves both on bone 3 with weight 1 give one slot, bone 3
        // with weight 1.
        for (int slot = 0; slot < 4; slot++) {
            float best = 0.0f;
            int bestBone = -1;
            for (int k = 0; k < 4; k++)
                for (int j = 0; j < contributing; j++) {
                    const RwUInt32 b = boneOf(j, k);
                    if (b < bones && acc[b] > best) {
                        best = acc[b];
                        bestBone = static_cast<int>(b);
                    }
                }
            if (bestBone < 0)
                break;
            w[slot] = best;
            packed |= static_cast<RwUInt32>(bestBone) << (8 * slot);
            acc[bestBone] = 0.0f;
        }
        indices[i] = packed;
        // Clears the bones this vertex touched, so acc is zero for the next vertex.
        for (int j = 0; j < contributing; j++)
            for (int k = 0; k < 4; k++) {
                const RwUInt32 b = boneOf(j, k);
                if (b < bones)
                    acc[b] = 0.0f;
            }
    }

    RpSkin* made = RpSkinCreate(static_cast<RwUInt32>(n), RpSkinGetNumBones(skin), weights, indices,
                                RpSkinGetSkinToBoneMatrices(skin));
    // The temp block is popped whether or not the skin was created.
    xMemPopTemp(block);
    if (made == nullptr)
        return false;
    // The decal takes the source's bone hierarchy and skin type, so both deform from the same
    // bones.
    RpSkinAtomicSetHAnimHierarchy(decal, RpSkinAtomicGetHAnimHierarchy(source));
    RpSkinAtomicSetType(decal, RpSkinAtomicGetType(source));
    RpSkinGeometrySetSkin(dg, made);
    return true;
}

} // namespace xDecal
