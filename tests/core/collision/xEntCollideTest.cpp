// Entity collision: one mover's contacts with enemies, statics, dynamics and the level
// gathered into its record, and the floor, ceiling and wall pushes made from them.
#include "core/collision/xCollide.h"

#include "collideFixture.h"
#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/scene/xScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

using namespace qv27test;

namespace {

const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

void expectVec(const xVec3& v, const xVec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

bool marked(const xCollis& c, uint32_t bits) {
    return (c.flags & bits) == bits;
}

// The three grids over x and z in -50..50, an empty level unless a test adds one, gravity as
// the scene set-up gives it, and one mover: an enemy (collision type 8) with a sphere bound,
// a motion frame, a model instance and a record that collects and is pushed by everything.
class xEntCollideTest : public ::testing::Test {
  protected:
    xScene scene{};
    std::deque<xEnt> ents;
    xEnt mover{};
    xEntFrame frame{};
    xEntCollis coll{};
    xModelInstance model{};
    xMat4x3 modelMat = g_I3;
    float savedAngle = 0.0f;

    void SetUp() override {
        const xBox area = {{50, 10, 50}, {-50, -10, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&colls_oso_grid, &area, 2, 2, 2);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        scene.gravity = -50.0f;
        savedAngle = nsn_angle;

        mover.base.id = 100;
        mover.base.baseFlags = XBASE_IS_ENTITY;
        mover.collisionType = XENT_COLLTYPE_NPC;
        mover.gridBound.data = &mover;
        mover.gridBound.gx = mover.gridBound.gz = -1;
        model.Mat = &modelMat;
        mover.model = &model;
        mover.frame = &frame;
        mover.collis = &coll;
        coll.chk_flags = 0x2E;
        coll.pen_flags = 0x2E;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        place({0, 0, 0}, 0.7f);
    }
    void TearDown() override {
        xGridKill(&colls_grid);
        xGridKill(&colls_oso_grid);
        xGridKill(&npcs_grid);
        nsn_angle = savedAngle;
        gCurXEnv = nullptr;
    }

    // The mover's sphere centred on its position, which it had the frame before too.
    void place(const xVec3& pos, float r) {
        frame.transform.pos = pos;
        frame.prevTransform.pos = pos;
        mover.bound.type = XBOUND_TYPE_SPHERE;
        mover.bound.sph.center = pos;
        mover.bound.sph.r = r;
        mover.bound.qcd = kAnywhere;
    }
    xVec3& pos() { return frame.transform.pos; }

    xEnt& entity(uint32_t id, uint8_t type) {
        xEnt& e = ents.emplace_back();
        e.base.id = id;
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collisionType = type;
        e.collCheckMask = 0x18;
        e.collPenMask = 0x18;
        e.collisionLevel = 4;
        return e;
    }
    void file(xEnt& e, xGrid* grid) {
        xBoundUpdate(&e.bound);
        e.bound.qcd = kAnywhere;
        if (grid != nullptr)
            xGridAdd(grid, &e);
    }
    xEnt& box(uint32_t id, const xVec3& lower, const xVec3& upper,
              uint8_t type = XENT_COLLTYPE_STATIC, xGrid* grid = &colls_grid) {
        xEnt& e = entity(id, type);
        e.bound.type = XBOUND_TYPE_BOX;
        e.bound.box.box = {upper, lower};
        file(e, grid);
        return e;
    }
    xEnt& sphere(uint32_t id, const xVec3& c, float r, uint8_t type = XENT_COLLTYPE_STATIC,
                 xGrid* grid = &colls_grid) {
        xEnt& e = entity(id, type);
        e.bound.type = XBOUND_TYPE_SPHERE;
        e.bound.sph.center = c;
        e.bound.sph.r = r;
        file(e, grid);
        return e;
    }
};

} // namespace

TEST_F(xEntCollideTest, AnEnemyFallingOntoAStaticBoxLandsOnItsTop) {
    const xEnt& top = box(1, {-1, -0.5f, -1}, {1, 0.5f, 1});
    place({0.25f, 1.1f, 0}, 0.7f);
    frame.velocity = {0, -3, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);

    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_EQ(coll.colls[0].optr, &top);
    EXPECT_NEAR(coll.colls[0].dist, 0.6f, 1e-5f);
    EXPECT_TRUE(marked(coll.colls[6], XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_FLOOR));
    EXPECT_EQ(coll.colls[0].flags & 0xE, 0u); // copied before it was marked
    EXPECT_NEAR(pos().y, 1.2f, 1e-5f);
    EXPECT_EQ(frame.velocity.y, 0.0f);
    // The wall step left the floor contact alone: its depen keeps its y, and x stays.
    EXPECT_NEAR(coll.colls[6].depen.y, 0.1f, 1e-5f);
    EXPECT_EQ(pos().x, 0.25f);

    // Resting on the top exactly (h = r): the copy is made, but nothing is marked or moved.
    place({0.25f, 1.25f, 0}, 0.75f);
    frame.velocity = {0, -3, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);
    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_EQ(coll.colls[0].optr, &top);
    EXPECT_FALSE(coll.colls[6].flags & 0xE);
    expectVec(pos(), {0.25f, 1.25f, 0}, 0.0f);
    EXPECT_EQ(frame.velocity.y, -3.0f);
}

TEST_F(xEntCollideTest, MovingUpIntoACeilingDropsByWhatTheContactLacksOfTheRadius) {
    // The box's near lower edge is 0.625 from the centre, hdng (0.6, 0.8, 0): h = 0.5.
    const xEnt& lid = box(1, {0.375f, 0.5f, -1}, {2, 2, 1});
    frame.velocity = {0, 2, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);

    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_NEAR(coll.colls[6].hdng.y, 0.8f, 1e-5f);
    EXPECT_EQ(coll.colls[1].optr, &lid);
    EXPECT_EQ(coll.colls[6].flags & 0xE, uint32_t(XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_CEILING));
    EXPECT_NEAR(pos().y, -0.2f, 1e-5f);
    EXPECT_EQ(pos().x, 0.0f); // the wall step skipped it
    EXPECT_EQ(frame.velocity.y, 0.0f);
    EXPECT_FALSE(coll.colls[0].flags & XCOLLIS_HIT); // no floor chosen on the way up
}

TEST_F(xEntCollideTest, OfTwoFloorsAtOneDistanceTheEarlierSlotStays) {
    box(1, {-1, -0.5f, -1}, {1, 0.5f, 1});
    box(2, {-1, -0.5f, -1}, {1, 0.5f, 1});
    place({0, 1.1f, 0}, 0.7f);
    xEntCollide(&mover, &scene, 1.0f / 60.0f);

    ASSERT_EQ(coll.next_slot, 8);
    ASSERT_EQ(coll.colls[6].dist, coll.colls[7].dist);
    EXPECT_EQ(coll.colls[0].optr, coll.colls[6].optr);
    EXPECT_TRUE(marked(coll.colls[6], XCOLLIS_FLOOR));
    EXPECT_FALSE(coll.colls[7].flags & 0xE);
    EXPECT_NEAR(pos().y, 1.2f, 1e-5f); // lifted once
}

TEST_F(xEntCollideTest, ASteepContactBelowIsAFloorOnlyWhileTheMoverIsNotRisingPastGravity) {
    // A 45-degree slope through the origin; the centre 0.3536 from it.
    testLevel level;
    level.add({planeTri({0, 0, 0}, unitOf({-1, 1, 0}), 1)});
    scene.env = &level.env;
    const float dt = 0.1f; // gravity * dt^2 = -0.5
    const struct {
        float prevBelow; // how far the previous height lay below the current one
        float angle;     // nsn_angle
        bool floor;
    } cases[] = {
        {0.4f, 0.5235988f, true},
        {0.6f, 0.5235988f, false},
        // A no-step angle beyond the slope's makes it a floor whatever the motion.
        {0.6f, 1.0471976f, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.prevBelow << " " << k.angle);
        nsn_angle = k.angle;
        place({0, 0.5f, 0}, 0.7f);
        frame.prevTransform.pos.y = 0.5f - k.prevBelow;
        xEntCollide(&mover, &scene, dt);
        ASSERT_EQ(coll.next_slot, 7);
        const xCollis& c = coll.colls[6];
        ASSERT_LT(c.hdng.y, -0.5f);
        if (k.floor) {
            EXPECT_TRUE(coll.colls[0].flags & XCOLLIS_HIT);
            EXPECT_TRUE(marked(c, XCOLLIS_FLOOR));
            EXPECT_NEAR(pos().y, 0.5f + c.depen.y, 1e-6f);
            EXPECT_GT(c.depen.y, 0.2f);
            EXPECT_EQ(pos().x, 0.0f);
        } else {
            // A wall instead: pushed across, its y dropped.
            EXPECT_FALSE(coll.colls[0].flags & XCOLLIS_HIT);
            EXPECT_EQ(c.depen.y, 0.0f);
            EXPECT_EQ(pos().y, 0.5f);
            EXPECT_LT(pos().x, -0.2f);
        }
    }
}

TEST_F(xEntCollideTest, AMovingMoverStepsOntoALowLedge) {
    // A ledge top at y = -0.2 from x = 0.6 on: met at its edge, 0.632 away, hdng.y -0.316.
    testLevel level;
    level.add({treeTri({0.6f, -0.2f, -5}, {0.6f, -0.2f, 5}, {6, -0.2f, 0}, 1)});
    scene.env = &level.env;
    const float dt = 0.1f;
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving);
        place({0, 0, 0}, 0.7f);
        if (moving)
            frame.prevTransform.pos.x = -0.1f;
        xEntCollide(&mover, &scene, dt);
        ASSERT_EQ(coll.next_slot, 7);
        const xCollis& c = coll.colls[6];
        ASSERT_GT(c.hdng.y, -0.5f);
        ASSERT_LT(c.hdng.y, 0.65f / 0.7f - 1.0f);
        ASSERT_LT(c.depen.x, -0.05f);
        if (moving) {
            EXPECT_TRUE(marked(c, XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_FLOOR));
            EXPECT_NEAR(pos().y, 1.5f * dt, 1e-6f);
            EXPECT_EQ(pos().x, c.depen.x);
        } else {
            // Standing still it is only a wall.
            EXPECT_FALSE(coll.colls[0].flags & XCOLLIS_HIT);
            EXPECT_EQ(pos().y, 0.0f);
            EXPECT_EQ(pos().x, c.depen.x);
        }
    }
}

