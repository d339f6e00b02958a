/*
 * Exercises the xBound and xCollide queries: rays against box, sphere and oriented-box bounds,
 * then, on a fixture that installs a quick-cull lattice, the codes xBoundUpdate gives each bound
 * type and the pair, point, ray and enclosing-sphere tests. Bounds come from small helpers that
 * fill the type and shape and, for boxes, cylinders and oriented boxes, call xBoundUpdate to
 * derive centre and code. Results land in an xCollis whose flags choose what is requested. Records
 * seeded with a distance of 99, or with marked(), let a test see whether a call wrote anything,
 * and several tests compare whole records byte for byte.
 */
#include "core/collision/xBound.h"

#include "core/collision/xCollide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Corners come in as lower then upper, but the box stores upper first, so they are swapped into
// place before xBoundUpdate derives the centre and quick-cull code.
xBound boxBound(const xVec3& lower, const xVec3& upper) {
    xBound b = {};
    b.type = XBOUND_TYPE_BOX;
    b.box.box = {upper, lower};
    xBoundUpdate(&b);
    return b;
}

// Unlike the other helpers this one skips xBoundUpdate, so its code stays zeroed; the ray test
// uses it as is.
xBound sphereBound(const xVec3& c, float r) {
    xBound b = {};
    b.type = XBOUND_TYPE_SPHERE;
    b.sph = {c, r};
    return b;
}

// Asks for a distance and presets 99, a value no hit here produces, so an unchanged 99 shows the
// call never wrote it.
xCollis fresh() {
    xCollis c = {};
    c.flags = XCOLLIS_REQ_DIST;
    c.dist = 99.0f;
    return c;
}

} // namespace

