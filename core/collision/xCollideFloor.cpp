// The nearest-floor search and parabolas against the level (declared in xCollide.h).
#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/scene/xScene.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpIntersect.h"

#include <algorithm>
#include <cmath>

// ---- Nearest floor ------------------------------------------------------------------------

namespace {

// Sentinel for "no candidate yet". The search keeps squared distances in nfp->dist, so a candidate
// is only taken if its squared distance is below this value. If dist still equals it at the end,
// nothing was found.
constexpr float kFloorNone = 1e38f;
// Cutoff for a squared edge length or a horizontal distance too small to use.
constexpr float kTiny = 0.000001f;

// One search's state; every search sets it up afresh.
xBound sNearestBound;
// Built by xSceneNearestFloorPoly before any walk. The box form queries the level trees. The
// sphere form, which encloses the same box, queries entity atomics.
RpIntersection sSphereIsx;
RpIntersection sBoxIsx;
// A zero value in this or sNearestCollType turns that filter off in gridNearestFloorCB.
uint8_t sNearestChk;
uint8_t sNearestCollType;
xEnt* sTestOPtr;
xModelInstance* sTestMPtr;
// When set, triangle vertices and normals arrive in model space and are mapped to world space
// through this matrix.
const xMat4x3* sBoxTestMat;
uint8_t sUseJSP;
// The tree searched while sUseJSP is set (its records hold the flags and materials), and
// whether the tree's query recorded a triangle.
const xClumpCollBSPTree* sNearestTree;
bool sNearestTaken;

xVec3 vecOf(const RwV3d& v) {
    return {v.x, v.y, v.z};
}

// The cross product of the x/z parts.
float crossXZ(const xVec3& a, const xVec3& b) {
    return a.x * b.z - a.z * b.x;
}

// Stores the triangle in world space together with the entity and model being tested. In
// level-tree mode it also raises sNearestTaken, so the caller knows to resolve matid for that
// tree.
void recordTriangle(xNearFloorPoly* nfp, const xVec3 v[3], uint32_t id) {
    for (int i = 0; i < 3; i++)
        nfp->vert[i] = v[i];
    nfp->optr = sTestOPtr;
    nfp->mptr = sTestMPtr;
    nfp->matid = id;
    if (sUseJSP)
        sNearestTaken = true;
}

} // namespace

