/*
 * Tests the movie player's interface on movies the tools' writer builds in memory. Frames are
 * fetched by number and wrap after the last. Frames fall due on the host clock. Sound tracks are
 * picked by number, copies are clipped to the buffer, damaged input and ranges of a disc file are
 * handled, and the demo logo movie is matched against a golden picture. numbered writes movies
 * whose frames differ in the red of their pixels, as fmvNumberedRed gives them, and redOf reads
 * that red back. An ARQ test checks copies to and from the auxiliary memory.
 */
#include "host/dvd/hostDvd.h"
#include "host/fmv/hostARQ.h"
#include "host/fmv/hostFmv.h"
#include "host/fmv/hostFmvLibs.h"
#include "host/os/hostOS.h"
#include "testGolden.h"
#include "testUtil.h"
#include "tools/lib/fmvWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace qv27test;

namespace {

// Defaults are 32 by 24 pixels with one track; the sound is a square wave, +0.25 for samples 0 to
// 31 of every 64 and -0.25 for 32 to 63.
std::vector<uint8_t> numbered(uint32_t frames, int tracks = 1, uint32_t w = 32, uint32_t h = 24) {
    fmvMovieLayout s;
    s.width = w;
    s.height = h;
    s.frames = frames;
    s.soundTracks = tracks;
    s.sound = [](int, uint32_t i, int) { return (i % 64) < 32 ? 0.25f : -0.25f; };
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fmvWrite(s, bytes, error)) << error;
    return bytes;
}

// The red value of the picture's top-left pixel after decoding the current frame.
int redOf(HBINK b) {
    // Four bytes per pixel with a pitch of Width * 4; a failed copy gives -1, which matches no
    // frame's red.
    std::vector<uint8_t> px(size_t(b->Width) * b->Height * 4);
    if (!BinkCopyToBuffer(b, px.data(), int32_t(b->Width * 4), b->Height, 0, 0, BINK_SURFACE32))
        return -1;
    return px[0];
}

class hostFmvTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!hostFmvAvailable())
            GTEST_SKIP() << "built without FFmpeg";
    }
};

} // namespace

TEST_F(hostFmvTest, FramesAreTakenByNumber) {
    std::vector<uint8_t> bytes = numbered(12);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "numbered");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Frames, 12u);
    EXPECT_EQ(b->Width, 32u);
    EXPECT_EQ(b->Height, 24u);
    EXPECT_EQ(b->FrameRate / b->FrameRateDiv, 30u);
    // Forward, then back and forth: frame n shows picture n - 1 of the writer.
    for (uint32_t n : {1u, 2u, 7u, 3u, 12u, 1u}) {
        // Seeking back and forth checks that each frame is decoded by its number and not by the
        // order of the calls.
        BinkGoto(b, n, 0);
        ASSERT_TRUE(BinkDoFrame(b));
        EXPECT_EQ(redOf(b), fmvNumberedRed(n - 1)) << "frame " << n;
    }
    BinkClose(b);
    EXPECT_EQ(hostFmvOpenCount(), 0);
}

TEST_F(hostFmvTest, NextFrameWrapsAfterTheLast) {
    std::vector<uint8_t> bytes = numbered(3);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "wrap");
    ASSERT_NE(b, nullptr);
    BinkNextFrame(b);
    BinkNextFrame(b);
    // With three frames, two steps from frame 1 reach 3 and the third step wraps to 1.
    EXPECT_EQ(b->FrameNum, 3u);
    BinkNextFrame(b);
    EXPECT_EQ(b->FrameNum, 1u);
    BinkClose(b);
}

TEST_F(hostFmvTest, FramesFallDueOnTheClockOnly) {
    std::vector<uint8_t> bytes = numbered(4);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "due");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(BinkWait(b)); // the first frame is due at once
    BinkDoFrame(b);
    BinkNextFrame(b);
    EXPECT_TRUE(BinkWait(b)); // the second one a thirtieth of a second later
    // OS ticks run at a quarter of the bus clock, so this moves the clock one thirtieth of a
    // second plus one tick, just past the second frame's due time.
    hostClockAdvanceTo(hostClockNow() + OSTime(HOST_BUS_CLOCK / 4) / 30 + 1);
    EXPECT_FALSE(BinkWait(b));
    // While paused, a due frame still reports that it must wait.
    BinkPause(b, 1);
    EXPECT_TRUE(BinkWait(b));
    BinkPause(b, 0);
    EXPECT_FALSE(BinkWait(b));
    BinkClose(b);
}

