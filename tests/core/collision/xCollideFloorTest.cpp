// The nearest-floor search: level triangles and model triangles of the grids' entities, the
// filters on both, and the triangle-box test that cuts model triangles.
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/scene/xScene.h"
#include "core/surface/xSurface.h"
#include "collideFixture.h"
#include "xCollideTestEnt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace qv27test;

namespace {

xSurface sFloorSurface = {};
xSurface sPlainSurface = {};
uint32_t floorSurface(const xSurface* s) {
    return s == &sFloorSurface ? 1 : 0;
}

const xVec3 kUntouched = {7.0f, 7.0f, 7.0f};

class xCollideFloor : public ::testing::Test {
  protected:
    testLevel level;
    xScene scene{};
    std::deque<sphereEnt> ents;
    std::deque<std::unique_ptr<testModel>> models;

    void SetUp() override {
        const xBox area = {{50, 50, 50}, {-50, -50, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&grabbable_grid, &area, 4, 4, 4);
        scene.env = &level.env;
        xCollideSetGameHooks({nullptr, nullptr, floorSurface});
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&grabbable_grid);
        xCollideSetGameHooks({});
    }
    // A search box of half size `h` around p, the fields the search must leave alone marked.
    static xNearFloorPoly query(const xVec3& p, float h = 1.0f, float minNormalY = 0.5f) {
        xNearFloorPoly nfp = {};
        nfp.box = {{p.x + h, p.y + h, p.z + h}, {p.x - h, p.y - h, p.z - h}};
        nfp.min_normal_y = minNormalY;
        nfp.nearest = kUntouched;
        nfp.vert_index = 5;
        nfp.edge_index = 6;
        for (xVec3& v : nfp.vert)
            v = kUntouched;
        return nfp;
    }
    // An entity colliding by the model's triangles (given in its own space, placed at `at`),
    // of a floor surface, filed in grid g.
    xEnt* addModelEnt(xGrid* g, const std::vector<corners3>& tris, const xVec3& at,
                      uint8_t type = XENT_COLLTYPE_STATIC, uint8_t check = 0x10,
                      xSurface* surface = &sFloorSurface) {
        models.push_back(std::make_unique<testModel>(tris));
        testModel& m = *models.back();
        m.root.pos = at;
        m.inst.Surface = surface;
        sphereEnt& e = ents.emplace_back(uint32_t(ents.size() + 1), at, 3.0f, type);
        e.ent.collCheckMask = check;
        e.ent.collisionLevel = 5;
        e.ent.model = &m.inst;
        xGridAdd(g, &e.ent);
        return &e.ent;
    }
};

// A flat triangle at height y with corners (x0, z0), (x0, z1), (x1, z0) in an order whose
// normal points up.
collTreeTriangle flat(float x0, float z0, float x1, float z1, float y, uint16_t material,
                      uint8_t flags = 0x04) {
    return treeTri({x0, y, z0}, {x0, y, z1}, {x1, y, z0}, material, flags);
}

} // namespace

TEST_F(xCollideFloor, APointOverAFloorTakesItAtDistanceZeroAndEndsThatPiece) {
    // Two triangles of one piece under the point: the first ends the piece's search.
    const int first = level.add({flat(-5, -5, 10, 10, 0, 1), flat(-6, -6, 10, 10, 0, 2)});
    xNearFloorPoly nfp = query({0.5f, 0.5f, 0.5f});
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_EQ(nfp.dist, 0.0f);
    EXPECT_EQ(nfp.nearest.x, kUntouched.x);
    EXPECT_EQ(nfp.vert_index, 5);
    EXPECT_EQ(nfp.edge_index, 6);
    EXPECT_EQ(nfp.vert[0].x, -5.0f);
    EXPECT_EQ(nfp.matid, level.surface(first, 1));
    EXPECT_EQ(nfp.optr, nullptr);
    EXPECT_EQ(nfp.mptr, nullptr);

    // A second piece is searched all the same; its triangle, also under the point, replaces
    // the first piece's and names its own surface.
    const int second = level.add({flat(-4, -4, 10, 10, -0.5f, 3)});
    nfp = query({0.5f, 0.5f, 0.5f});
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_EQ(nfp.dist, 0.0f);
    EXPECT_EQ(nfp.vert[0].x, -4.0f);
    EXPECT_EQ(nfp.vert[0].y, -0.5f);
    EXPECT_EQ(nfp.matid, level.surface(second, 3));
}

