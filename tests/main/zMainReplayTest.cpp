// The demo run is a replay: the same data and pad script give the same pictures and the
// same game state frame after frame, whatever the disc's speed and whichever the build, and
// they match the hashes and pictures kept under tests/golden (renewed on purpose by
// scripts/renew-golden.sh).
#include "testGolden.h"
#include "testUtil.h"
#include "zMainSharedRuns.h"
#include "testLacks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

using picture = pngPicture;

bool writePng(const std::string& path, const picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = p.width;
    image.height = p.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// "" when equal, else the first line where the two differ (or where one ends).
std::string firstDifference(const std::string& a, const std::string& b) {
    std::vector<std::string> la = lines(a), lb = lines(b);
    for (size_t i = 0; i < la.size() || i < lb.size(); i++) {
        std::string x = i < la.size() ? la[i] : "(end)";
        std::string y = i < lb.size() ? lb[i] : "(end)";
        if (x != y)
            return "line " + std::to_string(i + 1) + ": " + x + " | " + y;
    }
    return "";
}

// The demo runs (the reference run, a second one and one with a slow disc on the Release
// build, and the sanitizer build's shorter stretch) are the slow part: they are played once,
// side by side, for every test that reads them.
class zMainReplay : public ::testing::Test {
  protected:
    const sharedRun& run = getSharedRun(RUN_RELEASE);
    const std::string& sHashes = run.hashes;
    const std::string& sDir = run.dir;
};

TEST_F(zMainReplay, WritesOneLinePerFrame) {
    QV27_NEEDS_DEMO();
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> l = lines(sHashes);
    ASSERT_EQ(l.size(), static_cast<size_t>(kReplayFrames));
    for (int i = 0; i < kReplayFrames; i++) {
        unsigned frame = 0;
        char picture[17] = {}, state[17] = {}, progress[17] = {};
        ASSERT_EQ(std::sscanf(l[i].c_str(), "%u %16[0-9a-f] %16[0-9a-f] %16[0-9a-f]", &frame,
                              picture, state, progress),
                  4)
            << l[i];
        EXPECT_EQ(frame, static_cast<unsigned>(i + 1));
        EXPECT_EQ(std::string(picture).size(), 16u);
        EXPECT_EQ(std::string(state).size(), 16u);
        EXPECT_EQ(std::string(progress).size(), 16u);
    }
    // The game moves on: the state is not the same from frame to frame.
    EXPECT_NE(l[99].substr(24), l[599].substr(24));
}

TEST_F(zMainReplay, SecondRunGivesTheSameFrames) {
    QV27_NEEDS_DEMO();
    const sharedRun& again = getSharedRun(RUN_RELEASE_AGAIN);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(firstDifference(sHashes, again.hashes), "");
}

// The disc stand-in takes 3 ms longer over every transfer: the loading thread, the disc
// completions and the asynchronous reads still reach the game at the same frames.
TEST_F(zMainReplay, SlowDiscGivesTheSameFrames) {
    QV27_NEEDS_DEMO();
    const sharedRun& slow = getSharedRun(RUN_RELEASE_SLOW_DISC);
    EXPECT_EQ(slow.status, 0) << slow.err;
    EXPECT_EQ(firstDifference(sHashes, slow.hashes), "");
}

TEST_F(zMainReplay, MatchesTheStoredHashes) {
    QV27_NEEDS_DEMO();
    std::string stored = readFile(QV27_GOLDEN_DIR "/demo.hash");
    ASSERT_FALSE(stored.empty()) << "no stored hashes: bash scripts/renew-golden.sh";
    std::string diff = firstDifference(stored, sHashes);
    EXPECT_EQ(diff, "") << "the demo plays differently from the stored run (stored | now); "
                        << "the new hashes are in " << std::filesystem::absolute(sDir).string()
                        << "/replay.hash; renew on purpose with bash scripts/renew-golden.sh";
}

// A run that draws nothing (-nodraw) plays the same game: frame for frame the stored run's
// game state and saved progress (the picture hash alone differs), and the same sound. The
// demo tests that read only the game state or the sound play without drawing, and those with
// pictures draw only from shortly before them, on the strength of this.
TEST_F(zMainReplay, ARunThatDrawsNothingPlaysTheSameGameAndSound) {
    QV27_NEEDS_DEMO();
    const sharedRun& blind = getSharedRun(RUN_RELEASE_NO_DRAW);
    EXPECT_EQ(blind.status, 0) << blind.err;
    // "frame picture state progress" without the picture.
    auto withoutPictures = [](const std::string& hashes) {
        std::string out;
        for (const std::string& l : lines(hashes)) {
            const size_t a = l.find(' '), b = a == std::string::npos ? a : l.find(' ', a + 1);
            out += (b == std::string::npos ? l : l.substr(0, a) + l.substr(b)) + "\n";
        }
        return out;
    };
    const std::string stored = readFile(QV27_GOLDEN_DIR "/demo.hash");
    ASSERT_EQ(lines(stored).size(), static_cast<size_t>(kReplayFrames));
    EXPECT_EQ(firstDifference(withoutPictures(stored), withoutPictures(blind.hashes)), "")
        << "a run that draws nothing plays differently (stored | now); its hashes are in "
        << blind.dir << "/replay.hash";
    EXPECT_NE(blind.hashes, stored) << "the run drew its pictures";
    EXPECT_TRUE(readFile(blind.dir + "/demo.wav") == readFile(sDir + "/demo.wav"));
}

// The sanitizer build plays the start of the same run: frame for frame the stored run's.
TEST_F(zMainReplay, SanitizerBuildPlaysTheSameFramesAsTheStoredRun) {
    QV27_NEEDS_DEMO();
    const sharedRun& checked = getSharedRun(RUN_SANITIZER);
    EXPECT_EQ(checked.status, 0) << checked.err;
    std::vector<std::string> stored = lines(readFile(QV27_GOLDEN_DIR "/demo.hash"));
    ASSERT_GE(stored.size(), static_cast<size_t>(kSanitizerFrames));
    stored.resize(kSanitizerFrames);
    std::string start;
    for (const std::string& l : stored)
        start += l + "\n";
    EXPECT_EQ(firstDifference(start, checked.hashes), "")
        << "the sanitizer build plays differently from the stored run (stored | now); its "
        << "hashes are in " << checked.dir << "/replay.hash";
}

// The run's mixed sound (the WAV file of -wav=): the same from run to run and build to build,
// and the same as the stored run's, whose SHA-256 sum (as sha256sum prints it) is kept in
// tests/golden/demo.wav.sha256.
// The bytes of the sound in a WAV file (what follows its 44-byte header).
std::string wavData(const std::string& wav) {
    return wav.size() > 44 ? wav.substr(44) : std::string();
}

TEST_F(zMainReplay, TheSoundMatchesTheStoredRun) {
    QV27_NEEDS_DEMO();
    const std::string stored = readFile(QV27_GOLDEN_DIR "/demo.wav.sha256");
    ASSERT_FALSE(stored.empty()) << "no stored sound: bash scripts/renew-golden.sh";
    const std::string wav = sDir + "/demo.wav";
    // 48 kHz stereo of 16 bits: 800 frames of sound, 3,200 bytes, a video frame.
    EXPECT_EQ(readFile(wav).size(), 44u + size_t(kReplayFrames) * 3200u);
    EXPECT_EQ(sha256Of(wav), stored.substr(0, stored.find_first_of(" \n")))
        << "the demo sounds different from the stored run; the new sound is " << wav
        << "; renew on purpose with bash scripts/renew-golden.sh";
}

TEST_F(zMainReplay, EveryReleaseRunMixesTheSameSound) {
    QV27_NEEDS_DEMO();
    const std::string reference = readFile(sDir + "/demo.wav");
    ASSERT_GT(reference.size(), 44u);
    for (sharedRunId id : {RUN_RELEASE_AGAIN, RUN_RELEASE_SLOW_DISC}) {
        SCOPED_TRACE(getSharedRun(id).dir);
        EXPECT_TRUE(readFile(getSharedRun(id).dir + "/demo.wav") == reference);
    }
}

// The sanitizer build mixes the start of the same run sample for sample.
TEST_F(zMainReplay, SanitizerBuildMixesTheSameSoundAsTheReleaseBuild) {
    QV27_NEEDS_DEMO();
    const std::string checked = readFile(getSharedRun(RUN_SANITIZER).dir + "/demo.wav");
    const std::string reference = wavData(readFile(sDir + "/demo.wav"));
    ASSERT_EQ(checked.size(), 44u + size_t(kSanitizerFrames) * 3200u);
    ASSERT_GE(reference.size(), checked.size() - 44u);
    const std::string data = wavData(checked);
    size_t first = 0;
    while (first < data.size() && data[first] == reference[first])
        first++;
    EXPECT_EQ(first, data.size()) << "the sanitizer build's sound differs from byte " << first
                                  << " on (video frame " << first / 3200 + 1 << ")";
}

// The run's picture of `frame` against the golden one.
void expectGolden(int frame, sharedRunId run) {
    char name[32];
    std::snprintf(name, sizeof(name), "frame%06d.png", frame);
    picture golden, now;
    ASSERT_TRUE(readPng(std::string(QV27_GOLDEN_DIR "/") + name, golden))
        << "no golden picture: bash scripts/renew-golden.sh";
    ASSERT_TRUE(readPng(getSharedRun(run).dir + "/" + name, now));
    // Where the README says a failing comparison leaves its pictures.
    const std::filesystem::path outDir =
        std::filesystem::absolute(std::filesystem::path(QV27_TEST_TMP) / "golden_failed");
    auto freshOutDir = [&] { std::filesystem::create_directories(outDir); };
    if (now.width != golden.width || now.height != golden.height) {
        freshOutDir();
        writePng((outDir / name).string(), now);
        FAIL() << "the picture is " << now.width << " x " << now.height << ", the golden one "
               << golden.width << " x " << golden.height << "; the new picture is in "
               << outDir.string();
    }
    // The difference picture: black where equal, white where any channel differs.
    picture diff{now.width, now.height, std::vector<uint8_t>(now.rgba.size(), 0)};
    size_t differing = 0;
    for (size_t i = 0; i < now.rgba.size(); i += 4) {
        bool same = std::equal(&now.rgba[i], &now.rgba[i] + 4, &golden.rgba[i]);
        uint8_t v = same ? 0 : 255;
        diff.rgba[i] = diff.rgba[i + 1] = diff.rgba[i + 2] = v;
        diff.rgba[i + 3] = 255;
        differing += same ? 0 : 1;
    }
    if (differing) {
        freshOutDir();
        writePng((outDir / name).string(), now);
        writePng((outDir / ("diff_" + std::string(name))).string(), diff);
        ADD_FAILURE() << differing << " pixels of " << name
                      << " differ from the golden picture; the new picture"
                      << " and a difference picture are in " << outDir.string();
    }
}

// The picture is the sanitizer build's (the Release build's is in its hashes).
TEST_F(zMainReplay, GoldenFrameMatchesPixelForPixel) {
    QV27_NEEDS_DEMO();
    expectGolden(kGoldenFrame, RUN_SANITIZER);
}

// The start-up screens: the first screen's legal text and the progress bar with its text,
// drawn through the fonts and the text layout (the sanitizer build's pictures).
TEST_F(zMainReplay, StartUpScreensMatchPixelForPixel) {
    QV27_NEEDS_DEMO();
    for (int frame : {kFirstScreenFrame, kProgressBarFrame}) {
        SCOPED_TRACE(frame);
        expectGolden(frame, RUN_SANITIZER);
    }
}

// The controller-missing message over the darkened game while the demo's controller is
// pulled out (the sanitizer build's picture).
TEST_F(zMainReplay, PadMessageFrameMatchesPixelForPixel) {
    QV27_NEEDS_DEMO();
    expectGolden(kPadMessageFrame, RUN_SANITIZER);
}

// The view from DM01's marker camera, which a timer switches on after the sanitizer run's
// stretch: the Release run's picture.
TEST_F(zMainReplay, MarkerCameraFrameMatchesPixelForPixel) {
    QV27_NEEDS_DEMO();
    expectGolden(kMarkerFrame, RUN_RELEASE);
}

// The route's pictures (the player in the air above the crate, the shake at the ramp's foot,
// on the ramp, the wall jump, at the far wall, on the slick patch, at the goal and the
// goal's fly-through): the Release run's.
TEST_F(zMainReplay, RouteFramesMatchPixelForPixel) {
    QV27_NEEDS_DEMO();
    for (int frame : kRouteFrames) {
        SCOPED_TRACE(frame);
        expectGolden(frame, RUN_RELEASE);
    }
}

// The sanitizer run's pictures from the Release run as well: both builds draw the same bytes.
TEST_F(zMainReplay, TheReleaseRunDrawsTheSanitizerRunsPicturesToo) {
    QV27_NEEDS_DEMO();
    for (int frame : {kFirstScreenFrame, kProgressBarFrame, kGoldenFrame, kPadMessageFrame}) {
        SCOPED_TRACE(frame);
        expectGolden(frame, RUN_RELEASE);
    }
}

TEST(zMainReplayPicture, ReadsBackWhatItWrote) {
    std::string dir = scratchDir("replay_png");
    picture p{2, 1, {1, 2, 3, 255, 250, 0, 7, 128}};
    ASSERT_TRUE(writePng(dir + "/p.png", p));
    picture q;
    ASSERT_TRUE(readPng(dir + "/p.png", q));
    EXPECT_EQ(q.width, 2u);
    EXPECT_EQ(q.height, 1u);
    EXPECT_EQ(q.rgba, p.rgba);
}

} // namespace
