// Riding what the player stands on, the mount and dismount events, and springboard launches.
#include "game/player/zEntPlayerRide.h"

#include "core/anim/xAnim.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/entity/zPlatform.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerPhysics.h"
#include "core/surface/xSurface.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The (receiver id, event) pairs delivered to platforms, in order of delivery. Event 32 is what a
// newly ridden platform receives in these tests.
std::vector<std::pair<uint32_t, uint32_t>> gEvents;

// Handler installed on each platform: it records only the receiver's id and the event number, and
// reports 0.
int32_t recordEvent(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gEvents.push_back({to->id, event});
    return 0;
}

// A platform standing at the origin; a springboard when given launch values.
struct Plat {
    uint8_t bytes[60] = {};
    xMat4x3 mat = {};
    xModelInstance model = {};
    zPlatform plat = {};

    // Builds an enabled platform with an identity matrix, the platform kind, the given type and
    // flags, and `ZPLATFORM_ON`. The off-platform test shows that without `ZPLATFORM_ON` it is not
    // ridden.
    explicit Plat(uint32_t id, uint8_t kind = 0, uint16_t flags = 0) {
        zPlatformAsset* a = reinterpret_cast<zPlatformAsset*>(bytes);
        a->type = kind;
        a->flags = flags;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        xEnt& e = plat.ent.ent;
        e.base.id = id;
        e.base.baseType = BT_PLATFORM;
        e.base.kind = &zPlatformKind;
        e.base.baseFlags = XBASE_ENABLED;
        e.base.eventFunc = recordEvent;
        e.model = &model;
        plat.passet = a;
        plat.pflags = ZPLATFORM_ON;
    }
    zSpringboardAsset* spring() {
        return reinterpret_cast<zSpringboardAsset*>(reinterpret_cast<zPlatformAsset*>(bytes)->kind);
    }
    // Writes the springboard's three jump heights, its bounce-attack height, its launch direction
    // (used as given, not normalised) and its spring flags.
    void launch(float h0, float h1, float h2, float bounce, xVec3 dir, uint32_t flags = 0) {
        zSpringboardAsset* s = spring();
        s->jmph[0] = h0;
        s->jmph[1] = h1;
        s->jmph[2] = h2;
        s->jmpbounce = bounce;
        s->jmpdir[0] = dir.x;
        s->jmpdir[1] = dir.y;
        s->jmpdir[2] = dir.z;
        s->springflags = flags;
    }
    xEnt* ent() { return &plat.ent.ent; }
};

// Fixture: gravity 30, jump gravity 20 and smoothing 0.2 are the inputs the launch tests pass to
// `CalcJumpImpulse_Smooth`. The player's single animation plays a state named Idle01. The launch
// checks that name for the bounce attack.
class zEntPlayerRideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = globals.player;
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &data;
        p.g.Gravity = 30.0f;
        data.JumpGravity = 20.0f;
        data.GravSmooth = 0.2f;
        data.Health = 3;
        p.jumpState = 0;
        p.launchEnt = nullptr;
        p.controlOwner = 0;
        xEntDriveInit(&p.drive, &player);
        player.frame = &frame;
        player.collis = &coll;
        player.model = &playerModel;
        playerModel.Anim = &play;
        play.NumSingle = 1;
        play.Single = &single;
        single.State = &state;
        state.Name = "Idle01";
        // At 1.0 the mount timer is already past 0.1 s. As the first test shows, the first mount
        // event is then sent at once.
        sMountTimer = 1.0f;
        sMountObject = nullptr;
        gEvents.clear();
    }
    void TearDown() override {
        globals.player = saved;
        sMountObject = nullptr;
    }
    // Rewrites only the floor slot. A null entity leaves it cleared, which is how the tests put
    // the player in the air.
    void standOn(xEnt* e) {
        std::memset(static_cast<void*>(&coll.colls[0]), 0, sizeof(xCollis));
        if (e != nullptr) {
            coll.colls[0].flags = XCOLLIS_HIT;
            coll.colls[0].optr = e;
            coll.colls[0].mptr = e->model;
        }
    }
    void step(float dt = 1.0f / 60.0f) { zEntPlayerDriveUpdate(&player, nullptr, dt); }

    zPlayerGlobals saved;
    zPlayerCharData data = {};
    xEnt player = {};
    xEntFrame frame = {};
    xEntCollis coll = {};
    xModelInstance playerModel = {};
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState state = {};
};

} // namespace

TEST_F(zEntPlayerRideTest, MountEventsCloserThanATenthOfASecondAreHeldBackAndOnlyTheLatestKept) {
    Plat a(1), b(2), c(3);
    standOn(a.ent());
    step(0.05f);
    EXPECT_EQ(globals.player.drive.driver, a.ent());
    ASSERT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(gEvents[0], std::make_pair(1u, 32u));
    // Onto b and then c within 0.1 s: a's dismount and b's mount are held, then replaced.
    standOn(b.ent());
    step(0.02f);
    standOn(c.ent());
    step(0.02f);
    EXPECT_EQ(gEvents.size(), 1u);
    EXPECT_EQ(globals.player.drive.driver, c.ent());
    EXPECT_EQ(sMountObject, &c.ent()->base);
    step(0.05f);
    EXPECT_EQ(gEvents.size(), 1u);
    step(0.06f); // now more than 0.1 s since the last event
    ASSERT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(gEvents[1], std::make_pair(3u, 32u));
    EXPECT_EQ(sMountObject, nullptr);
}

