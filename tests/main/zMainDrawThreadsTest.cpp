// The demo drawn on 1, 2, 3 and 8 threads (-threads=N), and on the count the program chooses
// as it runs (-threads=0), plays the kept replay: every frame's
// picture and game state hash as in tests/golden/demo.hash, through the scene's start, the
// intro cutscene and the way to the portal.
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kFrames = 360;

std::vector<std::string> firstLines(const std::string& text, size_t n) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (out.size() < n && std::getline(in, line))
        out.push_back(line);
    return out;
}

class drawThreads : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(drawThreads, TheDemoPlaysTheKeptReplay) {
    QV27_NEEDS_DEMO();
    const int threads = GetParam();
    const std::string dir = scratchDir("drawThreads_" + std::to_string(threads));
    const std::string hashFile = dir + "/replay.hash";
    // The test command's own count (QV27_THREADS) is set aside where the program chooses.
    const std::string cmd = std::string(threads == 0 ? "QV27_THREADS=0 " : "") +
                            "ASAN_OPTIONS=detect_leaks=0 '" + QV27_PROGRAM +
                            "' -data=" QV27_DEMO_DIR " -input=" QV27_DEMO_DIR
                            "/DEMO.PAD -quiet -frames=" +
                            std::to_string(kFrames) + " -threads=" + std::to_string(threads) +
                            " -hash='" + hashFile + "' >'" + dir + "/out' 2>'" + dir + "/err'";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readFile(dir + "/err");
    const std::vector<std::string> got = firstLines(readFile(hashFile), kFrames);
    const std::vector<std::string> kept =
        firstLines(readFile(std::string(QV27_GOLDEN_DIR) + "/demo.hash"), kFrames);
    ASSERT_EQ(got.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(kept.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; i++)
        ASSERT_EQ(got[i], kept[i]) << "the first frame that differs, on " << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(threads, drawThreads, ::testing::Values(0, 1, 2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::to_string(p.param);
                         });

// A count of drawing threads outside 1 to 256 (0 being the program's own choice) is refused
// before anything runs: status 2 and a line that names the option.
TEST(drawThreadsOption, OutOfRangeCountsAreRefusedWithStatusTwo) {
    const std::string dir = scratchDir("drawThreadsRefused");
    for (const char* arg : {"-threads=257", "-threads=-1", "-threads=1000000"}) {
        SCOPED_TRACE(arg);
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + QV27_PROGRAM +
                                "' -data=" QV27_DEMO_DIR " -quiet -frames=1 " + arg + " >'" + dir +
                                "/out' 2>'" + dir + "/err'";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        EXPECT_NE(readFile(dir + "/err").find("-threads"), std::string::npos)
            << readFile(dir + "/err");
    }
}
