// The memory-card check before the first menu, on host cards: what it shows for each kind of
// card, and what the player's answers do (B checks again, A goes on, X formats, deletes or
// resets into the console's menu). The frames the check draws are taken by the test, which
// answers with the pad as the player would.
#include "core/pad/xPad.h"
#include "core/save/xSaveGame.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "main/zMain.h"
#include "platform/save/iSaveGame.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct shownFrame {
    std::string text; // empty: the no-space screen
    int needed, free, files;
    bool show;
};

std::vector<shownFrame> gFrames;
// Called after each frame with its number (from 1); sets what the pad holds for the next read.
std::function<void(int)> gAnswer;

void press(uint16_t buttons) {
    hostPadStatus s{};
    s.buttons = buttons;
    hostPadSetStatus(0, s);
}

void takeFrame(const zMainMemCardFrame& f) {
    gFrames.push_back({f.text ? f.text : "", f.needed, f.free, f.filesNeeded, f.show});
    if (gFrames.size() > 2000) {
        std::fprintf(stderr, "the card check never ended\n");
        std::abort();
    }
    press(0);
    if (gAnswer)
        gAnswer(static_cast<int>(gFrames.size()));
}

// The frames' texts, with runs of the same text kept once.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const shownFrame& f : gFrames) {
        const std::string t = f.text.empty() ? "<no space>" : f.text;
        if (out.empty() || out.back() != t)
            out.push_back(t);
    }
    return out;
}

// The progress bars of the format's frames, in order.
std::vector<std::string> bars() {
    std::vector<std::string> out;
    const std::string head = "{i:text_mem_card_formatting}{n}[";
    for (const shownFrame& f : gFrames)
        if (f.text.compare(0, head.size(), head) == 0)
            out.push_back(f.text.substr(head.size(), f.text.size() - head.size() - 1));
    return out;
}

size_t count(const std::string& text) {
    size_t n = 0;
    for (const shownFrame& f : gFrames)
        n += f.text == text;
    return n;
}

const char* const kNoCard = "{i:text_mem_card_no_card}";
const char* const kNoFormat = "{i:text_mem_card_no_format}";
const char* const kRetry = "{i:text_retry}";
const char* const kYanked = "{i:text_mem_card_format_failed_yanked}";
const char* const kDeleting = "{i:text_mem_card_deleting_file}";
const char* const kDeleteFailed = "{i:text_mem_card_delete_failed}";
const char* const kCorrupt = "{i:text_mem_card_corrupt_file}";

enum cardKind { FINE, UNFORMATTED, SMALL, CORRUPT };

// A card of the kind in slot A.
void makeCard(cardKind kind, const std::string& dir) {
    hostCardDesc desc;
    desc.formatted = kind != UNFORMATTED;
    if (kind == SMALL)
        desc.blocks = 5;
    ASSERT_TRUE(hostCardMake(dir.c_str(), false, desc));
    ASSERT_TRUE(hostCardSetSlot(0, dir.c_str()));
    if (kind == CORRUPT) {
        // The three game files without the file's header: each fails the file check.
        static uint8_t work[CARD_WORKAREA_SIZE];
        ASSERT_EQ(CARDProbeEx(0, nullptr, nullptr), 0);
        ASSERT_EQ(CARDMount(0, work, nullptr), 0);
        for (int g = 0; g < 3; g++) {
            CARDFileInfo fi;
            ASSERT_EQ(CARDCreateAsync(0, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g), 16384, &fi,
                                      nullptr),
                      0);
            ASSERT_EQ(CARDGetResultCode(0), 0);
            CARDClose(&fi);
        }
        CARDUnmount(0);
    }
    hostCardForget();
}

// Whether slot A's card mounts as a clean, formatted card.
bool cardIsClean() {
    static uint8_t work[CARD_WORKAREA_SIZE];
    hostCardForget();
    if (CARDProbeEx(0, nullptr, nullptr) != CARD_RESULT_READY)
        return false;
    const int32_t r = CARDMount(0, work, nullptr);
    CARDUnmount(0);
    return r == CARD_RESULT_READY;
}

class zMainMemCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostCardClearFaults();
        hostCardSetSlot(0, nullptr);
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        zMenuStartup();
        xPadInit();
        globals.currentActivePad = 0;
        globals.pad[0] = xPadEnable(0);
        globals.demoType = 0;
        press(0);
        gFrames.clear();
        gAnswer = nullptr;
        zMainMemCardSetFrame(takeFrame);
    }
    void TearDown() override {
        zMainMemCardSetFrame(nullptr);
        gAnswer = nullptr;
        hostPadUseScript(0);
        globals.pad[0] = nullptr;
        xSGShutdown();
        hostCardClearFaults();
        hostCardSetSlot(0, nullptr);
        hostCardSetSlot(1, nullptr);
        hostCardSetWrongDevice(0, false);
    }
};

} // namespace

TEST_F(zMainMemCardTest, AFineCardOrADemoPassesWithoutAFrame) {
    makeCard(FINE, qv27test::scratchDir("bootFine"));
    zMainMemCardSpaceQuery();
    EXPECT_TRUE(gFrames.empty());

    // With "DemoType" set the card is not looked at, even when there is none.
    hostCardSetSlot(0, nullptr);
    globals.demoType = 1;
    zMainMemCardSpaceQuery();
    EXPECT_TRUE(gFrames.empty());
}

TEST_F(zMainMemCardTest, NoCardWaitsForBToFindOneOrAToGoOn) {
    const std::string dir = qv27test::scratchDir("bootNoCard");
    struct row {
        const char* what;
        bool insert; // a card is put in and B finds it; else A goes on
    } rows[] = {{"B finds a card", true}, {"A goes on", false}};
    for (const row& r : rows) {
        hostCardSetSlot(0, nullptr);
        gFrames.clear();
        gAnswer = [&](int frame) {
            if (frame == 5)
                press(HOST_PAD_B); // nothing there yet
            if (frame == 10) {
                if (r.insert) {
                    makeCard(FINE, dir);
                    press(HOST_PAD_B);
                } else {
                    press(HOST_PAD_A);
                }
            }
        };
        zMainMemCardSpaceQuery();
        const std::vector<std::string> expect =
            r.insert ? std::vector<std::string>{kNoCard, kRetry, kNoCard, kRetry, "<no space>"}
                     : std::vector<std::string>{kNoCard, kRetry, kNoCard, "<no space>"};
        EXPECT_EQ(messages(), expect) << r.what;
        // The last frame clears the screen: the no-space screen without its text.
        ASSERT_FALSE(gFrames.empty());
        EXPECT_FALSE(gFrames.back().show) << r.what;
        EXPECT_EQ(gFrames.back().needed, 0) << r.what;
    }
}

TEST_F(zMainMemCardTest, XFormatsAnUnformattedCardWithItsProgressBar) {
    const std::string dir = qv27test::scratchDir("bootFormat");
    makeCard(UNFORMATTED, dir);
    gAnswer = [](int frame) {
        if (frame == 3)
            press(HOST_PAD_X);
    };
    zMainMemCardSpaceQuery();
    EXPECT_EQ(messages().front(), kNoFormat);
    // The capital O runs from the first place to the last as the format's 40,960 bytes go
    // through, and stays on the bar when they are all done.
    const std::vector<std::string> b = bars();
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b.front(), "O" + std::string(7, 'o'));
    EXPECT_EQ(b.back(), std::string(7, 'o') + "O");
    size_t last = 0;
    for (const std::string& bar : b) {
        ASSERT_EQ(bar.size(), 8u) << bar;
        const size_t at = bar.find('O');
        ASSERT_NE(at, std::string::npos) << bar;
        EXPECT_EQ(bar.find('O', at + 1), std::string::npos) << bar;
        EXPECT_GE(at, last) << bar;
        last = at;
    }
    // The card was checked again after the format, found fine, and the check ended.
    EXPECT_FALSE(gFrames.back().show);
    EXPECT_TRUE(cardIsClean());
}

TEST_F(zMainMemCardTest, ACardPulledDuringTheFormatWaitsForB) {
    const std::string dir = qv27test::scratchDir("bootYank");
    makeCard(UNFORMATTED, dir);
    int yankedAt = 0;
    gAnswer = [&](int frame) {
        if (frame == 3)
            press(HOST_PAD_X);
        if (frame == 8)
            hostCardPull(0);
        if (yankedAt == 0 && gFrames.back().text == kYanked)
            yankedAt = frame;
        // X again does nothing while the failure stands.
        if (yankedAt != 0 && frame == yankedAt + 3)
            press(HOST_PAD_X);
        if (yankedAt != 0 && frame == yankedAt + 6) {
            hostCardInsert(0);
            press(HOST_PAD_B);
        }
        if (yankedAt != 0 && frame == yankedAt + 12)
            press(HOST_PAD_A);
    };
    zMainMemCardSpaceQuery();
    ASSERT_NE(yankedAt, 0);
    // The failure stays on the screen until B; no second format starts.
    for (int f = yankedAt; f < yankedAt + 7; f++)
        EXPECT_EQ(gFrames[f - 1].text, kYanked) << f;
    const std::vector<std::string> m = messages();
    const std::vector<std::string> tail(m.end() - 4, m.end());
    EXPECT_EQ(tail, (std::vector<std::string>{kYanked, kRetry, kNoFormat, "<no space>"}));
    // The pulled card kept what it held: still unformatted.
    EXPECT_FALSE(cardIsClean());
}

