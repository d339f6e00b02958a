// The host's back end: where finished frames go, where live input comes from and how the
// real clock's waits are slept. One small table chosen at start-up: the headless back end
// (the default: frames stay in memory, no live input) or the window (SDL2, built when the
// library is installed: a window, the keyboard and game controllers). The console code
// is the same on both.
#pragma once

#include "host/os/hostOS.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A finished frame as the screen shows it: RGBA rows top to bottom, or null for black.
struct hostFrame {
    const uint8_t* rgba;
    uint32_t width;
    uint32_t height;
    uint32_t number; // the video frame it was shown at
};

struct hostBackend {
    const char* name;
    bool (*open)(char* err, size_t errSize);
    void (*close)();
    // Shows a finished frame; called once per retrace, with the baton held.
    void (*present)(const hostFrame& frame);
    // Takes in what happened outside (keys, controllers, the window closing) and hands it
    // to the controller ports (host/pad) or asks for a switch-off; once per retrace.
    void (*pollInput)();
    // Sleeps until the real clock reads `until`; called with the baton released.
    void (*pace)(OSTime until);
    // Takes one retrace's share of the mixed sound (48 kHz, 16-bit stereo, interleaved;
    // host/snd); once per retrace, with the baton held. The window plays it.
    void (*queueAudio)(const int16_t* frames, uint32_t count);
};

// The back end in use: headless until another one is opened.
const hostBackend* hostBackendCurrent();
// Opens "headless" or "window" and makes it current; false with `err` filled when the
// back end is missing from this build or cannot start (no display).
bool hostBackendOpen(const char* name, char* err, size_t errSize);
// Closes the current back end and goes back to headless.
void hostBackendClose();

// The back ends this build has (null when it has no window).
const hostBackend* hostBackendHeadless();
const hostBackend* hostBackendWindow();

// Sleeps on the PC's clock until the real clock reads `until` (the headless pacing).
void hostBackendSleepUntil(OSTime until);

// Where the picture goes in a window of the given size: the largest 4:3 box that fits,
// centred, with black borders on the two other sides.
struct hostRect {
    int x, y, w, h;
};
hostRect hostWindowPictureRect(int windowWidth, int windowHeight);

// The window, for tests (each false when no window is open or this build has none):
// resize it, ask whether it is fullscreen (F11 or Alt+Enter toggle it), and read back what
// it shows as RGBA.
bool hostWindowResize(int width, int height);
bool hostWindowIsFullscreen();
bool hostWindowGrab(std::vector<uint8_t>& rgba, int* width, int* height);

// The window's sound output: frames its sound card has taken from the ring, and how often
// the card asked for more than the ring held (it played silence for the rest) or the ring
// was too full to take a share (the share was dropped). All 0 without a window or sound.
struct hostAudioStats {
    bool open;
    uint64_t framesPlayed;
    uint64_t underruns;
    uint64_t dropped;
};
hostAudioStats hostWindowAudioStats();
