/*
 * Tests the movie texture. SetUp writes a 20x12 movie of 14 frames with no sound into a pack file,
 * with 100 filler bytes before it and 60 after, and installs a hook that reports that pack, offset
 * and size, so iFMVOpen reads the movie at that location. A frame is recognised by the red value
 * of its top-left pixel. run() moves the host clock on by one movie frame between calls, to show
 * which frame xFMVGetTexture returns each time. The tests cover texture size, looping, stopping at
 * the end frame, and failed opens that leave no decoder open.
 */
#include "core/fmv/xFMV.h"
#include "core/pack/xPkrSvc.h"
#include "host/dvd/hostDvd.h"
#include "host/fmv/hostFmv.h"
#include "host/os/hostOS.h"
#include "platform/fmv/iFMV.h"
#include "testKit.h"
#include "testUtil.h"
#include "tools/lib/fmvWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qv27test;

namespace {

// Read by the location hook; AFailedOpenLeavesNothingBehind changes them, and SetUp sets them
// again for each test.
std::string sPack;
uint32_t sOffset = 0, sSize = 0;

// Ignores the TOC entry and always reports the movie placed by SetUp.
bool location(const PKRAssetTOCInfo&, const char** pack, uint32_t* offset, uint32_t* size) {
    *pack = sPack.c_str();
    *offset = sOffset;
    *size = sSize;
    return true;
}

class xFMVTextureTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        if (!hostFmvAvailable())
            GTEST_SKIP() << "built without FFmpeg";
        ASSERT_TRUE(startKit(64, 48));
        dir = scratchDir("fmvtex");
        // Points the data directory at the scratch folder, so the pack path below resolves inside
        // it.
        std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
        DVDInit();
        iFMVHooks h{};
        h.assetLocation = location;
        iFMVSetHooks(h);
        // A pack with 100 bytes before the movie and some after.
        fmvMovieLayout s;
        s.width = 20;
        s.height = 12;
        s.frames = 14;
        s.soundTracks = 0;
        std::vector<uint8_t> movie;
        std::string error;
        ASSERT_TRUE(fmvWrite(s, movie, error)) << error;
        std::string pack(100, 'p');
        pack.append(movie.begin(), movie.end());
        pack.append(60, 'q');
        writeFile(dir + "/TX/TX01.VJP", pack);
        sPack = "TX\\TX01.VJP";
        sOffset = 100;
        sSize = uint32_t(movie.size());
    }
    void TearDown() override {
        iFMVSetHooks({});
        hostResetOptions();
        DVDInit();
    }

    // The writer's frame the texture shows (from its top-left pixel).
    static int frameOf(RwTexture* t) {
        RwRaster* r = RwTextureGetRaster(t);
        uint8_t* px = RwRasterLock(r, 0, rwRASTERLOCKREAD);
        const int red = px[0];
        RwRasterUnlock(r);
        // Only the first 32 frame numbers are tried; -1 means no match.
        for (int f = 0; f < 32; f++)
            if (fmvNumberedRed(uint32_t(f)) == red)
                return f;
        return -1;
    }
    // The frames the texture shows over `calls` calls, a movie frame's time apart.
    static std::vector<int> run(MOVIE* m, int calls, bool loop, uint32_t start, uint32_t end) {
        std::vector<int> out;
        for (int i = 0; i < calls; i++) {
            RwTexture* t = xFMVGetTexture(m, loop, 0, start, end, 0);
            out.push_back(frameOf(t));
            // Advances by HOST_BUS_CLOCK / 4 divided by 30 ticks, plus one so that truncation
            // cannot leave the clock just short of the next frame.
            hostClockAdvanceTo(hostClockNow() + OSTime(HOST_BUS_CLOCK / 4) / 30 + 1);
        }
        return out;
    }
};

} // namespace

TEST_F(xFMVTextureTest, OpensIntoAPowerOfTwoTexture) {
    PKRAssetTOCInfo info{};
    MOVIE* m = iFMVOpen(info);
    ASSERT_NE(m, nullptr);
    RwRaster* r = RwTextureGetRaster(m->texture);
    // 20 rounds up to 32 and 12 up to 16.
    EXPECT_EQ(RwRasterGetWidth(r), 32);
    EXPECT_EQ(RwRasterGetHeight(r), 16);
    EXPECT_EQ(m->position, 100u);
    iFMVClose(m);
    // iFMVClose clears the caller's pointer.
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(hostFmvOpenCount(), 0);
}

TEST_F(xFMVTextureTest, LoopingFromFrameTenReturnsToTenAfterTheEndFrame) {
    PKRAssetTOCInfo info{};
    MOVIE* m = iFMVOpen(info);
    ASSERT_NE(m, nullptr);
    // Start 10 and end 12 show frames 10 and 11 only, then jump back to 10.
    EXPECT_EQ(run(m, 6, true, 10, 12), (std::vector<int>{10, 11, 10, 11, 10, 11}));
    iFMVClose(m);
}

TEST_F(xFMVTextureTest, LoopingFromFrameZeroOnlyAdvances) {
    PKRAssetTOCInfo info{};
    MOVIE* m = iFMVOpen(info);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(run(m, 5, true, 0, 3), (std::vector<int>{0, 1, 2, 3, 4}));
    iFMVClose(m);
    // End frame 0 is the frame count: the kit wraps to the first frame after the last.
    m = iFMVOpen(info);
    ASSERT_NE(m, nullptr);
    std::vector<int> all = run(m, 16, true, 0, 0);
    EXPECT_EQ(all[13], 13);
    EXPECT_EQ(all[14], 0);
    iFMVClose(m);
}

TEST_F(xFMVTextureTest, WithoutLoopTheMovieStopsAtTheEndFrame) {
    PKRAssetTOCInfo info{};
    MOVIE* m = iFMVOpen(info);
    ASSERT_NE(m, nullptr);
    // With end frame 3 the texture stops advancing and keeps showing frame 2.
    EXPECT_EQ(run(m, 5, false, 0, 3), (std::vector<int>{0, 1, 2, 2, 2}));
    iFMVClose(m);
}

TEST_F(xFMVTextureTest, AFailedOpenLeavesNothingBehind) {
    PKRAssetTOCInfo info{};
    sOffset = 10; // not where the movie starts
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(iFMVOpen(info), nullptr);
    sOffset = 100;
    sSize = 1u << 30; // past the end of the pack
    EXPECT_EQ(iFMVOpen(info), nullptr);
    sPack = "TX\\NONE.VJP";
    EXPECT_EQ(iFMVOpen(info), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostFmvOpenCount(), 0);
    // A null movie yields no texture.
    EXPECT_EQ(xFMVGetTexture(nullptr, 1, 0, 0, 0, 0), nullptr);
}
