/*
 * Finds which triangles of an atomic's geometry a line or sphere query meets. The query is moved
 * into model space once, then every triangle is tested against the first morph target's positions.
 * unitNormal and lineHitsFront serve the line case, and RtIntersectionSphereTriangle the sphere
 * case. Each hit fills one RpCollisionTriangle on the stack and is handed to the callback, which
 * may stop the loop.
 */
#include "host/gfx/hostRpIntersect.h"

#include "host/gfx/hostRwMatrix.h"

#include <cmath>

namespace {

RwV3d sub(const RwV3d& a, const RwV3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const RwV3d& a, const RwV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
RwV3d cross(const RwV3d& a, const RwV3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The unit normal (v1 - v0) x (v2 - v0); false for corners on one line.
bool unitNormal(const RwV3d& v0, const RwV3d& v1, const RwV3d& v2, RwV3d* n) {
    // Corners on one line give a zero cross product; the negated test also turns down a NaN
    // length.
    const RwV3d c = cross(sub(v1, v0), sub(v2, v0));
    const float len2 = dot(c, c);
    if (!(len2 > 0.0f))
        return false;
    const float k = 1.0f / std::sqrt(len2);
    *n = {c.x * k, c.y * k, c.z * k};
    return true;
}

// Where the segment s + t * d passes through the triangle from its front: t in 0..1 with the
// tolerance of the header.
bool lineHitsFront(const RwV3d& s, const RwV3d& d, const RwV3d& v0, const RwV3d& v1,
                   const RwV3d& v2, float* t) {
    const RwV3d e1 = sub(v1, v0), e2 = sub(v2, v0);
    const RwV3d p = cross(d, e2);
    // det = e1 . (d x e2) is minus d along the face normal. It is positive only when the segment
    // runs against the normal, entering from the front; back faces and segments parallel to the
    // face stop here.
    const float det = dot(e1, p);
    if (!(det > 1e-8f))
        return false;
    // u, v and along are two barycentric weights and t, each multiplied by det, so the bounds
    // scale with det and nothing is divided before a hit. With det = 2, u = 1 means a weight of
    // 0.5.
    const float lo = -1e-5f * det;
    const float hi = det + 1e-5f * det;
    const RwV3d t0 = sub(s, v0);
    const float u = dot(t0, p);
    if (u < lo || u > hi)
        return false;
    const RwV3d q = cross(t0, e1);
    const float v = dot(d, q);
    if (v < lo || u + v > hi)
        return false;
    const float along = dot(e2, q);
    if (along < lo || along > hi)
        return false;
    *t = along / det;
    return true;
}

} // namespace

RpAtomic* RpAtomicForAllIntersections(RpAtomic* atomic, RpIntersection* query,
                                      RpIntersectionCallBackAtomic callBack, void* data) {
    if (atomic == nullptr || query == nullptr || callBack == nullptr)
        return nullptr;
    if (query->type != rpINTERSECTLINE && query->type != rpINTERSECTSPHERE)
        return nullptr;
    const RpGeometry* geom = atomic->geometry;
    // A geometry missing triangles or positions is not an error: the atomic comes back with no
    // callback.
    if (geom == nullptr || geom->triangles == nullptr || geom->morphTarget == nullptr ||
        geom->numMorphTargets < 1 || geom->morphTarget[0].verts == nullptr)
        return atomic;
    RwV3d* verts = geom->morphTarget[0].verts;

    // The query in model space.
    RwMatrix toModel;
    RwMatrixSetIdentity(&toModel);
    float scale = 1.0f;
    // Without a frame, toModel stays the identity and scale stays 1.
    if (RwFrame* frame = RpAtomicGetFrame(atomic)) {
        const RwMatrix* ltm = RwFrameGetLTM(frame);
        RwMatrixInvert(&toModel, ltm);
        // A radius of 4 under a right row of length 2 becomes 2 in model space.
        scale = std::sqrt(dot(ltm->right, ltm->right));
    }
    RwV3d start = {}, delta = {};
    RwSphere sphere = {};
    if (query->type == rpINTERSECTLINE) {
        RwV3d ends[2] = {query->t.line.start, query->t.line.end};
        RwV3dTransformPoints(ends, ends, 2, &toModel);
        start = ends[0];
        // The line is kept as a start and a delta, so a hit's t is a fraction of the segment.
        delta = sub(ends[1], ends[0]);
    } else {
        RwV3dTransformPoints(&sphere.center, &query->t.sphere.center, 1, &toModel);
        sphere.radius = scale > 0.0f ? query->t.sphere.radius / scale : 0.0f;
    }

    for (RwInt32 i = 0; i < geom->numTriangles; i++) {
        const RpTriangle& t = geom->triangles[i];
        // Tested before any corner is read, so a bad index never reaches verts.
        if (t.vertIndex[0] >= geom->numVertices || t.vertIndex[1] >= geom->numVertices ||
            t.vertIndex[2] >= geom->numVertices)
            continue;
        RwV3d* c[3] = {&verts[t.vertIndex[0]], &verts[t.vertIndex[1]], &verts[t.vertIndex[2]]};
        RpCollisionTriangle tri;
        float distance = 0.0f;
        if (query->type == rpINTERSECTLINE) {
            if (!unitNormal(*c[0], *c[1], *c[2], &tri.normal) ||
                !lineHitsFront(start, delta, *c[0], *c[1], *c[2], &distance))
                continue;
        } else {
            float d = 0.0f;
            if (!RtIntersectionSphereTriangle(&sphere, c[0], c[1], c[2], &tri.normal, &d))
                continue;
            // A contact at distance 1 from a sphere of radius 2 reports 0.5; a zero radius reports
            // 0.
            distance = sphere.radius > 0.0f ? d / sphere.radius : 0.0f;
        }
        tri.point = *c[0];
        tri.index = i;
        tri.vertices[0] = c[0];
        tri.vertices[1] = c[1];
        tri.vertices[2] = c[2];
        // Every call gets the same tri, refilled for each hit.
        if (callBack(query, &tri, distance, data) == nullptr)
            break;
    }
    return atomic;
}