TEST_F(xEntCollideTest, EntitiesFillSlotsUpToFourteenAndTheLevelTheRest) {
    // The level meets the sphere three times: the floor and two walls.
    testLevel level;
    level.add({planeTri({0, 0, 0}, {0, 1, 0}, 1), planeTri({0.6f, 0.5f, 0}, {-1, 0, 0}, 2),
               planeTri({0, 0.5f, 0.6f}, {0, 0, -1}, 3)});
    scene.env = &level.env;
    std::vector<xEnt*> stats;
    for (uint32_t id = 1; id <= 12; id++)
        stats.push_back(&sphere(id, {0, 0.5f, 0}, 0.2f));
    scene.stats = stats.data();
    scene.numStats = uint16_t(stats.size());
    place({0, 0.5f, 0}, 0.7f);

    static int visits;
    const xEntCollCheckCallback counting = [](xEnt* other, xScene* sc, void* data) {
        visits++;
        return xEntCollCheckOneEntNoDepen(other, sc, data);
    };

    // The grid walk visits every entity, without effect once the slots are taken.
    visits = 0;
    xEntBeginCollide(&mover, &scene, 0.0f);
    xEntCollCheckByGrid(&mover, &scene, counting);
    EXPECT_EQ(visits, 12);
    EXPECT_EQ(coll.next_slot, 15);
    EXPECT_EQ(coll.stat_start, 6);
    EXPECT_EQ(coll.stat_end, 15);
    EXPECT_EQ(coll.dyn_start, 6);
    EXPECT_EQ(coll.dyn_end, 15);
    xEntCollCheckEnv(&mover, &scene);
    EXPECT_EQ(coll.env_start, 15);
    EXPECT_EQ(coll.env_end, 18);
    EXPECT_EQ(coll.next_slot, 18);
    for (int i = 15; i < 18; i++) {
        EXPECT_TRUE(coll.colls[i].flags & XCOLLIS_HIT);
        EXPECT_EQ(coll.colls[i].optr, nullptr);
    }
    // A full record gives the level nothing more, and nothing past its last slot is touched.
    coll.post_cb = nullptr;
    const auto before = coll;
    xEntCollCheckEnv(&mover, &scene);
    EXPECT_EQ(coll.next_slot, 18);
    EXPECT_EQ(coll.post_cb, before.post_cb);
    EXPECT_EQ(coll.depen_cb, before.depen_cb);

    // The scene's list ends its walk at the first entity refused.
    visits = 0;
    xEntBeginCollide(&mover, &scene, 0.0f);
    xEntCollCheckStats(&mover, &scene, counting);
    EXPECT_EQ(visits, 10);
    EXPECT_EQ(coll.stat_start, 6);
    EXPECT_EQ(coll.stat_end, 15);
    EXPECT_EQ(coll.dyn_end, 6);

    // The whole pass ends where the collectors did.
    coll.pen_flags = 0;
    xEntCollide(&mover, &scene, 0.0f);
    EXPECT_EQ(coll.next_slot, 18);
    EXPECT_EQ(coll.env_start, 15);
}

