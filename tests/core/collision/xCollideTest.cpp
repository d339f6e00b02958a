#include "core/collision/xCollide.h"

#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct RayEnt {
    xEnt ent{};
    RayEnt(uint32_t id, xVec3 c, float r, uint8_t type = XENT_COLLTYPE_STATIC) {
        ent.base.id = id;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = c;
        ent.bound.sph.r = r;
        ent.collisionType = type;
        ent.collCheckMask = 0x10;
    }
};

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
