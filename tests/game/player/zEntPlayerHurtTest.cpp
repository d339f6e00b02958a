// The hurt, defeat, reward and ledge-start callbacks of the player's animation tables.
#include "game/player/zEntPlayerHurt.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/entity/xEnt.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerEvent.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerLedge.h"
#include "game/player/zEntPlayerRescue.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fixture that saves the player globals, the current scene and gCurrentPlayer, then points the
// player at a local entity, frame and character data. It also clears the hit, goo and bounce-back
// flags the callbacks read, so every test starts from the same state and leaves the globals as it
// found them.
class zEntPlayerHurtTest : public ::testing::Test {
  protected:
    // The saves must come before any write into globals.player. Health starts at 3, so the defeat
    // checks fail unless a test sets it to zero.
    void SetUp() override {
        saved = globals.player;
        savedScene = globals.sceneCur;
        savedPlayer = gCurrentPlayer;
        globals.player.currentCharData = &data;
        globals.player.ent = &ent;
        ent.frame = &frame;
        data.Health = 3;
        player_hit = 0;
        // player_hit_anim starts at 1, so the first hit picks the first reaction; the cycle test's
        // expected sequence depends on this.
        player_hit_anim = 1;
        in_goo = 0;
        sOnBouncBack = 0;
        gCurrentPlayer = 0;
    }
    // Copying the whole struct back also drops the pointers to this fixture's locals, which would
    // dangle once the test object is gone.
    void TearDown() override {
        globals.player = saved;
        globals.sceneCur = savedScene;
        gCurrentPlayer = savedPlayer;
        player_hit = 0;
        player_hit_anim = 1;
        in_goo = 0;
        sOnBouncBack = 0;
    }
    // Full copy of the player globals, written back in TearDown.
    zPlayerGlobals saved;
    zScene* savedScene = nullptr;
    int32_t savedPlayer = 0;
    zPlayerCharData data = {};
    xEnt ent = {};
    xEntFrame frame = {};
};

using Check = uint32_t (*)(xAnimTransition*, xAnimSingle*, void*);

} // namespace

// Each round sets a hit, asks all five checks, and requires exactly one of them to pass: the
// expected one. That reaction's callback must then clear player_hit. The last expected value, 1,
// shows that after the fifth reaction the cycle wraps to the first.
TEST_F(zEntPlayerHurtTest, SuccessiveHitsOfTheFirstCharacterCycleThroughTheFiveReactions) {
    const Check checks[5] = {Hit01Check, Hit02Check, Hit03Check, Hit04Check, Hit05Check};
    const Check cbs[5] = {Hit01CB, Hit02CB, Hit03CB, Hit04CB, Hit05CB};
    const int expected[6] = {1, 2, 3, 4, 5, 1};
    for (int hit : expected) {
        player_hit = 1;
        int taken = 0;
        for (int n = 0; n < 5; n++) {
            // A nonzero return means the check allows that transition; taken stores its 1-based
            // position.
            if (checks[n](nullptr, nullptr, &ent) != 0) {
                EXPECT_EQ(taken, 0) << "two reactions allowed at once";
                taken = n + 1;
            }
        }
        ASSERT_EQ(taken, hit);
        // Between rounds only this callback and the reset of player_hit run, so the next round
        // expecting the following index shows that the reaction advances.
        cbs[taken - 1](nullptr, nullptr, &ent);
        EXPECT_EQ(player_hit, 0);
    }
    // Without a hit no reaction is allowed.
    for (Check c : checks)
        EXPECT_EQ(c(nullptr, nullptr, &ent), 0u);
}

