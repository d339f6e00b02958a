// The save and load screens played through the program on a fresh card, each run a process of
// its own (on the Release build beside the tests when there is one: it is quicker). SAVE.PAD
// plays DM01 to the goal and saves there into game slot 2 of the card in slot A; LOAD.PAD
// loads it from the title's load screens and DM01 plays on. The saved progress of the -hash
// lines (every save client's bytes) tells what a run holds: the load's once DM01 is set up is
// the save's after it saved. The slot list showing the save and the resumed scene are kept as
// golden pictures (tests/golden/saves_*.png, renewed on purpose by copying the LOAD.PAD run's
// frames of those numbers). The runs are the demo table's rows "saves" (SAVE.PAD),
// "saves/load" (LOAD.PAD, with those pictures) and "saves/resave" (RESAVE.PAD), each on a card
// of the test's own.
//
// RESAVE.PAD plays the same game with the attacks' button pressed and saves over SAVE.PAD's,
// confirming the overwrite. Killed at each step of the card store's write (the program kills
// itself there, -cardkill=), it leaves a card from which LOAD.PAD loads the old progress or
// the new one, whole: never a damaged save; and the next save on that card is written as
// ever.
#include "core/entity/xEnt.h"
#include "core/logic/xCounter.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kLoadedFrames = 260; // LOAD.PAD: DM01 set up from the card by then

// The demo table's row `name`; a row the table lacks fails the test.
demoRow rowOf(const char* name) {
    demoRow row;
    readDemoRow(name, row);
    return row;
}

std::string program() {
    std::string p = QV27_PROGRAM;
#ifdef QV27_RELEASE_PROGRAM
    if (std::filesystem::exists(QV27_RELEASE_PROGRAM))
        p = QV27_RELEASE_PROGRAM;
#endif
    return p;
}

// The arguments of the run of the demo table's row `row` (its pad script and frames) on the
// card `card` in place of the row's, its hashes into `hash`.
std::vector<std::string> runArgs(const demoRow& row, const std::string& card,
                                 const std::string& hash) {
    return {program(),
            "-quiet",
            "-data=" QV27_DEMO_DIR,
            "-input=" QV27_DEMO_DIR "/" + row.pad,
            "-frames=" + std::to_string(row.frames),
            "-save=" + card,
            "-hash=" + hash,
            "-threads=1"};
}