// Tests one triangle against nfp. Triangles that are flagged not-standable, or whose world
// normal's y is below min_normal_y, are skipped. If the search centre lies inside the triangle
// seen from above, dist becomes 0 and the triangle is taken without the facing test. Otherwise the
// nearest 3D point on the triangle's edges replaces the current best only if it is strictly
// nearer. Returning the triangle lets the walk go on.
RpCollisionTriangle* nearestFloorCB(RpIntersection*, RpCollisionTriangle* tri, float, void* data) {
    xNearFloorPoly* nfp = static_cast<xNearFloorPoly*>(data);
    uint32_t id;
    if (sUseJSP) {
        // An index outside the tree's records cannot be looked up, so the triangle is passed over.
        if (sNearestTree == nullptr || tri->index < 0 ||
            uint32_t(tri->index) >= sNearestTree->numTriangles)
            return tri;
        const xClumpCollBSPTriangle& rec = sNearestTree->triangles[tri->index];
        if (rec.flags & XCLUMPCOLL_TRI_NOSTAND)
            return tri;
        id = rec.material;
    } else {
        id = uint32_t(tri->index);
    }

    xVec3 v[3];
    xVec3 n = vecOf(tri->normal);
    for (int i = 0; i < 3; i++)
        v[i] = vecOf(*tri->vertices[i]);
    if (sBoxTestMat != nullptr) {
        const xMat4x3& m = *sBoxTestMat;
        for (xVec3& c : v)
            xMat4x3Toworld(&c, &m, &c);
        // The normal is rotated by the matrix axes only, with no translation, then renormalised in
        // case the matrix scales.
        const xVec3 w = m.right * n.x + m.up * n.y + m.at * n.z;
        xVec3Normalize(&n, &w);
    }
    if (n.y < nfp->min_normal_y)
        return tri;

    const xVec3 p = nfp->center;
    // These are the signs of the x/z cross products taken around the centre. Equal signs mean the
    // centre is inside under either winding, and zero counts as inside, so points on edges and
    // corners are included.
    const float w0 = crossXZ(p - v[0], p - v[1]);
    const float w1 = crossXZ(p - v[1], p - v[2]);
    const float w2 = crossXZ(p - v[2], p - v[0]);
    if ((w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) || (w0 <= 0.0f && w1 <= 0.0f && w2 <= 0.0f)) {
        nfp->dist = 0.0f;
        recordTriangle(nfp, v, id);
        // Returning null ends the intersection walk, since nothing can beat a distance of zero.
        return nullptr;
    }

    // Seeding with the current best means an edge point is only kept if it is strictly nearer than
    // every earlier candidate.
    float best = nfp->dist;
    xVec3 candidate = {};
    int32_t vertIndex = -1, edgeIndex = -1;
    for (int i = 0; i < 3; i++) {
        const xVec3& a = v[i];
        const xVec3 d = v[(i + 1) % 3] - a;
        const float len2 = d.length2();
        // One zero-length edge drops the whole triangle.
        if (len2 < kTiny)
            return tri;
        const xVec3 fromA = p - a;
        const float s = xVec3Dot(&fromA, &d);
        xVec3 c;
        int32_t corner = -1, edge = -1;
        // Example: centre (0,0,0), a=(1,0,-1), d=(0,0,2). Then len2=4 and s=2, so c=(1,0,0) lies
        // on edge i and d2=1. When s≥len2 the far end is skipped, because the next edge tests it
        // as its own corner a.
        if (s <= 0.0f) {
            c = a;
            corner = i;
        } else if (s < len2) {
            c = a + d * (s / len2);
            edge = i;
        } else {
            continue;
        }
        const float d2 = (c - p).length2();
        if (d2 < best) {
            best = d2;
            candidate = c;
            vertIndex = corner;
            edgeIndex = edge;
        }
    }
    // No edge or corner improved on the current best.
    if (best == nfp->dist)
        return tri;
    // The candidate's horizontal direction from the centre must lie within the cone around dir
    // given by facing_cos. A candidate straight below or above the centre has no direction and is
    // rejected.
    if (nfp->facing_cos > 0.0f) {
        const float dx = candidate.x - p.x, dz = candidate.z - p.z;
        const float h = xsqrt(dx * dx + dz * dz);
        if (h < kTiny)
            return tri;
        if ((dx * nfp->dir.x + dz * nfp->dir.z) / h < nfp->facing_cos)
            return tri;
    }
    nfp->dist = best;
    nfp->nearest = candidate;
    nfp->vert_index = vertIndex;
    nfp->edge_index = edgeIndex;
    recordTriangle(nfp, v, id);
    return tri;
}

// Adapts the sector-style callback signature by dropping the sector argument.
RpCollisionTriangle* sectorNearestFloorCB(RpIntersection* query, RpWorldSector*,
                                          RpCollisionTriangle* tri, float distance, void* nfp) {
    return nearestFloorCB(query, tri, distance, nfp);
}

// A cheaper check that drops triangles whose world-space vertices miss nfp->box, run before the
// full nearest-point test.
RpCollisionTriangle* boxNearestFloorCB(RpIntersection* query, RpCollisionTriangle* tri,
                                       float distance, void* data) {
    xNearFloorPoly* nfp = static_cast<xNearFloorPoly*>(data);
    xVec3 v[3];
    for (int i = 0; i < 3; i++) {
        v[i] = vecOf(*tri->vertices[i]);
        if (sBoxTestMat != nullptr)
            xMat4x3Toworld(&v[i], sBoxTestMat, &v[i]);
    }
    if (!Mgc_TriBoxTest(v, &nfp->box))
        return tri;
    return nearestFloorCB(query, tri, distance, nfp);
}

