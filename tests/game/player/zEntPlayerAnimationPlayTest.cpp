// The player's animation tables run through the engine's animation player with the real
// checks and callbacks: inactivity, the cruise bubble's stances, the bubble bash effect, the
// cartwheel, the ends of states whose checks all fail, the duo's speed blends, the rolling
// ball, and the once-states that have no end transition.
#include "game/player/zEntPlayerAnimationTables.h"

#include "core/anim/xAnim.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/mem/xMemPool.h"
#include "core/model/xModel.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerLocomotion.h"
#include "game/player/zEntPlayerRescue.h"
#include "oobCountdownFixture.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zPlayer.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"
#include "tools/lib/skbWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 60.0f;

std::vector<uint8_t> still(uint32_t bones, float length) {
    skbAnim a = skbDense(bones, {0.0f, length});
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(skbWrite(a, &out, &error)) << error;
    return out;
}

std::vector<float> gEffectTimes;
uint32_t recordEffect(uint32_t event, xAnimActiveEffect*, xAnimSingle* single, void*) {
    if (event == XANIM_EVENT_START)
        gEffectTimes.push_back(single->Time);
    return 0;
}

uint32_t always(xAnimTransition*, xAnimSingle*, void*) {
    return 1;
}

class zEntPlayerAnimationPlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xAnimInit();
        xrand_RandomInit();
        xAnimTempStateInit(4);
        xAnimTempTransitionInit(4);
        raw = still(3, 1.0f);
        file = xAnimFileNew(raw.data(), "ONE SECOND", 0, nullptr);
        model.BoneCount = 3;
        model.Mat = mats;
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        savedChar = globals.player.currentCharData;
        alive.Health = 3; // health left: no defeat is due
        globals.player.currentCharData = &alive;
        standStill();
        gEffectTimes.clear();
    }
    void TearDown() override {
        standStill();
        globals.pad[0] = savedPad;
        globals.player.currentCharData = savedChar;
        xMemPopBase(-1);
    }
    // On the ground, standing, no input, nothing pending.
    static void standStill() {
        zPlayerGlobals& p = globals.player;
        p.jumpState = 0;
        p.speedClass = 0;
        p.controlOwner = 0;
        p.canJump = 0;
        p.canDoubleJump = 0;
        p.bouncePending = 0;
        p.slideTrackFlags = 0;
        p.highLanding = 0;
        p.trackLanding = 0;
        surfSlickRatio = 0.0f;
        setOOBCountdown(-1.0f);
        idle_tmr = 0.0f;
        player_idle_anim = 0;
        zPlayer::playerTalkData.index = -1;
        // A hit, the goo or a bounce back left by an earlier test's player (only the player's
        // reset clears them) would take the hit or defeat transitions.
        player_hit = 0;
        in_goo = 0;
        sOnBouncBack = 0;
    }
    // A player on the table, every state playing the one-second animation, in `state`.
    xAnimSingle* start(xAnimTable* t, const char* state) {
        table = t;
        for (xAnimState* s = t->StateList; s != nullptr; s = s->Next)
            s->Data = file;
        xAnimPoolInit(&pool, 1, 1, 1, 4);
        play = xAnimPoolAlloc(&pool, nullptr, t, &model);
        EXPECT_NE(play, nullptr);
        xAnimPlaySetState(&play->Single[0], xAnimTableGetState(t, state), 0.0f);
        return &play->Single[0];
    }
    // One frame as the player's update runs it; the idle time counts while standing.
    void frame(bool countIdle = false) {
        xAnimPlayChooseTransition(play);
        xAnimPlayUpdate(play, kDt);
        if (countIdle)
            idle_tmr += kDt;
    }
    const char* now() const { return play->Single[0].State->Name; }
    // Runs frames until the state changes (at most `seconds`); the new state's name.
    std::string runUntilChange(float seconds, bool countIdle = false) {
        const xAnimState* from = play->Single[0].State;
        for (int i = 0; i < static_cast<int>(seconds / kDt); i++) {
            frame(countIdle);
            if (play->Single[0].State != from)
                return now();
        }
        return now();
    }

    std::vector<uint8_t> raw;
    xAnimFile* file = nullptr;
    xModelInstance model = {};
    xMat4x3 mats[4] = {};
    xMemPool pool = {};
    xAnimTable* table = nullptr;
    xAnimPlay* play = nullptr;
    _tagxPad pad = {};
    _tagxPad* savedPad = nullptr;
    zPlayerCharData alive = {};
    zPlayerCharData* savedChar = nullptr;
};

} // namespace

