// The player's collision: the direction slots and how far contacts push, enemies the player
// may or may not stand on, corners of two walls and the pyramid roof of flagged boxes.
#include "game/player/zEntPlayerCollision.h"

#include "playerCollFixture.h"

#include "game/entity/zEnt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

class zEntPlayerCollisionTest : public playerCollFixture {};

TEST_F(zEntPlayerCollisionTest, ThePlayerSunkIntoTheFloorRisesOntoIt) {
    place({1, -0.1f, 1});
    collide();
    EXPECT_TRUE(hit(XCOLLIS_SLOT_FLOOR));
    EXPECT_NEAR(pos().y, 0.0f, 1e-4f);
    EXPECT_NEAR(pos().x, 1.0f, 1e-6f);
    EXPECT_NEAR(pos().z, 1.0f, 1e-6f);
}

TEST_F(zEntPlayerCollisionTest, ContactsBetweenTheBodyAndTheTestRadiusPushNothing) {
    // The floor 0.6 under the body centre: kept in the floor slot, no push.
    place({0, 0.1f, 0});
    collide();
    EXPECT_TRUE(hit(XCOLLIS_SLOT_FLOOR));
    EXPECT_NEAR(slot(XCOLLIS_SLOT_FLOOR).dist, 0.6f, 1e-4f);
    expectVec(pos(), {0, 0.1f, 0});

    // A wall 0.6 to the right: found, but the side slot loses its hit; nothing moves.
    place({4.4f, 0.1f, 0});
    collide();
    EXPECT_NEAR(slot(XCOLLIS_SLOT_RIGHT).dist, 0.6f, 1e-4f);
    EXPECT_FALSE(hit(XCOLLIS_SLOT_RIGHT));
    expectVec(pos(), {4.4f, 0.1f, 0});
}

TEST_F(zEntPlayerCollisionTest, OrdinarySlopesPushUpOnlyASlideSurfacePushesFully) {
    // Sunk 0.1 into the 30-degree ramp at x = -7 (its surface at y = 2 * tan 30 there).
    const float h = 2.0f * std::tan(0.5235988f);
    place({-7, h - 0.1f, -20});
    collide();
    EXPECT_NEAR(pos().x, -7.0f, 1e-6f);
    EXPECT_NEAR(pos().z, -20.0f, 1e-6f);
    EXPECT_GT(pos().y, h - 0.1f);

    globals.player.slideState = 1;
    place({-7, h - 0.1f, -20});
    collide();
    EXPECT_GT(pos().x, -7.0f + 0.01f); // pushed along the ramp's normal, out toward +x
    globals.player.slideState = 3;
    place({-7, h - 0.1f, -20});
    collide();
    EXPECT_GT(pos().x, -7.0f + 0.01f);
}

TEST_F(zEntPlayerCollisionTest, WalkingUpTheRampAndIntoAWall) {
    // Up the 30-degree ramp: each step forward and pressed down, the floor lifts the body
    // straight up (a sphere resting on the slope has its centre 0.5 / cos 30 above it).
    const float t30 = std::tan(0.5235988f), lift = 0.5f / std::cos(0.5235988f) - 0.5f;
    place({-4.5f, 0, -20});
    for (int i = 0; i < 60; i++) {
        frame.prevTransform.pos = pos();
        pos().x -= 0.05f;
        pos().y -= 0.05f;
        collide();
    }
    EXPECT_NEAR(pos().x, -7.5f, 1e-4f);
    // Pressed into the slope each step and lifted only vertically, the feet ride between
    // the slope and where the sphere would rest on it.
    EXPECT_GT(pos().y, 2.5f * t30);
    EXPECT_LT(pos().y, 2.5f * t30 + lift + 1e-4f);
    EXPECT_NEAR(pos().z, -20.0f, 1e-5f);

    // Into the wall at x = 5: the body stops 0.5 from it.
    place({3, 0, 0});
    for (int i = 0; i < 60; i++) {
        frame.prevTransform.pos = pos();
        pos().x += 0.05f;
        collide();
    }
    EXPECT_NEAR(pos().x, 4.5f, 1e-3f);
    EXPECT_NEAR(pos().y, 0.0f, 1e-4f);
}

