/*
 * Sweeps a sphere along a segment against spheres, boxes, oriented boxes, triangles, prepared
 * convex polygons, model geometry, level collision trees and the scene's entity grids.
 * xSweptSpherePrepare fills the record; each test then accepts only contacts nearer than best_dist
 * and shrinks it, so tests chain and the nearest contact wins. Plane tests advance the sweep to
 * where the sphere first reaches the plane, then walk edges and vertices as segment and point
 * sweeps. xSweptSphereGetResults turns the final best_dist and contact into a hit position, normal
 * and tangent; the drivers share file-level filter state with the grid callback.
 */
#include "core/collision/xSweptSphere.h"

#include "core/collision/xBound.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpCollision.h"

#include <array>

namespace {

// Below this squared length a difference has no direction: 1e-5 squared in single precision,
// one unit in the last place below 1e-10.
constexpr float NO_DIR2 = 1e-5f * 1e-5f;

using xEdge = xCollideProcessedTri::xEdge;

float dot(const xVec3& a, const xVec3& b) {
    return xVec3Dot(&a, &b);
}

xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o;
    xVec3Cross(&o, &a, &b);
    return o;
}

// The sweep from the moment it has travelled t: the plane and polygon tests read only these
// four fields.
xSweptSphere advanced(const xSweptSphere& sws, float t) {
    xSweptSphere moved = {};
    moved.start = sws.start + sws.dir * t;
    moved.radius = sws.radius;
    moved.dir = sws.dir;
    // The moved sweep measures every distance from its new start, so each caller adds t back to
    // the distance it reports.
    moved.best_dist = sws.best_dist - t;
    return moved;
}

// A single point: met at 0 when the start sphere already holds it, provided it lies ahead.
bool sweptSphereToPoint(const xSweptSphere& sws, const xVec3& p, float& dist) {
    const xVec3 D = p - sws.start;
    const float proj = dot(D, sws.dir);
    // A point level with or behind the start is ignored, even when the start sphere already holds
    // it.
    if (proj <= 0.001f)
        return false;
    const xVec3 perp = D - sws.dir * proj;
    const float q = dot(perp, perp);
    const float r2 = sws.radius * sws.radius;
    if (q >= r2)
        return false;
    // Radius 1 and a point 3 ahead and 0.6 across: q is 0.36, h is 0.8, and the sphere meets it
    // after 2.2.
    const float h = xsqrt(r2 - q);
    if (proj <= h) {
        dist = 0.0f;
        return true;
    }
    const float t = proj - h;
    // Only a contact strictly nearer than the best so far is accepted.
    if (t >= sws.best_dist)
        return false;
    dist = t;
    return true;
}

// Of the points the sphere meets, the one nearest the start; the later one on a tie.
uint8_t nearestPoint(const xSweptSphere& sws, xCollideSphereToPolygonResults& res,
                     const xVec3* const* pts, int n) {
    int found = -1;
    float foundDist = 0.0f;
    float foundD2 = 0.0f;
    for (int i = 0; i < n; i++) {
        float d;
        if (!sweptSphereToPoint(sws, *pts[i], d))
            continue;
        const xVec3 D = *pts[i] - sws.start;
        const float d2 = dot(D, D);
        // The nearest point is chosen by straight-line distance from the start, not by sweep
        // distance; the <= lets the later of two equal ones win.
        if (found < 0 || d2 <= foundD2) {
            found = i;
            foundDist = d;
            foundD2 = d2;
        }
    }
    if (found < 0)
        return 0;
    res.dist = foundDist;
    res.point = *pts[found];
    res.feature = XSWEPT_VERTEX;
    return 1;
}

// ---- Triangles ----

// The front plane; false for a triangle without area.
bool trianglePlane(const xVec3& A, const xVec3& B, const xVec3& C, xPlane& plane) {
    // For A (0,0,0), B (1,0,0), C (0,1,0) this gives N = (0,0,-1): the winding decides which side
    // is the front the one-sided tests accept. A raw length squared of at most 1e-6 rejects the
    // triangle.
    xVec3 N = cross(C - B, B - A);
    plane.norm = N;
    const float n2 = dot(N, N);
    if (n2 <= 1e-6f)
        return false;
    N *= 1.0f / xsqrt(n2);
    plane.norm = N;
    // With dist = N . A, a point X lies N . X - dist in front of the plane.
    plane.dist = dot(N, A);
    return true;
}

struct triEdge {
    const xVec3* P;
    float L;
    xVec3 e; // unit, from P
    xVec3 m; // outward, in the plane
    float s; // how far start lies beyond the edge
};

bool prepareEdge(const xPlane& plane, const xVec3& P, const xVec3& Q, const xSweptSphere& sws,
                 triEdge& edge) {
    const xVec3 d = Q - P;
    const float d2 = dot(d, d);
    // An edge this short makes the whole triangle test return 0.
    if (d2 <= 1e-6f)
        return false;
    edge.P = &P;
    edge.L = xsqrt(d2);
    edge.e = d;
    edge.e /= edge.L;
    // m = N x e points out of the triangle: for the example triangle, edge AB gets m = (0,-1,0),
    // so a start at y -2 has s = 2.
    edge.m = cross(plane.norm, edge.e);
    edge.s = dot(edge.m, sws.start) - dot(edge.m, P);
    return true;
}

enum edgeCheck { EDGE_PASS, EDGE_MISS, EDGE_HIT };

// An edge the start lies beyond: out of reach, touched, or passed on to the vertices.
edgeCheck checkEdge(const triEdge& edge, const xSweptSphere& sws,
                    xCollideSphereToPolygonResults& res) {
    // The sphere stays at least a radius beyond the edge's line both at the start and at the end
    // of the current range.
    if (dot(edge.m, sws.dir) * sws.best_dist + edge.s >= sws.radius && edge.s >= sws.radius)
        return EDGE_MISS;
    xCollideSphereToLineSegmentResults seg;
    if (xSweptSphereToLineSement(sws, *edge.P, edge.e, edge.L, seg)) {
        res.dist = seg.dist;
        res.point = seg.point;
        res.feature = XSWEPT_EDGE;
        return EDGE_HIT;
    }
    const float p = dot(sws.start - *edge.P, edge.e);
    // The start projects within the edge's span and lies less than a radius outside it. Since the
    // segment sweep found nothing, the vertices are not tried either.
    if (edge.s < sws.radius && p >= 0.0f && p <= edge.L)
        return EDGE_MISS;
    return EDGE_PASS;
}

// Moving toward the front (a = dir . N below -0.005): from the moment the sphere reaches the
// plane.
bool triangleFront(const xSweptSphere& sws, const xVec3& A, const xVec3& B, const xVec3& C,
                   xCollideSphereToPolygonResults& res, const xPlane& plane, float a) {
    const float s = dot(plane.norm, sws.start) - plane.dist;
    // One-sided: a start behind the front plane meets nothing.
    if (s < 0.0f)
        return false;
    // e is the signed distance from the plane at the end of the current range; at or above the
    // radius, the sphere never reaches the plane.
    const float e = a * sws.best_dist + s;
    if (e >= sws.radius)
        return false;
    // The start sphere already reaches the plane, so the edges and vertices are tested from the
    // start itself, with h = s.
    if (s <= sws.radius)
        return TriangleTestSphereOnPlaneUnprocessed(plane, A, B, C, sws, res, s) != 0;
    // Where the distance falls to the radius: s 5, radius 1, a -1 and best_dist 10 give e -5 and t
    // = 10 * 4 / 10 = 4.
    const float t = sws.best_dist * (s - sws.radius) / (s - e);
    const xSweptSphere moved = advanced(sws, t);
    if (!TriangleTestSphereOnPlaneUnprocessed(plane, A, B, C, moved, res, sws.radius))
        return false;
    res.dist += t;
    return true;
}

// ---- Polygons ----

// The walk over a prepared polygon's edges; see PolygonTestSphereOnPlane.
struct polygonWalk {
    // Edge i runs from edges[i].origin, so vertex j is edges[j].origin. The const methods still
    // write res through the reference.
    const xEdge* edges;
    int n;
    const xSweptSphere& sws;
    xCollideSphereToPolygonResults& res;

