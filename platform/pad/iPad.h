// The platform half of controller input and rumble: reads the controller library's status,
// turns it into the game's button mask and stick bytes, drives the rumble motor's pulse
// pattern and watches the reset combination. Only port 0 is ever read.
#pragma once

#include <cstdint>

// Button mask of the game (held, pressed and released masks of a pad record).
enum : uint32_t {
    XPAD_START = 0x000001,
    XPAD_UP = 0x000010,
    XPAD_RIGHT = 0x000020,
    XPAD_DOWN = 0x000040,
    XPAD_LEFT = 0x000080,
    XPAD_L = 0x000100,  // L (digital, or the trigger at 24 or more) without Z
    XPAD_ZL = 0x000200, // L with Z held
    XPAD_R = 0x001000,  // R without Z
    XPAD_ZR = 0x002000, // R with Z held
    XPAD_A = 0x010000,
    XPAD_X = 0x020000,
    XPAD_Y = 0x040000,
    XPAD_B = 0x080000,
    XPAD_Z = 0x100000,
    XPAD_DIRECTIONS = XPAD_UP | XPAD_RIGHT | XPAD_DOWN | XPAD_LEFT,
};

// Pad record flags.
enum : uint32_t {
    XPAD_FLAG_STICK_REPEAT = 0x1,  // the main stick acts as a direction pad in auto-repeat
    XPAD_FLAG_CSTICK_REPEAT = 0x2, // the C-stick does the same
    XPAD_FLAG_HAS_MOTOR = 0x4,
    XPAD_FLAG_RUMBLE_ON = 0x8,
    XPAD_FLAG_AUTO_REPEAT = 0x10,
};

// Pad record state.
enum : int32_t { XPAD_STATE_OFF = 0, XPAD_STATE_ENABLED = 2 };

constexpr int XPAD_BUTTON_TIMERS = 22; // button bits 0..21 have held and released times

// A stick normalised by xPadNormalizeAnalog.
struct xPadAnalog {
    float x, y;       // -1..1 each, dead zone removed
    float dirX, dirY; // (x, y) / mag, or (1, 0) when centred
    float mag;        // not limited to 1 (up to sqrt 2 on the diagonals)
    float ang;        // radians, 0..2 pi
};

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
    int16_t slot; // cleared at enable
    // Auto-repeat timers, seconds: main stick, C-stick, direction pad.
    float repeatTimerStick;
    float repeatTimerCStick;
    float repeatTimerDPad;
    float releasedTime[XPAD_BUTTON_TIMERS]; // seconds since each button was last released
    float heldTime[XPAD_BUTTON_TIMERS];     // seconds since each button was last pressed
    xPadAnalog analog[2];                   // main stick, C-stick
};

// ---------------------------------------------------------------------------------------
// The hooks the pad layer needs from above it. The system-message service (core) keeps a
// controller record per port: its state (1 missing, 2 present), a setter, and its
// controller hook. The game's pad-record table: entry 0 is the active pad's record.
struct iPadHooks {
    int (*trcPadState)(int port);
    void (*trcPadSetState)(int port, int state);
    void (*trcPad)(int port, int state);
};
void iPadSetHooks(const iPadHooks& hooks);
void iPadSetPadTable(_tagxPad* const* table, int count);
// Entry `index` of the game's pad-record table; null when the index lies outside it or no
// table was given.
_tagxPad* iPadGetPadTableEntry(int index);
int iPadGetPadTableCount();

// ---------------------------------------------------------------------------------------

void iPadInit();
void iPadKill();
void iPadEnable(_tagxPad* pad, short port);
// Reads the record's port into *heldOut; false when the port delivered no status.
bool iPadUpdate(_tagxPad* pad, unsigned int* heldOut);

// Rumble motor, per port: 0 off, 1 on; the pulse accumulator and its step.
extern int32_t sPadMotor[4];
extern int32_t sPadCurrLevel[4];
extern int32_t sPadDeltaLevel[4];
// The weakest strength that runs the motor.
extern float g_rumblingThreshold;

// Strength 0..1 becomes a pulse density; only with rumble enabled on the pad.
void iPadStartRumble(_tagxPad* pad, float strength);
void iPadStopRumble(_tagxPad* pad);
// The same for the active pad of the game's pad-record table.
void iPadStopRumble();