TEST_F(zEntPlayerCollisionTest, RisingAwayFromTheFloorIgnoresIt) {
    place({0, -0.1f, 0});
    frame.prevTransform.pos = {0, -0.2f, 0};
    vel() = {0, 5, 0};
    globals.player.jumpState = 2;
    collide();
    EXPECT_FALSE(hit(XCOLLIS_SLOT_FLOOR));
    EXPECT_NEAR(pos().y, -0.1f, 1e-6f);

    // Walked off an edge (state 1): the floor holds.
    place({0, -0.1f, 0});
    frame.prevTransform.pos = {0, -0.2f, 0};
    globals.player.jumpState = 1;
    collide();
    EXPECT_TRUE(hit(XCOLLIS_SLOT_FLOOR));
    EXPECT_NEAR(pos().y, 0.0f, 1e-4f);
}

TEST_F(zEntPlayerCollisionTest, AFullRecordTakesNoMoreContacts) {
    xEnt& box = crate(10, {-1, 0, -1}, {1, 1, 1});
    place({0, 0.2f, 0});
    xEntBeginCollide(&player, &scene, 0.0f);
    coll.next_slot = 15;
    EXPECT_EQ(PlayerCollCheckOneEnt(&box, &scene, &player), nullptr);
    EXPECT_EQ(coll.next_slot, 15);
    coll.next_slot = 14;
    EXPECT_EQ(PlayerCollCheckOneEnt(&box, &scene, &player), &box);
    EXPECT_EQ(coll.next_slot, 15);
    EXPECT_EQ(slot(14).optr, &box);
}

TEST_F(zEntPlayerCollisionTest, TheWallsAndTheCrateStopThePlayer) {
    crate(11, {-3, 0, -1}, {-2, 1, 1});
    place({-1.6f, 0, 0}); // 0.4 from the crate's side
    collide();
    EXPECT_NEAR(pos().x, -1.5f, 1e-4f);
    EXPECT_NEAR(pos().y, 0.0f, 1e-4f);
}

// Which slot an enemy contact ends in, for a player standing on an enemy's sphere.
struct enemyCase {
    const char* what;
    int32_t kind;
    uint32_t healthy;
    float rise;
    uint32_t bubble;
    bool collected;
    bool floor;
};

TEST_F(zEntPlayerCollisionTest, OnlyTikisOrARisingOrBashingPlayerStandOnEnemies) {
    const enemyCase cases[] = {
        {"a healthy robot", 60, 1, 0.0f, 0, true, false},
        {"a tiki", 48, 1, 0.0f, 0, true, true},
        {"rising at 1", 60, 1, 1.0f, 0, true, true},
        {"rising slower", 60, 1, 0.99f, 0, true, false},
        {"the bash bubble", 60, 1, 0.0f, 1, true, true},
        {"an unhealthy enemy", 60, 0, 0.0f, 0, false, false},
    };
    uint32_t id = 200;
    for (const enemyCase& k : cases) {
        SCOPED_TRACE(k.what);
        xGridKill(&npcs_grid);
        const xBox area = {{50, 20, 50}, {-50, -20, -50}};
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        testEnemy& n = enemy(id++, k.kind, {10, 1.3f, 10}, 0.5f);
        n.healthy = k.healthy;
        place({10, 1.5f, 10}); // body centre 0.7 above the enemy's centre
        vel() = {0, k.rise, 0};
        globals.player.bashBubbleShown = k.bubble;
        collide();
        EXPECT_EQ(coll.npc_end - coll.npc_start, k.collected ? 1 : 0);
        EXPECT_EQ(slot(XCOLLIS_SLOT_FLOOR).optr == n.e(), k.floor);
        if (k.collected && !k.floor) {
            bool side = false;
            for (int i = 2; i < 6; i++)
                side = side || slot(i).optr == n.e();
            EXPECT_TRUE(side);
        }
    }
}