TEST_F(xCollideFloor, ATriangleLessUprightThanAskedIsNotAFloorEvenUnderThePoint) {
    // Rising along x with a normal of y 0.6.
    const int slot =
        level.add({treeTri({-5, -6.6666667f, -5}, {-5, -6.6666667f, 5}, {5, 6.6666667f, -5}, 9)});
    xNearFloorPoly nfp = query({-1, 0, -1}, 2.0f, 0.7f);
    EXPECT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 0u);
    EXPECT_EQ(nfp.dist, 1e38f);
    EXPECT_EQ(nfp.vert[0].x, kUntouched.x);
    EXPECT_EQ(nfp.vert_index, 5);
    nfp = query({-1, 0, -1}, 2.0f, 0.55f);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_EQ(nfp.dist, 0.0f);
    EXPECT_EQ(nfp.matid, level.surface(slot, 9));
}

TEST_F(xCollideFloor, AnEdgeBesideThePointCountsInTheDirectionAsked) {
    // An edge at x = 1 from z = -5 to 5, the triangle beyond it; the point 0.5 above the
    // floor, 1 away from the edge.
    const int slot = level.add({treeTri({1, 0, -5}, {1, 0, 5}, {6, 0, 0}, 4)});
    const float deg = 3.14159265f / 180.0f;
    const struct {
        float facing;
        float angle; // of dir, from +x toward +z
        bool found;
    } rows[] = {
        {0.0f, 90.0f, true},   // no direction test
        {-1.0f, 180.0f, true}, // none either
        {0.5f, 0.0f, true},    {0.5f, 59.0f, true},   {0.5f, 61.0f, false},
        {0.5f, -61.0f, false}, {0.5f, 180.0f, false},
    };
    for (const auto& r : rows) {
        xNearFloorPoly nfp = query({0, 0.5f, 0});
        nfp.facing_cos = r.facing;
        nfp.dir = {std::cos(r.angle * deg), 0.0f, std::sin(r.angle * deg)};
        const uint32_t found = xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20);
        SCOPED_TRACE(testing::Message() << r.facing << " at " << r.angle);
        EXPECT_EQ(found, r.found ? 1u : 0u);
        if (!r.found) {
            EXPECT_EQ(nfp.nearest.x, kUntouched.x);
            continue;
        }
        EXPECT_FLOAT_EQ(nfp.dist, std::sqrt(1.25f));
        EXPECT_FLOAT_EQ(nfp.nearest.x, 1.0f);
        EXPECT_FLOAT_EQ(nfp.nearest.y, 0.0f);
        EXPECT_FLOAT_EQ(nfp.nearest.z, 0.0f);
        EXPECT_EQ(nfp.edge_index, 0);
        EXPECT_EQ(nfp.vert_index, -1);
        EXPECT_EQ(nfp.matid, level.surface(slot, 4));
    }

    // A corner is nearest from beyond the triangle's tip.
    xNearFloorPoly tip = query({7, 0.5f, 0});
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &tip, 0, 0x20), 1u);
    EXPECT_EQ(tip.vert_index, 2);
    EXPECT_EQ(tip.edge_index, -1);
    EXPECT_EQ(tip.nearest.x, 6.0f);
}

TEST_F(xCollideFloor, ACandidateStraightBelowIsSkippedOnlyByTheDirectionTest) {
    // The point 5e-7 beyond the edge at x = 0: its nearest point lies straight below.
    level.add({treeTri({0, 0, 0}, {0, 0, 4}, {4, 0, 0}, 1)});
    const xVec3 p = {-0.0000005f, 0.5f, 2.0f};
    xNearFloorPoly nfp = query(p);
    nfp.facing_cos = 0.5f;
    nfp.dir = {1, 0, 0};
    EXPECT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 0u);
    nfp = query(p);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_NEAR(nfp.dist, 0.5f, 1e-6f);
    EXPECT_EQ(nfp.edge_index, 0);
}

