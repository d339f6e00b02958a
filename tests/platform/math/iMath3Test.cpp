#include "platform/math/iMath3.h"

#include "core/math/xMath3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const xBox kUnit = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

void expectVec(const xVec3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// A record whose every field holds a marker, so a test sees which fields were written.
xIsect marked() {
    xIsect r;
    r.flags = 0;
    r.penetration = 77.0f;
    r.containment = 77.0f;
    r.overlap = 77.0f;
    r.point = {77.0f, 77.0f, 77.0f};
    r.vector = {77.0f, 77.0f, 77.0f};
    r.distance = 77.0f;
    return r;
}

} // namespace

TEST(iMath3, BoxAgainstSphereOutsideOnOneAxis) {
    xSphere s = {{2.0f, 0.5f, 0.5f}, 0.5f};
    xIsect r = marked();
    iBoxIsectSphere(&kUnit, &s, &r);
    EXPECT_EQ(r.penetration, 1.0f);
    // Nothing else is written for a separated sphere.
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.containment, 77.0f);
    EXPECT_EQ(r.distance, 77.0f);
}

TEST(iMath3, BoxAgainstSphereCrossingAFace) {
    xSphere s = {{1.3f, 0.5f, 0.5f}, 0.5f};
    xIsect r = marked();
    iBoxIsectSphere(&kUnit, &s, &r);
    EXPECT_EQ(r.flags & 0xFFF, 0x334u); // zones 4, 3, 3
    EXPECT_EQ((r.flags >> 24) & 0x1F, 22u);
    EXPECT_EQ(r.flags & 0xE0000000u, 0x20000000u); // a face
    expectVec(r.vector, -0.3f, 0.0f, 0.0f);
    EXPECT_NEAR(r.distance, 0.3f, 1e-5f);
    EXPECT_NEAR(r.penetration, -0.2f, 1e-5f);
    EXPECT_EQ(r.containment, 1.0f);
}

