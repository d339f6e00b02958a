// Carrying: the grab search, the throw launch, the carried item without an "Item" pose, the
// hammer throw, the knock to safety and the motion prediction.
#include "game/player/zEntPlayerCarry.h"

#include "core/str/xString.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayerFloor.h"
#include "tools/lib/skbWriter.h"
#include "bowlCarryFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace qv27test;

namespace {

// The thrown objects as the test decides them, and what was launched.
std::set<const xEnt*> gFruit;
// Entities that fakeIsStacked reports as already stacked. A fruit placed here is not found by the
// grab search even when it is grown.
std::set<const xEnt*> gStacked;
// One record per fake launch call. The how field names the fake that ran ("dir", "pos", "stack" or
// "launcher"), and any field that call did not receive stays zero or null.
struct launch {
    std::string how;
    const xEnt* item;
    const xEnt* target;
    xVec3 point;
    xVec3 dir;
};
// Filled in call order, so a test can check both how many launches happened and their order. The
// launcher platform test, for example, expects "pos" before "launcher".
std::vector<launch> gLaunches;

// The float pointer is ignored. The answer is only membership in gFruit, so tests decide fruitness
// through the set and leave the rest to the model's scale.
int32_t fakeIsFruit(xEnt* e, float*) {
    return gFruit.count(e) != 0 ? 1 : 0;
}
int32_t fakeIsStacked(xEnt* e) {
    return gStacked.count(e) != 0 ? 1 : 0;
}
// Only the direction is recorded; point stays zero.
void fakeLaunchDir(xEnt* e, const xVec3* dir) {
    gLaunches.push_back({"dir", e, nullptr, {}, *dir});
}
// Returns 1 on each call and records both the aim point and the direction.
int32_t fakeLaunchPos(xEnt* e, const xVec3* at, const xVec3* dir) {
    gLaunches.push_back({"pos", e, nullptr, *at, *dir});
    return 1;
}
// The stack entity goes into target, so a test can check what the fruit was stacked onto.
void fakeLaunchStack(xEnt* e, xEnt* stack) {
    gLaunches.push_back({"stack", e, stack, {}, {}});
}
// Records the platform as target, next to the item that hit it.
void fakeLauncher(xEnt* e, xEnt* platform) {
    gLaunches.push_back({"launcher", e, platform, {}, {}});
}

// Replaces the thrown-object calls with the fakes above and fixes the carry tuning, so reach, aim
// and launch points can be worked out by hand.
class zEntPlayerCarryTest : public bowlCarryFixture {
  protected:
    // Restored in TearDown, so the fakes do not leak into other tests.
    zEntPlayerThrownCalls savedThrown{};
    std::vector<xEnt*> list;

