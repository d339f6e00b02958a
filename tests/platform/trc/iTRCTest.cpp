// The disc check, the reset button and the ROM-font text box: the drive's states and their
// messages, what a check suspends and resumes and in which order, errors noted by the sound
// kit's and the loading thread's callbacks, what a reset does in each state of the disc, and
// where the text box puts its glyphs.
#include "host/dvd/hostDvd.h"
#include "host/gfx/hostGxDirect.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/trc/iTRC.h"
#include "testKit.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

const std::string kFatal = "An error has occurred. Turn the power off and refer to the Nintendo "
                           "GameCube\x99 Instruction Booklet for further instructions.";
const std::string kNoDisc = "Please insert the 'The Tamblor Drelling Movie' Game Disc.";
const std::string kCover =
    "The Disc Cover is open. If you want to continue the game, please close the Disc Cover.";
const std::string kWrong = "This is not the 'The Tamblor Drelling Movie' Game Disc. Please "
                           "insert the 'The Tamblor Drelling Movie' Game Disc.";
const std::string kRetry = "The Game Disc could not be read. Please read the Nintendo "
                           "GameCube\x99 Instruction Booklet for more information.";
const std::string kTenSpaces = "          ";
const std::string kPleaseWait =
    "Please wait... Checking for the 'The Tamblor Drelling Movie' Game Disc.";

std::vector<std::string> sCalls;
void (*sDuringSuspend)() = nullptr;

void record(const char* what) {
    sCalls.push_back(what);
}

void installHooks() {
    iTRCDisk::SetSndSuspendFunction([] {
        record("mSndSuspend");
        if (sDuringSuspend)
            sDuringSuspend();
    });
    iTRCDisk::SetSndResumeFunction([] { record("mSndResume"); });
    iTRCDisk::SetPadStopRumblingFunction([] { record("mPadStopRumbling"); });
    iTRCDisk::SetMovieSuspendFunction([] { record("mMovieSuspendFunction"); });
    iTRCDisk::SetMovieResumeFunction([] { record("mMovieResumeFunction"); });
    iTRCDisk::SetAsyncLoadSuspendFunction([] { record("mAsyncLoadSuspend"); });
    iTRCDisk::SetAsyncLoadResumeFunction([] { record("mAsyncLoadResume"); });
    iTRCDisk::SetPadUpdateFunction(nullptr);
    iTRCDisk::SetMovieResetCallBack(nullptr);
    ResetButton::SetMovieKillFunction([] { record("movie kill"); });
    ResetButton::SetSndKillFunction([] { record("sound kill"); });
}

// One picture per retrace: whether the output was blanked and how many lit pixels it shows.
struct shownFrame {
    bool black;
    int lit;
};
std::vector<shownFrame> sShown;
bool sWatching = false;

void watchFrames(uint32_t) {
    if (!sWatching)
        return;
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    int lit = 0;
    if (fb && fb->pixels)
        for (size_t i = 0; i < size_t(fb->width) * fb->height; i++)
            lit += fb->pixels[i * 4] > 0 ? 1 : 0;
    sShown.push_back({VIGetBlack(), lit});
}

class iTRCTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit(); // a power-on: the check, the button and the font start over
        hostDvdClearFaults();
        hostDvdOverrideStatus(false, 0, 1);
        hostSetResetButton(HOST_RESET_TEST, false);
        sCalls.clear();
        sDuringSuspend = nullptr;
        installHooks();
        iTRCDisk::Init();
        ASSERT_TRUE(startKit(640, 480));
        VIInit();
        hostAddFrameObserver(watchFrames);
        sShown.clear();
        sWatching = true;
    }
    void TearDown() override {
        sWatching = false;
        hostDvdOverrideStatus(false, 0, 1);
        hostDvdClearFaults();
        hostSetResetButton(HOST_RESET_TEST, false);
        hostGxDirectSetQuadObserver(nullptr);
        OSSetResetCallback(nullptr);
        hostRwReset();
    }
    static void drive(int32_t state, int32_t checkDisk) {
        hostDvdOverrideStatus(true, state, checkDisk);
    }
};

// ---------------------------------------------------------------------------------------
// The drive's states and their messages.