    // Positive when the start lies beyond edge i's plane, outside the polygon.
    float side(int i) const { return dot(edges[i].plane.norm, sws.start) - edges[i].plane.dist; }

    // The sphere stays at least a radius beyond edge i's plane for the whole sweep.
    bool outOfReach(int i) const {
        const float s = side(i);
        return sws.radius <= dot(edges[i].plane.norm, sws.dir) * sws.best_dist + s &&
               sws.radius <= s;
    }

    bool edgeTouched(int i) const {
        xCollideSphereToLineSegmentResults seg;
        if (!xSweptSphereToLineSement(sws, edges[i].origin, edges[i].dir, edges[i].len, seg))
            return false;
        res.dist = seg.dist;
        res.point = seg.point;
        res.feature = XSWEPT_EDGE;
        return true;
    }

    // Vertex j when none is recorded yet: true when it is met (and so now recorded).
    bool firstVertex(int j, float& best_d2) const {
        float d;
        if (!sweptSphereToPoint(sws, edges[j].origin, d))
            return false;
        res.dist = d;
        res.point = edges[j].origin;
        const xVec3 D = edges[j].origin - sws.start;
        best_d2 = dot(D, D);
        return true;
    }

    // Vertex j once one is recorded: it replaces the recorded one only when strictly nearer
    // the start.
    void nextVertex(int j, float& best_d2) const {
        float d;
        if (!sweptSphereToPoint(sws, edges[j].origin, d))
            return;
        const xVec3 D = edges[j].origin - sws.start;
        const float d2 = dot(D, D);
        if (d2 < best_d2) {
            res.dist = d;
            res.point = edges[j].origin;
            best_d2 = d2;
        }
    }

    uint8_t report() const {
        res.feature = XSWEPT_VERTEX;
        return 1;
    }
};

// ---- Boxes ----

struct boxFace {
    xPlane plane;
    xEdge edges[4];
};

// The constant shape of each face: outward normal, corners (bit 0, 1, 2 set: the upper x, y,
// z value, else the lower one) and edge directions.
struct boxFaceShape {
    xVec3 norm;
    uint8_t corner[4];
    xVec3 dir[4];
};

constexpr xVec3 PX = {1, 0, 0}, NX = {-1, 0, 0};
constexpr xVec3 PY = {0, 1, 0}, NY = {0, -1, 0};
constexpr xVec3 PZ = {0, 0, 1}, NZ = {0, 0, -1};

// Edge i of a face runs from corner[i] to corner[i+1] along dir[i]: on the top face, corner 2 to 3
// runs along +x at the lower z.
constexpr boxFaceShape faceShapes[6] = {
    {PY, {2, 3, 7, 6}, {PX, PZ, NX, NZ}}, // 0: top
    {PZ, {4, 6, 7, 5}, {PY, PX, NY, NX}}, // 1: +z
    {PX, {1, 5, 7, 3}, {PZ, PY, NZ, NY}}, // 2: +x
    {NY, {0, 4, 5, 1}, {PZ, PX, NZ, NX}}, // 3: bottom
    {NZ, {0, 1, 3, 2}, {PX, PY, NX, NY}}, // 4: -z
    {NX, {0, 2, 6, 4}, {PY, PZ, NY, NZ}}, // 5: -x
};

constexpr xVec3 crossc(const xVec3& a, const xVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Evaluated at compile time. It fills the normals, the edge directions and the edge plane normals
// (face normal x edge direction, pointing out of the face); writeFace supplies the parts that
// depend on the box.
constexpr std::array<boxFace, 6> constantFaces() {
    std::array<boxFace, 6> faces = {};
    for (int f = 0; f < 6; f++) {
        faces[f].plane.norm = faceShapes[f].norm;
        for (int i = 0; i < 4; i++) {
            faces[f].edges[i].dir = faceShapes[f].dir[i];
            faces[f].edges[i].plane.norm = crossc(faceShapes[f].norm, faceShapes[f].dir[i]);
        }
    }
    return faces;
}

// Scratch: each face test writes the box-dependent parts of the face it reads just before.
std::array<boxFace, 6> box_faces = constantFaces();

// [A][B]: the edge of face A that it shares with face B; -1 for the same or opposite face.
constexpr int8_t box_edges[6][6] = {
    {-1, 2, 1, -1, 0, 3}, {1, -1, 2, 3, -1, 0}, {2, 1, -1, 0, 3, -1},
    {-1, 1, 2, -1, 3, 0}, {2, -1, 1, 0, -1, 3}, {1, 2, -1, 3, 0, -1},
};

xVec3 boxCorner(const xBox& box, uint8_t c) {
    return {(c & 1) ? box.upper.x : box.lower.x, (c & 2) ? box.upper.y : box.lower.y,
            (c & 4) ? box.upper.z : box.lower.z};
}

boxFace& writeFace(int f, const xBox& box) {
    boxFace& face = box_faces[f];
    const boxFaceShape& shape = faceShapes[f];
    xVec3 corner[4];
    for (int i = 0; i < 4; i++)
        corner[i] = boxCorner(box, shape.corner[i]);
    // The four corners share the face plane, so the first gives its distance.
    face.plane.dist = dot(face.plane.norm, corner[0]);
    for (int i = 0; i < 4; i++) {
        xEdge& edge = face.edges[i];
        edge.origin = corner[i];
        // Projecting on the unit direction gives the edge's length: 4 for the top's edge 0 on a
        // box from x 0 to 4.
        edge.len = dot(edge.dir, corner[(i + 1) & 3] - corner[i]);
        edge.plane.dist = dot(edge.plane.norm, edge.origin);
    }
    return face;
}

// Moving against face f's outward normal by more than 1e-4.
bool movesToward(const xVec3& dir, int f) {
    // Face numbers: 0 top (+y), 1 +z, 2 +x, 3 bottom, 4 -z, 5 -x.
    switch (f) {
    case 0:
        return dir.y < -1e-4f;
    case 3:
        return dir.y > 1e-4f;
    case 2:
        return dir.x < -1e-4f;
    case 5:
        return dir.x > 1e-4f;
    case 1:
        return dir.z < -1e-4f;
    default:
        return dir.z > 1e-4f;
    }
}

// Of two visible faces sharing an edge, whether the sweep's line enters by face a rather
// than face b.
bool check_against_first_side(const xSweptSphere& sws, const xBox& box, int a, int b) {
    const xEdge& edge = writeFace(a, box).edges[box_edges[a][b]];
    // The sign of the triple product tells on which side of the plane through the shared edge,
    // parallel to the sweep, the start lies, and so which face the sweep's line crosses first.
    return dot(cross(sws.start - edge.origin, edge.dir), sws.dir) <= 0.0f;
}

int xSweptSphereToBoxFace(xSweptSphere& sws, const xBox& box, int f) {
    const boxFace& face = writeFace(f, box);
    const xVec3& N = face.plane.norm;
    const float a = dot(sws.dir, N);
    // Moving along the face or away from it (a at or above -0.001) meets nothing.
    if (a >= -0.001f)
        return 0;
    const float s = dot(N, sws.start) - face.plane.dist;
    if (s < 0.0f)
        return 0;
    const float e = a * sws.best_dist + s;
    if (e >= sws.radius)
        return 0;
    xCollideSphereToPolygonResults res;
    if (s <= sws.radius) {
        if (!PolygonTestSphereOnPlane(face.plane, face.edges, 4, sws, res, s))
            return 0;
    } else {
        // The same step as for triangles: the moment the sphere is a radius from the face plane.
        const float t = sws.best_dist * (s - sws.radius) / (s - e);
        const xSweptSphere moved = advanced(sws, t);
        if (!PolygonTestSphereOnPlane(face.plane, face.edges, 4, moved, res, sws.radius))
            return 0;
        res.dist += t;
    }
    // Unlike the triangle form, hit_feature is left as it was.
    sws.contact = res.point;
    sws.best_dist = res.dist;
    return 1;
}

// The choice between the first two visible faces.
int pickFace(const xSweptSphere& sws, const xBox& box, int a, int b) {
    // When the sweep does not move toward a, b is taken without checking it.
    if (!movesToward(sws.dir, a))
        return b;
    if (!movesToward(sws.dir, b))
        return a;
    return check_against_first_side(sws, box, a, b) ? a : b;
}

// The faces a start outside the box can see, in the order x face, y face, z face, narrowed
// to the one the sweep meets first, which alone is tested.
int xSweptSphereToBoxFaces(xSweptSphere& sws, const xBox& box, const int* faces, int n) {
    if (n == 1)
        return xSweptSphereToBoxFace(sws, box, faces[0]);
    // Three faces, e.g. {2, 0, 1}: +x against top first, then the winner against +z.
    const int first = pickFace(sws, box, faces[0], faces[1]);
    if (n == 2)
        return xSweptSphereToBoxFace(sws, box, first);
    const int rest[2] = {first, faces[2]};
    return xSweptSphereToBoxFaces(sws, box, rest, 2);
}

// From inside: the box as a sphere around its centre reaching at least to the start.
int xSweptSphereToBoxInside(xSweptSphere& sws, const xBox& box) {
    const xVec3 c = (box.upper + box.lower) * 0.5f;
    // The Manhattan distance is at least the straight one, so the start lies inside this sphere.
    // The sphere test then reports a contact at 0 unless the sweep heads away from the centre.
    float r =
        std::fabs(sws.start.x - c.x) + std::fabs(sws.start.y - c.y) + std::fabs(sws.start.z - c.z);
    if (r < 0.1f)
        r = 0.1f;
    return static_cast<int>(xSweptSphereToSphere(sws, c, r));
}

// -1 below the slab, 1 above it, 0 within (a margin of 0.001 counts as within).
int slabSide(float v, float upper, float lower) {
    // Because of the 0.001 margin, a start just on a face plane counts as within the slab on that
    // axis.
    if (v >= upper + 0.001f)
        return 1;
    if (v <= lower - 0.001f)
        return -1;
    return 0;
}

} // namespace

