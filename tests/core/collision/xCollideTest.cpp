#include "core/collision/xCollide.h"
#include "xCollideTestEnt.h"

#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/surface/xSurface.h"
#include "host/gfx/hostRpClump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

using RayEnt = qv27test::sphereEnt;

// The main grid over 0..100 on x and z in cells of 10, the oversize and enemy grids beside.
class xRayHitsSceneFlagsTest : public ::testing::Test {
  protected:
    std::deque<RayEnt> ents;
    void SetUp() override {
        const xBox area = {{100, 50, 100}, {0, -50, 0}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
    }
    xEnt* add(xGrid* g, uint32_t id, xVec3 c, float r, uint8_t type = XENT_COLLTYPE_STATIC) {
        RayEnt& e = ents.emplace_back(id, c, r, type);
        if (g != nullptr)
            xGridAdd(g, &e.ent);
        return &e.ent;
    }
    // Straight down from (x, 20, z) for 40 units.
    static xCollis down(float x, float z) {
        xRay3 ray = {{x, 20, z}, {0, -1, 0}, 0, 40, XRAY3_USE_MIN | XRAY3_USE_MAX};
        xCollis c{};
        c.flags = XCOLLIS_HIT;
        xRayHitsSceneFlags(nullptr, &ray, &c, 0x10, 0x26);
        return c;
    }
};

TEST_F(xRayHitsSceneFlagsTest, FindsTheNearestOfWhatTheGridsHold) {
    add(&colls_grid, 1, {55, 0, 55}, 1.0f);
    xEnt* upper = add(&colls_grid, 2, {55, 5, 55}, 1.0f);
    add(&colls_oso_grid, 3, {55, 8, 55}, 30.0f); // an oversize sphere around the ray start
    add(nullptr, 4, {55, 15, 55}, 1.0f);         // in no grid: never found
    add(&colls_grid, 5, {75, 10, 75}, 1.0f);     // elsewhere

    xCollis c = down(55, 55);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    // The oversize sphere contains the start, so its exit counts; the upper one is nearer.
    EXPECT_EQ(c.optr, upper);
    EXPECT_EQ(c.oid, 2u);
    EXPECT_NEAR(c.dist, 14.0f, 1e-4f);

    c = down(20, 20);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
    EXPECT_FLOAT_EQ(c.dist, 1e38f);
}

TEST_F(xRayHitsSceneFlagsTest, FiltersAndTies) {
    add(&colls_grid, 1, {25, 0, 25}, 1.0f);
    xEnt* second = add(&colls_grid, 2, {25, 0, 25}, 1.0f);
    xCollis c = down(25, 25);
    // Two hits at one distance: the one found last; the cell lists newest first.
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.oid, 1u);
    EXPECT_NEAR(c.dist, 19.0f, 1e-4f);

    // An entity the check mask rules out, or of a collision type not asked for, is skipped.
    second->collCheckMask = 0x08;
    ents.front().ent.collisionType = XENT_COLLTYPE_PLAYER;
    c = down(25, 25);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);

    // The enemy grid is walked for type 0x08 only; a dynamic entity there is not of it.
    add(&npcs_grid, 3, {45, 0, 45}, 1.0f, XENT_COLLTYPE_DYNAMIC);
    c = down(45, 45);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
}

} // namespace

// ---- Direction slots ------------------------------------------------------------------------

xSurface sNoStand = {};
uint32_t standOnAllButNoStand(const xSurface* surf) {
    return surf == &sNoStand ? 0 : 1;
}

// The rows of an orientation turned by yaw about y.
xMat3x3 facing(float yaw) {
    xMat3x3 m = {};
    m.right = {std::cos(yaw), 0.0f, -std::sin(yaw)};
    m.up = {0.0f, 1.0f, 0.0f};
    m.at = {std::sin(yaw), 0.0f, std::cos(yaw)};
    return m;
}

