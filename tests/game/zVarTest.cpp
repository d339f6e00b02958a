/*
 * Tests the table of named game variables and the text each one gives. zVarInit hashes every name
 * into the table in SetUp, and each entry's callback returns a number. zVarText returns the text
 * for a name, and parse_tag_var fills a text-box jot from a "var" tag. Scene, option, volume, card
 * and chest values are set through globals or the sound manager, then read back through these
 * three routes. SetUp and TearDown both reset the game and make the same volume call, so a test's
 * changes do not reach the next one.
 */
#include "game/zVar.h"

#include "core/base/xBase.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xAssetView.h"
#include "game/event/zEvent.h"
#include "game/ui/zUICustomExtras.h"
#include "game/zDispatcher.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zgametest;

namespace {

// Packs the first four characters big-endian into a scene id, the first character in the top byte;
// "JK03" gives 'J' in bits 24 to 31 and '3' in the low byte.
uint32_t code(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Linear search by name hash up to the entry whose name is null; it finds nothing unless zVarInit
// has already filled varNameID, and it returns null when no hash matches.
const zVarEntry* var(const char* name) {
    const uint32_t h = xStrHash(name);
    for (const zVarEntry* e = zVarEntryTable; e->varName != nullptr; e++)
        if (e->varNameID == h)
            return e;
    return nullptr;
}

// The length comes from strlen, so the substr excludes the terminator.
substr sub(const char* s) {
    return {s, std::strlen(s)};
}

// Runs the tag's parse on a jot as the text box prepares it.
xtextbox::jot parse(const char* action, const char* value) {
    // Starting with a null context lets the tests tell a tag that inserted text from one that did
    // nothing.
    xtextbox::jot j{};
    j.context = nullptr;
    xtextbox::split_tag tag{};
    tag.name = sub("var");
    tag.action = sub(action);
    tag.value = sub(value);
    // One empty box is passed for both box arguments of the parse.
    const xtextbox box{};
    parse_tag_var(j, box, box, tag);
    return j;
}

struct zVarTest : ::testing::Test {
    void SetUp() override {
        resetGame();
        zVarInit(zVarEntryTable);
        xSndMgrSetUserVolume(-3, 1.0f);
    }
    void TearDown() override {
        xSndMgrSetUserVolume(-3, 1.0f);
        resetGame();
    }
};

} // namespace

TEST_F(zVarTest, NamesAreHashedAtStartUpInTheirFixedOrder) {
    EXPECT_EQ(zVarEntryTable[0].varNameID, xStrHash("Sound mode"));
    EXPECT_EQ(zVarEntryTable[7].varNameID, xStrHash("Room"));
    EXPECT_EQ(zVarEntryTable[23].varNameID, xStrHash("Always Portal"));
    EXPECT_EQ(zVarEntryTable[24].varName, nullptr);
    // Each entry's index field equals its position in the table.
    for (int i = 0; i < ZVAR_COUNT; i++)
        EXPECT_EQ(zVarEntryTable[i].entry, static_cast<uint32_t>(i));
}

TEST_F(zVarTest, RoomAndLetterOfScene) {
    {
        testScene s({}, code("JK03"));
        EXPECT_EQ(var("Room")->varCB(nullptr), 1003u);
        EXPECT_EQ(var("Letter of scene")->varCB(nullptr), 10u);
    }
    {
        // Lower-case scene letters give the same room and letter as upper case.
        testScene s({}, code("jk03"));
        EXPECT_EQ(var("Letter of scene")->varCB(nullptr), 10u);
        EXPECT_EQ(var("Room")->varCB(nullptr), 1003u);
    }
}

TEST_F(zVarTest, OptionAndVolumeVariables) {
    globals.option_vibration = 3;
    globals.option_subtitles = 2;
    gSnd.soundMode = 2;
    xSndMgrSetUserVolume(XSND_CAT_MUSIC, 0.4f);
    xSndMgrSetUserVolume(-2, 0.7f);
    EXPECT_EQ(var("Vibration is on")->varCB(nullptr), 1u);
    EXPECT_EQ(var("Subtitles are enabled")->varCB(nullptr), 0u);
    EXPECT_EQ(var("Sound mode")->varCB(nullptr), 1u);
    // The volumes read back as tenths, so 0.4 gives 4 and 0.7 gives 7, as numbers and as text.
    EXPECT_EQ(var("Music Volume")->varCB(nullptr), 4u);
    EXPECT_EQ(var("SFX Volume")->varCB(nullptr), 7u);
    EXPECT_EQ(var("Always Portal")->varCB(nullptr), 0u);
    EXPECT_STREQ(zVarText("SoundMusicVolume"), "4");
    EXPECT_STREQ(zVarText("SoundFXVolume"), "7");
}

TEST_F(zVarTest, TheVarTagInsertsTheTextOfAVariableFoundWithoutCase) {
    xSndMgrSetUserVolume(XSND_CAT_MUSIC, 0.3f);
    // The name is given in lower case, yet it is still found.
    const xtextbox::jot j = parse(":", "soundmusicvolume");
    ASSERT_NE(j.context, nullptr);
    EXPECT_STREQ(static_cast<const char*>(j.context), "3");
    EXPECT_EQ(j.context_size, 0xFC00);
    EXPECT_EQ(j.flags.second & 0xC0, 0xC0);

    // Every name of the table is found by the halving search.
    for (const char* name :
         {"ActivePad", "BadCard", "CurrentScene", "GameSlot0", "GameSlot7", "MCAccessType",
          "NumChestsTotalCurrentLevel", "PS2PadName", "SelectedArea", "SpaceNeeded"})
        EXPECT_NE(parse(":", name).flags.second & 0x80, 0) << name;
}

// Each step starts from the level the one before it left, so from 8: +1 gives 9, +1 gives 10, +3
// stays at 10, -5 gives 5, -4 gives 1, -1 gives 0, -2 stays at 0 and +6 gives 6.
TEST_F(zVarTest, TheMusicVolumeTagShowsTheLevelAfterEveryStepOfTheMenu) {
    // The options screen's Right and Left send the menu dispatcher 106 (louder) and 107
    // (softer); the tag inserts the level they leave, from 0 to 10.
    xBaseAsset asset{};
    asset.id = 0xD15;
    asset.baseType = BT_DISPATCHER;
    asset.baseFlags = XBASE_ENABLED;
    st_ZDISPATCH_DATA menu{};
    zDispatcher_Init(&menu, xAssetView(&asset, sizeof asset));
    auto press = [&](uint32_t event, int times) {
        for (int i = 0; i < times; i++)
            zEntEvent(nullptr, 0, &menu.base, event, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_IF_ENABLED);
    };
    // "(none)" replaces a missing insertion, so a failed comparison prints readable text.
    auto shown = [] {
        const xtextbox::jot j = parse(":", "SoundMusicVolume");
        return std::string(j.context != nullptr ? static_cast<const char*>(j.context) : "(none)");
    };
    xSndMgrSetUserVolume(XSND_CAT_MUSIC, 0.8f);
    EXPECT_EQ(shown(), "8");
    const struct {
        uint32_t event;
        int times;
        const char* text;
    } steps[] = {
        {106, 1, "9"}, {106, 1, "10"}, {106, 3, "10"},                // no louder than 10
        {107, 5, "5"}, {107, 4, "1"},  {107, 1, "0"},  {107, 2, "0"}, // no softer than 0
        {106, 6, "6"},
    };
    for (const auto& s : steps) {
        press(s.event, s.times);
        EXPECT_EQ(shown(), s.text) << s.event << " x" << s.times;
    }
}

TEST_F(zVarTest, WrongOperatorShortValueOrUnknownNameInsertNothing) {
    // Each pair breaks the tag in one way: a wrong operator, a one-letter value, an empty operator
    // or a doubled colon.
    for (auto [action, value] : {std::pair{"=", "ActivePad"}, std::pair{":", "A"},
                                 std::pair{"", "ActivePad"}, std::pair{"::", "ActivePad"}}) {
        const xtextbox::jot j = parse(action, value);
        EXPECT_EQ(j.context, nullptr) << action << value;
        EXPECT_EQ(j.flags.second, 0) << action << value;
    }
    // An unknown name leaves the context, its size and the flags all zero.
    const xtextbox::jot unknown = parse(":", "NoSuchVariable");
    EXPECT_EQ(unknown.context, nullptr);
    EXPECT_EQ(unknown.context_size, 0);
    EXPECT_EQ(unknown.flags.second, 0);
}

TEST_F(zVarTest, TextVariables) {
    testScene s({}, code("JK03"));
    globals.currentActivePad = 1;
    // The pad index 1 is shown as "2", one more than the stored value.
    EXPECT_STREQ(zVarText("ActivePad"), "2");
    EXPECT_STREQ(zVarText("CurrentScene"), "JK03");
    EXPECT_STREQ(zVarText("GameSlot3"), "Empty");
    EXPECT_STREQ(zVarText("BadCard"), "A or B");
    // The bad-card pair prints the figures the card message was last given (a negative free
    // space shown as 0 when files are needed).
    render_mem_card_no_space(9, -1, 1, true);
    EXPECT_STREQ(zVarText("BadCardNeeded"), "9");
    EXPECT_STREQ(zVarText("BadCardAvailable"), "0");
    render_mem_card_no_space(12, 5, 1, true);
    EXPECT_STREQ(zVarText("BadCardNeeded"), "12");
    EXPECT_STREQ(zVarText("BadCardAvailable"), "5");
    EXPECT_STREQ(zVarText("MCMaxSpace"), "30");
    EXPECT_STREQ(zVarText("MCMinSpace"), "10");
    EXPECT_STREQ(zVarText("MCName"), "");
    EXPECT_STREQ(zVarText("MCSelectedCard"), "");
    EXPECT_STREQ(zVarText("PS2PadName"), "");
    // No world holds the scene and no text tables are loaded.
    EXPECT_STREQ(zVarText("CurrentLevel"), "????");
    EXPECT_STREQ(zVarText("CurrentArea"), "????");
    EXPECT_STREQ(zVarText("SelectedArea"), "????");
}

TEST_F(zVarTest, ChestCountsOfAHundredOrMoreStayInTheirBuffers) {
    globals.player.levelSocks[0] = 7;
    EXPECT_STREQ(zVarText("NumChestsCurrentLevel"), "7");
    globals.player.levelSocks[0] = 150;
    globals.player.levelCollectables[0] = 1000000;
    // Counts of 100 or more, here 150 and 1000000, are shown as "99".
    EXPECT_STREQ(zVarText("NumChestsCurrentLevel"), "99");
    EXPECT_STREQ(zVarText("NumChestsTotalCurrentLevel"), "99");
    zUICustomExtrasManager::sNumChestsNeeded = 0;
    EXPECT_STREQ(zVarText("NumChestsNeeded"), "0");
    zUICustomExtrasManager::sNumChestsNeeded = 150;
    EXPECT_STREQ(zVarText("NumChestsNeeded"), "99");
    // The static count is set back to 0 so later tests start from it.
    zUICustomExtrasManager::sNumChestsNeeded = 0;
}

TEST_F(zVarTest, AnEmptySlotReadsEmpty) {
    char buf[128];
    // Filling the buffer with 'x' makes the comparison pass only if the call writes its own
    // terminator; the size of 127 leaves the last byte untouched.
    std::memset(buf, 'x', sizeof buf);
    zVarGameSlotInfo(3, buf, 127);
    EXPECT_STREQ(buf, "Empty");
}