// ---- The record ----

void xSweptSpherePrepare(xSweptSphere* sws, const xVec3* start, const xVec3* end, float radius) {
    sws->hit_ent = nullptr;
    sws->hit_model = nullptr;
    sws->hit_jsp = nullptr;
    sws->hit_tri = nullptr;
    sws->hit_feature = 0;
    sws->start = *start;
    sws->end = *end;
    sws->radius = radius;
    const xVec3 delta = *end - *start;
    const float q = dot(delta, delta);
    // A difference this short keeps the raw delta as dir, not a unit vector.
    if (q < NO_DIR2) {
        sws->length = 0.0f;
        sws->dir = delta;
    } else {
        sws->length = xsqrt(q);
        sws->dir = delta * (1.0f / sws->length);
    }
    sws->check_start = 0;
    sws->started_inside = 0;
    xCapsule capsule = {*start, *end, radius};
    if (sws->length < 1e-4f) {
        // Nothing can be hit, but the box and code stay meaningful for whoever reads them.
        sws->length = 0.0f;
        sws->best_dist = 0.0f;
        // With the end collapsed onto the start, the box and code cover only the start sphere; a
        // best_dist of 0 stops every test at its first check.
        capsule.end = *start;
    } else {
        sws->best_dist = sws->length;
    }
    // The box bounds the whole capsule: the model and level tests reject triangles outside it, and
    // the entity callback compares the code.
    xBoxInitBoundCapsule(&sws->box, &capsule);
    xQuickCullForBox(&sws->qcd, &sws->box);
}

void xSweptSphereGetResults(xSweptSphere* sws) {
    sws->hit = 0;
    // No hit for a start overlap (startOverlaps already filled the fields), a sweep of no length,
    // or a best_dist that never shrank.
    if (sws->started_inside || sws->length == 0.0f || sws->best_dist == sws->length)
        return;
    sws->hit = 1;
    sws->hit_pos = sws->start + sws->dir * sws->best_dist;
    // The normal points from the contact to the sphere's centre at the hit.
    const xVec3 away = sws->hit_pos - sws->contact;
    xVec3Normalize(&sws->hit_norm, &away);
    // c is across both the sweep and the normal, so c x normal lies in the surface. For dir
    // (a,-a,0) into a floor with normal (0,1,0), c is (0,0,a) and the tangent is (-a,0,0), flipped
    // to (1,0,0) after normalising.
    xVec3 c = cross(sws->dir, sws->hit_norm);
    if (dot(c, c) < 1e-7f) {
        // Straight into the obstacle: slide along any direction across the sweep.
        const xVec3& d = sws->dir;
        // v is chosen across the sweep's larger component, so it is not parallel to dir.
        xVec3 v = (d.x > 0.8f || d.x < -0.8f) ? xVec3{-d.z, 0.0f, d.x} : xVec3{0.0f, d.z, -d.y};
        const float v2 = dot(v, v);
        if (v2 >= NO_DIR2)
            v *= 1.0f / xsqrt(v2);
        c = cross(sws->dir, v);
    }
    const xVec3 t = cross(c, sws->hit_norm);
    xVec3Normalize(&sws->hit_tangent, &t);
    if (dot(sws->hit_tangent, sws->dir) < 0.0f)
        sws->hit_tangent = -sws->hit_tangent;
}

// ---- Spheres, points, segments and bounds ----

uint32_t xSweptSphereToSphere(xSweptSphere& sws, const xVec3& centre, float r) {
    // A best_dist of 0 means a contact at the start is already recorded, or nothing can be hit.
    if (sws.best_dist <= 0.0f)
        return 0;
    // The two spheres touch when the sweep's centre comes within R of the centre point.
    const float R = sws.radius + r;
    const float R2 = R * R;
    const xVec3 D = centre - sws.start;
    const float p = dot(D, sws.dir);
    // An obstacle centre level with or behind the start is ignored.
    if (p < 0.001f)
        return 0;
    const xVec3 perp = D - sws.dir * p;
    const float q = dot(perp, perp);
    // The 1e-4 margin drops passes that only graze.
    if (q + 1e-4f >= R2)
        return 0;
    const float h = xsqrt(R2 - q);
    const float t = p - h;
    // Already touching at the start. The contact is placed along the line of centres, r * k / R
    // from the obstacle's centre, which is its surface when k equals R.
    if (t < 1e-4f) {
        sws.best_dist = 0.0f;
        const float k = xsqrt(dot(D, D));
        if (k < 1e-4f) {
            sws.contact = centre;
        } else {
            xVec3 u = D;
            u /= k;
            sws.contact = centre - u * (k * r / R);
        }
        return 1;
    }
    if (t >= sws.best_dist)
        return 0;
    sws.best_dist = t;
    // D - dir * t equals perp + dir * h, the vector of length R from the sphere's centre at
    // contact to the obstacle's centre; scaled by radius / R it ends at the touching point.
    sws.contact = sws.start + perp * (sws.radius / R) + sws.dir * (t + h * sws.radius / R);
    return 1;
}

uint32_t xSweptSphereToSphere(xSweptSphere* sws, const xSphere* sph) {
    return xSweptSphereToSphere(*sws, sph->center, sph->r);
}

uint32_t xSweptSphereToBound(xSweptSphere* sws, const xBound* bound) {
    switch (bound->type) {
    case XBOUND_TYPE_SPHERE:
        return xSweptSphereToSphere(*sws, bound->sph.center, bound->sph.r);
    case XBOUND_TYPE_BOX:
        return static_cast<uint32_t>(xSweptSphereToBox(*sws, bound->box.box));
    case XBOUND_TYPE_OBB:
        // A bound read from level data has no matrix.
        if (bound->mat == nullptr)
            return 0;
        return static_cast<uint32_t>(xSweptSphereToOBB(sws, &bound->box.box, bound->mat));
    default:
        return 0;
    }
}

