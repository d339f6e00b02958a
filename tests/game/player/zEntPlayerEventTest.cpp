// The player's events and its damage: what each event does to the player block, the hits
// that count, death, the knock-backs and the queries the enemies judge the player by.
#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/collision/xCollide.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/trc/xTRC.h"
#include "game/camera/zCamera.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerEvent.h"
#include "game/player/zEntPlayerFloor.h"
#include "game/player/zEntPlayerMove.h"
#include "game/player/zEntPlayerSound.h"
#include "game/player/zEntPlayerUpdate.h"
#include "game/player/zRewardsMgr.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Each call to logEvents appends one line here; SetUp clears it, and deaths() and several tests
// read it back.
std::vector<std::string> gLog;

// Installed as the event handler of the player and of test entities, so any event the code under
// test sends them is recorded as "event N to ID" with decimal numbers; the source and parameters
// are ignored, and it always returns 0.
int32_t logEvents(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gLog.push_back("event " + std::to_string(event) + " to " + std::to_string(to->id));
    return 0;
}

// In the log this id appears in decimal, so a death message reads "event 51 to 2304".
constexpr uint32_t PLAYER_ID = 0x900;

// Each test starts from a player whose animation has one state, a 3/3 health first character,
// zeroed velocity and an identity model matrix; the globals it touches are copied first and put
// back afterwards.
class zEntPlayerEventTest : public ::testing::Test {
  protected:
    // These copies are restored in TearDown so one test's changes to the shared player block, pad
    // and camera do not reach the next.
    zPlayerGlobals savedPlayer = {};
    _tagxPad* savedPad = nullptr;
    _tagTRCState savedTrc = TRC_Unknown;
    xMat4x3 savedCam = {};
    _tagxPad pad = {};
    xEnt ent = {};
    xEntFrame frame = {};
    xEntCollis collis = {};
    xModelInstance model = {};
    xMat4x3 mat = {};
    // The play, single and state chain gives the player exactly one current animation state; tests
    // change state.Name and state.UserFlags to steer the fall-death and move-info checks.
    xAnimPlay play = {};
    xAnimSingle single = {};
    xAnimState state = {};

