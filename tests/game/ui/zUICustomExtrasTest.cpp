// The extras list: the main INI's "Extra" keys and what they refuse, unlocking by treasure
// chests and the timer a new unlock runs, the chests the next extra needs, the costume and
// cheat switches and what the rest of the game asks of them.
#include "game/ui/zUICustomExtras.h"

#include "core/base/xBaseKind.h"
#include "core/ini/xIni.h"
#include "core/logic/xTimer.h"
#include "core/mem/xMemMgr.h"
#include "game/scene/zScene.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace zUICustomExtrasManager;

namespace {

uint32_t tag(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

class zUICustomExtrasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        std::memset(&globals.player, 0, sizeof(globals.player));
        g_flg_chEnabled = 0;
        sNumChestsNeeded = 0;
        InitExtrasList(nullptr);
    }
    void TearDown() override {
        InitExtrasList(nullptr);
        g_flg_chEnabled = 0;
        globals.player.totalSocks = 0;
    }
    // Reads an INI text of "Extra" keys.
    void read(const std::string& text) {
        std::string copy = text;
        xIniFile* ini = xIniParse(copy.data(), static_cast<int>(copy.size()));
        InitExtrasList(ini);
        xIniDestroy(ini);
    }
};

} // namespace

TEST_F(zUICustomExtrasTest, KeysGiveRunningTotalsAndTheFirstLockedExtraSetsTheChestsNeeded) {
    read("Extra = 3 1 5\nExtra = 1 4 10\n");
    ASSERT_EQ(sNumExtras, 2);
    EXPECT_EQ(sExtrasList[0].type, ZUI_EXTRA_ART);
    EXPECT_EQ(sExtrasList[0].index, 1);
    EXPECT_EQ(sExtrasList[0].threshold, 5);
    EXPECT_EQ(sExtrasList[1].type, ZUI_EXTRA_MOVIE);
    EXPECT_EQ(sExtrasList[1].index, 4);
    EXPECT_EQ(sExtrasList[1].threshold, 15);
    EXPECT_EQ(sExtrasMovieList[4], 51u);

    globals.player.totalSocks = 14;
    EXPECT_TRUE(IsUnlocked(0));  // gallery 1
    EXPECT_FALSE(IsUnlocked(1)); // movie 4
    EXPECT_EQ(FirstLocked(), 1);
    UpdateChestsNeeded();
    EXPECT_EQ(GetNumChestsNeeded(), 15);
    EXPECT_EQ(zGameExtras_ChestsNeeded(), 15);
    // With everything unlocked the count stays where it was.
    globals.player.totalSocks = 15;
    EXPECT_EQ(FirstLocked(), 2);
    UpdateChestsNeeded();
    EXPECT_EQ(GetNumChestsNeeded(), 15);
}

TEST_F(zUICustomExtrasTest, BadKeysAreIgnored) {
    const struct {
        const char* value;
        bool kept;
    } cases[] = {
        {"0 0 1", true},  {"5 7 1", true},   {"6 1 1", false}, {"1 0 1", false},
        {"1 14 1", true}, {"1 15 1", false}, {"4 0 1", false}, {"4 4 1", true},
        {"4 5 1", false}, {"-1 1 1", false}, {"2 3 1", true},  {"\t3  2\t1", true},
    };
    for (const auto& c : cases) {
        read(std::string("Extra = ") + c.value + "\n");
        EXPECT_EQ(sNumExtras, c.kept ? 1 : 0) << c.value;
    }
    // The threshold keeps the low 8 bits of the total, which goes on uncut.
    read("Extra = 2 1 250\nExtra = 2 2 10\nExtra = 2 3 1\n");
    ASSERT_EQ(sNumExtras, 3);
    EXPECT_EQ(sExtrasList[0].threshold, 250);
    EXPECT_EQ(sExtrasList[1].threshold, 4); // 260
    EXPECT_EQ(sExtrasList[2].threshold, 5); // 261
    // Beyond 50 keys nothing more is read.
    std::string many;
    for (int i = 0; i < 60; i++)
        many += "Extra = 2 1 1\n";
    read(many);
    EXPECT_EQ(sNumExtras, ZUI_EXTRAS_MAX);
    EXPECT_EQ(sExtrasList[ZUI_EXTRAS_MAX - 1].threshold, 50);
}