TEST_F(xEntCollideTest, WhatIsCollectedFollowsMasksIdsAndCodesFirst) {
    place({0, 0.5f, 0}, 0.7f);
    mover.collCheckMask = 0x18; // the mover would collect itself but for being the mover
    xEnt& plain = sphere(1, {0, 0.5f, 0}, 0.3f, XENT_COLLTYPE_STATIC, nullptr);
    xEnt& blind = sphere(2, {0, 0.5f, 0}, 0.3f, XENT_COLLTYPE_STATIC, nullptr);
    blind.collCheckMask = 0x10; // collected by players only
    xEnt& far = sphere(3, {0, 0.5f, 0}, 0.3f, XENT_COLLTYPE_STATIC, nullptr);
    far.bound.qcd = {100, 100, 100, 100, 110, 110, 110, 110};
    mover.bound.qcd = {0, 0, 0, 0, 10, 10, 10, 10};
    for (xEnt* e : {&plain, &blind})
        e->bound.qcd = mover.bound.qcd;
    const struct {
        xEnt* other;
        uint32_t id;
        uint8_t baseType;
        bool taken;
    } cases[] = {
        {&plain, 1, 11, true},
        {&blind, 2, 11, false},
        {&far, 3, 11, false}, // the bounds meet, the codes do not
        {&mover, 100, 11, false},
        {&plain, 100, 11, false},
        {&plain, 100, BT_BOULDER, true},
        {&plain, 100, 89, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " " << int(k.baseType));
        k.other->base.id = k.id;
        k.other->base.baseType = k.baseType;
        xEntBeginCollide(&mover, &scene, 0.0f);
        EXPECT_EQ(xEntCollCheckOneEntNoDepen(k.other, &scene, &mover), k.other);
        EXPECT_EQ(coll.next_slot, k.taken ? 7 : 6);
        if (k.taken) {
            EXPECT_EQ(coll.colls[6].optr, k.other);
            EXPECT_EQ(coll.colls[6].oid, k.id);
            EXPECT_EQ(coll.colls[6].mptr, k.other->model);
        }
    }
    // Once slots 6 to 14 are used the collector refuses.
    coll.next_slot = 15;
    EXPECT_EQ(xEntCollCheckOneEntNoDepen(&plain, &scene, &mover), nullptr);
    EXPECT_EQ(coll.next_slot, 15);
}