// The table rows are (character, in_goo, expected GooCheck). With sOnBouncBack set, GooCheck
// passes only for character 0 while in goo. Defeated01Check gets UserFlags 3 for character 0 and 2
// otherwise, and must pass in every row even though Health is still 3.
TEST_F(zEntPlayerHurtTest, OnBounceBackGooOnlyTheFirstCharacterTakesTheGooDefeat) {
    xAnimTransition three = {};
    three.UserFlags = 3;
    xAnimTransition two = {};
    two.UserFlags = 2;
    sOnBouncBack = 1;
    struct Case {
        int32_t player;
        uint32_t goo;
        uint32_t gooCheck;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        gCurrentPlayer = c.player;
        in_goo = c.goo;
        EXPECT_EQ(GooCheck(nullptr, nullptr, &ent), c.gooCheck) << c.player << " " << c.goo;
        // The first defeat holds whatever the health.
        EXPECT_NE(Defeated01Check(c.player == 0 ? &three : &two, nullptr, &ent), 0u);
    }
    // A cutscene holds the goo defeat back.
    sOnBouncBack = 0;
    gCurrentPlayer = 0;
    in_goo = 1;
    EXPECT_EQ(GooCheck(nullptr, nullptr, &ent), 1u);
    // Goo alone passed just above without the bounce-back flag, so this controlOwner bit by itself
    // is what turns the check off.
    globals.player.controlOwner = 0x8000;
    EXPECT_EQ(GooCheck(nullptr, nullptr, &ent), 0u);
}

// With health left, none of the three defeat checks pass for UserFlags 3. At zero health exactly
// one passes, the one at player_dead_anim modulo 3, and each DefeatedCB raises player_dead_anim by
// one. For example, a start of 4 picks 1, then 2, then 0.
TEST_F(zEntPlayerHurtTest, TheDefeatCounterPicksTheDefeatAnimationOnlyWithoutHealth) {
    xAnimTransition three = {};
    three.UserFlags = 3;
    const Check checks[3] = {Defeated01Check, Defeated02Check, Defeated03Check};
    for (Check c : checks)
        EXPECT_EQ(c(&three, nullptr, &ent), 0u); // health left
    data.Health = 0;
    // The counter is read rather than reset, so the test works from whatever count earlier code
    // left.
    const uint32_t start = player_dead_anim;
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t pick = (start + k) % 3;
        for (uint32_t n = 0; n < 3; n++)
            EXPECT_EQ(checks[n](&three, nullptr, &ent) != 0, n == pick) << k << " " << n;
        gCurrentPlayer = 1; // no shrapnel draw for the second character
        DefeatedCB(&three, nullptr, &ent);
        EXPECT_EQ(player_dead_anim, start + k + 1);
    }
}

// The scene holds two baseType-30 objects, one baseType-6 object and a null slot. The recording
// event function logs the receiver id and event. VirarovGrabStopCB must send 798 to both
// baseType-30 objects in scene order and skip the null slot and the other type. It must also clear
// 0x1000 from controlOwner while leaving 0x2 set.
TEST_F(zEntPlayerHurtTest, TheRewardEndTellsEveryDispatcherTheTokenPickupIsComplete) {
    // The vector is static because the lambda has no captures, which lets it convert to the plain
    // function pointer eventFunc holds. clear() matters because the static outlives a single run.
    static std::vector<std::pair<uint32_t, uint32_t>> got;
    got.clear();
    auto record = [](xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                     uint32_t) -> int32_t {
        got.push_back({to->id, event});
        return 0;
    };
    xBase dispatcherA = {}, dispatcherB = {}, other = {};
    dispatcherA.id = 1;
    dispatcherA.baseType = 30;
    dispatcherB.id = 2;
    dispatcherB.baseType = 30;
    other.id = 3;
    other.baseType = 6;
    for (xBase* b : {&dispatcherA, &dispatcherB, &other}) {
        b->baseFlags = XBASE_ENABLED;
        b->eventFunc = record;
    }
    // The null entry between the others checks that empty slots are skipped; numObjects counts it.
    xBase* objects[] = {&dispatcherA, nullptr, &other, &dispatcherB};
    zScene scene = {};
    scene.numObjects = 4;
    scene.objects = objects;
    // sceneCur points at a stack object; TearDown puts back the saved pointer.
    globals.sceneCur = &scene;
    globals.player.controlOwner = 0x1000 | 0x2;
    VirarovGrabStopCB(nullptr, nullptr, &ent);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(1u, 798u));
    EXPECT_EQ(got[1], std::make_pair(2u, 798u));
    EXPECT_EQ(globals.player.controlOwner, 0x2u); // the pickup's hold on the pad ends
}

