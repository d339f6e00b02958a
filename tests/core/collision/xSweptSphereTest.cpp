#include "core/collision/xSweptSphere.h"

#include "core/collision/xBound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

xSweptSphere prepared(const xVec3& start, const xVec3& end, float r) {
    xSweptSphere sws;
    std::memset(&sws, 0, sizeof(sws));
    xSweptSpherePrepare(&sws, &start, &end, r);
    return sws;
}

void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The record byte for byte, to show a test left it alone.
std::vector<uint8_t> bytes(const xSweptSphere& s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    return std::vector<uint8_t>(p, p + sizeof(s));
}

xVec3 unit(const xVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// The square y = 1 over x and z in -1..1 as a prepared polygon: corners (-1, -1), (1, -1),
// (1, 1), (-1, 1) in (x, z), edges +x, +z, -x, -z with outward planes at z = -1, x = 1,
// z = 1, x = -1.
struct square {
    xPlane plane = {{0, 1, 0}, 1};
    xCollideProcessedTri::xEdge edges[4] = {
        {{-1, 1, -1}, {1, 0, 0}, 2, {{0, 0, -1}, 1}},
        {{1, 1, -1}, {0, 0, 1}, 2, {{1, 0, 0}, 1}},
        {{1, 1, 1}, {-1, 0, 0}, 2, {{0, 0, 1}, 1}},
        {{-1, 1, 1}, {0, 0, -1}, 2, {{-1, 0, 0}, 1}},
    };
};

// A sweep from start along dir (made unit) for len, the sphere touching the square's plane
// at h = start.y - 1.
uint8_t onSquare(const square& sq, const xVec3& start, const xVec3& dir, float len, float r,
                 xCollideSphereToPolygonResults& res) {
    const xVec3 d = unit(dir);
    const xVec3 end = start + d * len;
    const xSweptSphere sws = prepared(start, end, r);
    return PolygonTestSphereOnPlane(sq.plane, sq.edges, 4, sws, res, start.y - 1.0f);
}

const xBox unitBox = {{1, 1, 1}, {-1, -1, -1}};

} // namespace

// ---- Prepare and results ----

TEST(xSweptSphere, PrepareMeasuresTheSweep) {
    xSweptSphere sws = prepared({1, 2, 3}, {1, 2, 8}, 0.5f);
    EXPECT_FLOAT_EQ(sws.length, 5.0f);
    EXPECT_FLOAT_EQ(sws.best_dist, 5.0f);
    expectVec(sws.dir, 0, 0, 1);
    expectVec(sws.box.upper, 1.5f, 2.5f, 8.5f);
    expectVec(sws.box.lower, 0.5f, 1.5f, 2.5f);

    // Start equal to end: nothing to sweep, no direction, never a hit.
    sws = prepared({1, 2, 3}, {1, 2, 3}, 0.5f);
    EXPECT_EQ(sws.length, 0.0f);
    EXPECT_EQ(sws.best_dist, 0.0f);
    expectVec(sws.dir, 0, 0, 0, 0.0f);
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 0u);

    // 5e-5 is long enough for a direction but too short to sweep.
    sws = prepared({0, 0, 0}, {5e-5f, 0, 0}, 0.5f);
    expectVec(sws.dir, 1, 0, 0);
    EXPECT_EQ(sws.length, 0.0f);
    EXPECT_EQ(sws.best_dist, 0.0f);

    // The engine's square root stops at 100000, so a longer sweep's direction is too long.
    sws = prepared({0, 0, 0}, {250000, 0, 0}, 0.5f);
    EXPECT_EQ(sws.length, 100000.0f);
    EXPECT_EQ(sws.best_dist, 100000.0f);
    EXPECT_FLOAT_EQ(sws.dir.x, 2.5f);
}

