// The static sphere tests against the level geometry and model triangles: the contact
// measure, the single record, the six direction slots and the three floor-and-wall slots.
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "collideFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

xVec3 dirAt(float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return {std::cos(a), 0.0f, std::sin(a)};
}

// A wall whose face looks at the origin from `d` away in the horizontal direction `degrees`.
collTreeTriangle wall(float degrees, float d, uint16_t material) {
    const xVec3 h = dirAt(degrees);
    return planeTri(h * d, -h, material);
}
collTreeTriangle floorAt(float y, uint16_t material, uint8_t flags = 0x04) {
    return planeTri({0, y, 0}, {0, 1, 0}, material, flags);
}
collTreeTriangle ceilingAt(float y, uint16_t material) {
    return planeTri({0, y, 0}, {0, -1, 0}, material);
}

xCollis fresh(uint32_t flags) {
    xCollis c = {};
    c.flags = flags;
    c.dist = 1e38f;
    return c;
}

} // namespace

TEST(xCollideSphere, ProperSphereIsectTriMeasuresToTheFaceOrTheNearestEdgePoint) {
    RwV3d v[3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}};
    RpCollisionTriangle tri = {};
    tri.normal = {0, 1, 0};
    tri.point = v[0];
    tri.vertices[0] = &v[0];
    tri.vertices[1] = &v[1];
    tri.vertices[2] = &v[2];
    const float inf = INFINITY;
    const struct {
        xVec3 centre;
        float start;
        float dist;
        xVec3 tohit;
    } cases[] = {
        {{1, 0.5f, 1}, 1e38f, 0.5f, {0, -0.5f, 0}},                     // over the face: |s|
        {{-0.3f, 0.4f, 1}, 1e38f, 0.5f, {0.3f, -0.4f, 0}},              // beside an edge
        {{-0.3f, 0.4f, -0.3f}, 1e38f, 0.5830952f, {0.3f, -0.4f, 0.3f}}, // past a corner
        {{-3, 0.4f, 1}, 1e38f, inf, {0, -0.4f, 0}},    // nothing within r: the perpendicular
        {{-0.3f, 0.4f, 1}, 0.4f, 0.4f, {0, -0.4f, 0}}, // nearer start than the edge point
    };
    for (const auto& t : cases) {
        xVec3 tohit = {9, 9, 9};
        float dist = t.start;
        properSphereIsectTri(&t.centre, 1.0f, &tohit, &dist, &tri);
        if (std::isinf(t.dist))
            EXPECT_TRUE(std::isinf(dist)) << t.centre.x;
        else
            EXPECT_NEAR(dist, t.dist, 1e-5f) << t.centre.x;
        expectVec(tohit, t.tohit);
    }
}

TEST(xCollideSphere, TheSingleRecordTakesTheNearestTriangleStrictlyWithinTheRadius) {
    testLevel level;
    const int slot = level.add({floorAt(0, 1), wall(0, 0.6f, 2), wall(180, 0.6f, 3)});
    // A triangle touching the sphere in a piece whose box lies elsewhere is never asked for.
    const xBox away = {{50, 1, 1}, {40, -1, -1}};
    level.add({wall(90, 0.2f, 4)}, &away);
    const xSphere s = {{0, 0.8f, 0}, 1.0f};

    xCollis c = fresh(0x1F00);
    c.optr = reinterpret_cast<xEnt*>(&level);
    ASSERT_EQ(xSphereHitsEnv(&s, &level.env, &c), 1u);
    // The two walls are equally near; the first reported stays.
    EXPECT_NEAR(c.dist, 0.6f, 1e-6f);
    EXPECT_EQ(c.oid, level.surface(slot, 2));
    EXPECT_EQ(c.tri.index, 1u);
    expectVec(c.norm, {-1, 0, 0});
    expectVec(c.tohit, {0.6f, 0, 0});
    expectVec(c.depen, {0.6f * (1.0f - 1.0f / 0.6f - 0.00001f), 0, 0});
    expectVec(c.hdng, {1, 0, 0});
    EXPECT_EQ(c.optr, nullptr);
    EXPECT_EQ(c.mptr, nullptr);

    // All flags 0: the first triangle reported answers, nothing is measured.
    c = {};
    c.oid = 77;
    EXPECT_EQ(xSphereHitsEnv(&s, &level.env, &c), 1u);
    EXPECT_EQ(c.flags, uint32_t(XCOLLIS_HIT));
    EXPECT_EQ(c.dist, 1e38f);
    EXPECT_EQ(c.oid, 77u);

    // Nothing near: the hit bit is cleared.
    const xSphere far = {{0, 5, 0}, 1.0f};
    c = fresh(0x100 | XCOLLIS_HIT);
    EXPECT_EQ(xSphereHitsEnv(&far, &level.env, &c), 0u);
    EXPECT_EQ(c.dist, 1e38f);
}