uint8_t xSweptSphereToLineSement(const xSweptSphere& sws, const xVec3& a, const xVec3& e, float len,
                                 xCollideSphereToLineSegmentResults& res) {
    // n is normal to the plane holding the segment's line and parallel to the sweep. A sweep
    // nearly parallel to the segment returns 0 and leaves the ends to the vertex tests.
    xVec3 n = cross(sws.dir, e);
    const float n2 = dot(n, n);
    if (n2 < 1e-5f)
        return 0;
    n *= 1.0f / xsqrt(n2);
    // Work in the plane through the segment's line across n, where the sphere's section is
    // a circle of radius rs.
    const float k = dot(n, sws.start) - dot(n, a);
    // The sphere meets the segment's plane only when |k| is below the radius by more than 1e-4.
    if (sws.radius - k <= 1e-4f || k + sws.radius <= 1e-4f)
        return 0;
    const xVec3 X = sws.start - n * k - a;
    const float u = dot(e, X);
    const float ue = dot(e, sws.dir);
    const float u_end = ue * sws.best_dist + u;
    // A start before a must move toward it and reach u 0 within range; a start beyond len must
    // reach u len.
    if (u < 0.0f) {
        if (ue <= 0.0f || u_end < 0.0f)
            return 0;
    } else if (u > len) {
        if (ue >= 0.0f || u_end > len)
            return 0;
    }
    const xVec3 w = cross(e, n);
    // The section's radius: radius 1 at k 0.6 gives 0.8.
    const float rs = xsqrt(sws.radius * sws.radius - k * k);
    const float v = dot(w, X);
    const float vd = dot(w, sws.dir);
    const float v_end = vd * sws.best_dist + v;
    // A start farther than rs across the line must be moving toward it and reach it within range.
    if (v > rs) {
        if (vd >= 0.0f || v_end > rs)
            return 0;
    } else if (v < -rs) {
        if (vd <= 0.0f || v_end < -rs)
            return 0;
    }
    if (u >= 0.0f && u <= len) {
        // The start sphere may already reach the segment.
        if (v >= 1e-4f && v <= rs) {
            if (vd >= 0.0f)
                return 0;
            res.dist = 0.0f;
            res.point = a + e * u;
            return 1;
        }
        if (v <= -1e-4f && v >= -rs) {
            if (vd <= 0.0f)
                return 0;
            res.dist = 0.0f;
            res.point = a + e * u;
            return 1;
        }
        // A start centred on the line within 1e-4 gives no contact.
        if (v > -1e-4f && v < 1e-4f)
            return 0;
    } else if (v >= -rs && v <= rs) {
        // Only an end point could be touched; the vertex tests decide those.
        return 0;
    }
    // f is the fraction of best_dist at which the section's edge reaches the line: v 3, rs 0.8 and
    // v_end -1 give f = 2.2 / 4 = 0.55.
    float f;
    if (v > 0.0f) {
        if (v - v_end < 1e-5f)
            return 0;
        f = (v - rs) / (v - v_end);
    } else {
        if (v_end - v < 1e-5f)
            return 0;
        f = (-v - rs) / (v_end - v);
    }
    const float u_hit = f * (u_end - u) + u;
    // A crossing outside the segment leaves the end points to the vertex tests.
    if (u_hit < 0.0f || u_hit > len)
        return 0;
    res.dist = sws.best_dist * f;
    res.point = a + e * u_hit;
    return 1;
}

// ---- Triangles ----

uint32_t xSweptSphereToTriangle(xSweptSphere& sws, const xVec3& A, const xVec3& B, const xVec3& C) {
    xCollideSphereToPolygonResults res;
    xPlane plane;
    // Only this form writes the result back into the record; the unprocessed forms fill res and
    // the plane.
    if (!xSweptSphereToTriangleUnprocessed(sws, A, B, C, res, plane))
        return 0;
    sws.best_dist = res.dist;
    sws.contact = res.point;
    sws.hit_feature = res.feature;
    return 1;
}

bool xSweptSphereToTriangleUnprocessed(const xSweptSphere& sws, const xVec3& A, const xVec3& B,
                                       const xVec3& C, xCollideSphereToPolygonResults& res,
                                       xPlane& plane) {
    if (!trianglePlane(A, B, C, plane))
        return false;
    const float a = dot(sws.dir, plane.norm);
    // One-sided: the sweep must move toward the front by more than 0.005.
    if (a >= -0.005f)
        return false;
    return triangleFront(sws, A, B, C, res, plane, a);
}

bool xSweptSphereToTriangleDoubleSidedUnprocessed(const xSweptSphere& sws, const xVec3& A,
                                                  const xVec3& B, const xVec3& C,
                                                  xCollideSphereToPolygonResults& res,
                                                  xPlane& plane) {
    if (!trianglePlane(A, B, C, plane))
        return false;
    const float a = dot(sws.dir, plane.norm);
    if (a < -0.005f)
        return triangleFront(sws, A, B, C, res, plane, a);
    // A sweep within 0.005 of parallel to the plane meets nothing.
    if (a <= 0.005f)
        return false;
    // From behind: the same steps mirrored, with the front plane and a negative h.
    const float s = dot(plane.norm, sws.start) - plane.dist;
    if (s > 0.0f)
        return false;
    const float e = a * sws.best_dist + s;
    if (e <= -sws.radius)
        return false;
    if (s >= -sws.radius)
        return TriangleTestSphereOnPlaneUnprocessed(plane, A, B, C, sws, res, s) != 0;
    // With s -5, radius 1, a 1 and best_dist 10, e is 5 and t = 10 * 4 / 10 = 4.
    const float t = sws.best_dist * (-sws.radius - s) / (e - s);
    const xSweptSphere moved = advanced(sws, t);
    if (!TriangleTestSphereOnPlaneUnprocessed(plane, A, B, C, moved, res, -sws.radius))
        return false;
    res.dist += t;
    return true;
}

uint8_t TriangleTestSphereOnPlaneUnprocessed(const xPlane& plane, const xVec3& A, const xVec3& B,
                                             const xVec3& C, const xSweptSphere& sws,
                                             xCollideSphereToPolygonResults& res, float h) {
    // Edges are prepared only as the walk reaches them, and the walk stops at the first
    // edge that decides.
    triEdge e0, e1, e2;
    // Edges AB, BC and CA are taken in turn; the ones the start lies beyond pick which edges and
    // vertices are tried. Beyond AB alone, A and B are tried; beyond two edges, all three
    // vertices.
    if (!prepareEdge(plane, A, B, sws, e0))
        return 0;
    if (e0.s > 0.0f) {
        edgeCheck c = checkEdge(e0, sws, res);
        if (c != EDGE_PASS)
            return c == EDGE_HIT;
        if (!prepareEdge(plane, B, C, sws, e1))
            return 0;
        if (e1.s > 0.0f) {
            c = checkEdge(e1, sws, res);
            if (c != EDGE_PASS)
                return c == EDGE_HIT;
            return TriangleTestSphereToThreePoints(sws, res, A, B, C);
        }
        if (!prepareEdge(plane, C, A, sws, e2))
            return 0;
        if (e2.s <= 0.0f)
            return TriangleTestSphereToTwoPoints(sws, res, A, B);
        c = checkEdge(e2, sws, res);
        if (c != EDGE_PASS)
            return c == EDGE_HIT;
        return TriangleTestSphereToThreePoints(sws, res, A, B, C);
    }
    if (!prepareEdge(plane, B, C, sws, e1))
        return 0;
    if (e1.s > 0.0f) {
        edgeCheck c = checkEdge(e1, sws, res);
        if (c != EDGE_PASS)
            return c == EDGE_HIT;
        if (!prepareEdge(plane, C, A, sws, e2))
            return 0;
        if (e2.s <= 0.0f)
            return TriangleTestSphereToTwoPoints(sws, res, B, C);
        c = checkEdge(e2, sws, res);
        if (c != EDGE_PASS)
            return c == EDGE_HIT;
        return TriangleTestSphereToThreePoints(sws, res, A, B, C);
    }
    if (!prepareEdge(plane, C, A, sws, e2))
        return 0;
    // Beyond no edge: the centre's foot lies inside, and the contact is that foot, start - N * h,
    // at distance 0.
    if (e2.s <= 0.0f) {
        res.dist = 0.0f;
        res.point = sws.start - plane.norm * h;
        res.feature = XSWEPT_FACE;
        return 1;
    }
    const edgeCheck c = checkEdge(e2, sws, res);
    if (c != EDGE_PASS)
        return c == EDGE_HIT;
    return TriangleTestSphereToTwoPoints(sws, res, A, C);
}