TEST_F(xEntCollideTest, ASphereStandsOnASphereThatMayBeStoodOn) {
    // Radii 0.7 and 0.8, centres 0.6 apart across and 1.3 up: a contact 25 degrees off the
    // vertical, replaced by one that lifts the mover straight onto the other.
    xEnt& ball = sphere(1, {0, 0, 0}, 0.8f, XENT_COLLTYPE_NPC, &npcs_grid);
    ball.physFlags = XENT_PHYS_SPHERE_FLOOR;
    place({0.6f, 1.3f, 0}, 0.7f);
    frame.velocity = {0, -1, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);

    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_EQ(coll.npc_start, 6);
    EXPECT_EQ(coll.npc_end, 7);
    const xCollis& c = coll.colls[6];
    const float lift = xsqrt(1.5f * 1.5f - 0.6f * 0.6f) - 1.3f;
    expectVec(c.depen, {0, lift, 0});
    expectVec(c.hdng, {0, -1, 0}, 0.0f);
    EXPECT_NEAR(c.dist, 0.7f - lift, 1e-6f);
    // Taken as the floor although the other is an enemy.
    EXPECT_EQ(coll.colls[0].optr, &ball);
    EXPECT_TRUE(marked(c, XCOLLIS_FLOOR_OR_CEILING | XCOLLIS_FLOOR));
    EXPECT_NEAR(pos().y, 1.3f + lift, 1e-6f);
    EXPECT_EQ(pos().x, 0.6f);
    EXPECT_EQ(frame.velocity.y, 0.0f);

    // A smaller mover (r 0.5) stands with h = 0.7 - lift above r: chosen, but not moved.
    place({0.3f, 1.2f, 0}, 0.5f);
    frame.velocity = {0, -1, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);
    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_EQ(coll.colls[0].optr, &ball);
    EXPECT_FALSE(coll.colls[6].flags & 0xE);
    expectVec(pos(), {0.3f, 1.2f, 0}, 0.0f);

    // Without the flag an enemy is no floor: the wall step pushes along the centres' line.
    ball.physFlags = 0;
    place({0.6f, 1.3f, 0}, 0.7f);
    frame.velocity = {0, -1, 0};
    xEntCollide(&mover, &scene, 1.0f / 60.0f);
    EXPECT_FALSE(coll.colls[0].flags & XCOLLIS_HIT);
    EXPECT_GT(pos().x, 0.6f);
    EXPECT_EQ(pos().y, 1.3f);
}