    void SetUp() override {
        savedPlayer = globals.player;
        savedPad = globals.pad[0];
        savedTrc = gTrcPad[0].state;
        // The camera matrix is saved and then set to the identity, so any code reading it starts
        // from a known frame.
        savedCam = *zCamGetMatrix();
        *zCamGetMatrix() = g_I3;
        // Pad 0 is marked inserted and points at the fixture's zeroed pad.
        gTrcPad[0].state = TRC_PadInserted;
        globals.pad[0] = &pad;

        mat = g_I3;
        frame.transform = g_I3;
        frame.prevTransform = g_I3;
        frame.rotation.axis = {0.0f, 1.0f, 0.0f};
        // The knock-back test sets the player's position and facing through mat, which the model
        // reads through this pointer.
        model.Mat = &mat;
        state.Name = "Idle01";
        state.Speed = 1.0f;
        single.State = &state;
        single.CurrentSpeed = 1.0f;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        ent.base.id = PLAYER_ID;
        ent.base.baseType = BT_PLAYER;
        ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        // With logEvents on the player, the death event the player is sent shows up in gLog.
        ent.base.eventFunc = logEvents;
        ent.model = &model;
        ent.frame = &frame;
        ent.collis = &collis;
        ent.move = zEntPlayer_Move;
        // All collision slots start with no flags set.
        for (xCollis& c : collis.colls)
            c.flags = 0;

        // The rewards manager is started before the player block is filled in; DeathRunsOnce reads
        // p.rewardsMgr->player_dead after a death.
        zRewardsMgrStartup();
        zPlayerGlobals& p = globals.player;
        p.ent = &ent;
        p.controlOwner = 0;
        p.controlOnPending = 0;
        p.controlGraceTime = 0.0f;
        p.frozen = 0;
        p.lassoTarget = nullptr;
        // health() reads tamblorData, so every test damages the first character unless it repoints
        // currentCharData, as the second-character test does.
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.tamblorData.JumpGravity = 30.0f;
        p.tamblorData.GravSmooth = 0.2f;
        const float moves[6] = {0.6f, 3.0f, 7.0f, 0.1f, 0.5f, 1.0f};
        std::copy(moves, moves + 6, p.tamblorData.MoveSpeed);
        p.tamblorData.spin_damp_xz = p.tamblorData.spin_damp_y = 15.0f;
        p.g.AnalogMin = 32;
        p.g.AnalogMax = 110;
        p.g.Gravity = 30.0f;
        // A landed hit sets damageTimer to this 0.5, which ProtectionsRefuseHits checks; tests
        // reset damageTimer to 0 before a second hit so it is not refused.
        p.g.DamageTimeHit = 0.5f;
        p.g.DamageGiveHealthKnock = 2.0f;
        p.walkSpeedScale = 1.0f;
        p.jumpState = 0;
        p.wallJumpState = 0;
        p.knockBackTime = p.knockLockTime = 0.0f;
        p.floorNormal = p.drawnUp = p.modelUp = {0.0f, 1.0f, 0.0f};
        p.damageTimer = 0.0f;
        p.fallDeathTimer = 0.0f;
        p.bspinActive = 0;
        p.carryEnt = nullptr;
        p.throwTarget = nullptr;
        p.grabActive = 0;
        p.slideTrackFlags = 0;
        p.slideAirMomentum = 0.0f;
        p.drive = {};
        p.absControlMode = 0;
        p.shinyMultiplier = 1;
        p.shinyPoints = 0;
        p.skillPointsLeft = 0;
        p.skillPointsUsed = 0;
        p.modelDorrel = nullptr;
        std::memset(p.powerUp, 0, sizeof(p.powerUp));
        // powerUpInitial is filled with a marker byte; the out-of-range test checks every byte
        // still holds it, proving no write ran past powerUp.
        std::memset(p.powerUpInitial, 0x5a, sizeof(p.powerUpInitial));
        gCurrentPlayer = 0;
        sPlayerIn = 0;
        player_hit = 0;
        sDriveVel = {0.0f, 0.0f, 0.0f};
        surfSlickRatio = 0.0f;
        lastFloorEnt = nullptr;
        stuck_timer = not_stuck_timer = 0.0f;
        sPlayerUpdateIndex = 0;
        sPlayerUpdateCount = 1;
        gLog.clear();
    }
    void TearDown() override {
        globals.player = savedPlayer;
        globals.pad[0] = savedPad;
        gTrcPad[0].state = savedTrc;
        *zCamGetMatrix() = savedCam;
        gCurrentPlayer = 0;
        sPlayerIn = 0;
        player_hit = 0;
        surfSlickRatio = 0.0f;
        lastFloorEnt = nullptr;
    }

    // Copies the given values into a four-float array, leaving the rest 0, and delivers the event
    // with no source and the player as the target; an empty list sends all zeros.
    void send(uint32_t event, std::initializer_list<float> params = {0, 0, 0, 0},
              xBase* widget = nullptr, uint32_t widgetId = 0) {
        float p[4] = {0, 0, 0, 0};
        int i = 0;
        for (float v : params)
            p[i++] = v;
        zEntPlayerEventCB(nullptr, &ent.base, event, p, widget, widgetId);
    }
    int32_t& health() { return globals.player.tamblorData.Health; }
    // Counts logged death events (51) addressed to the player's own id.
    int deaths() const {
        int n = 0;
        for (const std::string& s : gLog)
            n += s == "event 51 to " + std::to_string(PLAYER_ID);
        return n;
    }
};

} // namespace

// ---- Events -----------------------------------------------------------------------------

