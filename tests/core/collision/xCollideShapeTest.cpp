// The closed-form shape tests of a sphere against boxes, discs, cylinders and cones, and of
// two oriented boxes.
#include "core/collision/xCollide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kAllVectors =
    XCOLLIS_REQ_DIST | XCOLLIS_REQ_NORM | XCOLLIS_REQ_TOHIT | XCOLLIS_REQ_DEPEN | XCOLLIS_REQ_HDNG;

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

xCollis request(uint32_t flags = kAllVectors) {
    xCollis c = {};
    c.flags = flags;
    c.dist = 1e38f;
    return c;
}

// A record filled with marks, to see what a test leaves alone.
xCollis marked() {
    xCollis c = request(kAllVectors | XCOLLIS_HIT);
    c.dist = 99.0f;
    c.norm = c.tohit = c.depen = c.hdng = {7, 7, 7};
    return c;
}

xMat4x3 placed(const xVec3& right, const xVec3& up, const xVec3& at, const xVec3& pos) {
    xMat4x3 m = g_I3;
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = pos;
    return m;
}

const xBox kCube2 = {{2, 2, 2}, {0, 0, 0}};
const xBox kUnit = {{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}};

} // namespace

TEST(xCollideShapes, SphereAgainstBoxYesOrNo) {
    const struct {
        xVec3 centre;
        float r;
        bool hit;
    } cases[] = {
        {{1, 1, 1}, 0.0f, true},   // a centre inside, whatever the radius
        {{2, 1, 1}, 0.0f, true},   // on a face
        {{3, 1, 1}, 1.0f, true},   // touching a face
        {{3, 1, 1}, 0.99f, false}, //
        {{-1, 1, 1}, 1.0f, true},  // the other face
        {{3, 3, 1}, 1.5f, true},   // past an edge: sqrt(2) from it
        {{3, 3, 1}, 1.4f, false},  //
        {{3, 3, 3}, 1.74f, true},  // past a corner: sqrt(3) from it
        {{3, 3, 3}, 1.72f, false}, //
    };
    for (const auto& t : cases)
        EXPECT_EQ(xSphereHitsBox(t.centre, t.r, kCube2), t.hit)
            << t.centre.x << " " << t.centre.y << " " << t.r;
}

