#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

TEST(hostHash, PiecesHashAsTheWhole) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const uint64_t whole = hostHashOf(bytes.data(), bytes.size());
    // Cut into pieces of every size from 1 to 17 bytes.
    for (size_t piece = 1; piece <= 17; piece++) {
        hostHash h;
        hostHashInit(h);
        for (size_t at = 0; at < bytes.size(); at += piece)
            hostHashBytes(h, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(hostHashFinish(h), whole) << piece;
    }
}

TEST(hostHash, EveryChangedBitChangesTheHash) {
    std::vector<uint8_t> bytes(64, 0x5A);
    const uint64_t base = hostHashOf(bytes.data(), bytes.size());
    for (size_t bit = 0; bit < bytes.size() * 8; bit++) {
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_NE(hostHashOf(bytes.data(), bytes.size()), base) << bit;
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    // Trailing zero bytes are part of the stream.
    EXPECT_NE(hostHashOf(bytes.data(), 63), base);
    EXPECT_NE(hostHashOf(bytes.data(), 0), hostHashOf(bytes.data(), 1));
}

TEST(hostHash, ValuesHashByTheirBits) {
    hostHash a, b;
    hostHashInit(a);
    hostHashInit(b);
    hostHashF32(a, 0.0f);
    hostHashF32(b, -0.0f);
    EXPECT_NE(hostHashFinish(a), hostHashFinish(b));
    const uint8_t le[4] = {0x78, 0x56, 0x34, 0x12};
    hostHashInit(a);
    hostHashU32(a, 0x12345678u);
    EXPECT_EQ(hostHashFinish(a), hostHashOf(le, 4));
}

TEST(hostHash, OptionsNameTheFileAndTheDiscLatency) {
    std::vector<std::string> args = {"qv27", "-hash=out/run.hash", "-disclatency=2500"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    hostParseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(hostGetOptions().hashFile, "out/run.hash");
    EXPECT_EQ(hostGetOptions().discLatencyUs, 2500);
    hostResetOptions();
    EXPECT_STREQ(hostGetOptions().hashFile, "");
    EXPECT_EQ(hostGetOptions().discLatencyUs, 0);
}

// A state the test changes from frame to frame.
uint32_t gState = 0;
void feedState(hostHash& h) {
    hostHashU32(h, gState);
}
uint32_t gProgress = 0;
void feedProgress(hostHash& h) {
    hostHashU32(h, gProgress);
}

uint8_t gPixels[4 * 4 * 4];
VIFrameBuffer gFb = {4, 4, gPixels};

// Frames 1-2 show nothing, 3-4 a grey picture, 5 the same picture with one pixel changed;
// the state changes at frame 4.
void showFrames(int, char**) {
    VIInit();
    VIWaitForRetrace();
    VIWaitForRetrace();
    std::fill(std::begin(gPixels), std::end(gPixels), 0x80);
    VISetBlack(false);
    VISetNextFrameBuffer(&gFb);
    VIFlush();
    VIWaitForRetrace();
    gState = 7;
    VIWaitForRetrace();
    gPixels[5] = 0;
    VIWaitForRetrace();
    for (;;)
        VIWaitForRetrace();
}

TEST(hostHash, WritesOneLinePerFrameOfWhatTheFrameShows) {
    std::string dir = scratchDir("hash_writer");
    std::string file = dir + "/run.hash";
    hostHashInstall(feedState, feedProgress);
    gState = 3;
    gProgress = 11;
    hostRunResult r = runConsole({"-frames=5", "-hash=" + file}, showFrames);
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    std::vector<std::string> l = lines(readFile(file));
    ASSERT_EQ(l.size(), 5u);
    unsigned frame[5];
    unsigned long long picture[5], state[5], progress[5];
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(std::sscanf(l[i].c_str(), "%06u %16llx %16llx %16llx", &frame[i], &picture[i],
                              &state[i], &progress[i]),
                  4);
        EXPECT_EQ(frame[i], static_cast<unsigned>(i + 1));
        EXPECT_EQ(l[i].size(), 6u + 1 + 16 + 1 + 16 + 1 + 16) << l[i];
    }
    // The progress is fed by its own function, apart from the state.
    const uint32_t eleven = 11;
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(progress[i], hostHashOf(&eleven, 4));
    EXPECT_EQ(picture[0], picture[1]);
    EXPECT_NE(picture[2], picture[1]); // the picture is shown from frame 3
    EXPECT_EQ(picture[3], picture[2]);
    EXPECT_NE(picture[4], picture[3]); // one pixel changed
    const uint32_t three = 3, seven = 7;
    EXPECT_EQ(state[0], hostHashOf(&three, 4));
    EXPECT_EQ(state[2], hostHashOf(&three, 4));
    EXPECT_EQ(state[3], hostHashOf(&seven, 4));

    // A second run starts the file afresh.
    gState = 3;
    runConsole({"-frames=2", "-hash=" + file}, showFrames);
    EXPECT_EQ(lines(readFile(file)).size(), 2u);
    hostHashInstall(nullptr);
}

// A hash file that cannot be written ends the run with status 1 and the path and the reason,
// whether the file cannot be made or the disc fills up under it (a short run's lines reach
// the full disc only when the file is closed).
TEST(hostHash, AFileThatCannotBeWrittenEndsTheRunWithStatusOne) {
    hostHashInstall(feedState);
    struct {
        const char* file;
        const char* frames;
        const char* message;
    } const cases[] = {
        {"/nonexistent-dir/x.hash", "-frames=3",
         "/nonexistent-dir/x.hash: No such file or directory"},
        {"/dev/full", "-frames=3", "/dev/full: No space left on device"},
        {"/dev/full", "-frames=400", "/dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        hostRunResult r = runConsole({c.frames, std::string("-hash=") + c.file}, showFrames);
        EXPECT_EQ(r.exitCode, 1) << c.file << " " << c.frames;
        EXPECT_STREQ(r.message, c.message);
    }
    hostHashInstall(nullptr);
}

} // namespace