TEST_F(zEntPlayerEventTest, GiveHealthHealsUpToTheMaximumAndZeroCountsAsOne) {
    // Event 54 with 0 heals one point (1 to 2); 5 from 2 stops at the maximum of 3.
    health() = 1;
    send(54, {0});
    EXPECT_EQ(health(), 2);
    send(54, {5});
    EXPECT_EQ(health(), 3);
    // Without parameters the event reads them as 0: one point.
    health() = 1;
    // A null parameter array is read as an amount of 0 and so heals one point.
    zEntPlayerEventCB(nullptr, &ent.base, 54, nullptr, nullptr, 0);
    EXPECT_EQ(health(), 2);
}

// A negative amount damages, and knocks the player up unless it was -666.
TEST_F(zEntPlayerEventTest, GiveHealthDamagesAndKnocksUpExceptForTheKillAmount) {
    // Amount -666 costs one health (3 to 2) but leaves vertical speed and jumpState at 0.
    send(54, {-666});
    EXPECT_EQ(health(), 2);
    EXPECT_FLOAT_EQ(frame.velocity.y, 0.0f);
    EXPECT_EQ(globals.player.jumpState, 0);

    // The first hit left damageTimer running; clearing it lets the second hit land.
    globals.player.damageTimer = 0.0f;
    send(54, {-1});
    EXPECT_EQ(health(), 1);
    // An ordinary negative amount launches the player upward: jumpState 2, a 0.75 knock lock, a
    // 0.3 gravity blend and the double jump re-armed.
    EXPECT_GT(frame.velocity.y, 0.0f);
    EXPECT_EQ(globals.player.jumpState, 2);
    EXPECT_FLOAT_EQ(globals.player.knockLockTime, 0.75f);
    EXPECT_FLOAT_EQ(globals.player.gravBlendTime, 0.3f);
    EXPECT_EQ(globals.player.canDoubleJump, 1u);
}

TEST_F(zEntPlayerEventTest, GiveShinyObjectsKeepsThePointsWithinTheirRange) {
    zPlayerGlobals& p = globals.player;
    p.shinyPoints = 4;
    // Event 53 clamps at both ends: 4 - 10 stops at 0, and 99998 + 5 stops at 99999.
    send(53, {-10});
    EXPECT_EQ(p.shinyPoints, 0u);
    p.shinyPoints = 99998;
    p.shinyMultiplier = 3;
    send(53, {5});
    EXPECT_EQ(p.shinyPoints, 99999u);
    EXPECT_EQ(p.shinyMultiplier, 3u) << "the multiplier comes back";
    p.shinyPoints = 100;
    // The multiplier is still 3 here, yet 100 + 4.6 gives 105: the amount is rounded to 5 and
    // added without being multiplied.
    send(53, {4.6f});
    EXPECT_EQ(p.shinyPoints, 105u) << "rounded, and not multiplied";
}

// Event 205 takes the first parameter as absControlParam and copies the widget's model position as
// the target; in the table a second parameter of 1 gives mode 2, 2 gives mode 3, and 5, 0 and -4
// all give mode 1.
TEST_F(zEntPlayerEventTest, MoveToTargetNeedsTakenControlAndKeepsTheModeInRange) {
    xEnt target = {};
    xModelInstance targetModel = {};
    xMat4x3 targetMat = g_I3;
    targetMat.pos = {4.0f, 0.0f, 2.0f};
    targetModel.Mat = &targetMat;
    target.model = &targetModel;
    // The widget is flagged as an entity so its model matrix is read; its base type is left as the
    // test gives it.
    target.base.baseType = 6;
    target.base.baseFlags = XBASE_IS_ENTITY;
    zPlayerGlobals& p = globals.player;

    send(205, {3, 2}, &target.base);
    EXPECT_EQ(p.absControlMode, 0u) << "the player has control: ignored";

    // The event is ignored while the player holds control; only with the event owner set does it
    // take effect.
    p.controlOwner = ZCONTROL_OWNER_EVENT;
    struct {
        float param;
        uint32_t mode;
    } cases[] = {{5, 1}, {2, 3}, {0, 1}, {1, 2}, {-4, 1}};
    for (const auto& c : cases) {
        send(205, {3, c.param}, &target.base);
        EXPECT_EQ(p.absControlMode, c.mode) << c.param;
    }
    EXPECT_FLOAT_EQ(p.absControlParam, 3.0f);
    EXPECT_FLOAT_EQ(p.absControlTarget.x, 4.0f);
    EXPECT_FLOAT_EQ(p.absControlTarget.z, 2.0f);
    EXPECT_EQ(p.absControlTargetObj, &target.base);

    p.absControlMode = 0;
    // Even with control taken, a missing widget leaves the mode at 0.
    send(205, {3, 2}, nullptr);
    EXPECT_EQ(p.absControlMode, 0u) << "no widget: ignored";
}

