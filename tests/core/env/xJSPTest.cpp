// Level geometry: pieces merged into one clump, the own-data piece's node records, corners,
// collision triangles and node tree, and the refusal of pieces that do not hold together.
#include "core/env/xJSP.h"

#include "core/env/xEnv.h"
#include "core/str/xString.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "testKit.h"
#include "tools/lib/jspWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string& reports() {
    static std::string text;
    return text;
}

// A unit box at x .. x + 1 with the node's material number.
jspNode node(float x, uint32_t material, uint16_t flags = 0) {
    jspNode n = jspBox({x, 0, 0}, {x + 1, 1, 1}, {200, 200, 200, 255});
    n.material = material;
    n.flags = flags;
    return n;
}

// Reads four bytes least significant first, whatever the host's byte order, so bytes 01 02 03 04
// give 0x04030201; chunk headers are read this way.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Writes w most significant byte first, so 5 becomes 00 00 00 05; the fault cases forge the
// block's fields this way.
void putBe32(std::vector<uint8_t>& v, size_t at, uint32_t w) {
    for (int i = 0; i < 4; i++)
        v[at + i] = uint8_t(w >> (24 - 8 * i));
}

// One chunk found by chunksOf: its type, where its 12-byte header starts, and the size stored in
// that header.
struct chunkAt {
    uint32_t type;
    size_t head; // offset of the chunk header
    uint32_t size;
};

// The chunks of an own-data piece.
std::vector<chunkAt> chunksOf(const std::vector<uint8_t>& piece) {
    // Walks 12-byte headers with the type at +0 and the size at +4, and stops once fewer than 12
    // bytes remain, so a cut tail is dropped silently.
    std::vector<chunkAt> out;
    size_t off = 0;
    while (off + 12 <= piece.size()) {
        chunkAt c{le32(&piece[off]), off, le32(&piece[off + 4])};
        out.push_back(c);
        // The corner chunk is followed by four bytes that its size does not count: a corner chunk
        // of size 20 at offset 0 puts the next header at 36, not 32.
        off += 12 + c.size + (c.type == JSP_CHUNK_CORNERS ? 4 : 0);
    }
    return out;
}

// The smallest x of an atomic's vertices: which unit box it is.
float atomicX(RpAtomic* a) {
    // Boxes from node() start at their x, so the lowest x over morph target 0 tells the box; with
    // no vertices the 1e30 start comes back.
    const RpGeometry* g = RpAtomicGetGeometry(a);
    float x = 1e30f;
    for (int i = 0; i < g->numVertices; i++)
        x = std::min(x, g->morphTarget[0].verts[i].x);
    return x;
}

// Clump iteration callback; returning the atomic rather than null lets RenderWare go on to the
// next one.
RpAtomic* collect(RpAtomic* a, void* data) {
    static_cast<std::vector<RpAtomic*>*>(data)->push_back(a);
    return a;
}