// Two side slots near at once, front and back: walls at a right angle.
TEST_F(zEntPlayerCollisionTest, TwoWallsAtARightAngleAtBodyHeightPushOutOfBothExactly) {
    auto wall = [&](int i, const xVec3& tohit, const xVec3& depen) {
        xCollis& c = slot(i);
        c.flags |= XCOLLIS_HIT;
        c.tohit = tohit;
        c.dist = xVec3Length(&tohit);
        c.hdng = tohit * (1.0f / c.dist);
        c.depen = depen;
    };
    for (float height : {0.0f, -0.1f, -0.2f}) {
        SCOPED_TRACE(height);
        place({0, 1, 0});
        xEntBeginCollide(&player, &scene, 0.0f);
        wall(XCOLLIS_SLOT_AHEAD, {0, height, 0.4f}, {0, 0, -0.1f});
        wall(XCOLLIS_SLOT_BEHIND, {0.3f, height, 0}, {-0.2f, 0, 0});
        PlayerCollsSelectDepen(&player, &scene, 0.0f);
        if (height > -0.15f) {
            // At body height (and from 0.1 under the centre up): out of both walls.
            EXPECT_NEAR(pos().x, -0.2f, 1e-6f);
            EXPECT_NEAR(pos().z, -0.1f, 1e-6f);
        } else {
            // At the feet: the mean of the two pushes.
            EXPECT_NEAR(pos().x, -0.1f, 1e-6f);
            EXPECT_NEAR(pos().z, -0.05f, 1e-6f);
        }
    }
}

TEST_F(zEntPlayerCollisionTest, CombinedPushesSolveCornersAndLimitNearlyParallelWalls) {
    float ox, oz;
    // Square corner, weight 1: the push clears both walls.
    CalcCombinedDepen(ox, oz, -0.1f, 0.0f, 0.0f, -0.2f, 1.0f);
    EXPECT_NEAR(ox, -0.1f, 1e-6f);
    EXPECT_NEAR(oz, -0.2f, 1e-6f);
    // Weight 0 averages.
    CalcCombinedDepen(ox, oz, -0.1f, 0.0f, 0.0f, -0.2f, 0.0f);
    EXPECT_NEAR(ox, -0.05f, 1e-6f);
    EXPECT_NEAR(oz, -0.1f, 1e-6f);
    // Walls 10 degrees apart (sin 10 below 0.25): the push along each is limited to
    // its length times sin 10 / 0.25.
    const float a = 0.1745329f;
    const float bx = -0.1f * std::cos(a), bz = -0.1f * std::sin(a);
    CalcCombinedDepen(ox, oz, -0.1f, 0.0f, bx, bz, 1.0f);
    EXPECT_NEAR(-ox, 0.1f * std::sin(a) / 0.25f, 1e-5f);
    EXPECT_NEAR((ox * bx + oz * bz) / 0.1f, 0.1f * std::sin(a) / 0.25f, 1e-5f);
    // Parallel walls: the mean.
    CalcCombinedDepen(ox, oz, -0.1f, 0.0f, -0.3f, 0.0f, 1.0f);
    EXPECT_NEAR(ox, -0.2f, 1e-6f);
    EXPECT_NEAR(oz, 0.0f, 1e-6f);
}

TEST_F(zEntPlayerCollisionTest, ACentreInsideSideContactPushesOnlyWhenAlone) {
    auto side = [&](int i, const xVec3& depen, uint32_t extra) {
        xCollis& c = slot(i);
        c.flags |= XCOLLIS_HIT | extra;
        c.depen = depen;
        c.dist = 0.25f;
        c.tohit = {-depen.x * 2, 0, -depen.z * 2};
        c.hdng = {-depen.x * 4, 0, -depen.z * 4};
    };
    place({0, 1, 0});
    xEntBeginCollide(&player, &scene, 0.0f);
    side(XCOLLIS_SLOT_RIGHT, {-0.25f, 0, 0}, XCOLLIS_INSIDE);
    PlayerCollsSelectDepen(&player, &scene, 0.0f);
    expectVec(pos(), {-0.25f, 1, 0});

    place({0, 1, 0});
    xEntBeginCollide(&player, &scene, 0.0f);
    side(XCOLLIS_SLOT_RIGHT, {-0.25f, 0, 0}, XCOLLIS_INSIDE);
    side(XCOLLIS_SLOT_AHEAD, {0, 0, -0.1f}, 0);
    PlayerCollsSelectDepen(&player, &scene, 0.0f);
    expectVec(pos(), {0, 1, -0.1f});
    EXPECT_FALSE(hit(XCOLLIS_SLOT_RIGHT));
}