TEST(xSweptSphere, PrepareForgetsWhatTheLastSweepHit) {
    xSweptSphere sws;
    std::memset(&sws, 0xCD, sizeof(sws));
    const xVec3 a = {0, 0, 0}, b = {0, 0, 4};
    xSweptSpherePrepare(&sws, &a, &b, 1.0f);
    EXPECT_EQ(sws.hit_ent, nullptr);
    EXPECT_EQ(sws.hit_model, nullptr);
    EXPECT_EQ(sws.hit_jsp, nullptr);
    EXPECT_EQ(sws.hit_tri, nullptr);
    EXPECT_EQ(sws.hit_feature, 0u);
    EXPECT_EQ(sws.check_start, 0);
    EXPECT_EQ(sws.started_inside, 0);
}

// A short sweep used to leave the start flags and the box as the record held them, so a
// record on the caller's stack was read uninitialised by the level test.
TEST(xSweptSphere, AShortSweepGetsItsStartSphereBoxAndClearsTheStartFlags) {
    xSweptSphere sws;
    std::memset(&sws, 0xCD, sizeof(sws));
    sws.check_start = 1;
    sws.started_inside = 1;
    const xVec3 a = {1, 2, 3}, b = {1, 2, 3.00005f};
    xSweptSpherePrepare(&sws, &a, &b, 0.5f);
    EXPECT_EQ(sws.length, 0.0f);
    EXPECT_EQ(sws.check_start, 0);
    EXPECT_EQ(sws.started_inside, 0);
    expectVec(sws.box.upper, 1.5f, 2.5f, 3.5f);
    expectVec(sws.box.lower, 0.5f, 1.5f, 2.5f);
    xQCData expected;
    xQuickCullForBox(&expected, &sws.box);
    EXPECT_EQ(std::memcmp(&sws.qcd, &expected, sizeof(expected)), 0);
}

TEST(xSweptSphere, ResultsFollowTheRecordedContact) {
    // Nothing shortened the sweep: no hit, and the derived fields keep what they held.
    xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    sws.hit_pos = {7, 7, 7};
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 0u);
    expectVec(sws.hit_pos, 7, 7, 7, 0.0f);

    // The normal points from the contact to the centre; the tangent is the sweep with its
    // part along the normal taken out.
    sws.best_dist = 4.0f;
    sws.contact = {4.6f, -0.8f, 0};
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 1u);
    expectVec(sws.hit_pos, 4, 0, 0);
    expectVec(sws.hit_norm, -0.6f, 0.8f, 0);
    expectVec(sws.hit_tangent, 0.8f, 0.6f, 0);

    // A contact at 0 stops the sphere where it started.
    sws.best_dist = 0.0f;
    sws.contact = {1, 0, 0};
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 1u);
    expectVec(sws.hit_pos, 0, 0, 0, 0.0f);
    // Straight into a wall: the tangent comes from a direction across the sweep.
    expectVec(sws.hit_norm, -1, 0, 0);
    expectVec(sws.hit_tangent, 0, 0, -1);

    // A contact on the centre itself gives the upward normal.
    sws.best_dist = 2.0f;
    sws.contact = {2, 0, 0};
    xSweptSphereGetResults(&sws);
    expectVec(sws.hit_norm, 0, 1, 0);

    // A sweep that started inside the level reports nothing.
    sws.started_inside = 1;
    xSweptSphereGetResults(&sws);
    EXPECT_EQ(sws.hit, 0u);
}

// ---- Spheres and bounds ----

