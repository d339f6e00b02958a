// The swept sphere: a sphere moving in a straight line from a start to an end point, and the
// tests that shorten its travel to the earliest contact with spheres, points, segments,
// triangles, convex polygons, boxes and bounds.
//
// Use: xSweptSpherePrepare, then any number of tests in any order, then
// xSweptSphereGetResults. Every test measures a contact as a distance along `dir` from
// `start` and records it only when it is strictly below `best_dist`, so the earliest contact
// wins and of two at the same distance the first one found stays. Degenerate input is a
// miss; nothing is reported as an error. The box tests share one scratch table and the
// model, level and scene tests keep their query state in process-wide values, so none of
// these tests may run from inside another one.
#pragma once

#include "core/collision/xQuickCull.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct RpAtomic;
struct RwMatrixTag;
struct xBound;
struct xClumpCollBSPTree;
struct xClumpCollBSPTriangle;
struct xEnt;
struct xEnv;
struct xJSPHeader;
struct xModelInstance;
struct xRay3;
struct xScene;

// The points X with norm . X = dist; norm has unit length.
struct xPlane {
    xVec3 norm;
    float dist;
};

// One sweep: the query, the best contact so far and, after xSweptSphereGetResults, what it
// means for the mover. The pointers are borrowed.
struct xSweptSphere {
    uint8_t check_start;    // the level test first tests the start sphere for overlap
    uint8_t started_inside; // set by the level test; no hit is reported while it is set
    xVec3 start;
    xVec3 end;
    float radius;
    float length; // 0 for a sweep shorter than 1e-4
    xVec3 dir;    // unit direction from start to end
    xBox box;     // the capsule the sweep covers
    xQCData qcd;  // quick-cull code of box
    float best_dist;
    uint32_t hit_id; // the entity's id, or the level triangle's surface id
    xEnt* hit_ent;
    xModelInstance* hit_model;
    xVec3 contact; // the obstacle's point the sphere touches at best_dist
    uint32_t hit;
    xVec3 hit_pos;     // start + dir * best_dist
    xVec3 hit_norm;    // from contact toward hit_pos
    xVec3 hit_tangent; // the part of dir in the contact plane
    xJSPHeader* hit_jsp;
    xClumpCollBSPTriangle* hit_tri;
    uint32_t hit_feature; // 1 face, 2 edge, 3 vertex; 0 when the recording test does not say
    xPlane hit_plane;
};

// What touched a triangle or polygon: 1 its face (the centre lies over it), 2 an edge, 3 a
// vertex.
enum : uint32_t { XSWEPT_FACE = 1, XSWEPT_EDGE = 2, XSWEPT_VERTEX = 3 };

// A contact found by a triangle or polygon test, at a distance along the sweep from the
// start of the record the test was given. Written only on a hit.
struct xCollideSphereToPolygonResults {
    float dist;
    xVec3 point;
    uint32_t feature;
};

// A contact with a segment, written only on a hit.
struct xCollideSphereToLineSegmentResults {
    float dist;
    xVec3 point;
};

// A convex polygon prepared for the on-plane test: its plane and its edges in order around
// it, edge i starting where edge i - 1 ends.
struct xCollideProcessedTri {
    struct xEdge {
        xVec3 origin;
        xVec3 dir; // unit
        float len;
        xPlane plane; // holds the edge, stands on the polygon, normal away from it
    };
};

// ---- The record ----

// Sets the query up and resets everything the tests read. A sweep shorter than 1e-4 gets
// length and best_dist 0 and the box and code of its start sphere; it never reports a hit.
void xSweptSpherePrepare(xSweptSphere* sws, const xVec3* start, const xVec3* end, float radius);
// Fills hit, and for a hit hit_pos, hit_norm and hit_tangent, from the recorded contact.
void xSweptSphereGetResults(xSweptSphere* sws);

// ---- Spheres, points, segments and bounds ----

// Records a contact with the sphere and returns 1. A sphere whose centre is not ahead of the
// start is never hit; one that overlaps the start sphere and lies ahead is hit at 0 whatever
// best_dist held, provided it is above 0.
uint32_t xSweptSphereToSphere(xSweptSphere& sws, const xVec3& centre, float r);
uint32_t xSweptSphereToSphere(xSweptSphere* sws, const xSphere* sph);
// By the bound's type: sphere, box or oriented box; other types, and an oriented box
// without a matrix, give 0 and leave the record alone.
uint32_t xSweptSphereToBound(xSweptSphere* sws, const xBound* bound);
// The segment from a along the unit direction e for len. Reads start, radius, dir and
// best_dist; an end point alone is never reported (the vertex tests decide those).
uint8_t xSweptSphereToLineSement(const xSweptSphere& sws, const xVec3& a, const xVec3& e, float len,
                                 xCollideSphereToLineSegmentResults& res);