TEST_F(zEntPlayerEventTest, TakeSocksRoundsAndStopsAtZero) {
    zPlayerGlobals& p = globals.player;
    p.totalSocks = 10;
    // Event 547 rounds 2.5 to 3, so 10 becomes 7; a negative amount changes nothing, and 20 from 7
    // stops at 0.
    send(547, {2.5f});
    EXPECT_EQ(p.totalSocks, 7);
    send(547, {-3});
    EXPECT_EQ(p.totalSocks, 7);
    send(547, {20});
    EXPECT_EQ(p.totalSocks, 0);
}

// Event 614 upgrades Bash only from level 1, spending one skill point (4 to 3, one used); levels 0
// and 2 stay put and spend nothing.
TEST_F(zEntPlayerEventTest, UpgradePowerUpOnlyFromTheRightLevel) {
    zPlayerGlobals& p = globals.player;
    p.skillPointsLeft = 4;
    for (uint8_t level : {uint8_t(0), uint8_t(2)}) {
        p.powerUp[ZPLAYER_POWERUP_BASH] = level;
        send(614, {float(ZPLAYER_POWERUP_BASH)});
        EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_BASH], level);
        EXPECT_EQ(p.skillPointsLeft, 4);
    }
    p.powerUp[ZPLAYER_POWERUP_BASH] = 1;
    send(614, {float(ZPLAYER_POWERUP_BASH)});
    EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_BASH], 2);
    EXPECT_EQ(p.skillPointsLeft, 3);
    EXPECT_EQ(p.skillPointsUsed, 1);

    p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ] = 2;
    // Index 8 raises the health entry from 2 to 3 and the maximum health from 3 to 4; a second
    // request at level 3 changes neither.
    send(614, {8});
    EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ], 3);
    EXPECT_EQ(p.tamblorData.MaxHealth, 4);
    send(614, {8});
    EXPECT_EQ(p.powerUp[ZPLAYER_POWERUP_HEALTH_VQ], 3) << "level 3 is the last";
    EXPECT_EQ(p.tamblorData.MaxHealth, 4);
}

// Power-up indices from data outside the bytes are ignored: nothing past the ten is written.
TEST_F(zEntPlayerEventTest, PowerUpIndicesOutsideTheBytesAreIgnored) {
    zPlayerGlobals& p = globals.player;
    uint8_t before[ZPLAYER_POWERUP_COUNT];
    std::memcpy(before, p.powerUp, sizeof(before));
    // Event 257 with 8, 9, 10, -1 and huge values, and 614 with 10 and beyond, leave every
    // power-up byte as it was.
    for (float k : {8.0f, 9.0f, 10.0f, -1.0f, 1e9f, -1e9f})
        send(257, {k});
    for (float k : {10.0f, 11.0f, -1.0f, 1e9f})
        send(614, {k});
    EXPECT_EQ(std::memcmp(before, p.powerUp, sizeof(before)), 0);
    for (uint8_t b : p.powerUpInitial)
        EXPECT_EQ(b, 0x5a);
    // 3.9 is truncated to index 3, which is given at level 1.
    send(257, {3.9f});
    EXPECT_EQ(p.powerUp[3], 1) << "a move in range is given";
}