TEST(xCollideSphere, ATriangleAtExactlyTheRadiusCountsForTheSlotTestsOnly) {
    testLevel level;
    const int slot = level.add({floorAt(0, 5)});
    const xSphere s = {{0, 1, 0}, 1.0f};

    xCollis one = fresh(0x100);
    EXPECT_EQ(xSphereHitsEnv(&s, &level.env, &one), 0u);

    xCollis three[3] = {fresh(0x100), fresh(0x100), fresh(0x100)};
    ASSERT_EQ(xSphereHitsEnv3(&s, &level.env, three, 3, 0.7853982f), 1u);
    EXPECT_EQ(three[0].dist, 1.0f);
    EXPECT_EQ(three[0].oid, level.surface(slot, 5));

    xCollis six[6] = {fresh(0), fresh(0), fresh(0), fresh(0), fresh(0), fresh(0)};
    ASSERT_EQ(xSphereHitsEnv4(&s, &level.env, &g_I3, six), 1);
    EXPECT_TRUE(six[XCOLLIS_SLOT_FLOOR].flags & XCOLLIS_HIT);
    EXPECT_EQ(six[XCOLLIS_SLOT_FLOOR].dist, 1.0f);
}

TEST(xCollideSphere, SixSlotsKeepTheNearerUnlessAlmostEqualAndLessUpright) {
    const xVec3 centre = {0, 1, 0};
    const xVec3 flat = {0, 1, 0};
    const xVec3 tilted = unitOf({0.1f, 1, 0});
    const struct {
        xVec3 n1;
        float d1;
        xVec3 n2;
        float d2;
        uint16_t kept;
    } cases[] = {
        {flat, 1.0f, tilted, 1.0005f, 2}, // within 0.001 and less upright: replaces
        {tilted, 1.0f, flat, 1.0005f, 1}, // within 0.001 but more upright: stays out
        {flat, 1.0f, tilted, 1.002f, 1},  // 0.002 farther: the nearer stays
        {flat, 1.002f, tilted, 1.0f, 2},  // nearer: replaces whatever its normal
    };
    for (const auto& t : cases) {
        testLevel level;
        const int slot = level.add(
            {planeTri(centre - t.n1 * t.d1, t.n1, 1), planeTri(centre - t.n2 * t.d2, t.n2, 2)});
        xCollis six[6] = {fresh(0), fresh(0), fresh(0), fresh(0), fresh(0), fresh(0)};
        const xSphere s = {centre, 1.1f};
        ASSERT_EQ(xSphereHitsEnv4(&s, &level.env, &g_I3, six), 1);
        EXPECT_EQ(six[XCOLLIS_SLOT_FLOOR].oid, level.surface(slot, t.kept)) << t.d1 << " " << t.d2;
    }
}

TEST(xCollideSphere, SixSlotsMarkNoStandTrianglesAndTurnNormalsToTheSphere) {
    testLevel level;
    // A floor carrying tree mark 0x10, and a wall to the right whose face looks away.
    const int slot = level.add({floorAt(0, 1, 0x14), planeTri({0.5f, 1, 0}, {1, 0, 0}, 2)});
    xCollis six[6] = {fresh(0), fresh(0), fresh(0), fresh(0), fresh(0), fresh(0)};
    const xSphere s = {{0, 1, 0}, 1.1f};
    ASSERT_EQ(xSphereHitsEnv4(&s, &level.env, &g_I3, six), 2);

    // Not stood on: the floor falls to the quadrant rule (straight down is "behind").
    EXPECT_FALSE(six[XCOLLIS_SLOT_FLOOR].flags & XCOLLIS_HIT);
    const xCollis& under = six[XCOLLIS_SLOT_BEHIND];
    EXPECT_EQ(under.flags, uint32_t(XCOLLIS_HIT | XCOLLIS_NOSTAND));
    EXPECT_EQ(under.oid, level.surface(slot, 1));
    expectVec(under.hdng, {0, -1, 0});
    expectVec(under.depen, {0, 0.1f, 0});

    const xCollis& right = six[XCOLLIS_SLOT_RIGHT];
    ASSERT_TRUE(right.flags & XCOLLIS_HIT);
    EXPECT_FALSE(right.flags & XCOLLIS_NOSTAND);
    EXPECT_NEAR(right.dist, 0.5f, 1e-6f);
    expectVec(right.norm, {-1, 0, 0});
    expectVec(right.hdng, {1, 0, 0});
    expectVec(right.depen, {-0.6f, 0, 0});
}