uint8_t TriangleTestSphereToTwoPoints(const xSweptSphere& sws, xCollideSphereToPolygonResults& res,
                                      const xVec3& P0, const xVec3& P1) {
    const xVec3* pts[2] = {&P0, &P1};
    return nearestPoint(sws, res, pts, 2);
}

uint8_t TriangleTestSphereToThreePoints(const xSweptSphere& sws,
                                        xCollideSphereToPolygonResults& res, const xVec3& P0,
                                        const xVec3& P1, const xVec3& P2) {
    const xVec3* pts[3] = {&P0, &P1, &P2};
    return nearestPoint(sws, res, pts, 3);
}

// ---- Prepared convex polygons ----
// The edges the start lies beyond form one cyclic run; the walk tries the run's edges and
// vertices, and an edge touched ends it at once.

uint8_t PolygonTestSphereOnPlane(const xPlane& plane, const xEdge* edges, int n,
                                 const xSweptSphere& sws, xCollideSphereToPolygonResults& res,
                                 float h) {
    const polygonWalk w = {edges, n, sws, res};
    float d2 = 0.0f;
    // Edge 0 is not beyond the start: scan for the first edge that is. If there is none, the
    // start's foot lies inside the polygon.
    if (w.side(0) <= 0.0f) {
        int i = 1;
        while (i < n && w.side(i) <= 0.0f)
            i++;
        if (i == n) {
            res.dist = 0.0f;
            res.point = sws.start - plane.norm * h;
            res.feature = XSWEPT_FACE;
            return 1;
        }
        // Only edge i, the first of the run, is tested for being out of reach; later edges of this
        // run go straight to the segment test.
        if (w.outOfReach(i))
            return 0;
        if (w.edgeTouched(i))
            return 1;
        // Vertex i is the start of edge i. Once any vertex is met, AH0a continues the walk and
        // replaces it only with a nearer one.
        if (w.firstVertex(i, d2))
            return PolygonTestAH0a(i, d2, plane, edges, n, sws, res);
        // The run ends at the list's end (wrapping to vertex 0) or at the first edge not beyond;
        // that edge's origin is the run's last vertex.
        for (int j = i + 1;; j++) {
            if (j == n)
                return w.firstVertex(0, d2) ? w.report() : 0;
            if (w.side(j) <= 0.0f)
                return w.firstVertex(j, d2) ? w.report() : 0;
            if (w.edgeTouched(j))
                return 1;
            if (w.firstVertex(j, d2))
                return PolygonTestAH0a(j, d2, plane, edges, n, sws, res);
        }
    }
    // The run begins at edge 0; its trailing part may wrap from the end of the list.
    if (w.outOfReach(0))
        return 0;
    if (w.edgeTouched(0))
        return 1;
    if (w.firstVertex(0, d2))
        return PolygonTestAH0c(0, d2, plane, edges, n, sws, res);
    // The leading part of a run that starts at edge 0.
    int i = 1;
    for (;; i++) {
        if (i == n)
            return 0;
        if (w.side(i) <= 0.0f)
            break;
        if (w.outOfReach(i))
            return 0;
        if (w.edgeTouched(i))
            return 1;
        if (w.firstVertex(i, d2))
            return PolygonTestAH0c(i, d2, plane, edges, n, sws, res);
    }
    // i is the first edge not beyond, and its origin closes the leading part.
    if (w.firstVertex(i, d2))
        return PolygonTestBH0a(i, d2, plane, edges, n, sws, res);
    // Edges not beyond are skipped; those left up to n form the trailing part, whose last vertex,
    // 0, was tried above.
    int j = i + 1;
    while (j < n && w.side(j) <= 0.0f)
        j++;
    for (int k = j; k < n; k++) {
        if (w.outOfReach(k))
            return 0;
        if (w.edgeTouched(k))
            return 1;
        if (w.firstVertex(k, d2))
            return PolygonTestAH0b(k, d2, plane, edges, n, sws, res);
    }
    return 0;
}

// A recorded vertex continues a run that started after edge 0, wrapping to vertex 0 at the end.
uint8_t PolygonTestAH0a(int i, float best_d2, const xPlane&, const xEdge* edges, int n,
                        const xSweptSphere& sws, xCollideSphereToPolygonResults& res) {
    const polygonWalk w = {edges, n, sws, res};
    for (int j = i + 1;; j++) {
        if (j == n) {
            w.nextVertex(0, best_d2);
            return w.report();
        }
        if (w.side(j) <= 0.0f) {
            w.nextVertex(j, best_d2);
            return w.report();
        }
        if (w.edgeTouched(j))
            return 1;
        w.nextVertex(j, best_d2);
    }
}

// The trailing part of a wrapped run, up to the list's end, with no wrap.
uint8_t PolygonTestAH0b(int i, float best_d2, const xPlane&, const xEdge* edges, int n,
                        const xSweptSphere& sws, xCollideSphereToPolygonResults& res) {
    const polygonWalk w = {edges, n, sws, res};
    for (int j = i + 1; j < n; j++) {
        if (w.edgeTouched(j))
            return 1;
        w.nextVertex(j, best_d2);
    }
    return w.report();
}

// The leading part from edge 0; where it ends, BH0a skips ahead to the trailing part.
uint8_t PolygonTestAH0c(int i, float best_d2, const xPlane& plane, const xEdge* edges, int n,
                        const xSweptSphere& sws, xCollideSphereToPolygonResults& res) {
    const polygonWalk w = {edges, n, sws, res};
    for (int j = i + 1; j < n; j++) {
        if (w.side(j) <= 0.0f) {
            w.nextVertex(j, best_d2);
            return PolygonTestBH0a(j, best_d2, plane, edges, n, sws, res);
        }
        if (w.edgeTouched(j))
            return 1;
        w.nextVertex(j, best_d2);
    }
    return w.report();
}

// Skips edges not beyond until the trailing part begins, then hands that part to AH0b.
uint8_t PolygonTestBH0a(int i, float best_d2, const xPlane& plane, const xEdge* edges, int n,
                        const xSweptSphere& sws, xCollideSphereToPolygonResults& res) {
    const polygonWalk w = {edges, n, sws, res};
    for (int j = i + 1; j < n; j++) {
        if (w.side(j) <= 0.0f)
            continue;
        if (w.edgeTouched(j))
            return 1;
        w.nextVertex(j, best_d2);
        return PolygonTestAH0b(j, best_d2, plane, edges, n, sws, res);
    }
    return w.report();
}

// ---- Boxes ----

int xSweptSphereToBox(xSweptSphere& sws, const xBox& box) {
    if (sws.length <= 0.0f || sws.best_dist <= 0.0f)
        return 0;
    // Each axis is classified; a start within all three slabs is inside the box.
    const int y = slabSide(sws.start.y, box.upper.y, box.lower.y);
    const int x = slabSide(sws.start.x, box.upper.x, box.lower.x);
    const int z = slabSide(sws.start.z, box.upper.z, box.lower.z);
    if (x == 0 && y == 0 && z == 0)
        return xSweptSphereToBoxInside(sws, box);
    // At most three faces face the start; the sweep can only enter by one of them.
    int faces[3] = {};
    int n = 0;
    // The sign on each axis picks the face the start can see: x above gives 2 (+x), y below gives
    // 3 (bottom).
    if (x != 0)
        faces[n++] = x > 0 ? 2 : 5;
    if (y != 0)
        faces[n++] = y > 0 ? 0 : 3;
    if (z != 0)
        faces[n++] = z > 0 ? 1 : 4;
    // A single visible face not moved toward cannot be met.
    if (n == 1 && !movesToward(sws.dir, faces[0]))
        return 0;
    return xSweptSphereToBoxFaces(sws, box, faces, n);
}

