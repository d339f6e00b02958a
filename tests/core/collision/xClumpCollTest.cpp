// The level's collision tree: what a chunk must hold to be taken, and what the queries and
// walks visit and report.
#include "core/collision/xClumpColl.h"
#include "host/gfx/hostRwEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

struct branchRow {
    uint32_t left, right;
    float leftValue, rightValue;
};
struct triRow {
    uint32_t ref;
    uint8_t flags;
    uint16_t material = 0;
};

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> makeBody(const std::vector<branchRow>& nodes,
                              const std::vector<triRow>& tris) {
    std::vector<uint8_t> b;
    put32(b, 0);
    put32(b, uint32_t(nodes.size()));
    put32(b, uint32_t(tris.size()));
    for (const branchRow& n : nodes) {
        put32(b, n.left);
        put32(b, n.right);
        put32(b, std::bit_cast<uint32_t>(n.leftValue));
        put32(b, std::bit_cast<uint32_t>(n.rightValue));
    }
    for (const triRow& t : tris) {
        put32(b, t.ref);
        b.push_back(t.flags);
        b.push_back(0);
        b.push_back(uint8_t(t.material >> 8));
        b.push_back(uint8_t(t.material));
    }
    return b;
}

uint32_t leafRef(uint32_t first, uint32_t axis = 0) {
    return xClumpCollRef(XCLUMPCOLL_KIND_LEAF, first, axis);
}
uint32_t branchRef(uint32_t node, uint32_t axis = 0) {
    return xClumpCollRef(XCLUMPCOLL_KIND_BRANCH, node, axis);
}

std::vector<xClumpCollVertex> corners(const std::vector<RwV3d>& pts) {
    std::vector<xClumpCollVertex> v(pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
        v[i].x = pts[i].x;
        v[i].y = pts[i].y;
        v[i].z = pts[i].z;
    }
    return v;
}

// A tree over its own body and corner array.
struct tree {
    std::vector<uint8_t> body;
    std::vector<xClumpCollVertex> verts;
    xClumpCollBSPTree* t = nullptr;

    tree(std::vector<uint8_t> b, const std::vector<RwV3d>& pts) : body(std::move(b)) {
        verts = corners(pts);
        t = xClumpColl_StaticBufferInit(body.data(), uint32_t(body.size()));
        if (t != nullptr)
            xClumpColl_SetVertices(t, verts.data(), uint32_t(verts.size()));
    }
    ~tree() { RwFree(t); }
    tree(const tree&) = delete;
    tree& operator=(const tree&) = delete;
};

// Records what a query reports; stops after `stopAfter` reports when given.
struct reports {
    std::vector<int> index;
    std::vector<float> distance;
    std::vector<RwV3d> normal;
    int stopAfter = -1;
};
RpCollisionTriangle* record(RpIntersection*, RpWorldSector* sector, RpCollisionTriangle* tri,
                            RwReal distance, void* data) {
    EXPECT_EQ(sector, nullptr);
    reports& r = *static_cast<reports*>(data);
    r.index.push_back(tri->index);
    r.distance.push_back(distance);
    r.normal.push_back(tri->normal);
    if (r.stopAfter >= 0 && int(r.index.size()) >= r.stopAfter)
        return nullptr;
    return tri;
}

// Leaves visited by a walk, by their first record's number.
struct leafLog {
    xClumpCollBSPTree* t;
    std::vector<int> first;
};
int logLeaf(xClumpCollBSPTriangle* rec, void* data) {
    leafLog& l = *static_cast<leafLog*>(data);
    l.first.push_back(int(rec - l.t->triangles));
    return 1;
}

RpIntersection sphereQuery(RwV3d c, float r) {
    RpIntersection q{};
    q.type = rpINTERSECTSPHERE;
    q.t.sphere = {c, r};
    return q;
}
RpIntersection boxQuery(RwV3d lo, RwV3d hi) {
    RpIntersection q{};
    q.type = rpINTERSECTBOX;
    q.t.box = {hi, lo};
    return q;
}
RpIntersection lineQuery(RwV3d s, RwV3d e) {
    RpIntersection q{};
    q.type = rpINTERSECTLINE;
    q.t.line = {s, e};
    return q;
}