TEST(xSweptSphere, SphereContactsAndMisses) {
    xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    ASSERT_EQ(xSweptSphereToSphere(sws, {5, 1, 0}, 1.0f), 1u);
    const float t = 5.0f - std::sqrt(3.0f);
    EXPECT_NEAR(sws.best_dist, t, 1e-5f);
    expectVec(sws.contact, (t + 5.0f) / 2.0f, 0.5f, 0); // midway between the centres

    // A farther sphere changes nothing.
    std::vector<uint8_t> before = bytes(sws);
    EXPECT_EQ(xSweptSphereToSphere(sws, {8, 0, 0}, 1.0f), 0u);
    EXPECT_EQ(bytes(sws), before);

    // Overlapping the start sphere with the centre ahead: 0, though an earlier test found
    // a nearer contact; the contact divides the centres' line by the radii.
    ASSERT_EQ(xSweptSphereToSphere(sws, {1, 0, 0.5f}, 0.5f), 1u);
    EXPECT_EQ(sws.best_dist, 0.0f);
    expectVec(sws.contact, 2.0f / 3.0f, 0, 1.0f / 3.0f);

    // Nothing more once the sweep is used up.
    before = bytes(sws);
    EXPECT_EQ(xSweptSphereToSphere(sws, {1, 0, 0.5f}, 0.5f), 0u);
    EXPECT_EQ(bytes(sws), before);

    // A centre behind the start misses even when the spheres overlap.
    sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    before = bytes(sws);
    EXPECT_EQ(xSweptSphereToSphere(sws, {-1, 0, 0}, 1.0f), 0u);
    EXPECT_EQ(bytes(sws), before);

    // Passing within 1e-4 of grazing (squared) misses; a little nearer hits.
    EXPECT_EQ(xSweptSphereToSphere(sws, {5, 1.99999f, 0}, 1.0f), 0u);
    EXPECT_EQ(bytes(sws), before);
    EXPECT_EQ(xSweptSphereToSphere(sws, {5, 1.9999f, 0}, 1.0f), 1u);
}

TEST(xSweptSphere, BoundsBySphereBoxAndOrientedBox) {
    xBound b = {};
    xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    std::vector<uint8_t> before = bytes(sws);
    for (int type : {0, 3, 5}) {
        b.type = static_cast<uint8_t>(type);
        b.cyl = {{5, 0, 0}, 2.0f, 2.0f};
        EXPECT_EQ(xSweptSphereToBound(&sws, &b), 0u) << type;
        EXPECT_EQ(bytes(sws), before) << type;
    }

    b.type = XBOUND_TYPE_SPHERE;
    b.sph = {{5, 1, 0}, 1.0f};
    EXPECT_EQ(xSweptSphereToBound(&sws, &b), 1u);
    EXPECT_NEAR(sws.best_dist, 5.0f - std::sqrt(3.0f), 1e-5f);

    // The box x 4..6: the sphere touches its face x = 4 at 3.
    b.type = XBOUND_TYPE_BOX;
    b.box.box = {{6, 1, 1}, {4, -1, -1}};
    sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    EXPECT_EQ(xSweptSphereToBound(&sws, &b), 1u);
    EXPECT_NEAR(sws.best_dist, 3.0f, 1e-5f);
    expectVec(sws.contact, 4, 0, 0);

    // The same box placed by a matrix.
    xMat4x3 m = {};
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = {2, 0, 0};
    b.type = XBOUND_TYPE_OBB;
    b.box.box = {{4, 1, 1}, {2, -1, -1}};
    b.mat = &m;
    sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    EXPECT_EQ(xSweptSphereToBound(&sws, &b), 1u);
    EXPECT_NEAR(sws.best_dist, 3.0f, 1e-5f);
    expectVec(sws.contact, 4, 0, 0);

    // An oriented box read from level data has no matrix: nothing to test against.
    b.mat = nullptr;
    sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    before = bytes(sws);
    EXPECT_EQ(xSweptSphereToBound(&sws, &b), 0u);
    EXPECT_EQ(bytes(sws), before);
}

// ---- Points and segments ----

TEST(xSweptSphere, VerticesAreMetAheadOfTheStartOnly) {
    const xSweptSphere sws = prepared({0, 0, 0}, {10, 0, 0}, 1.0f);
    xCollideSphereToPolygonResults res = {};
    // Inside the start sphere but behind it (along the sweep by 0.001 or less): missed.
    EXPECT_EQ(TriangleTestSphereToTwoPoints(sws, res, {0.001f, 0.5f, 0}, {-0.5f, 0, 0}), 0);
    // Inside and ahead: met at once.
    ASSERT_EQ(TriangleTestSphereToTwoPoints(sws, res, {-0.5f, 0, 0}, {0.01f, 0.5f, 0}), 1);
    EXPECT_EQ(res.dist, 0.0f);
    expectVec(res.point, 0.01f, 0.5f, 0, 0.0f);
    EXPECT_EQ(res.feature, XSWEPT_VERTEX);
    // Beyond the sweep's reach.
    EXPECT_EQ(TriangleTestSphereToTwoPoints(sws, res, {11.5f, 0, 0}, {5, 1.0f, 0}), 0);
}

