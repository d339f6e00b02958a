// The collision plugin's tree over a geometry's triangles: read with the geometry (refused
// when it does not hold together, the geometry read without it) and walked along a capsule.
#include "host/gfx/hostRpCollision.h"
#include "host/gfx/hostRwStream.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the first geometry of a written clump; the error state is left in `error`.
struct readResult {
    RpClump* clump = nullptr;
    RpGeometry* geometry = nullptr;
    RwInt32 error = E_RW_NOERROR;
};

readResult readClump(std::vector<uint8_t> bytes) {
    RwError clear;
    RwErrorGet(&clear);
    readResult r;
    RwMemory mem = {bytes.data(), static_cast<RwUInt32>(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    if (RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr))
        r.clump = RpClumpStreamRead(s);
    RwStreamClose(s, nullptr);
    RwError e;
    RwErrorGet(&e);
    r.error = e.errorCode;
    if (r.clump != nullptr)
        r.geometry = RpAtomicGetGeometry(r.clump->atomics);
    return r;
}

void destroy(RpClump* clump) {
    if (!clump)
        return;
    RwFrameDestroyHierarchy(RpClumpGetFrame(clump));
    RpClumpDestroy(clump);
}

mdlCollRef branchRef(uint16_t index, int axis = 0) {
    return {static_cast<uint8_t>(axis << 2), 0xFF, index};
}
mdlCollRef leafRef(uint16_t first, uint8_t count) {
    return {0, count, first};
}

// The unit box's 12 triangles under a tree of two levels: the root splits x, its left child
// splits z; leaves of 3, 3 and 6 slots; a map that reverses the triangles.
mdlClump boxWithTree() {
    mdlClump c = mdlBox({-1, -1, -1}, {1, 1, 1}, {255, 255, 255, 255});
    mdlGeometry& g = c.geometries[0];
    g.hasCollTree = true;
    mdlCollTree& t = g.collTree;
    t.sup = {1, 1, 1};
    t.inf = {-1, -1, -1};
    t.slots = 12;
    t.branches = {{branchRef(1, 0), 0.0f, leafRef(6, 6), 0.0f},
                  {leafRef(0, 3), 0.0f, leafRef(3, 3), 0.0f}};
    t.branches[1].left.type = 2 << 2; // z
    t.hasMap = true;
    for (int i = 0; i < 12; i++)
        t.map.push_back(static_cast<uint16_t>(11 - i));
    return c;
}

} // namespace

TEST(hostRpCollision, AWrittenTreeIsReadWithItsBranchesAndMap) {
    mdlClump c = boxWithTree();
    readResult r = readClump(mdlWriteClump(c));
    ASSERT_NE(r.geometry, nullptr);
    EXPECT_EQ(r.error, E_RW_NOERROR);
    const RpCollTree* t = RpCollisionGeometryGetTree(r.geometry);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numTriangles, 12);
    EXPECT_EQ(t->numBranches, 2);
    EXPECT_EQ(t->bbox.sup.x, 1.0f);
    EXPECT_EQ(t->bbox.inf.z, -1.0f);
    EXPECT_EQ(t->branches[0].leftRef.numTriangles, rpCOLLTREEBRANCH);
    EXPECT_EQ(t->branches[0].leftRef.index, 1);
    EXPECT_EQ(t->branches[0].rightRef.numTriangles, 6);
    EXPECT_EQ(t->branches[0].rightRef.index, 6);
    EXPECT_EQ(t->branches[1].leftRef.type, 2 << 2);
    ASSERT_NE(t->map, nullptr);
    EXPECT_EQ(t->map[0], 11);
    EXPECT_EQ(t->map[11], 0);
    destroy(r.clump);
}