TEST_F(xEntCollideTest, WallPushesDropTheirHeightExceptAnEnemysStraightUp) {
    const struct {
        uint8_t type;
        xVec3 at; // the mover's centre over a sphere of radius 0.5 at the origin
        bool keepsY;
    } cases[] = {
        {XENT_COLLTYPE_NPC, {0, 0.9f, 0}, true},
        {XENT_COLLTYPE_NPC, {0.3f, 0.8f, 0}, false},
        {XENT_COLLTYPE_STATIC, {0, 0.9f, 0}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.type) << " " << k.at.x);
        TearDown();
        ents.clear();
        SetUp();
        sphere(1, {0, 0, 0}, 0.5f, k.type, k.type == XENT_COLLTYPE_NPC ? &npcs_grid : &colls_grid);
        place(k.at, 0.7f);
        frame.velocity = {0, 1, 0}; // rising: the contact below is no floor and no ceiling
        xEntCollide(&mover, &scene, 1.0f / 60.0f);
        ASSERT_EQ(coll.next_slot, 7);
        const xCollis& c = coll.colls[6];
        EXPECT_FALSE(c.flags & 0xE);
        if (k.keepsY) {
            expectVec(c.depen, {0, 0.3f, 0});
            expectVec(pos(), {0, 1.2f, 0});
        } else {
            EXPECT_EQ(c.depen.y, 0.0f);
            EXPECT_EQ(pos().y, k.at.y);
            EXPECT_NEAR(pos().x, k.at.x + c.depen.x, 1e-6f);
        }
    }
}