// Event 93 does nothing while the state is FALL_LOSEDROP; otherwise health drops to 0,
// fallDeathTimer becomes 1.2, damageTimer 15, and the horizontal velocity is zeroed while the
// vertical -1 is kept.
TEST_F(zEntPlayerEventTest, FallToDeathUnlessTheFallAnimationAlreadyRuns) {
    frame.velocity = {2.0f, -1.0f, 3.0f};
    state.Name = "FALL_LOSEDROP";
    send(93);
    EXPECT_EQ(health(), 3);
    EXPECT_FLOAT_EQ(globals.player.fallDeathTimer, 0.0f);

    state.Name = "Idle01";
    send(93);
    EXPECT_EQ(health(), 0);
    EXPECT_FLOAT_EQ(globals.player.fallDeathTimer, 1.2f);
    EXPECT_FLOAT_EQ(globals.player.damageTimer, 15.0f);
    EXPECT_FLOAT_EQ(frame.velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(frame.velocity.y, -1.0f);
    EXPECT_FLOAT_EQ(frame.velocity.z, 0.0f);
}

// "ControlOff" takes the pad with owner 0x2; "ControlOn" gives it back at the next update.
TEST_F(zEntPlayerEventTest, ControlOnGivesTheOwnerBackAtTheNextUpdate) {
    zPlayerGlobals& p = globals.player;
    p.absControlMode = 2;
    // Event 8 sets the event owner, a 1.0 grace time and clears absControlMode from 2 to 0.
    send(8);
    EXPECT_EQ(p.controlOwner, uint32_t(ZCONTROL_OWNER_EVENT));
    EXPECT_FLOAT_EQ(p.controlGraceTime, 1.0f);
    EXPECT_EQ(p.absControlMode, 0u);
    // Event 9 only marks controlOnPending; the next zEntPlayer_Update, here one 60th of a second,
    // clears both the owner and the flag.
    send(9);
    EXPECT_EQ(p.controlOnPending, 1u);
    EXPECT_EQ(p.controlOwner, uint32_t(ZCONTROL_OWNER_EVENT)) << "not yet";
    zEntPlayer_Update(&ent, nullptr, 1.0f / 60.0f);
    EXPECT_EQ(p.controlOwner, 0u);
    EXPECT_EQ(p.controlOnPending, 0u);
}

TEST_F(zEntPlayerEventTest, SmallEventsSetTheirFlags) {
    zPlayerGlobals& p = globals.player;
    // 4 hides and 3 shows the player; 686 and 687 set and clear frozen.
    send(4);
    EXPECT_EQ(p.playerVisible, 0u);
    send(3);
    EXPECT_EQ(p.playerVisible, 1u);
    send(686);
    EXPECT_EQ(p.frozen, 1u);
    send(687);
    EXPECT_EQ(p.frozen, 0u);
    send(58);
    EXPECT_EQ(health(), 2) << "Hit takes one";
    // After 58 took one point, 37 takes the remaining 2 despite the damage timer the first hit
    // started, and the player is sent exactly one death event.
    send(37);
    EXPECT_EQ(health(), 0) << "Kill takes what is left, protection or not";
    EXPECT_EQ(deaths(), 1);
}

// The widgets of "Launch Shrapnel" and "Set Lightkit" are looked up by id and kind: an id
// that names neither changes nothing and reads nothing.
TEST_F(zEntPlayerEventTest, WidgetsOfTheWrongKindAreRefused) {
    // The plain xBase's address stands in as the current light kit only to see whether event 532
    // replaces it; with the wrong kind it does not, and event 469 sends no event at all.
    xBase notAKit = {};
    notAKit.id = 0x1234;
    xLightKit* kitBefore = reinterpret_cast<xLightKit*>(&notAKit);
    model.LightKit = kitBefore;
    send(532, {}, &notAKit, notAKit.id);
    EXPECT_EQ(model.LightKit, kitBefore);
    send(469, {}, &notAKit, notAKit.id);
    EXPECT_TRUE(gLog.empty());
}

// ---- Damage -----------------------------------------------------------------------------

TEST_F(zEntPlayerEventTest, TheKillAmountPassesTheProtectionOnlyAboveOneHealth) {
    // With damageTimer at 0.3 the 666 amount still lands at 3 and 2 health, each time costing one;
    // at 1 health it is refused like any hit, and lands only once the timer is 0.
    zPlayerGlobals& p = globals.player;
    p.damageTimer = 0.3f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 666), 1);
    EXPECT_EQ(health(), 2);
    p.damageTimer = 0.3f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 666), 1);
    EXPECT_EQ(health(), 1);
    p.damageTimer = 0.3f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 666), 0) << "at 1 health an ordinary hit";
    EXPECT_EQ(health(), 1);
    p.damageTimer = 0.0f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 666), 1);
    EXPECT_EQ(health(), 0);
}