// SetUp starts the kit, routes reports into reports() and leaves no current environment; TearDown
// destroys whatever jsp still points at.
class xJSPTest : public ::testing::Test {
  protected:
    // The pieces stay alive with the header: it uses them in place.
    std::vector<std::vector<uint8_t>> pieces;
    // Stays null until a read succeeds; tests that destroy it themselves set it back to null
    // before TearDown runs.
    xJSPHeader* jsp = nullptr;

    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit());
        reports().clear();
        hostSetReportSink([](const char* t) { reports() += t; });
        // get_matid and xJSP_Destroy consult the current environment, so tests that install a
        // stack-local one clear it again before returning.
        gCurXEnv = nullptr;
    }
    void TearDown() override {
        xJSP_Destroy(jsp);
        hostSetReportSink(nullptr);
        hostRwReset();
    }

    // A failed ASSERT here returns only from this helper, so the test goes on with no pieces and
    // readAll then returns 0.
    void write(const jspLevel& level) {
        std::string error;
        ASSERT_TRUE(jspWrite(level, &pieces, &error)) << error;
    }
    // Reads every piece; the result of the last.
    int readAll() {
        // Each call passes the same &jsp, so pieces add to one header; a failure in an earlier
        // piece is hidden unless the last also fails.
        int r = 0;
        for (auto& p : pieces)
            r = xJSP_MultiStreamRead(p.data(), uint32_t(p.size()), &jsp, 0);
        return r;
    }
    // The writer emits the own-data piece last: twoPieces gives two clump pieces and then this
    // one.
    std::vector<uint8_t>& own() { return pieces.back(); }
    // Tells data used in place inside the own-data piece from arrays the reader built elsewhere.
    bool inOwnPiece(const void* p) const {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return b >= pieces.back().data() && b < pieces.back().data() + pieces.back().size();
    }
    // The clump's atomics in iteration order; the tests treat position i as node i, as
    // nodeSectors[i].atomic confirms.
    std::vector<RpAtomic*> visited() const {
        std::vector<RpAtomic*> v;
        RpClumpForAllAtomics(jsp->clump, collect, &v);
        return v;
    }
    RwV3d corner(uint32_t triangle, int k) const {
        RwV3d c[3];
        EXPECT_TRUE(xClumpColl_GetCorners(jsp->colltree, &jsp->colltree->triangles[triangle], c));
        return c[k];
    }
};

// Materials 1 to 4 go with the boxes at 0, 10, 20 and 30, so material m marks the box at 10 * (m -
// 1), which later tests rely on.
jspLevel twoPieces() {
    jspLevel level;
    level.pieces = {{node(0, 1), node(10, 2)}, {node(20, 3), node(30, 4)}};
    return level;
}

} // namespace

TEST_F(xJSPTest, LaterPiecesComeFirstAndAtomicNumbersCountFromTheOtherEnd) {
    jspLevel level = twoPieces();
    // Two hand-made triangles: atomic number 0, and atomic number 3, each at its first corner.
    collTreeTriangle t0{}, t3{};
    t0.flags = t3.flags = 0x04;
    t0.atomic = 0;
    t0.node = 0;
    t3.atomic = 3;
    t3.node = 1;
    t3.corner[0][0] = 5; // apart, so the tree keeps them in input order in one leaf
    level.triangles = {t0, t3};
    write(level);
    // Two clump pieces and the own-data piece.
    ASSERT_EQ(pieces.size(), 3u);
    ASSERT_EQ(readAll(), 1);
    ASSERT_NE(jsp, nullptr);
    ASSERT_NE(jsp->nodeInfo, nullptr);
    // STREQ stops at the first zero byte, so this also requires the tag's fourth byte to be zero.
    EXPECT_STREQ(std::string(jsp->tag, 4).c_str(), "JSP");

    // P2's atomics (20, 30; visited 30 then 20) come before P1's (visited 10 then 0).
    std::vector<RpAtomic*> order = visited();
    ASSERT_EQ(order.size(), 4u);
    // Nodes count from the last streamed piece: node 0 is the box at 30, node 3 the box at 0.
    const float expect[4] = {30, 20, 10, 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(atomicX(order[i]), expect[i]) << i;
        EXPECT_EQ(jsp->nodeSectors[i].atomic, order[i]) << i;
    }
    // Node 0 describes P2's first-visited atomic.
    EXPECT_EQ(jsp->nodeCount, 4u);
    // Node 0 is the box at 30 (material 4) and node 3 the box at 0 (material 1).
    EXPECT_EQ(uint32_t(jsp->nodeInfo[0].material), 4u);
    EXPECT_EQ(uint32_t(jsp->nodeInfo[3].material), 1u);

    // Atomic number 0 is P1's last-visited atomic (the box at 0): its first mesh corners
    // are the +x face's (1, 0, 1), (1, 0, 0), (1, 1, 0). Number 3 is the box at 30.
    ASSERT_EQ(jsp->colltree->numTriangles, 2u);
    for (uint32_t t = 0; t < 2; t++) {
        // The tree may reorder triangles, so each is identified by its material. A triangle's
        // material comes from its node but its corners come from its atomic: t0 has node 0
        // (material 4) yet atomic 0 (box at 0, x = 1), while t3 has node 1 (box at 20, material 3)
        // and atomic 3 (box at 30, x = 31).
        const bool first = jsp->colltree->triangles[t].material == 4; // node 0's material
        const float x = first ? 1.0f : 31.0f;
        EXPECT_EQ(corner(t, 0).x, x);
        EXPECT_EQ(corner(t, 0).z, 1.0f);
        EXPECT_EQ(corner(t, 1).x, x);
        EXPECT_EQ(corner(t, 1).z, 0.0f);
        EXPECT_EQ(corner(t, 2).y, 1.0f);
    }
    // Material 4 from t0's node 0 and material 3 from t3's node 1 must both be present.
    EXPECT_EQ(jsp->colltree->triangles[0].material + jsp->colltree->triangles[1].material, 4 + 3);
}