TEST_F(xEntCollideTest, TheWallStepSkipsTakenAndDistantContactsAndTheLevelNeedsOnlyItsBit) {
    // By hand: three level contacts, only the first within the radius and not taken.
    xEntBeginCollide(&mover, &scene, 0.0f);
    coll.env_start = 6;
    coll.env_end = coll.next_slot = 9;
    coll.colls[6].dist = 0.5f;
    coll.colls[6].depen = {0.1f, 0.2f, 0};
    coll.colls[7].dist = 0.5f;
    coll.colls[7].depen = {1, 1, 0};
    coll.colls[7].flags |= XCOLLIS_FLOOR_OR_CEILING;
    coll.colls[8].dist = 0.7f; // the radius
    coll.colls[8].depen = {1, 1, 0};
    coll.pen_flags = 0x20;
    xEntCollideWalls(&mover, &scene, 0.0f);
    expectVec(pos(), {0.1f, 0, 0}, 0.0f);
    EXPECT_EQ(coll.colls[6].depen.y, 0.0f);
    EXPECT_EQ(coll.colls[7].depen.y, 1.0f);
    EXPECT_EQ(coll.colls[8].depen.y, 1.0f);
    coll.pen_flags = 0x0E;
    coll.colls[6].depen = {0.1f, 0.2f, 0};
    xEntCollideWalls(&mover, &scene, 0.0f);
    expectVec(pos(), {0.1f, 0, 0}, 0.0f);

    // A mover that refuses every entity: the crate pushes nothing, the level wall does.
    testLevel level;
    level.add({planeTri({0.6f, 0, 0}, {-1, 0, 0}, 1)});
    scene.env = &level.env;
    const xEnt& crate = box(1, {-1, -1, -0.8f}, {1, 1, -0.5f});
    static std::vector<const xEnt*> asked;
    asked.clear();
    coll.depen_cb = [](xEnt* ent, xEnt* other, xScene*, float, xCollis* c) -> int32_t {
        EXPECT_EQ(c->optr, other);
        asked.push_back(ent);
        asked.push_back(other);
        return 0;
    };
    coll.pen_flags = 0x2E;
    place({0, 0, 0}, 0.7f);
    xEntCollide(&mover, &scene, 1.0f / 60.0f);
    ASSERT_EQ(coll.next_slot, 8);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], &mover);
    EXPECT_EQ(asked[1], &crate);
    EXPECT_NEAR(pos().x, -0.1f, 1e-5f);
    EXPECT_EQ(pos().z, 0.0f);
}

TEST_F(xEntCollideTest, StaticAndDynamicPushesTogetherMoveAMoverTwice) {
    box(1, {0.5f, -1, -1}, {2, 1, 1}); // its face 0.5 from the centre: depen (-0.2, 0, 0)
    for (const uint8_t pen : {uint8_t(0x02), uint8_t(0x04), uint8_t(0x06)}) {
        SCOPED_TRACE(int(pen));
        coll.pen_flags = pen;
        place({0, 0, 0}, 0.7f);
        xEntCollide(&mover, &scene, 1.0f / 60.0f);
        ASSERT_EQ(coll.next_slot, 7);
        EXPECT_NEAR(pos().x, pen == 0x06 ? -0.4f : -0.2f, 1e-6f);
    }
}

