// A model geometry's collision tree as the writer builds it: every triangle in exactly one
// leaf, leaves no larger than asked, bounds that cover what lies beneath them.
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Axis 0 gives x and 1 gives y; every other value, 2 included, gives z.
float axisOf(const mdlVec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Walks the description from a reference: the slots of every leaf, and each slot's corners
// checked against the bounds of the branches above it.
struct checker {
    const mdlGeometry& g;
    // One counter per slot, raised by every leaf that covers that slot; checkTree expects each to
    // end at exactly 1.
    std::vector<int> slotUses;
    // The largest leaf count met during the walk, compared afterwards with the requested leaf
    // size.
    int largestLeaf = 0;

    uint16_t triangleOf(uint32_t slot) const {
        // With a map, slot s names triangle map[s]; without one the triangles themselves are in
        // slot order, so the slot number is the triangle index.
        return g.collTree.hasMap ? g.collTree.map[slot] : static_cast<uint16_t>(slot);
    }
    // `limits`: per axis the range the slots below must keep to.
    void visit(const mdlCollRef& ref, std::array<float, 3> lo, std::array<float, 3> hi) {
        // A count of 0xFF marks a branch whose index selects from g.collTree.branches; any other
        // count is a leaf covering slots index through index + count - 1, checked against the box
        // lo..hi built up from the branches above.
        if (ref.count != 0xFF) {
            largestLeaf = std::max<int>(largestLeaf, ref.count);
            for (uint32_t s = ref.index; s < uint32_t(ref.index) + ref.count; s++) {
                slotUses[s]++;
                // Every corner of every triangle in the leaf must lie inside the inherited box on
                // all three axes.
                for (uint16_t v : g.triangles[triangleOf(s)].v)
                    for (int a = 0; a < 3; a++) {
                        EXPECT_GE(axisOf(g.positions[v], a), lo[size_t(a)]);
                        EXPECT_LE(axisOf(g.positions[v], a), hi[size_t(a)]);
                    }
            }
            return;
        }
        const mdlCollBranch& b = g.collTree.branches[ref.index];
        // The split axis sits in bits 2 and 3 of the left child's type: a type of 0x08 gives (8 >>
        // 2) & 3 = 2, the z axis.
        const int axis = (b.left.type >> 2) & 3;
        std::array<float, 3> leftHi = hi, rightLo = lo;
        // The left child may reach no higher than leftValue and the right no lower than
        // rightValue, each clamped by the inherited bound: with hi 1.8 and leftValue 1.0 the left
        // box tops out at 1.0, while a leftValue of 2.5 leaves it at 1.8.
        leftHi[size_t(axis)] = std::min(hi[size_t(axis)], b.leftValue);
        rightLo[size_t(axis)] = std::max(lo[size_t(axis)], b.rightValue);
        visit(b.left, lo, leftHi);
        visit(b.right, rightLo, hi);
    }
};

// Builds the root reference, walks the whole tree, then checks each slot is used once, no leaf
// exceeds leafSize, and any map is a permutation.
void checkTree(const mdlGeometry& g, int leafSize) {
    ASSERT_TRUE(g.hasCollTree);
    const mdlCollTree& t = g.collTree;
    // One slot per triangle is required, and slotUses is sized from the slot count.
    ASSERT_EQ(t.slots, g.triangles.size());
    checker c{g, std::vector<int>(t.slots, 0), 0};
    // A starting box so large that only the branch splits narrow it.
    const float big = 1e30f;
    // With no branches the tree is one leaf holding all slots from 0; otherwise the root is branch
    // 0, marked by the 0xFF count.
    const mdlCollRef root =
        t.branches.empty() ? mdlCollRef{0, uint8_t(t.slots), 0} : mdlCollRef{0, 0xFF, 0};
    c.visit(root, {-big, -big, -big}, {big, big, big});
    for (int uses : c.slotUses)
        EXPECT_EQ(uses, 1);
    EXPECT_LE(c.largestLeaf, leafSize);
    // Sorting the map and comparing it with 0, 1, 2, ... shows that each triangle index appears
    // exactly once and none is out of range.
    if (t.hasMap) {
        std::vector<uint16_t> sorted = t.map;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); i++)
            EXPECT_EQ(sorted[i], i);
    }
}

} // namespace

// With leaf size 4 the figure has to be split, so branches and a map appear; the tree's inf and
// sup are expected to span y from 0 to 1.8.
TEST(mdlAttachCollTree, TheFiguresTrianglesLieInOneLeafEachWithinTheirBounds) {
    mdlClump figure = mdlFigure();
    mdlGeometry& g = figure.geometries[0];
    mdlAttachCollTree(g, 4);
    checkTree(g, 4);
    EXPECT_TRUE(g.collTree.hasMap);
    EXPECT_FALSE(g.collTree.branches.empty());
    EXPECT_EQ(g.collTree.inf.y, 0.0f);
    EXPECT_FLOAT_EQ(g.collTree.sup.y, 1.8f);
}

TEST(mdlAttachCollTree, SortedTrianglesNeedNoMap) {
    mdlClump figure = mdlFigure();
    mdlGeometry& g = figure.geometries[0];
    // This copy is taken before the call because passing true lets the writer reorder g.triangles
    // into slot order instead of writing a map.
    std::vector<mdlTriangle> before = g.triangles;
    mdlAttachCollTree(g, 6, true);
    checkTree(g, 6);
    EXPECT_FALSE(g.collTree.hasMap);
    // The same triangles, in another order.
    auto key = [](const mdlTriangle& t) {
        // Each triangle is reduced to its three vertex indices and its material; sorting both
        // lists compares them as multisets, so the order may change but every triangle must
        // survive.
        return std::array<int, 4>{t.v[0], t.v[1], t.v[2], t.material};
    };
    std::vector<std::array<int, 4>> a, b;
    for (const mdlTriangle& t : before)
        a.push_back(key(t));
    for (const mdlTriangle& t : g.triangles)
        b.push_back(key(t));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

TEST(mdlAttachCollTree, FewTrianglesMakeOneLeaf) {
    mdlClump box = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255});
    // Leaf size 12 holds all of the box's triangles, so the root is a single leaf and checkTree
    // builds it from the slot count.
    mdlAttachCollTree(box.geometries[0], 12);
    checkTree(box.geometries[0], 12);
    EXPECT_TRUE(box.geometries[0].collTree.branches.empty());
}