// Runs the program, its output (both streams) kept in `log`; its wait status.
int run(const std::vector<std::string>& args, const std::string& log) {
    // Made before the fork: the child only opens, duplicates and executes.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

// How a run ended, from its wait status, and what it printed.
std::string ending(int status, const std::string& log) {
    std::string how = "status " + std::to_string(status);
    if (status != -1 && WIFEXITED(status))
        how = "exited with status " + std::to_string(WEXITSTATUS(status));
    else if (status != -1 && WIFSIGNALED(status))
        how = "killed by signal " + std::to_string(WTERMSIG(status));
    std::string out = readFile(log);
    if (out.size() > 4000)
        out = "..." + out.substr(out.size() - 4000);
    return how + "; its output (" + log + "):\n" + out;
}

// A run that ends by itself with status 0.
::testing::AssertionResult ranToItsEnd(const std::vector<std::string>& args,
                                       const std::string& log) {
    const int status = run(args, log);
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << args[3] << " " << ending(status, log);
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

void copyCard(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// A card holding SAVE.PAD's game, made afresh, and the progress the save left.
void savedCard(const std::string& card, std::string* progress) {
    const std::string hash = card + ".hash";
    std::filesystem::remove_all(card);
    const demoRow save = rowOf("saves");
    std::vector<std::string> args = runArgs(save, card, hash);
    args.push_back("-nodraw");
    ASSERT_TRUE(ranToItsEnd(args, card + ".save.log"));
    const std::vector<std::string> p = progressOf(hash);
    ASSERT_EQ(p.size(), static_cast<size_t>(save.frames));
    *progress = p.back();
}

TEST(zMainDemoSaves, AGameSavedAtTheGoalIsLoadedFromTheTitle) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("saves");
    const std::string card = dir + "/card";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(savedCard(card, &saved));
    // Game slot 2 is the card's third game file; nothing else was written.
    EXPECT_TRUE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie03.file"));
    EXPECT_FALSE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie01.file"));
    EXPECT_FALSE(std::filesystem::exists(card + "/QJTEQV-TamblorMovie02.file"));

    const std::string hash = dir + "/load.hash";
    const demoRow load = rowOf("saves/load");
    const int slots = load.frameOf("saves_slots"); // the slot list, the save in the third slot
    std::vector<std::string> args = runArgs(load, card, hash);
    args.push_back("-png=" + load.goldenFrames());
    args.push_back("-pngdir=" + dir);
    ASSERT_TRUE(ranToItsEnd(args, dir + "/load.log"));
    const std::vector<std::string> progress = progressOf(hash);
    ASSERT_EQ(progress.size(), static_cast<size_t>(load.frames));
    ASSERT_GT(load.frames, kLoadedFrames);
    // Before the load the run holds a progress of its own; from DM01's set-up on, the saved one.
    EXPECT_NE(progress[slots - 1], saved);
    EXPECT_EQ(progress[kLoadedFrames - 1], saved);
    EXPECT_EQ(progress.back(), saved);

    load.expectGoldens(dir);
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
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("saves_goal");
    const std::string card = dir + "/card";
    std::string saved;
    ASSERT_NO_FATAL_FAILURE(savedCard(card, &saved));
    hostAddShutdownHook(captureGoal);
    sGoalArmed = true;
    sGoal = {};
    const demoRow load = rowOf("saves/load");
    runConsole({"-quiet", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/" + load.pad,
                "-frames=" + std::to_string(load.frames), "-save=" + card, "-nodraw", "-threads=1"},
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
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("saves_nodraw");
    const demoRow save = rowOf("saves");
    ASSERT_TRUE(ranToItsEnd(runArgs(save, dir + "/a", dir + "/drawn.hash"), dir + "/drawn.log"));
    std::vector<std::string> args = runArgs(save, dir + "/b", dir + "/empty.hash");
    args.push_back("-nodraw");
    ASSERT_TRUE(ranToItsEnd(args, dir + "/empty.log"));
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
    ASSERT_EQ(drawn.size(), static_cast<size_t>(save.frames));
    EXPECT_EQ(columns(dir + "/empty.hash", 2, 3), drawn);
    EXPECT_NE(columns(dir + "/empty.hash", 1, 1).back(), columns(dir + "/drawn.hash", 1, 1).back());
}

// The progress LOAD.PAD loads from `card` (its hash line at the end of the run, DM01 set up
// from the card since kLoadedFrames).
std::string loadedProgress(const std::string& card) {
    const std::string hash = card + ".load.hash";
    std::vector<std::string> args = runArgs(rowOf("saves/load"), card, hash);
    args.push_back("-nodraw");
    const ::testing::AssertionResult ran = ranToItsEnd(args, card + ".load.log");
    if (!ran)
        return std::string("(the run failed: ") + ran.message() + ")";
    const std::vector<std::string> p = progressOf(hash);
    return p.empty() ? "(no lines)" : p.back();
}

// The card kinds: a directory, or one image file.
std::string cardPath(const std::string& dir, bool image) {
    return dir + (image ? "/card.card" : "/card");
}

// Where the card store writes its temporary while it replaces game slot 2's file.
std::string temporaryOf(const std::string& card, bool image) {
    return image ? card + ".tmp" : card + "/QJTEQV-TamblorMovie03.file.tmp";
}

void copyCardOfKind(const std::string& from, const std::string& to, bool image) {
    if (!image) {
        copyCard(from, to);
        return;
    }
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
    std::error_code ec;
    std::filesystem::remove(to + ".tmp", ec);
    if (std::filesystem::exists(from + ".tmp"))
        std::filesystem::copy_file(from + ".tmp", to + ".tmp");
}

// RESAVE.PAD saves over SAVE.PAD's game with the card store's writes to the disk in five
// steps: the temporary file's two halves, its flush, its rename over the old file, the
// directory's flush. The program kills itself just before step `step` (-cardkill=), whatever
// the machine and its load. Before the rename the card holds the old game (a temporary
// left behind from step 2 on); from the rename on, the new one. A RESAVE.PAD run started on
// the killed card saves as ever: the kill changed nothing for the next save but the game on
// the card.
struct killMoment {
    bool image;
    int step;
};

void PrintTo(const killMoment& m, std::ostream* os) {
    *os << (m.image ? "image card" : "directory card") << ", before step " << m.step;
}

class zMainDemoSavesKill : public ::testing::TestWithParam<killMoment> {};

TEST_P(zMainDemoSavesKill, KilledWhileResavingLeavesTheOldGameOrTheNew) {
    QV27_NEEDS_DEMO();
    const killMoment m = GetParam();
    const std::string dir = scratchDir("kill");
    const std::string oldCard = cardPath(dir + "/old", m.image);
    std::filesystem::create_directories(dir + "/old");
    std::string oldProgress;
    ASSERT_NO_FATAL_FAILURE(savedCard(oldCard, &oldProgress));

    const std::string killed = cardPath(dir + "/killed", m.image);
    std::filesystem::create_directories(dir + "/killed");
    copyCardOfKind(oldCard, killed, m.image);
    const demoRow resave = rowOf("saves/resave");
    std::vector<std::string> args = runArgs(resave, killed, killed + ".hash");
    args.push_back("-nodraw");
    args.push_back("-cardkill=" + std::to_string(m.step));
    const int status = run(args, killed + ".log");
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "not killed at step " << m.step << ": " << ending(status, killed + ".log");
    EXPECT_EQ(std::filesystem::exists(temporaryOf(killed, m.image)), m.step >= 2 && m.step <= 4);

    // The next save, on the card as the kill left it (the temporary too).
    const std::string next = cardPath(dir + "/next", m.image);
    std::filesystem::create_directories(dir + "/next");
    copyCardOfKind(killed, next, m.image);
    args = runArgs(resave, next, next + ".hash");
    args.push_back("-nodraw");
    ASSERT_TRUE(ranToItsEnd(args, next + ".log"));
    const std::string newProgress = progressOf(next + ".hash").back();
    ASSERT_NE(newProgress, oldProgress) << "the button's points are saved";

    EXPECT_EQ(loadedProgress(killed), m.step <= 4 ? oldProgress : newProgress)
        << "old " << oldProgress << ", new " << newProgress;
    EXPECT_EQ(loadedProgress(next), newProgress) << "old " << oldProgress;
}

INSTANTIATE_TEST_SUITE_P(Moments, zMainDemoSavesKill,
                         ::testing::Values(killMoment{false, 1}, killMoment{false, 2},
                                           killMoment{false, 3}, killMoment{false, 4},
                                           killMoment{false, 5}, killMoment{true, 1},
                                           killMoment{true, 2}, killMoment{true, 3},
                                           killMoment{true, 4}, killMoment{true, 5}),
                         [](const ::testing::TestParamInfo<killMoment>& i) {
                             return std::string(i.param.image ? "Image" : "Directory") +
                                    "BeforeStep" + std::to_string(i.param.step);
                         });

} // namespace
