// The program's front door, checked by running the program itself.
#include "testUtil.h"
#include "zMainSharedRuns.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace qv27test;

namespace {

struct programRun {
    int status;
    std::string out;
    std::string err;
};

// Runs qv27 with `args` (and `env` before it), from the build directory, where the paths
// the tests give are rooted; its output goes to the scratch directory.
programRun runProgram(const std::string& args, const std::string& env = "") {
    std::string dir = scratchDir("frontDoor_out");
    std::string cmd = env + " ASAN_OPTIONS=detect_leaks=0 '" + QV27_PROGRAM + "' " + args + " >'" +
                      dir + "/stdout' 2>'" + dir + "/stderr'";
    int raw = std::system(cmd.c_str());
    programRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(dir + "/stdout");
    r.err = readFile(dir + "/stderr");
    return r;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

} // namespace

TEST(frontDoor, HelpListsTheOptionsAndExitsZero) {
    for (const char* h : {"-help", "--help", "-h"}) {
        programRun r = runProgram(std::string("-frames=5 ") + h);
        EXPECT_EQ(r.status, 0) << h;
        EXPECT_TRUE(has(r.out, "-data=DIR")) << r.out;
        EXPECT_TRUE(has(r.out, "-window")) << r.out;
        EXPECT_TRUE(has(r.out, "-png=")) << r.out;
        EXPECT_FALSE(has(r.err, "scene")) << "nothing runs: " << r.err;
    }
}

TEST(frontDoor, AnUnknownOptionIsNamedAndStopsWithStatusTwo) {
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -fraems=10");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "unknown option '-fraems=10'")) << r.err;
    r = runProgram("-data=" QV27_DEMO_DIR " -frames=many");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(r.err, "-frames=many")) << r.err;
}

TEST(frontDoor, AnOptionWithoutItsValueSaysItNeedsOne) {
    for (const char* opt : {"-data", "-data=", "-input", "-pngdir"}) {
        programRun r = runProgram(opt);
        EXPECT_EQ(r.status, 2) << opt;
        EXPECT_TRUE(has(r.err, std::string("option '") + opt + "' needs a value")) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
}

TEST(frontDoor, AnUnwritableOutputPathStopsTheRunBeforeItsFirstFrame) {
    std::string dir = scratchDir("frontDoor_outputs");
    writeFile(dir + "/plain", "x");
    struct {
        std::string args;
        std::string says;
    } const cases[] = {
        {"-png=5 -pngdir=" + dir + "/missing",
         "qv27: " + dir + "/missing: No such file or directory\n"},
        {"-png=5 -pngdir=" + dir + "/plain", "qv27: " + dir + "/plain: Not a directory\n"},
        {"-hash=" + dir + "/missing/run.hash",
         "qv27: " + dir + "/missing/run.hash: No such file or directory\n"},
        {"-hash=" + dir, "qv27: " + dir + ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        programRun r = runProgram("-data=" QV27_DEMO_DIR " -frames=30 " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.says) << c.args; // that line alone: nothing ran
    }
}

TEST(frontDoor, AWriteThatFailsLaterEndsTheRunWithStatusOne) {
    // /dev/full takes the file and refuses every byte written to it, as a full disc does.
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -frames=200 -hash=/dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "qv27: /dev/full: No space left on device\n")) << r.err;
    EXPECT_TRUE(has(r.err, " frames, ")) << r.err;
}

TEST(frontDoor, AHaltBeforeTheFirstFramePrintsNoSummary) {
    std::string dir = scratchDir("frontDoor_badpad");
    writeFile(dir + "/bad.pad", "0: bogus\n");
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -input=" + dir + "/bad.pad");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "unknown item: 'bogus'")) << r.err;
    EXPECT_FALSE(has(r.err, "frames,")) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
}

