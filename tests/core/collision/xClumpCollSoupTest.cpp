// The builder's trees over seeded random triangle soups: every query finds exactly the
// triangles that testing each triangle on its own finds, so the descents and walks never
// lose one.
#include "core/collision/xClumpColl.h"
#include "host/gfx/hostRwEngine.h"
#include "tools/lib/collTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A small deterministic generator, the same on every machine.
struct rng {
    // Must be nonzero, since a xorshift state of zero stays zero; the seeds here and seed * 7919 +
    // 1 derived from them all are.
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Keeps the top 24 bits and divides by 2^24, giving a value in [lo, hi).
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / 16777216.0f; }
};

std::vector<collTreeTriangle> soup(uint32_t seed, int count) {
    rng r{seed};
    std::vector<collTreeTriangle> tris(static_cast<size_t>(count));
    for (collTreeTriangle& t : tris) {
        // Centres lie within ±20 and each corner is jittered by up to 2.5 per axis, so triangles
        // are small and many overlap.
        float c[3] = {r.uniform(-20, 20), r.uniform(-20, 20), r.uniform(-20, 20)};
        for (auto& corner : t.corner)
            for (int a = 0; a < 3; a++)
                corner[a] = c[a] + r.uniform(-2.5f, 2.5f);
        // Of the ten outcomes, 7 give solid, 2 solid and flipped, 1 receiver only.
        uint32_t kind = r.next() % 10;
        t.flags = kind < 7   ? uint8_t(XCLUMPCOLL_TRI_SOLID)
                  : kind < 9 ? uint8_t(XCLUMPCOLL_TRI_SOLID | XCLUMPCOLL_TRI_FLIP)
                             : uint8_t(XCLUMPCOLL_TRI_RECEIVER);
        t.node = uint16_t(r.next() % 50);
    }
    return tris;
}

RwV3d v3(const float* p) {
    return {p[0], p[1], p[2]};
}

