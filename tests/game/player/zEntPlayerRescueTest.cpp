// The collision rescue passes: the stuck push and the goo floor.
#include "game/player/zEntPlayerRescue.h"

#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fixture that wires a bare player entity to its own frame, collision record, model and matrix,
// and makes it the global player with local character data. SetUp saves `globals.player` and
// `floor_safe_vec`, and TearDown restores them. Between tests the rescue module's static flags and
// timers are put back to zero, so no case inherits goo, bounce-back, knock or stuck state from an
// earlier one.
class zEntPlayerRescueTest : public ::testing::Test {
  protected:
    // Memory is set up and a base pushed before `zGooInit`. TearDown undoes this in reverse order:
    // `zGooExit`, then the pop.
    void SetUp() override {
        saved = globals.player;
        OSInit();
        xMemInit();
        xMemPushBase();
        zGooInit(2);
        // No safe floor within a knock's reach, wherever an earlier player stood last.
        savedSafe = floor_safe_vec;
        floor_safe_vec = {0.0f, 100.0f, 0.0f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &data;
        p.wallJumpState = 0;
        p.jumpState = 0;
        p.canJump = 0;
        p.canDoubleJump = 0;
        player.frame = &frame;
        player.collis = &coll;
        player.model = &model;
        model.Mat = &mat;
        goo.model = &gooModel;
        gooModel.Atomic = reinterpret_cast<RpAtomic*>(&atomicStandIn);
        plain.model = &plainModel;
        // These statics are what the rescue passes read and write. Clearing them here lets each
        // test start from a player who is not in goo, not bouncing back, not knocked and not
        // inside a stuck window.
        in_goo = 0;
        sOnBouncBack = 0;
        sGooKnockedToSafety = 0;
        sGooKnockedTimer = 0.0f;
        sHackStuckTimer = 0.0f;
        sHackStuckSetDir = 0;
        tslide_ground = 0;
        tslide_lastrealvel = {0, 0, 0};
        // The goo and stuck tests hand `update_dt` (one sixtieth of a second) to the passes as the
        // frame's time step.
        update_dt = 1.0f / 60.0f;
        update_motion = {0, 0, 0};
    }
    void TearDown() override {
        globals.player = saved;
        floor_safe_vec = savedSafe;
        zGooExit();
        xMemPopBase(-1);
        in_goo = 0;
        sOnBouncBack = 0;
        sGooKnockedToSafety = 0;
        sHackStuckTimer = 0.0f;
        sHackStuckSetDir = 0;
        tslide_ground = 0;
    }
    // Clears every contact slot, then marks only slot 0, the floor, as hit against `e`. A null `e`
    // is still a hit floor with no object: the goo test uses it as the level itself.
    void floorOn(xEnt* e) {
        std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
        coll.colls[0].flags = XCOLLIS_HIT;
        coll.colls[0].optr = e;
    }

    zPlayerGlobals saved;
    xVec3 savedSafe = {};
    zPlayerCharData data = {};
    xEnt player = {};
    xEntFrame frame = {};
    xEntCollis coll = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    xEnt goo = {};
    xModelInstance gooModel = {};
    int atomicStandIn = 0;
    xEnt plain = {};
    xModelInstance plainModel = {};
};

} // namespace