TEST_F(xEntCollideTest, PreciseEntitiesAreMetAtTheirModelsTriangles) {
    // The model drawn lies far away; the collision model has a floor and two walls round the
    // origin.
    testModel drawn{{facing({0, -40, 0}, {0, 1, 0})}};
    testModel shape{{facing({0, 0, 0}, {0, 1, 0}), facing({0.6f, 0.5f, 0}, {-1, 0, 0}),
                     facing({0, 0.5f, 0.6f}, {0, 0, -1})}};
    xEnt& rock = sphere(1, {0, 0, 0}, 5.0f, XENT_COLLTYPE_STATIC, nullptr);
    rock.collisionLevel = 5;
    rock.collCheckMask = 0x1A;
    rock.model = &drawn.inst;
    rock.collModel = &shape.inst;
    place({0, 0.5f, 0}, 0.7f);

    for (const uint8_t type : {XENT_COLLTYPE_NPC, XENT_COLLTYPE_PLAYER}) {
        SCOPED_TRACE(int(type));
        mover.collisionType = type;
        xEntBeginCollide(&mover, &scene, 0.0f);
        xEntCollCheckOneEntNoDepen(&rock, &scene, &mover);
        ASSERT_EQ(coll.next_slot, 9);
        for (int i = 6; i < 9; i++) {
            EXPECT_TRUE(coll.colls[i].flags & XCOLLIS_HIT);
            EXPECT_EQ(coll.colls[i].optr, &rock);
            EXPECT_EQ(coll.colls[i].mptr, &drawn.inst);
        }
        std::vector<float> dists;
        for (int i = 6; i < 9; i++)
            dists.push_back(coll.colls[i].dist);
        std::sort(dists.begin(), dists.end());
        EXPECT_NEAR(dists[0], 0.5f, 1e-5f);
        EXPECT_NEAR(dists[1], 0.6f, 1e-5f);
        EXPECT_NEAR(dists[2], 0.6f, 1e-5f);
        // Only as many as the entity slots have room for.
        xEntBeginCollide(&mover, &scene, 0.0f);
        coll.next_slot = 13;
        xEntCollCheckOneEntNoDepen(&rock, &scene, &mover);
        EXPECT_EQ(coll.next_slot, 15);
    }
    // Another kind of mover meets its bound.
    mover.collisionType = XENT_COLLTYPE_STATIC;
    xEntBeginCollide(&mover, &scene, 0.0f);
    xEntCollCheckOneEntNoDepen(&rock, &scene, &mover);
    ASSERT_EQ(coll.next_slot, 7);
    EXPECT_EQ(coll.colls[6].oid, 1u);
}

TEST_F(xEntCollideTest, ABoxedMoverMeetsTrianglesWithTheSphereRoundItsMiddle) {
    // Corners (-0.5, 0, -0.5) and (0.5, 1.2, 0.5): radius 0.167 * 3.2 = 0.5344 round (0, 0.6, 0).
    testModel floor{{facing({0, 0, 0}, {0, 1, 0})}};
    xEnt& slab = sphere(1, {0, 0, 0}, 5.0f, XENT_COLLTYPE_STATIC, nullptr);
    slab.collisionLevel = 5;
    slab.model = &floor.inst;
    const xBox corners = {{0.5f, 1.2f, 0.5f}, {-0.5f, 0, -0.5f}};
    xMat4x3 placed = g_I3;
    placed.pos = {10, 0, 10};
    const struct {
        uint8_t type;
        float floorY; // relative to the box's lowest point
        bool hit;
    } cases[] = {
        {XBOUND_TYPE_BOX, 0.1f, true},
        {XBOUND_TYPE_BOX, 0.05f, false},
        {XBOUND_TYPE_OBB, 0.1f, true},
        {XBOUND_TYPE_OBB, 0.05f, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.type) << " " << k.floorY);
        mover.bound.type = k.type;
        mover.bound.box.box = corners;
        // The oriented box stands at (10, 0, 10): its sphere goes with it.
        const xVec3 base = k.type == XBOUND_TYPE_OBB ? placed.pos : xVec3{0, 0, 0};
        mover.bound.mat = k.type == XBOUND_TYPE_OBB ? &placed : nullptr;
        xBoundUpdate(&mover.bound);
        mover.bound.qcd = kAnywhere;
        slab.bound.sph.center = base;
        floor.root.pos = base + xVec3{0, k.floorY, 0};
        xEntBeginCollide(&mover, &scene, 0.0f);
        xEntCollCheckOneEntNoDepen(&slab, &scene, &mover);
        EXPECT_EQ(coll.next_slot, k.hit ? 7 : 6);
        if (k.hit) {
            EXPECT_NEAR(coll.colls[6].dist, 0.5f, 1e-5f);
        }
    }
}