// Three flat triangles in the plane y = 0 side by side along x, corners 0-2, 3-5, 6-8.
std::vector<RwV3d> threeTriangles() {
    std::vector<RwV3d> p;
    for (int i = 0; i < 3; i++) {
        float x = float(i) * 10.0f;
        p.push_back({x, 0, 0});
        p.push_back({x + 2, 0, 0});
        p.push_back({x, 0, 2});
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Load checks

struct refusal {
    const char* what;
    std::vector<branchRow> nodes;
    std::vector<triRow> tris;
    int cut = 0; // bytes cut off the end
};

TEST(xClumpColl_StaticBufferInit, RefusesWhatTheWalksCouldNotFollow) {
    const uint8_t S = XCLUMPCOLL_TRI_SOLID, N = XCLUMPCOLL_TRI_NEXT;
    const refusal cases[] = {
        {"the triangles do not fit", {}, {{0, S}, {3, S}}, 1},
        {"the branch nodes do not fit", {{leafRef(0), leafRef(1), 0, 0}}, {{0, S}}, 9},
        {"no triangles", {}, {}, 0},
        {"a reference of kind 0", {{0, leafRef(1), 0, 0}}, {{0, S}, {3, S}}, 0},
        {"a reference of kind 3", {{leafRef(0), 3, 0, 0}}, {{0, S}, {3, S}}, 0},
        {"a branch past the array", {{leafRef(0), branchRef(1), 0, 0}}, {{0, S}, {3, S}}, 0},
        {"a leaf past the array", {{leafRef(0), leafRef(2), 0, 0}}, {{0, S}, {3, S}}, 0},
        {"split axis 3", {{leafRef(0, 3), leafRef(1, 3), 0, 0}}, {{0, S}, {3, S}}, 0},
        {"the last leaf runs off the last record", {}, {{0, S | N}, {3, S | N}}, 0},
        {"a branch reached twice",
         {{branchRef(1), branchRef(1), 0, 0}, {leafRef(0), leafRef(1), 0, 0}},
         {{0, S}, {3, S}},
         0},
        {"a branch pointing back at the root",
         {{leafRef(0), branchRef(1), 0, 0}, {branchRef(0), leafRef(1), 0, 0}},
         {{0, S}, {3, S}},
         0},
    };
    for (const refusal& c : cases) {
        std::vector<uint8_t> body = makeBody(c.nodes, c.tris);
        body.resize(body.size() - size_t(c.cut));
        xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(body.data(), uint32_t(body.size()));
        EXPECT_EQ(t, nullptr) << c.what;
        RwFree(t);
    }
    EXPECT_EQ(xClumpColl_StaticBufferInit(nullptr, 100), nullptr);
}

// A chain of `depth` branch nodes, each with a leaf on its left.
std::vector<uint8_t> chain(uint32_t depth) {
    std::vector<branchRow> nodes;
    std::vector<triRow> tris;
    for (uint32_t i = 0; i < depth; i++) {
        uint32_t right = i + 1 < depth ? branchRef(i + 1) : leafRef(depth);
        nodes.push_back({leafRef(i), right, 0, 0});
        tris.push_back({0, XCLUMPCOLL_TRI_SOLID});
    }
    tris.push_back({0, XCLUMPCOLL_TRI_SOLID});
    return makeBody(nodes, tris);
}

TEST(xClumpColl_StaticBufferInit, PathsOfAtMost32BranchNodes) {
    std::vector<uint8_t> ok = chain(32), deep = chain(33);
    xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(ok.data(), uint32_t(ok.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numBranchNodes, 32u);
    EXPECT_EQ(t->numTriangles, 33u);
    // A walk down the whole chain visits every leaf.
    leafLog log{t, {}};
    RwLine line{{5, 0, 0}, {5, 1, 0}}; // x >= every bound 0: right, right, ...
    xClumpCollV3dGradient g;
    RwV3d d{0, 1, 0};
    xClumpColl_SetGradient(&g, &d);
    EXPECT_EQ(xClumpColl_ForAllCapsuleLeafNodeIntersections(t, &line, 10.0f, &g, logLeaf, &log), t);
    EXPECT_EQ(log.first.size(), 33u);
    RwFree(t);
    EXPECT_EQ(xClumpColl_StaticBufferInit(deep.data(), uint32_t(deep.size())), nullptr);
}

TEST(xClumpColl_StaticBufferInit, ArraysPointIntoTheBodyAndCornersAreChecked) {
    std::vector<uint8_t> body = makeBody({{leafRef(0, 2), leafRef(1, 2), 1.0f, 2.0f}},
                                         {{0, XCLUMPCOLL_TRI_SOLID, 7}, {6, 0x0C, 0x1234}});
    xClumpCollBSPTree* t = xClumpColl_StaticBufferInit(body.data(), uint32_t(body.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t->branchNodes), body.data() + 12);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(t->triangles), body.data() + 28);
    EXPECT_EQ(float(t->branchNodes[0].rightValue), 2.0f);
    EXPECT_EQ(uint16_t(t->triangles[1].material), 0x1234);
    EXPECT_EQ(t->triangles[1].flags, 0x0C);
    std::vector<xClumpCollVertex> v = corners(threeTriangles());
    EXPECT_EQ(xClumpColl_SetVertices(t, v.data(), 8), 0); // the second needs corners 6..8
    EXPECT_EQ(t->vertices, nullptr);
    EXPECT_EQ(xClumpColl_SetVertices(t, v.data(), 9), 1);
    RwV3d c[3];
    ASSERT_TRUE(xClumpColl_GetCorners(t, &t->triangles[1], c));
    EXPECT_EQ(c[1].x, 22.0f);
    RwFree(t);
}

// ---------------------------------------------------------------------------------------
// A tree of one leaf

TEST(xClumpColl, WithoutBranchNodesEveryQueryAndWalkVisitsTheLeafAtRecordZero) {
    const uint8_t S = XCLUMPCOLL_TRI_SOLID;
    // Records 0 and 1 form the leaf; record 2 would be a second leaf nothing names.
    tree tr(makeBody({}, {{0, S | XCLUMPCOLL_TRI_NEXT}, {3, S}, {6, S}}), threeTriangles());
    ASSERT_NE(tr.t, nullptr);
    RpIntersection queries[] = {
        sphereQuery({10, 0, 0}, 100.0f),
        boxQuery({-100, -100, -100}, {100, 100, 100}),
    };
    for (RpIntersection& q : queries) {
        reports r;
        EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), tr.t) << q.type;
        EXPECT_EQ(r.index, (std::vector<int>{0, 1})) << q.type;
    }
    // Lines straight down through each triangle: the third is in no leaf.
    for (int i = 0; i < 3; i++) {
        float x = float(i) * 10.0f + 0.5f;
        RpIntersection q = lineQuery({x, 1, 0.5f}, {x, -1, 0.5f});
        reports r;
        EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), tr.t);
        EXPECT_EQ(r.index, i < 2 ? std::vector<int>{i} : std::vector<int>{}) << i;
    }
    xClumpCollV3dGradient g;
    RwLine line{{-50, 0, 0}, {50, 0, 0}};
    RwV3d d{100, 0, 0};
    xClumpColl_SetGradient(&g, &d);
    leafLog a{tr.t, {}}, b{tr.t, {}};
    EXPECT_EQ(xClumpColl_ForAllLineLeafNodeIntersections(tr.t, &line, &g, logLeaf, &a), tr.t);
    EXPECT_EQ(xClumpColl_ForAllCapsuleLeafNodeIntersections(tr.t, &line, 5, &g, logLeaf, &b), tr.t);
    EXPECT_EQ(a.first, std::vector<int>{0});
    EXPECT_EQ(b.first, std::vector<int>{0});
}