// Leaving while jumping (state 2) gives the old driver a blend of 0.0001. Walking off (states 0
// and 1) gives 0.3. In each case the old driver is kept in `odriver`.
TEST_F(zEntPlayerRideTest, JumpingOffLeavesAlmostAtOnceAndWalkingOffBlends) {
    struct Case {
        int32_t jumpState;
        float blend;
    };
    for (const Case& k : {Case{2, 0.0001f}, Case{0, 0.3f}, Case{1, 0.3f}}) {
        Plat a(1);
        xEntDriveInit(&globals.player.drive, &player);
        globals.player.jumpState = 0;
        standOn(a.ent());
        step();
        ASSERT_EQ(globals.player.drive.driver, a.ent());
        globals.player.jumpState = k.jumpState;
        standOn(nullptr);
        step();
        EXPECT_EQ(globals.player.drive.driver, nullptr);
        EXPECT_EQ(globals.player.drive.odriver, a.ent());
        EXPECT_FLOAT_EQ(globals.player.drive.otm, k.blend) << k.jumpState;
    }
}

TEST_F(zEntPlayerRideTest, APlatformThatIsOffIsNotRidden) {
    Plat a(1);
    a.plat.pflags = 0;
    standOn(a.ent());
    step();
    EXPECT_EQ(globals.player.drive.driver, nullptr);
    EXPECT_TRUE(gEvents.empty());
}

// A surface whose asset has a non-zero damage type is never mounted. Steps of 0.2 s are past the
// 0.1 s hold, so a dismount from a would have been sent had the ride ended.
TEST_F(zEntPlayerRideTest, AHurtingFloorIsNeverRiddenAndDoesNotEndTheRideBefore) {
    zSurfAssetBase hurtAsset = {};
    hurtAsset.damageType = 1;
    zSurfaceProps hurtProps = {};
    hurtProps.asset = &hurtAsset;
    xSurface hurt = {};
    hurt.moprops = &hurtProps;
    Plat a(1), spikes(2);
    spikes.model.Surface = &hurt;
    // Straight onto it: not mounted, no event.
    standOn(spikes.ent());
    step();
    EXPECT_EQ(globals.player.drive.driver, nullptr);
    EXPECT_TRUE(gEvents.empty());
    // From a ridden platform onto it: the ride on the first goes on.
    standOn(a.ent());
    step(0.2f);
    ASSERT_EQ(globals.player.drive.driver, a.ent());
    standOn(spikes.ent());
    step(0.2f);
    EXPECT_EQ(globals.player.drive.driver, a.ent());
    ASSERT_EQ(gEvents.size(), 1u); // only a's mount
    EXPECT_EQ(gEvents[0], std::make_pair(1u, 32u));
}

// With platform flag 0x2, standing (jump state 0) only rides the springboard. The next step with
// jump state 2, still on it, launches. The launch uses height 4, takes away the double jump and
// sets air gravity to the character's jump gravity of 20.
TEST_F(zEntPlayerRideTest, ASpringboardForJumpersIgnoresWalkersAndLaunchesALandingJumper) {
    Plat sb(7, ZPLATFORM_SPRINGBOARD, 0x2);
    sb.launch(1.0f, 4.0f, 2.0f, 0.0f, {0, 1, 0});
    globals.player.jumpState = 0;
    standOn(sb.ent());
    step();
    EXPECT_EQ(globals.player.drive.driver, sb.ent()); // ridden, not launched
    EXPECT_EQ(frame.velocity.y, 0.0f);
    EXPECT_EQ(globals.player.springLaunch, 0u);
    globals.player.jumpState = 2;
    step();
    const float v = CalcJumpImpulse_Smooth(30.0f, 20.0f, 4.0f, 0.3f, 0.2f);
    EXPECT_FLOAT_EQ(frame.velocity.y, v);
    EXPECT_GT(v, 1.0f);
    EXPECT_EQ(globals.player.springLaunch, 1u);
    EXPECT_EQ(globals.player.springboard, sb.ent());
    EXPECT_EQ(globals.player.canDoubleJump, 0u);
    EXPECT_EQ(globals.player.airGravity, 20.0f);
}