TEST_F(iTRCTest, EachDriveStateSetsItsMessageResultAndRecognisedFlag) {
    enum flag { CLEARED, SET, UNCHANGED };
    struct row {
        int32_t state;
        int32_t checkDisk;
        const std::string* message; // null: unchanged
        int result;
        flag recognised;
    };
    const row rows[] = {
        {-1, 1, &kFatal, -1, UNCHANGED},  {-1, 0, &kFatal, -1, UNCHANGED},
        {0, 1, nullptr, 0, UNCHANGED},    {0, 0, nullptr, 0, UNCHANGED},
        {4, 1, &kNoDisc, 4, CLEARED},     {5, 1, &kCover, 5, CLEARED},
        {6, 1, &kWrong, 6, CLEARED},      {11, 1, &kRetry, 11, CLEARED},
        {11, 0, &kRetry, 11, CLEARED},    {1, 1, &kTenSpaces, 1, SET},
        {3, 1, &kTenSpaces, 3, SET},      {3, 0, &kPleaseWait, 5, CLEARED},
        {1, 0, &kPleaseWait, 5, CLEARED}, {42, 1, &kTenSpaces, 42, SET},
    };
    // Each row from two earlier states: the disc recognised (ten spaces) and not (no disc).
    for (const row& r : rows) {
        for (bool before : {true, false}) {
            drive(before ? 1 : 4, 1);
            iTRCDisk::SetDVDState();
            const std::string earlier = iTRCDisk::GetMessage();
            drive(r.state, r.checkDisk);
            const int result = iTRCDisk::SetDVDState();
            SCOPED_TRACE("state " + std::to_string(r.state) + " disc check " +
                         std::to_string(r.checkDisk) + (before ? ", recognised before" : ""));
            EXPECT_EQ(result, r.result);
            EXPECT_EQ(iTRCDisk::GetMessage(), r.message ? *r.message : earlier);
            const bool want = r.recognised == SET ? true : r.recognised == CLEARED ? false : before;
            EXPECT_EQ(ResetButton::IsDiscIded(), want);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The check.

TEST_F(iTRCTest, AnIdleDriveWithNothingPendingChangesNothing) {
    void (*movieCallback)() = [] { record("movie reset callback"); };
    iTRCDisk::SetMovieResetCallBack(movieCallback);
    OSSetResetCallback(nullptr);
    const uint32_t frames = hostFrameCount();
    for (int32_t state : {0, 1}) {
        drive(state, 1);
        EXPECT_EQ(iTRCDisk::TRCCheck(), 0) << state;
    }
    EXPECT_TRUE(sCalls.empty());
    EXPECT_EQ(hostFrameCount(), frames); // nothing presented
    EXPECT_EQ(gWasDiskError, 0);
    // The movie player's reset callback is the console's again.
    EXPECT_EQ(OSSetResetCallback(nullptr), movieCallback);
}

TEST_F(iTRCTest, ACoverOpenForAWhileSuspendsShowsItsMessageAndResumes) {
    // The drive reports the cover open for ten looks; the tenth finds it idle again.
    hostDvdInjectDriveState(DVD_STATE_COVER_OPEN, 10);
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);
    const std::vector<std::string> order = {
        "mSndSuspend",       "mPadStopRumbling",     "mMovieSuspendFunction",
        "mAsyncLoadSuspend", "mMovieResumeFunction", "mAsyncLoadResume",
        "mSndResume"};
    EXPECT_EQ(sCalls, order);
    EXPECT_EQ(gWasDiskError, 1);                      // the game loop's next frame is then 1/30 s
    EXPECT_EQ(iTRCDisk::GetMessage(), std::string()); // the message lived for the screen only

    // What the screen showed, frame by frame: the message (its first frame blanked) while the
    // cover stayed open, one blanked frame as the screen ends, two black frames shown blanked,
    // and the video on again.
    ASSERT_GE(sShown.size(), 6u);
    int text = 0;
    size_t lastText = 0;
    for (size_t i = 0; i < sShown.size(); i++)
        if (!sShown[i].black && sShown[i].lit > 0) {
            text++;
            lastText = i;
        }
    EXPECT_GE(text, 5);
    ASSERT_EQ(sShown.size(), lastText + 5);
    for (size_t i = lastText + 1; i < lastText + 4; i++)
        EXPECT_TRUE(sShown[i].black) << i;
    EXPECT_FALSE(sShown.back().black);
    EXPECT_EQ(sShown.back().lit, 0); // a black frame, not the message
}

TEST_F(iTRCTest, WithNoRenderModeYetTheScreenBringsTheKitUpForItself) {
    hostRwReset(); // nothing drawn so far
    hostDvdInjectDriveState(DVD_STATE_NO_DISK, 6);
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);
    int text = 0;
    for (const shownFrame& f : sShown)
        text += !f.black && f.lit > 0 ? 1 : 0;
    EXPECT_GE(text, 1);
    EXPECT_NE(RwEngineGetStatus(), rwENGINESTATUSSTARTED); // stopped again afterwards
}

// ---------------------------------------------------------------------------------------
// Errors met off the main thread.

struct fmodThreadRun {
    int32_t priorityAfterCallback = -1;
    int32_t priorityAfterCheck = -1;
    int checkResult = -1;
    int resultWithStatusZero = -1;
    int resultAfterCheckRunning = -1;
    std::vector<std::string> calls;
    uint32_t textFrames = 0;
};
fmodThreadRun sFmod;

TEST_F(iTRCTest, AnErrorOnlyTheSoundKitSawSuspendsAndResumesWithoutText) {
    sFmod = {};
    hostRunResult r = runConsole({"-frames=600"}, [](int, char**) {
        OSInit();
        installHooks();
        startKit(640, 480);
        drive(DVD_STATE_END, 1); // the drive idle
        static OSThread thread;
        static uint8_t stack[4096];
        // The kit's thread reports a drive error: it notes it and gives way.
        OSCreateThread(
            &thread,
            [](void*) -> void* {
                iTRCDisk::FMODCallBack(5);
                sFmod.priorityAfterCallback = OSGetThreadPriority(OSGetCurrentThread());
                return nullptr;
            },
            nullptr, stack + sizeof(stack), sizeof(stack), 10, 0);
        OSResumeThread(&thread);
        OSJoinThread(&thread, nullptr);
        sCalls.clear();
        sShown.clear();
        sFmod.checkResult = iTRCDisk::TRCCheck();
        sFmod.calls = sCalls;
        for (const shownFrame& f : sShown)
            sFmod.textFrames += !f.black && f.lit > 0 ? 1u : 0u;
        sFmod.priorityAfterCheck = OSGetThreadPriority(&thread);
        iTRCDisk::FMODCallBack(0); // status 0 notes nothing
        sFmod.resultWithStatusZero = iTRCDisk::TRCCheck();

        // Noted while a check runs (from one of its hooks): nothing is noted.
        sDuringSuspend = [] { iTRCDisk::FMODCallBack(5); };
        drive(DVD_STATE_COVER_OPEN, 0);
        static int looks = 0;
        looks = 0;
        iTRCDisk::SetPadUpdateFunction([] {
            if (++looks == 3)
                drive(DVD_STATE_END, 1);
        });
        iTRCDisk::TRCCheck();
        sDuringSuspend = nullptr;
        sFmod.resultAfterCheckRunning = iTRCDisk::TRCCheck();
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(sFmod.priorityAfterCallback, 31);
    EXPECT_EQ(sFmod.checkResult, 1);
    const std::vector<std::string> order = {
        "mSndSuspend",       "mPadStopRumbling",     "mMovieSuspendFunction",
        "mAsyncLoadSuspend", "mMovieResumeFunction", "mAsyncLoadResume",
        "mSndResume"};
    EXPECT_EQ(sFmod.calls, order);
    EXPECT_EQ(sFmod.textFrames, 0u);
    EXPECT_EQ(sFmod.priorityAfterCheck, 10); // given back by the check
    EXPECT_EQ(sFmod.resultWithStatusZero, 0);
    EXPECT_EQ(sFmod.resultAfterCheckRunning, 0);
}

TEST_F(iTRCTest, TheLoadingThreadsLatchHoldsUntilTheNextCheck) {
    drive(DVD_STATE_COVER_OPEN, 0);
    EXPECT_TRUE(iTRCDisk::CheckDiskErrorInHigherPriorityThread());
    drive(DVD_STATE_END, 1);
    EXPECT_TRUE(iTRCDisk::CheckDiskErrorInHigherPriorityThread()); // still latched
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);                            // handled by the check
    EXPECT_FALSE(iTRCDisk::CheckDiskErrorInHigherPriorityThread());
    // The sound kit's update-time report latches it too.
    iTRCDisk::FMODUpdateDiskError(5);
    EXPECT_TRUE(iTRCDisk::CheckDiskErrorInHigherPriorityThread());
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);
    EXPECT_FALSE(iTRCDisk::CheckDiskErrorInHigherPriorityThread());
}

int sInnerResult = -1;

TEST_F(iTRCTest, ACheckEnteredAgainOnItsOwnThreadReturnsAtOnce) {
    sInnerResult = -1;
    drive(DVD_STATE_END, 1);
    iTRCDisk::FMODUpdateDiskError(5);
    sDuringSuspend = [] { sInnerResult = iTRCDisk::TRCCheck(); };
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);
    EXPECT_EQ(sInnerResult, 0);
    // The sound kit's update inside its disc-locked code runs the check at once.
    sCalls.clear();
    sDuringSuspend = nullptr;
    iTRCDisk::SetInFModLockingCode(true);
    iTRCDisk::FMODUpdateDiskError(5);
    iTRCDisk::SetInFModLockingCode(false);
    EXPECT_EQ(sCalls.front(), "mSndSuspend");
    EXPECT_EQ(iTRCDisk::TRCCheck(), 0);
}