TEST(xClumpColl_ForAllIntersections, PointAtomicAndNoneQueriesReturnNullWithoutACallback) {
    tree tr(makeBody({}, {{0, XCLUMPCOLL_TRI_SOLID}}), threeTriangles());
    for (RpIntersectType type :
         {rpINTERSECTNONE, rpINTERSECTPOINT, rpINTERSECTATOMIC, RpIntersectType(7)}) {
        RpIntersection q = sphereQuery({0, 0, 0}, 100.0f);
        q.type = type;
        reports r;
        EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), nullptr) << type;
        EXPECT_TRUE(r.index.empty()) << type;
    }
}

TEST(xClumpColl_ForAllIntersections, ACallbackReturningNullStopsTheQuery) {
    const uint8_t SN = XCLUMPCOLL_TRI_SOLID | XCLUMPCOLL_TRI_NEXT;
    tree tr(makeBody({}, {{0, SN}, {3, SN}, {6, XCLUMPCOLL_TRI_SOLID}}), threeTriangles());
    RpIntersection queries[] = {sphereQuery({10, 0, 0}, 100.0f),
                                boxQuery({-100, -100, -100}, {100, 100, 100})};
    for (RpIntersection& q : queries) {
        reports r;
        r.stopAfter = 1;
        EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), tr.t) << q.type;
        EXPECT_EQ(r.index, std::vector<int>{0}) << q.type;
    }
}

