/*
 * Reads a geometry's collision tree from a chunk payload, checks its structure, frees it, and
 * walks it for capsule queries. hostRpCollTreeRead checks every size against the cursor before
 * allocating. It then fills the branches and the optional slot map and hands the tree to
 * checkTree; a refused or short tree is destroyed and null is returned.
 * RpCollTreeForAllCapsuleIntsec clips the segment to the tree's box grown by the radius. It then
 * descends with a fixed stack of deferred far children, narrowing each child's piece of the
 * segment, and calls back once per leaf it reaches.
 */
#include "host/gfx/hostRpCollision.h"

#include "host/gfx/hostRwEngine.h"

#include <algorithm>
#include <cstring>

namespace {

// Only the count byte marks a branch; any other count, zero included, makes a leaf.
bool isBranch(const RpCollTreeRef& ref) {
    return ref.numTriangles == rpCOLLTREEBRANCH;
}

// Only the left reference carries the axis. The two bits give 0 to 3, and checkTree refuses 3.
RwUInt32 axisOf(const RpCollBranchNode& node) {
    return (node.leftRef.type >> 2) & 0x3;
}

RpCollTreeRef readRef(hostChunkCursor& c) {
    RpCollTreeRef ref;
    ref.type = c.u8();
    ref.numTriangles = c.u8();
    ref.index = c.u16();
    return ref;
}

// Every reference within its array, every branch reached once, no path deeper than the
// walk's stack.
bool checkTree(const RpCollTree& t) {
    // Without branches the root is one leaf whose count must fit the 8-bit count the walk gives
    // it: 255 slots pass and 256 fail.
    if (t.numBranches == 0)
        return t.numTriangles <= 0xFF;
    // One byte per branch marks it as reached. Reaching a branch twice, whether it is shared or
    // part of a cycle, refuses the tree, so the walk pops at most numBranches entries.
    RwUInt8* seen = static_cast<RwUInt8*>(RwCalloc(t.numBranches, 1, 0));
    if (seen == nullptr)
        return false;
    struct pending {
        RwUInt16 node;
        int depth; // branches on the path, this one included
    };
    // A preorder walk keeps at most one deferred child per branch on its path.
    pending stack[rpCOLLTREEMAXDEPTH + 1];
    int sp = 0;
    stack[sp++] = {0, 1};
    seen[0] = 1;
    bool ok = true;
    while (ok && sp > 0) {
        const pending cur = stack[--sp];
        const RpCollBranchNode& node = t.branches[cur.node];
        // Axis 3 names no component, and component() would read it as z.
        if (axisOf(node) == 3)
            ok = false;
        for (const RpCollTreeRef* ref : {&node.leftRef, &node.rightRef}) {
            if (!ok)
                break;
            if (!isBranch(*ref)) {
                // A leaf must end within the slots. With 15 slots, index 10 and count 5 pass (10 +
                // 5 = 15), while index 11 fails.
                ok = RwUInt32(ref->index) + ref->numTriangles <= t.numTriangles;
                continue;
            }
            // A child branch at depth 33 fails, so no accepted path passes more branches than the
            // query's stack of rpCOLLTREEMAXDEPTH holds.
            if (ref->index >= t.numBranches || seen[ref->index] ||
                cur.depth + 1 > rpCOLLTREEMAXDEPTH) {
                ok = false;
                break;
            }
            seen[ref->index] = 1;
            stack[sp++] = {ref->index, cur.depth + 1};
        }
    }
    // Freed once the walk ends, whether the tree is accepted or not.
    RwFree(seen);
    return ok;
}

float component(const RwV3d& v, RwUInt32 axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

RpCollTree* RpCollisionGeometryGetTree(const RpGeometry* geometry) {
    return geometry != nullptr ? geometry->collTree : nullptr;
}

RpCollTree* hostRpCollTreeRead(hostChunkCursor c, const RpGeometry* geometry) {
    // Sizes are checked before anything is read, so a short payload raises no error.
    constexpr RwUInt32 kHead = 12 + 24;
    if (geometry == nullptr || c.left() < kHead)
        return nullptr;
    // The header is a branch count, a slot count and a 0/1 map flag, twelve bytes in all; each
    // count must fit the tree's 16-bit fields.
    const RwUInt32 numBranches = c.u32();
    const RwUInt32 numSlots = c.u32();
    const RwUInt32 hasMap = c.u32();
    if (numBranches > 0xFFFF || numSlots > 0xFFFF || hasMap > 1)
        return nullptr;
    // The rest of the payload is six box floats (24 bytes), 16 bytes per branch and two bytes per
    // map entry. For example, 3 branches and 10 mapped slots need 24 + 48 + 20 = 92 bytes. The sum
    // is taken in 64 bits so no count can wrap it.
    const uint64_t need = 24 + 16 * uint64_t(numBranches) + (hasMap ? 2 * uint64_t(numSlots) : 0);
    if (c.left() < need)
        return nullptr;
    // Without a map a slot is a triangle of the geometry.
    const RwUInt32 numTriangles = RwUInt32(std::max(geometry->numTriangles, 0));
    if (!hasMap && numSlots > numTriangles)
        return nullptr;

    // Zeroed, so branches and map stay null until allocated and hostRpCollTreeDestroy can free a
    // partly built tree.
    RpCollTree* t = static_cast<RpCollTree*>(RwCalloc(1, sizeof(RpCollTree), 0));
    if (t == nullptr)
        return nullptr;
    t->numBranches = RwUInt16(numBranches);
    t->numTriangles = RwUInt16(numSlots);
    // The stream gives the upper corner before the lower.
    t->bbox.sup = {c.f32(), c.f32(), c.f32()};
    t->bbox.inf = {c.f32(), c.f32(), c.f32()};
    bool ok = true;
    if (numBranches != 0) {
        t->branches =
            static_cast<RpCollBranchNode*>(RwCalloc(numBranches, sizeof(RpCollBranchNode), 0));
        ok = t->branches != nullptr;
        // Each branch is 16 bytes in index order: left reference, left bound, right reference,
        // right bound.
        for (RwUInt32 i = 0; ok && i < numBranches; i++) {
            RpCollBranchNode& b = t->branches[i];
            b.leftRef = readRef(c);
            b.leftValue = c.f32();
            b.rightRef = readRef(c);
            b.rightValue = c.f32();
        }
    }
    if (ok && hasMap && numSlots != 0) {
        t->map = static_cast<RwUInt16*>(RwCalloc(numSlots, sizeof(RwUInt16), 0));
        ok = t->map != nullptr;
        // Each mapped slot must name a triangle of the geometry; the loop stops at the first one
        // that does not.
        for (RwUInt32 i = 0; ok && i < numSlots; i++) {
            t->map[i] = c.u16();
            ok = t->map[i] < numTriangles;
        }
    }
    // The structure is checked last, after every read. A short cursor, a failed allocation or a
    // bad reference all free the tree.
    if (!ok || !c.ok || !checkTree(*t)) {
        hostRpCollTreeDestroy(t);
        return nullptr;
    }
    return t;
}

void hostRpCollTreeDestroy(RpCollTree* tree) {
    if (tree == nullptr)
        return;
    RwFree(tree->branches);
    RwFree(tree->map);
    RwFree(tree);
}

void RpCollTreeForAllCapsuleIntsec(RpCollTree* tree, RwLine* axis, RwReal radius,
                                   RpCollTreeLeafCallBack callBack, void* data) {
    const RwV3d& s = axis->start;
    const RwV3d& e = axis->end;
    // A point at t is s + t * d, with t going from 0 at the start to 1 at the end.
    const RwV3d d = {e.x - s.x, e.y - s.y, e.z - s.z};
    const float r = radius;

    // The part of the segment whose capsule can reach the tree's box.
    float t0 = 0.0f, t1 = 1.0f;
    // Slab clipping: each axis narrows [t0, t1] to where the segment lies between the grown box's
    // planes. With sa = 0, ea = 10, lo = 2 and hi = 4, k = 0.1 gives tn = 0.2 and tf = 0.4.
    for (RwUInt32 a = 0; a < 3; a++) {
        const float sa = component(s, a), ea = component(e, a);
        const float lo = component(tree->bbox.inf, a) - r;
        const float hi = component(tree->bbox.sup, a) + r;
        // A segment flat along this axis is either inside the slab for its whole length or wholly
        // outside it.
        if (sa == ea) {
            if (!(lo <= sa && sa <= hi))
                return;
            continue;
        }
        const float k = 1.0f / (ea - sa);
        // Running down the axis, the segment meets the upper plane first, so the planes swap.
        const float nearPlane = k > 0.0f ? lo : hi;
        const float farPlane = k > 0.0f ? hi : lo;
        const float tn = k * (nearPlane - sa);
        const float tf = k * (farPlane - sa);
        // An empty overlap with the range kept so far ends the query with no callback.
        if (!(tf >= t0 && tn <= t1))
            return;
        t0 = std::max(tn, t0);
        t1 = std::min(tf, t1);
    }

    // A node of the walk: a branch, or a leaf of `count` slots (the root of a tree without
    // branches may have 255, which as a reference would read as a branch).
    struct node {
        bool leaf;
        RwUInt8 count;
        RwUInt16 index;
    };
    // Child references go through the count byte, so a count of 255 there always means a branch.
    auto child = [](const RpCollTreeRef& ref) {
        return node{!isBranch(ref), ref.numTriangles, ref.index};
    };
    struct entry {
        node at;
        float ta, tb;
    };
    entry stack[rpCOLLTREEMAXDEPTH];
    int sp = 0;
    // Reciprocals of d's components, or 0 for a flat axis, so along a flat axis a piece keeps its
    // full length.
    const float inv[3] = {d.x != 0.0f ? 1.0f / d.x : 0.0f, d.y != 0.0f ? 1.0f / d.y : 0.0f,
                          d.z != 0.0f ? 1.0f / d.z : 0.0f};
    const node root = {tree->numBranches == 0, RwUInt8(tree->numTriangles), 0};
    // The root's piece is widened by 1e-5 at both ends so a touch exactly at the clipped ends is
    // not lost.
    stack[sp++] = {root, t0 - 1e-5f, t1 + 1e-5f};
    while (sp > 0) {
        entry cur = stack[--sp];
        // Descends from the popped entry to one leaf, always taking the near child and pushing the
        // far one, so leaves come out nearest first.
        while (!cur.at.leaf) {
            const RpCollBranchNode& b = tree->branches[cur.at.index];
            const RwUInt32 a = axisOf(b);
            const float L = b.leftValue, R = b.rightValue;
            const float sa = component(s, a), da = component(d, a);
            const float c0 = sa + cur.ta * da, c1 = sa + cur.tb * da;
            // A child's piece of the segment ends where the capsule leaves its reach, a
            // radius beyond its bound: a piece cut at the bound itself would lose leaves
            // further down that the capsule still touches from beyond it.
            entry later;
            if (da > 0.0f) {
                // Running up the axis, the piece never comes within r of the right child's bound
                // R, so only the left child is visited. With c1 = 1, r = 1 and R = 3, 3 > 2 sends
                // the walk left.
                if (R > c1 + r) {
                    cur.at = child(b.leftRef);
                    continue;
                }
                if (L < c0 - r) {
                    cur.at = child(b.rightRef);
                    continue;
                }
                // Both children are visited. The right one is deferred and starts where the
                // coordinate reaches R - r, at t = ta + (R - r - c0) / da. With ta = 0, c0 = 0, da
                // = 10, R = 4 and r = 1, that is 0.3, less 1e-5.
                later = {child(b.rightRef), cur.ta, cur.tb};
                if (R - r > c0)
                    later.ta = cur.ta + (R - r - c0) * inv[a] - 1e-5f;
                cur.at = child(b.leftRef);
                if (L + r < c1)
                    cur.tb = cur.tb + (L + r - c1) * inv[a] + 1e-5f;
            } else {
                // Running down the axis, or not at all, the right child is near and the left one
                // is deferred; the same tests and cuts apply mirrored, with c0 the higher end.
                if (L < c1 - r) {
                    cur.at = child(b.rightRef);
                    continue;
                }
                if (R > c0 + r) {
                    cur.at = child(b.leftRef);
                    continue;
                }
                later = {child(b.leftRef), cur.ta, cur.tb};
                if (L + r < c0)
                    later.ta = cur.ta + (L + r - c0) * inv[a] - 1e-5f;
                cur.at = child(b.rightRef);
                if (R - r > c1)
                    cur.tb = cur.tb + (R - r - c1) * inv[a] + 1e-5f;
            }
            if (sp < rpCOLLTREEMAXDEPTH)
                stack[sp++] = later;
        }
        // For a tree without branches, count and index give the whole slot range from 0.
        callBack(cur.at.count, cur.at.index, data);
    }
}