TEST_F(xJSPTest, EveryAtomicIsTiedToOneSectorWithoutLights) {
    write(twoPieces());
    ASSERT_EQ(readAll(), 1);
    for (RpAtomic* a : visited()) {
        // Exactly one sector link per atomic, pointing back at that atomic, and its sector carries
        // no lights.
        ASSERT_NE(a->worldSectors, nullptr);
        EXPECT_EQ(a->worldSectors->next, nullptr);
        EXPECT_EQ(a->worldSectors->atomic, a);
        ASSERT_NE(a->worldSectors->worldSector, nullptr);
        EXPECT_EQ(a->worldSectors->worldSector->localLights, nullptr);
    }
}

TEST_F(xJSPTest, CornersAreBuiltWithoutTheCornerChunkAndUsedInPlaceWithIt) {
    for (bool chunk : {false, true}) {
        SCOPED_TRACE(chunk ? "with 0xBEEF03" : "without");
        jspLevel level = twoPieces();
        level.cornerChunk = chunk;
        write(level);
        ASSERT_EQ(readAll(), 1);
        // The writer's own list of corners in order, to compare against whichever array the reader
        // ends up using.
        const auto expect = jspCorners(level);
        ASSERT_EQ(jsp->vertexCount, expect.size());
        EXPECT_EQ(jsp->vertexCount, 4u * 36u); // twelve triangles a box
        // With the chunk the corners are read in place; without it they are built and flagged, and
        // destroying the header must free them.
        EXPECT_EQ(inOwnPiece(jsp->vertices), chunk);
        EXPECT_EQ(jsp->builtVertices, !chunk);
        for (size_t k = 0; k < expect.size(); k++) {
            ASSERT_EQ(float(jsp->vertices[k].x), expect[k][0]) << k;
            ASSERT_EQ(float(jsp->vertices[k].y), expect[k][1]) << k;
            ASSERT_EQ(float(jsp->vertices[k].z), expect[k][2]) << k;
        }
        // Every triangle's corners are the corners of its node's box.
        for (uint32_t t = 0; t < jsp->colltree->numTriangles; t++) {
            const uint16_t material = jsp->colltree->triangles[t].material;
            // Material 3 gives lo = 20, so every corner must lie within the box at 20 to 21.
            const float lo = 10.0f * float(material - 1);
            for (int k = 0; k < 3; k++) {
                ASSERT_GE(corner(t, k).x, lo);
                ASSERT_LE(corner(t, k).x, lo + 1.0f);
            }
        }
        xJSP_Destroy(jsp); // the built array goes with it (a sanitised build reports a leak or a
                           // double free)
        jsp = nullptr;
    }
}