TEST(xClumpColl_ForAllIntersections, ASphereOfRadiusZeroIsRaisedTo1e5) {
    // One triangle 5e-6 below the centre.
    tree tr(makeBody({}, {{0, XCLUMPCOLL_TRI_SOLID}}),
            {{-1, -5e-6f, -1}, {1, -5e-6f, -1}, {0, -5e-6f, 1}});
    RpIntersection q = sphereQuery({0, 0, 0}, 0.0f);
    reports r;
    EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), tr.t);
    EXPECT_EQ(q.t.sphere.radius, 1e-5f);
    ASSERT_EQ(r.distance.size(), 1u);
    EXPECT_NEAR(r.distance[0], 0.5f, 1e-3f);
}

TEST(xClumpColl_ForAllIntersections, SphereDistancesAreInRadii) {
    tree tr(makeBody({}, {{0, XCLUMPCOLL_TRI_SOLID}}), {{-1, 1, -1}, {1, 1, -1}, {0, 1, 1}});
    RpIntersection q = sphereQuery({0, 0, 0}, 4.0f);
    reports r;
    xClumpColl_ForAllIntersections(tr.t, &q, record, &r);
    ASSERT_EQ(r.distance.size(), 1u);
    EXPECT_FLOAT_EQ(r.distance[0], 0.25f);
    EXPECT_EQ(q.t.sphere.radius, 4.0f);
}

TEST(xClumpColl_ForAllIntersections, TheFilterDecidesWhichTrianglesAreTested) {
    const uint8_t N = XCLUMPCOLL_TRI_NEXT;
    tree tr(makeBody({}, {{0, uint8_t(XCLUMPCOLL_TRI_SOLID | N)},
                          {3, uint8_t(XCLUMPCOLL_TRI_SHADOW | N)},
                          {6, XCLUMPCOLL_TRI_RECEIVER}}),
            threeTriangles());
    RpIntersection q = boxQuery({-100, -1, -100}, {100, 1, 100});
    reports byDefault;
    xClumpColl_ForAllIntersections(tr.t, &q, record, &byDefault);
    EXPECT_EQ(byDefault.index, std::vector<int>{0});

    uint8_t saved = xClumpColl_FilterFlags;
    xClumpColl_FilterFlags |= XCLUMPCOLL_TRI_SHADOW;
    reports shadowPass;
    xClumpColl_ForAllIntersections(tr.t, &q, record, &shadowPass);
    xClumpColl_FilterFlags = saved;
    EXPECT_EQ(shadowPass.index, (std::vector<int>{0, 1}));

    // The second clause: every flag bit under the mask must equal the wanted value.
    xClumpColl_FilterFlagsAllMask = 0x0F;
    xClumpColl_FilterFlagsAllEqual = XCLUMPCOLL_TRI_RECEIVER;
    reports exact;
    xClumpColl_ForAllIntersections(tr.t, &q, record, &exact);
    xClumpColl_FilterFlagsAllMask = 0x00;
    xClumpColl_FilterFlagsAllEqual = 0xFF;
    EXPECT_EQ(exact.index, (std::vector<int>{0, 2}));
}

TEST(xClumpColl_ForAllIntersections, BoxNormalsFollowTheCornerOrder) {
    tree tr(makeBody({}, {{0, uint8_t(XCLUMPCOLL_TRI_SOLID | XCLUMPCOLL_TRI_NEXT)},
                          {0, uint8_t(XCLUMPCOLL_TRI_SOLID | XCLUMPCOLL_TRI_FLIP)}}),
            {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}});
    RpIntersection q = boxQuery({-1, -1, -1}, {1, 1, 1});
    reports r;
    xClumpColl_ForAllIntersections(tr.t, &q, record, &r);
    ASSERT_EQ(r.index.size(), 2u);
    EXPECT_EQ(r.distance[0], 0.0f);
    // (2,0,0) x (0,0,2) points down; with the corners as (first, third, second), up.
    EXPECT_FLOAT_EQ(r.normal[0].y, -1.0f);
    EXPECT_FLOAT_EQ(r.normal[1].y, 1.0f);
}