TEST_F(zMainMemCardTest, APressedDuringTheFormatLetsItFinishFirst) {
    const std::string dir = qv27test::scratchDir("bootFormatA");
    makeCard(UNFORMATTED, dir);
    gAnswer = [](int frame) {
        if (frame == 3)
            press(HOST_PAD_X);
        if (frame == 6)
            press(HOST_PAD_A);
    };
    zMainMemCardSpaceQuery();
    ASSERT_FALSE(bars().empty());
    EXPECT_NE(bars().back(), std::string(7, 'o') + "O"); // left before the bar was full
    EXPECT_TRUE(cardIsClean());
}

TEST_F(zMainMemCardTest, XDeletesEachCorruptFileAndGoesOnPastAFailure) {
    struct row {
        const char* what;
        int failures; // deletions that fail
        std::vector<std::string> said;
    } rows[] = {
        {"all deleted", 0, {kCorrupt, kDeleting, "<no space>"}},
        {"the first fails",
         1,
         {kCorrupt, kDeleting, kDeleteFailed, kDeleting, kCorrupt, "<no space>"}},
    };
    for (const row& r : rows) {
        const std::string dir = qv27test::scratchDir("bootCorrupt");
        makeCard(CORRUPT, dir);
        hostCardClearFaults();
        if (r.failures > 0)
            hostCardFailNext(0, HOST_CARD_OP_DELETE, CARD_RESULT_IOERROR, r.failures);
        gFrames.clear();
        int corruptFrames = 0;
        gAnswer = [&](int frame) {
            if (frame == 3)
                press(HOST_PAD_X);
            // After a failed deletion the card is corrupt still: A goes on.
            if (gFrames.back().text == kCorrupt && ++corruptFrames == 5)
                press(HOST_PAD_A);
        };
        zMainMemCardSpaceQuery();
        EXPECT_EQ(messages(), r.said) << r.what;
        EXPECT_EQ(count(kDeleting), 3u) << r.what;
        EXPECT_EQ(count(kDeleteFailed), size_t(r.failures)) << r.what;
        int32_t a = 0, b = 0, c = 0;
        EXPECT_EQ(zMenuCardCheckStartup(&a, &b, &c), r.failures == 0 ? 1 : 0) << r.what;
    }
}

TEST_F(zMainMemCardTest, NoRoomShowsTheFiguresAndXResetsIntoTheConsolesMenu) {
    makeCard(SMALL, qv27test::scratchDir("bootSmall"));
    const uint32_t resets = hostResetCallCount();
    gAnswer = [](int frame) {
        if (frame == 3)
            press(HOST_PAD_X);
        // Here no console runs: the reset is only recorded, and A ends the check.
        if (frame == 6)
            press(HOST_PAD_A);
    };
    zMainMemCardSpaceQuery();
    ASSERT_GE(gFrames.size(), 2u);
    // Nine blocks are needed for a save (52,224 bytes and the file's header); the card has
    // five, all free, and one file is needed.
    EXPECT_EQ(gFrames.front().text, "");
    EXPECT_TRUE(gFrames.front().show);
    EXPECT_EQ(gFrames.front().needed, 9);
    EXPECT_EQ(gFrames.front().free, 5);
    EXPECT_EQ(gFrames.front().files, 1);
    int32_t needed = 0, available = 0, files = 0;
    zSceneCardCheckStartup_get(&needed, &available, &files);
    EXPECT_EQ(needed, 9);
    EXPECT_EQ(available, 5);
    ASSERT_EQ(hostResetCallCount(), resets + 1);
    EXPECT_EQ(hostLastResetCall().reset, 1);
    EXPECT_EQ(hostLastResetCall().resetCode, 0u);
    EXPECT_TRUE(hostLastResetCall().forceMenu);
}
