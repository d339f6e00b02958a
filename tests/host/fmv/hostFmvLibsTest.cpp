/*
 * Tests the count of holds on the decoding libraries that movies load. Each open movie adds a
 * hold, closing the last movie unloads the libraries, and a failed open gives its hold back. While
 * the libraries are pretended missing, one stderr line names them and no movie opens. smallMovie
 * writes a silent 16 by 16 movie of two frames with the tools' writer. The fixture skips when
 * FFmpeg was not built in.
 */
#include "host/fmv/hostFmv.h"
#include "host/fmv/hostFmvLibs.h"
#include "tools/lib/fmvWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> smallMovie() {
    fmvMovieLayout s;
    s.width = 16;
    s.height = 16;
    s.frames = 2;
    s.soundTracks = 0;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fmvWrite(s, bytes, error)) << error;
    return bytes;
}

class hostFmvLibsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!hostFmvAvailable())
            GTEST_SKIP() << "built without FFmpeg";
    }
    // The pretence is switched off even when a test stops early, so later tests find the
    // libraries.
    void TearDown() override { hostFmvLibsPretendMissing(false); }
};

} // namespace

TEST_F(hostFmvLibsTest, HeldWhileAMovieIsOpenAndUnloadedAfterTheLast) {
    const std::vector<uint8_t> bytes = smallMovie();
    EXPECT_EQ(hostFmvLibsHolds(), 0); // asking whether movies play takes no hold
    HBINK a = BinkOpenMemory(bytes.data(), bytes.size(), 0, "a");
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(hostFmvLibsLoaded());
    EXPECT_EQ(hostFmvLibsHolds(), 2);
    BinkClose(a);
    EXPECT_EQ(hostFmvLibsHolds(), 1);
    ASSERT_TRUE(BinkDoFrame(b)); // the other movie still decodes
    BinkClose(b);
    EXPECT_EQ(hostFmvLibsHolds(), 0);
    EXPECT_FALSE(hostFmvLibsLoaded()); // their relocated pages go with them

    // The next movie loads them again and decodes, and a movie that fails to open lets go of
    // its hold.
    HBINK c = BinkOpenMemory(bytes.data(), bytes.size(), 0, "c");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(hostFmvLibsLoaded());
    EXPECT_TRUE(BinkDoFrame(c));
    BinkClose(c);
    const std::string text = "not a movie";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(BinkOpenMemory(text.data(), text.size(), 0, "words"), nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(hostFmvLibsHolds(), 0);
}

TEST_F(hostFmvLibsTest, MissingLibrariesAreNamedOnceAndNoMoviePlays) {
    const std::vector<uint8_t> bytes = smallMovie();
    hostFmvLibsPretendMissing(true);
    ::testing::internal::CaptureStderr();
    HBINK a = BinkOpenMemory(bytes.data(), bytes.size(), 0, "a");
    HBINK b = BinkOpenMemory(bytes.data(), bytes.size(), 0, "b");
    // Called inside the capture: three calls while the libraries are missing must add up to a
    // single line.
    const bool available = hostFmvAvailable();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(available);
    EXPECT_EQ(hostFmvLibsHolds(), 0);
    EXPECT_EQ(hostFmvOpenCount(), 0);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("libavutil.so."), std::string::npos) << err;
    EXPECT_NE(err.find("; Debian's package libavutil"), std::string::npos) << err;
    EXPECT_NE(err.find(" has it); no movie plays\n"), std::string::npos) << err;

    hostFmvLibsPretendMissing(false);
    HBINK c = BinkOpenMemory(bytes.data(), bytes.size(), 0, "c");
    ASSERT_NE(c, nullptr);
    BinkClose(c);
}
