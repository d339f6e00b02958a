/*
 * Holds a triangle collision tree read from a level buffer and runs sphere, box, line and capsule
 * queries over it. xClumpColl_StaticBufferInit checks the header, the branch and triangle arrays
 * and the tree's shape before it allocates the tree record. xClumpColl_SetVertices must then
 * attach the corner array, because a triangle whose corners cannot be read is skipped by every
 * query. A reference packs a kind, a split axis and an index, and a leaf is a run of triangle
 * records that continues while XCLUMPCOLL_TRI_NEXT is set. Shape queries descend with a fixed
 * stack, segment and capsule queries clip the segment at each split, and the filter flags decide
 * which triangles are reported.
 */
#include "core/collision/xClumpColl.h"

#include "core/util/xAssetView.h"

#include "host/gfx/hostRwEngine.h"

#include <cmath>
#include <cstring>

// With these defaults the second filter test never passes (flags & 0 is 0, never 0xFF), so only
// triangles with XCLUMPCOLL_TRI_SOLID set are reported.
uint8_t xClumpColl_FilterFlags = XCLUMPCOLL_TRI_SOLID;
uint8_t xClumpColl_FilterFlagsAllMask = 0x00;
uint8_t xClumpColl_FilterFlagsAllEqual = 0xFF;

