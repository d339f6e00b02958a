// The system messages: the slot, the controller message's number, the rules that allow it,
// the memory card's texts and the drawing.
#include "core/trc/xTRC.h"

#include "../font/fontFixture.h"
#include "../pack/packTest.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "platform/pad/iPad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The four-character code under which both message texts are stored. sTypes, the type table given
// to xSTStartup, holds a TEXT row with no callbacks, followed by a value-initialized row.
const uint32_t TEXT = xFourCC('T', 'E', 'X', 'T');
const PKRAssetType sTypes[] = {{TEXT, nullptr, nullptr, nullptr}, PKRAssetType{}};

// Lays out a text asset as a four-byte big-endian length, then the characters, then a terminating
// zero. The length does not count the zero, so "ab" becomes 00 00 00 02 'a' 'b' 00.
std::vector<uint8_t> textAsset(const std::string& t) {
    std::vector<uint8_t> d;
    const uint32_t n = static_cast<uint32_t>(t.size());
    // i runs 3, 2, 1, 0, so the shifts are 24, 16, 8 and 0 and the most significant byte is pushed
    // first.
    for (int i = 3; i >= 0; i--)
        d.push_back(static_cast<uint8_t>(n >> (8 * i)));
    d.insert(d.end(), t.begin(), t.end());
    d.push_back(0);
    return d;
}

// The game as the rules see it.
struct gameView {
    // The defaults make a view in which pad_message_valid allows the message with no stall and no
    // clear, as the "6 no owner" case shows. Each case changes only the fields its rule needs.
    int mode = 12;
    bool menu = false, busStop = false, notInControl = false, cutscene = false;
    int ostrich = 2;
    uint32_t scene = xFourCC('D', 'M', '0', '1');
    // The bit mask the controlOwners hook reports. The cases use 0x2 and 0x8000.
    uint32_t owners = 0;
    // Counts of calls made through the stall, clearPadReported and reset hooks, which the tests
    // compare against expected numbers.
    int stalls = 0, cleared = 0, resets = 0;
};
// The hooks are lambdas without captures, so they read the view and count calls through this one
// global. SetUp replaces it with fresh defaults before each test.
gameView gView;

xTRCGameHooks hooks() {
    xTRCGameHooks h{};
    h.gameMode = [] { return gView.mode; };
    h.menuRunning = [] { return gView.menu; };
    h.busStopRunning = [] { return gView.busStop; };
    h.ostrich = [] { return gView.ostrich; };
    h.playerNotInControl = [] { return gView.notInControl; };
    h.sceneID = [] { return gView.scene; };
    h.controlOwners = [] { return gView.owners; };
    h.cutsceneRunning = [] { return gView.cutscene; };
    h.stall = [] { gView.stalls++; };
    h.clearPadReported = [] { gView.cleared++; };
    return h;
}

// The single pad handed to the pad layer. SetUp gives it port 1, and with port 1 the composed
// controller message reads "2".
_tagxPad gPad;
_tagxPad* gPadTable[1] = {&gPad};

