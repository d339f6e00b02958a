#include "core/collision/xBound.h"

#include "core/collision/xCollide.h"

#include <gtest/gtest.h>

namespace {

xBound boxBound(const xVec3& lower, const xVec3& upper) {
    xBound b = {};
    b.type = XBOUND_TYPE_BOX;
    b.box.box = {upper, lower};
    xBoundUpdate(&b);
    return b;
}

xBound sphereBound(const xVec3& c, float r) {
    xBound b = {};
    b.type = XBOUND_TYPE_SPHERE;
    b.sph = {c, r};
    return b;
}

xCollis fresh() {
    xCollis c = {};
    c.flags = XCOLLIS_REQ_DIST;
    c.dist = 99.0f;
    return c;
}

} // namespace

TEST(xBound, RayAgainstABoxBound) {
    const xBound b = boxBound({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const xRay3 ray = {{-1.0f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xCollis c = fresh();
    xRayHitsBound(&ray, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(ray.max_t, 0.0f) << "the caller's ray is left as it was";

    // From inside the box the distance is where the ray leaves it.
    const xRay3 inside = {{0.5f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    xRayHitsBound(&inside, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 1.0f / 6.0f, 1e-6f);

    // Too short: the hit bit is cleared and the distance left alone.
    const xRay3 shortRay = {{-1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    c.flags |= XCOLLIS_HIT;
    xRayHitsBound(&shortRay, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.dist, 99.0f);
}

TEST(xBound, RayAgainstASphereBound) {
    const xBound b = sphereBound({0.0f, 5.0f, 0.0f}, 1.0f);
    const xRay3 down = {
        {0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.0f, 20.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    xCollis c = fresh();
    xRayHitsBound(&down, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 4.0f, 1e-5f);
    const xRay3 beside = {
        {3.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.0f, 20.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    c = fresh();
    xRayHitsBound(&beside, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

TEST(xBound, RayAgainstAScaledOrientedBox) {
    // A unit box turned a quarter about y, scaled by 2 and moved to x = 10: it spans x 10..12
    // and z -2..0 in the world.
    xMat4x3 m = {};
    m.right = {0.0f, 0.0f, -2.0f};
    m.up = {0.0f, 2.0f, 0.0f};
    m.at = {2.0f, 0.0f, 0.0f};
    m.pos = {10.0f, 0.0f, 0.0f};
    xBound b = {};
    b.type = XBOUND_TYPE_OBB;
    b.box.box = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    b.mat = &m;
    xBoundUpdate(&b);
    const xRay3 ray = {{0.0f, 1.0f, -1.0f}, {20.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xCollis c = fresh();
    xRayHitsBound(&ray, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 0.5f, 1e-5f);
    const xRay3 above = {{0.0f, 2.5f, -1.0f}, {20.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    xRayHitsBound(&above, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}