// ---------------------------------------------------------------------------------------
// The reset button. Here no console runs: OSResetSystem only records the call.

TEST_F(iTRCTest, AResetWhileDisabledDoesNothing) {
    const uint32_t calls = hostResetCallCount();
    ResetButton::DisableReset();
    ResetButton::ResetSystem();
    EXPECT_EQ(hostResetCallCount(), calls);
    EXPECT_TRUE(sCalls.empty());
    ResetButton::EnableReset();
}

TEST_F(iTRCTest, APressWhileDisabledActsAtTheFirstCheckAfterEnablingAndRelease) {
    const uint32_t calls = hostResetCallCount();
    drive(DVD_STATE_END, 1);
    ResetButton::DisableReset(); // a card file is being written
    hostSetResetButton(HOST_RESET_TEST, true);
    iTRCDisk::TRCCheck();
    EXPECT_TRUE(ResetButton::WasResetButtonPressed());
    hostSetResetButton(HOST_RESET_TEST, false);
    iTRCDisk::TRCCheck();
    EXPECT_EQ(hostResetCallCount(), calls);
    ResetButton::EnableReset();
    EXPECT_EQ(hostResetCallCount(), calls); // not until a check looks
    iTRCDisk::TRCCheck();
    ASSERT_EQ(hostResetCallCount(), calls + 1);
    EXPECT_EQ(hostLastResetCall().reset, 0);
}

