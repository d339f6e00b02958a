// The jump, wall-jump and slide-track checks and callbacks: what a take-off sets, when a
// double jump or a wall jump is allowed, which walls can be jumped from, the jump just
// after leaving a slide track, and the wall jump's states.
#include "game/player/zEntPlayerJumpCB.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/surface/xSurface.h"
#include "game/player/zEntPlayerSlide.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Fixture that points the player at an entity at (1, 3, 2), pad 0 at a local pad, and character
// data with jump, double and wall parameter groups. The tests below show each group's members in
// order: height, gravity blend time, hold time, take-off speed. Jump flags and the slide and
// wall-jump statics start cleared.
class zEntPlayerJumpCBTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = globals.player;
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        ent.frame = &frame;
        frame.transform.pos = {1.0f, 3.0f, 2.0f};
        p.currentCharData = &data;
        data.JumpGravity = 12.0f;
        data.GravSmooth = 0.2f;
        data.Jump = {1.5f, 0.7f, 0.35f, 9.0f};
        data.Double = {1.0f, 0.5f, 0.25f, 7.0f};
        data.Wall = {2.0f, 0.6f, 0.3f, 8.0f};
        data.WallJumpVelocity = 10.0f;
        p.controlOwner = 0;
        p.canJump = 1;
        p.canDoubleJump = 1;
        p.groundJumpMade = 0;
        p.bouncePending = 0;
        p.jumpState = 0;
        p.slideTrackFlags = 0;
        sDriveVel = {0.0f, 0.0f, 0.0f};
        sWallJumpResult = 0;
        tslide_inair_tmr = 0.0f;
        tslide_dbl_tmr = 0.0f;
    }
    void TearDown() override {
        globals.player = saved;
        globals.pad[0] = savedPad;
        sDriveVel = {0.0f, 0.0f, 0.0f};
        sWallJumpResult = 0;
        tslide_inair_tmr = 0.0f;
        tslide_dbl_tmr = 0.0f;
        // wallStickTimer is only reset here; SetUp leaves it as the previous test did.
        wallStickTimer = 0.0f;
    }
    // Sets only pressed, so held stays as the test left it.
    void press() { pad.pressed = XPAD_A; }

    zPlayerGlobals saved;
    _tagxPad pad = {};
    _tagxPad* savedPad = nullptr;
    xEnt ent = {};
    xEntFrame frame = {};
    zPlayerCharData data = {};
};

} // namespace

// With no source flags, the take-off uses JumpGravity for air gravity and the Jump group's hold,
// blend and speed 9, with nothing added because sDriveVel is zero. Both startJump and startDouble
// record the entity's height, 3.
TEST_F(zEntPlayerJumpCBTest, AJumpTakesOffWithTheJumpValuesOfTheCharacter) {
    xAnimState from = {};
    xAnimSingle single = {};
    single.State = &from;
    JumpCB(nullptr, &single, nullptr);
    const zPlayerGlobals& p = globals.player;
    EXPECT_EQ(p.airGravity, 12.0f);
    EXPECT_EQ(p.jumpHoldTime, 0.35f);
    EXPECT_EQ(p.gravBlendTime, 0.7f);
    EXPECT_EQ(frame.velocity.y, 9.0f);
    EXPECT_EQ(p.jumpState, 2);
    EXPECT_EQ(p.canJump, 0u);
    EXPECT_EQ(p.groundJumpMade, 1u);
    EXPECT_EQ(p.bouncePending, 0u);
    EXPECT_EQ(startJump, 3.0f);
    EXPECT_EQ(startDouble, 3.0f);
}

// UserFlags 0x100 on the source state sets bouncePending. A rising drive velocity adds its y to
// the take-off (9 + 2.5 = 11.5), and its x is ignored.
TEST_F(zEntPlayerJumpCBTest, AJumpFromAMarkedStateBouncesAndARisingPlatformAddsItsSpeed) {
    xAnimState from = {};
    from.UserFlags = 0x100;
    xAnimSingle single = {};
    single.State = &from;
    sDriveVel = {1.0f, 2.5f, 0.0f};
    JumpCB(nullptr, &single, nullptr);
    EXPECT_EQ(globals.player.bouncePending, 1u);
    EXPECT_EQ(frame.velocity.y, 11.5f);
    // A sinking platform adds nothing.
    sDriveVel = {0.0f, -2.0f, 0.0f};
    from.UserFlags = 0;
    // Reset by hand, so the check below only shows that the callback doesn't set it without the
    // flag.
    globals.player.bouncePending = 0;
    JumpCB(nullptr, &single, nullptr);
    EXPECT_EQ(frame.velocity.y, 9.0f);
    EXPECT_EQ(globals.player.bouncePending, 0u);
}