TEST(xSweptSphere, VerticesNearestTheStartWinOverTheFirstTouched) {
    const xSweptSphere sws = prepared({0, 0, 0}, {5, 0, 0}, 1.0f);
    xCollideSphereToPolygonResults res = {};
    // (1.4, 0, 0) is touched at 0.4; (1, 0.9, 0) only at 1 - sqrt(0.19) but lies nearer the
    // start; (3, 2, 0) is never touched.
    ASSERT_EQ(TriangleTestSphereToThreePoints(sws, res, {1.4f, 0, 0}, {1, 0.9f, 0}, {3, 2, 0}), 1);
    expectVec(res.point, 1, 0.9f, 0, 0.0f);
    EXPECT_NEAR(res.dist, 1.0f - std::sqrt(0.19f), 1e-5f);
    EXPECT_EQ(res.feature, XSWEPT_VERTEX);
    // Equally near: the later one.
    ASSERT_EQ(TriangleTestSphereToTwoPoints(sws, res, {1.2f, 0.3f, 0}, {1.2f, -0.3f, 0}), 1);
    expectVec(res.point, 1.2f, -0.3f, 0, 0.0f);
}

TEST(xSweptSphere, Segments) {
    xCollideSphereToLineSegmentResults res = {-1, {9, 9, 9}};
    const xVec3 ex = {1, 0, 0};

    // Falling onto the middle of a segment.
    xSweptSphere sws = prepared({0, 3, 0}, {0, -7, 0}, 1.0f);
    ASSERT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 1);
    EXPECT_NEAR(res.dist, 2.0f, 1e-5f);
    expectVec(res.point, 0, 0, 0);

    // Crossing the line 0.1 past the segment's end is left to the vertex tests; 0.1 inside
    // it is a hit.
    sws = prepared({-1.1f, 3, 0}, {-1.1f, -7, 0}, 1.0f);
    EXPECT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 0);
    sws = prepared({-0.9f, 3, 0}, {-0.9f, -7, 0}, 1.0f);
    ASSERT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 1);
    expectVec(res.point, -0.9f, 0, 0);

    res = {-1, {9, 9, 9}};
    // Running along the segment, even right over it.
    sws = prepared({-3, 0.5f, 0}, {3, 0.5f, 0}, 1.0f);
    EXPECT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 0);
    // The sweep's line crosses the segment's line at the start, on the segment.
    sws = prepared({0, 0, 0}, {0, 0, 5}, 1.0f);
    EXPECT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 0);
    EXPECT_EQ(res.dist, -1.0f) << "a miss leaves the results alone";

    // Already reaching the segment and moving toward it: 0, at the foot on the segment.
    sws = prepared({0.5f, 0.5f, 0}, {0.5f, -5, 0}, 1.0f);
    ASSERT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 1);
    EXPECT_EQ(res.dist, 0.0f);
    expectVec(res.point, 0.5f, 0, 0);
    // Moving away from it: a miss.
    sws = prepared({0.5f, 0.5f, 0}, {0.5f, 5, 0}, 1.0f);
    EXPECT_EQ(xSweptSphereToLineSement(sws, {-1, 0, 0}, ex, 2.0f, res), 0);
}

// ---- Triangles ----

// The horizontal triangle (-5, -5), (5, -5), (-5, 5) in (x, z), front side up.
const xVec3 TA = {-5, 0, -5}, TB = {5, 0, -5}, TC = {-5, 0, 5};

