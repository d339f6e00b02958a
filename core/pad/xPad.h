// Controller input: one record per port with the held, newly pressed and newly released
// buttons and the sticks. Only port 0 is read.
#pragma once

#include <cstdint>

// Button mask of the game (held, pressed and released masks of a pad record).
enum : uint32_t {
    XPAD_START = 0x000001,
    XPAD_UP = 0x000010,
    XPAD_RIGHT = 0x000020,
    XPAD_DOWN = 0x000040,
    XPAD_LEFT = 0x000080,
    XPAD_X = 0x020000,
    XPAD_Y = 0x040000,
};

// A stick normalised by xPadNormalizeAnalog.
struct xPadAnalog {
    float x, y;
    float dirX, dirY;
    float mag;
    float ang;
};

constexpr int XPAD_BUTTON_TIMERS = 22;

// One record per port. Everything in the game that reads input reads this record.
struct _tagxPad {
    uint32_t held;     // buttons down this frame
    uint32_t pressed;  // down now and not last frame
    uint32_t released; // down last frame and not now
    // Raw sticks as signed bytes: main x, main y, C x, C y (y positive down).
    int8_t analogRaw[4];
    int32_t state;
    uint32_t flags;
    int16_t port;
    int16_t slot;
    float repeatTimerStick;
    float repeatTimerCStick;
    float repeatTimerDPad;
    float releasedTime[XPAD_BUTTON_TIMERS];
    float heldTime[XPAD_BUTTON_TIMERS];
    xPadAnalog analog[2]; // main stick, C-stick
};

extern _tagxPad mPad[4];

void xPadInit();
// Enables a pad and returns its record.
_tagxPad* xPadEnable(int idx);
void xPadRumbleEnable(int idx, int enable);
// The per-frame read; returns 0 at once for any index but 0, else 1.
int xPadUpdate(int idx, float dt);
// Fills the two stick records from the raw stick bytes.
void xPadNormalizeAnalog(_tagxPad& pad, int deadZone, int full);
