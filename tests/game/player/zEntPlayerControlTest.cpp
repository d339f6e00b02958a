// Control owners, the carried object dropped when an owner takes control, health refills and
// the villain one-liners.
#include "core/base/xBase.h"
#include "core/event/xEvent.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/camera/zCamera.h"
#include "game/entity/zThrown.h"
#include "game/player/zEntPlayer.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The two pad bits these tests hold down: with both held, regaining control sets all three button
// latches, and with PAD_Y alone it sets only the bash latch.
constexpr uint32_t PAD_X = 0x20000;
constexpr uint32_t PAD_Y = 0x40000;

// Every test here rewrites shared globals (the player record, pad slot 0, the latches and the
// current character), so SetUp saves them and TearDown puts them back.
class zEntPlayerControlTest : public ::testing::Test {
  protected:
    _tagxPad pad = {};
    zPlayerGlobals savedPlayer = {};
    _tagxPad* savedPad = nullptr;

    // Pad slot 0 is pointed at the fixture's own pad, so TearDown must restore the saved pointer
    // before the fixture and its pad are destroyed.
    void SetUp() override {
        savedPlayer = globals.player;
        savedPad = globals.pad[0];
        globals.pad[0] = &pad;
        globals.player.controlOwner = 0;
        globals.player.carryEnt = nullptr;
        gBowlButton = gBashButton = gCartwheelButton = 0;
        gCurrentPlayer = 0;
    }
    void TearDown() override {
        globals.player = savedPlayer;
        globals.pad[0] = savedPad;
        gCurrentPlayer = 0;
        gBowlButton = gBashButton = gCartwheelButton = 0;
    }
    // Checks the bowl, bash and cartwheel latches, in that order.
    void latches(int bowl, int bash, int cartwheel) {
        EXPECT_EQ(gBowlButton, bowl);
        EXPECT_EQ(gBashButton, bash);
        EXPECT_EQ(gCartwheelButton, cartwheel);
    }
};

} // namespace

// controlOwner is a mask with one bit per owner, and control returns to the player only when the
// mask is empty again.
TEST_F(zEntPlayerControlTest, OwnersHoldControlTogetherAndTheLastGivesItBackWithTheLatches) {
    pad.held = PAD_X | PAD_Y;
    zEntPlayerControlOff(ZCONTROL_OWNER_TALKBOX);
    // With the talk box as the only owner the listener mode is 1, and the grace time is refreshed
    // to 1.
    EXPECT_EQ(gSnd.listenerMode, 1);
    EXPECT_FLOAT_EQ(globals.player.controlGraceTime, 1.0f);
    zEntPlayerControlOff(ZCONTROL_OWNER_FLYTHROUGH);
    // The fly-through adds its bit to the talk box's 0x10 (shown just below), and the listener
    // mode drops to 0 for the new mask.
    EXPECT_EQ(globals.player.controlOwner, 0x210u);
    EXPECT_EQ(gSnd.listenerMode, 0);

    // The fly-through leaves; the talk box still holds control.
    zEntPlayerControlOn(ZCONTROL_OWNER_FLYTHROUGH);
    EXPECT_EQ(globals.player.controlOwner, 0x10u);
    EXPECT_EQ(gSnd.listenerMode, 1);
    latches(0, 0, 0);

    // The talk box leaves: control returns, and the held buttons count as already held.
    zEntPlayerControlOn(ZCONTROL_OWNER_TALKBOX);
    EXPECT_EQ(globals.player.controlOwner, 0u);
    latches(1, 1, 1);

    // Only PAD_Y is held now, so giving control back latches just the bash button.
    pad.held = PAD_Y;
    zEntPlayerControlOff(ZCONTROL_OWNER_EVENT);
    zEntPlayerControlOn(ZCONTROL_OWNER_EVENT);
    latches(0, 1, 0);

    // Giving back control nobody holds changes nothing.
    zEntPlayerControlOn(ZCONTROL_OWNER_EVENT);
    latches(0, 1, 0);
}

// For these owners, including the bare bit 0x400, taking and returning control leaves the latches
// as preset. A second take by an owner already in the mask leaves the listener alone but still
// refreshes the grace time.
TEST_F(zEntPlayerControlTest, SomeOwnersLeaveTheLatchesAndAnUnchangedMaskKeepsTheListener) {
    pad.held = PAD_X;
    for (uint32_t owner : {uint32_t(ZCONTROL_OWNER_TELEPORT_BOX), uint32_t(ZCONTROL_OWNER_PICKUP),
                           uint32_t(ZCONTROL_OWNER_DRIVE), 0x400u}) {
        // The latches are preset to a pattern that is not all clear, so any rewrite on return
        // would show.
        gBowlButton = 0;
        gBashButton = 1;
        gCartwheelButton = 0;
        zEntPlayerControlOff(owner);
        zEntPlayerControlOn(owner);
        EXPECT_EQ(globals.player.controlOwner, 0u) << owner;
        latches(0, 1, 0);
    }

    zEntPlayerControlOff(ZCONTROL_OWNER_EVENT);
    // 7 is a value that no owner change in this test sets; it survives because the repeated take
    // leaves the mask unchanged.
    gSnd.listenerMode = 7;
    globals.player.controlGraceTime = 0.0f;
    zEntPlayerControlOff(ZCONTROL_OWNER_EVENT);
    EXPECT_EQ(gSnd.listenerMode, 7);
    EXPECT_FLOAT_EQ(globals.player.controlGraceTime, 1.0f);
}