// ---- Triangles ----
// A triangle's front normal is normalise((C - B) x (B - A)); its edges run A-B, B-C, C-A.
// These tests read only start, radius, dir and best_dist of the record.

// The single-sided test; a hit is recorded into best_dist, contact and hit_feature.
uint32_t xSweptSphereToTriangle(xSweptSphere& sws, const xVec3& A, const xVec3& B, const xVec3& C);
// Writes the triangle's plane first (a degenerate triangle leaves the unnormalised normal
// and no distance), and res on a hit.
bool xSweptSphereToTriangleUnprocessed(const xSweptSphere& sws, const xVec3& A, const xVec3& B,
                                       const xVec3& C, xCollideSphereToPolygonResults& res,
                                       xPlane& plane);
// As above, colliding with both sides.
bool xSweptSphereToTriangleDoubleSidedUnprocessed(const xSweptSphere& sws, const xVec3& A,
                                                  const xVec3& B, const xVec3& C,
                                                  xCollideSphereToPolygonResults& res,
                                                  xPlane& plane);
// The sphere already touches the plane: its centre is at signed distance h from the plane at
// start, |h| <= radius. Decides between face, edge and vertices.
uint8_t TriangleTestSphereOnPlaneUnprocessed(const xPlane& plane, const xVec3& A, const xVec3& B,
                                             const xVec3& C, const xSweptSphere& sws,
                                             xCollideSphereToPolygonResults& res, float h);
// Of the vertices the sphere meets, the one nearest the start (the later one on a tie) is
// reported, not the one met first.
uint8_t TriangleTestSphereToTwoPoints(const xSweptSphere& sws, xCollideSphereToPolygonResults& res,
                                      const xVec3& P0, const xVec3& P1);
uint8_t TriangleTestSphereToThreePoints(const xSweptSphere& sws,
                                        xCollideSphereToPolygonResults& res, const xVec3& P0,
                                        const xVec3& P1, const xVec3& P2);

// ---- Prepared convex polygons ----

// The on-plane test of a convex polygon of n >= 3 edges, as for the triangle: the sphere's
// centre is at signed distance h from the plane at start. An edge contact always wins over
// a vertex; among vertices the one nearest the start.
uint8_t PolygonTestSphereOnPlane(const xPlane& plane, const xCollideProcessedTri::xEdge* edges,
                                 int n, const xSweptSphere& sws,
                                 xCollideSphereToPolygonResults& res, float h);
// The rest of the walk once a vertex is recorded in res, i being the edge just handled and
// best_d2 the squared distance of the recorded vertex from start. Each returns 1.
uint8_t PolygonTestAH0a(int i, float best_d2, const xPlane& plane,
                        const xCollideProcessedTri::xEdge* edges, int n, const xSweptSphere& sws,
                        xCollideSphereToPolygonResults& res);
uint8_t PolygonTestAH0b(int i, float best_d2, const xPlane& plane,
                        const xCollideProcessedTri::xEdge* edges, int n, const xSweptSphere& sws,
                        xCollideSphereToPolygonResults& res);
uint8_t PolygonTestAH0c(int i, float best_d2, const xPlane& plane,
                        const xCollideProcessedTri::xEdge* edges, int n, const xSweptSphere& sws,
                        xCollideSphereToPolygonResults& res);
uint8_t PolygonTestBH0a(int i, float best_d2, const xPlane& plane,
                        const xCollideProcessedTri::xEdge* edges, int n, const xSweptSphere& sws,
                        xCollideSphereToPolygonResults& res);

// ---- Boxes ----
// A hit sets best_dist and contact; hit_feature and hit_plane are left alone.

// A start within 0.001 of a face plane counts as inside that slab. Inside all three slabs the
// box is taken as a sphere around its centre through the start, so a sweep toward the centre
// is hit at 0 and one away from it is not. Otherwise the one face the sweep's line enters by
// is tested.
int xSweptSphereToBox(xSweptSphere& sws, const xBox& box);
// The box in the local frame of mat, whose rows are taken as uniformly scaled. best_dist and
// contact come back in world terms; every query field is put back.
int xSweptSphereToOBB(xSweptSphere* sws, const xBox* box, const xMat4x3* mat);

