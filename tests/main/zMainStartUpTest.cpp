// What the program loads at start: a headless run maps neither the movie libraries nor the
// window's; the movie libraries come in with the first movie and stay. Read
// from the system loader's own account of the run (LD_DEBUG=files).
#include "host/fmv/hostFmv.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

// The loader's lines about the libraries, from a headless demo run of `frames` frames.
std::string loaderLog(int frames) {
    const std::string dir = scratchDir("startUp_out");
    const std::string log = dir + "/loader";
    const std::string cmd = "LD_DEBUG=files ASAN_OPTIONS=detect_leaks=0 '" +
                            std::string(QV27_PROGRAM) +
                            "' -data=" QV27_DEMO_DIR " -quiet -frames=" + std::to_string(frames) +
                            " >/dev/null 2>'" + log + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return readFile(log);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether a line of the log holds both parts.
bool hasLine(const std::string& log, const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        if (has(line, a) && has(line, b))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

TEST(startUp, AHeadlessRunLoadsNeitherMovieNorWindowLibraries) {
    const std::string log = loaderLog(1);
    ASSERT_TRUE(has(log, "libc.so")) << "no loader account: " << log.substr(0, 400);
    EXPECT_FALSE(has(log, "libavcodec")) << log;
    EXPECT_FALSE(has(log, "libavformat")) << log;
    EXPECT_FALSE(has(log, "libSDL2")) << log;
}

// The demo's logo movie (written by tools/fmvwrite) plays from the first frames and ends
// before frame 100. The libraries are let go once it closes: their relocated pages would
// otherwise hold some 4 MB of the program's own memory for the rest of the run.
TEST(startUp, TheLogoMovieLoadsTheMovieLibrariesAndLetsThemGoAfterIt) {
    QV27_NEEDS("FFmpeg");
    if (!hostFmvAvailable())
        GTEST_SKIP() << "no FFmpeg";
    const std::string log = loaderLog(150);
    EXPECT_TRUE(hasLine(log, "libavcodec.so", "dynamically loaded")) << log;
    EXPECT_TRUE(hasLine(log, "libavcodec.so", "destroying link map")) << "kept: " << log;
    EXPECT_TRUE(hasLine(log, "libavformat.so", "destroying link map")) << log;
    EXPECT_FALSE(has(log, "libSDL2")) << log;
}
