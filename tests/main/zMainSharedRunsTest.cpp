/*
 * Plays the demo once for each run setting in kRuns, all at the same time in child processes, and
 * hands their results to the tests that read them. playSharedRuns starts one thread per entry.
 * Each thread's play empties that entry's directory, runs the program with its outputs sent there,
 * and writes the exit status to a status file. getSharedRun reads every directory once into a
 * static table, first playing the runs itself when the environment does not say they were already
 * played.
 */
#include "zMainSharedRuns.h"

#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qv27test {

namespace {

#ifdef QV27_RELEASE_PROGRAM
constexpr const char* kReleaseProgram = QV27_RELEASE_PROGRAM;
#else
// Without a Release build beside the tests, this build's program plays the long runs too.
constexpr const char* kReleaseProgram = QV27_PROGRAM;
#endif

// One run: dir is joined under QV27_TEST_TMP, and extra is added to the command line as it stands,
// so it starts with its own space.
struct runSpec {
    const char* dir;
    const char* program;
    int frames;
    const char* extra;
};

// getSharedRun indexes this table by sharedRunId, so an entry's position is its id.
const runSpec kRuns[RUN_COUNT] = {
    {"shared_release", kReleaseProgram, kReplayFrames, ""},
    {"shared_release_again", kReleaseProgram, kReplayFrames, ""},
    {"shared_release_slow_disc", kReleaseProgram, kReplayFrames, " -disclatency=3000"},
    {"shared_release_nodraw", kReleaseProgram, kReplayFrames, " -nodraw"},
    {"shared_sanitizer", QV27_PROGRAM, kSanitizerFrames, ""},
};

std::string runDir(const runSpec& r) {
    return std::filesystem::absolute(std::filesystem::path(QV27_TEST_TMP) / r.dir).string();
}

// The frames every run writes as pictures: "5,12,300,720,876,...".
std::string pictureList() {
    std::string list = std::to_string(kFirstScreenFrame) + "," + std::to_string(kProgressBarFrame) +
                       "," + std::to_string(kGoldenFrame) + "," + std::to_string(kMarkerFrame) +
                       "," + std::to_string(kPadMessageFrame);
    for (int f : kRouteFrames)
        list += "," + std::to_string(f);
    return list;
}

void play(const runSpec& r) {
    const std::string dir = runDir(r);
    // Emptying the directory first means a run that fails early leaves no hash, pictures or status
    // from an earlier run for getSharedRun to read.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + r.program +
                            " -data=" QV27_DEMO_DIR " -input=" QV27_DEMO_DIR "/DEMO.PAD -frames=" +
                            std::to_string(r.frames) + " -hash=" + dir +
                            "/replay.hash -png=" + pictureList() + " -pngdir=" + dir +
                            " -wav=" + dir + "/demo.wav" + r.extra + " >" + dir + "/stdout 2>" +
                            dir + "/stderr";
    const int raw = std::system(cmd.c_str());
    // A run ended by a signal has no exit code and is written as -1, the same value getSharedRun
    // gives a missing status file.
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    writeFile(dir + "/status", std::to_string(status));
}

bool sPlayed = false;

} // namespace

void playSharedRuns() {
    if (sPlayed)
        return;
    // Set before playing, so a second call in this process returns at once, even if the first play
    // failed.
    sPlayed = true;
    std::vector<std::thread> players;
    for (const runSpec& r : kRuns)
        players.emplace_back([&r] { play(r); });
    for (std::thread& t : players)
        t.join();
}

const sharedRun& getSharedRun(sharedRunId id) {
    static sharedRun runs[RUN_COUNT];
    static bool read = false;
    if (!read) {
        const char* played = std::getenv("QV27_SHARED_RUNS_PLAYED");
        // With "0", read stays false, so every later call fails the same way and returns an entry
        // that was never filled.
        if (played != nullptr && std::strcmp(played, "0") == 0) {
            // CTest started this entry without waiting for the runs.
            ADD_FAILURE() << "this test reads the shared demo runs: name it among their "
                             "readers in CMakeLists.txt (qv27_add_test_shards)";
            return runs[id];
        }
        // When the variable is unset, the test is running on its own and plays the runs here; any
        // other value means only the files are read.
        if (played == nullptr)
            playSharedRuns();
        read = true;
        for (int i = 0; i < RUN_COUNT; i++) {
            sharedRun& r = runs[i];
            r.dir = runDir(kRuns[i]);
            const std::string status = readFile(r.dir + "/status");
            // An empty or missing status file gives -1.
            r.status = status.empty() ? -1 : std::atoi(status.c_str());
            r.hashes = readFile(r.dir + "/replay.hash");
            r.out = readFile(r.dir + "/stdout");
            r.err = readFile(r.dir + "/stderr");
        }
    }
    return runs[id];
}

} // namespace qv27test

// The fixture set-up: plays the runs for the tests that read them. What each run must show
// is checked by those tests.
TEST(zMainSharedRuns, PlayTheDemoRuns) {
    QV27_NEEDS_DEMO();
    qv27test::playSharedRuns();
    for (int i = 0; i < qv27test::RUN_COUNT; i++)
        EXPECT_TRUE(std::filesystem::exists(qv27test::runDir(qv27test::kRuns[i]) + "/status"))
            << qv27test::kRuns[i].dir;
}