// Grid callback for one entity. Every exit returns 1, so the grid walk always continues. Only
// entities whose surface the game hook reports as floor, that pass both type filters, whose bound
// meets the search box, and whose collisionLevel is 5 are tested. Their collision model, or their
// render model if there is none, is queried triangle by triangle.
int gridNearestFloorCB(xEnt* ent, void* data) {
    const xCollideGameHooks& hooks = xCollideGetGameHooks();
    if (ent->model == nullptr || ent->model->Surface == nullptr || hooks.surfaceFloor == nullptr ||
        hooks.surfaceFloor(ent->model->Surface) == 0)
        return 1;
    if (sNearestChk != 0 && (sNearestChk & ent->collisionType) == 0)
        return 1;
    if (sNearestCollType != 0 && (sNearestCollType & ent->collCheckMask) == 0)
        return 1;
    xCollis c = {};
    xBoundHitsBound(&sNearestBound, &ent->bound, &c);
    if (!(c.flags & XCOLLIS_HIT))
        return 1;
    if (ent->collisionLevel != 5)
        return 1;
    xModelInstance* model = ent->collModel != nullptr ? ent->collModel : ent->model;
    if (model->Atomic == nullptr || model->Mat == nullptr)
        return 1;
    sTestOPtr = ent;
    sTestMPtr = model;
    // Places the atomic's frame at the model matrix before querying, and sBoxTestMat lets the
    // callbacks take vertices to world space.
    if (RwFrame* frame = RpAtomicGetFrame(model->Atomic))
        RwFrameTransform(frame, reinterpret_cast<const RwMatrix*>(model->Mat), rwCOMBINEREPLACE);
    sBoxTestMat = model->Mat;
    RpAtomicForAllIntersections(model->Atomic, &sSphereIsx, boxNearestFloorCB, data);
    return 1;
}

// Triangle/box separating-axis test that returns 1 on overlap. The three box face axes are covered
// by the outcodes: if all corners share an outside bit, they are all beyond that face. After that
// come the triangle's plane and the nine axes formed by crossing each box axis with each edge.
uint32_t Mgc_TriBoxTest(xVec3* corners, xBox* box) {
    const xVec3& hi = box->upper;
    const xVec3& lo = box->lower;
    uint32_t shared = 0x3F;
    for (int i = 0; i < 3; i++) {
        const xVec3& c = corners[i];
        const uint32_t bits = (c.x > hi.x ? 0x01u : 0u) | (c.x < lo.x ? 0x02u : 0u) |
                              (c.y > hi.y ? 0x04u : 0u) | (c.y < lo.y ? 0x08u : 0u) |
                              (c.z > hi.z ? 0x10u : 0u) | (c.z < lo.z ? 0x20u : 0u);
        // A corner inside the box settles the overlap at once.
        if (bits == 0)
            return 1;
        shared &= bits;
    }
    // Example with box x in [0,1]: corners at x=2, 3 and 5 all carry 0x01, so shared stays
    // non-zero and they are separated along x.
    if (shared != 0)
        return 0;

    const xVec3 mid = (hi + lo) * 0.5f;
    const xVec3 size = hi - lo;
    // The box's reach along an axis from its middle.
    auto reach = [&size](const xVec3& a) {
        // Half the box's projected length on axis a, measured around mid.
        return 0.5f * (std::fabs(a.x) * size.x + std::fabs(a.y) * size.y + std::fabs(a.z) * size.z);
    };
    const xVec3& q0 = corners[0];
    const xVec3& q1 = corners[1];
    const xVec3& q2 = corners[2];
    xVec3 n;
    const xVec3 e01 = q1 - q0, e02 = q2 - q0;
    xVec3Cross(&n, &e01, &e02);
    const float offset = xVec3Dot(&n, &q0);
    const float centre = xVec3Dot(&n, &mid);
    const float r = reach(n);
    // The plane n·x=offset misses the box when offset falls outside the box's projected interval.
    if (offset < centre - r || offset > centre + r)
        return 0;

    const xVec3 edges[3] = {e01, e02, q2 - q1};
    const xVec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (const xVec3& e : edges) {
        for (const xVec3& a : axes) {
            xVec3 axis;
            xVec3Cross(&axis, &a, &e);
            const float p0 = xVec3Dot(&axis, &q0);
            const float p1 = xVec3Dot(&axis, &q1);
            const float p2 = xVec3Dot(&axis, &q2);
            const float pmin = std::min(p0, std::min(p1, p2));
            const float pmax = std::max(p0, std::max(p1, p2));
            const float c = xVec3Dot(&axis, &mid);
            const float br = reach(axis);
            if (pmax < c - br || pmin > c + br)
                return 0;
        }
    }
    return 1;
}