TEST_F(hostFmvTest, SoundTracksAreChosenByNumber) {
    std::vector<uint8_t> two = numbered(2, 2);
    const uint32_t second = 1, third = 2;
    // Track numbers count from 0, so 1 picks the second track, which is used only when
    // BINK_SNDTRACK is passed.
    BinkSetSoundTrack(1, &second);
    HBINK b = BinkOpenMemory(two.data(), two.size(), BINK_SNDTRACK, "two tracks");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->NumTracks, 1u);
    BinkClose(b);
    BinkSetSoundTrack(1, &third);
    b = BinkOpenMemory(two.data(), two.size(), BINK_SNDTRACK, "two tracks");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->NumTracks, 0u); // no third track: the player opens again for the first
    BinkClose(b);
    b = BinkOpenMemory(two.data(), two.size(), 0, "two tracks");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->NumTracks, 1u);
    BinkClose(b);
}

TEST_F(hostFmvTest, CopiesAreClippedToTheBuffer) {
    std::vector<uint8_t> bytes = numbered(1);
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "clip");
    ASSERT_NE(b, nullptr);
    // 40 by 30 pixels filled with 7. The 32 by 24 frame placed at (20, 20) fits only 20 columns
    // and 10 rows.
    std::vector<uint8_t> small(40 * 30 * 4, 7);
    EXPECT_FALSE(BinkCopyToBuffer(b, small.data(), 40 * 4, 30, 0, 0, BINK_SURFACE32))
        << "nothing decoded yet";
    ASSERT_TRUE(BinkDoFrame(b));
    // Written at (20, 20): 20 x 10 pixels land, the rest of the buffer is untouched.
    EXPECT_TRUE(BinkCopyToBuffer(b, small.data(), 40 * 4, 30, 20, 20, BINK_SURFACE32));
    // The byte offset is (row * 40 + column) * 4. Pixel (39, 29) is inside the copy, while (39,
    // 19) lies above it and (19, 29) lies left of it.
    EXPECT_EQ(small[(size_t(29) * 40 + 39) * 4], fmvNumberedRed(0));
    EXPECT_EQ(small[(size_t(19) * 40 + 39) * 4], 7);
    EXPECT_EQ(small[(size_t(29) * 40 + 19) * 4], 7);
    BinkClose(b);
}

// Damaged movies: each either fails to open with one line, or plays the frames it holds;
// nothing is read outside its bytes (the sanitizers watch).
TEST_F(hostFmvTest, DamagedMoviesFailOrPlayWhatTheyHold) {
    const std::vector<uint8_t> good = numbered(8);
    std::vector<std::vector<uint8_t>> bad;
    // Five truncated copies, from nothing to five bytes short, and three copies with bits flipped
    // at different spacings.
    for (size_t keep : {size_t(0), size_t(3), size_t(40), good.size() / 3, good.size() - 5})
        bad.push_back(fmvTruncate(good, keep));
    for (size_t step : {size_t(97), size_t(389), size_t(1021)})
        bad.push_back(fmvFlipBits(good, 60, step, 0x5A));
    int opened = 0;
    for (const std::vector<uint8_t>& v : bad) {
        HBINK b = BinkOpenMemory(v.data(), v.size(), 0, "damaged");
        if (!b)
            continue;
        opened++;
        for (uint32_t n = 1; n <= b->Frames; n++) {
            BinkGoto(b, n, 0);
            BinkDoFrame(b);
        }
        BinkClose(b);
    }
    // At least one damaged movie must open, so that playing every frame of a damaged movie is
    // exercised.
    EXPECT_GT(opened, 0);
    EXPECT_EQ(hostFmvOpenCount(), 0);
}