// Yaw 6.0 with endYaw 0.5 gives startYaw 6.0 − 2π ≈ −0.283, so the turn is about 0.78 instead of
// 5.5. Yaw 0.5 toward 6.0 gains 2π instead. Yaw 1.0 toward 2.0 is already within half a turn and
// stays. In each case, timer −1 lets the check pass, and after the callback it fails.
TEST_F(zEntPlayerHurtTest, ALedgeStartTakesTheFacingWithinHalfATurnOfTheClimb) {
    struct Case {
        float yaw, endYaw, startYaw;
    };
    // This is 2π as a float, so EXPECT_FLOAT_EQ compares against the same single-precision value
    // the callback works in.
    const float twoPi = 6.2831855f;
    const Case cases[] = {{6.0f, 0.5f, 6.0f - twoPi}, {0.5f, 6.0f, 0.5f + twoPi}, {1.0f, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        frame.rotation.angle = c.yaw;
        data.ledge.endYaw = c.endYaw;
        data.ledge.timer = -1.0f;
        EXPECT_NE(LedgeGrabCheck(nullptr, nullptr, &ent), 0u);
        LedgeGrabCB(nullptr, nullptr, &ent);
        EXPECT_FLOAT_EQ(data.ledge.startYaw, c.startYaw);
        // Exact equality: the callback stores this constant as the timer.
        EXPECT_EQ(data.ledge.timer, 0.00001f);
        EXPECT_EQ(LedgeGrabCheck(nullptr, nullptr, &ent), 0u);
    }
}

// sOldMusicVolume 0.8 is the level to return to. With controlOwner 0x10, track 0's ramp is left
// alone (target 0.2, time 0). With 0, the callback ramps to 0.8 over 0.75. Track 0 and
// sOldMusicVolume are saved by hand because the fixture doesn't cover them.
TEST_F(zEntPlayerHurtTest, TheRewardEndRestoresTheMusicUnlessATalkBoxHoldsThePad) {
    const zMusicTrack savedTrack = sMusicTrack[0];
    const float savedVolume = sOldMusicVolume;
    sOldMusicVolume = 0.8f;
    for (uint32_t owner : {0x10u, 0u}) {
        // The track is reset on each pass so the second pass can't see the first pass's ramp.
        sMusicTrack[0] = {};
        sMusicTrack[0].volume = 0.2f;
        sMusicTrack[0].rampTarget = 0.2f;
        globals.player.controlOwner = owner;
        VirarovGrabStopCB(nullptr, nullptr, &ent);
        if (owner != 0) {
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.2f);
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTime, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTarget, 0.8f);
            EXPECT_FLOAT_EQ(sMusicTrack[0].rampTime, 0.75f);
        }
    }
    sMusicTrack[0] = savedTrack;
    sOldMusicVolume = savedVolume;
}

namespace {

// The second character on a lasso: a visible swing target, the jump button on a pad.
class zEntPlayerSwingCBTest : public zEntPlayerHurtTest {
  protected:
    // Runs the base SetUp first, then routes pad 0 to a local pad and selects the second
    // character. It gives the lasso a target with flags 0x01 whose model matrix is identity at (0,
    // 6, 0). The lasso camera, retarget and swing-point statics are saved so TearDown can restore
    // them before calling the base TearDown.
    void SetUp() override {
        zEntPlayerHurtTest::SetUp();
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        gCurrentPlayer = 1;
        target.flags = 0x01;
        target.bound.sph.center = {0, 6, 0};
        target.model = &targetModel;
        targetModel.Mat = &targetMat;
        targetMat.right = {1, 0, 0};
        targetMat.up = {0, 1, 0};
        targetMat.at = {0, 0, 1};
        targetMat.pos = {0, 6, 0};
        globals.player.lassoTarget = &target;
        globals.lasso.flags = 0;
        globals.player.controlOwner = 0;
        // Zeroed here and again in TearDown because no prior value is kept.
        sSwingTimeElapsed = 0.0f;
        savedLinger = sLassoCamLinger;
        savedRetarget = sTimeToRetarget[1];
        savedReticle = gReticleTarget[1];
        savedSwingPoint = sLassoSwingPoint;
    }
    void TearDown() override {
        globals.pad[0] = savedPad;
        sLassoCamLinger = savedLinger;
        sTimeToRetarget[1] = savedRetarget;
        gReticleTarget[1] = savedReticle;
        sLassoSwingPoint = savedSwingPoint;
        sSwingTimeElapsed = 0.0f;
        zEntPlayerHurtTest::TearDown();
    }
    uint32_t released() { return LassoSwingReleaseCheck(nullptr, nullptr, &ent); }