namespace {

// Each case's calls are appended here and compared whole, so an extra or missing call fails the
// case.
std::vector<std::string> gLog;

// An event handler with the eventFunc signature that records the event number and the receiver's
// id and returns 0.
int32_t logEvents(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gLog.push_back("event " + std::to_string(event) + " to " + std::to_string(to->id));
    return 0;
}

// An enemy whose damage and carry-state hooks only log, so the log shows which way a drop went.
class carriedEnemy : public zNMECommon {
  public:
    void Damage(int32_t kind, const xBase* source, const xVec3* dir, int32_t amount,
                int32_t power) override {
        // The suffix appears if either the source or the direction is non-null; the tiki case
        // expects no suffix, so its drop passes neither.
        gLog.push_back("damage " + std::to_string(kind) + " " + std::to_string(amount) + " " +
                       std::to_string(power) + (source || dir ? " with source" : ""));
    }
    int32_t SetCarryState(int32_t state) override {
        gLog.push_back("carry state " + std::to_string(state));
        return 0;
    }
};

} // namespace

// Each kind is dropped its own way: the crate of base type 27 is sent event 22, the tiki (type 48)
// is damaged with kind 16, amount -1 and power 1, and the slammer (type 70) gets carry state 3.
TEST_F(zEntPlayerControlTest, TakingControlDropsTheCarriedObjectByItsKind) {
    zEnt crate = {};
    crate.ent.base.id = 27;
    crate.ent.base.baseType = 27;
    crate.ent.base.baseFlags = XBASE_ENABLED;
    crate.ent.base.eventFunc = logEvents;
    carriedEnemy tiki;
    tiki.ent.base.baseType = BT_ENEMY;
    tiki.typeId = 48;
    carriedEnemy slammer;
    slammer.ent.base.baseType = BT_ENEMY;
    slammer.typeId = 70;

    const struct {
        xEnt* carried;
        const char* expected;
    } cases[] = {
        {&crate.ent, "event 22 to 27"},
        {&tiki.ent, "damage 16 -1 1"},
        {&slammer.ent, "carry state 3"},
    };
    for (const auto& c : cases) {
        gLog.clear();
        // The comment timer is preset to 4 to show that the drop clears it.
        sQelCarryCommentTimer.remaining = 4.0f;
        globals.player.carryEnt = c.carried;
        zEntPlayerControlOff(ZCONTROL_OWNER_CUTSCENE);
        EXPECT_EQ(gLog, std::vector<std::string>{c.expected});
        EXPECT_EQ(globals.player.carryEnt, nullptr);
        EXPECT_FLOAT_EQ(sQelCarryCommentTimer.remaining, 0.0f);
        // Control is given back so that each case starts with an empty owner mask.
        zEntPlayerControlOn(ZCONTROL_OWNER_CUTSCENE);
    }
    // A dropped enemy is put down through the thrown list: let it go before its record does.
    zThrown_Reset();
}

// zEntPlayerHealthResetAll refills the first two characters to their maximum but sets the third to
// 3, below its maximum of 7. HealthReset then refills only the current character, where index 1 is
// Dorrel's record.
TEST_F(zEntPlayerControlTest, HealthRefills) {
    zPlayerGlobals& p = globals.player;
    p.tamblorData.Health = 1;
    p.tamblorData.MaxHealth = 5;
    p.dorrelData.Health = 0;
    p.dorrelData.MaxHealth = 4;
    p.tambqelData.Health = 1;
    p.tambqelData.MaxHealth = 7;
    zEntPlayerHealthResetAll();
    EXPECT_EQ(p.tamblorData.Health, 5);
    EXPECT_EQ(p.dorrelData.Health, 4);
    EXPECT_EQ(p.tambqelData.Health, 3);

    p.tamblorData.Health = 1;
    p.dorrelData.Health = 1;
    gCurrentPlayer = 1;
    HealthReset();
    EXPECT_EQ(p.dorrelData.Health, 4);
    EXPECT_EQ(p.tamblorData.Health, 1);
}

// ---- One-liners ----------------------------------------------------------------------------