TEST_F(iTRCTest, AResetRestartsTheGameOnlyWithTheDiscUsable) {
    struct row {
        int32_t state;
        int32_t checkDisk;
        bool recognisedBefore;
        int reset; // the OSResetSystem call: 0 restart, 1 console reset
        bool soundKilled;
    };
    const row rows[] = {
        {DVD_STATE_END, 1, true, 0, true},         {DVD_STATE_BUSY, 1, true, 0, true},
        {DVD_STATE_RETRY, 1, true, 0, true},       {DVD_STATE_COVER_OPEN, 1, true, 1, false},
        {DVD_STATE_WRONG_DISK, 1, true, 1, false}, {DVD_STATE_END, 0, true, 1, false},
        {DVD_STATE_END, 1, false, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("state " + std::to_string(r.state) + " disc check " +
                     std::to_string(r.checkDisk));
        drive(1, r.recognisedBefore ? 1 : 0);
        iTRCDisk::SetDVDState(); // what the checks saw so far
        sCalls.clear();
        drive(r.state, r.checkDisk);
        const uint32_t calls = hostResetCallCount();
        ResetButton::ResetSystem();
        ASSERT_EQ(hostResetCallCount(), calls + 1);
        EXPECT_EQ(hostLastResetCall().reset, r.reset);
        EXPECT_EQ(hostLastResetCall().resetCode, 0u);
        EXPECT_FALSE(hostLastResetCall().forceMenu);
        std::vector<std::string> want = {"movie kill"};
        if (r.soundKilled)
            want.push_back("sound kill");
        EXPECT_EQ(sCalls, want);
        EXPECT_TRUE(VIGetBlack());
    }
}

TEST_F(iTRCTest, TheButtonReleasedDuringAnErrorScreenResetsTheConsole) {
    drive(DVD_STATE_COVER_OPEN, 0);
    hostSetResetButton(HOST_RESET_TEST, true);
    static int looks;
    looks = 0;
    // The player lets go of the button on the cover-open screen; the reset (which here only
    // records) leaves the cover open, and the screen ends once it is closed.
    iTRCDisk::SetPadUpdateFunction([] {
        ++looks;
        if (looks == 2)
            hostSetResetButton(HOST_RESET_TEST, false);
        if (looks == 3)
            drive(DVD_STATE_END, 1);
    });
    const uint32_t calls = hostResetCallCount();
    EXPECT_EQ(iTRCDisk::TRCCheck(), 1);
    ASSERT_GE(hostResetCallCount(), calls + 1);
    EXPECT_EQ(hostLastResetCall().reset, 1);
}

uint32_t sResetCallsBefore = 0;

TEST_F(iTRCTest, AFatalErrorNeverLooksAtTheButton) {
    // Pressed before the error and released on its screen, which stays until the console is
    // switched off.
    sResetCallsBefore = hostResetCallCount();
    hostRunResult r = runConsole({"-frames=40"}, [](int, char**) {
        OSInit();
        installHooks();
        iTRCDisk::Init();
        startKit(640, 480);
        iTRCDisk::SetPadUpdateFunction([] {
            if (hostFrameCount() > 10)
                hostSetResetButton(HOST_RESET_TEST, false);
        });
        hostSetResetButton(HOST_RESET_TEST, true);
        drive(DVD_STATE_END, 1);
        iTRCDisk::TRCCheck();
        drive(DVD_STATE_FATAL_ERROR, 0);
        iTRCDisk::TRCCheck();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(hostResetCallCount(), sResetCallsBefore);
    EXPECT_EQ(iTRCDisk::GetMessage(), kFatal); // on screen for good
}

// ---------------------------------------------------------------------------------------
// The text box.

struct glyphAt {
    int x, y;
    char c;
};
std::vector<glyphAt> sGlyphs;
std::map<std::pair<int, int>, char> sSheetToChar;

void recordQuad(int x0, int y0, int, int, float s0, float t0) {
    auto it = sSheetToChar.find({int(s0 * 4096.0f + 0.5f), int(t0 * 4096.0f + 0.5f)});
    sGlyphs.push_back({x0, y0, it == sSheetToChar.end() ? '\0' : it->second});
}

class iTRCTextBoxTest : public iTRCTest {
  protected:
    void SetUp() override {
        iTRCTest::SetUp();
        sGlyphs.clear();
        sSheetToChar.clear();
        // Which glyph a quad draws, by where its texture coordinates start on the sheet.
        for (int c = 0x21; c <= 0xFF; c++) {
            char ch = char(c);
            int32_t x = 0, y = 0;
            OSGetFontTexture(&ch, nullptr, &x, &y, nullptr);
            sSheetToChar[{int(float(x) / 320.0f * 4096.0f + 0.5f),
                          int(float(y) / 336.0f * 4096.0f + 0.5f)}] = ch;
        }
        hostGxDirectSetQuadObserver(recordQuad);
    }
    static int advance(char c) {
        int32_t w = 0;
        OSGetFontTexture(&c, nullptr, nullptr, nullptr, &w);
        return w;
    }
    // The lines drawn, as their words (a gap in a line between glyphs is a word break).
    static std::vector<std::vector<std::string>> lines() {
        std::vector<std::vector<std::string>> out;
        int lineY = -1, nextX = 0;
        for (const glyphAt& g : sGlyphs) {
            if (g.y != lineY) {
                out.push_back({std::string(1, g.c)});
                lineY = g.y;
            } else if (g.x != nextX) {
                out.back().push_back(std::string(1, g.c));
            } else {
                out.back().back() += g.c;
            }
            nextX = g.x + advance(g.c);
        }
        return out;
    }
    static void checkWrapping(const std::string& text);
    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out(1);
        for (char c : text)
            if (c == ' ')
                out.emplace_back();
            else
                out.back() += c;
        return out;
    }
};

TEST_F(iTRCTextBoxTest, TheDiscMessageWrapsAtWordsOnly) {
    for (const std::string* message : {&kNoDisc, &kCover, &kWrong, &kFatal})
        checkWrapping(*message);
}

void iTRCTextBoxTest::checkWrapping(const std::string& text) {
    SCOPED_TRACE(text);
    sGlyphs.clear();
    ROMFont::DrawTextBox(50, 170, 452, 100, text.c_str());
    ASSERT_FALSE(sGlyphs.empty());
    EXPECT_EQ(sGlyphs.front().x, 50);
    EXPECT_EQ(sGlyphs.front().y, 170);
    const auto drawn = lines();
    ASSERT_GE(drawn.size(), 2u) << "the message did not wrap";
    // Every word whole and in order; the lines one cell below another, inside the box.
    std::vector<std::string> all;
    for (size_t l = 0; l < drawn.size(); l++)
        all.insert(all.end(), drawn[l].begin(), drawn[l].end());
    EXPECT_EQ(all, words(text));
    int y = 170;
    std::vector<int> ys;
    for (const glyphAt& g : sGlyphs)
        if (ys.empty() || ys.back() != g.y)
            ys.push_back(g.y);
    for (size_t l = 0; l < ys.size(); l++)
        EXPECT_EQ(ys[l], y + int(l) * ROMFont::CellHeight());
    for (const glyphAt& g : sGlyphs)
        EXPECT_LE(g.x + advance(g.c), 50 + 452) << g.c;
    // A line breaks only where the next word would not fit.
    for (size_t l = 0; l + 1 < drawn.size(); l++) {
        int width = 0;
        for (const std::string& w : drawn[l])
            for (char c : w)
                width += advance(c);
        width += int(drawn[l].size()) * advance(' ');
        for (char c : drawn[l + 1].front())
            width += advance(c);
        EXPECT_GT(width, 452) << "line " << l;
    }
}

TEST_F(iTRCTextBoxTest, AWordWiderThanTheBoxHasALineOfItsOwn) {
    ROMFont::DrawTextBox(50, 170, 100, 200, "ab WWWWWWWWWWWW cd");
    const auto drawn = lines();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], std::vector<std::string>{"ab"});
    EXPECT_EQ(drawn[1], std::vector<std::string>{"WWWWWWWWWWWW"});
    EXPECT_EQ(drawn[2], std::vector<std::string>{"cd"});
}