TEST_F(xJSPTest, VersionFiveTakesItsTreeAndCornersFromThePiece) {
    jspLevel level = twoPieces();
    level.version = 5;
    level.extra16a = 0x1234;
    level.extra16b = 0x5678;
    write(level);
    ASSERT_EQ(readAll(), 1);
    EXPECT_EQ(jsp->version, 5u);
    EXPECT_EQ(jsp->extra16a, 0x1234);
    EXPECT_EQ(jsp->extra16b, 0x5678);
    // Version 5 keeps node records, corners and tree leaves inside the piece instead of building
    // them.
    EXPECT_TRUE(inOwnPiece(jsp->nodeInfo));
    EXPECT_TRUE(inOwnPiece(jsp->vertices));
    EXPECT_FALSE(jsp->builtVertices);
    EXPECT_EQ(jsp->vertexCount, 4u * 36u);
    ASSERT_NE(jsp->nodeTree, nullptr);
    // The tree is the one the writer put in the piece: no branch records, and one leaf run
    // covering all four nodes.
    EXPECT_EQ(jsp->nodeTree->nodeCount, 0u);
    EXPECT_EQ(jsp->nodeTree->leafCount, 4u);
    EXPECT_TRUE(inOwnPiece(jsp->nodeTree->leaves));
    EXPECT_EQ(int32_t(jsp->nodeTree->leaves[0].leafCount), 4);
    // Leaf 0 is node 0, the box at 30 to 31.
    EXPECT_EQ(float(jsp->nodeTree->leaves[0].upper[0]), 31.0f); // node 0: the box at 30
    for (uint32_t t = 0; t < jsp->colltree->numTriangles; t++) {
        const float lo = 10.0f * float(jsp->colltree->triangles[t].material - 1);
        EXPECT_GE(corner(t, 0).x, lo);
        EXPECT_LE(corner(t, 0).x, lo + 1.0f);
    }
}

TEST_F(xJSPTest, TrianglesTakeTheLowSixteenBitsOfTheirNodesMaterial) {
    jspLevel level;
    // 0x12345 needs 17 bits; only 0x2345 fits in the triangle's 16-bit material.
    level.pieces = {{node(0, 0x12345)}};
    write(level);
    ASSERT_EQ(readAll(), 1);
    for (uint32_t t = 0; t < jsp->colltree->numTriangles; t++)
        EXPECT_EQ(jsp->colltree->triangles[t].material, 0x2345);
}

TEST_F(xJSPTest, ExtraDataComesFromItsChunkAfterTheBlock) {
    jspLevel level = twoPieces();
    level.extraChunk = true;
    // Values 1 to 28 rather than zeros, so a missing, shifted or cut byte shows up.
    for (int i = 0; i < 28; i++)
        level.extra[i] = uint8_t(i + 1);
    write(level);
    // Index 1 is the block, as blockOf assumes, and index 2 is the extra chunk.
    ASSERT_EQ(chunksOf(own()).size(), 3u); // no corner chunk before it
    ASSERT_EQ(readAll(), 1);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(jsp->extraData[i], i + 1);
}

TEST_F(xJSPTest, MaterialIdsHashTheNumberOntoTheAssetId) {
    write(twoPieces());
    ASSERT_EQ(readAll(), 1);
    const uint32_t h = xStrHash("LEVEL PIECE");
    // The number is appended in decimal: hashing on from h with "12" matches hashing the joined
    // name in one go.
    EXPECT_EQ(get_matid(jsp, 12, h), xStrHashCat(h, "12"));
    EXPECT_EQ(get_matid(jsp, 12, h), xStrHash("LEVEL PIECE12"));
    // Id 0: the JSP's slot in the current environment, 0 when it is in none.
    EXPECT_EQ(get_matid(jsp, 12, 0), 0u);
    xEnv env{};
    uint32_t aid = xStrHash("SLOT AID");
    xJSPHeader* list[1] = {jsp};
    env.ienv.jsp_count = 1;
    env.ienv.jsp_list = list;
    env.ienv.jsp_aid = &aid;
    // The lookup goes through env.geom, so it must point at the slot table filled in above.
    env.geom = &env.ienv;
    gCurXEnv = &env;
    EXPECT_EQ(get_matid(jsp, 7, 0), xStrHashCat(aid, "7"));
    gCurXEnv = nullptr;
}