// A grace time, sPlayerIn and the bus-stop owner each refuse a hit, the last even the 666 amount,
// so health stays 3.
TEST_F(zEntPlayerEventTest, ProtectionsRefuseHits) {
    zPlayerGlobals& p = globals.player;
    p.controlGraceTime = 0.5f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 0);
    p.controlGraceTime = 0.0f;
    sPlayerIn = 1;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 0);
    sPlayerIn = 0;
    p.controlOwner = ZCONTROL_OWNER_BUS_STOP;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 0);
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 666), 0) << "owner 0x40 refuses every hit";
    EXPECT_EQ(health(), 3);

    // Under the drive owner the hit lands (3 to 2), clears the owner, starts the 0.5 timer,
    // records the source and sets player_hit.
    p.controlOwner = ZCONTROL_OWNER_DRIVE;
    xBase source = {};
    EXPECT_EQ(zEntPlayer_Damage(&source, 1), 1);
    EXPECT_EQ(health(), 2);
    EXPECT_EQ(p.controlOwner, 0u) << "a hit ends the drive";
    EXPECT_FLOAT_EQ(p.damageTimer, 0.5f);
    EXPECT_EQ(p.lastDamageSource, &source);
    EXPECT_EQ(player_hit, 1);
}

TEST_F(zEntPlayerEventTest, DeathRunsOnce) {
    zPlayerGlobals& p = globals.player;
    health() = 2;
    // Damage 5 from 2 health stops at 0 and runs the death path: a 10 second damage timer, the
    // death owner bit, a 1.0 grace time, the rewards flag and one death event.
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 5), 1);
    EXPECT_EQ(health(), 0);
    EXPECT_FLOAT_EQ(p.damageTimer, 10.0f);
    EXPECT_NE(p.controlOwner & ZCONTROL_OWNER_DEATH, 0u);
    EXPECT_FLOAT_EQ(p.controlGraceTime, 1.0f);
    EXPECT_EQ(p.rewardsMgr->player_dead, 1);
    EXPECT_EQ(deaths(), 1);
    // A dead player refuses further damage, and no second death event is sent.
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 5), 0);
    EXPECT_EQ(deaths(), 1);
}