TEST_F(zEntPlayerAnimationPlayTest, FiveSecondsOfIdlingPlayTheTwoInactiveAnimationsInTurn) {
    start(zEntPlayer_AnimTable(), "Idle01");
    // Nothing happens before five seconds.
    for (int i = 0; i < 299; i++)
        frame(true);
    EXPECT_STREQ(now(), "Idle01");
    EXPECT_EQ(runUntilChange(0.1f, true), "Inactive01");
    EXPECT_EQ(player_idle_anim, 1u);
    EXPECT_LT(idle_tmr, 0.05f);
    // At its end it returns to the idle, which restarts the idle time.
    EXPECT_EQ(runUntilChange(1.1f, true), "Idle01");
    EXPECT_LT(idle_tmr, 0.05f);
    EXPECT_EQ(runUntilChange(5.1f, true), "Inactive02");
    EXPECT_EQ(player_idle_anim, 2u);
    EXPECT_EQ(runUntilChange(1.1f, true), "Idle01");
}

TEST_F(zEntPlayerAnimationPlayTest, TheSecondCharacterAlsoAlternatesItsInactiveAnimations) {
    player_idle_anim = 1;
    start(zDorrel_AnimTable(), "Idle01");
    idle_tmr = 5.0f;
    EXPECT_EQ(runUntilChange(0.1f), "Inactive02");
}

TEST_F(zEntPlayerAnimationPlayTest, TheCruiseBubbleStancesAreNeverEnteredOrLeftByThemselves) {
    start(zEntPlayer_AnimTable(), "Idle01");
    for (int i = 0; i < 240; i++)
        frame();
    EXPECT_STREQ(now(), "Idle01");
    for (const char* stance : {"cruise_bubble_aim", "cruise_bubble_idle"}) {
        SCOPED_TRACE(stance);
        xAnimPlaySetState(&play->Single[0], xAnimTableGetState(table, stance), 0.0f);
        for (int i = 0; i < 180; i++)
            frame();
        EXPECT_STREQ(now(), stance);
    }
}

TEST_F(zEntPlayerAnimationPlayTest, TheBubbleBashEffectFiresItsCallbackFourTenthsIn) {
    start(zEntPlayer_AnimTable(), "Idle01");
    xAnimState* bash = xAnimTableGetState(table, "BbashStart01");
    ASSERT_NE(bash->Effects, nullptr);
    bash->Effects->Callback = recordEffect;
    xAnimPlaySetState(&play->Single[0], bash, 0.0f);
    globals.player.jumpState = 2; // in the air the bash start runs to its end
    for (int i = 0; i < 23; i++)
        frame();
    EXPECT_TRUE(gEffectTimes.empty());
    for (int i = 0; i < 3; i++)
        frame();
    ASSERT_EQ(gEffectTimes.size(), 1u);
    EXPECT_NEAR(gEffectTimes[0], 0.4f, kDt);
}

TEST_F(zEntPlayerAnimationPlayTest, TheCartwheelStartsOverAtEachEndOfItsAnimation) {
    // X held: the cartwheel goes on.
    pad.held = XPAD_X;
    xAnimSingle* s = start(zDorrel_AnimTable(), "Cartwheel01");
    const xAnimState* wheel = s->State;
    float latest = 0.0f;
    int restarts = 0;
    for (int i = 0; i < 200; i++) {
        frame();
        ASSERT_EQ(s->State, wheel) << i;
        if (s->Time < latest)
            restarts++;
        latest = s->Time;
    }
    // 3.3 s of a one-second animation.
    EXPECT_EQ(restarts, 3);
}

TEST_F(zEntPlayerAnimationPlayTest, EndsWithNoPassingCheckTakeTheFirstEndTransition) {
    // A negative speed class fails every ground check: the landing into a run ends into the
    // out-of-world run, a melee ends into the slip idle, and the strike of the bubble bounce
    // into the slip run.
    globals.player.speedClass = -1;
    start(zEntPlayer_AnimTable(), "LandRun01");
    EXPECT_EQ(runUntilChange(1.2f), "RunOutOfWorld01");
    start(zEntPlayer_AnimTable(), "BbounceStrike01");
    EXPECT_EQ(runUntilChange(1.2f), "SlipRun01");
    start(zDorrel_AnimTable(), "Melee01");
    EXPECT_EQ(runUntilChange(1.2f), "SlipIdle01");
}

TEST_F(zEntPlayerAnimationPlayTest, EndsTakeTheFirstEndTransitionWhoseCheckPasses) {
    // Running when the landing into a run ends: to the run (transition 24).
    globals.player.speedClass = -1;
    start(zEntPlayer_AnimTable(), "LandRun01");
    for (int i = 0; i < 50; i++)
        frame();
    // The landing's own list does not lead to the plain run; its end does.
    globals.player.speedClass = 2;
    EXPECT_EQ(runUntilChange(1.2f), "Run01");
    EXPECT_GT(play->Single[0].BlendTime, 0.0f);
}