    _tagxPad pad = {};
    _tagxPad* savedPad = nullptr;
    xEnt target = {};
    xModelInstance targetModel = {};
    xMat4x3 targetMat = {};
    unsigned int savedLinger = 0;
    float savedRetarget = 0.0f;
    xEnt* savedReticle = nullptr;
    xVec3 savedSwingPoint = {};
};

} // namespace

// The jump press ends the swing only when the pad is free and more than 0.5 s have passed. A
// missing target ends it at any time, with no input. Flags 0x05 and 0x81 keep 0x01 set yet still
// end the swing, so the check rejects other bits too, not only a cleared 0x01.
TEST_F(zEntPlayerSwingCBTest, TheJumpButtonLetsGoOnlyAfterHalfASecondLosingTheTargetAtOnce) {
    struct Case {
        float elapsed;
        uint32_t pressed, owner;
        uint8_t flags;
        bool target;
        uint32_t ends;
    };
    const Case cases[] = {
        {0.3f, XPAD_A, 0, 0x01, true, 0},  // too early: the swing goes on
        {0.5f, XPAD_A, 0, 0x01, true, 0},  // not yet above half a second
        {0.6f, XPAD_A, 0, 0x01, true, 1},  // let go
        {0.6f, 0, 0, 0x01, true, 0},       // no jump
        {0.6f, XPAD_A, 0x4, 0x01, true, 0}, // the pad is held by someone else
        {0.1f, 0, 0, 0x01, false, 1},      // the target is gone
        {0.1f, 0, 0, 0x00, true, 1},       // the target is hidden
        {0.1f, 0, 0, 0x05, true, 1},       //
        {0.1f, 0, 0, 0x81, true, 1},       //
    };
    for (const Case& c : cases) {
        sSwingTimeElapsed = c.elapsed;
        pad.pressed = c.pressed;
        globals.player.controlOwner = c.owner;
        target.flags = c.flags;
        globals.player.lassoTarget = c.target ? &target : nullptr;
        EXPECT_EQ(released(), c.ends) << c.elapsed << " " << c.pressed << " " << int(c.flags);
    }
}

// jumpState 0 allows only the grounded begin and 2 only the airborne one; without a target neither
// passes. LassoSwingBeginCB clears the second character's reticle target, copies the frame
// velocity into swingVel, resets sSwingTimeElapsed and sets lasso flags to 0x1043.
TEST_F(zEntPlayerSwingCBTest, TheCatchFromTheAirOrTheGroundNeedsATargetAndKeepsTheMomentum) {
    for (uint32_t js : {0u, 2u}) {
        globals.player.jumpState = js;
        EXPECT_EQ(LassoSwingGroundedBeginCheck(nullptr, nullptr, &ent), js == 0 ? 1u : 0u);
        EXPECT_EQ(LassoSwingBeginCheck(nullptr, nullptr, &ent), js == 0 ? 0u : 1u);
    }
    globals.player.lassoTarget = nullptr;
    EXPECT_EQ(LassoSwingBeginCheck(nullptr, nullptr, &ent), 0u);
    EXPECT_EQ(LassoSwingGroundedBeginCheck(nullptr, nullptr, &ent), 0u);
    globals.player.lassoTarget = &target;

    // Set beforehand so the callback's clearing of it can be seen.
    gReticleTarget[1] = &target;
    frame.velocity = {3, -1, 2};
    // Nonzero, so the reset to zero is observable.
    sSwingTimeElapsed = 4.0f;
    LassoSwingBeginCB(nullptr, nullptr, &ent);
    EXPECT_EQ(gReticleTarget[1], nullptr);
    EXPECT_EQ(globals.lasso.flags, 0x1043u); // thrown out from rest
    // The wind-up's phase: 0.133 s, to half slack, the loop's plane across the character.
    EXPECT_FLOAT_EQ(globals.lasso.secsTotal, 0.133f);
    EXPECT_FLOAT_EQ(globals.lasso.slackEnd, 0.5f);
    EXPECT_EQ(globals.lasso.slack, 0.0f);
    // Equal start and end axes mean the loop does not turn during the wind-up.
    EXPECT_EQ(globals.lasso.axisStart.x, globals.lasso.axisEnd.x);
    EXPECT_EQ(globals.lasso.axisStart.y, globals.lasso.axisEnd.y);
    EXPECT_EQ(globals.lasso.axisStart.z, globals.lasso.axisEnd.z);
    EXPECT_FLOAT_EQ(globals.player.swingVel.x, 3.0f);
    EXPECT_FLOAT_EQ(globals.player.swingVel.y, -1.0f);
    EXPECT_FLOAT_EQ(globals.player.swingVel.z, 2.0f);
    EXPECT_EQ(sSwingTimeElapsed, 0.0f);
    // Already out, the rope is only pulled on.
    LassoSwingBeginCB(nullptr, nullptr, &ent);
    EXPECT_EQ(globals.lasso.flags, 0x1u);
}

