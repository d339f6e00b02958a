// The demo runs that several tests read: each is played once, as a process of its own, and
// its hash file, pictures and output are kept for every test that asks for them.
//
// Under CTest the suite zMainSharedRuns plays them (a fixture set-up entry) and the other
// entries, told so through QV27_SHARED_RUNS_PLAYED, read what it left; run directly, the test
// program plays them the first time a test asks.
#pragma once

#include <string>

namespace qv27test {

// The demo with its pad script, as the README's run plays it.
constexpr int kReplayFrames = 1800;   // the long replay, on the Release build: the whole route
constexpr int kSanitizerFrames = 600; // the sanitizer build's stretch of the same run
constexpr int kGoldenFrame = 300;     // written as a picture by every run
constexpr int kFirstScreenFrame = 5;  // the first screen's legal text, every run
constexpr int kProgressBarFrame = 12; // the start-up progress bar, every run
constexpr int kMarkerFrame = 720;     // seen from DM01's marker camera; Release runs only
// The controller-missing message over the darkened game while DEMO.PAD has the controller
// pulled out (frames 400 to 460), every run.
constexpr int kPadMessageFrame = 430;
// The route's pictures (DEMO.PAD's frame table), written by the Release runs.
constexpr int kRouteFrames[] = {
    500,  // on the marker: his projected shadow at his feet, the hanging boulder's blob
    876,  // at the top of the jump onto CRATE 01, above it
    1010, // at the foot of the ramp while the camera shakes
    1070, // at the ramp, a rolling boulder's blob shadow beside him
    1100, // running up the ramp
    1172, // at the blue panel, launching the wall jump off it
    1355, // pushing against the far wall
    1480, // sliding over the slick patch without the stick
    1700, // at the goal
    1705, // the screen going black over the cut to the goal's fly-through
    1798, // during the goal's fly-through over the level
};

enum sharedRunId {
    RUN_RELEASE,           // kReplayFrames frames on the Release build
    RUN_RELEASE_AGAIN,     // the same once more
    RUN_RELEASE_SLOW_DISC, // the same with every disc transfer 3 ms slower
    RUN_RELEASE_NO_DRAW,   // the same drawing nothing (-nodraw), as the demo tests' quick runs
    RUN_SANITIZER,         // kSanitizerFrames frames on the sanitizer build
    RUN_COUNT
};

struct sharedRun {
    std::string dir;    // absolute; holds replay.hash, frame000300.png and demo.wav
    int status = -1;    // the program's exit status (-1: it did not exit)
    std::string hashes; // replay.hash
    std::string out;    // stdout
    std::string err;    // stderr
};

// Plays every shared run side by side (once per process).
void playSharedRuns();

const sharedRun& getSharedRun(sharedRunId id);

} // namespace qv27test
