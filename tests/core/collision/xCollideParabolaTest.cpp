// Parabolas against the level: the first time in a window at which a throw meets a level
// triangle, and moving the throw's time origin.
#include "core/collision/xCollide.h"
#include "collideFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// A flat triangle at height y with corners (x0, z0), (x0, z1), (x1, z0), facing up (or down
// with `down`).
collTreeTriangle flat(float x0, float z0, float x1, float z1, float y, uint16_t material,
                      bool down = false) {
    if (down)
        return treeTri({x0, y, z0}, {x1, y, z0}, {x0, y, z1}, material);
    return treeTri({x0, y, z0}, {x0, y, z1}, {x1, y, z0}, material);
}

xParabola throwFrom(xVec3 pos, xVec3 vel, float gravity, float t0, float t1) {
    return {pos, vel, gravity, t0, t1};
}

xCollis fresh() {
    xCollis c = {};
    c.flags = XCOLLIS_REQ_NORM | XCOLLIS_REQ_DIST;
    return c;
}

} // namespace

TEST(xCollideParabola, AnEmptyWindowTestsNothingAndLeavesTheRecord) {
    testLevel level;
    level.add({flat(-5, -5, 10, 10, 0, 1)});
    xParabola p = throwFrom({0, 1, 0}, {0, 5, 0}, 10, 0.5f, 0.5f);
    xCollis c = {};
    c.flags = XCOLLIS_HIT | XCOLLIS_REQ_NORM;
    c.dist = 5.0f;
    c.oid = 77;
    EXPECT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 0u);
    EXPECT_EQ(c.flags, uint32_t(XCOLLIS_HIT | XCOLLIS_REQ_NORM));
    EXPECT_EQ(c.dist, 5.0f);
    EXPECT_EQ(c.oid, 77u);
    p.minTime = 1.0f; // inverted
    EXPECT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 0u);
    EXPECT_EQ(c.dist, 5.0f);

    // A window that misses everything clears the whole word and starts dist at 1e38.
    p = throwFrom({0, 1, 0}, {0, 5, 0}, 10, 0.0f, 0.5f);
    EXPECT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 0u);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(c.dist, 1e38f);
}

TEST(xCollideParabola, AVerticalThrowLandsWhereItsHeightReachesTheFloor) {
    testLevel level;
    const int slot = level.add({flat(-5, -5, 6, 6, 0, 3)});
    // Up at 5 from 1 high under gravity 10: 1 + 5t - 5t^2 = 0 at t = (5 + sqrt(45)) / 10.
    xParabola p = throwFrom({0, 1, 0}, {0, 5, 0}, 10, 0.0f, 2.0f);
    xCollis c = fresh();
    ASSERT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 1u);
    EXPECT_NEAR(c.dist, (5.0f + std::sqrt(45.0f)) / 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c.norm.y, 1.0f);
    EXPECT_EQ(c.oid, level.surface(slot, 3));
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
}

TEST(xCollideParabola, CornersOnTheArcsPlaneCountAsBehindIt) {
    // A throw along +x in the plane z = 0, landing at x = 1.68 on the edge z = 0 that both
    // triangles share; one reaches to z = 10, the other to z = -10.
    const xParabola p = throwFrom({0, 1, 0}, {2, 3, 0}, 10, 0.0f, 2.0f);
    const float landing = (3.0f + std::sqrt(29.0f)) / 10.0f;
    {
        testLevel ahead;
        ahead.add({treeTri({0, 0, 0}, {0, 0, 10}, {10, 0, 0}, 1)});
        xParabola q = p;
        xCollis c = fresh();
        ASSERT_EQ(xParabolaHitsEnv(&q, &ahead.env, &c), 1u);
        EXPECT_NEAR(c.dist, landing, 1e-5f);
    }
    {
        testLevel behind;
        behind.add({treeTri({0, 0, 0}, {10, 0, 0}, {0, 0, -10}, 1)});
        xParabola q = p;
        xCollis c = fresh();
        EXPECT_EQ(xParabolaHitsEnv(&q, &behind.env, &c), 0u);
    }
    {
        // A wall standing in the plane itself, across the path.
        testLevel wall;
        wall.add({treeTri({1, -5, 0}, {3, -5, 0}, {2, 5, 0}, 1)});
        xParabola q = p;
        xCollis c = fresh();
        EXPECT_EQ(xParabolaHitsEnv(&q, &wall.env, &c), 0u);
    }
}