// Each case picks goo or a plain floor and sets bounce-back flag 0x20, the knocked and sliding
// flags and the health. It then checks that one rescue pass leaves `in_goo` and `sOnBouncBack` as
// listed. `zGooAdd` must return 1 first, or the goo entity is never recognised as goo.
TEST_F(zEntPlayerRescueTest, TheGooFloorDecidesBetweenStandingInGooAndBeingKnockedToSafety) {
    ASSERT_EQ(zGooAdd(&goo, 1.0f, 0), 1);
    struct Case {
        const char* what;
        bool isGoo, bounce, knocked, sliding;
        int32_t health;
        unsigned int inGoo;
        uint32_t bounceBack;
    };
    const Case cases[] = {
        {"ordinary floor", false, false, false, false, 3, 0, 0},
        {"goo, health 1", true, false, false, false, 1, 1, 0},
        // The knock to safety fails (no safe floor within reach): in goo.
        {"goo, health 3", true, false, false, false, 3, 1, 0},
        {"bounce-back, already knocked", false, true, true, false, 3, 1, 1},
        {"bounce-back, sliding", false, true, false, true, 3, 1, 1},
        {"bounce-back goo, health 1", true, true, false, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // 7 matches no expected result, so every case proves the pass wrote `in_goo` (0 or 1)
        // rather than leaving it.
        in_goo = 7;
        sOnBouncBack = 0; // standing in goo only ever sets it
        // Cleared before each pass so that the expected 1 shows the pass itself grants the jump,
        // on every kind of floor.
        globals.player.canJump = 0;
        xEnt& e = c.isGoo ? goo : plain;
        e.extraFlags = c.bounce ? 0x20 : 0;
        sGooKnockedToSafety = c.knocked ? 1 : 0;
        tslide_ground = c.sliding ? 1 : 0;
        data.Health = c.health;
        globals.player.jumpState = 2; // the knock timer stays as it is
        floorOn(&e);
        // A null scene is enough for these floor decisions: none of the cases needs level
        // geometry.
        zEntPlayerRescuePasses(&player, nullptr, update_dt);
        EXPECT_EQ(in_goo, c.inGoo) << c.what;
        EXPECT_EQ(sOnBouncBack, c.bounceBack) << c.what;
        EXPECT_EQ(globals.player.canJump, 1u) << c.what;
        EXPECT_EQ(data.Health, c.health) << c.what; // no goo damage from these passes
    }
    // The level as floor clears both; no floor keeps them.
    in_goo = 1;
    sOnBouncBack = 1;
    // With every contact slot cleared there is no floor hit at all, and both flags survive. Only
    // the hit floor with no object, two calls later, clears them.
    std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
    zEntPlayerRescuePasses(&player, nullptr, update_dt);
    EXPECT_EQ(in_goo, 1u);
    floorOn(nullptr);
    zEntPlayerRescuePasses(&player, nullptr, update_dt);
    EXPECT_EQ(in_goo, 0u);
    EXPECT_EQ(sOnBouncBack, 0u);
}

// Trace at dt 0.05: a requested speed of 12 against a real speed of 0.3, with a wall and no floor,
// counts as pinned. The push starts a 0.15 s window, which is three frames of 0.05. The velocity
// (12, 0, 0) is kept in `sHackStuckVel`. The player is driven along the unit direction (0, -0.6,
// 0.8), with the speed capped at 10, which gives (0, -6, 8).
TEST_F(zEntPlayerRescueTest, APinnedPlayerKeepsItsVelocityForAWindowAndIsPushedMeanwhile) {
    const float dt = 0.05f;
    std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
    coll.colls[2].flags = XCOLLIS_HIT; // a wall ahead, no floor
    frame.velocity = {12.0f, 0.0f, 0.0f};
    tslide_lastrealvel = {0.3f, 0.0f, 0.0f};
    // The catch capsule of the last frame left a slide direction.
    sHackStuckDir = {0.0f, -0.6f, 0.8f};
    sHackStuckSetDir = 1;
    zEntPlayerStuckPush(&player, nullptr, dt);
    EXPECT_FLOAT_EQ(sHackStuckTimer, 0.15f);
    EXPECT_EQ(sHackStuckVel.x, 12.0f);
    // Pushed along the direction at no more than 10.
    EXPECT_FLOAT_EQ(frame.velocity.y, -6.0f);
    EXPECT_FLOAT_EQ(frame.velocity.z, 8.0f);
    // The previous velocity is overwritten with the push as well, so the next frame does not blend
    // back toward the blocked velocity.
    EXPECT_FLOAT_EQ(frame.prevVelocity.z, 8.0f);
    // Free of the wall: the window runs out and the kept velocity comes back.
    coll.colls[2].flags = 0;
    // The first three free frames still find time left in the window. The fourth ends it at
    // exactly 0 and puts the kept (12, 0, 0) back, which drops the pushed z.
    for (int i = 0; i < 3; i++) {
        zEntPlayerStuckPush(&player, nullptr, dt);
        EXPECT_GT(sHackStuckTimer, 0.0f) << i;
    }
    zEntPlayerStuckPush(&player, nullptr, dt);
    EXPECT_EQ(sHackStuckTimer, 0.0f);
    EXPECT_EQ(frame.velocity.x, 12.0f);
    EXPECT_EQ(frame.velocity.z, 0.0f);
}

TEST_F(zEntPlayerRescueTest, OnlyATryingAndStuckPlayerStartsThePush) {
    struct Case {
        const char* what;
        float speed, realSpeed;
        bool wall, floor;
    };
    const Case cases[] = {
        {"slow", 5.9f, 0.1f, true, false},
        {"moving", 8.0f, 0.6f, true, false},
        {"no wall", 8.0f, 0.1f, false, false},
        {"on a floor", 8.0f, 0.1f, true, true},
    };
    for (const Case& c : cases) {
        sHackStuckTimer = 0.0f;
        std::memset(static_cast<void*>(coll.colls), 0, sizeof(coll.colls));
        // The wall is put in slot 3 here, where the test above uses slot 2. So the "no wall" case
        // needs this slot cleared as well.
        coll.colls[3].flags = c.wall ? uint32_t{XCOLLIS_HIT} : 0u;
        coll.colls[0].flags = c.floor ? uint32_t{XCOLLIS_HIT} : 0u;
        frame.velocity = {c.speed, 0.0f, 0.0f};
        tslide_lastrealvel = {c.realSpeed, 0.0f, 0.0f};
        zEntPlayerStuckPush(&player, nullptr, 0.05f);
        EXPECT_EQ(sHackStuckTimer, 0.0f) << c.what;
        EXPECT_EQ(frame.velocity.x, c.speed) << c.what;
    }
}