TEST_F(xEntCollideTest, APassActsOnlyWithAModelAndItsBitsAndAllocatesNothing) {
    box(1, {-1, -0.5f, -1}, {1, 0.5f, 1});
    static int posts, boundUpdates;
    static const xVec3* boundPos;
    posts = boundUpdates = 0;
    coll.post_cb = [](xEnt* ent, xScene* sc, float dt, xEntCollis* record) {
        EXPECT_EQ(record, ent->collis);
        EXPECT_NE(sc, nullptr);
        EXPECT_EQ(dt, 0.25f);
        posts++;
    };
    mover.boundUpdate = [](xEnt*, xVec3* p) {
        boundPos = p;
        boundUpdates++;
    };
    auto untouched = [&] {
        place({0, 1.1f, 0}, 0.7f);
        frame.velocity = {0, -3, 0};
        coll.next_slot = 9;
        coll.colls[6].dist = 123.0f;
        coll.colls[6].flags = 0;
        xEntCollide(&mover, &scene, 0.25f);
        EXPECT_EQ(coll.next_slot, 9);
        EXPECT_EQ(coll.colls[6].dist, 123.0f);
        EXPECT_EQ(coll.colls[6].flags, 0u);
        expectVec(pos(), {0, 1.1f, 0}, 0.0f);
        EXPECT_EQ(frame.velocity.y, -3.0f);
        EXPECT_EQ(posts, 0);
        EXPECT_EQ(boundUpdates, 0);
    };
    mover.model = nullptr;
    untouched();
    mover.model = &model;
    coll.chk_flags = 0x11; // trigger and player bits only
    untouched();

    coll.chk_flags = 0x2E;
    const xMemHeap* heap = xMemGetHeap(gActiveHeap);
    const xMemHeapLevel before = heap->levels[heap->current];
    const uint32_t scratch = xMemScratchUsed();
    place({0, 1.1f, 0}, 0.7f);
    xEntCollide(&mover, &scene, 0.25f);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(boundUpdates, 1);
    EXPECT_EQ(boundPos, &frame.transform.pos);
    EXPECT_NEAR(pos().y, 1.2f, 1e-5f);
    const xMemHeapLevel after = heap->levels[heap->current];
    EXPECT_EQ(after.blockCount, before.blockCount);
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(xMemScratchUsed(), scratch);

    // The pass's steps one by one: begin clears every slot, end only calls back.
    coll.colls[3].flags = XCOLLIS_HIT;
    coll.colls[3].optr = &mover;
    xEntBeginCollide(&mover, &scene, 0.25f);
    for (const xCollis& c : coll.colls) {
        EXPECT_EQ(c.flags, 0x1F00u);
        EXPECT_EQ(c.optr, nullptr);
        EXPECT_EQ(c.mptr, nullptr);
        EXPECT_EQ(c.dist, 1e38f);
    }
    for (uint8_t v : {coll.next_slot, coll.env_start, coll.env_end, coll.npc_start, coll.npc_end,
                      coll.dyn_start, coll.dyn_end, coll.stat_start, coll.stat_end})
        EXPECT_EQ(v, 6);
    xEntEndCollide(&mover, &scene, 0.25f);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(coll.next_slot, 6);
}