TEST(xCollideParabola, TheWindowHoldsItsStartButNotItsEnd) {
    testLevel level;
    level.add({flat(-5, -5, 10, 10, 0, 1)});
    // Without gravity: a straight line down to the floor at t = 1.
    const struct {
        float t0, t1;
        uint32_t hit;
    } rows[] = {{0.0f, 1.0f, 0}, {1.0f, 2.0f, 1}, {0.0f, 1.5f, 1}, {1.0001f, 3.0f, 0}};
    for (const auto& r : rows) {
        xParabola p = throwFrom({0, 1, 0}, {1, -1, 0}, 0.0f, r.t0, r.t1);
        xCollis c = fresh();
        EXPECT_EQ(xParabolaHitsEnv(&p, &level.env, &c), r.hit) << r.t0 << " " << r.t1;
        if (r.hit) {
            EXPECT_EQ(c.dist, 1.0f);
        }
    }
}

TEST(xCollideParabola, TheFirstOfTwoTrianglesCrossedWinsInEitherOrder) {
    // Straight down at 1 a second: through y = 0.7 (facing up) at 0.3 and y = 0.4 (facing
    // down) at 0.6.
    const collTreeTriangle first = flat(-5, -5, 10, 10, 0.7f, 1);
    const collTreeTriangle second = flat(-5, -5, 10, 10, 0.4f, 2, true);
    for (bool reversed : {false, true}) {
        testLevel level;
        const int slot = level.add(reversed ? std::vector<collTreeTriangle>{second, first}
                                            : std::vector<collTreeTriangle>{first, second});
        xParabola p = throwFrom({0.5f, 1, 0.5f}, {0, -1, 0}, 0.0f, 0.0f, 1.0f);
        xCollis c = fresh();
        ASSERT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 1u) << reversed;
        EXPECT_NEAR(c.dist, 0.3f, 1e-6f) << reversed;
        EXPECT_FLOAT_EQ(c.norm.y, 1.0f) << reversed;
        EXPECT_EQ(c.oid, level.surface(slot, 1)) << reversed;
    }
    // Under gravity, across two pieces: the nearer time wins whichever piece holds it.
    testLevel level;
    level.add({flat(-5, -5, 10, 10, 0.4f, 2, true)});
    const int upper = level.add({flat(-5, -5, 10, 10, 0.7f, 1)});
    xParabola p = throwFrom({0.5f, 1, 0.5f}, {0, 0, 0}, 2.0f, 0.0f, 1.0f);
    xCollis c = fresh();
    ASSERT_EQ(xParabolaHitsEnv(&p, &level.env, &c), 1u);
    EXPECT_NEAR(c.dist, std::sqrt(0.3f), 1e-5f); // 1 - t^2 = 0.7
    EXPECT_EQ(c.oid, level.surface(upper, 1));
}

TEST(xCollideParabola, RecentringMakesTheOldPointAtTTheNewStart) {
    xParabola p = throwFrom({1, 2, 3}, {4, 5, 6}, 10, 0.5f, 2.0f);
    xParabolaRecenter(&p, 0.7f);
    // p(0.7) = (1 + 2.8, 2 + 3.5 - 2.45, 3 + 4.2), v(0.7) = (4, 5 - 7, 6).
    EXPECT_FLOAT_EQ(p.initPos.x, 3.8f);
    EXPECT_FLOAT_EQ(p.initPos.y, 3.05f);
    EXPECT_FLOAT_EQ(p.initPos.z, 7.2f);
    EXPECT_FLOAT_EQ(p.initVel.x, 4.0f);
    EXPECT_FLOAT_EQ(p.initVel.y, -2.0f);
    EXPECT_FLOAT_EQ(p.initVel.z, 6.0f);
    EXPECT_FLOAT_EQ(p.gravity, 10.0f);
    EXPECT_FLOAT_EQ(p.minTime, -0.2f);
    EXPECT_FLOAT_EQ(p.maxTime, 1.3f);
    // The new arc at 0.4 is the old one at 1.1: (5.4, 1.45, 9.6) by the old formula.
    const float s = 0.4f;
    EXPECT_NEAR(p.initPos.y + p.initVel.y * s - 0.5f * p.gravity * s * s, 1.45f, 1e-5f);
}