// Dying while resting on another entity: the player leaves it and stands still; a hit that
// does not kill leaves it where it rests.
TEST_F(zEntPlayerEventTest, DyingOnAnEntityLeavesItAndStopsThePlayer) {
    // The player rests on the crate from both sides: the crate counts one rider and names it, and
    // the player names the crate as its driver.
    xEnt crate = {};
    crate.riderCount = 1;
    crate.stackedRider = &ent;
    ent.driver = &crate;
    frame.velocity = {1.0f, 2.0f, 3.0f};
    frame.prevVelocity = {4.0f, 5.0f, 6.0f};
    health() = 2;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 1);
    EXPECT_EQ(ent.driver, &crate) << "still alive: still resting on it";
    EXPECT_EQ(frame.velocity.y, 2.0f);

    globals.player.damageTimer = 0.0f;
    // The lethal hit unlinks both sides and zeroes both velocity and prevVelocity.
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 1);
    EXPECT_EQ(health(), 0);
    EXPECT_EQ(ent.driver, nullptr);
    EXPECT_EQ(crate.riderCount, 0u);
    EXPECT_EQ(crate.stackedRider, nullptr);
    for (const xVec3& v : {frame.velocity, frame.prevVelocity}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

// damageTimer 1.0 refuses the hit, yet the carried crate is dropped: carryEnt is cleared, the
// comment timer zeroed and the crate sent event 22, logged with its id 0x77 as 119.
TEST_F(zEntPlayerEventTest, ARefusedHitStillDropsTheCarriedObject) {
    xEnt crate = {};
    crate.base.id = 0x77;
    crate.base.baseType = 27;
    crate.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
    crate.base.eventFunc = logEvents;
    zPlayerGlobals& p = globals.player;
    p.carryEnt = &crate;
    p.damageTimer = 1.0f;
    sQelCarryCommentTimer.remaining = 3.0f;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 0);
    EXPECT_EQ(p.carryEnt, nullptr);
    EXPECT_FLOAT_EQ(sQelCarryCommentTimer.remaining, 0.0f);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0], "event 22 to 119");
    EXPECT_EQ(health(), 3);
}

// The second character without any "Hit0" animation takes the hit without a reaction.
TEST_F(zEntPlayerEventTest, TheSecondCharacterWithoutHitAnimationsTakesTheHit) {
    // The second character's data and model are selected and dorrelHitMax is 0: health goes 3 to
    // 2, player_hit stays 0 and the animation state is not changed.
    zPlayerGlobals& p = globals.player;
    p.modelDorrel = &model;
    p.currentCharData = &p.dorrelData;
    p.dorrelData.Health = 3;
    gCurrentPlayer = 1;
    dorrelHitMax = 0;
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1), 1);
    EXPECT_EQ(p.dorrelData.Health, 2);
    EXPECT_EQ(player_hit, 0);
    EXPECT_EQ(single.State, &state);
}

TEST_F(zEntPlayerEventTest, PowerupLevelQueries) {
    // With every byte at 3 and Throw at 2, queries 1, 8 and 9 answer 3, 2 and 1; 0, negatives and
    // 10 answer 0.
    std::memset(globals.player.powerUp, 3, sizeof(globals.player.powerUp));
    globals.player.powerUp[ZPLAYER_POWERUP_THROW] = 2;
    EXPECT_EQ(zEntPlayer_PowerupLevel(9), 1);
    EXPECT_EQ(zEntPlayer_PowerupLevel(0), 0);
    EXPECT_EQ(zEntPlayer_PowerupLevel(-5), 0);
    EXPECT_EQ(zEntPlayer_PowerupLevel(1), 3);
    EXPECT_EQ(zEntPlayer_PowerupLevel(8), 2);
    EXPECT_EQ(zEntPlayer_PowerupLevel(10), 0);
}