int xSweptSphereToOBB(xSweptSphere* sws, const xBox* box, const xMat4x3* mat) {
    if (sws->length <= 0.0f || sws->best_dist <= 0.0f)
        return 0;
    const xVec3 start = sws->start;
    const xVec3 end = sws->end;
    const xVec3 dir = sws->dir;
    const float length = sws->length;
    const float radius = sws->radius;
    const float best = sws->best_dist;
    // The matrix is taken as uniformly scaled: one scale for all distances.
    const float scale = xsqrt(dot(mat->at, mat->at));
    xVec3 rel = start - mat->pos;
    xMat3x3Tolocal(&sws->start, mat, &rel);
    rel = end - mat->pos;
    xMat3x3Tolocal(&sws->end, mat, &rel);
    sws->dir = sws->end - sws->start;
    const float q = dot(sws->dir, sws->dir);
    if (q >= NO_DIR2) {
        sws->length = xsqrt(q);
        sws->dir /= sws->length;
    } else {
        sws->length = 0.0f;
    }
    // No length in box space: the record is put back and nothing is tested.
    if (sws->length == 0.0f) {
        sws->start = start;
        sws->end = end;
        sws->dir = dir;
        sws->length = length;
        return 0;
    }
    sws->radius /= scale;
    sws->best_dist /= scale;
    // best_dist shrinks only on a hit. A hit is scaled back to world units; otherwise the saved
    // value is restored exactly, so dividing and multiplying do not shift it.
    const float localBest = sws->best_dist;
    const int hit = xSweptSphereToBox(*sws, *box);
    if (hit) {
        const xVec3 local = sws->contact;
        // The contact is brought back to world space through the full matrix.
        xMat4x3Toworld(&sws->contact, mat, &local);
    }
    sws->start = start;
    sws->end = end;
    sws->dir = dir;
    sws->radius = radius;
    sws->length = length;
    if (sws->best_dist < localBest)
        sws->best_dist *= scale;
    else
        sws->best_dist = best;
    return hit;
}

// ---- Models ----

namespace {

// The query state of the model and level tests: whether the current test recorded a hit,
// and the model's placement.
struct {
    // hit is cleared at the start of the model and level tests and set by their per-triangle
    // steps.
    uint32_t hit;
    const RwMatrixTag* mat;
} sSwsGlobal;

// What the model test's leaf callback works with.
struct modelQuery {
    const RpGeometry* geom;
    const RwV3d* verts;
    xSweptSphere* sws;
    // The model's placement, used to bring contacts back to world space.
    xMat4x3 mat;
};

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

bool boxesOverlap(const xBox& a, const xBox& b) {
    return a.upper.x >= b.lower.x && a.lower.x <= b.upper.x && a.upper.y >= b.lower.y &&
           a.lower.y <= b.upper.y && a.upper.z >= b.lower.z && a.lower.z <= b.upper.z;
}

// Triangle `index` of the model, both sides. A contact counts only when strictly nearer
// than the best so far; it is brought back to world space (its distance stays in model
// units until the test ends).
void modelTriangle(modelQuery& q, uint32_t index, bool touchingCounts) {
    const RpTriangle& t = q.geom->triangles[index];
    const xVec3 c0 = vecOf(q.verts[t.vertIndex[0]]);
    const xVec3 c1 = vecOf(q.verts[t.vertIndex[1]]);
    const xVec3 c2 = vecOf(q.verts[t.vertIndex[2]]);
    xSweptSphere& sws = *q.sws;
    // Leaves of the collision tree use an inclusive box overlap. The full scan compares strictly,
    // so a triangle only touching the sweep's box is skipped there.
    if (touchingCounts) {
        xBox box;
        xBoxForTriangle(box, c0, c1, c2);
        if (!boxesOverlap(box, sws.box))
            return;
    } else {
        const xBox& b = sws.box;
        if (!(std::fmin(std::fmin(c0.x, c1.x), c2.x) < b.upper.x &&
              std::fmax(std::fmax(c0.x, c1.x), c2.x) > b.lower.x &&
              std::fmin(std::fmin(c0.y, c1.y), c2.y) < b.upper.y &&
              std::fmax(std::fmax(c0.y, c1.y), c2.y) > b.lower.y &&
              std::fmin(std::fmin(c0.z, c1.z), c2.z) < b.upper.z &&
              std::fmax(std::fmax(c0.z, c1.z), c2.z) > b.lower.z))
            return;
    }
    xCollideSphereToPolygonResults res;
    xPlane plane;
    // Both sides count here, and the sweep fields already hold model-space values.
    if (!xSweptSphereToTriangleDoubleSidedUnprocessed(sws, c0, c1, c2, res, plane) ||
        !(res.dist < sws.best_dist))
        return;
    xMat4x3Toworld(&sws.contact, &q.mat, &res.point);
    sws.best_dist = res.dist;
    sws.hit_feature = res.feature;
    sSwsGlobal.hit = 1;
}

} // namespace

int SweptSphereModelCB(int count, int first, void* data) {
    modelQuery& q = *static_cast<modelQuery*>(data);
    const RpCollTree* tree = q.geom->collTree;
    for (int i = 0; i < count; i++) {
        const uint32_t slot = uint32_t(first + i);
        // When the tree has a map, it turns a leaf slot into the geometry's triangle index.
        modelTriangle(q, tree->map != nullptr ? tree->map[slot] : slot, true);
    }
    return 1;
}

int xSweptSphereToModel(xSweptSphere* sws, RpAtomic* atomic, const RwMatrixTag* mat) {
    if (sws->length <= 0.0f || sws->best_dist <= 0.0f)
        return 0;
    const RpGeometry* geom = atomic != nullptr ? atomic->geometry : nullptr;
    const RpMorphTarget* mt = RpGeometryGetMorphTarget(geom, 0);
    if (mt == nullptr || mt->verts == nullptr)
        return 0;
    // hit is cleared here; the per-triangle steps set it.
    sSwsGlobal = {0, mat};
    modelQuery q{geom, mt->verts, sws, {}};
    q.mat.right = vecOf(mat->right);
    q.mat.up = vecOf(mat->up);
    q.mat.at = vecOf(mat->at);
    q.mat.pos = vecOf(mat->pos);
    const xVec3 start = sws->start, end = sws->end, dir = sws->dir;
    const float length = sws->length, radius = sws->radius, best = sws->best_dist;
    const xBox box = sws->box;

    // The model is taken as uniformly scaled: one scale for every distance.
    const float scale = xsqrt(dot(q.mat.at, q.mat.at));
    xVec3 rel = start - q.mat.pos;
    xMat3x3Tolocal(&sws->start, &q.mat, &rel);
    rel = end - q.mat.pos;
    xMat3x3Tolocal(&sws->end, &q.mat, &rel);
    sws->dir = sws->end - sws->start;
    float L = xsqrt(dot(sws->dir, sws->dir));
    // A local length below 1e-4 counts as none, and the record is put back untested.
    if (L < 1e-4f)
        L = 0.0f;
    else
        sws->dir /= L;
    sws->length = L;
    if (L == 0.0f) {
        sws->start = start;
        sws->end = end;
        sws->dir = dir;
        sws->length = length;
        return 0;
    }
    sws->radius /= scale;
    sws->best_dist /= scale;
    const float localBest = sws->best_dist;
    const xCapsule capsule = {sws->start, sws->end, sws->radius};
    // The sweep's box is rebuilt in model units for the triangle rejection and restored at the
    // end.
    xBoxInitBoundCapsule(&sws->box, &capsule);

    if (geom->collTree != nullptr) {
        // The capsule's radius in model units: the scale is divided out once, above.
        RwLine line = {{sws->start.x, sws->start.y, sws->start.z},
                       {sws->end.x, sws->end.y, sws->end.z}};
        // The tree visits the leaves the capsule may reach; the callback returns 1, so every such
        // leaf is tested.
        RpCollTreeForAllCapsuleIntsec(geom->collTree, &line, sws->radius, SweptSphereModelCB, &q);
    } else {
        // Without a tree, every triangle is tried, with the strict box rejection.
        for (RwInt32 t = 0; t < geom->numTriangles; t++)
            modelTriangle(q, uint32_t(t), false);
    }

    sws->start = start;
    sws->end = end;
    sws->dir = dir;
    sws->radius = radius;
    sws->length = length;
    sws->box = box;
    // As for oriented boxes: a hit is scaled back, otherwise the saved best_dist is restored
    // exactly.
    if (sws->best_dist < localBest)
        sws->best_dist *= scale;
    else
        sws->best_dist = best;
    return int(sSwsGlobal.hit);
}