// The lasso axis is −z, so the target's up (0, 0, 1) is taken negated. The end point is therefore
// (0, 6, −0.6) and axisEnd.z is −1, while the radius goes from 0.7 to 0.1 over 0.117 s. The same
// point is stored in sLassoSwingPoint.
TEST_F(zEntPlayerSwingCBTest, TheTossAimsBelowTheTargetAndTheSwingRunsUntilLandingOrLettingGo) {
    targetMat.up = {0, 0, 1}; // a hitch tipped over: the point lies 0.6 along its up
    globals.lasso.axis = {0, 0, -1};
    globals.lasso.radius = 0.7f;
    LassoSwingTossCB(nullptr, nullptr, &ent);
    EXPECT_EQ(globals.lasso.flags, 0x1u);
    // The loop drops to the same point, narrows to 0.1 and turns to the target's up, taken
    // the way the loop faces now.
    EXPECT_FLOAT_EQ(globals.lasso.secsTotal, 0.117f);
    EXPECT_FLOAT_EQ(globals.lasso.radiusStart, 0.7f);
    EXPECT_FLOAT_EQ(globals.lasso.radiusEnd, 0.1f);
    EXPECT_FLOAT_EQ(globals.lasso.centerEnd.y, 6.0f);
    EXPECT_FLOAT_EQ(globals.lasso.centerEnd.z, -0.6f);
    EXPECT_FLOAT_EQ(globals.lasso.axisEnd.z, -1.0f);
    EXPECT_FLOAT_EQ(sLassoSwingPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(sLassoSwingPoint.y, 6.0f);
    EXPECT_FLOAT_EQ(sLassoSwingPoint.z, -0.6f);

    xAnimSingle blend = {};
    xAnimSingle single = {};
    // LassoSwingCB writes through BlendSingle, so it needs a non-null blend; both singles get
    // BilinearLerp[0] of 1, and the flags become 0xC21.
    single.BlendSingle = &blend;
    LassoSwingCB(nullptr, &single, &ent);
    EXPECT_EQ(globals.lasso.flags, 0xC21u);
    EXPECT_EQ(single.BilinearLerp[0], 1.0f);
    EXPECT_EQ(blend.BilinearLerp[0], 1.0f);

    // Both statics are zeroed first so the landing callback's values are visible. Landing clears
    // the target and the lasso flags, sets the camera linger to 1 and the second character's
    // retarget time to 0.5. With no target, the release check then passes.
    sLassoCamLinger = 0;
    sTimeToRetarget[1] = 0.0f;
    LassoSwingGroundedCB(nullptr, nullptr, &ent);
    EXPECT_EQ(globals.player.lassoTarget, nullptr);
    EXPECT_EQ(globals.lasso.flags, 0u);
    EXPECT_EQ(sLassoCamLinger, 1u);
    EXPECT_FLOAT_EQ(sTimeToRetarget[1], 0.5f);
    EXPECT_EQ(released(), 1u); // nothing left to swing on
}
