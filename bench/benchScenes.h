// Set-up shared by the benchmarks that draw or run the demo: the kit started on a 512 x 480
// frame with a lit world and a texture, the 40 x 40 floor of textured boxes drawn on it, and
// the demo program run headless on its pad script.
#pragma once

#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"

#include <string>
#include <vector>

constexpr int kBenchWidth = 512;
constexpr int kBenchHeight = 480;

// Opens and starts the rendering kit on the NTSC frame, or on a frame `width` x `height`
// when they are not 0; false when it does not start.
bool benchStartEngine(int width = 0, int height = 0);

// The kit started on a 512 x 480 frame, a camera with its rasters (cleared once, so that no
// benchmark pays for the first use of their pages) in a world lit by an ambient and a
// directional light, and a texture of 64 x 64 opaque texels. Holds the CPU baton while it
// lives, so a process has one: benchTheKit.
struct benchKit {
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr; // the camera's, where the kit leaves it
    RpWorld* world = nullptr;
    RwTexture* texture = nullptr;

    benchKit();
    ~benchKit();
};

// The process's kit, started on first use.
benchKit& benchTheKit();

// A camera of its own with its rasters in the kit's world.
RwCamera* benchCamera(benchKit& kit, RwFrame* frame);

// A 40 x 40 floor of boxes (12 triangles each, textured with the kit's texture and lit) seen
// from above by a camera of its own, tipped 35 degrees down onto it.
struct benchBoxFloor {
    static constexpr int kSide = 40; // boxes along each side of the floor
    RwCamera* camera = nullptr;
    RpAtomic* box = nullptr;

    benchBoxFloor();
    // One frame: clear, the boxes, and the end of the camera's update (which waits for the
    // drawing threads).
    void drawFrame();
    // Milliseconds of wall time the frames drawn so far took up to the end of the camera's
    // update: the game thread's submission, which the drawing threads cannot take over.
    double submitMs = 0;
};

// A run of the demo program, headless, on the demo data and its pad script.
struct benchDemoRun {
    double seconds = 0;    // wall time, from the fork to the end
    double cpuSeconds = 0; // CPU time of the program, all its threads
    double peakMB = 0;     // the kernel's high-water mark of its resident memory
    double peakOwnMB = 0;  // its own memory, sampled each millisecond (when asked for)
    bool ok = false;       // ran and ended with status 0
};

// Runs the demo for `frames` frames with the extra arguments given; its messages go to
// `errPath` when given. With `sampleMemory` the run is watched every millisecond for the
// peak of its own memory (resident pages not backed by files).
benchDemoRun benchRunDemo(int frames, const std::vector<std::string>& extra = {},
                          const char* errPath = nullptr, bool sampleMemory = false);

// The frame of the pad script's last press of Start (the one that lets play go on after
// its pause), or -1 without one. Lines are "FRAME: ITEM ...", "#" starts a comment.
int benchLastStartPress();