TEST_F(zEntPlayerCollisionTest, APyramidRoofPushesOnlyHorizontallyTowardTheFaceBelow) {
    const xBox box = {{1, 1, 1}, {-1, 0, -1}};
    xCollis c{};
    xSphere s = {{0.6f, 1.4f, 0.1f}, 0.5f};
    ASSERT_EQ(CollidePyramidBoxTop(&c, &box, 1.0f, &s), 1);
    EXPECT_EQ(c.flags & 0x20001u, 0x20001u);
    EXPECT_GT(c.depen.x, 0.0f);
    EXPECT_EQ(c.depen.y, 0.0f);
    EXPECT_EQ(c.hdng.y, 0.0f);
    EXPECT_NEAR(c.dist + xVec3Length(&c.depen), 0.5f, 1e-5f);

    // Right over the apex: the +z face.
    xCollis top{};
    xSphere apex = {{0, 1.9f, 0}, 0.5f};
    ASSERT_EQ(CollidePyramidBoxTop(&top, &box, 1.0f, &apex), 1);
    EXPECT_GT(top.depen.z, 0.0f);
    EXPECT_EQ(top.depen.x, 0.0f);
    EXPECT_EQ(top.depen.y, 0.0f);

    // Above the apex by more than the radius, or beside the box: nothing.
    xCollis none{};
    xSphere high = {{0, 2.6f, 0}, 0.5f};
    EXPECT_EQ(CollidePyramidBoxTop(&none, &box, 1.0f, &high), 0);
    xSphere beside = {{1.6f, 1.2f, 0}, 0.5f};
    EXPECT_EQ(CollidePyramidBoxTop(&none, &box, 1.0f, &beside), 0);
}

TEST_F(zEntPlayerCollisionTest, AFlaggedCrateCannotBeStoodOn) {
    xEnt& box = crate(12, {-1, 0, -1}, {1, 1, 1});
    box.extraFlags = 0x8;
    place({0.6f, 0.9f, 0.1f}); // body centre above the top, over the +x face of the roof
    collide();
    EXPECT_NE(slot(XCOLLIS_SLOT_FLOOR).optr, &box);
    EXPECT_GT(pos().x, 0.6f);
    EXPECT_NEAR(pos().y, 0.9f, 1e-6f);
}

// The checkpoint post is set up with its own box and the roof flag: the player who comes
// down on its top slides off sideways instead of standing on it.
TEST_F(zEntPlayerCollisionTest, TheCheckpointPostsTopCannotBeStoodOn) {
    std::vector<uint8_t> bytes(sizeof(xEntAsset));
    xEntAsset* a = reinterpret_cast<xEntAsset*>(bytes.data());
    a->base.id = 0x77;
    a->base.baseType = BT_PLATFORM;
    a->base.baseFlags = XBASE_ENABLED;
    a->flags = XENT_VISIBLE;
    a->modelInfoID = ZENT_CHECKPOINT_MODEL_ID;
    for (int i = 0; i < 3; i++)
        a->scale[i] = 1.0f;
    zEnt post{};
    xEntInit(&post.ent, a);
    xModelInstance postModel{};
    xMat4x3 postMat = g_I3;
    postModel.Mat = &postMat;
    xEnt& e = post.ent;
    e.model = &postModel;
    e.boundUpdate = nullptr;
    zEntSetup(&post);
    ASSERT_EQ(e.bound.type, XBOUND_TYPE_BOX);
    e.gridBound.data = &e;
    e.gridBound.gx = e.gridBound.gz = -1;
    e.collisionType = XENT_COLLTYPE_STATIC;
    e.collCheckMask = 0x18;
    e.collPenMask = 0x18;
    e.collisionLevel = 4;
    file(e, &colls_grid);
    // The post's box reaches 5 up; the body centre 0.4 above it, over the +x face.
    place({0.3f, 4.9f, 0.1f});
    collide();
    EXPECT_NE(slot(XCOLLIS_SLOT_FLOOR).optr, &e);
    EXPECT_GT(pos().x, 0.3f);
    EXPECT_NEAR(pos().y, 4.9f, 1e-6f);
    xGridRemove(&e.gridBound);
}

} // namespace