// The jump needs a fresh press, canJump, and a free controlOwner; a held button or the 0x8000
// owner bit blocks it.
TEST_F(zEntPlayerJumpCBTest, AJumpNeedsThePressAFreePadAndAnAllowedJump) {
    EXPECT_EQ(JumpCheck(nullptr, nullptr, nullptr), 0u);
    press();
    EXPECT_NE(JumpCheck(nullptr, nullptr, nullptr), 0u);
    pad.held = XPAD_A;
    pad.pressed = 0;
    EXPECT_EQ(JumpCheck(nullptr, nullptr, nullptr), 0u); // held, not pressed
    press();
    globals.player.canJump = 0;
    EXPECT_EQ(JumpCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.canJump = 1;
    globals.player.controlOwner = 0x8000;
    EXPECT_EQ(JumpCheck(nullptr, nullptr, nullptr), 0u);
}

TEST_F(zEntPlayerJumpCBTest, ACharacterWithoutADoubleJumpNeverDoubleJumps) {
    press();
    data.Double.height = 0.0f;
    EXPECT_EQ(DblJumpCheck(nullptr, nullptr, nullptr), 0u);
    data.Double.height = 1.0f;
    EXPECT_NE(DblJumpCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.canDoubleJump = 0;
    EXPECT_EQ(DblJumpCheck(nullptr, nullptr, nullptr), 0u);
}

// After a ground jump with sWallJumpResult set, the press goes to the wall-jump launch and the
// double jump is refused. The launch also needs a nonzero Wall height. Once sWallJumpResult is 0,
// the double jump passes again.
TEST_F(zEntPlayerJumpCBTest, APressBesideAJumpableWallStartsAWallJumpInsteadOfADoubleJump) {
    press();
    globals.player.groundJumpMade = 1;
    sWallJumpResult = 1;
    EXPECT_EQ(DblJumpCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_NE(WallJumpLaunchCheck(nullptr, nullptr, nullptr), 0u);
    // Without a ground jump first, or for a character without a wall jump, no wall jump.
    globals.player.groundJumpMade = 0;
    EXPECT_EQ(WallJumpLaunchCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.groundJumpMade = 1;
    data.Wall.height = 0.0f;
    EXPECT_EQ(WallJumpLaunchCheck(nullptr, nullptr, nullptr), 0u);
    data.Wall.height = 2.0f;
    sWallJumpResult = 0;
    EXPECT_EQ(WallJumpLaunchCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_NE(DblJumpCheck(nullptr, nullptr, nullptr), 0u);
}

// Surfaces with moveFlags 0x20 count when the normal's y is at most 0.25 either way, not 0.26. A
// straight-up normal fails, and (0.9, 0, 0) fails despite y of 0, so the check is not on y alone.
TEST_F(zEntPlayerJumpCBTest, OnlyNearVerticalWallsMarkedForWallJumpsCount) {
    zSurfAssetBase asset = {};
    asset.moveFlags = 0x20;
    zSurfaceProps props = {};
    props.asset = &asset;
    struct wallCase {
        xVec3 normal;
        bool jumpable;
    };
    // x is chosen so each tilted normal has unit length.
    const float y26 = 0.26f, x26 = std::sqrt(1.0f - 0.26f * 0.26f);
    const float y25 = 0.25f, x25 = std::sqrt(1.0f - 0.25f * 0.25f);
    const wallCase cases[] = {
        {{1.0f, 0.0f, 0.0f}, true},  {{0.0f, 0.0f, -1.0f}, true}, {{x25, y25, 0.0f}, true},
        {{x25, -y25, 0.0f}, true},   {{x26, y26, 0.0f}, false},   {{0.0f, -y26, x26}, false},
        {{0.0f, 1.0f, 0.0f}, false}, {{0.9f, 0.0f, 0.0f}, false},
    };
    for (const wallCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.normal.x << " " << c.normal.y << " " << c.normal.z);
        EXPECT_EQ(zEntPlayerIsJumpableWall(&props, c.normal), c.jumpable);
    }
    // Without the wall-jump bit, or without game properties, never.
    asset.moveFlags = 0x1F | 0x40 | 0x80;
    EXPECT_FALSE(zEntPlayerIsJumpableWall(&props, {1.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(zEntPlayerIsJumpableWall(nullptr, {1.0f, 0.0f, 0.0f}));
}

// Places the flag byte at offset 15 and the two factors at 284 and 288 in a raw byte array. The
// get() accessors must read them back from big-endian bytes as 1.5 and 2.0.
TEST_F(zEntPlayerJumpCBTest, TheWallJumpBitAndFactorsSitWhereTheSurfaceRecordHasThem) {
    uint8_t bytes[sizeof(zSurfAssetBase)] = {};
    bytes[15] = 0x20;
    // 1.5 and 2.0, big-endian, at 284 and 288.
    const uint8_t speed[4] = {0x3F, 0xC0, 0x00, 0x00};
    const uint8_t height[4] = {0x40, 0x00, 0x00, 0x00};
    std::memcpy(bytes + 284, speed, 4);
    std::memcpy(bytes + 288, height, 4);
    const zSurfAssetBase* asset = reinterpret_cast<const zSurfAssetBase*>(bytes);
    EXPECT_EQ(asset->moveFlags, 0x20);
    EXPECT_EQ(asset->wallJumpSpeed.get(), 1.5f);
    EXPECT_EQ(asset->wallJumpHeight.get(), 2.0f);
}

// The jump still starts while tslide_inair_tmr is above 0 and below 0.5. TrackFallCB sets
// jumpState 2 and turns canJump back on.
TEST_F(zEntPlayerJumpCBTest, AJumpJustAfterLeavingATrackStillStartsForHalfASecond) {
    press();
    struct timeCase {
        float inAir;
        bool jumps;
    };
    for (const timeCase& c :
         {timeCase{0.0f, false}, timeCase{0.1f, true}, timeCase{0.4f, true}, timeCase{0.49f, true},
          timeCase{0.5f, false}, timeCase{0.8f, false}}) {
        SCOPED_TRACE(c.inAir);
        tslide_inair_tmr = c.inAir;
        EXPECT_EQ(TrackPrefallJumpCheck(nullptr, nullptr, nullptr) != 0, c.jumps);
    }
    // Falling off the track leaves the jump allowed.
    globals.player.canJump = 0;
    TrackFallCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.jumpState, 2);
    EXPECT_EQ(globals.player.canJump, 1u);
}

// Flag 1 passes only the slide check. With flag 2, NoslideTrackCheck passes only at jumpState 0
// and TrackFallCheck only at jumpState 2.
TEST_F(zEntPlayerJumpCBTest, TrackChecksFollowTheTrackBitAndTheJumpState) {
    globals.player.slideTrackFlags = 1;
    EXPECT_NE(SlideTrackCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(NoslideTrackCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(TrackFallCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.slideTrackFlags = 2;
    EXPECT_EQ(SlideTrackCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.jumpState = 0;
    EXPECT_NE(NoslideTrackCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(TrackFallCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.jumpState = 1;
    EXPECT_EQ(NoslideTrackCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(TrackFallCheck(nullptr, nullptr, nullptr), 0u);
    globals.player.jumpState = 2;
    EXPECT_NE(TrackFallCheck(nullptr, nullptr, nullptr), 0u);
}

// The double jump uses JumpGravity with the Double group's hold 0.25, blend 0.5 and speed 7. It
// clears canDoubleJump, the pending bounce and the lasso flags, sets highFall, and records the
// height 6 in startDouble.
TEST_F(zEntPlayerJumpCBTest, ADoubleJumpTakesOffAndEndsTheLasso) {
    globals.lasso.flags = 5;
    globals.player.bouncePending = 1;
    frame.transform.pos.y = 6.0f;
    DblJumpCB(nullptr, nullptr, nullptr);
    const zPlayerGlobals& p = globals.player;
    EXPECT_EQ(p.airGravity, 12.0f);
    EXPECT_EQ(p.jumpHoldTime, 0.25f);
    EXPECT_EQ(p.gravBlendTime, 0.5f);
    EXPECT_EQ(frame.velocity.y, 7.0f);
    EXPECT_EQ(p.jumpState, 2);
    EXPECT_EQ(p.canDoubleJump, 0u);
    EXPECT_EQ(p.highFall, 1u);
    EXPECT_EQ(p.bouncePending, 0u);
    EXPECT_EQ(globals.lasso.flags, 0u);
    EXPECT_EQ(startDouble, 6.0f);
}

TEST_F(zEntPlayerJumpCBTest, ADoubleJumpOffATrackKeepsItsSpeedOnlyAlongTheTrack) {
    globals.player.g.SlideVelDblBoost = 2.0f;
    globals.player.slideDirX = 0.0f;
    globals.player.slideDirZ = 1.0f;
    // Per-frame motion over update_dt gives the speed along the track: 0.05 / 0.1 = 0.5, compared
    // with the boost 2 × 1.
    update_dt = 0.1f;
    tslide_inair_tmr = 0.2f;
    struct boostCase {
        xVec3 motion;
        float addX, addZ;
    };
    // Slowly along the track (0.05 per 0.1 s = 0.5 a second, below the boost 2 x 1 along
    // it): added once more; fast along it, across it or against it: nothing.
    for (const boostCase& c :
         {boostCase{{0.0f, 0.3f, 0.05f}, 0.0f, 0.5f}, boostCase{{0.0f, 0.0f, 0.5f}, 0.0f, 0.0f},
          boostCase{{0.05f, 0.0f, 0.0f}, 0.0f, 0.0f},
          boostCase{{0.0f, 0.0f, -0.05f}, 0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.motion.x << " " << c.motion.z);
        update_motion = c.motion;
        frame.velocity = {0.0f, 0.0f, 0.0f};
        tslide_dbl_tmr = 0.0f;
        DblJumpCB(nullptr, nullptr, nullptr);
        EXPECT_NEAR(frame.velocity.x, c.addX, 1e-4f);
        EXPECT_NEAR(frame.velocity.z, c.addZ, 1e-4f);
        // tslide_dbl_tmr becomes 0.1 only in the case that adds speed.
        EXPECT_EQ(tslide_dbl_tmr, c.addZ != 0.0f ? 0.1f : 0.0f);
    }
    // Outside the slide air time nothing is added.
    tslide_inair_tmr = 0.0f;
    update_motion = {0.0f, 0.0f, 0.05f};
    frame.velocity = {0.0f, 0.0f, 0.0f};
    DblJumpCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(frame.velocity.z, 0.0f);
}

// The launch sets state 1 and consumes sWallJumpResult. From there, only the land-to-flight check
// passes. The callbacks move the state to 3, 2 and then 4, with a 0.8 s stick. The fall check
// waits for the stick timer to reach 0, and the fall sets state 5.
TEST_F(zEntPlayerJumpCBTest, TheWallJumpRunsItsStatesFromLaunchToFall) {
    sWallJumpResult = 1;
    WallJumpLaunchCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 1);
    EXPECT_EQ(sWallJumpResult, 0u);
    EXPECT_NE(WallJumpLandFlightCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(WallJumpFlightLandCheck(nullptr, nullptr, nullptr), 0u);
    WallJumpFlightLandCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 3);
    WallJumpLandFlightCallback(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 2);
    WallJumpStickCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 4);
    EXPECT_EQ(wallStickTimer, 0.8f);
    EXPECT_EQ(WallJumpFallCheck(nullptr, nullptr, nullptr), 0u);
    wallStickTimer = 0.0f;
    EXPECT_NE(WallJumpFallCheck(nullptr, nullptr, nullptr), 0u);
    WallJumpFallCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(globals.player.wallJumpState, 5);
}

// The surface speed factor 0.5 scales WallJumpVelocity 10 to a push of 5 along the +x normal,
// replacing the old horizontal (3, 4). The upward speed comes from CalcJumpImpulse_Smooth with
// Gravity 20, JumpGravity 12, height 2 × 1.0, blend 0.6 and GravSmooth 0.2.
TEST_F(zEntPlayerJumpCBTest, ThePushOffLeavesTheWallAlongItsNormal) {
    zSurfAssetBase asset = {};
    asset.moveFlags = 0x20;
    asset.wallJumpSpeed = 0.5f;
    asset.wallJumpHeight = 1.0f;
    zSurfaceProps props = {};
    props.asset = &asset;
    sWallCollisionSurface = &props;
    sWallNormal = {1.0f, 0.0f, 0.0f};
    frame.velocity = {3.0f, -2.0f, 4.0f};
    globals.player.g.Gravity = 20.0f;
    WallJumpCallback(nullptr, nullptr, nullptr);
    const zPlayerGlobals& p = globals.player;
    EXPECT_EQ(p.jumpState, 2);
    EXPECT_EQ(p.wallJumpState, 2);
    EXPECT_EQ(p.highFall, 0u);
    EXPECT_EQ(p.jumpHoldTime, 0.3f);
    EXPECT_EQ(p.gravBlendTime, 0.6f);
    // Horizontal speed replaced by the push: 10 * 0.5 along the normal.
    EXPECT_EQ(frame.velocity.x, 5.0f);
    EXPECT_EQ(frame.velocity.z, 0.0f);
    // Up with the take-off speed of the wall's height (2 x 1.0).
    EXPECT_EQ(frame.velocity.y, CalcJumpImpulse_Smooth(20.0f, 12.0f, 2.0f, 0.6f, 0.2f));
    EXPECT_GT(frame.velocity.y, 0.0f);
    EXPECT_EQ(frame.prevVelocity.x, frame.velocity.x);
    // Cleared because it points at a local that goes away with the test.
    sWallCollisionSurface = nullptr;
}