TEST(xCollideShapes, SphereAgainstBoxIntoARecord) {
    // At the very middle: nothing to measure a direction by.
    xSphere s = {{1, 1, 1}, 0.5f};
    xCollis c = request();
    EXPECT_EQ(xSphereHitsBox(&s, &kCube2, &c), 1u);
    EXPECT_EQ(c.flags & (XCOLLIS_HIT | XCOLLIS_INSIDE), XCOLLIS_HIT | XCOLLIS_INSIDE);
    EXPECT_EQ(c.dist, 0.0f);
    expectVec(c.depen, {0, 0, 0});
    expectVec(c.hdng, {0, 1, 0});
    expectVec(c.norm, {0, -1, 0});

    // Inside off the middle: depen is the unit vector toward the middle.
    s = {{1.5f, 1, 1}, 0.1f};
    c = request();
    EXPECT_EQ(xBoxHitsSphere(&kCube2, &s, &c), 1u);
    EXPECT_TRUE(c.flags & XCOLLIS_INSIDE);
    EXPECT_FLOAT_EQ(c.dist, 0.5f);
    expectVec(c.tohit, {0.5f, 0, 0});
    expectVec(c.depen, {-1, 0, 0});

    // Outside, overlapping by 0.5: tohit to the face, depen back out, hdng at the box.
    s = {{3, 1, 1}, 1.5f};
    c = request();
    EXPECT_EQ(xSphereHitsBox(&s, &kCube2, &c), 1u);
    EXPECT_FALSE(c.flags & XCOLLIS_INSIDE);
    EXPECT_FLOAT_EQ(c.dist, 1.0f);
    expectVec(c.tohit, {-1, 0, 0});
    expectVec(c.depen, {0.5f, 0, 0});
    expectVec(c.hdng, {-1, 0, 0});
    expectVec(c.norm, {1, 0, 0});

    // Only what is asked for is written.
    c = marked();
    c.flags = XCOLLIS_REQ_TOHIT;
    xSphereHitsBox(&s, &kCube2, &c);
    expectVec(c.tohit, {-1, 0, 0});
    expectVec(c.depen, {7, 7, 7});
    expectVec(c.norm, {7, 7, 7});

    // A miss clears the hit bit.
    s = {{5, 1, 1}, 1.0f};
    c = marked();
    EXPECT_EQ(xSphereHitsBox(&s, &kCube2, &c), 0u);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

TEST(xCollideShapes, SphereAgainstAScaledOrientedBoxAnswersInTheWorld) {
    // A unit box turned a quarter about y with its x row doubled: in the world it spans
    // z -1..1 and x -0.5..0.5 around (10, 0, 0).
    const xMat4x3 m = placed({0, 0, -2}, {0, 1, 0}, {1, 0, 0}, {10, 0, 0});
    xSphere s = {{10, 0, -1.4f}, 0.5f};
    xCollis c = request();
    ASSERT_EQ(xSphereHitsOBB_nu(&s, &kUnit, &m, &c), 1u);
    EXPECT_NEAR(c.dist, 0.4f, 1e-5f);
    expectVec(c.tohit, {0, 0, 0.4f});
    expectVec(c.depen, {0, 0, -0.1f});
    expectVec(c.hdng, {0, 0, 1});
    expectVec(c.norm, {0, 0, -1});

    s.center.z = -1.6f;
    EXPECT_EQ(xSphereHitsOBB_nu(&s, &kUnit, &m, &c), 0u);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
    // Across the unscaled axis the box keeps its size.
    s.center = {10.9f, 0, 0};
    EXPECT_EQ(xSphereHitsOBB_nu(&s, &kUnit, &m, &c), 1u);
    s.center = {11.1f, 0, 0};
    EXPECT_EQ(xSphereHitsOBB_nu(&s, &kUnit, &m, &c), 0u);
}

TEST(xCollideShapes, SphereAgainstDiscAndCylinderYesOrNo) {
    const xVec3 disc = {0, 0, 0};
    EXPECT_TRUE(xSphereHitsVCircle({1.0f, 0.5f, 0}, 0.5f, disc, 1.0f)); // tangent above the rim
    EXPECT_FALSE(xSphereHitsVCircle({1.01f, 0.5f, 0}, 0.5f, disc, 1.0f));
    EXPECT_TRUE(xSphereHitsVCircle({1.3f, 0.3f, 0}, 0.5f, disc, 1.0f)); // section 0.4
    EXPECT_FALSE(xSphereHitsVCircle({0, 0.6f, 0}, 0.5f, disc, 1.0f));

    // Radius 1 from y -2 up to the top at 0; a sphere of radius 0.5 whose section at the
    // nearer end face is 0.4899 when its centre is 0.1 beyond it.
    const xVec3 top = {0, 0, 0};
    const struct {
        xVec3 centre;
        bool hit;
    } cases[] = {
        {{1.48f, 0.1f, 0}, true},    {{1.495f, 0.1f, 0}, false}, {{1.48f, -2.1f, 0}, true},
        {{1.495f, -2.1f, 0}, false}, {{1.495f, -1, 0}, true},    {{0, 0.6f, 0}, false},
        {{0, -2.6f, 0}, false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(xSphereHitsVCylinder(t.centre, 0.5f, top, 1.0f, 2.0f), t.hit)
            << t.centre.x << " " << t.centre.y;
}

TEST(xCollideShapes, SphereAndCylinderIntoARecord) {
    // Radius 1 from y -1 to 1.
    const xCylinder cyl = {{0, 0, 0}, 1.0f, 1.0f};
    const xSphere s = {{0, 0.5f, 1.2f}, 0.5f};
    xCollis c = request();
    ASSERT_EQ(xSphereHitsVCylinder(&s, &cyl, &c), 1u);
    expectVec(c.norm, {0, 0, 1});
    EXPECT_NEAR(c.dist, 0.3f, 1e-6f);
    expectVec(c.tohit, {0, 0, -0.2f});
    expectVec(c.depen, {0, 0, -0.3f});

    c = request();
    ASSERT_EQ(xCylinderHitsSphere(&cyl, &s, &c), 1u);
    expectVec(c.norm, {0, 0, -1});
    EXPECT_NEAR(c.dist, 0.3f, 1e-6f);
    expectVec(c.tohit, {0, 0, 0.7f});
    expectVec(c.depen, {0, 0, 0.3f});

    // Above the top the sphere's section there counts: 0.4 at 0.3 above it.
    xSphere above = {{1.35f, 1.3f, 0}, 0.5f};
    c = request(XCOLLIS_REQ_DIST);
    ASSERT_EQ(xSphereHitsVCylinder(&above, &cyl, &c), 1u);
    EXPECT_NEAR(c.dist, 0.05f, 1e-5f);

    // Misses leave the record as it was, hit bit included.
    for (const xSphere& far : {xSphere{{1.45f, 1.3f, 0}, 0.5f}, xSphere{{0, 1.6f, 0}, 0.5f},
                               xSphere{{1.6f, 0, 0}, 0.5f}}) {
        const xCollis before = marked();
        c = before;
        EXPECT_EQ(xSphereHitsVCylinder(&far, &cyl, &c), 0u);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof(c)), 0);
        EXPECT_EQ(xCylinderHitsSphere(&cyl, &far, &c), 0u);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof(c)), 0);
    }
}

