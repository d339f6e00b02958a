/*
 * Tests the pause-screen cheat input and the calendar-driven extras flags. The fixture points
 * globals.pad[0] at a local pad, feeds zGameCheatsUpdate one frame at a time, and records each
 * sound group through a callback. SetUp zeroes globals and the static cheat state (press count,
 * timer, pressed buffer), and looped tests call it again to start each row fresh. The cheat tests
 * check flags and sounds, and the effects on player health and moves, on task counters found
 * through the scene hashtable, on costume rows of the extras list, and across a serial save and
 * load. The calendar tests set g_currMonth and g_currDay and read the bits that
 * EGG_check_ExtrasFlags adds to g_gameExtraFlags.
 */
#include "game/zGameExtras.h"

#include "core/base/xBase.h"
#include "core/ini/xIni.h"
#include "core/logic/xCounter.h"
#include "core/pad/xPad.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/system/iSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pad bit masks for the four buttons the cheat input reads; the fixture writes them straight into
// pad.held and pad.pressed.
constexpr uint32_t L = 0x100;
constexpr uint32_t R = 0x1000;
constexpr uint32_t X = 0x20000;
constexpr uint32_t Y = 0x40000;

// Every sound group passed to the callback since the last SetUp, in order; count() tallies one
// name.
std::vector<std::string> gSounds;
void recordSound(const char* group) {
    gSounds.push_back(group);
}

// The codes of the cheat table, by row; read as presses.
const char* const kMoney = "YYXXYYXX";
const char* const kHealth = "XXXXYYYY";
const char* const kMoves = "XYXYXYXY";
const char* const kUpgraded = "YXYXYXYX";
const char* const kTasks = "XXYYXXYY";
const char* const kVQCaveman = "YYYYXXXX";
const char* const kVQRipped = "XYYXXYYX";
const char* const kQelToken = "YXXYYXXY";
const char* const kQelCaveman = "XXXYYYXY";

class zGameExtrasTest : public ::testing::Test {
  protected:
    _tagxPad pad{};

    void SetUp() override {
        // Globals are zeroed before pad[0] is set, so player fields such as MaxHealth and powerUp
        // start at zero in every test.
        std::memset(&globals, 0, sizeof(globals));
        globals.pad[0] = &pad;
        // Only the pause mode takes cheat input (see OnlyThePauseModeTakesInput), so each test
        // starts paused.
        gGameMode = eGameMode_Pause;
        gGameState = 0;
        g_flg_chEnabled = 0;
        // These are game-side statics that outlive a test, so they are reset by hand here.
        sCheatInputCount = 0;
        sCheatTimer = 0.0f;
        std::memset(sCheatPressed, 0, sizeof(sCheatPressed));
        zGameExtras_SetSoundFunc(recordSound);
        gSounds.clear();
        // The costume cheats walk sExtrasList up to sNumExtras; zero leaves them no rows to touch
        // unless a test sets its own.
        zUICustomExtrasManager::sNumExtras = 0;
    }
    void TearDown() override {
        zGameExtras_SetSoundFunc(nullptr);
        globals.pad[0] = nullptr;
        gGameMode = eGameMode_None;
        // A costume cheat or an extras row left on would dress the next test's player.
        g_flg_chEnabled = 0;
        zUICustomExtrasManager::sNumExtras = 0;
    }

    // One frame of input: the buttons held and those newly pressed.
    void frame(uint32_t held, uint32_t pressed, float dt = 1.0f / 60.0f) {
        pad.held = held;
        pad.pressed = pressed;
        // Each call also runs the cheat timer down by dt; the default is one 60 Hz frame.
        zGameCheatsUpdate(dt);
    }
    // One press per character, L and R held throughout.
    void type(const char* presses) {
        for (const char* p = presses; *p; p++) {
            // Any character other than 'X' types Y.
            const uint32_t b = *p == 'X' ? X : Y;
            // For example, type("XY") runs two frames: held L|R|X with X new, then held L|R|Y with
            // Y new.
            frame(L | R | b, b);
        }
    }
    int count(const char* sound) const {
        int n = 0;
        for (const std::string& s : gSounds)
            n += s == sound;
        return n;
    }
};