class xTRCTest : public fontfixture::fontTest {
  protected:
    std::string dir;
    // Writes a one-layer pack holding the two TEXT assets, with the missing-controller text taken
    // from the argument, loads it as scene TR01, and only then initializes the messages.
    void open(const std::string& missing) {
        // The disc directory is named after the running test, so tests never read each other's
        // packs.
        dir = packtest::useDisc(std::string("xtrc_") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        xSTSetLocalizationCode("US");
        // An ASSERT failing inside this void helper returns early, leaving opened false, so
        // TearDown skips the unload and shutdown.
        ASSERT_EQ(xSTStartup(sTypes), 1);
        vjpPack p;
        p.clientVersion = 0xA000F;
        vjpLayer l;
        const std::vector<vjpAsset> assets = {
            packtest::asset("TRC_CONTROLLER_MISSING", TEXT, textAsset(missing)),
            packtest::asset("TRC_CONTROLLER_INVALID", TEXT, textAsset("not usable")),
        };
        for (const vjpAsset& a : assets) {
            // The layer lists each asset by its index in the pack, recorded before the asset is
            // appended.
            l.assets.push_back(p.assets.size());
            p.assets.push_back(a);
        }
        p.layers.push_back(l);
        packtest::put(dir, "TR01.VJP", packtest::build(p));
        ASSERT_TRUE(packtest::loadScene(xFourCC('T', 'R', '0', '1')));
        // Set only after the scene has loaded, so TearDown undoes exactly what open built.
        opened = true;
        xTRCInitMessages();
    }
    bool opened = false;
    // Resets the view before installing the hooks, gives the pad table its one pad on port 1, and
    // empties the message slot so each test starts with nothing shown.
    void SetUp() override {
        fontTest::SetUp();
        gView = gameView{};
        xTRCSetGameHooks(hooks());
        xTRCSetResetHook([] { gView.resets++; });
        gPad = _tagxPad{};
        gPad.port = 1;
        iPadSetPadTable(gPadTable, 1);
        xTRCClearPadMsg();
    }
    // Undoes SetUp: the hooks become an empty struct, the reset hook is null and the pad table is
    // removed.
    void TearDown() override {
        xTRCClearPadMsg();
        xTRCSetGameHooks({});
        xTRCSetResetHook(nullptr);
        iPadSetPadTable(nullptr, 0);
        // xSTShutdown is expected to return 0 once the scene has been unloaded.
        if (opened) {
            xSTUnLoadSceneMany(xFourCC('T', 'R', '0', '1'), 7);
            EXPECT_EQ(xSTShutdown(), 0);
            packtest::releaseDisc();
        }
        // Messages are initialized again and the layout cache is cleared after the pack is gone,
        // so no text from this test carries into the next one.
        xTRCInitMessages();
        xtextbox::clear_layout_cache();
        fontTest::TearDown();
    }
};

} // namespace

// Each case needs its own missing-controller text, so each builds its own pack.
TEST_F(xTRCTest, TheControllerNumberFillsThePlaceholder) {
    struct {
        const char* text;
        const char* composed;
        bool raw; // shown as it is
    } cases[] = {
        {"Controller <n> is missing.", "Controller 2 is missing.", false},
        {"Press <", "Press 2", false},         // a "<" at the end reads nothing past it
        {"Press <n", "Press 2", false},
        {"No placeholder", "", true},
    };
    for (const auto& c : cases) {
        open(c.text);
        // Every case must display, including the one without a placeholder.
        EXPECT_TRUE(DisplayMessage(TRC_PadMissing)) << c.text;
        EXPECT_STREQ(xTRCComposedMessage(), c.composed) << c.text;
        if (c.raw) {
            EXPECT_STREQ(xTRCMessageText(), c.text);
        }
        xTRCClearPadMsg();
        // Tears the fixture down and sets it up again by hand, so the next case opens a fresh
        // pack. The fixture's own TearDown releases the last one.
        TearDown();
        SetUp();
    }
    // 256 characters or more: not filled.
    const std::string longText = std::string(255, 'x') + "<n>";
    // 255 'x' characters plus "<n>" make 258 characters. The composed text stays empty and the
    // message text is the input unchanged.
    open(longText);
    EXPECT_TRUE(DisplayMessage(TRC_PadMissing));
    EXPECT_STREQ(xTRCComposedMessage(), "");
    ASSERT_NE(xTRCMessageText(), nullptr);
    EXPECT_EQ(std::string(xTRCMessageText()), longText);
}