TEST(xCollideShapes, SphereAgainstConeFrustum) {
    // Along z from radius 1 at the origin to radius 2 at z = 4.
    const xVec3 A = {0, 0, 0};
    const xVec3 B = {0, 0, 4};
    const struct {
        xVec3 centre;
        float r;
        bool hit;
    } cases[] = {
        {{0, 0, 2}, 0.1f, true},          // on the axis
        {{1.4f, 0, 2}, 0.0f, true},       // within the radius at its height (1.5)
        {{0.94f, 0, -0.2f}, 0.2f, true},  // before A: the radius there is 0.95
        {{0.97f, 0, -0.2f}, 0.2f, false}, // beyond it, though within rA
        {{0, 0, 4.5f}, 0.4f, false},      // past B
        {{0, 0, -0.5f}, 0.4f, false},     // before A
        {{2.5f, 0, 2}, 1.0f, true},       // reaching the side (0.970 away)
        {{2.5f, 0, 2}, 0.9f, false},      //
        {{0, 2.5f, 2}, 1.0f, true},       // the same all round
    };
    for (const auto& t : cases)
        EXPECT_EQ(xSphereHitsCone(t.centre, t.r, A, 1.0f, B, 2.0f), t.hit)
            << t.centre.x << " " << t.centre.y << " " << t.centre.z << " " << t.r;
    // A frustum of no length holds nothing.
    EXPECT_FALSE(xSphereHitsCone({0, 0, 0}, 1.0f, A, 1.0f, A, 2.0f));
}

TEST(xCollideShapes, TwoOrientedBoxes) {
    const float k = std::sqrt(0.5f);
    const xVec3 X = {1, 0, 0}, Y = {0, 1, 0}, Z = {0, 0, 1};
    const xMat4x3 at0 = g_I3;
    const struct {
        xMat4x3 mb;
        bool hit;
    } cases[] = {
        {g_I3, true},                                             // the same box
        {placed(X, Y, Z, {1, 0, 0}), true},                       // face to face
        {placed(X, Y, Z, {0, 1, 0}), true},                       //
        {placed(X, Y, Z, {1.01f, 0, 0}), false},                  //
        {placed(X, Y, Z, {1, 1, 1}), true},                       // corner to corner
        {placed({k, 0, -k}, Y, {k, 0, k}, {1.20f, 0, 0}), true},  // turned 45: reach 1.2071
        {placed({k, 0, -k}, Y, {k, 0, k}, {1.22f, 0, 0}), false}, //
        {placed({2, 0, 0}, Y, Z, {1.49f, 0, 0}), true},           // x doubled
        {placed({2, 0, 0}, Y, Z, {1.51f, 0, 0}), false},          //
        {placed({0, 0, -2}, Y, {1, 0, 0}, {0, 0, 1.49f}), true},  // doubled and turned
        {placed({0, 0, -2}, Y, {1, 0, 0}, {1.49f, 0, 0}), false}, //
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(Mgc_BoxBoxTest(&kUnit, &at0, &kUnit, &cases[i].mb) != 0, cases[i].hit) << i;
        EXPECT_EQ(xOBBHitsOBB(kUnit, cases[i].mb, kUnit, at0), cases[i].hit) << i;
    }

    // Edge against edge: a cube turned 45 degrees about z meets one turned 45 degrees about
    // y with a leading edge each; between 1.414 and 1.914 apart only the axis square to both
    // edges (x) separates them.
    const xMat4x3 ma = placed({k, k, 0}, {-k, k, 0}, Z, g_O3);
    const xMat4x3 nearB = placed({k, 0, -k}, Y, {k, 0, k}, {1.40f, 0, 0});
    const xMat4x3 farB = placed({k, 0, -k}, Y, {k, 0, k}, {1.50f, 0, 0});
    EXPECT_NE(Mgc_BoxBoxTest(&kUnit, &ma, &kUnit, &nearB), 0);
    EXPECT_EQ(Mgc_BoxBoxTest(&kUnit, &ma, &kUnit, &farB), 0);

    // A world box against an oriented one: the hit bit only.
    const xBox world = {{1.5f, 0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}};
    xCollis c = marked();
    c.flags &= ~XCOLLIS_HIT;
    EXPECT_EQ(xBoxHitsObb(&world, &kUnit, &at0, &c), 1u);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.dist, 99.0f);
    const xMat4x3 away = placed(X, Y, Z, {-0.2f, 0, 0});
    EXPECT_EQ(xBoxHitsObb(&world, &kUnit, &away, &c), 0u);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}