    void SetUp() override {
        bowlCarryFixture::SetUp();
        savedThrown = zEntPlayerThrown;
        // Positional aggregate initialisation: the order must match the member order of
        // zEntPlayerThrownCalls, or a fake lands in the wrong slot.
        zEntPlayerThrown = {fakeIsFruit,   fakeIsStacked,   fakeLaunchDir,
                            fakeLaunchPos, fakeLaunchStack, fakeLauncher};
        // These sets and the launch log are file-scope and outlive each test, so they are emptied
        // here.
        gFruit.clear();
        gStacked.clear();
        gLaunches.clear();
        zPlayerGlobals& p = globals.player;
        // With this at 0 the grab search finds nothing, as WithoutTheThrowPowerUpNothingIsFound
        // shows.
        p.powerUp[ZPLAYER_POWERUP_THROW] = 1;
        // Reach tuning used by the reach rows. Both distance bounds and both height bounds are
        // exclusive there.
        p.carry.minDist = 0.675f;
        p.carry.maxDist = 1.9f;
        p.carry.minHeight = -0.2f;
        p.carry.maxHeight = 0.4f;
        // cos of a quarter pi, about 0.7071. (1, 0, 1) lies exactly 45 degrees off +z and is
        // found, while (1.1, 0, 0.9), about 50.7 degrees off, is not.
        p.carry.maxCosAngle = std::cos(0.7853982f);
        // Together with the button test's five, these give the aiming range 2 .. 7.
        p.carry.throwMinDist = 2.0f;
        p.carry.throwMaxDist = 12.0f;
        // At angle zero the player faces +z, which is why (0, 0, -1.2) counts as behind.
        sThrowAngle = 0.0f;
        update_dt = 0.1f;
    }
    void TearDown() override {
        zEntPlayerThrown = savedThrown;
        bowlCarryFixture::TearDown();
    }
    // A liftable simple object (throwable flag set, the player among its checkers).
    xEnt& liftable(const xVec3& at, uint8_t baseType = 11) {
        // Bit 0x10 in collCheckMask and 0x8 in extraFlags are the two marks the comment above
        // names. Clearing 0x8 alone leaves an entity in reach but not liftable.
        xEnt& e = thing(baseType, at);
        e.collCheckMask = 0x10;
        e.extraFlags = 0x8;
        list.push_back(&e);
        return e;
    }
    // Searches only the entities made through liftable, or pushed onto list by hand, and
    // optionally reports the kind of what was found.
    xEnt* find(int32_t* kind = nullptr) {
        // Taken afresh on each call because a later push may reallocate the vector. The count is
        // narrowed to uint16_t.
        zscene.ents = list.data();
        zscene.numEnts = static_cast<uint16_t>(list.size());
        return zEntPlayer_FindGrabEnt(&player, &zscene, kind);
    }
};

TEST_F(zEntPlayerCarryTest, ReachIsBetweenMinAndMaxDistanceExclusiveAndInFront) {
    struct row {
        xVec3 at;
        bool found;
    } rows[] = {
        {{0, 0, 0.675f}, false}, // exactly minDist
        {{0, 0, 1.9f}, false},   // exactly maxDist
        {{0, 0, 1.2f}, true},      {{0, 0.39f, 1.2f}, true},
        {{0, 0.4f, 1.2f}, false},  // exactly maxHeight
        {{0, -0.2f, 1.2f}, false}, // exactly minHeight
        {{1.0f, 0, 1.0f}, true},   // 45 degrees off the facing
        {{1.1f, 0, 0.9f}, false},  // beyond 45 degrees
        {{0, 0, -1.2f}, false},    // behind
    };
    for (const row& r : rows) {
        // Each row starts from an empty list, so only this row's entity can be found.
        list.clear();
        xEnt& e = liftable(r.at);
        EXPECT_EQ(find(), r.found ? &e : nullptr) << r.at.x << " " << r.at.y << " " << r.at.z;
    }
}

TEST_F(zEntPlayerCarryTest, WithoutTheThrowPowerUpNothingIsFound) {
    liftable({0, 0, 1.2f});
    globals.player.powerUp[ZPLAYER_POWERUP_THROW] = 0;
    EXPECT_EQ(find(), nullptr);
}

TEST_F(zEntPlayerCarryTest, ARegrowingFruitCannotBeLiftedAGrownOneCan) {
    xEnt& fruit = liftable({0, 0, 1.2f});
    gFruit.insert(&fruit);
    // A half-scaled fruit counts as still regrowing; a zero scale means unscaled, that is grown.
    fruit.model->Scale = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(find(), nullptr);
    fruit.model->Scale = {0, 0, 0}; // no scaling: grown
    EXPECT_EQ(find(), &fruit);
    // Even a grown fruit is refused once it is stacked.
    gStacked.insert(&fruit);
    EXPECT_EQ(find(), nullptr);
}

TEST_F(zEntPlayerCarryTest, InReachButNotLiftableGivesKindOneAndNull) {
    xEnt& rock = liftable({0, 0, 1.2f});
    rock.extraFlags = 0; // not marked throwable
    int32_t kind = -1;
    EXPECT_EQ(find(&kind), nullptr);
    EXPECT_EQ(kind, 1);
    // In reach and throwable, so the search returns it with kind 0 even though the unliftable rock
    // is still in the list.
    xEnt& box = liftable({0.2f, 0, 1.3f});
    EXPECT_EQ(find(&kind), &box);
    EXPECT_EQ(kind, 0);
}

TEST_F(zEntPlayerCarryTest, AnEnemyIsLiftedOnlyWhenItAgrees) {
    loggingEnemy& robot = logger({0, 0, 1.2f});
    robot.ent.collCheckMask = 0x10;
    list.push_back(&robot.ent);
    robot.agrees = 0;
    EXPECT_EQ(find(), nullptr);
    robot.agrees = 1;
    EXPECT_EQ(find(), &robot.ent);
    // Lifting records carry state 4 on the enemy; a throw later records 3.
    EXPECT_EQ(robot.carryStates.back(), 4);
}

TEST_F(zEntPlayerCarryTest, AnEntityWhoseByteAloneSaysEnemyIsNeverAskedOrReleasedAsOne) {
    // Base type 43 on a plain entity: no enemy kind's row, so no enemy record to call.
    xEnt& fake = liftable({0, 0, 1.2f}, 0x2B);
    // Base type 43 alone does not make the entity an enemy. With the flag clear it is simply not
    // liftable: kind 1 and null.
    fake.extraFlags = 0; // not throwable: as an enemy it would be asked
    int32_t kind = -1;
    EXPECT_EQ(find(&kind), nullptr);
    EXPECT_EQ(kind, 1);
    fake.extraFlags = 0x8; // throwable: lifted as an object
    EXPECT_EQ(find(&kind), &fake);
    EXPECT_EQ(kind, 0);
    globals.player.carryEnt = &fake;
    // Launched as a plain object, with no enemy release.
    StartThrow();
    ASSERT_EQ(gLaunches.size(), 1u);
    EXPECT_EQ(gLaunches[0].item, &fake);
}

TEST_F(zEntPlayerCarryTest, ThrowingAFruitAtAFruitStacksIt) {
    xEnt& fruit = thing(11, {0, 1, 0.5f});
    xEnt& stack = thing(11, {0, 0, 5});
    gFruit = {&fruit, &stack};
    globals.player.carryEnt = &fruit;
    globals.player.throwTarget = &stack;
    StartThrow();
    ASSERT_EQ(gLaunches.size(), 1u);
    // Fruit thrown at fruit takes the stack call alone, and both carry and target are cleared
    // afterwards.
    EXPECT_EQ(gLaunches[0].how, "stack");
    EXPECT_EQ(gLaunches[0].item, &fruit);
    EXPECT_EQ(gLaunches[0].target, &stack);
    EXPECT_EQ(globals.player.carryEnt, nullptr);
    EXPECT_EQ(globals.player.throwTarget, nullptr);
}

TEST_F(zEntPlayerCarryTest, WithoutATargetTheItemFliesAlongTheFacingAndAnEnemyIsReleased) {
    loggingEnemy& robot = logger({0, 1, 0.5f});
    // A quarter turn from +z, so the throw direction is (1, 0, 0).
    sThrowAngle = 1.5707964f; // facing +x
    globals.player.carryEnt = &robot.ent;
    StartThrow();
    ASSERT_EQ(gLaunches.size(), 1u);
    EXPECT_EQ(gLaunches[0].how, "dir");
    expectVec(gLaunches[0].dir, {1, 0, 0});
    EXPECT_EQ(robot.carryStates, std::vector<int32_t>{3});
}

TEST_F(zEntPlayerCarryTest, ALauncherPlatformIsHitOnItsPadAndRecordedAsTheLauncher) {
    // A launcher platform at (0, 0, 5) turned a quarter round: its pad point (0, 1.229, -2)
    // lies 2 along its at row, which points along -x.
    const struct {
        uint16_t flags;
        bool launcher;
    } cases[] = {{ZPLATFORM_LAUNCHER, true}, {0, false}};
    for (const auto& c : cases) {
        gLaunches.clear();
        // A fresh platform each case, so the flags and matrix of the previous case cannot carry
        // over.
        zPlatform plat{};
        shape(plat.ent.ent, 6, {0, 0, 5});
        plat.ent.ent.base.kind = &zPlatformKind;
        plat.pflags = c.flags;
        xMat4x3& m = *plat.ent.ent.model->Mat;
        // Quarter-turn rows. The local pad point (0, 1.229, -2) maps to (0, 0, 5) + (-2)(-1, 0, 0)
        // + 1.229 up = (2, 1.229, 5).
        m.right = {0, 0, 1};
        m.at = {-1, 0, 0};
        xEnt& item = thing(11, {0, 1, 0.5f});
        globals.player.carryEnt = &item;
        globals.player.throwTarget = &plat.ent.ent;
        StartThrow();
        if (c.launcher) {
            // A launcher gets an aimed launch at its pad, then the launcher call, and is kept as
            // throwPlatformTarget.
            ASSERT_EQ(gLaunches.size(), 2u);
            EXPECT_EQ(gLaunches[0].how, "pos");
            expectVec(gLaunches[0].point, {2, 1.229f, 5});
            EXPECT_EQ(gLaunches[1].how, "launcher");
            EXPECT_EQ(gLaunches[1].item, &item);
            EXPECT_EQ(gLaunches[1].target, &plat.ent.ent);
            EXPECT_EQ(globals.player.throwPlatformTarget, &plat.ent.ent);
        } else {
            ASSERT_EQ(gLaunches.size(), 1u) << "an ordinary platform is aimed at as a target";
            EXPECT_EQ(gLaunches[0].how, "pos");
            expectVec(gLaunches[0].point, {0, 1.12f, 5});
        }
    }
}

TEST_F(zEntPlayerCarryTest, AButtonIsAimedHigherTheFartherItIs) {
    // Aiming range 2 .. 12 - 5 = 7; the button's up axis is +y.
    struct row {
        float away;
        float rise; // above the button's position
    } rows[] = {{1.0f, -0.5f}, {2.0f, -0.5f}, {4.5f, -0.05f}, {7.0f, 0.4f}, {20.0f, 0.4f}};
    for (const row& r : rows) {
        gLaunches.clear();
        xEnt& item = thing(11, {0, 1, 0.5f});
        xEnt& button = thing(24, {0, 2, r.away});
        globals.player.carryEnt = &item;
        globals.player.throwTarget = &button;
        StartThrow();
        ASSERT_EQ(gLaunches.size(), 1u);
        EXPECT_EQ(gLaunches[0].how, "pos");
        expectVec(gLaunches[0].point, {0, 2 + r.rise, r.away});
        // The direction lies straight along +z, with no sideways or vertical part.
        EXPECT_EQ(gLaunches[0].dir.x, 0.0f);
        EXPECT_EQ(gLaunches[0].dir.y, 0.0f);
        EXPECT_GT(gLaunches[0].dir.z, 0.0f);
        EXPECT_EQ(globals.player.throwPlatformTarget, &button);
    }
}

TEST_F(zEntPlayerCarryTest, ATuningWithoutAnAimingRangeStillAimsWithinIt) {
    zPlayerGlobals& p = globals.player;
    // Both tunings leave the range's top at or below its bottom of 2.
    const float maxDists[] = {4.0f, 7.0f}; // 4 - 5 lies below 2; 7 - 5 is exactly 2
    for (float maxDist : maxDists) {
        p.carry.throwMaxDist = maxDist;
        for (float away : {1.0f, 2.0f, 6.0f}) {
            gLaunches.clear();
            xEnt& item = thing(11, {0, 1, 0.5f});
            xEnt& button = thing(24, {0, 2, away});
            p.carryEnt = &item;
            p.throwTarget = &button;
            StartThrow();
            ASSERT_EQ(gLaunches.size(), 1u);
            const xVec3& aim = gLaunches[0].point;
            // Each distance must still give a finite aim at the near end of the rise, 0.5 below
            // the button's height of 2.
            EXPECT_TRUE(std::isfinite(aim.y));
            EXPECT_FLOAT_EQ(aim.y, 1.5f); // the near end: 0.5 below the button
        }
    }
}

TEST_F(zEntPlayerCarryTest, AnItemWithoutAnItemTwinStaysWhereItWas) {
    xEnt& item = thing(11, {0.3f, 1.2f, 0.8f});
    globals.player.carryEnt = &item;
    inState("Carry_Walk");
    // Without an "Item" twin the carry update leaves the item's matrix and its check bit
    // untouched.
    const xMat4x3 before = *item.model->Mat;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    expectVec(item.model->Mat->pos, before.pos);
    expectVec(item.model->Mat->at, before.at);
    EXPECT_EQ(item.collCheckMask & 0x10, 0x10);

    // An unhealthy tiki is no longer checked against.
    loggingEnemy& tiki = logger({0, 1, 0.5f});
    // Type 49 takes the tiki branch. There, the check mask is cleared only once healthy is 0.
    tiki.typeId = 49;
    globals.player.carryEnt = &tiki.ent;
    tiki.ent.collCheckMask = 0x18;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(tiki.ent.collCheckMask, 0x18); // still healthy
    tiki.healthy = 0;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(tiki.ent.collCheckMask, 0);
}

// The pick-up's "Item" twin holds the item still at (0, 1, 1) in the player's space.
class zEntPlayerCarryPoseTest : public zEntPlayerCarryTest {
  protected:
    // file.RawData holds the address of raw, which holds animBytes' data, so all three must live
    // as long as the fixture.
    std::vector<uint8_t> animBytes;
    void* raw = nullptr;
    xAnimFile file{};
    xAnimState twin{};
    xAnimTable table{};