TEST_F(hostFmvTest, NotAMovieSaysWhyOnOneLine) {
    const std::string text = "QV27 is not a movie";
    ::testing::internal::CaptureStderr();
    HBINK b = BinkOpenMemory(text.data(), text.size(), 0, "FMV/words.BIK");
    // The second failure of the same name prints nothing more.
    HBINK again = BinkOpenMemory(text.data(), text.size(), 0, "FMV/words.BIK");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(again, nullptr);
    EXPECT_NE(err.find("FMV/words.BIK"), std::string::npos);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(hostFmvTest, RangesOfAFileStayInsideIt) {
    const std::string dir = scratchDir("fmv_range");
    std::vector<uint8_t> movie = numbered(2);
    // The movie sits at byte 100 of the pack, with 50 bytes after it. Asking for the whole pack's
    // length from byte 100 runs 100 bytes past the end, which is refused with a message.
    std::string pack(100, 'x');
    pack.append(movie.begin(), movie.end());
    pack.append(50, 'y');
    writeFile(dir + "/PACK.VJP", pack);
    std::snprintf(hostEditOptions().dataDir, sizeof(hostOptions::dataDir), "%s", dir.c_str());
    DVDInit();
    DVDFileInfo f{};
    ASSERT_TRUE(DVDOpen("PACK.VJP", &f));
    HBINK b = BinkOpenFileRange(&f, 100, uint32_t(movie.size()), BINK_FILEHANDLE, "PACK.VJP");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Frames, 2u);
    BinkClose(b);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(BinkOpenFileRange(&f, 100, uint32_t(pack.size()), 0, "PACK.VJP"), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("outside"), std::string::npos);
    DVDClose(&f);
    // The options and the drive are reset, so later tests do not see this data directory.
    hostResetOptions();
    DVDInit();
}

TEST(hostARQTest, CopiesBothWaysAndCallsBack) {
    static int calls = 0;
    calls = 0;
    uint8_t main[64];
    for (int i = 0; i < 64; i++)
        main[i] = uint8_t(i);
    ARQRequest r{};
    // The copy and its callback both finish before ARQPostRequest returns, so calls is 1 at once.
    ASSERT_TRUE(ARQPostRequest(&r, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, main, 0x100000, 64,
                               [](ARQRequest*) { calls++; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(hostARQBytes(0x100000, 64)[63], 63);
    std::fill(main, main + 64, 0);
    ASSERT_TRUE(ARQPostRequest(&r, 0, ARQ_TYPE_ARAM_TO_MRAM, ARQ_PRIORITY_HIGH, main, 0x100000, 64,
                               nullptr));
    EXPECT_EQ(main[17], 17);
    // The copy would end 32 bytes past HOST_AR_SIZE, so it is refused and its callback never runs.
    EXPECT_FALSE(ARQPostRequest(&r, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, main,
                                HOST_AR_SIZE - 32, 64, [](ARQRequest*) { calls++; }));
    EXPECT_EQ(calls, 1);
}

// The demo's logo movie, as the tools write it: a second at 30 frames a second with a
// sound track; frame 20 (the sun on its way in, the bar two thirds grown) is kept as a
// golden picture.
TEST_F(hostFmvTest, TheDemoLogoMovieShowsItsPicture) {
    const std::string path = std::string(QV27_DEMO_DIR) + "/FMV/LogoWemG.BIK";
    const std::string bytes = readFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "FMV/LogoWemG.BIK");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Frames, 30u);
    EXPECT_EQ(b->Width, 160u);
    EXPECT_EQ(b->Height, 120u);
    EXPECT_EQ(b->NumTracks, 1u);
    // Frame numbers count from 1, so frame 21 shows the writer's picture 20, the golden one.
    BinkGoto(b, 21, 0);
    ASSERT_TRUE(BinkDoFrame(b));
    std::vector<uint8_t> px(160 * 120 * 4);
    ASSERT_TRUE(BinkCopyToBuffer(b, px.data(), 160 * 4, 120, 0, 0, BINK_SURFACEYUY2));
    BinkClose(b);
    expectGoldenPicture("demo_logo_movie_frame20", px, 160, 120);
}

// Once the last movie closes, the pages the decoders read are given back to the system; the
// next movie reads them in again and plays the same pictures (the golden frame each time).
TEST_F(hostFmvTest, AMovieAfterTheLastClosedPlaysTheSamePicture) {
    const std::string path = std::string(QV27_DEMO_DIR) + "/FMV/LogoWemG.BIK";
    const std::string bytes = readFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    // The second round opens after the last movie has closed, so the decoders read their pages in
    // again before decoding.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "FMV/LogoWemG.BIK");
        ASSERT_NE(b, nullptr);
        BinkGoto(b, 21, 0);
        ASSERT_TRUE(BinkDoFrame(b));
        std::vector<uint8_t> px(160 * 120 * 4);
        ASSERT_TRUE(BinkCopyToBuffer(b, px.data(), 160 * 4, 120, 0, 0, BINK_SURFACEYUY2));
        BinkClose(b);
        EXPECT_EQ(hostFmvLibsHolds(), 0); // the last movie closed: the pages went back
        expectGoldenPicture("demo_logo_movie_frame20", px, 160, 120);
    }
}