TEST_F(zGameExtrasTest, EachCodeSetsItsFlags) {
    struct row {
        const char* code;
        uint32_t flags;
    };
    const row rows[] = {
        {kMoney, 0x00040000},    {kHealth, 0x00000100},   {kMoves, 0x00020000},
        {kUpgraded, 0x00400000}, {kTasks, 0x00800000},    {kVQCaveman, 0x02000000},
        {kVQRipped, 0x04000000}, {kQelToken, 0x08000000}, {kQelCaveman, 0x10000000},
    };
    for (const row& r : rows) {
        // Re-running SetUp keeps one row's flag from adding to the next.
        SetUp();
        type(r.code);
        EXPECT_EQ(g_flg_chEnabled, r.flags) << r.code;
        EXPECT_EQ(zGameExtras_CheatFlags(), r.flags) << r.code;
        EXPECT_EQ(count("CHEAT_STEP_GRP"), 8) << r.code;
        EXPECT_EQ(count("CHEAT_SUCCESS"), 1) << r.code;
        EXPECT_EQ(count("CHEAT_FAILED_GRP"), 0) << r.code;
        EXPECT_EQ(sCheatInputCount, 0);
        // A success leaves the timer at -1 instead of rearming it at 2.
        EXPECT_FLOAT_EQ(sCheatTimer, -1.0f);
        for (uint32_t w : sCheatPressed)
            EXPECT_EQ(w, 0u);
    }
}

// Outside the pause mode presses are ignored outright: no flag, no sound, nothing recorded.
TEST_F(zGameExtrasTest, OnlyThePauseModeTakesInput) {
    const eGameMode modes[] = {eGameMode_Game, eGameMode_Stall, eGameMode_Save, eGameMode_Title};
    for (eGameMode mode : modes) {
        SetUp();
        gGameMode = mode;
        type(kHealth);
        EXPECT_EQ(g_flg_chEnabled, 0u) << mode;
        EXPECT_TRUE(gSounds.empty()) << mode;
        EXPECT_EQ(sCheatInputCount, 0) << mode;
    }
}

TEST_F(zGameExtrasTest, HoldingLAloneFails) {
    // Nothing recorded: the failure is silent, and rearms the timer.
    frame(L | X, X);
    EXPECT_TRUE(gSounds.empty());
    EXPECT_FLOAT_EQ(sCheatTimer, 2.0f);
    EXPECT_EQ(sCheatInputCount, 0);

    // Three presses recorded, then R is let go: a failure that is heard.
    type("XXX");
    EXPECT_EQ(sCheatInputCount, 3);
    frame(L, 0);
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 1);
    EXPECT_EQ(sCheatInputCount, 0);
    // Slot 15 holds the newest press (see the X and Y test below), so zero here shows the buffer
    // was cleared.
    EXPECT_EQ(sCheatPressed[15], 0u);
    // The rest of the code after the failure spells nothing.
    type("XYYYY");
    EXPECT_EQ(g_flg_chEnabled, 0u);
}

TEST_F(zGameExtrasTest, ButtonsOutsideTheCodeSetFail) {
    type("XXX");
    frame(L | R | 0x010000, 0x010000); // A
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 1);
    EXPECT_EQ(sCheatInputCount, 0);
    // The failure reset the count, so these three presses start a new sequence.
    type("XXX");
    frame(L | R | 0x1, 0x1); // Start held too
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 2);
}

TEST_F(zGameExtrasTest, XAndYInOneFrameRecordOneWordThatMatchesNothing) {
    type("XXXXYYY");
    frame(L | R | X | Y, X | Y);
    // Both buttons in one frame make a single press, stored as one X|Y word and heard as one step
    // sound.
    EXPECT_EQ(sCheatPressed[15], X | Y);
    EXPECT_EQ(sCheatInputCount, 8);
    EXPECT_EQ(g_flg_chEnabled, 0u);
    EXPECT_EQ(count("CHEAT_STEP_GRP"), 8);
    EXPECT_EQ(count("CHEAT_SUCCESS"), 0);
}

TEST_F(zGameExtrasTest, ANinthPressSpoilsTheCode) {
    type("Y");
    // With the Y in front there are nine presses and no match, so a code must be the whole
    // sequence, not its last eight presses.
    type(kHealth);
    EXPECT_EQ(g_flg_chEnabled, 0u);
    EXPECT_EQ(sCheatInputCount, 9);
}

