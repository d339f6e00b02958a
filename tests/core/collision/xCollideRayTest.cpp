// Rays against the level geometry, model triangles, boxes and spheres, and the ray queries
// through the scene's entity grids.
#include "core/base/xBase.h"
#include "xCollideTestEnt.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "collideFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>
#include <vector>

using namespace qv27test;

namespace {

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

xRay3 down(float x, float y, float z, float max = 40.0f) {
    return {{x, y, z}, {0, -1, 0}, 0.0f, max, XRAY3_USE_MIN | XRAY3_USE_MAX};
}

} // namespace

TEST(xCollideRay, TheLevelGivesItsNearestTriangleCountedFromTheRaysOrigin) {
    testLevel level;
    const int slot = level.add({
        planeTri({0, 0, 0}, {0, 1, 0}, 1, 0x0C),     // floor, tree mark 0x08
        planeTri({0, 1, 0}, {0, 1, 0}, 2, 0x04),     // a platform over it, unmarked
        planeTri({20, 2, 20}, {0, 1, 0}, 3, 0x04),   // a ledge elsewhere, unmarked
        planeTri({-20, 3, -20}, {0, 1, 0}, 4, 0x14), // a slab not to be stood on
        planeTri({0, 1, 0}, {0, 1, 0}, 5, 0x04),     // the platform's twin, reported later
    });
    const struct {
        xRay3 ray;
        uint32_t request;
        bool hit;
        float dist;
        uint16_t material;
        bool noStand;
    } cases[] = {
        {down(0, 5, 0), 0x200, true, 4.0f, 2, false},
        {down(0, 5, 0), 0x4000, true, 5.0f, 1, false}, // only marked triangles
        {down(20, 5, 20), 0x4000, false, 1e38f, 0, false},
        {down(-20, 5, -20), 0, true, 2.0f, 4, true},
        // The segment starts 4.5 along: the platform lies before it; dist counts from the
        // origin all the same.
        {{{0, 5, 0}, {0, -1, 0}, 4.5f, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX},
         0,
         true,
         5.0f,
         1,
         false},
        // No maximum: one direction-length, in direction-lengths.
        {{{0, 5, 0}, {0, -4.5f, 0}, 0.0f, 0.0f, 0}, 0, true, 4.0f / 4.5f, 2, false},
        {{{0, 5, 0}, {0, -1, 0}, 0.0f, 0.0f, 0}, 0, false, 1e38f, 0, false},
    };
    for (const auto& t : cases) {
        xCollis c = {};
        c.flags = t.request | XCOLLIS_NOSTAND; // left from an earlier hit
        c.oid = 77;
        c.norm = {7, 7, 7};
        EXPECT_EQ(xRayHitsEnv(&t.ray, &level.env, &c), t.hit ? 1u : 0u) << t.dist;
        EXPECT_NEAR(c.dist, t.dist, 1e-5f);
        if (!t.hit) {
            EXPECT_EQ(c.oid, 77u); // a skipped triangle leaves no trace
            continue;
        }
        EXPECT_EQ(c.oid, level.surface(slot, t.material)) << t.dist;
        EXPECT_EQ(bool(c.flags & XCOLLIS_NOSTAND), t.noStand) << t.dist;
        if (t.request & 0x200)
            expectVec(c.norm, {0, 1, 0});
    }
    // The tree record of the platform.
    xCollis c = {};
    xRay3 ray = down(0, 5, 0);
    xRayHitsEnv(&ray, &level.env, &c);
    EXPECT_EQ(c.tri.index, 1u);
}

