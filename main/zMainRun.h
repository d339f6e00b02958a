// The program's front door around a run: checking that the data directory can be played,
// the one-line progress indicator of a headless run and the summary line at its end.
#pragma once

#include <cstddef>
#include <cstdint>

// Checks the data directory of the host options: it exists and holds the main INI file
// and the boot pack. False with one line naming what is missing.
bool zMainRunCheckData(char* err, size_t errSize);

// Starts watching the run's frames: a headless run that lasts longer than a few seconds
// shows a progress line on stderr (frame, scene, frames per second) when stderr is a
// terminal. Call before the console runs.
void zMainRunWatch();

// The summary of a finished run: frames, scenes loaded, wall time, speed as a multiple of
// real time (frames at the retrace rate over the wall time from the first frame on), and how
// long the screen stayed black at the start, before the first screen's legal text.
struct zMainRunSummary {
    uint32_t frames;
    uint32_t scenes;
    double seconds;
    double speed;
    uint32_t blackFrames; // frames before the first one that showed a picture
    double blackSeconds;  // how long that lasted (console time; wall time on the real clock)
};
zMainRunSummary zMainRunSummarise();
// Writes the summary as one line (on stderr). A run that did not reach its first frame has
// no summary: main prints none then.
void zMainRunPrintSummary(const zMainRunSummary& s);