TEST_F(xCollideFloor, ATriangleWithAnEdgeShorterThanAThousandthIsIgnored) {
    // A far triangle first, then a thin one whose long edge is nearer but whose last edge
    // is 0.0005 long.
    level.add({treeTri({3, 0, -1}, {3, 0, 1}, {5, 0, 0}, 1),
               treeTri({1.5f, 0, -1}, {1.5f, 0, 1}, {1.5005f, 0, -1}, 2)});
    xNearFloorPoly nfp = query({0, 0.5f, 0}, 4.0f);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_FLOAT_EQ(nfp.nearest.x, 3.0f);
    EXPECT_FLOAT_EQ(nfp.dist, std::sqrt(9.25f));
}

TEST_F(xCollideFloor, TrianglesMarkedNeverAFloorAreNeverChosen) {
    const int slot = level.add({flat(-5, -5, 10, 10, 0, 1, 0x04 | 0x10), flat(2, -5, 9, 5, 0, 2)});
    xNearFloorPoly nfp = query({0, 0.5f, 0}, 2.5f);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0, 0x20), 1u);
    EXPECT_FLOAT_EQ(nfp.nearest.x, 2.0f);
    EXPECT_EQ(nfp.matid, level.surface(slot, 2));
}

TEST_F(xCollideFloor, TheSourcesAndFiltersFollowTypesAndChk) {
    level.add({flat(-20, -20, 40, 40, -1, 1)});
    // The same model floor on three entities: a static one in the main grid, one of a plain
    // surface there, and one in the grabbable grid of a type and check mask no query asks
    // for. All lie under the point.
    const std::vector<corners3> tri = {{{{-2, 0, -2}, {-2, 0, 4}, {4, 0, -2}}}};
    xEnt* main = addModelEnt(&colls_grid, tri, {0, 0.5f, 0});
    addModelEnt(&colls_grid, tri, {0, 0.45f, 0}, XENT_COLLTYPE_STATIC, 0x10, &sPlainSurface);
    xEnt* grab = addModelEnt(&grabbable_grid, tri, {0, 0.25f, 0}, 0x40, 0x00);
    const xVec3 p = {0, 1, 0};

    const struct {
        uint8_t chk, types;
        uint32_t found;
        const xEnt* ent; // the one taken last (null: the level)
        float floorY;
    } rows[] = {
        {0x10, 0x01 | 0x08 | 0x10 | 0x40 | 0x80, 0, nullptr, 0.0f}, // nothing searched
        {0x10, 0x20, 1, nullptr, -1.0f},                            // the level only
        {0x10, 0x02, 1, grab, 0.25f},    // the main grid's entity, then the grabbable one
        {0x01, 0x04, 1, grab, 0.25f},    // the main one filtered out, the grabbable not
        {0x10, 0x26, 1, nullptr, -1.0f}, // the level last, under the point too
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.chk) << " " << int(r.types));
        xNearFloorPoly nfp = query(p, 2.5f);
        ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, r.chk, r.types), r.found);
        if (!r.found) {
            EXPECT_EQ(nfp.dist, 1e38f);
            continue;
        }
        EXPECT_EQ(nfp.dist, 0.0f);
        EXPECT_EQ(nfp.optr, r.ent);
        EXPECT_EQ(nfp.vert[0].y, r.floorY);
        if (r.ent != nullptr) {
            EXPECT_EQ(nfp.mptr, r.ent->model);
            EXPECT_EQ(nfp.matid, 0u); // the triangle's number
        }
    }

    // The main grid's entity alone: taken by its type and check mask.
    xGridRemove(&grab->gridBound);
    const struct {
        uint8_t type, chk;
        uint32_t found;
    } filters[] = {{XENT_COLLTYPE_STATIC, 0x10, 1},
                   {XENT_COLLTYPE_NPC, 0x10, 0},
                   {XENT_COLLTYPE_STATIC, 0x01, 0}};
    for (const auto& f : filters) {
        main->collisionType = f.type;
        xNearFloorPoly nfp = query(p, 2.5f);
        EXPECT_EQ(xSceneNearestFloorPoly(&scene, &nfp, f.chk, 0x02), f.found) << int(f.type);
        EXPECT_EQ(nfp.optr, f.found ? main : nullptr);
    }
}