TEST_F(zEntPlayerAnimationPlayTest, TheDuoSlowsDownOverNineTenthsAndSpeedsUpOverThreeTenths) {
    globals.player.g.AnalogMax = 40;
    xAnimSingle* s = start(zTambQel_AnimTable(), "Idle01");
    pad.analogRaw[1] = 100; // stick pulled back (y positive down)
    EXPECT_EQ(runUntilChange(0.1f), "Slow01");
    ASSERT_NE(s->ActiveTran, nullptr);
    EXPECT_NEAR(s->ActiveTran->BlendRecip, 1.0f / 0.9f, 1e-4f);
    // While that blend runs no other speed change is taken.
    pad.analogRaw[1] = -100;
    for (int i = 0; i < 30; i++)
        frame();
    EXPECT_STREQ(now(), "Slow01");
    EXPECT_EQ(runUntilChange(1.0f), "Fast01");
    ASSERT_NE(s->ActiveTran, nullptr);
    EXPECT_NEAR(s->ActiveTran->BlendRecip, 1.0f / 0.3f, 1e-4f);
    for (int i = 0; i < 30; i++)
        frame();
    pad.analogRaw[1] = 0;
    EXPECT_EQ(runUntilChange(0.1f), "Idle01");
}

TEST_F(zEntPlayerAnimationPlayTest, AStickExactlyAtTheAnalogLimitKeepsTheDuosSpeed) {
    globals.player.g.AnalogMax = 40;
    for (int8_t y : {int8_t(40), int8_t(-40)}) {
        SCOPED_TRACE(int(y));
        start(zTambQel_AnimTable(), "Fast01");
        pad.analogRaw[1] = y;
        for (int i = 0; i < 60; i++)
            frame();
        EXPECT_STREQ(now(), "Fast01");
    }
}

TEST_F(zEntPlayerAnimationPlayTest, TheRollingBallChangesStateOnlyThroughItsTwoChecks) {
    xAnimSingle* s = start(zEntPlayer_BoulderVehicleAnimTable(), "Idle01");
    // Its checks wait for the rolling ball: nothing moves it yet.
    for (int i = 0; i < 120; i++)
        frame();
    EXPECT_STREQ(now(), "Idle01");
    xAnimTableGetState(table, "Idle01")->List->T->Conditional = always;
    EXPECT_EQ(runUntilChange(0.1f), "Move01");
    EXPECT_NEAR(s->ActiveTran->BlendRecip, 1.0f / 0.45f, 1e-4f);
    for (int i = 0; i < 60; i++)
        frame();
    EXPECT_STREQ(now(), "Move01");
    xAnimTableGetState(table, "Move01")->List->T->Conditional = always;
    EXPECT_EQ(runUntilChange(0.1f), "Idle01");
    EXPECT_NEAR(s->ActiveTran->BlendRecip, 1.0f / 0.45f, 1e-4f);
}

// Once-states with an end but no end transition stop on their last frame and stay: the
// engine takes nothing when the end list is empty.
TEST_F(zEntPlayerAnimationPlayTest, OnceStatesWithoutEndTransitionsHoldTheirLastFrame) {
    struct row {
        xAnimTable* (*build)();
        const char* state;
    };
    const row rows[] = {
        {zEntPlayer_AnimTable, "Bbowl01"},        {zEntPlayer_AnimTable, "BbashMiss01"},
        {zEntPlayer_AnimTable, "TongueTumble01"}, {zEntPlayer_AnimTable, "Goo02"},
        {zDorrel_AnimTable, "LassoSwingRelease"}, {zDorrel_AnimTable, "Carry_HammerStartItem"},
        {zTambQel_AnimTable, "HitLeft01"},        {zTambQel_AnimTable, "HitRight01"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.state);
        xAnimSingle* s = start(r.build(), r.state);
        const xAnimState* held = s->State;
        ASSERT_EQ(held->Default, nullptr);
        for (int i = 0; i < 150; i++)
            frame();
        EXPECT_EQ(s->State, held);
        EXPECT_EQ(s->Time, 1.0f);
        EXPECT_EQ(s->CurrentSpeed, 0.0f);
    }
}

TEST_F(zEntPlayerAnimationPlayTest, ASlickFloorLeadsToTheSlipStatesNeverTheIdle) {
    surfSlickRatio = 0.5f;
    start(zEntPlayer_AnimTable(), "Run01");
    EXPECT_EQ(runUntilChange(0.1f), "SlipIdle01");
    for (int i = 0; i < 120; i++)
        frame(true);
    EXPECT_STREQ(now(), "SlipIdle01");
    // Walking on it slips too: there is no slipping walk.
    globals.player.speedClass = 1;
    EXPECT_EQ(runUntilChange(0.2f), "SlipRun01");
    globals.player.speedClass = 0;
    EXPECT_EQ(runUntilChange(0.2f), "SlipIdle01");
}

TEST_F(zEntPlayerAnimationPlayTest, ARunningRescueCountdownPlaysTheOutOfWorldRun) {
    start(zEntPlayer_AnimTable(), "Idle01");
    globals.player.speedClass = 2;
    setOOBCountdown(1.5f);
    EXPECT_EQ(runUntilChange(0.1f), "RunOutOfWorld01");
    // Once the countdown is below 0 the ordinary run returns.
    setOOBCountdown(-1.0f);
    EXPECT_EQ(runUntilChange(0.2f), "Run01");
}