TEST(xCollideSlots, SteepHitsAreFloorOrCeilingTheRestGoByQuadrant) {
    const xMat3x3 m = facing(0.0f); // right +x, at +z
    const struct {
        xVec3 tohit;
        uint32_t flags;
        uint32_t slot;
    } cases[] = {
        {{0, 0, 0}, 0, 4},           // no direction: not steep, R = A = 0
        {{0.2f, -1, 0}, 0, 0},       // below
        {{0, 1, 0.3f}, 0, 1},        // above
        {{1, -1, 0}, 0, 3},          // exactly 45 degrees is not steep
        {{0, -1, 0}, 0x20000, 4},    // a triangle not to be stood on: by quadrant
        {{0.1f, -1, 0}, 0x20000, 3}, //
        {{1, 0, 0.5f}, 0, 3},        // right
        {{0.5f, 0, 1}, 0, 2},        // ahead
        {{-1, 0, 0.5f}, 0, 5},       // left
        {{0.2f, 0, -1}, 0, 4},       // behind
        {{-1, 0, -0.5f}, 0, 5},      //
        {{1, 0, 1}, 0, 2},           // R = A > 0
        {{1, 0, -1}, 0, 4},          // R = -A > 0
        {{-1, 0, 1}, 0, 2},          // R = -A < 0
        {{-1, 0, -1}, 0, 4},         // R = A < 0
    };
    for (const auto& t : cases) {
        xCollis c = {};
        c.flags = t.flags;
        EXPECT_EQ(xCollideGetCollsIdx(&c, &t.tohit, &m), t.slot)
            << t.tohit.x << " " << t.tohit.y << " " << t.tohit.z;
    }
    // The quadrants turn with the orientation: facing +x, a hit at +x is ahead.
    const xMat3x3 east = facing(1.5707964f);
    const xVec3 ahead = {1, 0, 0.1f};
    xCollis c = {};
    EXPECT_EQ(xCollideGetCollsIdx(&c, &ahead, &east), 2u);
}

TEST(xCollideSlots, AnEntitysSurfaceMaySayItCannotBeStoodOn) {
    xCollideSetGameHooks({standOnAllButNoStand, nullptr, nullptr});
    const xMat3x3 m = facing(0.0f);
    const xVec3 below = {0, -1, 0};
    xEnt ent = {};
    xModelInstance model = {};
    xSurface other = {};
    xCollis c = {};

    // The level (no object) may always be stood on.
    model.Surface = &sNoStand;
    c.mptr = &model;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 0u);
    // An entity whose surface forbids it is sorted by quadrant.
    c.optr = &ent;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 4u);
    // Another surface, no surface, or no model allow it.
    model.Surface = &other;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 0u);
    model.Surface = nullptr;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 0u);
    c.mptr = nullptr;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 0u);

    // Without the game's answer every surface may be stood on.
    xCollideSetGameHooks({});
    model.Surface = &sNoStand;
    c.mptr = &model;
    EXPECT_EQ(xCollideGetCollsIdx(&c, &below, &m), 0u);
}

TEST(xCollideSlots, WithANormalTheNormalMustBeSteepAndDecides) {
    const xMat3x3 m = facing(0.0f);
    const struct {
        xVec3 tohit;
        xVec3 normal;
        uint32_t slot;
    } cases[] = {
        {{0.1f, -1, 0}, {0, 1, 0}, 0},    // floor
        {{0.1f, -1, 0}, {0, -1, 0}, 1},   // the normal's sign decides, not the to-hit's
        {{0.1f, -1, 0}, {1, 0.9f, 0}, 3}, // a normal within 45 degrees of the horizontal
        {{0.1f, 1, 0}, {0.2f, 1, 0}, 0},  //
        {{1, 0.2f, 0}, {0, 1, 0}, 3},     // a shallow to-hit
    };
    for (const auto& t : cases) {
        xCollis c = {};
        EXPECT_EQ(xCollideGetCollsIdxWithNormal(&c, &t.tohit, &t.normal, &m), t.slot);
    }
    xCollis c = {};
    c.flags = 0x20000;
    const xVec3 below = {0.1f, -1, 0};
    EXPECT_EQ(xCollideGetCollsIdxWithNormal(&c, &below, &g_Y3, &m), 3u);
}

// ---- Triangle data --------------------------------------------------------------------------