TEST_F(xCollideFloor, ModelTrianglesArePlacedByTheRootAndCutByTheBox) {
    // The entity turned a quarter about y and moved to (10, 2, 10): model (x, z) lands at
    // world (10 + z, 10 - x). Its first triangle lands at (10, 10), (11, 10), (10, 9); its
    // second at (12.6, 12), (12.6, 12.3), (12.9, 12).
    const std::vector<corners3> tris = {{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}},
                                        {{{-2, 0, 2.6f}, {-2.3f, 0, 2.6f}, {-2, 0, 2.9f}}}};
    xEnt* e = addModelEnt(&colls_grid, tris, {10, 2, 10});
    testModel& m = *models.back();
    m.root.right = {0, 0, -1};
    m.root.at = {1, 0, 0};

    // Beside the first triangle's edge from (10, 10) to (11, 10).
    xNearFloorPoly nfp = query({10.5f, 2.0f, 10.5f}, 0.6f);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0x10, 0x02), 1u);
    EXPECT_EQ(nfp.optr, e);
    EXPECT_EQ(nfp.matid, 0u);
    EXPECT_FLOAT_EQ(nfp.dist, 0.5f);
    EXPECT_FLOAT_EQ(nfp.nearest.x, 10.5f);
    EXPECT_FLOAT_EQ(nfp.nearest.y, 2.0f);
    EXPECT_FLOAT_EQ(nfp.nearest.z, 10.0f);
    EXPECT_EQ(nfp.edge_index, 0);
    EXPECT_FLOAT_EQ(nfp.vert[1].x, 11.0f);
    EXPECT_FLOAT_EQ(nfp.vert[2].z, 9.0f);

    // The second triangle lies within the sphere around the box but beyond its face
    // x = 12.5; a wider box takes it in.
    nfp = query({12.0f, 2.0f, 12.0f}, 0.5f);
    EXPECT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0x10, 0x02), 0u);
    nfp = query({12.0f, 2.0f, 12.0f}, 0.7f);
    ASSERT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0x10, 0x02), 1u);
    EXPECT_EQ(nfp.matid, 1u);
    EXPECT_NEAR(nfp.dist, 0.6f, 1e-5f);
    EXPECT_EQ(nfp.vert_index, 0);

    // An entity that does not collide by its model's triangles is passed over.
    e->collisionLevel = 4;
    nfp = query({10.5f, 2.0f, 10.5f}, 0.6f);
    EXPECT_EQ(xSceneNearestFloorPoly(&scene, &nfp, 0x10, 0x02), 0u);
}

TEST(xCollideTriBox, OverlapBySeparatingAxes) {
    xBox box = {{1, 1, 1}, {-1, -1, -1}};
    const struct {
        const char* what;
        xVec3 c[3];
        uint32_t overlap;
    } rows[] = {
        {"a corner inside", {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, {5, -5, 5}}, 1},
        {"all corners beyond the top", {{0, 1.1f, 0}, {5, 3, 0}, {0, 2, 5}}, 0},
        {"corners around the box, crossing it", {{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, 1},
        // The plane x + y + z = 3.3 passes beyond the corner (1, 1, 1).
        {"apart by the triangle's plane", {{3.3f, 0, 0}, {0, 3.3f, 0}, {0, 0, 3.3f}}, 0},
        // In the plane z = 0 beyond the box's edge at x = y = 1: no face and not the plane
        // part them, the axis z x (c1 - c0) does.
        {"apart by an edge axis", {{2.2f, 0, 0}, {0, 2.2f, 0}, {3, 3, 0}}, 0},
        {"touching a face", {{1, -5, -5}, {1, 5, -5}, {1, 0, 5}}, 1},
        // In the plane x + y = 2, which holds the box's edge at x = y = 1.
        {"touching an edge", {{2, 0, -5}, {0, 2, -5}, {1, 1, 5}}, 1},
    };
    for (auto r : rows)
        EXPECT_EQ(Mgc_TriBoxTest(r.c, &box), r.overlap) << r.what;
}