TEST(xSweptSphere, TriangleFaceFromAbove) {
    xSweptSphere sws = prepared({-1, 3, -1}, {-1, -2, -1}, 1.0f);
    ASSERT_EQ(sws.best_dist, 5.0f);
    ASSERT_EQ(xSweptSphereToTriangle(sws, TA, TB, TC), 1u);
    EXPECT_NEAR(sws.best_dist, 2.0f, 1e-5f);
    expectVec(sws.contact, -1, 0, -1);
    EXPECT_EQ(sws.hit_feature, XSWEPT_FACE);

    // The reversed triangle shows its back: missed single-sided, the same contact
    // double-sided, with the front plane turned down.
    sws = prepared({-1, 3, -1}, {-1, -2, -1}, 1.0f);
    xCollideSphereToPolygonResults res = {};
    xPlane plane = {};
    EXPECT_FALSE(xSweptSphereToTriangleUnprocessed(sws, TA, TC, TB, res, plane));
    EXPECT_EQ(xSweptSphereToTriangle(sws, TA, TC, TB), 0u);
    ASSERT_TRUE(xSweptSphereToTriangleDoubleSidedUnprocessed(sws, TA, TC, TB, res, plane));
    EXPECT_NEAR(res.dist, 2.0f, 1e-5f);
    expectVec(res.point, -1, 0, -1);
    EXPECT_EQ(res.feature, XSWEPT_FACE);
    expectVec(plane.norm, 0, -1, 0);

    // A centre below a single-sided triangle's plane: missed even though it overlaps.
    sws = prepared({-1, -0.5f, -1}, {-1, -2, -1}, 1.0f);
    EXPECT_EQ(xSweptSphereToTriangle(sws, TA, TB, TC), 0u);
    EXPECT_EQ(sws.best_dist, 1.5f);
}

TEST(xSweptSphere, TriangleRestingAndGrazing) {
    xCollideSphereToPolygonResults res = {};
    xPlane plane = {};
    // Resting on the plane and moving into it: met at once, under the centre.
    xSweptSphere sws = prepared({-1, 0.5f, -1}, {-1, -2, -1}, 1.0f);
    ASSERT_TRUE(xSweptSphereToTriangleUnprocessed(sws, TA, TB, TC, res, plane));
    EXPECT_EQ(res.dist, 0.0f);
    expectVec(res.point, -1, 0, -1);
    EXPECT_EQ(res.feature, XSWEPT_FACE);
    expectVec(plane.norm, 0, 1, 0);
    EXPECT_FLOAT_EQ(plane.dist, 0.0f);

    // Into the plane by 0.006 per unit: met; by 0.004: too flat, missed on either side.
    const xVec3 start = {-1, 0.5f, -1};
    sws = prepared(start, start + xVec3{10, -0.06f, 0}, 1.0f);
    EXPECT_TRUE(xSweptSphereToTriangleUnprocessed(sws, TA, TB, TC, res, plane));
    sws = prepared(start, start + xVec3{10, -0.04f, 0}, 1.0f);
    EXPECT_FALSE(xSweptSphereToTriangleUnprocessed(sws, TA, TB, TC, res, plane));
    EXPECT_FALSE(xSweptSphereToTriangleDoubleSidedUnprocessed(sws, TA, TB, TC, res, plane));
    sws = prepared(start, start + xVec3{10, 0.04f, 0}, 1.0f);
    EXPECT_FALSE(xSweptSphereToTriangleDoubleSidedUnprocessed(sws, TA, TB, TC, res, plane));

    // Corners on a line.
    sws = prepared({0, 3, 0}, {0, -3, 0}, 1.0f);
    EXPECT_FALSE(xSweptSphereToTriangleDoubleSidedUnprocessed(sws, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0},
                                                              res, plane));
}