namespace {

// One layout of boxes in a single piece and the node tree expected from it.
struct treeCase {
    const char* name;
    std::vector<float> xs; // unit boxes at these x, in stream order
    // The number of branch records; 0 means the root is a leaf run.
    uint32_t branches;
    // Root: axis, left and right bounds (with a branch).
    float leftValue, rightValue;
    // Node indices of the leaf records in tree order, and the first record's run.
    std::vector<int32_t> leafNodes;
    // leafCount of leaves[0]: how many leaf records its run covers.
    int32_t firstRun;
};

} // namespace

TEST_F(xJSPTest, TheNodeTreeSplitsAtTheCheapestOfMeanAndNearestLowerSides) {
    // Nodes count from the last streamed box. For "three" the boxes 0, 2, 10 are nodes 2, 1, 0, so
    // the leaves in x order name 2, 1, 0. The root's left bound is 3 (the box at 2 ends there) and
    // its right bound is 10; the left branch then splits at 1.5, giving bounds 1 and 2.
    const treeCase cases[] = {
        // Mean 5.5 divides the two boxes: box volumes 1 + 1. Nodes: 0 = box 10, 1 = box 0.
        {"two apart", {0, 10}, 1, 1.0f, 10.0f, {1, 0}, 1},
        // Centres coincide: no candidate splits, one run of both.
        {"on one spot", {0, 0}, 0, 0, 0, {0, 1}, 2},
        // Mean 4.5: {0, 2} | {10}; then 1.5 splits {0} | {2}. The root is branch 0, its left
        // child branch 1.
        {"three", {0, 2, 10}, 2, 3.0f, 10.0f, {2, 1, 0}, 1},
    };
    for (const treeCase& c : cases) {
        SCOPED_TRACE(c.name);
        jspLevel level;
        level.pieces.emplace_back();
        for (float x : c.xs)
            level.pieces[0].push_back(node(x, 1));
        write(level);
        ASSERT_EQ(readAll(), 1);
        const xJSPNodeTree* tree = jsp->nodeTree;
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->nodeCount, c.branches);
        ASSERT_EQ(tree->leafCount, c.xs.size());
        for (size_t i = 0; i < c.leafNodes.size(); i++)
            EXPECT_EQ(int32_t(tree->leaves[i].nodeIndex), c.leafNodes[i]) << i;
        EXPECT_EQ(int32_t(tree->leaves[0].leafCount), c.firstRun);
        if (c.branches > 0) {
            // The boxes differ only in x, so the split axis must be 0.
            EXPECT_EQ(uint16_t(tree->nodes[0].coord), 0);
            EXPECT_EQ(float(tree->nodes[0].leftValue), c.leftValue);
            EXPECT_EQ(float(tree->nodes[0].rightValue), c.rightValue);
        }
        if (c.branches == 2) {
            EXPECT_EQ(tree->nodes[0].leftType, XJSP_TREE_BRANCH);
            EXPECT_EQ(uint16_t(tree->nodes[0].leftNode), 1);
            EXPECT_EQ(tree->nodes[0].rightType, XJSP_TREE_LEAF);
            EXPECT_EQ(uint16_t(tree->nodes[0].rightNode), 2);
            EXPECT_EQ(float(tree->nodes[1].leftValue), 1.0f);
            EXPECT_EQ(float(tree->nodes[1].rightValue), 2.0f);
        }
        // Each leaf's box is its atomic's.
        for (uint32_t i = 0; i < tree->leafCount; i++) {
            // A leaf's node index is a position in visited(), the same numbering the nodes use.
            const float x = atomicX(visited()[size_t(int32_t(tree->leaves[i].nodeIndex))]);
            EXPECT_EQ(float(tree->leaves[i].lower[0]), x);
            EXPECT_EQ(float(tree->leaves[i].upper[0]), x + 1.0f);
        }
        xJSP_Destroy(jsp);
        jsp = nullptr;
    }
}