// Slowing below 16 units a second in the air after a springboard launch ends the launch;
// a launch straight up (no sideways direction) gives the double jump back.
TEST_F(zEntPlayerRideTest, SlowingAfterALaunchStraightUpGivesTheDoubleJumpBack) {
    const struct {
        xVec3 dir;
        uint32_t doubleJump;
    } cases[] = {{{0, 1, 0}, 1}, {{0, 2, 0}, 1}, {{0.5f, 1, 0}, 0}, {{0, 1, -0.25f}, 0}};
    // Launches from height 4 (16.5 and 15.9 sit on either side of the 16 limit). A direction of
    // (0, 2, 0) still counts as straight up. Any sideways or forward part leaves the double jump
    // withheld.
    for (const auto& c : cases) {
        Plat sb(7, ZPLATFORM_SPRINGBOARD);
        sb.launch(4.0f, 0.0f, 0.0f, 0.0f, c.dir);
        globals.player.jumpState = 2;
        globals.player.springLaunch = 0;
        standOn(sb.ent());
        step();
        ASSERT_EQ(globals.player.springLaunch, 1u);
        ASSERT_EQ(globals.player.canDoubleJump, 0u);
        standOn(nullptr); // in the air
        frame.velocity = {0.0f, 16.5f, 0.0f};
        zEntPlayerJumpUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(globals.player.springLaunch, 1u) << "still rising fast";
        EXPECT_EQ(globals.player.canDoubleJump, 0u);
        frame.velocity = {0.0f, 15.9f, 0.0f};
        zEntPlayerJumpUpdate(&player, nullptr, 1.0f / 60.0f);
        EXPECT_EQ(globals.player.springLaunch, 0u);
        EXPECT_EQ(globals.player.canDoubleJump, c.doubleJump)
            << c.dir.x << " " << c.dir.y << " " << c.dir.z;
        globals.player.springboard = nullptr;
        xEntDriveInit(&globals.player.drive, &player); // the next springboard is a new one
    }
}

// Standing on a launcher does nothing. After `zEntPlayer_DorrelLaunch` records it, the next drive
// update launches from height 3 even in the air, and clears `launchEnt` so the launch happens
// once.
TEST_F(zEntPlayerRideTest, ALauncherLaunchesOnlyThroughTheSecondCharactersThrownObject) {
    Plat sb(7, ZPLATFORM_SPRINGBOARD);
    sb.launch(3.0f, 0.0f, 0.0f, 0.0f, {0, 1, 0});
    sb.plat.pflags |= ZPLATFORM_LAUNCHER;
    standOn(sb.ent());
    step();
    EXPECT_EQ(frame.velocity.y, 0.0f);
    // The throw hit it: the launch comes wherever the player stands.
    standOn(nullptr);
    zEntPlayer_DorrelLaunch(sb.ent());
    step();
    EXPECT_FLOAT_EQ(frame.velocity.y, CalcJumpImpulse_Smooth(30.0f, 20.0f, 3.0f, 0.3f, 0.2f));
    EXPECT_EQ(globals.player.launchEnt, nullptr);
}

// With 5 on the counter and no time on the timer, a launch resets the counter to 0. While `tmr` is
// 0.5, each launch counts one more bounce, but never past 2.
TEST_F(zEntPlayerRideTest, BouncesWithinTheCoolDownCountUpToTwo) {
    Plat sb(7, ZPLATFORM_SPRINGBOARD);
    sb.launch(3.0f, 0.0f, 0.0f, 0.0f, {0, 1, 0});
    sb.plat.ctr = 5;
    zEntPlayerSpringLaunch(&player, &sb.plat);
    EXPECT_EQ(sb.plat.ctr, 0); // cool-down over
    sb.plat.tmr = 0.5f;
    for (int expected : {1, 2, 2, 2}) {
        zEntPlayerSpringLaunch(&player, &sb.plat);
        EXPECT_EQ(sb.plat.ctr, expected);
    }
}

// Doubling the direction's y doubles the launch speed, so the direction scales the impulse. In a
// state named BbounceAttack01 a bounce height of 0 gives the same speed as before, and a height of
// 6 is used on its own. Back in Idle01 the bounce height of 6 is ignored.
TEST_F(zEntPlayerRideTest, TheLaunchDirectionScalesTheLaunchAndABounceAttackMayUseItsOwnHeight) {
    Plat sb(7, ZPLATFORM_SPRINGBOARD);
    sb.launch(1.0f, 3.0f, 2.0f, 0.0f, {0, 1, 0});
    zEntPlayerSpringLaunch(&player, &sb.plat);
    const float v1 = frame.velocity.y;
    sb.launch(1.0f, 3.0f, 2.0f, 0.0f, {0, 2, 0});
    zEntPlayerSpringLaunch(&player, &sb.plat);
    EXPECT_FLOAT_EQ(frame.velocity.y, 2.0f * v1);
    // A bounce attack with no height of its own takes the largest height.
    state.Name = "BbounceAttack01";
    sb.launch(1.0f, 3.0f, 2.0f, 0.0f, {0, 1, 0});
    zEntPlayerSpringLaunch(&player, &sb.plat);
    EXPECT_FLOAT_EQ(frame.velocity.y, v1);
    sb.launch(1.0f, 3.0f, 2.0f, 6.0f, {0, 1, 0});
    zEntPlayerSpringLaunch(&player, &sb.plat);
    EXPECT_FLOAT_EQ(frame.velocity.y, CalcJumpImpulse_Smooth(30.0f, 20.0f, 6.0f, 0.3f, 0.2f));
    state.Name = "Idle01";
    zEntPlayerSpringLaunch(&player, &sb.plat);
    EXPECT_FLOAT_EQ(frame.velocity.y, v1);
}
