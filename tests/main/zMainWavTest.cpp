// The program's -wav= option, checked by running the program itself.
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

int runQuiet(const std::string& args, std::string* err) {
    std::string dir = scratchDir("wav_out");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 '" + std::string(QV27_PROGRAM) + "' " + args +
                      " >/dev/null 2>'" + dir + "/stderr'";
    int raw = std::system(cmd.c_str());
    *err = readFile(dir + "/stderr");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

// A run with -wav= leaves a finished WAV file of its frames' sound: 800 stereo frames of
// 48 kHz for every video frame (silence while the game plays nothing).
TEST(frontDoorWav, ARunWritesItsSoundAsAWavFile) {
    QV27_NEEDS_DEMO();
    std::string dir = scratchDir("wav_run");
    std::string wav = dir + "/run.wav";
    std::string err;
    EXPECT_EQ(runQuiet("-data=" QV27_DEMO_DIR " -frames=30 -quiet -wav=" + wav, &err), 0) << err;
    std::string bytes = readFile(wav);
    ASSERT_EQ(bytes.size(), 44u + 30u * 800u * 4u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    uint32_t data = static_cast<uint8_t>(bytes[40]) | static_cast<uint8_t>(bytes[41]) << 8 |
                    static_cast<uint8_t>(bytes[42]) << 16;
    EXPECT_EQ(data, 30u * 800u * 4u);
}

TEST(frontDoorWav, AnUnwritableWavFileStopsTheProgram) {
    std::string err;
    EXPECT_EQ(runQuiet("-data=" QV27_DEMO_DIR " -frames=5 -wav=/nonexistent-dir/x.wav", &err), 1);
    EXPECT_NE(err.find("qv27: /nonexistent-dir/x.wav: No such file or directory"),
              std::string::npos)
        << err;
}

TEST(frontDoorWav, AWavWriteThatFailsLaterEndsTheRunWithStatusOne) {
    // /dev/full accepts the open and refuses every write: a full disc mid-run.
    std::string err;
    EXPECT_EQ(runQuiet("-data=" QV27_DEMO_DIR " -frames=5 -quiet -wav=/dev/full", &err), 1);
    EXPECT_NE(err.find("qv27: /dev/full: No space left on device"), std::string::npos) << err;
}