// Health 10 keeps each hit from killing; the player stands at the origin facing +z.
TEST_F(zEntPlayerEventTest, KnockBacksPushAwayOrBackwards) {
    zPlayerGlobals& p = globals.player;
    health() = 10;
    mat.pos = {0.0f, 0.0f, 0.0f};
    mat.at = {0.0f, 0.0f, 1.0f};
    xVec3 from = {3.0f, 5.0f, 4.0f};
    // Kind 0 from (3, 5, 4) pushes away along the flat direction (0.6, 0.8) at 8.4, giving (-5.04,
    // 0, -6.72), with a 0.4 knock-back time and no knock lock.
    EXPECT_EQ(zEntPlayer_DamageNPCKnockBack(nullptr, 1, &from, ePlayerNMEDamage(0)), 1);
    EXPECT_NEAR(frame.velocity.x, -8.4f * 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(frame.velocity.y, 0.0f);
    EXPECT_NEAR(frame.velocity.z, -8.4f * 0.8f, 1e-5f);
    EXPECT_FLOAT_EQ(p.knockBackTime, 0.4f);
    EXPECT_FLOAT_EQ(p.knockLockTime, 0.0f);

    // A source on the player pushes backwards at 5.6.
    p.damageTimer = 0.0f;
    // A source straight above has no flat direction, so the push is backwards along the facing at
    // 5.6.
    from = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(zEntPlayer_DamageNPCKnockBack(nullptr, 1, &from, ePlayerNMEDamage(0)), 1);
    EXPECT_NEAR(frame.velocity.z, -5.6f, 1e-5f);
    EXPECT_NEAR(frame.velocity.x, 0.0f, 1e-5f);

    // Any other kind: backwards from the facing.
    p.damageTimer = 0.0f;
    mat.at = {1.0f, 0.0f, 0.0f};
    from = {-10.0f, 0.0f, 0.0f};
    // Kind 2 ignores where the source is: facing +x, the push is -5.6 on x even though the source
    // lies behind.
    EXPECT_EQ(zEntPlayer_DamageNPCKnockBack(nullptr, 1, &from, ePlayerNMEDamage(2)), 1);
    EXPECT_NEAR(frame.velocity.x, -5.6f, 1e-5f);
    EXPECT_NEAR(frame.velocity.z, 0.0f, 1e-5f);

    // Refused, and never while driving the car.
    frame.velocity = {};
    // The previous hit left damageTimer set, so this one is refused; with the timer cleared,
    // gCurrentPlayer 2 still refuses and the velocity stays zero.
    EXPECT_EQ(zEntPlayer_DamageNPCKnockBack(nullptr, 1, &from, ePlayerNMEDamage(0)), 0);
    p.damageTimer = 0.0f;
    gCurrentPlayer = 2;
    EXPECT_EQ(zEntPlayer_DamageNPCKnockBack(nullptr, 1, &from, ePlayerNMEDamage(0)), 0);
    EXPECT_FLOAT_EQ(frame.velocity.x, 0.0f);

    // The plain form with a knock vector.
    gCurrentPlayer = 0;
    const xVec3 knock = {1.0f, 2.0f, 3.0f};
    // The knock vector's y of 2 becomes the vertical velocity.
    EXPECT_EQ(zEntPlayer_Damage(nullptr, 1, &knock), 1);
    EXPECT_FLOAT_EQ(frame.velocity.y, 2.0f);
}

TEST_F(zEntPlayerEventTest, MoveInfoFollowsItsTable) {
    struct {
        const char* name;
        uint32_t user;
        uint32_t info;
    } cases[] = {
        {"Idle01", 0, 0x41},        {"Walk01", 4, 0x42},
        {"Run01", 6, 0x04},         {"Run02", 8, 0x04},
        {"Sneak01", 2, 0x40},       {"Cartwheel01", 12, 0x20},
        {"Jump01", 10, 0x00},       {"Jump01", 11, 0x41},
        {"BbashStart02", 14, 0x08}, {"BbounceAttack01", 10, 0x10},
        {"Bspin01", 0, 0x61},
    };
    // Each case sets the single state's name and user flags and compares the whole result; the two
    // Jump01 rows show the user flags alone changing it from 0x00 to 0x41.
    for (const auto& c : cases) {
        state.Name = c.name;
        state.UserFlags = c.user;
        EXPECT_EQ(zEntPlayer_MoveInfo(), c.info) << c.name << " " << c.user;
    }
}

TEST_F(zEntPlayerEventTest, BoulderModeRequests) {
    // Each mode raises one request flag and lowers the other: 1 asks to start rolling, 0 to end.
    zEntPlayer_setBoulderMode(1);
    EXPECT_EQ(boulderRollShouldStart, 1u);
    EXPECT_EQ(boulderRollShouldEnd, 0u);
    zEntPlayer_setBoulderMode(0);
    EXPECT_EQ(boulderRollShouldStart, 0u);
    EXPECT_EQ(boulderRollShouldEnd, 1u);
}
