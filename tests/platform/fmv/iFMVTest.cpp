#include "host/dvd/hostDvd.h"
#include "host/fmv/hostFmv.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/aram/iARAMTmp.h"
#include "platform/fmv/iFMV.h"
#include "platform/system/iSystem.h"
#include "testKit.h"
#include "testUtil.h"
#include "tools/lib/fmvWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

constexpr uint32_t FB_W = 64, FB_H = 48;
constexpr uint32_t ANIM = 0x414E494D;

// What the pads do: the buttons pressed on each pad, and a step run at each skip check.
uint32_t sPressed[4];
int sActivePad = 0;
int sTrcPadState = 2;
int sLanguage = 0;
int sGameMode = 0;
int sPadReads = 0;
int sModeAsks = 0;
void (*sOnPadRead)(int read) = nullptr;

// One record per retrace while a movie plays: the red at the middle of the shown picture,
// the top-left pixel's red, and whether the output was blanked.
struct shown {
    int centre;
    int corner;
    bool black;
};
std::vector<shown> sShown;
bool sWatching = false;

void watch(uint32_t) {
    if (!sWatching)
        return;
    const VIFrameBuffer* fb = hostVideoShownFrameBuffer();
    if (!fb || fb->width == 0) {
        sShown.push_back({-1, -1, VIGetBlack()});
        return;
    }
    const uint8_t* mid = fb->pixels + (size_t(fb->height / 2) * fb->width + fb->width / 2) * 4;
    sShown.push_back({mid[0], fb->pixels[0], VIGetBlack()});
}

// Fake animation assets for the parking that a movie in game mode does.
alignas(32) uint8_t sAnim[4096];
int animCount(uint32_t type) {
    return type == ANIM ? 1 : 0;
}
bool animAsset(uint32_t, int index, void** data, uint32_t* size) {
    if (index != 0)
        return false;
    *data = sAnim;
    *size = sizeof(sAnim);
    return true;
}

iFMVHooks testHooks() {
    iFMVHooks h{};
    h.padRead = [](int) {
        sPadReads++;
        if (sOnPadRead)
            sOnPadRead(sPadReads);
    };
    h.padPressed = [](int port) { return port >= 0 && port < 4 ? sPressed[port] : 0u; };
    h.activePad = [] { return sActivePad; };
    h.trcPadState = [] { return sTrcPadState; };
    h.localization = [] { return sLanguage; };
    h.gameMode = [] {
        sModeAsks++;
        return sGameMode;
    };
    return h;
}

std::vector<uint8_t> movieBytes(uint32_t w, uint32_t h, uint32_t frames, int tracks = 1) {
    fmvMovieLayout s;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.soundTracks = tracks;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fmvWrite(s, bytes, error)) << error;
    return bytes;
}

class iFMVTest : public ::testing::Test {
  protected:
    std::string dir;
    uint32_t oldW = 0, oldH = 0;

    void SetUp() override {
        if (!hostFmvAvailable())
            GTEST_SKIP() << "built without FFmpeg";
        static bool added = false;
        if (!added) {
            VIInit(); // the video output follows the retraces from here on
            hostAddFrameObserver(watch);
            added = true;
        }
        ASSERT_TRUE(startKit(FB_W, FB_H));
        oldW = FB_XRES;
        oldH = FB_YRES;
        FB_XRES = FB_W;
        FB_YRES = FB_H;
        dir = scratchDir("fmv");
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        std::fill(sPressed, sPressed + 4, 0u);
        sActivePad = 0;
        sTrcPadState = 2;
        sLanguage = 0;
        sGameMode = 0;
        sPadReads = 0;
        sModeAsks = 0;
        sOnPadRead = nullptr;
        sShown.clear();
        iFMVSetHooks(testHooks());
        iARAMTmpSetAssets({animCount, animAsset});
        for (int i = 0; i < ARAM_SLOT_COUNT; i++)
            AramMgr[i] = iARAMSlot{0xD00000u + uint32_t(i) * 0x18000u, 0x18000u, 0};
    }
    void TearDown() override {
        sWatching = false;
        iFMVSetHooks({});
        iARAMTmpSetAssets({});
        FB_XRES = oldW;
        FB_YRES = oldH;
        hostResetOptions();
        DVDInit();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        writeFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
    }
    uint32_t play(const char* name, bool skippable = true, bool activePadOnly = false) {
        sShown.clear();
        VISetBlack(false);
        sWatching = true;
        const uint32_t r = iFMVPlay(name, 0x10001, 0.0f, 0, skippable, activePadOnly);
        sWatching = false;
        return r;
    }
    // The writer's frames that were on screen, in order, each once.
    static std::vector<int> framesShown() {
        std::vector<int> out;
        for (const shown& s : sShown) {
            if (s.black || s.centre < 0 || s.corner != 0)
                continue;
            int frame = -1;
            for (int f = 0; f < 32; f++)
                if (fmvNumberedRed(uint32_t(f)) == s.centre)
                    frame = f;
            if (frame >= 0 && (out.empty() || out.back() != frame))
                out.push_back(frame);
        }
        return out;
    }
};

} // namespace

TEST_F(iFMVTest, PlaysEveryFrameCentredAndAnswersZero) {
    put("FMV/FOUR.BIK", movieBytes(32, 24, 4));
    EXPECT_EQ(play("FMV\\four"), 0u);
    EXPECT_EQ(framesShown(), (std::vector<int>{0, 1, 2, 3}));
    // Centred: the top-left corner of the screen stays black (checked in framesShown), the
    // movie covers (16, 12) to (47, 35).
    EXPECT_EQ(hostFmvOpenCount(), 0);
    EXPECT_EQ(hBinkCurrMovie, nullptr);
}