// Numbers of the INI are outside input. One that does not fit in 32 bits, or an id that does
// not fit the list's byte, leaves its extra out with one report line naming the key; a count
// outside 0..255 counts as the nearest of them. The keys around it are read as usual.
TEST_F(zUICustomExtrasTest, NumbersOutOfRangeLeaveTheirExtraOutAndCountsAreClamped) {
    const struct {
        const char* value;
        int32_t threshold; // of the middle key; -1: left out, with a report line
    } cases[] = {
        {"2 2 9223372036854775807", -1},
        {"2 2 -9223372036854775808", -1},
        {"2 2 99999999999999999999999", -1},
        {"2 2 4294967296", -1},
        {"2 2 2147483648", -1},
        {"2 4294967298 1", -1},
        {"4294967298 2 1", -1},
        {"2 256 1", -1},
        {"5 -1 1", -1},
        {"2 2 2147483647", 3 + 255},
        {"2 2 1000", 3 + 255},
        {"2 2 255", 3 + 255},
        {"2 2 -5", 3},
        {"2 2 -2147483648", 3},
        {"2 255 0", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        qv27test::reportCapture said;
        read(std::string("Extra = 2 1 3\nExtra = ") + c.value + "\nExtra = 2 3 1\n");
        if (c.threshold < 0) {
            ASSERT_EQ(sNumExtras, 2);
            EXPECT_EQ(sExtrasList[1].index, 3);
            EXPECT_EQ(sExtrasList[1].threshold, 4);
            EXPECT_NE(said.text().find("\"Extra\" key 2"), std::string::npos) << said.text();
            EXPECT_NE(said.text().find(c.value), std::string::npos) << said.text();
            EXPECT_EQ(std::count(said.text().begin(), said.text().end(), '\n'), 1);
        } else {
            ASSERT_EQ(sNumExtras, 3);
            EXPECT_EQ(sExtrasList[1].threshold, static_cast<uint8_t>(c.threshold));
            EXPECT_EQ(sExtrasList[2].threshold, static_cast<uint8_t>(c.threshold + 1));
            EXPECT_EQ(said.text(), "");
        }
        EXPECT_EQ(sExtrasList[0].threshold, 3);
    }
}

TEST_F(zUICustomExtrasTest, AChestThatUnlocksAnExtraRunsTheUnlockTimer) {
    read("Extra = 3 1 5\nExtra = 1 4 10\n");
    zSceneObjSlot slots[16];
    zSceneObjHashtableInit(slots, 16);
    uint8_t record[16] = {};
    const uint32_t id = ZUI_EXTRAS_UNLOCK_TIMER;
    for (int i = 0; i < 4; i++)
        record[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    record[4] = 14; // a timer
    record[7] = 1;  // enabled
    xTimer timer{};
    xTimerInit(&timer.base, xAssetView(record, sizeof(record)));
    timer.base.kind = &xTimerKind;
    ASSERT_TRUE(zSceneObjHashtableAdd(id, &timer.base));

    globals.player.totalSocks = 13;
    EXPECT_TRUE(GivePlayerTreasureChest(2));
    EXPECT_EQ(globals.player.totalSocks, 15);
    EXPECT_EQ(timer.state, XTIMER_RUNNING);

    timer.state = XTIMER_STOPPED;
    EXPECT_FALSE(GivePlayerTreasureChest(2)) << "nothing more to unlock";
    EXPECT_EQ(globals.player.totalSocks, 17);
    EXPECT_EQ(timer.state, XTIMER_STOPPED);
    EXPECT_FALSE(GivePlayerTreasureChest(0));
    EXPECT_EQ(globals.player.totalSocks, 17);
    // Taking chests unlocks nothing and stops at 0.
    EXPECT_FALSE(GivePlayerTreasureChest(-20));
    EXPECT_EQ(globals.player.totalSocks, 0);

    // An object of another kind under the timer's id is left alone.
    timer.base.kind = nullptr;
    EXPECT_TRUE(GivePlayerTreasureChest(5));
    EXPECT_EQ(timer.state, XTIMER_STOPPED);
    zSceneObjHashtableExit();
}

TEST_F(zUICustomExtrasTest, ACostumeSwitchedOnSwitchesOffItsCharactersOthers) {
    // Both costumes of the first character, one of the second's, a cheat.
    read("Extra = 4 1 0\nExtra = 4 2 0\nExtra = 4 3 0\nExtra = 5 7 0\n");
    EXPECT_EQ(IsCostumeEnabled(0), 0u);
    ASSERT_TRUE(ToggleExtra(0));
    ASSERT_TRUE(ToggleExtra(2));
    EXPECT_EQ(IsCostumeEnabled(0), tag("PLSB"));
    EXPECT_EQ(IsCostumeEnabled(1), tag("PLPB"));
    g_flg_chEnabled = ZCHEAT_TAMBLOR_CAVEMAN | ZCHEAT_TAMBLOR_RIPPED_SHORTS |
                      ZCHEAT_DORREL_CAVEMAN | ZCHEAT_DORREL_TOKEN_BRAND | ZCHEAT_MONEY;
    ASSERT_TRUE(ToggleExtra(1)); // the second costume of the first character
    EXPECT_EQ(sExtrasList[0].enabled, 0);
    EXPECT_EQ(sExtrasList[1].enabled, 1);
    EXPECT_EQ(sExtrasList[2].enabled, 1) << "the second character's costume stays";
    EXPECT_EQ(g_flg_chEnabled, ZCHEAT_DORREL_CAVEMAN | ZCHEAT_DORREL_TOKEN_BRAND | ZCHEAT_MONEY);
    EXPECT_EQ(IsCostumeEnabled(0), tag("PLSD"));
    // Switched off, the cheat costumes answer: rows 4..7 by their flags.
    ASSERT_TRUE(ToggleExtra(1));
    EXPECT_EQ(IsCostumeEnabled(0), 0u);
    ASSERT_TRUE(ToggleExtra(2));
    EXPECT_EQ(IsCostumeEnabled(1), tag("PLPA")); // row 6 comes before row 7
    // The cheat switches with its own entry; nothing else flips.
    EXPECT_FALSE(IsCheatEnabled(7));
    ASSERT_TRUE(ToggleExtra(3));
    EXPECT_TRUE(IsCheatEnabled(7));
    EXPECT_FALSE(IsCheatEnabled(6)) << "no entry";
    ResetExtrasStatus();
    EXPECT_FALSE(IsCheatEnabled(7));
    EXPECT_FALSE(ToggleExtra(4)) << "past the list";
}