// Fills nfp with the nearest standable floor near nfp->box and returns 1 if one was found. All
// static search state is rebuilt here, with dist starting at kFloorNone. Bits 0x06 of types select
// the entity grids and bit 0x20 selects the level trees. Grids are searched before trees, and a
// later source only replaces an earlier one when strictly nearer or directly under the centre.
uint32_t xSceneNearestFloorPoly(xScene* scene, xNearFloorPoly* nfp, uint8_t chk, uint8_t types) {
    const xBox& box = nfp->box;
    const xVec3 mid = (box.upper + box.lower) * 0.5f;
    sNearestBound = xBound{};
    sNearestBound.type = XBOUND_TYPE_BOX;
    sNearestBound.box.box = box;
    sNearestBound.box.center = mid;
    xQuickCullForBox(&sNearestBound.qcd, &box);
    sBoxIsx = RpIntersection{};
    sBoxIsx.type = rpINTERSECTBOX;
    sBoxIsx.t.box.sup = {box.upper.x, box.upper.y, box.upper.z};
    sBoxIsx.t.box.inf = {box.lower.x, box.lower.y, box.lower.z};
    sSphereIsx = RpIntersection{};
    sSphereIsx.type = rpINTERSECTSPHERE;
    sSphereIsx.t.sphere.center = {mid.x, mid.y, mid.z};
    // The sphere has the box's half diagonal as its radius. For a box of 2×2×1 the squared
    // diagonal is 9, so the radius is 1.5.
    sSphereIsx.t.sphere.radius = xsqrt(0.25f * (box.upper - box.lower).length2());

    nfp->dist = kFloorNone;
    nfp->center = mid;
    nfp->matid = 0;
    nfp->optr = nullptr;
    nfp->mptr = nullptr;
    sTestOPtr = nullptr;
    sTestMPtr = nullptr;
    sBoxTestMat = nullptr;
    sUseJSP = 0;

    if (types & 0x06) {
        // The types value filters against collisionType and chk filters against collCheckMask. The
        // grabbable grid that follows is searched with both filters off.
        sNearestChk = types;
        sNearestCollType = chk;
        xGridCheckPosition(&colls_grid, &nfp->center, &sNearestBound.qcd, gridNearestFloorCB, nfp);
        xGridCheckPosition(&colls_oso_grid, &nfp->center, &sNearestBound.qcd, gridNearestFloorCB,
                           nfp);
        sNearestChk = 0;
        sNearestCollType = 0;
        xGridCheckPosition(&grabbable_grid, &nfp->center, &sNearestBound.qcd, gridNearestFloorCB,
                           nfp);
    }

    if (types & 0x20) {
        sTestOPtr = nullptr;
        sTestMPtr = nullptr;
        sBoxTestMat = nullptr;
        sUseJSP = 1;
        const iEnv* ie = scene != nullptr && scene->env != nullptr ? scene->env->geom : nullptr;
        for (int32_t i = 0; ie != nullptr && ie->jsp_list != nullptr && i < ie->jsp_count; i++) {
            xJSPHeader* jsp = ie->jsp_list[i];
            if (jsp == nullptr || jsp->colltree == nullptr)
                continue;
            sNearestTree = jsp->colltree;
            sNearestTaken = false;
            // The walk gets its own copy of the box intersection for each tree.
            RpIntersection query = sBoxIsx;
            xClumpColl_ForAllIntersections(jsp->colltree, &query, sectorNearestFloorCB, nfp);
            // A piece that recorded a triangle names its surface, also when the triangle
            // lies under the point as one before it did (no nearer, but taken).
            if (sNearestTaken)
                nfp->matid = get_matid(jsp, nfp->matid, 0);
        }
        // Cleared so that later entity searches take the non-tree path in nearestFloorCB.
        sNearestTree = nullptr;
        sUseJSP = 0;
    }

    if (nfp->dist == kFloorNone)
        return 0;
    // Squared distance is turned into true distance. The inside case stays at 0.
    nfp->dist = xsqrt(nfp->dist);
    return 1;
}