// ---------------------------------------------------------------------------------------
// Line queries against one triangle: corners (0,0,0), (2,0,0), (0,0,2) in the plane y = 0.

struct lineCase {
    const char* what;
    RwV3d s, e;
    bool hit;
    float t; // where along the segment, when hit
};

TEST(xClumpColl_ForAllIntersections, LineQueriesAgainstOneTriangle) {
    tree tr(makeBody({}, {{0, XCLUMPCOLL_TRI_SOLID}}), {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}});
    const lineCase cases[] = {
        {"straight down through the face", {0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, true, 0.5f},
        {"from below", {0.5f, -1, 0.5f}, {0.5f, 3, 0.5f}, true, 0.25f},
        {"parallel to the plane, in it", {-1, 0, 0.5f}, {3, 0, 0.5f}, false, 0},
        {"parallel to the plane, above it", {-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, false, 0},
        {"nearly parallel, |det| below 1e-8", {-1, 0, 0.5f}, {3, 1e-9f, 0.5f}, false, 0},
        {"through the long edge", {1, 1, 1}, {1, -1, 1}, true, 0.5f},
        {"just outside the long edge, within the tolerance",
         {1.000004f, 1, 1},
         {1.000004f, -1, 1},
         true,
         0.5f},
        {"outside the long edge", {1.01f, 1, 1.01f}, {1.01f, -1, 1.01f}, false, 0},
        {"ending just short of the face", {0.5f, 1, 0.5f}, {0.5f, 4e-6f, 0.5f}, true, 1.000004f},
        {"ending well short of the face", {0.5f, 1, 0.5f}, {0.5f, 0.01f, 0.5f}, false, 0},
        {"starting just past the face", {0.5f, -4e-6f, 0.5f}, {0.5f, -1, 0.5f}, true, -4e-6f},
    };
    for (const lineCase& c : cases) {
        RpIntersection q = lineQuery(c.s, c.e);
        reports r;
        EXPECT_EQ(xClumpColl_ForAllIntersections(tr.t, &q, record, &r), tr.t) << c.what;
        ASSERT_EQ(r.index.size(), c.hit ? 1u : 0u) << c.what;
        if (c.hit) {
            EXPECT_NEAR(r.distance[0], c.t, 1e-6f) << c.what;
            // From above or below: the normal of the corners in their order, pointing down.
            EXPECT_FLOAT_EQ(r.normal[0].y, -1.0f) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The segment walk over one branch node on x: leaf 0 on the left, leaf 1 on the right.

struct walkCase {
    const char* what;
    float leftBound, rightBound;
    float sx, ex;
    std::vector<int> leaves;
};

std::vector<int> walk(float L, float R, RwV3d s, RwV3d e, bool capsule = false,
                      float radius = 0.0f) {
    tree tr(makeBody({{leafRef(0, 0), leafRef(1, 0), L, R}},
                     {{0, XCLUMPCOLL_TRI_SOLID}, {3, XCLUMPCOLL_TRI_SOLID}}),
            threeTriangles());
    EXPECT_NE(tr.t, nullptr);
    RwLine line{s, e};
    RwV3d d{e.x - s.x, e.y - s.y, e.z - s.z};
    xClumpCollV3dGradient g;
    xClumpColl_SetGradient(&g, &d);
    leafLog log{tr.t, {}};
    if (capsule)
        xClumpColl_ForAllCapsuleLeafNodeIntersections(tr.t, &line, radius, &g, logLeaf, &log);
    else
        xClumpColl_ForAllLineLeafNodeIntersections(tr.t, &line, &g, logLeaf, &log);
    return log.first;
}

TEST(xClumpColl_ForAllLineLeafNodeIntersections, TheSixCases) {
    // Overlapping children: left reaches up to 2, right down to 1.
    const walkCase cases[] = {
        {"1: below the right bound", 2, 1, 0.0f, 0.5f, {0}},
        {"2: above the left bound", 2, 1, 3.0f, 4.0f, {1}},
        {"3: in the overlap, going up", 2, 1, 1.2f, 1.8f, {0, 1}},
        {"3: in the overlap, going down", 2, 1, 1.8f, 1.2f, {1, 0}},
        {"4: from the overlap up past the left bound", 2, 1, 1.5f, 3.0f, {0, 1}},
        {"4: from past the left bound down into the overlap", 2, 1, 3.0f, 1.5f, {1, 0}},
        {"5: from below up into the overlap", 2, 1, 0.0f, 1.5f, {0, 1}},
        {"5: from the overlap down below", 2, 1, 1.5f, 0.0f, {1, 0}},
        {"6: across both bounds, going up", 2, 1, 0.0f, 3.0f, {0, 1}},
        {"6: across both bounds, going down", 2, 1, 3.0f, 0.0f, {1, 0}},
        {"1: in a gap between the children, below the right bound", 1, 2, 1.4f, 1.6f, {0}},
        {"6: across a gap", 1, 2, 0.0f, 3.0f, {0, 1}},
    };
    for (const walkCase& c : cases)
        EXPECT_EQ(walk(c.leftBound, c.rightBound, {c.sx, 0, 0}, {c.ex, 1, 0}), c.leaves) << c.what;
}

TEST(xClumpColl_ForAllLineLeafNodeIntersections, PlusZeroIsNotBelowTheLeftBoundMinusZeroIs) {
    // Left bound 0, right bound -1: a segment on x = +0 lies on the right only; one on
    // x = -0 counts as below the left bound and so lies in the overlap of both.
    EXPECT_EQ(walk(0.0f, -1.0f, {+0.0f, 0, 0}, {+0.0f, 1, 0}), std::vector<int>{1});
    EXPECT_EQ(walk(0.0f, -1.0f, {-0.0f, 0, 0}, {-0.0f, 1, 0}), (std::vector<int>{1, 0}));
}

TEST(xClumpColl_ForAllLineLeafNodeIntersections, DeferredPiecesAreClippedAtTheBounds) {
    // Root on x (both bounds 1); its left child splits on y at 0.5 into leaves 0 and 1; the
    // right child is leaf 2. The segment (0,0) to (4,1) crosses x = 1 at y = 0.25, so the
    // left part stays below y = 0.5 and leaf 1 is never visited, although the whole segment
    // reaches y = 1.
    tree tr(makeBody({{branchRef(1, 0), leafRef(2, 0), 1.0f, 1.0f},
                      {leafRef(0, 1), leafRef(1, 1), 0.5f, 0.5f}},
                     {{0, XCLUMPCOLL_TRI_SOLID}, {3, XCLUMPCOLL_TRI_SOLID}, {6, 4}}),
            threeTriangles());
    ASSERT_NE(tr.t, nullptr);
    RwLine line{{0, 0, 0}, {4, 1, 0}};
    RwV3d d{4, 1, 0};
    xClumpCollV3dGradient g;
    xClumpColl_SetGradient(&g, &d);
    leafLog log{tr.t, {}};
    EXPECT_EQ(xClumpColl_ForAllLineLeafNodeIntersections(tr.t, &line, &g, logLeaf, &log), tr.t);
    EXPECT_EQ(log.first, (std::vector<int>{0, 2}));
}

TEST(xClumpColl_ForAllLineLeafNodeIntersections, ALeafCallbackReturningZeroEndsTheWalk) {
    tree tr(makeBody({{leafRef(0, 0), leafRef(1, 0), 2.0f, 1.0f}},
                     {{0, XCLUMPCOLL_TRI_SOLID}, {3, XCLUMPCOLL_TRI_SOLID}}),
            threeTriangles());
    RwLine line{{0, 0, 0}, {3, 0, 0}};
    RwV3d d{3, 0, 0};
    xClumpCollV3dGradient g;
    xClumpColl_SetGradient(&g, &d);
    int calls = 0;
    auto stop = [](xClumpCollBSPTriangle*, void* data) {
        ++*static_cast<int*>(data);
        return 0;
    };
    EXPECT_EQ(xClumpColl_ForAllLineLeafNodeIntersections(tr.t, &line, &g, stop, &calls), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(xClumpColl_ForAllCapsuleLeafNodeIntersections, ReachesLeavesWithinRadiusPlusOne) {
    // A gap from 2 to 3; the segment on x = 3.2 lies on the right only. A capsule of
    // radius 0.5 widens the left bound to 3.5, so it reaches the left leaf as well; one
    // of radius 0.1 (left bound 3.1) does not.
    EXPECT_EQ(walk(2, 3, {3.2f, 0, 0}, {3.2f, 1, 0}), std::vector<int>{1});
    EXPECT_EQ(walk(2, 3, {3.2f, 0, 0}, {3.2f, 1, 0}, true, 0.5f), (std::vector<int>{1, 0}));
    EXPECT_EQ(walk(2, 3, {3.2f, 0, 0}, {3.2f, 1, 0}, true, 0.1f), std::vector<int>{1});
    // Below: on x = 1.2 the segment keeps left; a capsule of radius 1 (right bound 1) both
    // (a piece level along the axis takes the right child first).
    EXPECT_EQ(walk(2, 3, {1.2f, 0, 0}, {1.2f, 1, 0}), std::vector<int>{0});
    EXPECT_EQ(walk(2, 3, {1.2f, 0, 0}, {1.2f, 1, 0}, true, 1.0f), (std::vector<int>{1, 0}));
}

} // namespace

namespace {

// A point with its coordinate `along` the split axis and `b`, `c` on the other two.
RwV3d onAxis(uint32_t axis, float along, float b, float c) {
    if (axis == 0)
        return {along, b, c};
    if (axis == 1)
        return {c, along, b};
    return {b, c, along};
}

// One branch split on `axis`: the left leaf holds triangle 0 reaching up to the left bound
// 0 with one corner, the right leaf triangle 1 reaching down to the right bound 1.
struct splitTree {
    tree tr;
    explicit splitTree(uint32_t axis)
        : tr(makeBody({{leafRef(0, axis), leafRef(1, axis), 0.0f, 1.0f}},
                      {{0, XCLUMPCOLL_TRI_SOLID}, {3, XCLUMPCOLL_TRI_SOLID}}),
             {onAxis(axis, -2, -1, -1), onAxis(axis, -2, 1, -1), onAxis(axis, 0, 0, 0),
              onAxis(axis, 3, -1, -1), onAxis(axis, 3, 1, -1), onAxis(axis, 1, 0, 0)}) {}
};

} // namespace

// The shape descent on its edges: a left bound equal to the query's low side leaves only the
// right child (a left triangle touching the query there is not tested), and a right bound
// equal to its high side still visits the right child, where a triangle touching the query
// is found.
TEST(xClumpColl_ForAllIntersections, BoundsTouchingTheQueryOnEachAxis) {
    const struct {
        const char* what;
        float lo, hi; // the query along the split axis
        std::vector<int> found;
    } cases[] = {
        {"low side on the left bound, high side on the right bound", 0.0f, 1.0f, {1}},
        {"low side on the left bound", 0.0f, 0.5f, {}},
        {"low side just below the left bound", -0.001f, 0.5f, {0}},
        {"high side on the right bound", -0.5f, 1.0f, {0, 1}},
        {"high side just below the right bound", -0.5f, 0.999f, {0}},
    };
    for (uint32_t axis = 0; axis < 3; axis++) {
        splitTree s(axis);
        ASSERT_NE(s.tr.t, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << ": " << c.what);
            const RwV3d a = onAxis(axis, c.lo, -0.5f, -0.5f), b = onAxis(axis, c.hi, 0.5f, 0.5f);
            RpIntersection box = boxQuery(a, b);
            reports byBox;
            EXPECT_EQ(xClumpColl_ForAllIntersections(s.tr.t, &box, record, &byBox), s.tr.t);
            EXPECT_EQ(byBox.index, c.found);
            // A sphere whose box is the same along the axis and that reaches the corners
            // the box reaches along the axis (both lie on the axis line).
            const float r = (c.hi - c.lo) / 2;
            RpIntersection sphere = sphereQuery(onAxis(axis, c.lo + r, 0, 0), r);
            reports bySphere;
            EXPECT_EQ(xClumpColl_ForAllIntersections(s.tr.t, &sphere, record, &bySphere), s.tr.t);
            EXPECT_EQ(bySphere.index, c.found);
        }
    }
}