TEST_F(iTRCTextBoxTest, ABoxLowerThanACellStillDrawsItsFirstLine) {
    ROMFont::DrawTextBox(50, 170, 452, 10, kCover.c_str());
    const auto drawn = lines();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(sGlyphs.front().y, 170);
    EXPECT_EQ(drawn[0].front(), "The");
    EXPECT_GE(drawn[0].size(), 4u);
    for (const glyphAt& g : sGlyphs)
        EXPECT_LT(g.y, 170 + 2 * ROMFont::CellHeight());
}

TEST_F(iTRCTextBoxTest, TheFirstFrameAfterPowerOnIsBlanked) {
    ROMFont::DrawTextBox(50, 170, 452, 100, kCover.c_str());
    ROMFont::DrawTextBox(50, 170, 452, 100, kCover.c_str());
    ASSERT_EQ(sShown.size(), 2u);
    EXPECT_TRUE(sShown[0].black);
    EXPECT_FALSE(sShown[1].black);
    EXPECT_GT(sShown[1].lit, 0);
    // Lit pixels lie in the box only.
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    ASSERT_NE(fb, nullptr);
    for (uint32_t y = 0; y < fb->height; y++)
        for (uint32_t x = 0; x < fb->width; x++)
            if (fb->pixels[(size_t(y) * fb->width + x) * 4] > 0) {
                ASSERT_GE(x, 50u);
                ASSERT_LT(x, 50u + 452u);
                ASSERT_GE(y, 170u);
                ASSERT_LT(y, 170u + 100u);
            }
    ROMFont::DrawTextBox(50, 170, 452, 100, nullptr); // nothing for no text
    EXPECT_EQ(sShown.size(), 2u);
}

} // namespace