TEST(hostRpCollision, ATreeThatDoesNotHoldTogetherIsLeftOffTheGeometry) {
    struct refusal {
        const char* what;
        std::function<void(mdlGeometry&)> damage;
    };
    // A chain of `n` branches, each holding one slot on its right and the next on its left.
    auto chain = [](mdlGeometry& g, int n) {
        mdlCollTree& t = g.collTree;
        t.branches.clear();
        for (int i = 0; i < n; i++)
            t.branches.push_back({i + 1 < n ? branchRef(uint16_t(i + 1)) : leafRef(0, 1), 0.0f,
                                  leafRef(uint16_t(1 + i % 11), 1), 0.0f});
    };
    const refusal cases[] = {
        {"a branch past the branches",
         [](mdlGeometry& g) { g.collTree.branches[0].left.index = 2; }},
        {"a leaf past the slots", [](mdlGeometry& g) { g.collTree.branches[0].right.count = 7; }},
        {"a map entry past the triangles", [](mdlGeometry& g) { g.collTree.map[4] = 12; }},
        {"slots past the triangles without a map",
         [](mdlGeometry& g) {
             g.collTree.hasMap = false;
             g.collTree.map.clear();
             g.collTree.slots = 13;
             g.collTree.branches[0].right = leafRef(6, 7);
         }},
        {"a split axis of 3", [](mdlGeometry& g) { g.collTree.branches[1].left.type = 3 << 2; }},
        {"a branch named twice",
         [](mdlGeometry& g) { g.collTree.branches[0].right = branchRef(1); }},
        {"a branch naming the root",
         [](mdlGeometry& g) { g.collTree.branches[1].right = branchRef(0); }},
        {"33 branches on a path", [&](mdlGeometry& g) { chain(g, 33); }},
        {"a map cut short", [](mdlGeometry& g) { g.collTree.map.pop_back(); }},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        mdlClump clump = boxWithTree();
        c.damage(clump.geometries[0]);
        readResult r = readClump(mdlWriteClump(clump));
        // The geometry itself is whole: it takes the path over all its triangles.
        ASSERT_NE(r.geometry, nullptr);
        EXPECT_EQ(r.error, E_RW_NOERROR);
        EXPECT_EQ(r.geometry->numTriangles, 12);
        EXPECT_EQ(RpCollisionGeometryGetTree(r.geometry), nullptr);
        destroy(r.clump);
    }
    // The deepest tree the walk holds is taken.
    mdlClump deepest = boxWithTree();
    chain(deepest.geometries[0], 32);
    readResult r = readClump(mdlWriteClump(deepest));
    ASSERT_NE(r.geometry, nullptr);
    EXPECT_NE(RpCollisionGeometryGetTree(r.geometry), nullptr);
    destroy(r.clump);
}

TEST(hostRpCollision, ATreeWithoutBranchesNamesAtMost255Slots) {
    mdlClump c = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255});
    mdlGeometry& g = c.geometries[0];
    for (int i = 1; i < 22; i++) // 22 boxes: 264 triangles
        mdlAddBox(g, {float(2 * i), 0, 0}, {float(2 * i + 1), 1, 1}, 0);
    g.hasCollTree = true;
    g.collTree.sup = {43, 1, 1};
    for (uint32_t slots : {255u, 256u}) {
        SCOPED_TRACE(slots);
        g.collTree.slots = slots;
        readResult r = readClump(mdlWriteClump(c));
        ASSERT_NE(r.geometry, nullptr);
        const RpCollTree* t = RpCollisionGeometryGetTree(r.geometry);
        if (slots == 255) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->numTriangles, 255);
        } else {
            EXPECT_EQ(t, nullptr); // its one leaf could not name them all
        }
        destroy(r.clump);
    }
}

namespace {

// A tree described in memory, and the leaves a walk hands over, in order.
struct walkTree {
    std::vector<RpCollBranchNode> branches;
    RpCollTree tree = {};
    std::vector<std::pair<int, int>> leaves;