TEST_F(iFMVTest, AMovieTheDiscDoesNotHaveIsNotPlayed) {
    EXPECT_EQ(play("FMV\\LogoZVN"), 1u);
    EXPECT_EQ(sModeAsks, 0); // no open was tried
}

TEST_F(iFMVTest, ASkipWithinTheFirstTicksIsIgnoredALaterOneEndsTheMovie) {
    put("FMV/TEN.BIK", movieBytes(32, 24, 10));
    sPressed[0] = 0x10000; // A held from the start
    EXPECT_EQ(play("FMV\\TEN"), 0u);
    // The first frame came before the skip time; the press ended the movie at the second.
    EXPECT_EQ(framesShown(), (std::vector<int>{0}));
    EXPECT_EQ(sPadReads, 1);
}

TEST_F(iFMVTest, ButtonsOutsideTheSkipSetDoNotSkip) {
    put("FMV/TEN.BIK", movieBytes(32, 24, 6));
    sPressed[0] = 0x40000; // Y
    EXPECT_EQ(play("FMV\\TEN"), 0u);
    EXPECT_EQ(framesShown().size(), 6u);
    // Not skippable: the pads are not even read.
    sPressed[0] = 0x10000;
    sPadReads = 0;
    EXPECT_EQ(play("FMV\\TEN", false), 0u);
    EXPECT_EQ(framesShown().size(), 6u);
    EXPECT_EQ(sPadReads, 0);
}

TEST_F(iFMVTest, WithActivePadOnlyOtherPadsCannotSkip) {
    put("FMV/TEN.BIK", movieBytes(32, 24, 6));
    sActivePad = 1;
    sPressed[0] = 0x10000;
    EXPECT_EQ(play("FMV\\TEN", true, true), 0u);
    EXPECT_EQ(framesShown().size(), 6u) << "pad 0 is not the active pad";
    EXPECT_EQ(play("FMV\\TEN", true, false), 0u);
    EXPECT_EQ(framesShown().size(), 1u) << "any pad up to the active one skips";
    // The active pad skips only while the disc-check module has it enabled.
    sPressed[0] = 0;
    sPressed[1] = 0x1;
    sTrcPadState = 1;
    EXPECT_EQ(play("FMV\\TEN", true, true), 0u);
    EXPECT_EQ(framesShown().size(), 6u);
    sTrcPadState = 2;
    EXPECT_EQ(play("FMV\\TEN", true, true), 0u);
    EXPECT_EQ(framesShown().size(), 1u);
}

TEST_F(iFMVTest, AfterAResumeTheOutputStaysBlackForTwoPasses) {
    put("FMV/TEN.BIK", movieBytes(32, 24, 10));
    sOnPadRead = [](int read) {
        if (read == 3) {
            iFMVSuspend();
            iFMVResume();
        }
    };
    EXPECT_EQ(play("FMV\\TEN"), 0u);
    // Retraces with the output blanked while the movie ran: exactly the two passes.
    size_t first = sShown.size(), last = 0, count = 0;
    for (size_t i = 0; i + 1 < sShown.size(); i++)
        if (sShown[i].black) {
            first = std::min(first, i);
            last = i;
            count++;
        }
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(last, first + 1);
    EXPECT_FALSE(sShown[last + 1].black);
    EXPECT_EQ(sBlackCounter, 0);
}

TEST_F(iFMVTest, AFileThatNeverOpensIsTriedAHundredTimesAndRestoresParkedMemory) {
    put("FMV/BAD.BIK", std::vector<uint8_t>(300, 0x42));
    sGameMode = 12; // in a game: the animation assets are parked for the movie
    for (size_t i = 0; i < sizeof(sAnim); i++)
        sAnim[i] = uint8_t(i * 13);
    const std::vector<uint8_t> before(sAnim, sAnim + sizeof(sAnim));
    const OSTime start = OSGetTime();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(play("FMV\\BAD"), 1u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(OSGetTime() - start, 200);
    EXPECT_EQ(sModeAsks, 100); // one question per attempt
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("FMV/BAD.BIK"), std::string::npos);
    EXPECT_FALSE(sARAMtmp);
    EXPECT_EQ(numBlocks, 0);
    EXPECT_EQ(std::vector<uint8_t>(sAnim, sAnim + sizeof(sAnim)), before);
}

TEST_F(iFMVTest, AMovieLargerThanTheFrameBufferIsNotPlayed) {
    struct row {
        uint32_t w, h, result;
    } rows[] = {{66, 24, 1}, {32, 50, 1}, {62, 46, 0}, {64, 48, 0}};
    sGameMode = 12;
    for (const row& r : rows) {
        put("FMV/BIG.BIK", movieBytes(r.w, r.h, 2));
        std::memset(sAnim, 0x33, sizeof(sAnim));
        EXPECT_EQ(play("FMV\\BIG"), r.result) << r.w << " x " << r.h;
        EXPECT_EQ(hostFmvOpenCount(), 0);
        EXPECT_FALSE(sARAMtmp);
        EXPECT_EQ(numBlocks, 0);
        EXPECT_EQ(sAnim[100], 0x33); // the loans are overwritten with what was parked
    }
}

TEST_F(iFMVTest, AMovieWithoutTheLanguageTrackPlaysItsFirst) {
    put("FMV/ONE.BIK", movieBytes(32, 24, 3, 1));
    sLanguage = 3;
    static uint32_t tracks = 99;
    sOnPadRead = [](int) { tracks = hBinkCurrMovie ? hBinkCurrMovie->NumTracks : 99; };
    EXPECT_EQ(play("FMV\\ONE"), 0u);
    EXPECT_EQ(tracks, 1u);
    EXPECT_EQ(framesShown().size(), 3u);
}