// ---- The level geometry ----

namespace {

struct levelQuery {
    xSweptSphere* sws;
    const xClumpCollBSPTree* tree;
};

bool passesTreeFilter(uint8_t flags) {
    // A triangle passes when any filter bit is set, or when its masked flags equal the all-equal
    // pattern.
    return (flags & xClumpColl_FilterFlags) != 0 ||
           (flags & xClumpColl_FilterFlagsAllMask) == xClumpColl_FilterFlagsAllEqual;
}

xBox boxOf(const RwBBox& b) {
    xBox box = {};
    box.upper = vecOf(b.sup);
    box.lower = vecOf(b.inf);
    return box;
}

// The start sphere against the level: true, with the record filled, when it overlaps.
bool startOverlaps(xSweptSphere* sws, const iEnv* env) {
    RpIntersection query = {};
    query.type = rpINTERSECTSPHERE;
    query.t.sphere = {{sws->start.x, sws->start.y, sws->start.z}, sws->radius};
    xCollis coll = {};
    coll.flags = XCOLLIS_REQ_NORM | XCOLLIS_REQ_TOHIT;
    coll.dist = 1e38f;
    // sCollidingJSP and sCollidingTree are set only while the sphere callbacks run and cleared
    // after the loop.
    sCollidingJSP = 1;
    for (int32_t i = 0; env != nullptr && i < env->jsp_count; i++) {
        xJSPHeader* jsp = env->jsp_list[i];
        if (jsp == nullptr || jsp->colltree == nullptr ||
            !xSphereHitsBox(sws->start, sws->radius, boxOf(env->jsp_bound[i])))
            continue;
        const float before = coll.dist;
        sCollidingTree = jsp->colltree;
        xClumpColl_ForAllIntersections(jsp->colltree, &query, sphereHitsEnvCB, &coll);
        // The material id is translated only when this tree found a nearer contact.
        if (coll.dist < before)
            coll.oid = get_matid(jsp, coll.oid, 0);
    }
    sCollidingTree = nullptr;
    sCollidingJSP = 0;
    if (!(coll.flags & XCOLLIS_HIT))
        return false;
    // xSweptSphereGetResults leaves hit at 0 for such a record; the fields set here describe the
    // overlap.
    sws->started_inside = 1;
    sws->hit_pos = sws->start;
    sws->hit_norm = coll.norm;
    sws->contact = sws->start + coll.tohit;
    sws->hit_ent = coll.optr;
    sws->hit_model = coll.mptr;
    sws->hit_id = coll.oid;
    return true;
}

} // namespace

uint8_t TestSingleEnvTri(xSweptSphere* sws, const xClumpCollBSPTree* tree,
                         xClumpCollBSPTriangle* tri, xCollideSphereToPolygonResults& res,
                         xPlane& plane) {
    if (!passesTreeFilter(tri->flags))
        return 0;
    RwV3d c[3];
    if (!xClumpColl_GetCorners(tree, tri, c))
        return 0;
    const xVec3 A = vecOf(c[0]);
    // Without the flip bit, c1 and c2 change places; the corner order sets which side is the front
    // for the one-sided test.
    const xVec3 B = vecOf((tri->flags & XCLUMPCOLL_TRI_FLIP) ? c[1] : c[2]);
    const xVec3 C = vecOf((tri->flags & XCLUMPCOLL_TRI_FLIP) ? c[2] : c[1]);
    xBox box;
    xBoxForTriangle(box, A, B, C);
    if (!boxesOverlap(box, sws->box))
        return 0;
    // Only a contact strictly nearer than the best so far is reported.
    return xSweptSphereToTriangleUnprocessed(*sws, A, B, C, res, plane) &&
           res.dist < sws->best_dist;
}