namespace {

uint32_t refKind(uint32_t ref) {
    return ref & XCLUMPCOLL_KIND_MASK;
}
uint32_t refIndex(uint32_t ref) {
    return ref >> XCLUMPCOLL_INDEX_SHIFT;
}
uint32_t refAxis(uint32_t ref) {
    // Two bits give axes 0 to 2, read by axisOf as x, y and z; checkTree rejects 3.
    return (ref >> XCLUMPCOLL_AXIS_SHIFT) & 0x3;
}
bool refIsLeaf(uint32_t ref) {
    return refKind(ref) == XCLUMPCOLL_KIND_LEAF;
}

float axisOf(const RwV3d& v, uint32_t axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A triangle passes when it shares any bit with the filter, or when its bits under the mask equal
// the wanted pattern; either test alone is enough.
bool passesFilter(uint8_t flags) {
    return (flags & xClumpColl_FilterFlags) != 0 ||
           (flags & xClumpColl_FilterFlagsAllMask) == xClumpColl_FilterFlagsAllEqual;
}

// The reference of the root: branch 0, or the one leaf at record 0.
uint32_t rootRef(const xClumpCollBSPTree* tree) {
    // A tree with no branches is a single leaf starting at the first triangle record.
    return tree->numBranchNodes != 0 ? xClumpCollRef(XCLUMPCOLL_KIND_BRANCH, 0)
                                     : xClumpCollRef(XCLUMPCOLL_KIND_LEAF, 0);
}

// A reference of any other kind is malformed and fails the check.
bool checkRef(uint32_t ref, uint32_t numBranches, uint32_t numTriangles) {
    uint32_t kind = refKind(ref);
    if (kind == XCLUMPCOLL_KIND_LEAF)
        return refIndex(ref) < numTriangles;
    if (kind == XCLUMPCOLL_KIND_BRANCH)
        return refIndex(ref) < numBranches;
    return false;
}

// Every branch reachable once, every reference well formed, no path deeper than the
// traversals' stacks.
bool checkTree(const xClumpCollBSPBranchNode* nodes, uint32_t numBranches, uint32_t numTriangles) {
    if (numBranches == 0)
        return true;
    // seen marks the branches already reached. A second path into a branch, whether through a
    // shared subtree or a cycle, fails the check, and a failed allocation fails the whole load.
    uint8_t* seen = static_cast<uint8_t*>(RwCalloc(numBranches, 1, 0));
    if (seen == nullptr)
        return false;
    struct pending {
        uint32_t node;
        int depth; // branch nodes on the path, this one included
    };
    // A preorder walk defers one child per branch on the current path.
    pending stack[XCLUMPCOLL_MAX_DEPTH + 1];
    int sp = 0;
    stack[sp++] = {0, 1};
    seen[0] = 1;
    bool ok = true;
    while (ok && sp > 0) {
        pending cur = stack[--sp];
        const xClumpCollBSPBranchNode& node = nodes[cur.node];
        uint32_t refs[2] = {node.leftRef, node.rightRef};
        // The split axis is read from the left reference only, so that is the only place axis 3 is
        // rejected.
        if (refAxis(refs[0]) == 3) {
            ok = false;
            break;
        }
        for (uint32_t ref : refs) {
            if (!checkRef(ref, numBranches, numTriangles)) {
                ok = false;
                break;
            }
            if (refIsLeaf(ref))
                continue;
            uint32_t child = refIndex(ref);
            // depth counts the branches on the path, so a child past XCLUMPCOLL_MAX_DEPTH fails
            // here, as does a branch seen before.
            if (seen[child] || cur.depth + 1 > XCLUMPCOLL_MAX_DEPTH) {
                ok = false;
                break;
            }
            seen[child] = 1;
            stack[sp++] = {child, cur.depth + 1};
        }
    }
    RwFree(seen);
    return ok;
}

void cornerOrder(const RwV3d corners[3], uint8_t flags, RwV3d* order[3], RwV3d storage[3]) {
    storage[0] = corners[0];
    // A flipped triangle swaps its second and third corners, which reverses the winding and so the
    // face normal.
    if (flags & XCLUMPCOLL_TRI_FLIP) {
        storage[1] = corners[2];
        storage[2] = corners[1];
    } else {
        storage[1] = corners[1];
        storage[2] = corners[2];
    }
    // The pointers address the caller's storage, which lives for one pass of the caller's loop, so
    // they stay valid for the report made in that pass.
    order[0] = &storage[0];
    order[1] = &storage[1];
    order[2] = &storage[2];
}

RwV3d sub(const RwV3d& a, const RwV3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
RwV3d cross(const RwV3d& a, const RwV3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const RwV3d& a, const RwV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The normalised (c1 - c0) x (c2 - c0) of the corners in test order.
RwV3d faceNormal(const RwV3d& c0, const RwV3d& c1, const RwV3d& c2) {
    RwV3d n = cross(sub(c1, c0), sub(c2, c0));
    // Scaling by the inverse square root of the squared length normalises without a division.
    float k = _rwInvSqrt(dot(n, n));
    return {n.x * k, n.y * k, n.z * k};
}

struct queryState {
    xClumpCollBSPTree* tree;
    RpIntersection* query;
    xClumpCollIntersectionCallback callback;
    void* data;
};

// Reports one triangle; false when the callback stopped the query.
bool report(queryState& q, const xClumpCollBSPTriangle* rec, RwV3d* order[3], const RwV3d& normal,
            float distance) {
    RpCollisionTriangle tri;
    tri.normal = normal;
    tri.point = *order[0];
    // The index is the record's position in the whole triangle array, not within its leaf.
    tri.index = static_cast<RwInt32>(rec - q.tree->triangles);
    tri.vertices[0] = order[0];
    tri.vertices[1] = order[1];
    tri.vertices[2] = order[2];
    // A null return from the callback stops the query; its second argument is always null here.
    return q.callback(q.query, nullptr, &tri, distance, q.data) != nullptr;
}

int leafNodeSpherePolyIntersect(queryState& q, const xClumpCollBSPTriangle* rec) {
    const RwSphere* sphere = &q.query->t.sphere;
    // Records are processed from the leaf's first until one without XCLUMPCOLL_TRI_NEXT, that one
    // included. Filtered or cornerless triangles are skipped, but their flag still ends or
    // continues the run.
    for (;; rec++) {
        RwV3d corners[3];
        if (passesFilter(rec->flags) && xClumpColl_GetCorners(q.tree, rec, corners)) {
            RwV3d storage[3];
            RwV3d* order[3];
            cornerOrder(corners, rec->flags, order, storage);
            RwV3d normal;
            RwReal distance;
            // The reported distance is divided by the radius, which xClumpColl_ForAllIntersections
            // keeps at 1e-5 or more. A stop from the callback returns 0 at once, so the rest of
            // the leaf is not tested.
            if (RtIntersectionSphereTriangle(sphere, order[0], order[1], order[2], &normal,
                                             &distance) &&
                !report(q, rec, order, normal, distance / sphere->radius))
                return 0;
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

int LeafNodeBoxPolyIntersect(queryState& q, const xClumpCollBSPTriangle* rec) {
    const RwBBox* box = &q.query->t.box;
    for (;; rec++) {
        RwV3d corners[3];
        if (passesFilter(rec->flags) && xClumpColl_GetCorners(q.tree, rec, corners)) {
            RwV3d storage[3];
            RwV3d* order[3];
            cornerOrder(corners, rec->flags, order, storage);
            // A box hit carries the face normal of the corners in test order and a distance of 0.
            if (RtIntersectionBBoxTriangle(box, order[0], order[1], order[2]) &&
                !report(q, rec, order, faceNormal(*order[0], *order[1], *order[2]), 0.0f))
                return 0;
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

// The shape queries' descent: left bound at or below the box's low side leaves only the
// right child; otherwise the left child, with the right deferred when its bound lies at or
// below the box's high side.
template <typename LeafTest>
bool descend(queryState& q, const RwV3d& min, const RwV3d& max, LeafTest leafTest) {
    uint32_t stack[XCLUMPCOLL_MAX_DEPTH];
    int sp = 0;
    uint32_t ref = rootRef(q.tree);
    for (;;) {
        if (refIsLeaf(ref)) {
            if (!leafTest(q, &q.tree->triangles[refIndex(ref)]))
                return false;
            if (sp == 0)
                return true;
            ref = stack[--sp];
            continue;
        }
        const xClumpCollBSPBranchNode& node = q.tree->branchNodes[refIndex(ref)];
        uint32_t left = node.leftRef, right = node.rightRef;
        uint32_t axis = refAxis(left);
        // Example, a split on x with leftValue 5 and rightValue 3. A box from 6 to 8 goes right
        // only. One from 4 to 6 goes left with the right deferred. One from 0 to 2 goes left, and
        // the right is skipped because 3 lies above 2.
        if (node.leftValue <= axisOf(min, axis)) {
            ref = right;
        } else {
            // The bound on sp keeps the pushes within the array.
            if (node.rightValue <= axisOf(max, axis) && sp < XCLUMPCOLL_MAX_DEPTH)
                stack[sp++] = right;
            ref = left;
        }
    }
}

struct lineState {
    queryState* q;
    RwV3d start;
    RwV3d delta;
    xClumpCollV3dGradient grad;
    RwLine line;
};

int LeafNodeLinePolyIntersect(xClumpCollBSPTriangle* first, void* data) {
    lineState& ls = *static_cast<lineState*>(data);
    queryState& q = *ls.q;
    const RwV3d& s = ls.start;
    const RwV3d& d = ls.delta;
    for (const xClumpCollBSPTriangle* rec = first;; rec++) {
        RwV3d corners[3];
        if (passesFilter(rec->flags) && xClumpColl_GetCorners(q.tree, rec, corners)) {
            RwV3d storage[3];
            RwV3d* order[3];
            cornerOrder(corners, rec->flags, order, storage);
            const RwV3d& c0 = *order[0];
            RwV3d e1 = sub(*order[1], c0), e2 = sub(*order[2], c0);
            // A division-free ray-triangle test: u, v and t are all scaled by det, so lo and hi
            // are 0 and det widened by a relative 1e-5.
            RwV3d p = cross(d, e2);
            float det = dot(e1, p);
            if (det < -1e-8f) {
                // Seen from behind: swapping the edges turns the triangle to face the line.
                RwV3d t = e1;
                e1 = e2;
                e2 = t;
                p = cross(d, e2);
                det = dot(e1, p);
            }
            // A det near zero means the segment runs parallel to the triangle's plane, and nothing
            // is reported.
            if (det > 1e-8f) {
                float lo = -1e-5f * det;
                float hi = det + 1e-5f * det;
                RwV3d t0 = sub(s, c0);
                float u = dot(t0, p);
                if (u >= lo && u <= hi) {
                    RwV3d qv = cross(t0, e1);
                    float v = dot(d, qv);
                    if (v >= lo && u + v <= hi) {
                        float t = dot(e2, qv);
                        // t / det is the fraction of the segment from start to end, so 0.5 reports
                        // a hit at its midpoint. The normal uses the corners in test order, so the
                        // edge swap above does not turn it.
                        if (t >= lo && t <= hi &&
                            !report(q, rec, order, faceNormal(c0, *order[1], *order[2]), t / det))
                            return 0;
                    }
                }
            }
        }
        if (!(rec->flags & XCLUMPCOLL_TRI_NEXT))
            return 1;
    }
}

bool negative(float v) {
    // Unlike v < 0, signbit counts -0.0 as negative.
    return std::signbit(v);
}

// The point of the line through `s` (with the gradient `g`) at coordinate c along `axis`.
RwV3d pointAt(const RwV3d& s, const xClumpCollV3dGradient& g, uint32_t axis, float c) {
    // Example: start (0, 0, 0) with delta (2, 4, 0) has dydx = 2, so the point at x = 1 is (1, 2,
    // 0). A zero gradient keeps the start's other coordinates.
    if (axis == 0)
        return {c, s.y + g.dydx * (c - s.x), s.z + g.dzdx * (c - s.x)};
    if (axis == 1)
        return {s.x + g.dxdy * (c - s.y), c, s.z + g.dzdy * (c - s.y)};
    return {s.x + g.dxdz * (c - s.z), s.y + g.dydz * (c - s.z), c};
}

int32_t bitsOf(float v) {
    int32_t i;
    // memcpy reads the float's bits without breaking aliasing rules.
    std::memcpy(&i, &v, sizeof(i));
    return i;
}

// The segment walk; a capsule's walk widens the bounds by `widen` (the plain walk compares
// with the bounds as they are, so that a bound of -0.0 keeps its sign).
xClumpCollBSPTree* walkSegment(xClumpCollBSPTree* tree, const RwLine* line, bool capsule,
                               float widen, const xClumpCollV3dGradient* grad,
                               xClumpCollLeafCallback cb, void* data) {
    struct piece {
        uint32_t ref;
        RwV3d s, e;
    };
    // Each deferred piece keeps its own clipped segment, so a child is visited with only the part
    // that reaches it.
    piece stack[XCLUMPCOLL_MAX_DEPTH];
    int sp = 0;
    piece cur{rootRef(tree), line->start, line->end};
    for (;;) {
        if (refIsLeaf(cur.ref)) {
            if (!cb(&tree->triangles[refIndex(cur.ref)], data))
                return nullptr;
            if (sp == 0)
                return tree;
            cur = stack[--sp];
            continue;
        }
        const xClumpCollBSPBranchNode& node = tree->branchNodes[refIndex(cur.ref)];
        uint32_t left = node.leftRef, right = node.rightRef;
        uint32_t a = refAxis(left);
        float L = node.leftValue, R = node.rightValue;
        float sa = axisOf(cur.s, a), ea = axisOf(cur.e, a);
        // A capsule widens both children toward each other, the left bound upward and the right
        // bound downward, so children within reach of the segment are visited too. The split
        // points below still use the unwidened L and R.
        float Lw = capsule ? L + widen : L;
        float Rw = capsule ? R - widen : R;
        // A negative difference means that end lies below the bound. ls and le are taken against
        // the left child's top, rs and re against the right child's bottom.
        float ls = sa - Lw, le = ea - Lw;
        float rs = sa - Rw, re = ea - Rw;
        bool lsn = negative(ls), len = negative(le), rsn = negative(rs), ren = negative(re);
        piece now, later;
        // Both ends lie below the right bound, so only the left child can be met.
        if (rsn && ren) {
            cur.ref = left;
            continue;
        }
        // Both ends lie at or above the left bound, so only the right child can be met.
        if (!lsn && !len) {
            cur.ref = right;
            continue;
        }
        if (lsn == len && rsn == ren) {
            // Inside the overlap of both children: the one toward the end goes last.
            if (bitsOf(rs) < bitsOf(re)) {
                now = {left, cur.s, cur.e};
                later = {right, cur.s, cur.e};
            } else {
                now = {right, cur.s, cur.e};
                later = {left, cur.s, cur.e};
            }
        } else if (lsn != len && !rsn && !ren) {
            RwV3d P = pointAt(cur.s, *grad, a, L);
            if (lsn) {
                now = {left, cur.s, P};
                later = {right, cur.s, cur.e};
            } else {
                now = {right, cur.s, cur.e};
                later = {left, P, cur.e};
            }
        } else if (rsn != ren && lsn && len) {
            RwV3d Q = pointAt(cur.s, *grad, a, R);
            if (rsn) {
                now = {left, cur.s, cur.e};
                later = {right, Q, cur.e};
            } else {
                now = {right, cur.s, Q};
                later = {left, cur.s, cur.e};
            }
        } else {
            RwV3d P = pointAt(cur.s, *grad, a, L);
            RwV3d Q = pointAt(cur.s, *grad, a, R);
            if (lsn) {
                now = {left, cur.s, P};
                later = {right, Q, cur.e};
            } else {
                now = {right, cur.s, Q};
                later = {left, P, cur.e};
            }
        }
        if (sp < XCLUMPCOLL_MAX_DEPTH)
            stack[sp++] = later;
        cur = now;
    }
}

} // namespace

void xClumpColl_SetGradient(xClumpCollV3dGradient* grad, const RwV3d* d) {
    // A zero component gives a zero reciprocal, so its slopes are 0 rather than infinite. Example:
    // d = (2, 4, 0) gives dydx = 2, dzdx = 0, dxdy = 0.5, dzdy = 0 and dxdz = dydz = 0.
    float rx = d->x != 0.0f ? 1.0f / d->x : 0.0f;
    float ry = d->y != 0.0f ? 1.0f / d->y : 0.0f;
    float rz = d->z != 0.0f ? 1.0f / d->z : 0.0f;
    grad->dydx = d->y * rx;
    grad->dzdx = d->z * rx;
    grad->dxdy = d->x * ry;
    grad->dzdy = d->z * ry;
    grad->dxdz = d->x * rz;
    grad->dydz = d->y * rz;
}

xClumpCollBSPTree* xClumpColl_StaticBufferInit(void* data, unsigned int size) {
    xAssetView view(data, size);
    // The header is three big-endian words: word 1 counts the branches and word 2 the triangles;
    // word 0 is not read here.
    const be<uint32_t>* head = view.array<be<uint32_t>>(0, 3);
    if (head == nullptr)
        return nullptr;
    uint32_t numBranches = head[1], numTriangles = head[2];
    // A tree with no triangles is refused, which also keeps the read of the last record below in
    // range.
    if (numTriangles == 0)
        return nullptr;
    xClumpCollBSPBranchNode* nodes = nullptr;
    if (numBranches != 0) {
        nodes = view.array<xClumpCollBSPBranchNode>(12, numBranches);
        if (nodes == nullptr)
            return nullptr;
    }
    // The triangles follow the branch array. The offset is computed in 64 bits so a large branch
    // count cannot wrap it, and a null from the view fails the load.
    xClumpCollBSPTriangle* tris = view.array<xClumpCollBSPTriangle>(
        12 + uint64_t(sizeof(xClumpCollBSPBranchNode)) * numBranches, numTriangles);
    if (tris == nullptr)
        return nullptr;
    // Every leaf ends at the latest at the last record, if that one ends a leaf.
    if (tris[numTriangles - 1].flags & XCLUMPCOLL_TRI_NEXT)
        return nullptr;
    if (!checkTree(nodes, numBranches, numTriangles))
        return nullptr;
    // Memory is allocated only after every check has passed; the tree starts without vertices
    // until xClumpColl_SetVertices.
    xClumpCollBSPTree* tree =
        static_cast<xClumpCollBSPTree*>(RwMalloc(sizeof(xClumpCollBSPTree), 0));
    if (tree == nullptr)
        return nullptr;
    *tree = xClumpCollBSPTree{numBranches, nodes, numTriangles, tris, nullptr, 0};
    return tree;
}

int xClumpColl_SetVertices(xClumpCollBSPTree* tree, const xClumpCollVertex* vertices,
                           uint32_t count) {
    // The tree is cleared first, so a refused array leaves it with no vertices, and every query
    // then skips its triangles.
    tree->vertices = nullptr;
    tree->numVertices = 0;
    if (vertices == nullptr)
        return 0;
    // Each triangle needs three corners from vertexRef on, and the sum is taken in 64 bits.
    // Example: with count 9, vertexRef 6 fits and 7 is refused.
    for (uint32_t i = 0; i < tree->numTriangles; i++)
        if (uint64_t(tree->triangles[i].vertexRef) + 3 > count)
            return 0;
    tree->vertices = vertices;
    tree->numVertices = count;
    return 1;
}

bool xClumpColl_GetCorners(const xClumpCollBSPTree* tree, const xClumpCollBSPTriangle* tri,
                           RwV3d corners[3]) {
    uint64_t first = tri->vertexRef;
    // The range is checked again for each triangle, so corners are never read past the attached
    // array.
    if (tree->vertices == nullptr || first + 3 > tree->numVertices)
        return false;
    for (int i = 0; i < 3; i++) {
        const xClumpCollVertex& v = tree->vertices[first + i];
        corners[i] = {v.x, v.y, v.z};
    }
    return true;
}

// Nothing to do: references stay corner indices and the tree record holds the corners, so
// no address is ever written into the body.
void xClumpColl_InstancePointers(xClumpCollBSPTree*, RpClump*) {}

xClumpCollBSPTree* xClumpColl_ForAllIntersections(xClumpCollBSPTree* tree, RpIntersection* query,
                                                  xClumpCollIntersectionCallback callback,
                                                  void* data) {
    queryState q{tree, query, callback, data};
    switch (query->type) {
    case rpINTERSECTSPHERE: {
        RwSphere& sphere = query->t.sphere;
        RwV3d c = sphere.center;
        float r = sphere.radius;
        // The descent box uses the radius as given; the clamp below only affects the leaf tests,
        // which divide by it, and it writes into the caller's query.
        RwV3d min{c.x - r, c.y - r, c.z - r}, max{c.x + r, c.y + r, c.z + r};
        if (sphere.radius < 1e-5f)
            sphere.radius = 1e-5f;
        descend(q, min, max, [](queryState& qs, const xClumpCollBSPTriangle* rec) {
            return leafNodeSpherePolyIntersect(qs, rec);
        });
        // The tree is returned even when a callback stopped the query.
        return tree;
    }
    case rpINTERSECTBOX:
        descend(q, query->t.box.inf, query->t.box.sup,
                [](queryState& qs, const xClumpCollBSPTriangle* rec) {
                    return LeafNodeBoxPolyIntersect(qs, rec);
                });
        return tree;
    case rpINTERSECTLINE: {
        lineState ls;
        ls.q = &q;
        ls.line = query->t.line;
        ls.start = ls.line.start;
        // The leaf test needs start and delta for its intersection, and the walk needs the
        // gradient to clip the segment at each split.
        ls.delta = sub(ls.line.end, ls.line.start);
        xClumpColl_SetGradient(&ls.grad, &ls.delta);
        xClumpColl_ForAllLineLeafNodeIntersections(tree, &ls.line, &ls.grad,
                                                   LeafNodeLinePolyIntersect, &ls);
        return tree;
    }
    default:
        // Other query types are not handled and give null.
        return nullptr;
    }
}

xClumpCollBSPTree* xClumpColl_ForAllBoxLeafNodeIntersections(xClumpCollBSPTree* tree,
                                                             const RwBBox* box,
                                                             xClumpCollLeafCallback callback,
                                                             void* data) {
    queryState q{tree, nullptr, nullptr, data};
    const bool finished = descend(
        q, box->inf, box->sup, [callback](queryState& qs, const xClumpCollBSPTriangle* rec) {
            // A non-zero result continues; zero stops the descent and makes the function return
            // null.
            return callback(const_cast<xClumpCollBSPTriangle*>(rec), qs.data) != 0;
        });
    return finished ? tree : nullptr;
}

bool xClumpColl_PassesFilter(const xClumpCollBSPTriangle* tri) {
    return passesFilter(tri->flags);
}

xClumpCollBSPTree* xClumpColl_ForAllLineLeafNodeIntersections(xClumpCollBSPTree* tree, RwLine* line,
                                                              xClumpCollV3dGradient* grad,
                                                              xClumpCollLeafCallback callback,
                                                              void* data) {
    // No widening: the bounds are compared exactly as stored.
    return walkSegment(tree, line, false, 0.0f, grad, callback, data);
}

xClumpCollBSPTree* xClumpColl_ForAllCapsuleLeafNodeIntersections(xClumpCollBSPTree* tree,
                                                                 RwLine* line, RwReal radius,
                                                                 xClumpCollV3dGradient* grad,
                                                                 xClumpCollLeafCallback callback,
                                                                 void* data) {
    // The capsule widens every bound by its radius plus one.
    return walkSegment(tree, line, true, radius + 1.0f, grad, callback, data);
}