TEST(xCollideSphere, ThreeSlotsKeepOneFloorOrCeiling) {
    const xSphere s = {{0, 0, 0}, 1.0f};
    const struct {
        collTreeTriangle first, second;
        uint16_t kept;
        float dist;
    } cases[] = {
        {floorAt(-0.5f, 1), ceilingAt(0.3f, 2), 1, 0.5f}, // a nearer ceiling never replaces
        {ceilingAt(0.3f, 2), floorAt(-0.8f, 1), 1, 0.8f}, // a farther floor always does
        {floorAt(-0.5f, 1), floorAt(-0.4f, 2), 2, 0.4f},  // the nearer floor
    };
    for (const auto& t : cases) {
        testLevel level;
        const int slot = level.add({t.first, t.second});
        xCollis c[3] = {fresh(0x200), fresh(0), fresh(0)};
        ASSERT_EQ(xSphereHitsEnv3(&s, &level.env, c, 3, 0.7853982f), 1u);
        EXPECT_EQ(c[0].oid, level.surface(slot, t.kept));
        EXPECT_NEAR(c[0].dist, t.dist, 1e-6f);
        EXPECT_FALSE(c[1].flags & XCOLLIS_HIT);
    }

    // With room for one record the first contact fills it and ends the test.
    testLevel level;
    const int slot = level.add({floorAt(-0.5f, 1), wall(0, 0.2f, 2)});
    xCollis only = fresh(0x100);
    ASSERT_EQ(xSphereHitsEnv3(&s, &level.env, &only, 1, 0.7853982f), 1u);
    EXPECT_EQ(only.oid, level.surface(slot, 1));
}

TEST(xCollideSphere, ThreeSlotsKeepTheNearerTwoWallsInDistinctDirections) {
    const xSphere s = {{0, 0, 0}, 1.0f};
    // Walls at 0, 60 and 120 degrees: no two within 45 degrees of each other or of the
    // opposite way.
    const struct {
        float third;
        uint16_t second;
    } cases[] = {{0.6f, 3}, {0.4f, 3}, {0.8f, 2}};
    for (const auto& t : cases) {
        testLevel level;
        const int slot = level.add({wall(0, 0.5f, 1), wall(60, 0.7f, 2), wall(120, t.third, 3)});
        xCollis c[3] = {fresh(0x1E00), fresh(0), fresh(0)};
        ASSERT_EQ(xSphereHitsEnv3(&s, &level.env, c, 3, 0.7853982f), 2u);
        EXPECT_EQ(c[0].oid, level.surface(slot, 1));
        EXPECT_EQ(c[1].oid, level.surface(slot, t.second)) << t.third;
        EXPECT_FALSE(c[2].flags & XCOLLIS_HIT);
        expectVec(c[0].hdng, {1, 0, 0});
        expectVec(c[0].depen, {-0.5f, 0, 0});
        expectVec(c[0].norm, {-1, 0, 0});
    }
}

TEST(xCollideSphere, AMergeOfTheWallSlotsGivesUpAWallNeverTheFloor) {
    testLevel level;
    // Two walls 80 degrees apart, then the floor, then a nearer wall between them (within 45
    // degrees of both), then a nearer floor.
    const int slot = level.add({wall(0, 0.6f, 1), wall(80, 0.7f, 2), floorAt(-0.9f, 3),
                                wall(40, 0.4f, 4), floorAt(-0.85f, 5)});
    const xSphere s = {{0, 0, 0}, 1.0f};
    xCollis c[4] = {fresh(0x100), fresh(0), fresh(0), fresh(0)};
    ASSERT_EQ(xSphereHitsEnv3(&s, &level.env, c, 4, 0.7853982f), 2u);
    EXPECT_EQ(c[0].oid, level.surface(slot, 4));
    EXPECT_NEAR(c[0].dist, 0.4f, 1e-6f);
    // The floor moved into the place of the wall given up, and the floor slot still names
    // it: the nearer floor replaced it there.
    ASSERT_TRUE(c[1].flags & XCOLLIS_HIT);
    EXPECT_EQ(c[1].oid, level.surface(slot, 5));
    EXPECT_NEAR(c[1].dist, 0.85f, 1e-6f);
    EXPECT_FALSE(c[2].flags & XCOLLIS_HIT);
    EXPECT_EQ(c[2].dist, 1e38f);
}

namespace {

// One floor triangle at model y = 0, placed by a quarter turn about z at scale 2 at
// (10, 0, 0): the wall x = 10, facing -x.
struct scaledFloor {
    testModel m{{facing({0, 0, 0}, {0, 1, 0})}};
    scaledFloor() {
        m.root.right = {0, 2, 0};
        m.root.up = {-2, 0, 0};
        m.root.at = {0, 0, 2};
        m.root.pos = {10, 0, 0};
    }
};

// Model point (0.2, 0.3, 0.1) with world radius 1: 0.3 model units (0.6 in the world) from
// the triangle, radius 0.5 in model units.
const xSphere kNearWall = {{9.4f, 0.4f, 0.2f}, 1.0f};

} // namespace

