// The collision-tree builder: the chunk body it writes and the limits it keeps.
#include "core/collision/xClumpColl.h"
#include "host/gfx/hostRwEngine.h"
#include "tools/lib/collTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Reads the body's words big-endian.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A row of n small triangles along x, each in its own node.
std::vector<collTreeTriangle> row(int n) {
    // Triangles lie 3 units apart along x, so each has a centre of its own; triangle i carries
    // node i, atomic i % 3 and vertex 3i, which later checks use to tell which source triangle a
    // record came from.
    std::vector<collTreeTriangle> tris;
    for (int i = 0; i < n; i++) {
        float x = float(i) * 3.0f;
        collTreeTriangle t{{{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}},
                           XCLUMPCOLL_TRI_SOLID,
                           uint16_t(i),
                           uint16_t(i % 3),
                           uint16_t(3 * i)};
        tris.push_back(t);
    }
    return tris;
}

// Lengths of the leaves, in record order, read from flag bit 0.
std::vector<int> leafRuns(const xClumpCollBSPTree* t) {
    // A leaf ends at the first record without the NEXT flag, so n counts records up to and
    // including it; a last run still flagged NEXT would not be counted.
    std::vector<int> runs;
    int n = 0;
    for (uint32_t i = 0; i < t->numTriangles; i++) {
        n++;
        if (!(t->triangles[i].flags & XCLUMPCOLL_TRI_NEXT)) {
            runs.push_back(n);
            n = 0;
        }
    }
    return runs;
}

TEST(collTreeBuild, Version5ReferencesIndexTheWrittenCornerArray) {
    std::vector<collTreeTriangle> tris = row(9);
    collTreeOutput out;
    std::string error;
    ASSERT_TRUE(collTreeBuild(tris, collTreeOptions{}, &out, &error)) << error;
    EXPECT_EQ(be32(out.body, 4), out.branchCount);
    EXPECT_EQ(be32(out.body, 8), 9u);
    // 12 bytes of header, 16 per branch and 8 per triangle reference: 12 + 16b + 72 for nine
    // triangles.
    EXPECT_EQ(out.body.size(), 12 + 16 * out.branchCount + 8 * 9);
    // Nine triangles of three corners, each three 4-byte floats: 27 corners, 324 bytes.
    EXPECT_EQ(out.vertices.size(), 9u * 3 * 12);
    xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(
        xClumpColl_SetVertices(t, reinterpret_cast<xClumpCollVertex*>(out.vertices.data()), 27), 1);
    for (uint32_t i = 0; i < 9; i++) {
        // order maps a written record to its source triangle; corner 1 of source i sits at x = 3i
        // + 1, e.g. 13 for i = 4.
        uint32_t src = out.order[i];
        RwV3d c[3];
        ASSERT_TRUE(xClumpColl_GetCorners(t, &t->triangles[i], c));
        EXPECT_EQ(c[1].x, float(src) * 3.0f + 1.0f);
        EXPECT_EQ(uint16_t(t->triangles[i].material), src); // the node index
        EXPECT_EQ(t->triangles[i].flags & ~XCLUMPCOLL_TRI_NEXT, XCLUMPCOLL_TRI_SOLID);
    }
    // At most four to a leaf by default; every triangle written once.
    for (int n : leafRuns(t))
        EXPECT_LE(n, 4);
    // Sorted, the order must be exactly 0..8: each source triangle written once, none lost or
    // repeated.
    std::vector<uint32_t> order = out.order;
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> all(9);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(order, all);
    RwFree(t);
}