// ---- Models ----

// The sweep against the triangles of the atomic's geometry placed by mat (rows right, up,
// at and position, taken as uniformly scaled by the at row's length), both sides colliding.
// The sweep is taken into model space once; the candidates come from the geometry's
// collision tree along the capsule, or, without a tree, are every triangle whose box the
// sweep's box overlaps (touching counts as apart). A hit sets best_dist (world units),
// contact (world space) and hit_feature; every other field is as it was, hit_plane
// included. 0, the record untouched, for a sweep already stopped, one shorter than 1e-4 in
// model space or a geometry that keeps no positions.
int xSweptSphereToModel(xSweptSphere* sws, RpAtomic* atomic, const RwMatrixTag* mat);
// The tree's leaf callback of xSweptSphereToModel (data: its own query record): tests the
// leaf's triangles whose boxes overlap the sweep's box, touching included. Always 1.
int SweptSphereModelCB(int count, int first, void* data);

// ---- The level geometry ----

// The sweep against every level-geometry piece of the environment whose box overlaps the
// sweep's (touching counts), along the capsule through each piece's collision tree; only
// the front faces of the triangles that pass the tree's filter collide. A hit sets
// best_dist, contact, hit_plane, hit_feature, hit_tri, hit_jsp, hit_id (the surface id of
// the triangle's material) and clears hit_ent and hit_model. With check_start the start
// sphere is first tested for overlap: an overlap sets started_inside, hit_pos (the start),
// hit_norm, contact, hit_ent, hit_model and hit_id and returns 1 without sweeping.
// 1 when the start overlaps or a hit was recorded; 0 at once when best_dist is 0.
int xSweptSphereToEnv(xSweptSphere* sws, xEnv* env);
// The capsule walk's leaf callback of xSweptSphereToEnv (data: its own query record): every
// triangle of the leaf's run in order. Always 1.
int SweptSphereLeafNodeCB(xClumpCollBSPTriangle* first, void* data);
// One triangle of the tree: 1 when it passes the filter, its box overlaps the sweep's and
// the single-sided test finds it before best_dist; plane receives its plane whenever the
// exact test ran. The corners are taken in the reverse of the tree's own order, so its
// front is the side the tree's normal points to.
uint8_t TestSingleEnvTri(xSweptSphere* sws, const xClumpCollBSPTree* tree,
                         xClumpCollBSPTriangle* tri, xCollideSphereToPolygonResults& res,
                         xPlane& plane);

// ---- Entities and the scene ----
//
// The drivers share one signature: the prepared sweep, the scene, the entity that moves
// (never tested; may be null), the collision types of the mover (an entity takes part when
// its check mask shares a bit with them) and a penetration mask (0: any; else an entity
// takes part when its penetration mask shares a bit with it). Each walks its grids along
// the sweep's segment and tests every entity that passes, so the record ends with the
// nearest contact over everything tested. Results come from xSweptSphereGetResults.

// The non-player entities: 0 at once when start and end are equal.
int xSweptSphereToNPC(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType, int penby);
// The static and dynamic entities (the main and oversize grids): 0 at once when start and
// end are equal.
int xSweptSphereToStatDyn(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType,
                          int penby);
// The level geometry, then the main and oversize grids leaving out what may move: entities
// with animated collision, and those whose frame has moved away from their model's root in
// its position, right row, up.y, up.z or at.z. A sweep of length up to 1e-5 stops after the
// level.
int xSweptSphereToNonMoving(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType,
                            int penby);
// The level geometry, then the main, oversize and non-player grids.
int xSweptSphereToScene(xSweptSphere* sws, xScene* scene, xEnt* mover, uint8_t collType, int penby);
// The drivers' per-entity callback for xRayHitsGrid (data: the sweep).
void SweptSphereHitsEntCB(xScene* scene, xRay3* ray, xQCData* sweepCode, xEnt* ent, void* sws);
// One entity: of collision level 5 its (collision) model's triangles, provided the ray first
// meets its bound grown by the radius; otherwise its bound. A hit also sets hit_id (the
// entity's id), hit_ent and hit_model (its model instance). A pre-instanced model is never
// hit; an animated-collision model is tested in its current pose, and its geometry's vertex
// pointer is put back afterwards.
int xSweptSphereToEnt(xSweptSphere* sws, xEnt* ent, xRay3* ray);