TEST(xCollideSphere, AModelIsTestedInItsOwnSpaceAndAnsweredInTheWorlds) {
    scaledFloor f;
    xCollis c = fresh(0x3F00);
    ASSERT_EQ(xSphereHitsModel(&kNearWall, &f.m.inst, &c), 1u);
    EXPECT_NEAR(c.dist, 0.6f, 1e-5f);
    EXPECT_EQ(c.oid, 0u);
    expectVec(c.tohit, {0.6f, 0, 0});
    expectVec(c.norm, {-1, 0, 0});
    expectVec(c.hdng, {2, 0, 0}); // turned with the scale, not normalised again
    expectVec(c.depen, {-0.4f, 0, 0}, 1e-4f);
    // The triangle data finds the contact again.
    expectVec(xCollisTriHit(c.tri, f.m.inst), {10, 0.4f, 0.2f});

    // Three slots: without request bits everything stays in model units; with them the
    // distance and the directions come to the world.
    xCollis three[2] = {fresh(0), fresh(0)};
    ASSERT_EQ(xSphereHitsModel3(&kNearWall, &f.m.inst, three, 2, 0.7853982f), 1u);
    EXPECT_NEAR(three[0].dist, 0.3f, 1e-6f);
    expectVec(three[0].hdng, {0, -1, 0});
    three[0] = fresh(0x300);
    ASSERT_EQ(xSphereHitsModel3(&kNearWall, &f.m.inst, three, 2, 0.7853982f), 1u);
    EXPECT_NEAR(three[0].dist, 0.6f, 1e-5f);
    expectVec(three[0].hdng, {1, 0, 0});
    expectVec(three[0].norm, {-1, 0, 0});

    // The bound form: a sphere bound runs the three-slot test, another type nothing.
    xBound b = {};
    b.type = XBOUND_TYPE_SPHERE;
    b.sph = {kNearWall.center, kNearWall.r};
    three[0] = fresh(0x100);
    xBoundHitsModel(&b, &f.m.inst, three, 2, 0.7853982f);
    EXPECT_NEAR(three[0].dist, 0.6f, 1e-5f);
    b.type = XBOUND_TYPE_BOX;
    three[0] = fresh(0x100);
    xBoundHitsModel(&b, &f.m.inst, three, 2, 0.7853982f);
    EXPECT_EQ(three[0].dist, 1e38f);
}

TEST(xCollideSphere, AnAnimatedModelIsTestedInItsPoseAndItsGeometryKeepsItsCorners) {
    scaledFloor f;
    // The pose lifts the triangle 0.2 model units toward the sphere.
    std::vector<xVec3> pose;
    for (const RwV3d& v : f.m.verts)
        pose.push_back({v.x, v.y + 0.2f, v.z});
    f.m.inst.AnimCollVerts = pose.data();
    // A pose already refreshed this frame is tested as it stands.
    f.m.inst.Flags = XMODEL_ANIMCOLL | XMODEL_ANIMCOLL_FRESH;
    RwV3d* const rest = f.m.geom.morphTarget[0].verts;

    xCollis c = fresh(0x100);
    ASSERT_EQ(xSphereHitsModel(&kNearWall, &f.m.inst, &c), 1u);
    EXPECT_NEAR(c.dist, 0.2f, 1e-5f);
    EXPECT_EQ(f.m.geom.morphTarget[0].verts, rest);

    xCollis three[1] = {fresh(0x100)};
    ASSERT_EQ(xSphereHitsModel3(&kNearWall, &f.m.inst, three, 1, 0.7853982f), 1u);
    EXPECT_NEAR(three[0].dist, 0.2f, 1e-5f);
    EXPECT_EQ(f.m.geom.morphTarget[0].verts, rest);

    // Out of reach in the pose as well: the corners are put back on a miss too.
    const xSphere far = {{5, 0.4f, 0.2f}, 1.0f};
    EXPECT_EQ(xSphereHitsModel(&far, &f.m.inst, &c), 0u);
    EXPECT_EQ(f.m.geom.morphTarget[0].verts, rest);

    // A stale pose is refreshed first: this rigid model's pose is its rest, 0.6 away.
    f.m.inst.Flags = XMODEL_ANIMCOLL;
    c = fresh(0x100);
    ASSERT_EQ(xSphereHitsModel(&kNearWall, &f.m.inst, &c), 1u);
    EXPECT_NEAR(c.dist, 0.6f, 1e-5f);
    EXPECT_TRUE(f.m.inst.Flags & XMODEL_ANIMCOLL_FRESH);
    EXPECT_EQ(f.m.geom.morphTarget[0].verts, rest);
}