TEST(xSweptSphere, TriangleEdgeAndCorner) {
    // Falling past the edge z = -5 with the centre half a unit beyond it: the sphere meets
    // the edge when the centre is sqrt(0.75) above it.
    xSweptSphere sws = prepared({0, 3, -5.5f}, {0, -2, -5.5f}, 1.0f);
    ASSERT_EQ(xSweptSphereToTriangle(sws, TA, TB, TC), 1u);
    EXPECT_NEAR(sws.best_dist, 3.0f - std::sqrt(0.75f), 1e-5f);
    expectVec(sws.contact, 0, 0, -5);
    EXPECT_EQ(sws.hit_feature, XSWEPT_EDGE);

    // Falling beside the corner B, beyond both of its edges: the vertex.
    sws = prepared({5.3f, 3, -5.6f}, {5.3f, -2, -5.6f}, 1.0f);
    ASSERT_EQ(xSweptSphereToTriangle(sws, TA, TB, TC), 1u);
    EXPECT_NEAR(sws.best_dist, 3.0f - std::sqrt(1.0f - 0.45f), 1e-5f);
    expectVec(sws.contact, 5, 0, -5, 0.0f);
    EXPECT_EQ(sws.hit_feature, XSWEPT_VERTEX);

    // Falling well beside the triangle.
    sws = prepared({0, 3, -6.5f}, {0, -2, -6.5f}, 1.0f);
    EXPECT_EQ(xSweptSphereToTriangle(sws, TA, TB, TC), 0u);
}

// ---- Prepared polygons ----

TEST(xSweptSphere, PolygonFaceAndEdges) {
    const square sq;
    xCollideSphereToPolygonResults res = {};
    // Landing flat on the middle.
    ASSERT_EQ(onSquare(sq, {0.2f, 1.5f, -0.3f}, {0, -1, 0}, 3, 0.5f, res), 1);
    EXPECT_EQ(res.dist, 0.0f);
    expectVec(res.point, 0.2f, 1, -0.3f);
    EXPECT_EQ(res.feature, XSWEPT_FACE);

    // Moving in over the edge x = 1 from beyond it: the edge, where the centre comes within
    // 0.5 of its line.
    ASSERT_EQ(onSquare(sq, {1.6f, 1.3f, 0.2f}, {-1, 0, 0}, 3, 0.5f, res), 1);
    EXPECT_EQ(res.feature, XSWEPT_EDGE);
    EXPECT_NEAR(res.dist, 0.6f - std::sqrt(0.16f), 1e-5f);
    expectVec(res.point, 1, 1, 0.2f);

    // Beyond the edges z = -1 (edge 0) and x = -1 (the last edge), moving along x = -1 into
    // the face, and touching neither corner: the run wraps round the list, and its trailing
    // edge is found and touched.
    const xVec3 dir = unit({0.3f, 0, 1});
    ASSERT_EQ(onSquare(sq, {-1.5f, 1.3f, -1.05f}, dir, 3, 0.5f, res), 1);
    EXPECT_EQ(res.feature, XSWEPT_EDGE);
    float t = (0.5f - std::sqrt(0.16f)) / dir.x;
    EXPECT_NEAR(res.dist, t, 1e-4f);
    expectVec(res.point, -1, 1, -1.05f + dir.z * t, 1e-4f);

    // The same nearer the corner, which the sphere would touch too: the corner is recorded
    // first, and the trailing edge touched later in the walk replaces it.
    ASSERT_EQ(onSquare(sq, {-1.45f, 1.25f, -1.02f}, dir, 3, 0.5f, res), 1);
    EXPECT_EQ(res.feature, XSWEPT_EDGE);
    t = (0.45f - std::sqrt(0.1875f)) / dir.x;
    EXPECT_NEAR(res.dist, t, 1e-4f);
    expectVec(res.point, -1, 1, -1.02f + dir.z * t, 1e-4f);

    // Beyond edges 0 and the last, heading for their shared corner.
    ASSERT_EQ(onSquare(sq, {-1.3f, 1.3f, -1.3f}, {1, 0, 1}, 3, 0.5f, res), 1);
    EXPECT_EQ(res.feature, XSWEPT_VERTEX);
    expectVec(res.point, -1, 1, -1, 0.0f);
}