namespace {

// One triangle (0,0,0), (2,0,0), (0,0,2) in model space, placed by `mat`.
struct triModel {
    RwV3d verts[3] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    RpTriangle tris[1] = {{{0, 1, 2}, 0}};
    RpMorphTarget morph = {};
    RpGeometry geom = {};
    RpAtomic atomic = {};
    xMat4x3 mat = g_I3;
    xModelInstance model = {};
    triModel() {
        morph.verts = verts;
        geom.numTriangles = 1;
        geom.numVertices = 3;
        geom.numMorphTargets = 1;
        geom.triangles = tris;
        geom.morphTarget = &morph;
        atomic.geometry = &geom;
        model.Atomic = &atomic;
        model.Mat = &mat;
    }
    triModel(const triModel&) = delete;
};

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

} // namespace

TEST(xCollideTri, TheStoredContactIsFoundAgainAndFollowsTheModel) {
    triModel t;
    xCollis::tri_data tri = {0, 0.0f, 0.0f};
    // Straight down onto (0.5, 0, 0.5): halfway to the far edge, at its middle.
    xCollideCalcTri(tri, t.model, {0.5f, 3.0f, 0.5f}, {0.0f, -1.0f, 0.0f});
    EXPECT_NEAR(tri.r, 0.5f, 1e-6f);
    EXPECT_NEAR(tri.d, 0.5f, 1e-6f);
    expectVec(xCollisTriHit(tri, t.model), {0.5f, 0.0f, 0.5f});

    // Other contacts, reached slantwise, come back where they are.
    const xVec3 contacts[] = {{0.2f, 0, 0.6f}, {1.5f, 0, 0.3f}, {0.05f, 0, 0.05f}, {1, 0, 1}};
    for (const xVec3& p : contacts) {
        const xVec3 dir = {0.3f, -1.0f, -0.2f};
        xCollideCalcTri(tri, t.model, p - dir * 2.0f, dir);
        EXPECT_GE(tri.r, 0.0f);
        EXPECT_LE(tri.r, 1.0f);
        EXPECT_GE(tri.d, 0.0f);
        EXPECT_LE(tri.d, 1.0f);
        expectVec(xCollisTriHit(tri, t.model), p);
    }

    // The model turns a quarter about y and moves: the contact goes with it.
    xCollideCalcTri(tri, t.model, {0.5f, 3.0f, 0.5f}, {0.0f, -1.0f, 0.0f});
    t.mat.right = {0, 0, -1};
    t.mat.at = {1, 0, 0};
    t.mat.pos = {10, 1, 0};
    expectVec(xCollisTriHit(tri, t.model), {10.5f, 1.0f, -0.5f});

    // An animated pose moves the corners: the contact stays at the same place on them.
    t.mat = g_I3;
    xVec3 pose[3] = {{0, 2, 0}, {4, 2, 0}, {0, 2, 4}};
    t.model.AnimCollVerts = pose;
    expectVec(xCollisTriHit(tri, t.model), {1.0f, 2.0f, 1.0f});
}

TEST(xCollideTri, ALineAlongThePlaneGivesTheFirstCorner) {
    triModel t;
    t.verts[0] = {0.5f, 0, 0.2f};
    t.mat.pos = {0, 5, 0};
    xCollis::tri_data tri = {0, 0.7f, 0.7f};
    xCollideCalcTri(tri, t.model, {0.5f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(tri.r, 0.0f);
    EXPECT_EQ(tri.d, 0.0f);
    expectVec(xCollisTriHit(tri, t.model), {0.5f, 5.0f, 0.2f});

    // A triangle collapsed to a point gives that point; one the geometry does not have, the
    // model's position.
    t.verts[1] = t.verts[2] = t.verts[0];
    tri = {0, 0.5f, 0.5f};
    expectVec(xCollisTriHit(tri, t.model), {0.5f, 5.0f, 0.2f});
    tri = {1, 0.5f, 0.5f};
    expectVec(xCollisTriHit(tri, t.model), {0.0f, 5.0f, 0.0f});
    xCollideCalcTri(tri, t.model, {0.5f, 3.0f, 0.5f}, {0.0f, -1.0f, 0.0f});
    EXPECT_EQ(tri.r, 0.0f);
    EXPECT_EQ(tri.d, 0.0f);
}