namespace {

zStreamedSound gRows[2][92];
zStreamedSound gSlideRows[1];
std::vector<std::string> gPlayed;

// The line a one-liner asked for: every row has a delay, so the request leaves it waiting
// (the scene update would play it), where the test can see it.
void recordPlay(zStreamedSound* line) {
    if (line == nullptr)
        return;
    // A pointer inside a table becomes "table:index"; for example gRows[1] + 89 is logged as
    // "1:89".
    for (int c = 0; c < 2; c++)
        if (line >= gRows[c] && line < gRows[c] + 92)
            gPlayed.push_back(std::to_string(c) + ":" + std::to_string(line - gRows[c]));
    if (line == gSlideRows)
        gPlayed.push_back("slide:0");
}

// Points the game camera along +z from the origin and installs the test tables, each row with a
// 10-second delay so that a request stays in sDelayedSound.
class zEntPlayerOneLinerTest : public zEntPlayerControlTest {
  protected:
    xMat4x3 savedCam = {};
    void SetUp() override {
        zEntPlayerControlTest::SetUp();
        // The game camera's matrix is the one the one-liner looks along.
        savedCam = *zCamGetMatrix();
        *zCamGetMatrix() = g_I3; // at the origin, looking along +z
        sPlayerOneLiners[0] = {92, gRows[0]};
        sPlayerOneLiners[1] = {92, gRows[1]};
        sPlayerSlideOneLiners = {1, gSlideRows};
        for (auto& rows : gRows)
            for (zStreamedSound& row : rows)
                row = {"", 10.0f, 1u, 0.0f, nullptr};
        gSlideRows[0] = {"", 10.0f, 1u, 0.0f, nullptr};
        // Clears any request left by earlier code, so only this test's requests are read.
        zStreamedSound::sDelayedSound = nullptr;
        gPlayed.clear();
    }
    void TearDown() override {
        zStreamedSound::sDelayedSound = nullptr;
        sPlayerOneLiners[0] = sPlayerOneLiners[1] = sPlayerSlideOneLiners = {};
        *zCamGetMatrix() = savedCam;
        zEntPlayerControlTest::TearDown();
    }
};

} // namespace

// Only characters 0 and 1 speak, only for some enemy types, only when the enemy is ahead of the
// camera, and only when the row index is below the table's count (row 90 with a count of 90 is
// silent).
TEST_F(zEntPlayerOneLinerTest, NoticingAnEnemySpeaksItsRowOnlyWhenSeenByACharacter) {
    const struct {
        int player;
        int type;
        float z; // the enemy's place along the camera's view
        uint32_t rows;
        const char* played; // "" silent
    } cases[] = {
        {0, 70, 5, 92, "0:83"}, {0, 85, 5, 92, "0:90"}, {1, 55, 5, 92, "1:89"},
        {0, 94, 5, 92, "0:91"}, {1, 67, 5, 92, "1:82"}, {0, 66, 5, 92, ""},
        {0, 53, 5, 92, ""},     {0, 52, 5, 92, ""},     {0, 95, 5, 92, ""},
        {0, 70, -5, 92, ""},    {2, 70, 5, 92, ""},     {3, 70, 5, 92, ""},
        {0, 85, 5, 90, ""}, // the row is not below the row count
    };
    for (const auto& c : cases) {
        gPlayed.clear();
        gCurrentPlayer = c.player;
        sPlayerOneLiners[0].count = sPlayerOneLiners[1].count = c.rows;
        zNMECommon enemy;
        enemy.typeId = c.type;
        xMat4x3 mat = g_I3;
        // With the identity camera, z is the distance along the view, so z = -5 puts the enemy
        // behind it.
        mat.pos = {1.0f, 0.0f, c.z};
        xModelInstance model = {};
        model.Mat = &mat;
        enemy.ent.model = &model;
        VillainNoticesPlayer(&enemy);
        // The request is read and then cleared, so the next case starts silent.
        recordPlay(zStreamedSound::sDelayedSound);
        zStreamedSound::sDelayedSound = nullptr;
        const std::vector<std::string> expected =
            *c.played ? std::vector<std::string>{c.played} : std::vector<std::string>{};
        EXPECT_EQ(gPlayed, expected) << "player " << c.player << " type " << c.type;
    }
}

// Characters 0 and 1 speak row 81, which needs a count of at least 82. Character 3 uses slide row
// 0 when that table has a row, and character 2 stays silent.
TEST_F(zEntPlayerOneLinerTest, TheDefeatLineNeedsMoreThan81Rows) {
    const struct {
        int player;
        uint32_t rows;
        uint32_t slideRows;
        const char* played;
    } cases[] = {
        {0, 82, 1, "0:81"},    {1, 82, 1, "1:81"}, {0, 81, 1, ""},
        {3, 92, 1, "slide:0"}, {3, 92, 0, ""},     {2, 92, 1, ""},
    };
    for (const auto& c : cases) {
        gPlayed.clear();
        gCurrentPlayer = c.player;
        sPlayerOneLiners[0].count = sPlayerOneLiners[1].count = c.rows;
        sPlayerSlideOneLiners.count = c.slideRows;
        // A timer of 0 makes the request within this call, where the next line reads it.
        SetPlayerKillsVillainTimer(0.0f);
        recordPlay(zStreamedSound::sDelayedSound);
        zStreamedSound::sDelayedSound = nullptr;
        const std::vector<std::string> expected =
            *c.played ? std::vector<std::string>{c.played} : std::vector<std::string>{};
        EXPECT_EQ(gPlayed, expected) << "player " << c.player << " rows " << c.rows;
    }
}