TEST(xBound, RayAgainstABoxBound) {
    const xBound b = boxBound({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The direction is not unit length, and dist comes out as a fraction of it: from x = -1 the
    // face x = 0 is 1 of the 3 units away, so dist is 1/3.
    const xRay3 ray = {{-1.0f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xCollis c = fresh();
    xRayHitsBound(&ray, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(ray.max_t, 0.0f) << "the caller's ray is left as it was";

    // From inside the box the distance is where the ray leaves it.
    const xRay3 inside = {{0.5f, 0.5f, 0.5f}, {3.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    // From x = 0.5 the exit face x = 1 is 0.5 away, and 0.5 / 3 gives 1/6.
    xRayHitsBound(&inside, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 1.0f / 6.0f, 1e-6f);

    // Too short: the hit bit is cleared and the distance left alone.
    const xRay3 shortRay = {{-1.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    // The hit bit is set first so that clearing it is observable; this ray ends at x = -0.5, short
    // of the box.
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
    // The sphere's top is y = 6, 4 units below the origin along a unit direction, hence dist 4.
    xRayHitsBound(&down, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 4.0f, 1e-5f);
    const xRay3 beside = {
        {3.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 0.0f, 20.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    c = fresh();
    // x = 3 is 2 units beyond the radius of 1, so the ray passes beside it.
    xRayHitsBound(&beside, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

TEST(xBound, RayAgainstAScaledOrientedBox) {
    // A unit box turned a quarter about y, scaled by 2 and moved to x = 10: it spans x 10..12
    // and z -2..0 in the world.
    xMat4x3 m = {};
    // These rows send local x to world -2z, y to 2y and z to 2x; with pos that maps local 0..1 to
    // world x 10..12, y 0..2, z -2..0.
    m.right = {0.0f, 0.0f, -2.0f};
    m.up = {0.0f, 2.0f, 0.0f};
    m.at = {2.0f, 0.0f, 0.0f};
    m.pos = {10.0f, 0.0f, 0.0f};
    xBound b = {};
    b.type = XBOUND_TYPE_OBB;
    b.box.box = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    b.mat = &m;
    xBoundUpdate(&b);
    // The ray spans x 0..20 and meets x = 10 halfway, giving 0.5; its y = 1 and z = -1 fall inside
    // the box.
    const xRay3 ray = {{0.0f, 1.0f, -1.0f}, {20.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    xCollis c = fresh();
    xRayHitsBound(&ray, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 0.5f, 1e-5f);
    // y = 2.5 lies above the box's world top of y = 2.
    const xRay3 above = {{0.0f, 2.5f, -1.0f}, {20.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0};
    c = fresh();
    xRayHitsBound(&above, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

namespace {

// Bounds on a lattice of one cell per unit, cell 0 from 64 up to 65 on every axis.
class xBoundLatticeTest : public ::testing::Test {
  protected:
    // Copied before SetUp replaces the global control, so TearDown can restore the lattice that
    // other tests see.
    xQCControl saved = xqc_def_ctrl;
    void SetUp() override {
        const xBox world = {{127, 127, 127}, {0, 0, 0}};
        xQuickCullInit(&xqc_def_ctrl, &world);
    }
    void TearDown() override { xqc_def_ctrl = saved; }

    static xBound sphere(const xVec3& c, float r) {
        xBound b = {};
        xBoundMakeSphere(b, c, r);
        return b;
    }
    static xBound box(const xVec3& lower, const xVec3& upper) { return boxBound(lower, upper); }
    static xBound cylinder(const xVec3& c, float r, float h) {
        xBound b = {};
        b.type = XBOUND_TYPE_CYL;
        b.cyl = {c, r, h};
        xBoundUpdate(&b);
        return b;
    }
    static xBound obb(const xBox& local, xMat4x3* m) {
        xBound b = {};
        b.type = XBOUND_TYPE_OBB;
        b.box.box = local;
        b.mat = m;
        xBoundUpdate(&b);
        return b;
    }
    // A record carrying the request flags the lattice tests use, with every other field zero.
    static xCollis request() {
        xCollis c = {};
        c.flags = 0x1F00;
        return c;
    }
    // Hit bit set and every vector and the distance filled with values no test here produces, so a
    // memcmp against a copy shows whether a call wrote any field.
    static xCollis marked() {
        xCollis c = request();
        c.flags |= XCOLLIS_HIT;
        c.dist = 99.0f;
        c.norm = c.tohit = c.depen = c.hdng = {7, 7, 7};
        return c;
    }
};

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// Checks the six cell indices, minimum then maximum on each axis.
void expectCode(const xQCData& q, int x0, int y0, int z0, int x1, int y1, int z1) {
    EXPECT_EQ(q.xmin, x0);
    EXPECT_EQ(q.ymin, y0);
    EXPECT_EQ(q.zmin, z0);
    EXPECT_EQ(q.xmax, x1);
    EXPECT_EQ(q.ymax, y1);
    EXPECT_EQ(q.zmax, z1);
}

} // namespace

TEST_F(xBoundLatticeTest, BoundsKeepTheirCodeOnTheScenesLattice) {
    // Radius + 0.05 around 64.5: 63.45 .. 65.55, cells 0 .. 1.
    xBound s = sphere({64.5f, 64.5f, 64.5f}, 1.0f);
    EXPECT_EQ(s.type, XBOUND_TYPE_SPHERE);
    expectCode(s.qcd, 0, 0, 0, 1, 1, 1);

    xBound b = box({10, 20, 30}, {20, 30, 40});
    expectVec(b.box.center, {15, 25, 35});
    // The box's cells are its coordinates less 64: x 10..20 gives -54..-44.
    expectCode(b.qcd, -54, -44, -34, -44, -34, -24);

    // A unit cube at (74.5, 64.5, 64.5), its x row doubled: x 73.5 .. 75.5.
    xMat4x3 m = g_I3;
    m.right = {2, 0, 0};
    m.pos = {74.5f, 64.5f, 64.5f};
    xBound o = obb({{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}}, &m);
    expectVec(o.box.center, {74.5f, 64.5f, 64.5f});
    // x 73.5..75.5 sits 9.5..11.5 above 64, giving cells 9..11.
    expectCode(o.qcd, 9, 0, 0, 11, 1, 1);

    xBound c = cylinder({64.5f, 64.5f, 64.5f}, 3.0f, 5.0f);
    expectCode(c.qcd, -2, -4, -2, 3, 5, 3);

    // A bound of no type keeps its code.
    xBound none = {};
    none.qcd = {1, 2, 3, 3, 4, 5, 6, 6};
    xBoundUpdate(&none);
    expectCode(none.qcd, 1, 2, 3, 4, 5, 6);
}

TEST_F(xBoundLatticeTest, SpheresIntoARecord) {
    // Touching: a hit in both forms.
    const xBound a = sphere({64, 64, 64}, 1.0f);
    // Centres 3 apart and radii summing to 3: exactly touching, which counts as a hit in both
    // forms.
    const xBound b = sphere({67, 64, 64}, 2.0f);
    EXPECT_TRUE(xBoundHitsBound(a, b));
    xCollis c = request();
    xBoundHitsBound(&a, &b, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);

    // Overlapping by 0.5 (B = b, S = a): dist from S's centre to B's surface.
    const xBound near = sphere({66.5f, 64, 64}, 2.0f);
    c = request();
    // Centres 2.5 apart with radii summing to 3: B's surface at x = 64.5 lies 0.5 from S's centre,
    // so tohit points there, depen backs off by as much, hdng is the unit direction toward B and
    // norm its opposite.
    xBoundHitsBound(&a, &near, &c);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_FALSE(c.flags & XCOLLIS_INSIDE);
    EXPECT_NEAR(c.dist, 0.5f, 1e-5f);
    expectVec(c.tohit, {0.5f, 0, 0});
    expectVec(c.depen, {-0.5f, 0, 0});
    expectVec(c.hdng, {1, 0, 0});
    expectVec(c.norm, {-1, 0, 0});

    // Concentric: no direction to go by.
    const xBound inner = sphere({64, 64, 64}, 0.5f);
    const xBound outer = sphere({64, 64, 64}, 2.0f);
    c = request();
    // With equal centres, dist comes out as minus the outer radius and both vectors stay zero.
    xBoundHitsBound(&inner, &outer, &c);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_TRUE(c.flags & XCOLLIS_INSIDE);
    EXPECT_FLOAT_EQ(c.dist, -2.0f);
    expectVec(c.tohit, {0, 0, 0});
    expectVec(c.depen, {0, 0, 0});
    // The sphere form: the same steps with the tested sphere as S.
    const xSphere s = {{64, 64, 64}, 0.5f};
    c = request();
    xSphereHitsBound(&s, &outer, &c);
    EXPECT_FLOAT_EQ(c.dist, -2.0f);

    // Apart: the hit bit is cleared.
    const xBound apart = sphere({70, 64, 64}, 1.0f);
    c = marked();
    // Centres 6 apart against a radius sum of 2.
    xBoundHitsBound(&a, &apart, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

TEST_F(xBoundLatticeTest, CodesThatDoNotOverlapRuleOutARecordHit) {
    xBound a = sphere({64, 64, 64}, 1.0f);
    xBound b = sphere({67, 64, 64}, 2.0f);
    // Codes of 9 on every axis put b in cells far from a's, so the record form reports no hit,
    // leaving dist at 99, even though the spheres touch.
    b.qcd = {9, 9, 9, 9, 9, 9, 9, 9};
    xCollis c = marked();
    xBoundHitsBound(&a, &b, &c);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.dist, 99.0f);
    // The yes-or-no form does not look at the codes.
    EXPECT_TRUE(xBoundHitsBound(a, b));
}

TEST_F(xBoundLatticeTest, BoxAndSphereGiveOneRecordWhicheverComesFirst) {
    const xBound bx = box({60, 60, 60}, {62, 62, 62});
    const xBound sp = sphere({63, 61, 61}, 1.5f);
    xCollis first = request();
    xCollis second = request();
    // The sphere centre at x = 63 is 1 from the box face x = 62, so dist is 1, and its 1.5 radius
    // reaches 0.5 past the face, giving depen along x; both argument orders must give
    // byte-identical records.
    xBoundHitsBound(&bx, &sp, &first);
    xBoundHitsBound(&sp, &bx, &second);
    ASSERT_TRUE(first.flags & XCOLLIS_HIT);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof(xCollis)), 0);
    EXPECT_FLOAT_EQ(first.dist, 1.0f);
    expectVec(first.depen, {0.5f, 0, 0});

    // Boxes sharing a face touch.
    const xBound other = box({62, 60, 60}, {64, 62, 62});
    // Both boxes have a face on x = 62.
    EXPECT_TRUE(xBoundHitsBound(bx, other));
    xCollis c = request();
    xBoundHitsBound(&bx, &other, &c);
    EXPECT_TRUE(c.flags & XCOLLIS_HIT);
}

TEST_F(xBoundLatticeTest, CylindersMeetOnlySpheresInARecord) {
    const xBound cyl = cylinder({64, 64, 64}, 1.0f, 1.0f);
    const xBound sp = sphere({64, 64.5f, 65.2f}, 0.5f);
    xCollis c = request();
    // The sphere's centre is 1.2 from the axis along z and the radii sum to 1.5, leaving the 0.3
    // overlap seen in dist; swapping the order flips norm.
    xBoundHitsBound(&cyl, &sp, &c);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    expectVec(c.norm, {0, 0, -1}); // from the sphere toward the axis
    EXPECT_NEAR(c.dist, 0.3f, 1e-5f);
    c = request();
    xBoundHitsBound(&sp, &cyl, &c);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    expectVec(c.norm, {0, 0, 1});

    // Against anything else: no in the yes-or-no form, the record untouched.
    xMat4x3 m = g_I3;
    m.pos = {64, 64, 64};
    // The cylinder is paired with itself, an axis-aligned box and an oriented box, each tried in
    // both orders and both forms.
    const xBound others[] = {cyl, box({63, 63, 63}, {65, 65, 65}),
                             obb({{1, 1, 1}, {-1, -1, -1}}, &m)};
    for (const xBound& o : others) {
        EXPECT_FALSE(xBoundHitsBound(cyl, o));
        EXPECT_FALSE(xBoundHitsBound(o, cyl));
        const xCollis before = marked();
        c = before;
        xBoundHitsBound(&cyl, &o, &c);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof(c)), 0);
        xBoundHitsBound(&o, &cyl, &c);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof(c)), 0);
    }
    EXPECT_FALSE(xSphereHitsBound({64, 64, 64}, 1.0f, cyl));
}

TEST_F(xBoundLatticeTest, UnknownTypesAreNotTakenForAPair) {
    // 9 + 8 * 0 and 1 + 8 * 1 are the same number: a stray type 9 must not pose as a
    // sphere meeting a sphere.
    xBound odd = sphere({64, 64, 64}, 1.0f);
    odd.type = 9;
    xBound none = sphere({64, 64, 64}, 1.0f);
    none.type = XBOUND_TYPE_NONE;
    const xBound sp = sphere({64, 64, 64}, 1.0f);
    EXPECT_FALSE(xBoundHitsBound(odd, none));
    EXPECT_FALSE(xBoundHitsBound(odd, sp));
    EXPECT_FALSE(xSphereHitsBound({64, 64, 64}, 1.0f, odd));
    // The record form must leave the marked record byte for byte, both against a bound of no type
    // and against a real sphere.
    for (const xBound* pair : std::initializer_list<const xBound*>{&none, &sp}) {
        const xCollis before = marked();
        xCollis c = before;
        xBoundHitsBound(&odd, pair, &c);
        EXPECT_EQ(std::memcmp(&c, &before, sizeof(c)), 0);
    }
}

TEST_F(xBoundLatticeTest, OrientedBoxesAgainstSpheresBoxesAndEachOther) {
    // A unit cube at (64, 64, 64) turned 45 degrees about y: it reaches 0.7071 along x.
    const float k = std::sqrt(0.5f);
    xMat4x3 m = g_I3;
    m.right = {k, 0, -k};
    m.at = {k, 0, k};
    m.pos = {64, 64, 64};
    const xBox unit = {{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}};
    const xBound o = obb(unit, &m);
    // The sphere's near side at 65.1 - 0.4 = 64.7 is inside that reach, and 64.8 is outside it;
    // the boxes starting at x 64.7 and 64.72 straddle the same edge.
    EXPECT_TRUE(xSphereHitsBound({65.1f, 64, 64}, 0.4f, o));
    EXPECT_FALSE(xSphereHitsBound({65.2f, 64, 64}, 0.4f, o));
    EXPECT_TRUE(xBoundHitsBound(o, box({64.7f, 63, 63}, {66, 65, 65})));
    EXPECT_FALSE(xBoundHitsBound(o, box({64.72f, 63, 63}, {66, 65, 65})));

    xMat4x3 m2 = g_I3;
    // An axis-aligned unit cube at 65.19 has its near face at 64.69, inside the reach; at 65.22
    // the face is at 64.72, outside it. The sphere at 66.1 reaches back to 65.7, inside the cube's
    // 64.72..65.72.
    m2.pos = {65.19f, 64, 64};
    EXPECT_TRUE(xOBBHitsBound(unit, m2, o));
    m2.pos.x = 65.22f;
    EXPECT_FALSE(xOBBHitsBound(unit, m2, o));
    EXPECT_TRUE(xOBBHitsBound(unit, m2, sphere({66.1f, 64, 64}, 0.4f)));

    // Into a record: the sphere's vectors come back in the world.
    xCollis c = request();
    const xSphere s = {{64, 64, 65.1f}, 0.5f};
    // The cube reaches k along z as well, so the sphere's centre lies 1.1 - k from its surface;
    // hdng points back toward the cube in world axes.
    xSphereHitsBound(&s, &o, &c);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_NEAR(c.dist, 1.1f - k, 1e-5f);
    expectVec(c.hdng, {0, 0, -1});
}

TEST_F(xBoundLatticeTest, PointsAndRaysMissCylindersAndBoundsOfNoType) {
    // A bound of no type stands for an entity without one: it must stop no ray.
    const xBound cyl = cylinder({64, 64, 64}, 1.0f, 1.0f);
    xBound none = {};
    const xVec3 p = {64, 64, 64};
    // A ray from x = 60 of length 10 passes through both shapes' centres, so only the bound type
    // decides the miss.
    const xRay3 ray = {{60, 64, 64}, {10, 0, 0}, 0, 0, 0};
    for (const xBound* b : std::initializer_list<const xBound*>{&cyl, &none}) {
        xCollis c = marked();
        xVecHitsBound(&p, b, &c);
        EXPECT_FALSE(c.flags & XCOLLIS_HIT);
        c = marked();
        xRayHitsBound(&ray, b, &c);
        EXPECT_FALSE(c.flags & XCOLLIS_HIT);
        EXPECT_EQ(c.dist, 99.0f);
    }

    // Points in a sphere, a box and a turned, scaled box.
    xMat4x3 m = g_I3;
    // These rows send local x to world -2z and z to world x, so the box spans z 63..65 but only x
    // 63.5..64.5.
    m.right = {0, 0, -2};
    m.at = {1, 0, 0};
    m.pos = {64, 64, 64};
    const xBound o = obb({{0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}}, &m);
    const struct {
        xBound b;
        xVec3 p;
        bool in;
    } cases[] = {
        {sphere({64, 64, 64}, 1.0f), {64, 65, 64}, true},
        {sphere({64, 64, 64}, 1.0f), {64, 65.01f, 64}, false},
        {box({60, 60, 60}, {62, 62, 62}), {62, 61, 60}, true},
        {box({60, 60, 60}, {62, 62, 62}), {62.01f, 61, 60}, false},
        {o, {64, 64, 64.9f}, true},
        {o, {64, 64, 65.1f}, false},
        {o, {64.6f, 64, 64}, false},
    };
    // The hit bit is preset so each case checks that the call sets or clears it; surfaces count as
    // inside, as the point at distance 1 and the point on the face x = 62 show.
    for (const auto& t : cases) {
        xCollis c = request();
        c.flags |= XCOLLIS_HIT;
        xVecHitsBound(&t.p, &t.b, &c);
        EXPECT_EQ((c.flags & XCOLLIS_HIT) != 0, t.in) << t.p.x << " " << t.p.y << " " << t.p.z;
    }
}

TEST_F(xBoundLatticeTest, CentresAndEnclosingSpheres) {
    xSphere out = {};
    const xBound bx = box({0, 0, 0}, {2, 2, 2});
    // A box 0..2 has centre 1 and radius half its diagonal, sqrt(3).
    xBoundGetSphere(out, bx);
    expectVec(out.center, {1, 1, 1});
    EXPECT_NEAR(out.r, std::sqrt(3.0f), 1e-5f);

    // An oriented box whose matrix doubles every axis has twice the radius.
    xMat4x3 m = g_I3;
    m.pos = {5, 0, 0};
    const xBox local = {{1, 2, 3}, {-1, -2, -3}};
    const xBound o1 = obb(local, &m);
    xBoundGetSphere(out, o1);
    const float r1 = out.r;
    // Half sizes 1, 2, 3 give sqrt(1 + 4 + 9) = sqrt(14).
    EXPECT_NEAR(r1, std::sqrt(14.0f), 1e-5f);
    xMat4x3 m2 = m;
    m2.right = {2, 0, 0};
    m2.up = {0, 2, 0};
    m2.at = {0, 0, 2};
    const xBound o2 = obb(local, &m2);
    xBoundGetSphere(out, o2);
    EXPECT_NEAR(out.r, 2.0f * r1, 1e-5f);
    expectVec(out.center, {5, 0, 0});

    // A cylinder or a bound of no type leaves the output alone.
    const xSphere before = {{9, 9, 9}, 9};
    xBound none = {};
    const xBound cyl = cylinder({1, 1, 1}, 1, 1);
    // A cylinder and a bound of no type both leave the output byte for byte as it was.
    for (const xBound* b : std::initializer_list<const xBound*>{&none, &cyl}) {
        out = before;
        xBoundGetSphere(out, *b);
        EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
    }
    xVec3 centre = {9, 9, 9};
    // A bound of no type also leaves the centre untouched; the oriented box's centre is its matrix
    // position.
    xBoundGetCenter(&none, &centre);
    expectVec(centre, {9, 9, 9});
    xBoundGetCenter(&o2, &centre);
    expectVec(centre, {5, 0, 0});
}