TEST(collTreeBuild, Version3ReferencesCarryAtomicAndVertex) {
    std::vector<collTreeTriangle> tris = row(5);
    collTreeOptions opt;
    opt.version = 3;
    opt.leafSize = 1;
    collTreeOutput out;
    ASSERT_TRUE(collTreeBuild(tris, opt, &out, nullptr));
    // Version 3 writes no corner array; each 8-byte reference instead starts with atomic << 16 |
    // vertex, e.g. source 4 gives 1 << 16 | 12 = 0x1000C.
    EXPECT_TRUE(out.vertices.empty());
    size_t recs = 12 + 16 * size_t(out.branchCount);
    for (size_t i = 0; i < 5; i++) {
        uint32_t src = out.order[i];
        EXPECT_EQ(be32(out.body, recs + 8 * i), (src % 3) << 16 | (3 * src)) << i;
    }
    xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(leafRuns(t), (std::vector<int>{1, 1, 1, 1, 1}));
    RwFree(t);
}

TEST(collTreeBuild, KeepsWithinTheDepthAndMakesOneLeafOfCoincidentCentres) {
    collTreeOptions opt;
    opt.leafSize = 1;
    opt.maxDepth = 2;
    collTreeOutput out;
    ASSERT_TRUE(collTreeBuild(row(40), opt, &out, nullptr));
    // Forty triangles with leaf size 1 would need deeper splits, but depth 2 stops at three
    // branches, a root and two below it, leaving four leaves of ten.
    EXPECT_EQ(out.depth, 2);
    EXPECT_EQ(out.branchCount, 3u);
    xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(leafRuns(t), (std::vector<int>{10, 10, 10, 10}));
    RwFree(t);

    // Six copies of one triangle share one centre, so no plane parts them: one leaf of six and no
    // branch, whatever the leaf size.
    std::vector<collTreeTriangle> same(6, row(1)[0]);
    ASSERT_TRUE(collTreeBuild(same, opt, &out, nullptr));
    EXPECT_EQ(out.branchCount, 0u);
    t = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(leafRuns(t), std::vector<int>{6});
    RwFree(t);
}

TEST(collTreeBuild, RefusesWhatTheFormatCannotHold) {
    collTreeOutput out;
    std::string error;
    // An empty list, version 4 and depth 33 are each refused; only the first is checked for a
    // message.
    EXPECT_FALSE(collTreeBuild({}, collTreeOptions{}, &out, &error));
    EXPECT_FALSE(error.empty());
    collTreeOptions v4;
    v4.version = 4;
    EXPECT_FALSE(collTreeBuild(row(2), v4, &out, nullptr));
    collTreeOptions deep;
    deep.maxDepth = 33;
    EXPECT_FALSE(collTreeBuild(row(2), deep, &out, nullptr));
}

} // namespace

namespace {

TEST(collTreeParseText, ReadsTrianglesAndRefusesBadLines) {
    std::vector<collTreeTriangle> tris;
    std::string error;
    ASSERT_TRUE(collTreeParseText("# floor\n0 0 0  1 0 0  0 0 1  0x04 7\n\n"
                                  "1 2 3 4 5 6 7 8 9 0x24 65535 2 300 # with atomic\n",
                                  &tris, &error))
        << error;
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].corner[2][2], 1.0f);
    EXPECT_EQ(tris[0].flags, 0x04);
    EXPECT_EQ(tris[0].node, 7);
    EXPECT_EQ(tris[1].corner[1][0], 4.0f);
    EXPECT_EQ(tris[1].node, 65535);
    EXPECT_EQ(tris[1].atomic, 2);
    EXPECT_EQ(tris[1].vertex, 300);
    // Too few numbers, a non-number, flags of 256, a negative node, an atomic with no vertex, an
    // infinite coordinate, and a vertex of 70000, beyond 16 bits.
    const char* bad[] = {"0 0 0 1 0 0 0 0 1 4",          "0 0 0 1 0 0 0 0 x 4 0",
                         "0 0 0 1 0 0 0 0 1 256 0",      "0 0 0 1 0 0 0 0 1 4 -1",
                         "0 0 0 1 0 0 0 0 1 4 0 1",      "0 0 0 1 0 0 0 0 inf 4 0",
                         "0 0 0 1 0 0 0 0 1 4 0 1 70000"};
    for (const char* line : bad) {
        EXPECT_FALSE(collTreeParseText(std::string("\n") + line, &tris, &error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}

} // namespace