TEST(iMath3, BoxAgainstSphereAtTheCentre) {
    xSphere s = {{0.5f, 0.5f, 0.5f}, 0.5f};
    xIsect r = marked();
    iBoxIsectSphere(&kUnit, &s, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_EQ(r.containment, -1.0f);
    EXPECT_EQ(r.distance, 0.0f);
    expectVec(r.vector, 0.0f, 0.0f, 0.0f);
    // A centre on the surface counts as inside.
    s.center = {1.0f, 0.2f, 0.5f};
    iBoxIsectSphere(&kUnit, &s, &r);
    EXPECT_EQ(r.containment, -1.0f);
    expectVec(r.vector, 0.5f, -0.3f, 0.0f);
}

TEST(iMath3, PointDistanceRegionsAndClasses) {
    const struct {
        xVec3 p;
        uint32_t region;
        uint32_t cls;
        xVec3 to;
    } cases[] = {
        {{-1.0f, -2.0f, -3.0f}, 0, 0x80000000u, {1.0f, 2.0f, 3.0f}}, // corner
        {{2.0f, 3.0f, 0.5f}, 25, 0x40000000u, {-1.0f, -2.0f, 0.0f}}, // edge
        {{0.5f, 0.5f, -4.0f}, 12, 0x20000000u, {0.0f, 0.0f, 4.0f}},  // face
        {{0.5f, 1.0f, 1.5f}, 14, 0x20000000u, {0.0f, 0.0f, -0.5f}},  // faces are between
    };
    for (const auto& c : cases) {
        xIsect r = marked();
        r.flags = 0x00000ABCu | 0x1F000000u;
        iBoxVecDist(&kUnit, &c.p, &r);
        EXPECT_EQ(r.flags & 0xFFF, 0xABCu) << "other bits are kept";
        EXPECT_EQ((r.flags >> 24) & 0x1F, c.region);
        EXPECT_EQ(r.flags & 0xE0000000u, c.cls);
        expectVec(r.vector, c.to.x, c.to.y, c.to.z);
        EXPECT_NEAR(r.distance, std::sqrt(c.to.x * c.to.x + c.to.y * c.to.y + c.to.z * c.to.z),
                    1e-5f);
    }
}

TEST(iMath3, RayEntersTheBoxAndGetsItsDefaults) {
    xRay3 ray = {{-1.0f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 55.0f, 55.0f, 0};
    xIsect r = marked();
    iBoxIsectRay(&kUnit, &ray, &r);
    EXPECT_EQ(ray.min_t, 0.0f);
    EXPECT_EQ(ray.max_t, 1.0f);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_EQ(r.containment, 1.0f);
    EXPECT_NEAR(r.distance, 1.0f / 3.0f, 1e-6f);
}

TEST(iMath3, RayFromInsideTheBoxGivesTheExit) {
    xRay3 ray = {{0.5f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xIsect r = marked();
    iBoxIsectRay(&kUnit, &ray, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_EQ(r.containment, -1.0f);
    EXPECT_NEAR(r.distance, 1.0f / 6.0f, 1e-6f);
}

TEST(iMath3, RayRangeDecidesTheVerdict) {
    const struct {
        xVec3 origin;
        xVec3 dir;
        float min, max;
        uint32_t flags;
        float pen, cont;
    } cases[] = {
        // Parallel to the y faces, outside their slab: a miss.
        {{-1.0f, 1.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0, 0, 0, 1.0f, 1.0f},
        // Parallel, inside the slab: that axis does not clip.
        {{-1.0f, 0.2f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0, 0, 0, -1.0f, 1.0f},
        // Too short to reach the box.
        {{-1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}, 0, 0, 0, 1.0f, 1.0f},
        // Long enough once the maximum is given.
        {{-1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}, 0, 4.0f, XRAY3_USE_MAX, -1.0f, 1.0f},
        // The box lies behind the ray.
        {{3.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, 0, 0, 0, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        xRay3 ray = {c.origin, c.dir, c.min, c.max, c.flags};
        xIsect r = marked();
        iBoxIsectRay(&kUnit, &ray, &r);
        EXPECT_EQ(r.penetration, c.pen) << c.origin.x << " " << c.origin.y << " " << c.dir.x;
        EXPECT_EQ(r.containment, c.cont);
    }
    // A given maximum is kept.
    xRay3 ray = {{-1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}, 0.0f, 4.0f, XRAY3_USE_MAX};
    xIsect r = marked();
    iBoxIsectRay(&kUnit, &ray, &r);
    EXPECT_EQ(ray.max_t, 4.0f);
    EXPECT_NEAR(r.distance, 2.0f, 1e-6f);
}

TEST(iMath3, RayAgainstSphere) {
    xSphere s = {{0.0f, 0.0f, 0.0f}, 1.0f};
    // From outside: hits at the entry; vector is origin - centre.
    xRay3 ray = {{-3.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xIsect r = marked();
    iSphereIsectRay(&s, &ray, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_EQ(r.containment, 1.0f);
    EXPECT_NEAR(r.distance, 0.5f, 1e-6f);
    expectVec(r.vector, -3.0f, 0.0f, 0.0f);
    EXPECT_EQ(ray.max_t, 1.0f);
    // From the centre: the exit.
    ray = {{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    iSphereIsectRay(&s, &ray, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_EQ(r.containment, -1.0f);
    EXPECT_NEAR(r.distance, 0.25f, 1e-6f);
    // Passing beside it: no root.
    ray = {{-3.0f, 2.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    iSphereIsectRay(&s, &ray, &r);
    EXPECT_EQ(r.penetration, 1.0f);
    EXPECT_EQ(r.containment, 1.0f);
    // Grazing it: the one root within the range hits.
    ray = {{-3.0f, 1.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    iSphereIsectRay(&s, &ray, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    EXPECT_NEAR(r.distance, 0.75f, 1e-6f);
    // Sphere behind the ray.
    ray = {{3.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    iSphereIsectRay(&s, &ray, &r);
    EXPECT_EQ(r.penetration, 1.0f);
}

TEST(iMath3, SphereAroundTwoSpheres) {
    xSphere a = {{0.0f, 0.0f, 0.0f}, 2.0f};
    xSphere b = {{1.5f, 0.0f, 0.0f}, 1.0f};
    xSphere o;
    iSphereBoundSphere(&o, &a, &b);
    expectVec(o.center, 0.25f, 0.0f, 0.0f);
    EXPECT_NEAR(o.r, 2.25f, 1e-6f);
    // Into one of its inputs.
    iSphereBoundSphere(&a, &a, &b);
    expectVec(a.center, 0.25f, 0.0f, 0.0f);
    EXPECT_NEAR(a.r, 2.25f, 1e-6f);
    a = {{0.0f, 0.0f, 0.0f}, 2.0f};
    iSphereBoundSphere(&b, &a, &b);
    expectVec(b.center, 0.25f, 0.0f, 0.0f);
    EXPECT_NEAR(b.r, 2.25f, 1e-6f);
    // One inside the other gives the outer one, whichever comes first.
    xSphere small = {{0.5f, 0.0f, 0.0f}, 0.5f};
    iSphereBoundSphere(&o, &a, &small);
    EXPECT_EQ(o.r, 2.0f);
    iSphereBoundSphere(&o, &small, &a);
    EXPECT_EQ(o.r, 2.0f);
    expectVec(o.center, 0.0f, 0.0f, 0.0f);
}

TEST(iMath3, GrowingSpheresAndBoxes) {
    xSphere s;
    const xVec3 origin = {1.0f, 2.0f, 3.0f};
    iSphereInitBoundVec(&s, &origin);
    EXPECT_EQ(s.r, 0.00001f);
    expectVec(s.center, 1.0f, 2.0f, 3.0f);
    s = {{0.0f, 0.0f, 0.0f}, 1.0f};
    const xVec3 far = {3.0f, 0.0f, 0.0f};
    iSphereBoundVec(&s, &s, &far);
    expectVec(s.center, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(s.r, 2.0f, 1e-6f);
    const xVec3 near = {1.5f, 0.5f, 0.0f};
    iSphereBoundVec(&s, &s, &near);
    EXPECT_NEAR(s.r, 2.0f, 1e-6f);

    xBox b;
    iBoxInitBoundVec(&b, &origin);
    expectVec(b.upper, 1.0f, 2.0f, 3.0f);
    expectVec(b.lower, 1.0f, 2.0f, 3.0f);
    const xVec3 p = {-1.0f, 5.0f, 3.0f};
    iBoxBoundVec(&b, &b, &p);
    expectVec(b.upper, 1.0f, 5.0f, 3.0f);
    expectVec(b.lower, -1.0f, 2.0f, 3.0f);
}

TEST(iMath3, SphereAroundAScaledOrientedBox) {
    xMat4x3 m = {};
    m.right = {2.0f, 0.0f, 0.0f};
    m.up = {0.0f, 0.0f, 2.0f};
    m.at = {0.0f, -2.0f, 0.0f};
    m.pos = {10.0f, 0.0f, 0.0f};
    const xBox box = {{1.0f, 2.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}};
    xSphere s;
    iSphereInitBoundOBB(&s, &box, &m);
    expectVec(s.center, 10.0f, -2.0f, 2.0f);
    EXPECT_NEAR(s.r, 2.0f * std::sqrt(3.0f), 1e-5f);
}

TEST(iMath3, PointTests) {
    const xCylinder cyl = {{0.0f, 1.0f, 0.0f}, 1.0f, 0.5f};
    const struct {
        xVec3 p;
        float pen;
    } cylCases[] = {
        {{0.0f, 1.5f, 0.0f}, -1.0f}, // top face
        {{0.0f, 0.5f, 0.0f}, -1.0f}, // bottom face
        {{1.0f, 1.0f, 0.0f}, -1.0f}, // mantle
        {{0.0f, 1.6f, 0.0f}, 1.0f},  {{0.8f, 1.0f, 0.8f}, 1.0f},
    };
    for (const auto& c : cylCases) {
        xIsect r = marked();
        iCylinderIsectVec(&cyl, &c.p, &r);
        EXPECT_EQ(r.penetration, c.pen) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
    xIsect r = marked();
    const xVec3 face = {1.0f, 0.0f, 0.5f};
    iBoxIsectVec(&kUnit, &face, &r);
    EXPECT_EQ(r.penetration, -1.0f);
    const xVec3 out = {1.01f, 0.0f, 0.5f};
    iBoxIsectVec(&kUnit, &out, &r);
    EXPECT_EQ(r.penetration, 1.0f);

    const xSphere a = {{0.0f, 0.0f, 0.0f}, 1.0f};
    const xVec3 v = {0.0f, 3.0f, 4.0f};
    iSphereIsectVec(&a, &v, &r);
    expectVec(r.vector, 0.0f, 3.0f, 4.0f);
    EXPECT_NEAR(r.distance, 5.0f, 1e-5f);
    EXPECT_NEAR(r.penetration, 4.0f, 1e-5f);
    const xSphere b = {{0.0f, 3.0f, 4.0f}, 2.0f};
    iSphereIsectSphere(&a, &b, &r);
    EXPECT_NEAR(r.penetration, 2.0f, 1e-5f);
    EXPECT_NEAR(r.containment, 4.0f, 1e-5f);
}

TEST(iMath3, TrigWrappersRoundTheDoubleResults) {
    EXPECT_EQ(itan(0.5f), static_cast<float>(std::tan(0.5)));
    EXPECT_EQ(isin(1.0f), static_cast<float>(std::sin(1.0)));
    EXPECT_EQ(icos(1.0f), static_cast<float>(std::cos(1.0)));
}
