// The save and load screens played through the program on a fresh card, each run a process of
// its own (on the Release build beside the tests when there is one: it is quicker). SAVE.PAD
// plays DM01 to the goal and saves there into game slot 2 of the card in slot A; LOAD.PAD
// loads it from the title's load screens and DM01 plays on. The saved progress of the -hash
// lines (every save client's bytes) tells what a run holds: the load's once DM01 is set up is
// the save's after it saved. The slot list showing the save and the resumed scene are kept as
// golden pictures (tests/golden/saves_*.png, renewed on purpose by copying the LOAD.PAD run's
// frames of those numbers).
//
// RESAVE.PAD plays the same game with the attacks' button pressed and saves over SAVE.PAD's,
// confirming the overwrite. Killed at random moments while the card store writes (a slow
// card, -cardlatency=), it leaves a card from which LOAD.PAD loads the old progress or the
// new one, whole: never a damaged save.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testGolden.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kSlotsFrame = 200;   // LOAD.PAD: the slot list, the save in the third slot
constexpr int kResumedFrame = 690; // LOAD.PAD: DM01 resumed
constexpr int kLoadFrames = 700;
constexpr int kLoadedFrames = 260;  // LOAD.PAD: DM01 set up from the card by then
constexpr int kSaveFrames = 1100;   // SAVE.PAD: saved at about frame 1047
// RESAVE.PAD: saved at about frame 1197, and played on for two seconds, so that a kill late in
// the write still finds the program running.
constexpr int kResaveFrames = 1350;

std::string program() {
    std::string p = QV27_PROGRAM;
#ifdef QV27_RELEASE_PROGRAM
    if (std::filesystem::exists(QV27_RELEASE_PROGRAM))
        p = QV27_RELEASE_PROGRAM;
#endif
    return p;
}

// The arguments of a run of `pad` for `frames` frames on the card `card`, its hashes into
// `hash`.
std::vector<std::string> runArgs(const char* pad, int frames, const std::string& card,
                                 const std::string& hash) {
    return {program(),
            "-quiet",
            "-data=" QV27_DEMO_DIR,
            std::string("-input=" QV27_DEMO_DIR "/") + pad,
            "-frames=" + std::to_string(frames),
            "-save=" + card,
            "-hash=" + hash,
            "-threads=1"};
}

// Runs the program to its end; its exit status.
int run(const std::vector<std::string>& args) {
    std::string cmd;
    for (const std::string& a : args)
        cmd += "'" + a + "' ";
    return std::system((cmd + ">/dev/null 2>&1").c_str());
}

// The saved progress (the fourth field) of each line of a hash file.
std::vector<std::string> progressOf(const std::string& hashFile) {
    std::vector<std::string> out;
    std::istringstream in(readFile(hashFile));
    std::string frame, picture, state, progress;
    while (in >> frame >> picture >> state >> progress)
        out.push_back(progress);
    return out;
}

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