TEST_F(xTRCTest, MessagesByState) {
    open("Controller <n>");
    struct {
        _tagTRCState state;
        bool result;
        const char* text; // the message text after it; null for none
    } cases[] = {
        {TRC_PadInvalid, true, "not usable"},
        {TRC_PadInserted, false, "not usable"},
        {static_cast<_tagTRCState>(3), false, "not usable"},
        {static_cast<_tagTRCState>(6), false, "not usable"},
        {static_cast<_tagTRCState>(8), false, "not usable"},
        {static_cast<_tagTRCState>(13), false, "not usable"},
        {TRC_DiskChecking, true,
         "Please wait... Checking for the 'The Tamblor Drelling Movie' Game Disc."},
        {TRC_DiskNoDisk, true, "Please insert the 'The Tamblor Drelling Movie' Game Disc."},
        {TRC_DiskFatal, true,
         "An error has occurred. Turn the power off and refer to the Nintendo GameCube\x99 "
         "Instruction Booklet for further instructions."},
        {TRC_Unknown, true, nullptr},
    };
    // The cases run in order against the same state. A false result leaves the previous text in
    // place, which is why "not usable" stays through TRC_PadInserted and states 3, 6, 8 and 13,
    // while TRC_Unknown returns true and clears the text to null.
    for (const auto& c : cases) {
        // The state's number labels any failure.
        EXPECT_EQ(DisplayMessage(c.state), c.result) << c.state;
        if (c.text == nullptr)
            EXPECT_EQ(xTRCMessageText(), nullptr) << c.state;
        else
            EXPECT_STREQ(xTRCMessageText(), c.text) << c.state;
    }
    // A composed controller message stays through states 0 and 9 until the slot is emptied.
    EXPECT_TRUE(DisplayMessage(TRC_PadMissing));
    EXPECT_TRUE(DisplayMessage(TRC_Unknown));
    EXPECT_TRUE(DisplayMessage(TRC_DiskNoDisk));
    EXPECT_STREQ(xTRCComposedMessage(), "Controller 2");
    // Reset empties the slot, clears the text and calls the reset hook exactly once.
    xTRCReset();
    EXPECT_STREQ(xTRCComposedMessage(), "");
    EXPECT_EQ(xTRCMessageText(), nullptr);
    EXPECT_EQ(gView.resets, 1);
    // Not allowed: nothing changes and the result is false.
    gView.mode = 1;
    // Mode 1 is the intro case of the rules test, under which the controller message is refused.
    EXPECT_FALSE(DisplayMessage(TRC_PadMissing));
    EXPECT_STREQ(xTRCComposedMessage(), "");
}

TEST_F(xTRCTest, WhenTheControllerMessageIsAllowed) {
    struct {
        const char* rule;
        gameView view;
        bool allowed;
        int stalls, cleared;
    } cases[] = {
        {"1 intro", [] { gameView v; v.mode = 1; return v; }(), false, 0, 0},
        {"1 no mode", [] { gameView v; v.mode = 0; return v; }(), false, 0, 0},
        {"1 menu", [] { gameView v; v.menu = true; return v; }(), false, 0, 0},
        {"2 save", [] { gameView v; v.mode = 6; v.busStop = true; return v; }(), true, 0, 0},
        {"2 load", [] { gameView v; v.mode = 4; v.ostrich = 0; return v; }(), true, 0, 0},
        {"3 bus stop", [] { gameView v; v.busStop = true; return v; }(), false, 0, 1},
        {"4 loop state", [] { gameView v; v.ostrich = 1; return v; }(), false, 0, 0},
        {"4 rescue", [] { gameView v; v.notInControl = true; return v; }(), false, 0, 0},
        {"5 B402", [] { gameView v; v.scene = xFourCC('B', '4', '0', '2'); v.owners = 0x8000;
                        return v; }(), true, 1, 0},
        {"6 no owner", gameView{}, true, 0, 0},
        {"7 cutscene", [] { gameView v; v.owners = 0x2; v.cutscene = true; return v; }(), false,
         0, 1},
        {"8 other owner", [] { gameView v; v.owners = 0x2; return v; }(), true, 1, 0},
        {"9 cutscene owner", [] { gameView v; v.owners = 0x8000; return v; }(), false, 0, 1},
    };
    // Each case replaces the whole view, so the stall and clear counters start again at zero and
    // count only this one call. For example, "3 bus stop" is refused with one clear, while "8
    // other owner" is allowed with one stall.
    for (const auto& c : cases) {
        gView = c.view;
        EXPECT_EQ(pad_message_valid(), c.allowed) << c.rule;
        EXPECT_EQ(gView.stalls, c.stalls) << c.rule;
        EXPECT_EQ(gView.cleared, c.cleared) << c.rule;
    }
}