TEST(xCollideRay, AnOriginInsideAPiecesBoxTestsItEvenPointingAway) {
    testLevel level;
    // The piece's box is stored smaller than its wall at x = 3.
    const xBox box = {{1, 1, 1}, {-1, -1, -1}};
    level.add({planeTri({3, 0, 0}, {-1, 0, 0}, 1)}, &box);
    xRay3 inside = {{0.9f, 0, 0}, {1, 0, 0}, 0.0f, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    xCollis c = {};
    ASSERT_EQ(xRayHitsEnv(&inside, &level.env, &c), 1u);
    EXPECT_NEAR(c.dist, 2.1f, 1e-5f);
    // Just outside, the box lies behind the ray: the piece is not asked.
    xRay3 outside = {{1.5f, 0, 0}, {1, 0, 0}, 0.0f, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    EXPECT_EQ(xRayHitsEnv(&outside, &level.env, &c), 0u);
}

namespace {

// One triangle at model y = 0, placed by a quarter turn about z at scale 2 at (10, 0, 0):
// the wall x = 10, its face looking toward -x.
struct scaledWall {
    testModel m{{facing({0, 0, 0}, {0, 1, 0})}};
    scaledWall() {
        m.root.right = {0, 2, 0};
        m.root.up = {-2, 0, 0};
        m.root.at = {0, 0, 2};
        m.root.pos = {10, 0, 0};
    }
};

xRay3 alongX(float x0, float dir, float min = 0.0f) {
    return {{x0, 1, 1}, {dir, 0, 0}, min, 10.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
}

} // namespace

TEST(xCollideRay, AModelIsMetFromEitherSideAtItsWorldDistance) {
    scaledWall w;
    const struct {
        xRay3 ray;
        bool hit;
        float dist;
        bool normal; // met from the front: the normal is written (in model space)
    } cases[] = {
        {alongX(6, 1), true, 4.0f, true},
        {alongX(14, -1), true, 4.0f, false}, // found by the backward pass alone
        {alongX(4, 1, 2.0f), true, 6.0f, true},
        {alongX(6, -1), false, 2e38f, false}, // a miss leaves 1e38 times the scale
    };
    for (const auto& t : cases) {
        xCollis c = {};
        c.flags = XCOLLIS_REQ_NORM;
        c.norm = {7, 7, 7};
        EXPECT_EQ(xRayHitsModel(&t.ray, &w.m.inst, &c), t.hit ? 1u : 0u);
        EXPECT_NEAR(c.dist, t.dist, 1e-5f * t.dist);
        if (!t.hit)
            continue;
        EXPECT_EQ(c.oid, 0u);
        EXPECT_EQ(c.tri.index, 0u);
        expectVec(c.norm, t.normal ? xVec3{0, 1, 0} : xVec3{7, 7, 7});
    }

    // Triangle data finds the point again.
    xCollis c = {};
    c.flags = XCOLLIS_REQ_TRI;
    xRay3 ray = alongX(6, 1);
    ASSERT_EQ(xRayHitsModel(&ray, &w.m.inst, &c), 1u);
    expectVec(xCollisTriHit(c.tri, w.m.inst), {10, 1, 1});

    // An animated pose half a model unit nearer; the geometry keeps its own corners.
    std::vector<xVec3> pose;
    for (const RwV3d& v : w.m.verts)
        pose.push_back({v.x, v.y + 0.5f, v.z});
    w.m.inst.AnimCollVerts = pose.data();
    w.m.inst.Flags = XMODEL_ANIMCOLL | XMODEL_ANIMCOLL_FRESH; // refreshed this frame
    RwV3d* const rest = w.m.geom.morphTarget[0].verts;
    ASSERT_EQ(xRayHitsModel(&ray, &w.m.inst, &c), 1u);
    EXPECT_NEAR(c.dist, 3.0f, 1e-5f);
    EXPECT_EQ(w.m.geom.morphTarget[0].verts, rest);
}

TEST(xCollideRay, TheFastTestsAnswerYesOrNo) {
    const xSphere s = {{0, 0, 0}, 1.0f};
    const struct {
        xRay3 ray;
        uint32_t hit;
    } sphereCases[] = {
        {{{1, 0, 0}, {1, 0, 0}, 0, 0, 0}, 1},                     // on the sphere, pointing away
        {{{0, 1, -5}, {0, 0, 1}, 0, 0, 0}, 1},                    // tangent
        {{{0, 1.01f, -5}, {0, 0, 1}, 0, 0, 0}, 0},                // passing just over
        {{{0, 0, -5}, {0, 0, -1}, 0, 0, 0}, 0},                   // running away
        {{{0, 0, -5}, {0, 0, 1}, 0, 3.9f, XRAY3_USE_MAX}, 0},     // the sphere beyond the maximum
        {{{0, 0, -5}, {0, 0, 1}, 0, 4.1f, XRAY3_USE_MAX}, 1},     // within it
        {{{0, 0, -5}, {0, 0, 1}, 9.0f, 10.0f, XRAY3_USE_MIN}, 1}, // the minimum is not used
    };
    for (const auto& t : sphereCases)
        EXPECT_EQ(xRayHitsSphereFast(&t.ray, &s), t.hit) << t.ray.origin.y << " " << t.ray.max_t;

    const xBox box = {{1, 1, 1}, {-1, -1, -1}};
    const struct {
        xRay3 ray;
        uint32_t hit;
    } boxCases[] = {
        {{{0, 0, 0}, {0, 1, 0}, 0, 0.1f, XRAY3_USE_MAX}, 1}, // starts inside
        {{{0, 5, 0}, {0, -1, 0}, 0, 10, XRAY3_USE_MAX}, 1},  // passes through
        {{{0, 5, 0}, {0, -1, 0}, 0, 3, XRAY3_USE_MAX}, 0},   // stops short
        {{{0, 5, 0}, {0, 1, 0}, 0, 10, XRAY3_USE_MAX}, 0},   // behind it
    };
    for (const auto& t : boxCases)
        EXPECT_EQ(xRayHitsBoxFast(&t.ray, &box), t.hit) << t.ray.max_t;
}

// ---- Queries through the scene --------------------------------------------------------------

namespace {

using sceneEnt = qv27test::sphereEnt;

// The main grid over 0..100 on x and z in cells of 10, the oversize and enemy grids beside,
// and a level floor at y = 0 under all of it.
class xCollideSceneRay : public ::testing::Test {
  protected:
    std::deque<sceneEnt> ents;
    testLevel level;
    int slot = 0;
    xScene scene{};
    void SetUp() override {
        const xBox area = {{100, 50, 100}, {0, -50, 0}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        slot = level.add({planeTri({50, 0, 50}, {0, 1, 0}, 1, 0x04, 60.0f)});
        scene.env = &level.env;
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
    }
    xEnt* add(xGrid* g, uint32_t id, xVec3 c, float r, uint8_t type = XENT_COLLTYPE_STATIC) {
        sceneEnt& e = ents.emplace_back(id, c, r, type);
        xGridAdd(g, &e.ent);
        return &e.ent;
    }
    xCollis scene1(void (*query)(xScene*, xRay3*, xCollis*), float x, float z, uint32_t flags,
                   float max = 40.0f) {
        xRay3 ray = down(x, 20, z, max);
        xCollis c = {};
        c.flags = flags;
        c.norm = {7, 7, 7};
        query(&scene, &ray, &c);
        return c;
    }
};

} // namespace

TEST_F(xCollideSceneRay, TheNearestOfEntitiesAndLevel) {
    const xEnt* first = add(&colls_grid, 1, {25, 5, 25}, 1.0f);
    const xEnt* second = add(&colls_grid, 2, {25, 5, 25}, 1.0f);
    // Two at one distance: xRayHitsScene keeps the first found (the cell lists newest
    // first), the filtered query the last.
    xCollis c = scene1(xRayHitsScene, 25, 25, 0);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.optr, second);
    EXPECT_EQ(c.oid, 2u);
    EXPECT_NEAR(c.dist, 14.0f, 1e-4f);
    xRay3 ray = down(25, 20, 25);
    xCollis f = {};
    xRayHitsSceneFlags(&scene, &ray, &f, 0x10, 0x26);
    EXPECT_EQ(f.optr, first);

    // Request 0x200: the level's normal, also behind a nearer entity; an entity alone
    // leaves it.
    c = scene1(xRayHitsScene, 25, 25, XCOLLIS_REQ_NORM);
    EXPECT_EQ(c.optr, second);
    expectVec(c.norm, {0, 1, 0});
    c = scene1(xRayHitsScene, 25, 25, XCOLLIS_REQ_NORM, 16.0f);
    EXPECT_EQ(c.optr, second);
    expectVec(c.norm, {7, 7, 7});

    // An entity nothing checks against is never hit: the floor below it is.
    add(&colls_grid, 3, {65, 5, 65}, 1.0f)->collCheckMask = 0;
    c = scene1(xRayHitsScene, 65, 65, XCOLLIS_REQ_NORM);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.optr, nullptr);
    EXPECT_EQ(c.mptr, nullptr);
    EXPECT_EQ(c.oid, level.surface(slot, 1));
    EXPECT_NEAR(c.dist, 20.0f, 1e-4f);
    expectVec(c.norm, {0, 1, 0});

    // Nothing within reach: the hit bit is cleared.
    c = scene1(xRayHitsScene, 45, 45, XCOLLIS_HIT, 10.0f);
    EXPECT_FALSE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.dist, 1e38f);
}

TEST_F(xCollideSceneRay, TheFilteredQueryTakesItsSourcesFromTypes) {
    add(&colls_grid, 1, {35, 5, 35}, 1.0f);
    const struct {
        uint8_t types;
        bool hit;
        bool entity;
        float dist;
    } cases[] = {
        {0x26, true, true, 14.0f},
        {0x20, true, false, 20.0f}, // the level alone
        {0x00, false, false, 1e38f},
    };
    for (const auto& t : cases) {
        xRay3 ray = down(35, 20, 35);
        xCollis c = {};
        c.flags = XCOLLIS_HIT | XCOLLIS_REQ_NORM;
        xRayHitsSceneFlags(&scene, &ray, &c, 0x10, t.types);
        EXPECT_EQ(bool(c.flags & XCOLLIS_HIT), t.hit) << int(t.types);
        EXPECT_NEAR(c.dist, t.dist, 1e-4f);
        EXPECT_EQ(c.optr != nullptr, t.entity);
        if (t.hit && !t.entity) {
            EXPECT_EQ(c.oid, level.surface(slot, 1));
            expectVec(c.norm, {0, 1, 0}); // the level's whole record
        }
    }
}

TEST_F(xCollideSceneRay, ALandingIgnoresEnemiesAndRollingBoulders) {
    add(&npcs_grid, 1, {55, 10, 55}, 1.0f, XENT_COLLTYPE_NPC);
    add(&colls_grid, 2, {55, 8, 55}, 1.0f)->base.baseType = BT_BOULDER;
    const xEnt* crate = add(&colls_grid, 3, {55, 3, 55}, 1.0f);

    xCollis c = scene1(xRayHitsScene, 55, 55, 0);
    EXPECT_EQ(c.oid, 1u); // the plain query sees the enemy
    c = scene1(xRayHitsTikiLandableScene, 55, 55, XCOLLIS_REQ_NORM);
    ASSERT_TRUE(c.flags & XCOLLIS_HIT);
    EXPECT_EQ(c.optr, crate);
    EXPECT_NEAR(c.dist, 16.0f, 1e-4f);
    expectVec(c.norm, {7, 7, 7}); // never a normal

    c = scene1(xRayHitsTikiLandableScene, 45, 45, 0);
    EXPECT_EQ(c.optr, nullptr);
    EXPECT_EQ(c.oid, level.surface(slot, 1));
}

namespace {

std::vector<std::pair<int, int>> sVisited;
void visit(xScene*, xRay3*, xQCData*, xEnt* ent, void*) {
    sVisited.push_back({ent->gridBound.gx, ent->gridBound.gz});
}

} // namespace

TEST_F(xCollideSceneRay, TheGridWalkVisitsTheCellsAlongTheRay) {
    for (int z = 0; z < 10; z++)
        for (int x = 0; x < 10; x++)
            add(&colls_grid, uint32_t(100 + z * 10 + x), {x * 10 + 5.0f, 0, z * 10 + 5.0f}, 1.0f);
    add(&colls_grid, 99, {50, 0, 50}, 40.0f); // on the oversize list

    auto cells = [](xRay3 ray) {
        sVisited.clear();
        xRayHitsGrid(&colls_grid, nullptr, &ray, visit, nullptr, nullptr);
        return std::set<std::pair<int, int>>(sVisited.begin(), sVisited.end());
    };
    using cellSet = std::set<std::pair<int, int>>;
    // Vertical rays: their cell, and the row and column beyond a quarter cell from a border,
    // never outside the grid.
    EXPECT_EQ(cells(down(55, 20, 55)), (cellSet{{5, 5}, {-1, -1}}));
    EXPECT_EQ(cells(down(51, 20, 51)), (cellSet{{4, 4}, {5, 4}, {4, 5}, {5, 5}, {-1, -1}}));
    EXPECT_EQ(cells(down(58, 20, 52)), (cellSet{{5, 4}, {6, 4}, {5, 5}, {6, 5}, {-1, -1}}));
    EXPECT_EQ(cells(down(1, 20, 1)), (cellSet{{0, 0}, {-1, -1}}));
    EXPECT_EQ(cells(down(99, 20, 99)), (cellSet{{9, 9}, {-1, -1}}));
    // The oversize list comes last.
    EXPECT_EQ(sVisited.back(), std::make_pair(-1, -1));

    // A slanting ray from (5, 5) to (95, 35): each row from where the ray enters it to where
    // it leaves, widened where it passes near a column's border.
    xRay3 slant = {{5, 0, 5}, {90, 0, 30}, 0.0f, 1.0f, XRAY3_USE_MIN | XRAY3_USE_MAX};
    cellSet want = {{-1, -1}};
    const int rows[4][2] = {{0, 2}, {1, 5}, {4, 8}, {7, 9}};
    for (int r = 0; r < 4; r++)
        for (int k = rows[r][0]; k <= rows[r][1]; k++)
            want.insert({k, r});
    EXPECT_EQ(cells(slant), want);

    // The caller's ray gets its range flags and a z direction off zero.
    xRay3 ray = {{55, 20, 55}, {0, -1, 0}, 0.0f, 40.0f, 0};
    xRayHitsGrid(&colls_grid, nullptr, &ray, visit, nullptr, nullptr);
    EXPECT_EQ(ray.flags, uint32_t(XRAY3_USE_MIN | XRAY3_USE_MAX));
    EXPECT_EQ(ray.dir.z, 0.00001f);
    ray.dir.z = -0.000001f;
    xRayHitsGrid(&colls_grid, nullptr, &ray, visit, nullptr, nullptr);
    EXPECT_EQ(ray.dir.z, -0.00001f);
}

namespace {

xSurface sMarkedSurface = {};
uint32_t markedOnly(const xSurface* s) {
    return s == &sMarkedSurface ? 1 : 0;
}

} // namespace

TEST_F(xCollideSceneRay, MarkedRaysTakeVisibleEntitiesOrThoseOfAMarkedSurface) {
    xEnt* e = add(&colls_grid, 1, {35, 5, 35}, 1.0f);
    xModelInstance model = {};
    e->model = &model;
    xCollideSetGameHooks({nullptr, markedOnly, nullptr});
    const struct {
        uint8_t flags;
        xSurface* surface;
        bool hit;
    } cases[] = {
        {0x01, nullptr, true},         // visible
        {0x05, nullptr, false},        // visible, but 0x04 is set too
        {0x00, nullptr, false},        // hidden
        {0x00, &sMarkedSurface, true}, // hidden, of a marked surface
    };
    for (const auto& t : cases) {
        e->flags = t.flags;
        model.Surface = t.surface;
        xRay3 ray = down(35, 20, 35);
        xCollis c = {};
        c.flags = XCOLLIS_REQ_MARKED;
        // The level's floor carries no mark 0x08, so only the entity can be hit.
        xRayHitsSceneFlags(&scene, &ray, &c, 0x10, 0x26);
        EXPECT_EQ(bool(c.flags & XCOLLIS_HIT), t.hit) << int(t.flags);
    }
    xCollideSetGameHooks({});
}