namespace {

// One way to break a written level; forge edits the pieces after write and before the read.
struct faultCase {
    const char* name;
    uint32_t version;
    bool corners;
    bool extra;
    void (*forge)(jspLevel& level, std::vector<std::vector<uint8_t>>& pieces);
};

size_t blockOf(const std::vector<uint8_t>& piece) {
    // The block's data starts just past the second chunk's 12-byte header.
    return chunksOf(piece)[1].head + 12;
}

} // namespace

TEST_F(xJSPTest, PiecesThatDoNotHoldTogetherAreRefused) {
    const faultCase cases[] = {
        {"node count above the atomics", 3, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), blockOf(p.back()) + 8, 5);
         }},
        {"node count below the atomics", 5, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), blockOf(p.back()) + 8, 3);
         }},
        {"version above 5", 3, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), blockOf(p.back()) + 4, 6);
         }},
        {"block past the end", 3, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             // Without corner or extra chunks the block is the last chunk, so cutting the end
             // shortens it below its stated size.
             p.back().resize(p.back().size() - 4);
         }},
        {"collision tree past the end", 3, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) { p.back().resize(40); }},
        {"corner count past the chunk", 3, true, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), chunksOf(p.back())[2].head + 12, 0x40000000);
         }},
        {"corner chunk cut", 3, true, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             // The corner chunk comes last here, so the cut falls inside it.
             p.back().resize(p.back().size() - 12);
         }},
        {"extra data cut", 3, false, true,
         [](jspLevel&,
            std::vector<std::vector<uint8_t>>& p) { p.back().resize(p.back().size() - 1); }},
        {"leaf naming a node past the count", 5, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             // Valid node indices are 0 to 3; 4 is the count itself.
             putBe32(p.back(), blockOf(p.back()) + 44 + 8 * 4 + 16 + 32 * 2, 4);
         }},
        {"leaf run past the records", 5, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), blockOf(p.back()) + 44 + 8 * 4 + 16 + 4, 5);
         }},
        {"corner count past the block", 5, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             // The block holds 4 * 36 = 144 corners; one more is claimed.
             putBe32(p.back(), blockOf(p.back()) + 44 + 8 * 4 + 16 + 32 * 4, 4 * 36 + 1);
         }},
        {"leaf count past the block", 5, false, false,
         [](jspLevel&, std::vector<std::vector<uint8_t>>& p) {
             putBe32(p.back(), blockOf(p.back()) + 44 + 8 * 4 + 8, 0x10000000);
         }},
    };
    for (const faultCase& c : cases) {
        SCOPED_TRACE(c.name);
        jspLevel level = twoPieces();
        level.version = c.version;
        level.cornerChunk = c.corners;
        level.extraChunk = c.extra;
        write(level);
        c.forge(level, pieces);
        // A copy taken before reading shows that a refused read leaves the piece's bytes as
        // written.
        const std::vector<uint8_t> before = own();
        reports().clear();
        // The own-data piece is read last, so its refusal is what readAll returns.
        EXPECT_EQ(readAll(), 0);
        EXPECT_EQ(jsp, nullptr);
        EXPECT_NE(reports().find("JSP piece refused"), std::string::npos) << reports();
        EXPECT_EQ(own(), before) << "a refused piece is not rewritten";
    }
}