// ---- Parabolas against the level ----------------------------------------------------------

namespace {

constexpr float kParabolaEps = 0.00001f;

// What the leaf callback needs: the arc, its plane, the record, and the tree whose records
// it walks.
struct parabolaQuery {
    // The arc lies in a vertical plane with horizontal normal n, where n·x = planeValue. Only
    // triangles that straddle that plane can be crossed.
    const xParabola* p;
    xVec3 n;
    float planeValue;
    xCollis* coll;
    const xClumpCollBSPTree* tree;
};

// Position at time t: initPos + initVel·t, with ½·gravity·t² taken off y. Example: y0=0, vy=10,
// g=10, t=1 gives y=5.
xVec3 parabolaAt(const xParabola* p, float t) {
    xVec3 pos = p->initPos + p->initVel * t;
    pos.y -= 0.5f * p->gravity * t * t;
    return pos;
}

} // namespace

// Leaf callback that walks consecutive records while XCLUMPCOLL_TRI_NEXT is set. For each filtered
// triangle it solves N·(pos(t)−c0)=0 for t. Roots are kept if they lie in [minTime, maxTime), are
// earlier than coll->dist, and the point is inside the triangle. Here coll->dist holds a time, not
// a length.
int xParabolaEnvCB(xClumpCollBSPTriangle* first, void* block) {
    parabolaQuery& q = *static_cast<parabolaQuery*>(block);
    const xParabola* p = q.p;
    xCollis* coll = q.coll;
    for (const xClumpCollBSPTriangle* rec = first;; rec++) {
        RwV3d corners[3];
        if (xClumpColl_PassesFilter(rec) && xClumpColl_GetCorners(q.tree, rec, corners)) {
            xVec3 c[3] = {vecOf(corners[0]), vecOf(corners[1]), vecOf(corners[2])};
            // A flipped record has its winding reversed so that N faces the stored side.
            if (rec->flags & XCLUMPCOLL_TRI_FLIP)
                std::swap(c[1], c[2]);
            bool positive = false, other = false;
            for (const xVec3& v : c) {
                if (xVec3Dot(&q.n, &v) - q.planeValue > 0.0f)
                    positive = true;
                else
                    other = true;
            }
            const xVec3 e1 = c[1] - c[0], e2 = c[2] - c[0];
            xVec3 cr, N;
            xVec3Cross(&cr, &e1, &e2);
            // A zero-area triangle has no normal and is skipped.
            if (positive && other && xVec3Normalize(&N, &cr) != 0.0f) {
                // The plane equation gives a·t² + b·t + cc = 0. Example: N=(0,1,0), g=10, vy=10,
                // start on the plane: a=−5, b=10, cc=0, giving roots t=0 and t=2.
                const float a = -0.5f * p->gravity * N.y;
                const float b = xVec3Dot(&N, &p->initVel);
                const float cc = xVec3Dot(&N, &p->initPos) - xVec3Dot(&N, &c[0]);
                float roots[2] = {-1.0f, -1.0f};
                // A horizontal normal or no gravity makes the equation linear, with one root when
                // b is usable.
                if (std::fabs(a) < kParabolaEps) {
                    if (std::fabs(b) > kParabolaEps)
                        roots[0] = -cc / b;
                } else {
                    const float disc = b * b - 4.0f * a * cc;
                    if (disc > 0.0f) {
                        const float s = xsqrt(disc);
                        roots[0] = (-b + s) / (2.0f * a);
                        roots[1] = (-b - s) / (2.0f * a);
                    } else if (disc == 0.0f) {
                        roots[0] = -b / (2.0f * a);
                    }
                }
                for (float t : roots) {
                    if (!(p->minTime <= t && t < p->maxTime && t < coll->dist))
                        continue;
                    const xVec3 w = parabolaAt(p, t) - c[0];
                    const float d00 = xVec3Dot(&e1, &e1), d01 = xVec3Dot(&e1, &e2),
                                d11 = xVec3Dot(&e2, &e2), d20 = xVec3Dot(&w, &e1),
                                d21 = xVec3Dot(&w, &e2);
                    // den equals the squared length of the edge cross product, which was just
                    // shown to be non-zero.
                    const float den = d00 * d11 - d01 * d01;
                    const float u = (d20 * d11 - d21 * d01) / den;
                    const float v = (d21 * d00 - d20 * d01) / den;
                    if (!(u >= 0.0f && v >= 0.0f && 1.0f - u - v >= 0.0f))
                        continue;
                    coll->flags |= XCOLLIS_HIT;
                    coll->dist = t;
                    coll->norm = N;
                    coll->oid = rec->material;
                }
            }
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

// Casts the arc over [minTime, maxTime) against every level tree and returns the hit flag. On a
// hit, coll holds the earliest time, the triangle normal and its material. Trees are queried with
// a box around the arc.
uint32_t xParabolaHitsEnv(xParabola* p, const xEnv* env, xCollis* coll) {
    if (!(p->minTime < p->maxTime))
        return 0;
    coll->flags = 0;
    coll->dist = kFloorNone;

    const xVec3 a = parabolaAt(p, p->minTime);
    const xVec3 b = parabolaAt(p, p->maxTime);
    RwBBox box;
    box.inf = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    box.sup = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    // The box spans both ends, and also the apex at t = vy/g when that falls inside the window.
    // Example: vy=10, g=10 puts the apex at t=1, y=5.
    if (std::fabs(p->gravity) > kParabolaEps) {
        const float apex = p->initVel.y / p->gravity;
        if (p->minTime < apex && apex < p->maxTime) {
            const float y = parabolaAt(p, apex).y;
            box.inf.y = std::min(box.inf.y, y);
            box.sup.y = std::max(box.sup.y, y);
        }
    }

    parabolaQuery q;
    q.p = p;
    q.coll = coll;
    // A purely vertical arc has no horizontal direction, so any vertical plane through it serves
    // and x is used.
    if (std::fabs(p->initVel.x) < kParabolaEps && std::fabs(p->initVel.z) < kParabolaEps)
        q.n = {1.0f, 0.0f, 0.0f};
    else
        q.n = {-p->initVel.z, 0.0f, p->initVel.x};
    q.planeValue = xVec3Dot(&q.n, &p->initPos);

    const iEnv* ie = env != nullptr ? env->geom : nullptr;
    for (int32_t i = 0; ie != nullptr && ie->jsp_list != nullptr && i < ie->jsp_count; i++) {
        xJSPHeader* jsp = ie->jsp_list[i];
        if (jsp == nullptr || jsp->colltree == nullptr)
            continue;
        // The material is resolved only when this tree produced an earlier hit than the trees
        // before it.
        coll->prev_dist = coll->dist;
        q.tree = jsp->colltree;
        xClumpColl_ForAllBoxLeafNodeIntersections(jsp->colltree, &box, xParabolaEnvCB, &q);
        if (coll->dist < coll->prev_dist)
            coll->oid = get_matid(jsp, coll->oid, 0);
    }
    return coll->flags & XCOLLIS_HIT;
}

// Moves the time origin to t while tracing the same curve. Example: y0=0, vy=10, g=10, t=1 gives
// initPos y=5, vy=0, and both time bounds lowered by 1.
void xParabolaRecenter(xParabola* p, float t) {
    p->initPos = parabolaAt(p, t);
    p->initVel.y -= p->gravity * t;
    p->maxTime -= t;
    p->minTime -= t;
}