void copyCard(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// A card holding SAVE.PAD's game, made afresh, and the progress the save left.
void savedCard(const std::string& card, std::string* progress) {
    const std::string hash = card + ".hash";
    std::filesystem::remove_all(card);
    std::vector<std::string> args = runArgs("SAVE.PAD", kSaveFrames, card, hash);
    args.push_back("-nodraw");
    ASSERT_EQ(run(args), 0);
    const std::vector<std::string> p = progressOf(hash);
    ASSERT_EQ(p.size(), static_cast<size_t>(kSaveFrames));
    *progress = p.back();
}

TEST(zMainDemoSaves, AGameSavedAtTheGoalIsLoadedFromTheTitle) {
    const std::string dir = scratchDir("saves");
    const std::string card = dir + "/card";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(savedCard(card, &saved));
    // Game slot 2 is the card's third game file; nothing else was written.
    EXPECT_TRUE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie03.file"));
    EXPECT_FALSE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie01.file"));
    EXPECT_FALSE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie02.file"));

    const std::string hash = dir + "/load.hash";
    std::vector<std::string> args = runArgs("LOAD.PAD", kLoadFrames, card, hash);
    args.push_back("-png=" + std::to_string(kSlotsFrame) + "," + std::to_string(kResumedFrame));
    args.push_back("-pngdir=" + dir);
    ASSERT_EQ(run(args), 0);
    const std::vector<std::string> progress = progressOf(hash);
    ASSERT_EQ(progress.size(), static_cast<size_t>(kLoadFrames));
    // Before the load the run holds a progress of its own; from DM01's set-up on, the saved one.
    EXPECT_NE(progress[kSlotsFrame - 1], saved);
    EXPECT_EQ(progress[kLoadedFrames - 1], saved);
    EXPECT_EQ(progress.back(), saved);

    expectSameAsGoldenFile("saves_slots.png", frameFile(dir, kSlotsFrame));
    expectSameAsGoldenFile("saves_resumed.png", frameFile(dir, kResumedFrame));
}

// The goal counter keeps its count in a save. DM01's timeline (packs/DM01/logic.txt) counts
// five on it and leaves the crates shown; the goal counts one more, so the game SAVE.PAD saves
// holds a count of 6 with the crates shown. Loaded from the title, the counter starts from
// the saved 6 and the timeline, run again by the loaded scene, counts its five on top: 11 by
// the end of LOAD.PAD (a count not restored would stand at 5), with the crates shown as the
// timeline leaves them and as they were saved.
struct goalState {
    bool inDM01 = false;
    bool counterFound = false;
    int32_t count = -1;
    int cratesFound = 0;
    int cratesVisible = 0;
};
bool sGoalArmed = false;
goalState sGoal;

void captureGoal() {
    if (!sGoalArmed)
        return;
    sGoalArmed = false;
    sGoal = {};
    if (globals.sceneCur == nullptr || globals.sceneCur->sceneID != xFourCC('D', 'M', '0', '1'))
        return;
    sGoal.inDM01 = true;
    const xBase* c = zSceneFindObject(xStrHash("COUNTER GOALS"));
    if (c != nullptr && c->kind == &xCounterKind) {
        sGoal.counterFound = true;
        sGoal.count = reinterpret_cast<const _xCounter*>(c)->count;
    }
    for (const char* name : {"CRATE 01", "CRATE 02"}) {
        const xBase* b = zSceneFindObject(xStrHash(name));
        if (b == nullptr || b->kind != &zEntSimpleObjKind)
            continue;
        sGoal.cratesFound++;
        sGoal.cratesVisible += xEntIsVisible(&reinterpret_cast<const zEntSimpleObj*>(b)->ent.ent);
    }
}

TEST(zMainDemoSaves, TheGoalCounterComesBackWithTheLoadedGame) {
    const std::string dir = scratchDir("saves_goal");
    const std::string card = dir + "/card";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(savedCard(card, &saved));
    hostAddShutdownHook(captureGoal);
    sGoalArmed = true;
    sGoal = {};
    runConsole({"-quiet", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/LOAD.PAD",
                "-frames=" + std::to_string(kLoadFrames), "-save=" + card, "-nodraw",
                "-threads=1"},
               [](int argc, char** argv) { zMain(argc, argv); });
    sGoalArmed = false;
    ASSERT_TRUE(sGoal.inDM01);
    ASSERT_TRUE(sGoal.counterFound);
    EXPECT_EQ(sGoal.count, 11);
    EXPECT_EQ(sGoal.cratesFound, 2);
    EXPECT_EQ(sGoal.cratesVisible, 2);
}

// The kill test's runs draw nothing: the game plays the same, frame for frame (the state and
// the saved progress), only the pictures are left empty.
TEST(zMainDemoSaves, ARunThatDrawsNothingPlaysTheSameGame) {
    const std::string dir = scratchDir("saves_nodraw");
    constexpr int kFrames = 300; // into DM01's opening cutscene
    ASSERT_EQ(run(runArgs("SAVE.PAD", kFrames, dir + "/a", dir + "/drawn.hash")), 0);
    std::vector<std::string> args = runArgs("SAVE.PAD", kFrames, dir + "/b", dir + "/empty.hash");
    args.push_back("-nodraw");
    ASSERT_EQ(run(args), 0);
    auto columns = [](const std::string& file, int from, int to) {
        std::vector<std::string> out;
        std::istringstream in(readFile(file));
        std::string f[4];
        while (in >> f[0] >> f[1] >> f[2] >> f[3]) {
            std::string line;
            for (int i = from; i <= to; i++)
                line += f[i] + " ";
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> drawn = columns(dir + "/drawn.hash", 2, 3);
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(columns(dir + "/empty.hash", 2, 3), drawn);
    EXPECT_NE(columns(dir + "/empty.hash", 1, 1).back(), columns(dir + "/drawn.hash", 1, 1).back());
}

// The progress LOAD.PAD loads from `card` (its hash line once DM01 is set up).
std::string loadedProgress(const std::string& card) {
    const std::string hash = card + ".load.hash";
    std::vector<std::string> args = runArgs("LOAD.PAD", kLoadedFrames, card, hash);
    args.push_back("-nodraw");
    if (run(args) != 0)
        return "(the run failed)";
    const std::vector<std::string> p = progressOf(hash);
    return p.empty() ? "(no lines)" : p.back();
}

// RESAVE.PAD started on `card` (a copy of the old game's card), killed `delayUs` after the card
// store began writing its temporary file; false when it ended by itself first.
bool killWhileWriting(const std::string& card, int delayUs) {
    std::vector<std::string> args = runArgs("RESAVE.PAD", kResaveFrames, card, card + ".hash");
    args.push_back("-nodraw");
    // Each step of the write (the temporary's halves, its flush, the rename, the directory's
    // flush) takes 20 ms: the write lasts about 100 ms.
    args.push_back("-cardlatency=20000");
    // Made before the fork: the child only opens, duplicates and executes.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return false;
    bool writing = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false; // it ended without writing
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(card, ec))
            if (e.path().extension() == ".tmp")
                writing = true;
        if (!writing)
            usleep(200);
    }
    if (writing)
        usleep(static_cast<useconds_t>(delayUs));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return writing && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// `runs` kills of RESAVE.PAD at moments drawn from `seed`.
void killTest(const char* name, unsigned seed, int runs) {
    const std::string dir = scratchDir(name);
    const std::string oldCard = dir + "/old";
    std::string oldProgress, newProgress;
    ASSERT_NO_FATAL_FAILURE(savedCard(oldCard, &oldProgress));
    // The new progress, as RESAVE.PAD leaves it when it runs to its end.
    const std::string full = dir + "/full";
    copyCard(oldCard, full);
    std::vector<std::string> args = runArgs("RESAVE.PAD", kResaveFrames, full, full + ".hash");
    args.push_back("-nodraw");
    ASSERT_EQ(run(args), 0);
    newProgress = progressOf(full + ".hash").back();
    ASSERT_NE(newProgress, oldProgress) << "the button's points are saved";
    ASSERT_EQ(loadedProgress(full), newProgress);

    std::mt19937 rng(seed);
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < runs; i++) {
        const std::string card = dir + "/kill" + std::to_string(i);
        copyCard(oldCard, card);
        const int delay = std::uniform_int_distribution<int>(0, 110000)(rng);
        ASSERT_TRUE(killWhileWriting(card, delay)) << "run " << i << ": not killed while writing";
        const std::string got = loadedProgress(card);
        EXPECT_TRUE(got == oldProgress || got == newProgress)
            << "run " << i << ", killed " << delay << " us into the write: loaded " << got
            << ", old " << oldProgress << ", new " << newProgress;
        sawOld += got == oldProgress;
        sawNew += got == newProgress;
    }
    std::printf("killed %d times: %d loaded the old game, %d the new one\n", runs, sawOld, sawNew);
}

// Twenty kills in four quarters, each quarter a CTest entry of its own (they run side by
// side), each with its own fixed seed for the moments.
class zMainDemoSavesKill : public ::testing::TestWithParam<unsigned> {};

TEST_P(zMainDemoSavesKill, KilledWhileResavingLeavesTheOldGameOrTheNew) {
    killTest(("saves_kill_" + std::to_string(GetParam())).c_str(), GetParam(), 5);
}

INSTANTIATE_TEST_SUITE_P(Quarters, zMainDemoSavesKill, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