TEST_F(xJSPTest, TrianglesNamingWhatIsNotThereAreRefused) {
    struct triCase {
        const char* name;
        uint16_t atomic, vertex, node;
    } cases[] = {
        {"atomic number past the atomics", 4, 0, 0},
        {"corner past the atomic's meshes", 0, 34, 0},
        {"node past the count", 0, 0, 4},
    };
    for (const triCase& c : cases) {
        SCOPED_TRACE(c.name);
        jspLevel level = twoPieces();
        collTreeTriangle t{};
        t.flags = 0x04;
        t.atomic = c.atomic;
        t.vertex = c.vertex;
        t.node = c.node;
        level.triangles = {t};
        write(level);
        EXPECT_EQ(readAll(), 0);
        EXPECT_EQ(jsp, nullptr);
    }
}

TEST_F(xJSPTest, AnOwnDataPieceWithoutAClumpBeforeItIsRefused) {
    write(twoPieces());
    // Only the own-data piece is read; nothing has set up a clump for it to describe.
    EXPECT_EQ(xJSP_MultiStreamRead(own().data(), uint32_t(own().size()), &jsp, 0), 0);
    EXPECT_EQ(jsp, nullptr);
    EXPECT_NE(reports().find("no clump piece"), std::string::npos);
}

TEST_F(xJSPTest, AClumpPieceWithoutAClumpAddsNothing) {
    write(twoPieces());
    // 40 bytes of filler read as a clump piece: the read still succeeds and adds nothing.
    std::vector<uint8_t> junk(40, 0x11);
    ASSERT_EQ(xJSP_MultiStreamRead(pieces[0].data(), uint32_t(pieces[0].size()), &jsp, 0), 1);
    ASSERT_EQ(xJSP_MultiStreamRead(junk.data(), uint32_t(junk.size()), &jsp, 0), 1);
    ASSERT_NE(jsp, nullptr);
    EXPECT_EQ(RpClumpGetNumAtomics(jsp->clump), 2);
    // No own-data piece has been read, so there are no node records.
    EXPECT_EQ(jsp->nodeInfo, nullptr);
}

TEST_F(xJSPTest, DestroyingAListedJSPDestroysTheEnvironmentsMainWorld) {
    write(twoPieces());
    ASSERT_EQ(readAll(), 1);
    xEnv env{};
    xJSPHeader* list[1] = {jsp};
    uint32_t aid = 1;
    // RwBBox lists sup before inf.
    const RwBBox box{{1, 1, 1}, {-1, -1, -1}};
    env.ienv.world = RpWorldCreate(&box);
    env.ienv.jsp_count = 1;
    env.ienv.jsp_list = list;
    env.ienv.jsp_aid = &aid;
    env.geom = &env.ienv;
    gCurXEnv = &env;
    xJSP_Destroy(jsp);
    jsp = nullptr;
    // Destroying a JSP that the current environment lists also destroys that environment's world
    // and clears the pointer.
    EXPECT_EQ(env.ienv.world, nullptr);
    gCurXEnv = nullptr;
}

namespace {

// What one draw saw: the box, and the cull mode, depth writes and alpha reference at that moment.
struct drawnNode {
    float x; // which box
    RwInt32 cull, zwrite;
    int alphaRef;
};

std::vector<drawnNode>& drawnNodes() {
    static std::vector<drawnNode> v;
    return v;
}

// Replaces the atomic's render callback, so nothing is drawn; it only records the state the
// renderer set up for this atomic.
RpAtomic* recordDraw(RpAtomic* a) {
    RwInt32 cull = 0, zwrite = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &cull);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zwrite);
    drawnNodes().push_back({atomicX(a), cull, zwrite, hostGXGetAlphaCompare().ref0});
    return a;
}

} // namespace