// Follows a report from the game's entry point and from the pad layer into the message slot.
TEST_F(xTRCTest, ThePadReportsReachTheSlot) {
    open("Controller <n>");
    // The game loop's report of a missing controller asks for its message.
    xTRCPad(1, TRC_PadMissing);
    EXPECT_STREQ(xTRCComposedMessage(), "Controller 2");
    // The pad layer records a port's state; another port coming back leaves the slot.
    xTRCPadReport(0, TRC_PadMissing);
    // gTrcPad keeps one state per port, written by each report.
    EXPECT_EQ(gTrcPad[0].state, TRC_PadMissing);
    xTRCPadReport(0, TRC_PadInserted);
    EXPECT_EQ(gTrcPad[0].state, TRC_PadInserted);
    // Port 0 is not the game's port, so its return leaves the port 1 message composed.
    EXPECT_STREQ(xTRCComposedMessage(), "Controller 2");
    // The game's port (1) coming back empties it.
    xTRCPadReport(1, TRC_PadMissing);
    xTRCPadReport(1, TRC_PadInserted);
    EXPECT_STREQ(xTRCComposedMessage(), "");
    xTRCPadReport(7, TRC_PadMissing); // no such port: nothing
}

// Each case checks the chosen text key and two globals. bad_card_needed always echoes the input.
// The shown available count follows the text: needed 10, available -1 and one file gives the
// no-save text with 0 shown; needed 10 with 5 available and no files gives the overwrite text with
// 5 shown; needed 3 with the same 5 falls back to the plain no-space text.
TEST_F(xTRCTest, MemoryCardTexts) {
    struct {
        int needed, available, files;
        const char* text;
        int shownAvailable;
    } cases[] = {
        {10, -1, 1, "{i:text_mem_card_no_space_no_save}", 0},
        {10, -1, -1, "{i:text_mem_card_no_space}", -1},
        {-1, -1, 1, "{i:text_mem_card_no_space}", -1},
        {10, 5, 0, "{i:text_mem_card_no_space_overwrite}", 5},
        {3, 5, 0, "{i:text_mem_card_no_space}", 5},
        {3, 5, 2, "{i:text_mem_card_no_space}", 5},
    };
    for (const auto& c : cases) {
        render_mem_card_no_space(c.needed, c.available, c.files, true);
        EXPECT_STREQ(xTRCMemCardText(), c.text) << c.needed << c.available << c.files;
        EXPECT_EQ(bad_card_needed, c.needed);
        EXPECT_EQ(bad_card_available, c.shownAvailable);
    }
}

TEST_F(xTRCTest, RenderTextDarkensAndMessagesCoverTheScreen) {
    // The frame buffer size is set to match the 64×64 test camera.
    FB_XRES = 64;
    FB_YRES = 64;
    qv27test::testCamera cam(64, 64);
    RwCameraBeginUpdate(cam.camera);
    // A rectangle from 0 to 1 covers the whole 64-pixel screen, which is painted white before the
    // overlay.
    render_fill_rect({0.0f, 0.0f, 1.0f, 1.0f}, {255, 255, 255, 255});
    // Pixels are sampled every 7 in each direction, covering the corners and the middle, and none
    // may show text.
    RenderText("abc", false);
    RwCameraEndUpdate(cam.camera);
    // White under (0, 0, 0, 150) everywhere; no text.
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) {
            const auto p = cam.pixel(x, y);
            // White under black at alpha 150 is 255 × (255 − 150) / 255 = 105.
            EXPECT_NEAR(p[0], 105, 1) << x << "," << y;
            // Equal red and blue channels show the result is grey, with no colour from text.
            EXPECT_EQ(p[0], p[2]) << x << "," << y;
        }
    RwCameraBeginUpdate(cam.camera);
    render_fill_rect({0.0f, 0.0f, 1.0f, 1.0f}, {255, 255, 255, 255});
    // An empty message still darkens the screen: 255 × (255 − 245) / 255 = 10.
    render_message("");
    RwCameraEndUpdate(cam.camera);
    EXPECT_NEAR(cam.pixel(3, 3)[0], 10, 1); // under (0, 0, 0, 245)
}