TEST(xSweptSphere, PolygonOutOfReachIsDecidedBeforeTheEdge) {
    // Edge 1's plane puts the centre a whole unit beyond it, moving away; its segment has
    // been moved into the sphere's path, where the segment test would find it.
    square sq;
    sq.edges[1].origin = {3, 1, -1};
    xCollideSphereToPolygonResults res = {-1, {}, 0};
    EXPECT_EQ(onSquare(sq, {2, 1.3f, 0}, {1, 0, 0}, 5, 0.5f, res), 0);
    EXPECT_EQ(res.dist, -1.0f);
    // With the plane moved to within a radius of the centre the segment is tried, and
    // touched.
    sq.edges[1].plane.dist = 1.8f;
    ASSERT_EQ(onSquare(sq, {2, 1.3f, 0}, {1, 0, 0}, 5, 0.5f, res), 1);
    EXPECT_EQ(res.feature, XSWEPT_EDGE);
    EXPECT_NEAR(res.dist, 0.6f, 1e-5f);
    expectVec(res.point, 3, 1, 0);
}

// ---- Boxes ----

// Each of the 26 regions around a box sees one, two or three faces and has its own member
// of the face tests. From each region a sphere is swept at the middle of each face it sees;
// it must stop on that face, where the face's plane is a radius away (from the corner
// region (3, 3, 3) toward the top's middle, say, on the top alone).
TEST(xSweptSphere, BoxFromEveryRegionThroughEveryVisibleFace) {
    const float r = 0.5f;
    int regions = 0;
    for (int sx = -1; sx <= 1; sx++) {
        for (int sy = -1; sy <= 1; sy++) {
            for (int sz = -1; sz <= 1; sz++) {
                if (sx == 0 && sy == 0 && sz == 0)
                    continue;
                regions++;
                const xVec3 start = {3.0f * sx, 3.0f * sy, 3.0f * sz};
                std::vector<xVec3> normals;
                if (sx != 0)
                    normals.push_back({float(sx), 0, 0});
                if (sy != 0)
                    normals.push_back({0, float(sy), 0});
                if (sz != 0)
                    normals.push_back({0, 0, float(sz)});
                for (const xVec3& N : normals) {
                    SCOPED_TRACE(testing::Message()
                                 << "from (" << sx << ", " << sy << ", " << sz << ") at (" << N.x
                                 << ", " << N.y << ", " << N.z << ")");
                    xSweptSphere sws = prepared(start, N, r);
                    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
                    const float sN = start.x * N.x + start.y * N.y + start.z * N.z;
                    const float aN = sws.dir.x * N.x + sws.dir.y * N.y + sws.dir.z * N.z;
                    const float t = (sN - 1.0f - r) / -aN;
                    EXPECT_NEAR(sws.best_dist, t, 1e-4f);
                    const xVec3 contact = start + sws.dir * t - N * r;
                    expectVec(sws.contact, contact.x, contact.y, contact.z, 1e-4f);
                    EXPECT_EQ(sws.hit_feature, 0u);
                }
                // Away from the box: nothing.
                xSweptSphere sws = prepared(start, start * 2.0f, r);
                const std::vector<uint8_t> before = bytes(sws);
                EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);
                EXPECT_EQ(bytes(sws), before);
            }
        }
    }
    EXPECT_EQ(regions, 26);
}