    walkTree(RwBBox box, uint16_t slots, std::vector<RpCollBranchNode> b) : branches(std::move(b)) {
        tree.bbox = box;
        tree.numTriangles = slots;
        tree.numBranches = static_cast<RwUInt16>(branches.size());
        tree.branches = branches.empty() ? nullptr : branches.data();
    }
    std::vector<std::pair<int, int>> walk(RwV3d s, RwV3d e, float r) {
        leaves.clear();
        RwLine line = {s, e};
        RpCollTreeForAllCapsuleIntsec(
            &tree, &line, r,
            [](RwInt32 n, RwInt32 first, void* data) {
                static_cast<walkTree*>(data)->leaves.push_back({first, n});
                return RwInt32(0); // not looked at
            },
            this);
        return leaves;
    }
};

RpCollTreeRef ref(uint16_t index, uint8_t count, int axis = 0) {
    return {static_cast<RwUInt8>(axis << 2), count, index};
}

using leafList = std::vector<std::pair<int, int>>;

} // namespace

TEST(hostRpCollision, AWalkWithoutBranchesHandsOverItsOneLeaf) {
    walkTree t({{1, 1, 1}, {-1, -1, -1}}, 255, {});
    EXPECT_EQ(t.walk({-5, 0, 0}, {5, 0, 0}, 0.5f), (leafList{{0, 255}}));
    // A capsule that stays farther than its radius from the tree's box reaches nothing,
    // along any axis, moving or not.
    EXPECT_EQ(t.walk({-5, 1.6f, 0}, {5, 1.6f, 0}, 0.5f), leafList{});
    EXPECT_EQ(t.walk({3, 0, 0}, {2, 0, 0}, 0.5f), leafList{});
    EXPECT_EQ(t.walk({0, 0, 1.6f}, {0, 0, 1.6f}, 0.5f), leafList{});
    EXPECT_EQ(t.walk({0, 0, 1.4f}, {0, 0, 1.4f}, 0.5f), (leafList{{0, 255}}));
}

TEST(hostRpCollision, AWalkVisitsTheNearerChildFirst) {
    // Split on x at 0: slots 0-1 below, 2-3 above.
    walkTree t({{2, 1, 1}, {-2, -1, -1}}, 4, {{ref(0, 2, 0), 0.0f, ref(2, 2), 0.0f}});
    EXPECT_EQ(t.walk({-3, 0, 0}, {3, 0, 0}, 0.25f), (leafList{{0, 2}, {2, 2}}));
    EXPECT_EQ(t.walk({3, 0, 0}, {-3, 0, 0}, 0.25f), (leafList{{2, 2}, {0, 2}}));
    // A capsule that stays above the left side's bound by more than its radius skips it.
    EXPECT_EQ(t.walk({3, 0, 0}, {0.3f, 0, 0}, 0.25f), (leafList{{2, 2}}));
    EXPECT_EQ(t.walk({3, 0, 0}, {0.2f, 0, 0}, 0.25f), (leafList{{2, 2}, {0, 2}}));
}

// The root splits x at 0 (right side from 0.5); below it, z splits at 5 / 9.9, the slot over
// z 9.9 .. 10.5 lying at x -0.1 .. 0. A capsule of radius 0.5 crossing x = 0 early but
// drifting on slowly in x passes within 0.05 of that slot near z = 10, long after its axis
// has left the low side of the root.
TEST(hostRpCollision, AChildKeepsThePartOfTheSegmentWithinReachBeyondItsBound) {
    walkTree t({{1, 1, 11}, {-1, -1, 0}}, 3,
               {{ref(1, 0xFF, 0), 0.0f, ref(2, 1), 0.5f}, {ref(0, 1, 2), 5.0f, ref(1, 1), 9.9f}});
    const leafList leaves = t.walk({-0.2f, 0, 0}, {0.3f, 0, 20}, 0.5f);
    EXPECT_NE(std::find(leaves.begin(), leaves.end(), std::pair<int, int>{1, 1}), leaves.end());
}