TEST_F(zGameExtrasTest, ATwoSecondGapFails) {
    type("XXXX");
    // One idle second takes the timer from 2 to 1, so it counts down from 2 since the last press.
    frame(L | R, 0, 1.0f);
    EXPECT_FLOAT_EQ(sCheatTimer, 1.0f);
    frame(L | R, 0, 0.5f);
    EXPECT_TRUE(count("CHEAT_FAILED_GRP") == 0);
    // 1 + 0.5 + 0.5 seconds empties the timer; that frame fails with a sound and rearms it at 2.
    frame(L | R, 0, 0.5f);
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 1);
    EXPECT_FLOAT_EQ(sCheatTimer, 2.0f);
    type("YYYY");
    EXPECT_EQ(g_flg_chEnabled, 0u);

    // Under two seconds between presses the code still counts.
    SetUp();
    type("XXXX");
    // This gap leaves 0.1 s on the timer, so the next press still continues the code.
    frame(L | R, 0, 1.9f);
    type("YYYY");
    EXPECT_EQ(g_flg_chEnabled, 0x100u);
}

TEST_F(zGameExtrasTest, MoreThanThirtyTwoPressesFail) {
    for (int i = 0; i < 33; i++)
        type("X");
    EXPECT_EQ(sCheatInputCount, 33);
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 0);
    // The 34th press fails, and the step count stays at 33, so the failing press plays no step
    // sound.
    type("X");
    EXPECT_EQ(count("CHEAT_FAILED_GRP"), 1);
    EXPECT_EQ(sCheatInputCount, 0);
    EXPECT_EQ(count("CHEAT_STEP_GRP"), 33);
}

TEST_F(zGameExtrasTest, AfterASuccessTheNextFrameFailsSilentlyAndRearms) {
    type(kHealth);
    EXPECT_FLOAT_EQ(sCheatTimer, -1.0f);
    gSounds.clear();
    // An idle frame is needed between codes; the other tests insert the same frame(L | R, 0)
    // before each new code.
    frame(L | R, 0);
    EXPECT_TRUE(gSounds.empty());
    EXPECT_FLOAT_EQ(sCheatTimer, 2.0f);
    // A second code can follow.
    type(kMoves);
    EXPECT_EQ(g_flg_chEnabled, 0x100u | 0x20000u);
}

TEST_F(zGameExtrasTest, TheMoneyCodeTogglesAndPaysBothTimes) {
    type(kMoney);
    EXPECT_EQ(g_flg_chEnabled, 0x00040000u);
    EXPECT_EQ(globals.player.rewardsGrant, 2u);
    // Cleared so the next check shows the second entry paid again, even as it turns the flag off.
    globals.player.rewardsGrant = 0;
    frame(L | R, 0);
    type(kMoney);
    EXPECT_EQ(g_flg_chEnabled, 0u);
    EXPECT_EQ(globals.player.rewardsGrant, 2u);
    EXPECT_EQ(count("CHEAT_SUCCESS"), 2);
}

TEST_F(zGameExtrasTest, MaximumHealthSlots) {
    globals.player.tamblorData.MaxHealth = 3;
    globals.player.dorrelData.MaxHealth = 4;
    globals.player.powerUp[8] = 0;
    globals.player.powerUp[9] = 1;
    // From 3 and 4 both MaxHealth values become 6, and slots 8 and 9 become 3 from 0 and 1.
    type(kHealth);
    EXPECT_EQ(globals.player.tamblorData.MaxHealth, 6);
    EXPECT_EQ(globals.player.dorrelData.MaxHealth, 6);
    EXPECT_EQ(globals.player.powerUp[8], 3);
    EXPECT_EQ(globals.player.powerUp[9], 3);
    // Typed again: not a toggle, the flag stays.
    frame(L | R, 0);
    type(kHealth);
    EXPECT_EQ(g_flg_chEnabled, 0x100u);
}