TEST(xSweptSphere, BoxFaceChoiceBetweenTwoVisibleFaces) {
    // Above x and y: straight down picks the top (not moving toward the side) and meets
    // its edge x = 1; straight in along -x picks the side and meets the same edge.
    xSweptSphere sws = prepared({1.2f, 3, 0}, {1.2f, -3, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_NEAR(sws.best_dist, 2.0f - std::sqrt(0.21f), 1e-5f);
    expectVec(sws.contact, 1, 1, 0);
    sws = prepared({3, 1.2f, 0}, {-3, 1.2f, 0}, 0.5f);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_NEAR(sws.best_dist, 2.0f - std::sqrt(0.21f), 1e-5f);
    expectVec(sws.contact, 1, 1, 0);

    // Dropping 0.0005 per unit picks the top, which the sweep meets far beyond the box,
    // and so misses, although the side's edge lies in the way.
    sws = prepared({3, 1.2f, 0}, {-3, 1.2f - 0.003f, 0}, 0.5f);
    const std::vector<uint8_t> before = bytes(sws);
    EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);
    EXPECT_EQ(bytes(sws), before);
}

TEST(xSweptSphere, BoxSingleFaceAndInside) {
    const float r = 0.5f;
    // Along the only visible face, or within 1e-4 of along it: nothing, though the sphere
    // already overlaps the face.
    xSweptSphere sws = prepared({0, 1.3f, 0}, {5, 1.3f, 0}, r);
    EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);
    sws = prepared({0, 1.3f, 0}, {5, 1.3f - 0.00025f, 0}, r);
    EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);

    // The face plane a radius away at the end of the sweep: not a hit; just past it: a hit.
    sws = prepared({0, 3, 0}, {0, 1.5f, 0}, r);
    EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);
    sws = prepared({0, 3, 0}, {0, 1.4999f, 0}, r);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_NEAR(sws.best_dist, 1.5f, 1e-5f);

    // Inside the box: toward its centre met at once, away from it not at all.
    sws = prepared({0.5f, 0.2f, 0}, {-2, 0, 0}, r);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_EQ(sws.best_dist, 0.0f);
    sws = prepared({0.5f, 0.2f, 0}, {3, 0.2f, 0}, r);
    EXPECT_EQ(xSweptSphereToBox(sws, unitBox), 0);

    // Less than 0.001 outside the top counts as inside: a small sphere drifting down across
    // the top is met at once; from 0.0011 above it is met on the top face, later.
    const xVec3 drift = {10, -0.1f, 0};
    sws = prepared({0, 1.0009f, 0}, xVec3{0, 1.0009f, 0} + drift, 0.0005f);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_EQ(sws.best_dist, 0.0f);
    sws = prepared({0, 1.0011f, 0}, xVec3{0, 1.0011f, 0} + drift, 0.0005f);
    ASSERT_EQ(xSweptSphereToBox(sws, unitBox), 1);
    EXPECT_NEAR(sws.best_dist, 0.0006f * std::sqrt(100.01f) / 0.1f, 1e-4f);
    EXPECT_NEAR(sws.contact.y, 1.0f, 1e-5f);
}

TEST(xSweptSphere, OrientedBoxInWorldTerms) {
    // The unit box turned half a radian about y, scaled by 2 and moved to (10, 0, 5).
    xMat4x3 m = {};
    xMat3x3RotY(&m, 0.5f);
    m.right *= 2.0f;
    m.up *= 2.0f;
    m.at *= 2.0f;
    m.pos = {10, 0, 5};
    const xVec3 side = unit(m.right);

    // Straight at the middle of its local +x face from 6 away: the face lies 2 from the
    // centre, so the sphere stops at 3.5, twice the local distance.
    xSweptSphere local = prepared({3, 0, 0}, {0, 0, 0}, 0.25f);
    ASSERT_EQ(xSweptSphereToBox(local, unitBox), 1);
    EXPECT_NEAR(local.best_dist, 1.75f, 1e-5f);

    xSweptSphere sws = prepared(m.pos + side * 6.0f, m.pos, 0.5f);
    const xSweptSphere query = sws;
    ASSERT_EQ(xSweptSphereToOBB(&sws, &unitBox, &m), 1);
    EXPECT_NEAR(sws.best_dist, 2.0f * local.best_dist, 1e-4f);
    const xVec3 contact = m.pos + side * 2.0f;
    expectVec(sws.contact, contact.x, contact.y, contact.z, 1e-4f);
    // The query is the caller's again.
    EXPECT_EQ(std::memcmp(&sws.start, &query.start, sizeof(xVec3)), 0);
    EXPECT_EQ(std::memcmp(&sws.end, &query.end, sizeof(xVec3)), 0);
    EXPECT_EQ(std::memcmp(&sws.dir, &query.dir, sizeof(xVec3)), 0);
    EXPECT_EQ(sws.radius, query.radius);
    EXPECT_EQ(sws.length, query.length);

    // A miss leaves even best_dist exactly as it was.
    sws = prepared(m.pos + side * 6.0f, m.pos + side * 12.0f, 0.5f);
    const std::vector<uint8_t> away = bytes(sws);
    EXPECT_EQ(xSweptSphereToOBB(&sws, &unitBox, &m), 0);
    EXPECT_EQ(bytes(sws), away);
}