// A segment against a triangle in double precision, both faces.
bool segmentHits(const RwV3d& s, const RwV3d& e, const RwV3d& a, const RwV3d& b, const RwV3d& c) {
    // Möller–Trumbore in doubles: det's sign is never tested, so either winding hits, a near-zero
    // det (segment parallel to the plane) counts as a miss, and t in 0..1 keeps the hit on the
    // segment.
    double d[3] = {double(e.x) - s.x, double(e.y) - s.y, double(e.z) - s.z};
    double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    double t0[3] = {double(s.x) - a.x, double(s.y) - a.y, double(s.z) - a.z};
    auto cross = [](const double* u, const double* v, double* o) {
        o[0] = u[1] * v[2] - u[2] * v[1];
        o[1] = u[2] * v[0] - u[0] * v[2];
        o[2] = u[0] * v[1] - u[1] * v[0];
    };
    auto dot = [](const double* u, const double* v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    double p[3], q[3];
    cross(d, e2, p);
    double det = dot(e1, p);
    if (std::fabs(det) < 1e-12)
        return false;
    double u = dot(t0, p) / det;
    cross(t0, e1, q);
    double v = dot(d, q) / det;
    double t = dot(e2, q) / det;
    return u >= 0 && v >= 0 && u + v <= 1 && t >= 0 && t <= 1;
}

RpCollisionTriangle* collect(RpIntersection*, RpWorldSector*, RpCollisionTriangle* tri, RwReal,
                             void* data) {
    // Appends the record index of each triangle the tree reports to the vector passed as data.
    static_cast<std::vector<int>*>(data)->push_back(tri->index);
    return tri;
}

struct soupTree {
    std::vector<collTreeTriangle> tris;
    collTreeOutput out;
    xClumpCollBSPTree* t = nullptr;

    soupTree(uint32_t seed, int count, int leafSize) : tris(soup(seed, count)) {
        collTreeOptions opt;
        opt.leafSize = leafSize;
        std::string error;
        EXPECT_TRUE(collTreeBuild(tris, opt, &out, &error)) << error;
        // leafSize bounds the triangles per leaf; the vertex buffer is then attached, and
        // SetVertices is expected to return 1.
        t = xClumpColl_StaticBufferInit(out.body.data(), uint32_t(out.body.size()));
        EXPECT_NE(t, nullptr);
        if (t != nullptr) {
            EXPECT_EQ(xClumpColl_SetVertices(
                          t, reinterpret_cast<const xClumpCollVertex*>(out.vertices.data()),
                          uint32_t(out.vertices.size() / 12)),
                      1);
        }
    }
    ~soupTree() { RwFree(t); }

    // The corners of written record i in test order, and whether it passes the filter.
    bool corners(int i, RwV3d c[3]) const {
        // out.order maps written record i back to its source triangle; FLIP swaps corners 1 and 2
        // to reverse the winding, and receiver-only triangles return false so the reference list
        // leaves them out.
        const collTreeTriangle& src = tris[out.order[size_t(i)]];
        c[0] = v3(src.corner[0]);
        c[1] = v3(src.corner[1]);
        c[2] = v3(src.corner[2]);
        if (src.flags & XCLUMPCOLL_TRI_FLIP)
            std::swap(c[1], c[2]);
        return (src.flags & XCLUMPCOLL_TRI_SOLID) != 0;
    }

    // Walks records in ascending index, so the list is already sorted; duplicates in a query's
    // output are not removed and would make the comparison fail.
    template <typename Test> std::vector<int> everyTriangle(Test test) const {
        std::vector<int> hits;
        for (int i = 0; i < int(tris.size()); i++) {
            RwV3d c[3];
            if (corners(i, c) && test(c))
                hits.push_back(i);
        }
        return hits;
    }
};

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class xClumpCollSoup : public ::testing::TestWithParam<std::pair<uint32_t, int>> {};

TEST_P(xClumpCollSoup, QueriesFindWhatTestingEveryTriangleFinds) {
    soupTree st(GetParam().first, 400, GetParam().second);
    ASSERT_NE(st.t, nullptr);
    // A depth of at most 32 and at least one branch show the tree actually split.
    EXPECT_LE(st.out.depth, 32);
    EXPECT_GT(st.out.branchCount, 0u);
    // Queries draw from a stream of their own derived from the seed, separate from the soup's.
    rng r{GetParam().first * 7919u + 1};
    size_t sphereHits = 0, boxHits = 0, lineHits = 0;
    for (int k = 0; k < 150; k++) {
        // Centres within ±25 go slightly past the soup's ±22.5 extent.
        RwV3d c{r.uniform(-25, 25), r.uniform(-25, 25), r.uniform(-25, 25)};
        float radius = r.uniform(0.2f, 6.0f);
        RpIntersection q{};
        q.type = rpINTERSECTSPHERE;
        q.t.sphere = {c, radius};
        std::vector<int> found;
        xClumpColl_ForAllIntersections(st.t, &q, collect, &found);
        RwSphere s{c, radius};
        std::vector<int> expect = st.everyTriangle([&](RwV3d* v) {
            RwV3d n;
            float d;
            return RtIntersectionSphereTriangle(&s, &v[0], &v[1], &v[2], &n, &d) != 0;
        });
        EXPECT_EQ(sorted(found), expect) << "sphere " << k;
        sphereHits += expect.size();

        RwV3d h{r.uniform(0.1f, 6), r.uniform(0.1f, 6), r.uniform(0.1f, 6)};
        // Half sizes 0.1..6 around the sphere's centre; RwBBox takes sup before inf.
        RwBBox box{{c.x + h.x, c.y + h.y, c.z + h.z}, {c.x - h.x, c.y - h.y, c.z - h.z}};
        q.type = rpINTERSECTBOX;
        q.t.box = box;
        found.clear();
        xClumpColl_ForAllIntersections(st.t, &q, collect, &found);
        expect = st.everyTriangle(
            [&](RwV3d* v) { return RtIntersectionBBoxTriangle(&box, &v[0], &v[1], &v[2]) != 0; });
        EXPECT_EQ(sorted(found), expect) << "box " << k;
        boxHits += expect.size();

        // Long segments, some along an axis (gradients with zero components).
        RwV3d e{r.uniform(-25, 25), r.uniform(-25, 25), r.uniform(-25, 25)};
        // Every fifth segment shares y and z with its start, so it runs along x.
        if (k % 5 == 0)
            e.y = c.y, e.z = c.z;
        q.type = rpINTERSECTLINE;
        q.t.line = {c, e};
        found.clear();
        xClumpColl_ForAllIntersections(st.t, &q, collect, &found);
        expect = st.everyTriangle([&](RwV3d* v) { return segmentHits(c, e, v[0], v[1], v[2]); });
        EXPECT_EQ(sorted(found), expect) << "line " << k;
        lineHits += expect.size();
    }
    // The soups are dense enough that every kind of query finds plenty.
    EXPECT_GT(sphereHits, 100u);
    EXPECT_GT(boxHits, 100u);
    EXPECT_GT(lineHits, 15u);
}

// Each pair is a seed and a leaf size, from one triangle per leaf up to eight.
INSTANTIATE_TEST_SUITE_P(Seeds, xClumpCollSoup,
                         ::testing::Values(std::make_pair(1u, 4), std::make_pair(2u, 1),
                                           std::make_pair(77u, 8), std::make_pair(1234u, 2)));

} // namespace