TEST(frontDoor, AnUnusableDataDirectoryIsNamedWithStatusOne) {
    std::string empty = scratchDir("frontDoor_empty");
    std::string noBoot = scratchDir("frontDoor_noboot");
    writeFile(noBoot + "/qv27.ini", "BOOT=DM01\n"); // found whatever its case
    struct {
        std::string args;
        std::string says;
    } const cases[] = {
        {"-data=/no/such/dir", "the data directory '/no/such/dir' does not exist"},
        {"-data=" + empty, "holds no main INI file 'QV27.INI'"},
        {"-data=" QV27_DEMO_DIR " -ini=OTHER.INI", "holds no main INI file 'OTHER.INI'"},
        {"-data=" + noBoot, "holds no boot pack 'BOOT.VJP'"},
    };
    for (const auto& c : cases) {
        programRun r = runProgram(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        EXPECT_EQ(lines(r.err), 1u) << r.err;
    }
}

// A mistyped -ini= name is answered with the INI files the data directory holds, the one
// meant among them, and where the demo's are told.
TEST(frontDoor, AMissingIniFileIsAnsweredWithTheOnesThere) {
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -ini=FROGFSH.INI");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    for (const char* says : {"holds no main INI file 'FROGFSH.INI'; its INI files: ",
                             " FROGFISH.INI,", " QV27.INI,", "docs/demo.md"})
        EXPECT_TRUE(has(r.err, says)) << says << "\n" << r.err;
}

TEST(frontDoor, ARunEndsWithASummaryAndWritesEveryPictureAskedFor) {
    std::string pics = scratchDir("frontDoor_png");
    std::string list;
    for (int f = 1; f <= 20; f++)
        list += std::to_string(f * 3) + (f < 20 ? "," : "");
    programRun r =
        runProgram("-data=" QV27_DEMO_DIR " -frames=60 -png=" + list + " -pngdir=" + pics);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "60 frames, 1 scene loaded, ")) << r.err;
    EXPECT_TRUE(has(r.err, "x real time")) << r.err;
    for (int f = 1; f <= 20; f++) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame%06d.png", f * 3);
        EXPECT_TRUE(std::filesystem::exists(pics + name)) << name;
    }
    r = runProgram("-data=" QV27_DEMO_DIR " -frames=10 -quiet");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(has(r.err, "frames,")) << r.err;
}

// Whatever optional library the build went without, the demo starts and plays into its
// scene: without FFmpeg's libraries it has no logo movie, without FreeType no text.
TEST(frontDoor, TheDemoPlaysIntoItsSceneWhateverTheBuildLacks) {
    programRun r =
        runProgram("-data=" QV27_DEMO_DIR " -nodraw -frames=900 -input=" QV27_DEMO_DIR "/DEMO.PAD");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "900 frames, 2 scenes loaded, ")) << r.err;
    EXPECT_FALSE(has(r.err, "qv27:")) << r.err;
}

TEST(frontDoor, AWindowWithoutADisplayIsRefusedInOneLine) {
    // Without XDG_RUNTIME_DIR either, a display library tried on the way would add a line.
    programRun r =
        runProgram("-data=" QV27_DEMO_DIR " -window -frames=5",
                   "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR");
    EXPECT_EQ(r.status, 1);
#ifdef QV27_HAVE_SDL2
    EXPECT_TRUE(has(r.err, "qv27: cannot open a window: no display")) << r.err;
#else
    EXPECT_TRUE(has(r.err, "qv27: cannot open a window: this build has no window (it was built "
                           "without SDL2)"))
        << r.err;
#endif
    EXPECT_EQ(lines(r.err), 1u) << r.err;
}

#ifdef QV27_HAVE_SDL2
TEST(frontDoor, AWindowRunOnTheOffscreenDriverPlaysAndSwitchesOff) {
    programRun r =
        runProgram("-data=" QV27_DEMO_DIR " -window -frames=20 -input=" QV27_DEMO_DIR "/DEMO.PAD",
                   "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "20 frames")) << r.err;
}

TEST(frontDoor, AWindowWithoutASoundCardSaysSoInOneLineOfItsOwn) {
    // ALSA asked for a card that is not there: its own complaints (some eight lines of its
    // configuration's errors) stay out of the player's way.
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -window -frames=5",
                              "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=alsa "
                              "ALSA_CARD=qv27NoSuchCard");
    EXPECT_EQ(r.status, 0) << r.err;
    size_t said = 0;
    for (size_t at = 0;
         (at = r.err.find("qv27: the window plays no sound (", at)) != std::string::npos; at++)
        said++;
    EXPECT_EQ(said, 1u) << r.err;
    EXPECT_FALSE(has(r.err, "ALSA lib")) << r.err;
    EXPECT_EQ(lines(r.err), 2u) << r.err; // that line and the run's summary
}
#else
// Built without SDL2: there is no window to test.
TEST(frontDoor, AWindowRunOnTheOffscreenDriverPlaysAndSwitchesOff) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
TEST(frontDoor, AWindowWithoutASoundCardSaysSoInOneLineOfItsOwn) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif

TEST(frontDoor, TheLogoMovieLosesNoMemory) {
    QV27_NEEDS("FFmpeg");
    // The logo movie loads the movie libraries and ends after 61 frames. Letting them go after
    // the last movie lost what their own start-up code had allocated (12,584 bytes each time),
    // which LeakSanitizer finds at the end of the run; the run's own memory is the console's.
    std::string dir = scratchDir("frontDoor_movieLeak");
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=1 '") + QV27_PROGRAM +
                      "' -data=" QV27_DEMO_DIR " -frames=100 >/dev/null 2>'" + dir + "/stderr'";
    int raw = std::system(cmd.c_str());
    std::string err = readFile(dir + "/stderr");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << err;
    EXPECT_FALSE(has(err, "LeakSanitizer")) << err;
    EXPECT_TRUE(has(err, "100 frames")) << err;
}

TEST(frontDoor, ARealTimeRunSleepsThroughItsWaits) {
    QV27_NEEDS_DEMO();
    // Wall time against CPU time of the whole program: the first screen's five-second wait
    // and the retrace waits are slept, not spun.
    auto wall0 = std::chrono::steady_clock::now();
    struct rusage before {};
    getrusage(RUSAGE_CHILDREN, &before);
    programRun r = runProgram("-data=" QV27_DEMO_DIR " -realtime -frames=90 -quiet");
    struct rusage after {};
    getrusage(RUSAGE_CHILDREN, &after);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                 seconds(before.ru_stime);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(wall, 5.0); // the first screen lasts five seconds of real time
    EXPECT_LT(cpu, wall / 2) << "cpu " << cpu << " s in " << wall << " s";
}

TEST(frontDoor, ALongHeadlessRunShowsProgressOnATerminalOnly) {
    QV27_NEEDS_DEMO();
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no 'script' to give the program a terminal";
    // On a terminal (script gives it one): progress lines, each rewriting the last. Played
    // in real time, the first screen alone lasts five seconds whatever the machine's speed,
    // well over the three after which a run shows its progress; the demo scene loads near
    // frame 200.
    std::string dir = scratchDir("frontDoor_tty");
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 script -qec \"'") + QV27_PROGRAM +
                      "' -nodraw -realtime -data=" QV27_DEMO_DIR " -frames=240\" /dev/null >'" +
                      dir + "/tty' 2>&1";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    std::string tty = readFile(dir + "/tty");
    EXPECT_TRUE(has(tty, "\r\033[Kframe ")) << tty;
    EXPECT_TRUE(has(tty, "scene DM01")) << tty;
    EXPECT_TRUE(has(tty, " fps")) << tty;
    EXPECT_TRUE(has(tty, "240 frames, 2 scenes loaded")) << tty;
    // Not a terminal: the summary only (the shared run's output went to files).
    const sharedRun& r = getSharedRun(RUN_SANITIZER);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(has(r.err, "fps")) << r.err;
    EXPECT_TRUE(has(r.err, std::to_string(kSanitizerFrames) + " frames, 2 scenes loaded")) << r.err;
}

TEST(frontDoor, TheDemoRunPlaysItsCutsceneToItsEndAndEndsPaused) {
    QV27_NEEDS_DEMO();
    // The README's run: when DM01 is prepared, its cutscene trigger preloads "demo_intro",
    // which plays to its end; the pad script presses Start after the picture of frame 300.
    static_assert(kSanitizerFrames >= 600, "the shared run plays on past the pause");
    const sharedRun& played = getSharedRun(RUN_SANITIZER);
    EXPECT_EQ(played.status, 0) << played.err;
    const std::string all = played.out + played.err;
    EXPECT_FALSE(has(all, "cutscene skipped\n")) << all;
    EXPECT_TRUE(has(all, "cutscene ended\n")) << all;
    EXPECT_FALSE(has(all, "cutscene read failed")) << all;
    EXPECT_TRUE(has(all, "game paused\n")) << all;
    // The picture of frame 300 is taken while the cutscene still plays.
    programRun r =
        runProgram("-nodraw -data=" QV27_DEMO_DIR " -input=" QV27_DEMO_DIR "/DEMO.PAD -frames=301");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(has(r.out + r.err, "cutscene ended")) << r.err;
    EXPECT_FALSE(has(r.out + r.err, "cutscene skipped")) << r.err;
    EXPECT_FALSE(has(r.out + r.err, "game paused")) << r.err;
}