TEST_F(zGameExtrasTest, AllMovesRaiseZeroLevelsToOne) {
    const uint8_t before[10] = {0, 2, 0, 1, 0, 2, 1, 0, 0, 0};
    std::memcpy(globals.player.powerUp, before, 10);
    type(kMoves);
    // Slots 0 to 7 at zero become 1 and higher levels stay; slots 8 and 9 are left alone even at
    // zero.
    const uint8_t want[10] = {1, 2, 1, 1, 1, 2, 1, 1, 0, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(globals.player.powerUp[i], want[i]) << i;
}

TEST_F(zGameExtrasTest, AllUpgradedMovesSetEveryAttackToTwo) {
    const uint8_t before[10] = {0, 2, 0, 1, 0, 2, 1, 0, 1, 0};
    std::memcpy(globals.player.powerUp, before, 10);
    type(kUpgraded);
    // Slots 0 to 7 all become 2 from any level; slot 8 keeps 1 and slot 9 keeps 0.
    const uint8_t want[10] = {2, 2, 2, 2, 2, 2, 2, 2, 1, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(globals.player.powerUp[i], want[i]) << i;
}

TEST_F(zGameExtrasTest, AllTasksRaiseCountersAtOneToTwo) {
    char text[] = "TaskStatus = BB01 1 0 1\nTaskStatus = JK02 1 1\n";
    xIniFile* ini = xIniParse(text, static_cast<int>(std::strlen(text)));
    // The task defaults must be loaded first; the cheat only touches counters of the worlds they
    // list.
    zMenuVQ_InitTaskDefaults(ini);
    xIniDestroy(ini);
    ASSERT_EQ(zMenuVQ_TaskWorldCount(), 2);

    struct row {
        const char* name;
        int16_t before;
        int16_t after;
    };
    const row rows[] = {
        {"COUNTER_01_01_BB01", 1, 2}, {"COUNTER_01_02_BB01", 0, 0},
        {"COUNTER_01_03_BB01", 3, 3}, {"COUNTER_02_01_JK02", 1, 2},
        {"COUNTER_02_02_JK02", 2, 2}, {"COUNTER_02_03_JK02", 1, 1}, // no third task
    };
    std::vector<zSceneObjSlot> slots(64);
    // The cheat finds each counter by the xStrHash of its name in this table, so it is filled
    // before typing and torn down after.
    zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
    std::vector<_xCounter> counters(std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
        counters[i].base.id = xStrHash(rows[i].name);
        counters[i].base.baseType = BT_COUNTER;
        counters[i].base.kind = &xCounterKind;
        counters[i].count = rows[i].before;
        zSceneObjHashtableAdd(counters[i].base.id, &counters[i].base);
    }
    type(kTasks);
    zSceneObjHashtableExit();
    char none[] = "";
    xIniFile* empty = xIniParse(none, 0);
    // Defaults from an empty file clear the two worlds so later tests do not see them.
    zMenuVQ_InitTaskDefaults(empty);
    xIniDestroy(empty);
    EXPECT_EQ(g_flg_chEnabled, 0x00800000u);
    for (size_t i = 0; i < std::size(rows); i++)
        EXPECT_EQ(counters[i].count, rows[i].after) << rows[i].name;
}

TEST_F(zGameExtrasTest, OneCheatCostumePerCharacter) {
    using namespace zUICustomExtrasManager;
    // The extras screen has unlocked costumes rows 0 and 1 (Tamblor) and 2 (Dorrel).
    sNumExtras = 4;
    sExtrasList[0] = {ZUI_EXTRA_COSTUME, 1, 0, 1};
    sExtrasList[1] = {ZUI_EXTRA_COSTUME, 2, 0, 1};
    sExtrasList[2] = {ZUI_EXTRA_COSTUME, 3, 0, 1};
    // A row of another type must keep its enabled state.
    sExtrasList[3] = {1, 1, 0, 1}; // not a costume

    // This code disables costume rows 0 and 1 but not row 2 or the non-costume row.
    type(kVQCaveman);
    EXPECT_EQ(g_flg_chEnabled, 0x02000000u);
    EXPECT_EQ(sExtrasList[0].enabled, 0);
    EXPECT_EQ(sExtrasList[1].enabled, 0);
    EXPECT_EQ(sExtrasList[2].enabled, 1);
    EXPECT_EQ(sExtrasList[3].enabled, 1);

    // Tamblor's other cheat costume takes over; Dorrel's is independent.
    frame(L | R, 0);
    // Its flag replaces the caveman flag: one cheat costume per character.
    type(kVQRipped);
    EXPECT_EQ(g_flg_chEnabled, 0x04000000u);
    frame(L | R, 0);
    // This adds its own flag beside the other character's and disables row 2.
    type(kQelToken);
    EXPECT_EQ(g_flg_chEnabled, 0x04000000u | 0x08000000u);
    EXPECT_EQ(sExtrasList[2].enabled, 0);
    frame(L | R, 0);
    type(kQelCaveman);
    EXPECT_EQ(g_flg_chEnabled, 0x04000000u | 0x10000000u);

    // Typed again, a costume toggles off and touches nothing else.
    sExtrasList[2].enabled = 1;
    frame(L | R, 0);
    type(kQelCaveman);
    EXPECT_EQ(g_flg_chEnabled, 0x04000000u);
    EXPECT_EQ(sExtrasList[2].enabled, 1);
}

TEST_F(zGameExtrasTest, ALoadRestoresMaxHealthSlotsButNoCostume) {
    static const st_SERIAL_PERCID_SIZE kSizes[] = {{0, 0}};
    ASSERT_GE(xSerialStartup(128, kSizes), 1);
    // Four flags go out, and only 0x100 comes back after the load.
    g_flg_chEnabled = 0x100 | 0x02000000 | 0x00040000 | 0x10000000;
    {
        xSerial s;
        // Save and load use the same client code, so the load reads what the save wrote.
        s.setClient(xFourCC('C', 'H', 'T', 'S'));
        zGameExtras_Save(&s);
    }
    g_flg_chEnabled = 0;
    {
        xSerial s;
        s.setClient(xFourCC('C', 'H', 'T', 'S'));
        zGameExtras_Load(&s);
    }
    xSerialShutdown();
    EXPECT_EQ(g_flg_chEnabled, 0x100u);
}

TEST(zGameExtrasCalendar, DateBitsFromTheHostCalendar) {
    struct row {
        int month, day;
        uint32_t bits;
    };
    const row rows[] = {
        {1, 1, 0x001},   {7, 4, 0x002},  {9, 8, 0x002},   {3, 17, 0x004}, {3, 15, 0x008},
        {10, 31, 0x020}, {6, 6, 0x040},  {4, 1, 0x080},   {2, 2, 0x100},  {3, 18, 0x100},
        {3, 21, 0x100},  {3, 22, 0x100}, {8, 8, 0x100},   {10, 5, 0x100}, {10, 14, 0x100},
        {10, 22, 0x100}, {11, 5, 0x100}, {12, 25, 0x000}, {3, 16, 0x000}, {7, 5, 0x000},
    };
    for (const row& r : rows) {
        // Cleared each row because the check ORs bits into this global (see BitsAccumulate).
        g_gameExtraFlags = 0;
        g_currMonth = r.month;
        g_currDay = r.day;
        // The check returns 0 in every row; its effect shows only through zGameExtras_ExtrasFlags.
        EXPECT_EQ(EGG_check_ExtrasFlags(&g_eggBasket[0]), 0);
        EXPECT_EQ(zGameExtras_ExtrasFlags(), r.bits) << r.month << "/" << r.day;
    }
    g_currMonth = g_currDay = 0;
    g_gameExtraFlags = 0;
}

TEST(zGameExtrasCalendar, BitsAccumulate) {
    g_gameExtraFlags = 0;
    // December 25 sets no bit, so the result is the union of the other three dates.
    const int dates[][2] = {{3, 22}, {7, 4}, {10, 31}, {12, 25}};
    for (const auto& d : dates) {
        g_currMonth = d[0];
        g_currDay = d[1];
        EGG_check_ExtrasFlags(&g_eggBasket[0]);
    }
    EXPECT_EQ(zGameExtras_ExtrasFlags(), 0x100u | 0x002u | 0x020u);
    g_currMonth = g_currDay = 0;
    g_gameExtraFlags = 0;
}

TEST(zGameExtrasCalendar, MoDayReturnsTheStoredDate) {
    g_currMonth = 10;
    g_currDay = 31;
    int32_t month = 0, day = 0;
    // This only reads the two stored globals back; it does not read the host clock.
    zGameExtras_MoDay(&month, &day);
    EXPECT_EQ(month, 10);
    EXPECT_EQ(day, 31);
    g_currMonth = g_currDay = 0;
}

} // namespace

namespace {

int gResets = 0;
// Counts calls to the reset callback given to the first egg item.
void countReset(EGGItem*) {
    gResets++;
}

TEST(zGameExtrasCalendar, SceneResetResetsEnabledItemsOnlyWhileExtrasAreOn) {
    // Only the third slot is filled, and zGameExtras_SceneReset is what calls it.
    EGGItemFuncs funcs{nullptr, nullptr, countReset, nullptr};
    // g_eggBasket is global and used by the calendar tests, so the item is restored at the end.
    EGGItem saved = g_eggBasket[0];
    g_eggBasket[0].funcs = &funcs;
    struct row {
        bool extras;
        int32_t enabled;
        int resets;
    };
    // A reset happens only when extras are on and the item is enabled; either one alone gives
    // none.
    const row rows[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}};
    for (const row& r : rows) {
        gResets = 0;
        g_enableGameExtras = r.extras;
        g_eggBasket[0].enabled = r.enabled;
        zGameExtras_SceneReset();
        EXPECT_EQ(gResets, r.resets) << r.extras << " " << r.enabled;
    }
    g_eggBasket[0] = saved;
    g_enableGameExtras = false;
}

} // namespace