TEST_F(xJSPTest, EachNodeIsDrawnWithItsCullingDepthWritesAndAlphaDiscard) {
    jspLevel level;
    // Stream order; visited (and numbered) from the last.
    level.pieces = {{
        node(40, 1, 0x8000),          // node 4: alpha level 2 (150)
        node(30, 1, 0x0004),          // node 3: both faces
        node(20, 1, 0x0002 | 0xC000), // node 2: no depth writes; level 3 counts as 0
        node(10, 1, 0),               // node 1: not drawn (render flag cleared below)
        node(0, 1, 0x4000),           // node 0: alpha level 1 (100)
    }};
    write(level);
    ASSERT_EQ(readAll(), 1);
    for (RpAtomic* a : visited()) {
        RpAtomicSetRenderCallBack(a, recordDraw);
        // Clearing the render flag should make the renderer skip the box at 10.
        if (atomicX(a) == 10)
            a->flags &= ~RwUInt32(rpATOMICRENDER);
    }
    // Values differing from the per-node ones, so the test can see that they are restored
    // afterwards.
    qv27test::setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
    qv27test::setState(rwRENDERSTATEZWRITEENABLE, 1);
    qv27test::setState(rwRENDERSTATEALPHATESTFUNCTIONREF, 7);
    drawnNodes().clear();
    Jsp_ClumpRender(jsp);

    // Drawn by ascending node number (boxes 0, 20, 30, 40, the box at 10 skipped). Nodes without
    // an alpha level draw with reference 1 rather than the 7 set before.
    const drawnNode expect[] = {
        {0, rwCULLMODECULLBACK, 1, 100},
        {20, rwCULLMODECULLBACK, 0, 1},
        {30, rwCULLMODECULLNONE, 1, 1},
        {40, rwCULLMODECULLBACK, 1, 150},
    };
    ASSERT_EQ(drawnNodes().size(), std::size(expect));
    for (size_t i = 0; i < std::size(expect); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawnNodes()[i].x, expect[i].x);
        EXPECT_EQ(drawnNodes()[i].cull, expect[i].cull);
        EXPECT_EQ(drawnNodes()[i].zwrite, expect[i].zwrite);
        EXPECT_EQ(drawnNodes()[i].alphaRef, expect[i].alphaRef);
    }
    // Afterwards: back-face culling, depth writes and the alpha reference as before.
    RwInt32 v = 0;
    RwRenderStateGet(rwRENDERSTATECULLMODE, &v);
    EXPECT_EQ(v, rwCULLMODECULLBACK);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(hostGXGetAlphaCompare().ref0, 7);
    // The world spheres were brought up to date from the frame.
    for (RpAtomic* a : visited()) {
        if (atomicX(a) == 40) {
            // The box at 40 spans 40 to 41, so its sphere's centre has x = 40.5.
            EXPECT_FLOAT_EQ(a->worldBoundingSphere.center.x, 40.5f);
        }
    }
}

TEST_F(xJSPTest, TheEnvironmentDrawsVisibleJSPsInSlotOrder) {
    write(twoPieces());
    ASSERT_EQ(readAll(), 1);
    for (RpAtomic* a : visited())
        RpAtomicSetRenderCallBack(a, recordDraw);
    // Slot 0 has a visibility count of 0 and is skipped; slot 1 draws the same four atomics.
    int32_t counts[2] = {0, 1};
    xJSPHeader* list[2] = {jsp, jsp};
    uint32_t aids[2] = {1, 2};
    iEnv env{};
    env.jsp_count = 2;
    env.jsp_list = list;
    env.jsp_aid = aids;
    env.jsp_visibilityCount = counts;
    iEnvSetJSPRenderFunc(Jsp_ClumpRender);
    drawnNodes().clear();
    iEnvRender(&env, false);
    EXPECT_EQ(drawnNodes().size(), 4u); // the second slot only
    counts[0] = 1;
    drawnNodes().clear();
    // Passing true draws no JSPs at all.
    iEnvRender(&env, true);
    EXPECT_TRUE(drawnNodes().empty());
    iEnvRender(&env, false);
    // Both slots list the same header, so its four atomics are drawn twice.
    EXPECT_EQ(drawnNodes().size(), 8u);
    // The render function is global, so it is cleared for the tests that follow.
    iEnvSetJSPRenderFunc(nullptr);
}