int SweptSphereLeafNodeCB(xClumpCollBSPTriangle* first, void* data) {
    const levelQuery& q = *static_cast<levelQuery*>(data);
    xSweptSphere* sws = q.sws;
    // A leaf's triangle records lie one after another; the NEXT flag says that another one
    // follows.
    for (xClumpCollBSPTriangle* rec = first;; rec++) {
        xCollideSphereToPolygonResults res;
        xPlane plane;
        if (TestSingleEnvTri(sws, q.tree, rec, res, plane)) {
            sws->contact = res.point;
            sws->hit_plane = plane;
            sws->best_dist = res.dist;
            sws->hit_id = rec->material;
            sws->hit_ent = nullptr;
            sws->hit_model = nullptr;
            sws->hit_tri = rec;
            sws->hit_feature = res.feature;
            sSwsGlobal.hit = 1;
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

int xSweptSphereToEnv(xSweptSphere* sws, xEnv* env) {
    if (sws->best_dist == 0.0f)
        return 0;
    const iEnv* ie = env != nullptr ? env->geom : nullptr;
    // With check_start set, an overlap at the start decides the query and the sweep is not run.
    if (sws->check_start && startOverlaps(sws, ie))
        return 1;
    sSwsGlobal.hit = 0;
    RwLine line = {{sws->start.x, sws->start.y, sws->start.z},
                   {sws->end.x, sws->end.y, sws->end.z}};
    const RwV3d delta = {line.end.x - line.start.x, line.end.y - line.start.y,
                         line.end.z - line.start.z};
    xClumpCollV3dGradient grad;
    // The line's gradient is computed once and shared by every tree.
    xClumpColl_SetGradient(&grad, &delta);
    for (int32_t i = 0; ie != nullptr && i < ie->jsp_count; i++) {
        xJSPHeader* jsp = ie->jsp_list[i];
        if (jsp == nullptr || jsp->colltree == nullptr ||
            !boxesOverlap(boxOf(ie->jsp_bound[i]), sws->box))
            continue;
        const float before = sws->best_dist;
        levelQuery q = {sws, jsp->colltree};
        xClumpColl_ForAllCapsuleLeafNodeIntersections(jsp->colltree, &line, sws->radius, &grad,
                                                      SweptSphereLeafNodeCB, &q);
        // hit_jsp and the translated id are set only when this tree improved the best distance.
        if (sws->best_dist < before) {
            sws->hit_jsp = jsp;
            sws->hit_id = get_matid(jsp, sws->hit_id, 0);
        }
    }
    return int(sSwsGlobal.hit);
}

// ---- Entities and the scene ----

namespace {

// The query state of the drivers, read by the per-entity filter.
xEnt* sSweptSphereMover;
uint8_t sSweptSphereCollType;
int sSweptSpherePenby;
int sSweptSphereIgnoreMovers;
int sSweptSphereEntFound;

// sSweptSphereIgnoreMovers is not reset here; only xSweptSphereToNonMoving sets it and clears it.
void beginDriver(xEnt* mover, uint8_t collType, int penby) {
    sSweptSphereMover = mover;
    sSweptSphereEntFound = 0;
    sSweptSphereCollType = collType;
    sSweptSpherePenby = penby;
}

xRay3 sweepRay(const xSweptSphere& sws) {
    const xVec3 d = sws.end - sws.start;
    const float L = xsqrt(dot(d, d));
    xRay3 ray;
    ray.origin = sws.start;
    // The divide is guarded at 1e-5, while max_t keeps the true length.
    ray.dir = d * (1.0f / (L > 1e-5f ? L : 1e-5f));
    ray.min_t = 0.0f;
    ray.max_t = L;
    ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
    return ray;
}

void walkGrid(xGrid& grid, xScene* scene, xRay3& ray, xSweptSphere* sws) {
    xRayHitsGrid(&grid, scene, &ray, SweptSphereHitsEntCB, &sws->qcd, sws);
}

bool startIsEnd(const xSweptSphere& sws) {
    // Only an exact zero difference on every axis skips the grid walks.
    return sws.end.x - sws.start.x == 0.0f && sws.end.y - sws.start.y == 0.0f &&
           sws.end.z - sws.start.z == 0.0f;
}

// The entity's frame still places its model where the model was last put: only the values
// compared here count.
bool frameMatchesModel(const xEnt* ent) {
    // A missing frame, model or model matrix counts as matching.
    if (ent->frame == nullptr || ent->model == nullptr || ent->model->Mat == nullptr)
        return true;
    const xMat4x3& f = ent->frame->transform;
    const xMat4x3& m = ent->model->Mat[0];
    return f.pos.x == m.pos.x && f.pos.y == m.pos.y && f.pos.z == m.pos.z &&
           f.right.x == m.right.x && f.right.y == m.right.y && f.right.z == m.right.z &&
           f.up.y == m.up.y && f.up.z == m.up.z && f.at.z == m.at.z;
}

// A ray test against a box: the ray's range meets it.
bool rayMeetsBox(const xBox& box, const xRay3& ray) {
    xRay3 r = ray;
    xIsect isect = {};
    iBoxIsectRay(&box, &r, &isect);
    return isect.penetration <= 0.0f || isect.containment <= 0.0f;
}

xBox grown(const xBox& box, float by) {
    xBox out = box;
    const xVec3 d = {by, by, by};
    out.upper = box.upper + d;
    out.lower = box.lower - d;
    return out;
}

// Whether the sweep's ray reaches the entity's bound grown by the radius r.
bool rayReachesGrownBound(const xBound& b, const xRay3& ray, float r) {
    switch (b.type) {
    case XBOUND_TYPE_SPHERE: {
        const float R = b.sph.r + r;
        const xVec3 v = ray.origin - b.sph.center;
        const float c = dot(v, v) - R * R;
        // c <= 0: the ray's origin already lies in the grown sphere.
        if (c <= 0.0f)
            return true;
        if (ray.flags & XRAY3_USE_MAX) {
            const float m = ray.max_t;
            // c > m * (m + 2R) means |v| > m + R, out of reach within the range: with R 1 and m 3,
            // the origin is more than 4 away.
            if (c > m * (m + 2.0f * R))
                return false;
        }
        // Heading away from the centre meets nothing; otherwise k * k >= c says the line reaches
        // the grown sphere.
        const float k = dot(v, ray.dir);
        if (k >= 0.0f)
            return false;
        return k * k >= c;
    }
    case XBOUND_TYPE_BOX:
        return rayMeetsBox(grown(b.box.box, r), ray);
    case XBOUND_TYPE_OBB: {
        if (b.mat == nullptr)
            return false;
        const xMat4x3& m = *b.mat;
        // The scale is read from the right row; the normalised rows carry the direction without
        // it.
        const float s = xsqrt(dot(m.right, m.right));
        xMat3x3 unitRows;
        xMat3x3Normalize(&unitRows, &m);
        // Everything in the box's own units: the origin through the scaled rows, the
        // direction through the unit rows, the range divided by the scale.
        xRay3 local = ray;
        const xVec3 rel = ray.origin - m.pos;
        xMat3x3Tolocal(&local.origin, &m, &rel);
        xMat3x3Tolocal(&local.dir, &unitRows, &ray.dir);
        local.min_t = ray.min_t / s;
        local.max_t = ray.max_t / s;
        return rayMeetsBox(grown(b.box.box, r / s), local);
    }
    default:
        return false;
    }
}

} // namespace

int xSweptSphereToEnt(xSweptSphere* sws, xEnt* ent, xRay3* ray) {
    // Entities below collision level 5 are tested by their bound alone; level 5 tests the model's
    // triangles.
    if (ent->collisionLevel != 5) {
        if (!xSweptSphereToBound(sws, &ent->bound))
            return 0;
        sws->hit_model = ent->model;
        sws->hit_id = ent->base.id;
        sws->hit_ent = ent;
        return 1;
    }
    if (!rayReachesGrownBound(ent->bound, *ray, sws->radius))
        return 0;
    // The collision model is preferred over the display model.
    xModelInstance* m = ent->collModel != nullptr ? ent->collModel : ent->model;
    if (m == nullptr || m->Atomic == nullptr || m->Mat == nullptr)
        return 0;
    RpMorphTarget* mt = RpGeometryGetMorphTarget(RpAtomicGetGeometry(m->Atomic), 0);
    const bool animated = (m->Flags & XMODEL_ANIMCOLL) && mt != nullptr;
    RwV3d* kept = nullptr;
    // The animated corners are swapped into the morph target for the test (refreshed first when
    // stale) and put back afterwards.
    if (animated) {
        if (!(m->Flags & XMODEL_ANIMCOLL_FRESH))
            xModelAnimCollRefresh(m);
        kept = mt->verts;
        mt->verts = reinterpret_cast<RwV3d*>(m->AnimCollVerts);
    }
    // A pre-instanced model is told by its geometry's own positions, not by the animated
    // corners standing in for them.
    const bool preinstanced = animated ? kept == nullptr : xModelIsPreinstanced(m) != 0;
    int hit = 0;
    if (!preinstanced)
        hit = xSweptSphereToModel(sws, m->Atomic, reinterpret_cast<const RwMatrixTag*>(m->Mat));
    if (animated)
        mt->verts = kept;
    if (!hit)
        return 0;
    sws->hit_model = ent->model;
    sws->hit_id = ent->base.id;
    sws->hit_ent = ent;
    return 1;
}

void SweptSphereHitsEntCB(xScene*, xRay3* ray, xQCData* sweepCode, xEnt* ent, void* data) {
    xSweptSphere* sws = static_cast<xSweptSphere*>(data);
    // Filters in order: code overlap, the mover itself, the collision type against the entity's
    // check mask, the penetration mask when one is given, then movers when ignored.
    if (!xQuickCullIsects(sweepCode, &ent->bound.qcd))
        return;
    if (ent == sSweptSphereMover)
        return;
    if ((sSweptSphereCollType & ent->collCheckMask) == 0)
        return;
    if (sSweptSpherePenby != 0 && (sSweptSpherePenby & ent->collPenMask) == 0)
        return;
    if (sSweptSphereIgnoreMovers) {
        const xModelInstance* m = ent->collModel != nullptr ? ent->collModel : ent->model;
        if (m != nullptr && (m->Flags & XMODEL_ANIMCOLL))
            return;
        if (!frameMatchesModel(ent))
            return;
    }
    // Results are ORed, so one entity hit leaves the flag set for the whole query.
    sSweptSphereEntFound |= xSweptSphereToEnt(sws, ent, ray);
}

int xSweptSphereToNPC(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType, int penby) {
    // The state is reset before the early return, so a zero-length sweep reports 0.
    beginDriver(mover, collType, penby);
    if (startIsEnd(*sws))
        return 0;
    xRay3 ray = sweepRay(*sws);
    walkGrid(npcs_grid, scene, ray, sws);
    return sSweptSphereEntFound;
}

int xSweptSphereToStatDyn(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType,
                          int penby) {
    beginDriver(mover, collType, penby);
    if (startIsEnd(*sws))
        return 0;
    xRay3 ray = sweepRay(*sws);
    walkGrid(colls_grid, scene, ray, sws);
    walkGrid(colls_oso_grid, scene, ray, sws);
    return sSweptSphereEntFound;
}

int xSweptSphereToNonMoving(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType,
                            int penby) {
    beginDriver(mover, collType, penby);
    const int level = xSweptSphereToEnv(sws, scene != nullptr ? scene->env : nullptr);
    // A sweep this short gets the level result alone.
    if (sws->length <= 1e-5f)
        return level;
    xRay3 ray = sweepRay(*sws);
    // During these walks, entities with animated collision or a frame that differs from their
    // model are skipped.
    sSweptSphereIgnoreMovers = 1;
    walkGrid(colls_grid, scene, ray, sws);
    walkGrid(colls_oso_grid, scene, ray, sws);
    sSweptSphereIgnoreMovers = 0;
    return level | sSweptSphereEntFound;
}

int xSweptSphereToScene(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType,
                        int penby) {
    beginDriver(mover, collType, penby);
    const int level = xSweptSphereToEnv(sws, scene != nullptr ? scene->env : nullptr);
    // Unlike the other drivers, the scene query walks the grids with no length check, including
    // the enemy grid.
    xRay3 ray = sweepRay(*sws);
    walkGrid(colls_grid, scene, ray, sws);
    walkGrid(colls_oso_grid, scene, ray, sws);
    walkGrid(npcs_grid, scene, ray, sws);
    return level | sSweptSphereEntFound;
}