    void SetUp() override {
        zEntPlayerCarryTest::SetUp();
        skbAnim a;
        a.times = {0.0f, 1.0f};
        // One bone with the identity rotation at (0, 1, 1) at both keys, so the twin's pose is the
        // same at every time.
        a.bones = {{skbKey{0, {0, 0, 0, 1}, {0, 1, 1}}, skbKey{1, {0, 0, 0, 1}, {0, 1, 1}}}};
        std::string error;
        ASSERT_TRUE(skbWrite(a, &animBytes, &error)) << error;
        raw = animBytes.data();
        file.RawData = &raw;
        file.Duration = 1.0f;
        twin.Name = "Carry_PickupItem";
        // Name and ID are made from the same string so that they agree.
        twin.ID = xStrHash("Carry_PickupItem");
        twin.Data = &file;
        table.StateList = &twin;
        animPlay.Table = &table;
        inState("Carry_Pickup", 0.1f);
        zPlayerGlobals& p = globals.player;
        p.grabActive = 1;
        p.grabYaw = 0.0f;
        p.grabOffset = {0.5f, 0, -0.4f};
        p.grabAboveItem = 0;
        // The slide runs over grabTime 0 .. 0.2.
        p.carry.grabLerpMin = 0.0f;
        p.carry.grabLerpMax = 0.2f;
    }
};

TEST_F(zEntPlayerCarryPoseTest, APickedItemSlidesLinearlyIntoItsPoseAndNeverDipsBelowItsHeight) {
    xEnt& item = thing(11, {-0.5f, 1.5f, 1.4f}); // picked up 1.5 high: above the pose
    zPlayerGlobals& p = globals.player;
    p.carryEnt = &item;
    struct row {
        float grabTime;
        float x, z;
    } rows[] = {{0.0f, -0.5f, 1.4f},    {0.05f, -0.375f, 1.3f}, {0.1f, -0.25f, 1.2f},
                {0.15f, -0.125f, 1.1f}, {0.2f, 0.0f, 1.0f},     {0.3f, 0.0f, 1.0f}};
    for (const row& r : rows) {
        p.grabTime = r.grabTime;
        zEntPlayerCarryUpdate(&player, &scene, 0.05f);
        // Height stays 1.5 in every row, because the pose's height of 1 lies below the item.
        expectVec(item.model->Mat->pos, {r.x, 1.5f, r.z}, 1e-3f);
        EXPECT_EQ(p.grabAboveItem, 0u);
    }
    // Picked up below the pose: the pose rises above it and takes over.
    item.model->Mat->pos.y = 0.5f;
    zEntPlayerCarryUpdate(&player, &scene, 0.05f);
    EXPECT_EQ(p.grabAboveItem, 1u);
    expectVec(item.model->Mat->pos, {0, 1, 1}, 1e-3f);
}

TEST_F(zEntPlayerCarryTest, TheThrowComesAtThreeTenthsOfTheThrowState) {
    xEnt& item = thing(11, {0, 1, 0.5f});
    globals.player.carryEnt = &item;
    inState("Carry_Throw", 0.2f);
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_TRUE(gLaunches.empty());
    // Anim time is set directly. At 0.2 nothing launches; at 0.3 the item launches and the carry
    // is cleared.
    animSingle.Time = 0.3f;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    ASSERT_EQ(gLaunches.size(), 1u);
    EXPECT_EQ(globals.player.carryEnt, nullptr);
}

TEST_F(zEntPlayerCarryTest, LettingGoOfRInTheFirstHammerLoopThrowsOnlyAfterTheLoop) {
    xEnt& item = thing(11, {0, 1, 0.5f});
    zPlayerGlobals& p = globals.player;
    p.carryEnt = &item;
    p.powerUp[ZPLAYER_POWERUP_THROW] = 2;
    hammer_button = 1;
    hammer_first = 1;
    inState("Carry_HammerSpin", 0.1f);
    padFrame(XPAD_R);
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    // R is released during the first loop. The button flag clears at once, but the throw flag
    // waits until the loop wraps.
    padFrame(0, 0, XPAD_R); // R let go in the first loop
    animSingle.Time = 0.5f;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(hammer_button, 0u);
    EXPECT_EQ(hammer_throw, 0u);
    padFrame(0);
    animSingle.Time = 0.9f;
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(hammer_throw, 0u);
    // Time falling from 0.9 to 0.05 is the wrap, which ends the first loop and sets the throw
    // flag.
    animSingle.Time = 0.05f; // the loop wrapped
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(hammer_first, 0u);
    EXPECT_EQ(hammer_throw, 1u);
    EXPECT_TRUE(gLaunches.empty()); // the throw itself comes with the throw state
    inState("Carry_HammerThrow", 0.01f);
    zEntPlayerCarryUpdate(&player, &scene, 0.1f);
    EXPECT_EQ(gLaunches.size(), 1u);
}

TEST_F(zEntPlayerCarryTest, TheSpinSpeedsUpBy12ASecondAndThePowerIsFullAt22Seconds) {
    xEnt& item = thing(11, {0, 1, 0.5f});
    zPlayerGlobals& p = globals.player;
    p.carryEnt = &item;
    p.powerUp[ZPLAYER_POWERUP_THROW] = 2;
    hammer_button = 1;
    padFrame(XPAD_R);
    inState("Carry_HammerSpin", 0.0f);
    update_dt = 0.125f;
    // Eight updates of 0.125 s make 1 s of charge, leaving the speed at 2.2, which is 1.2 above
    // its start of 1, and the power at 1 / 2.2.
    for (int i = 1; i <= 8; i++) { // 1 s of charge
        animSingle.Time = 0.01f * static_cast<float>(i);
        zEntPlayerCarryUpdate(&player, &scene, update_dt);
    }
    EXPECT_FLOAT_EQ(animSingle.CurrentSpeed, 1.0f + 1.2f);
    EXPECT_FLOAT_EQ(gThrowPower, 1.0f / 2.2f);
    EXPECT_EQ(hammer_throw, 0u); // R still held, charge not full
    for (int i = 9; i <= 20; i++) {
        animSingle.Time = 0.01f * static_cast<float>(i);
        zEntPlayerCarryUpdate(&player, &scene, update_dt);
    }
    // Twenty updates make 2.5 s, yet the charge holds at 2.2, where power reaches 1.
    EXPECT_FLOAT_EQ(sThrowChargeTime, 2.2f);
    EXPECT_FLOAT_EQ(gThrowPower, 1.0f);
    EXPECT_EQ(hammer_throw, 1u); // full charge releases it with R held
}

TEST_F(zEntPlayerCarryTest, TheKnockToSafetyHappensOnlyFromNearby) {
    globals.player.tamblorData.Health = 3;
    struct row {
        xVec3 safe;
        int32_t started;
    } rows[] = {
        {{10, 0, 0}, 0},   // 10 away horizontally
        {{0, -4, 0}, 0},   // the player 4 above the safe spot
        {{0, 5.5f, 0}, 0}, // far above
        {{3, 0, 4}, 1},
    };
    for (const row& r : rows) {
        floor_safe_vec = r.safe;
        EXPECT_EQ(zEntPlayerKnockToSafety(&player), r.started);
    }
    // From (0,0,0) to (3,0,4): apex 2.65 up, rising and falling for sqrt(2 * 2.65 / 30) s.
    const float t1 = std::sqrt(2.0f * 2.65f / 30.0f);
    EXPECT_NEAR(globals.player.knockBackTime, 2.0f * t1, 1e-5f);
    EXPECT_NEAR(vel().y, 30.0f * t1, 1e-4f);
    EXPECT_NEAR(vel().x, 3.0f / (2.0f * t1), 1e-4f);
    EXPECT_NEAR(vel().z, 4.0f / (2.0f * t1), 1e-4f);
    // With no health left the knock is refused.
    globals.player.tamblorData.Health = 0;
    EXPECT_EQ(zEntPlayerKnockToSafety(&player), 0);
}

TEST_F(zEntPlayerCarryTest, AStandingPlayerPredictsItsOwnPosition) {
    place({1, 0, 2});
    last_update_dt = 1.0f / 60.0f;
    // Half a second of standing still, so the smoothed speed stays zero.
    for (int i = 0; i < 30; i++)
        zEntPlayer_PredictionUpdate(&player, 1.0f / 60.0f);
    for (float t : {0.0f, 0.5f, 3.0f}) {
        for (int32_t turning : {0, 1}) {
            xVec3 out = {};
            // Every horizon, with turning on or off, predicts the standing point.
            zEntPlayer_PredictPos(&out, t, 1.0f, turning);
            expectVec(out, {1, 0, 2});
        }
    }
}

TEST_F(zEntPlayerCarryTest, BelowTheSmoothedSpeedOf005NoTurningIsPredicted) {
    zPlayerGlobals& p = globals.player;
    p.predictDir = {0, 0, 1};
    p.predictSpeed = 0.0f;
    p.predictTurnRate = 0.0f;
    last_update_dt = 0.1f;
    // 0.4 units a second, turned sideways: the smoothed speed is 0.04.
    frame.prevTransform.pos = {0, 0, 0};
    // A move of 0.04 in 0.1 s is 0.4 a second, of which a tenth is taken as the smoothed speed.
    // 0.04 lies below 0.05, so no turn rate is set.
    frame.transform.pos = {0.04f, 0, 0};
    zEntPlayer_PredictionUpdate(&player, 0.1f);
    EXPECT_NEAR(p.predictSpeed, 0.04f, 1e-6f);
    EXPECT_EQ(p.predictTurnRate, 0.0f);
    // 4 units a second turning the same way: now the turn is seen.
    p.predictDir = {0, 0, 1};
    p.predictSpeed = 0.0f;
    frame.transform.pos = {0.4f, 0, 0};
    zEntPlayer_PredictionUpdate(&player, 0.1f);
    EXPECT_NEAR(p.predictSpeed, 0.4f, 1e-6f);
    // A quarter turn from +z to +x in 0.1 s is about 15.7 a second; a tenth of it, about 1.5708,
    // is kept.
    EXPECT_NEAR(p.predictTurnRate, 0.1f * 1.5707964f / 0.1f, 1e-4f);
}

} // namespace
