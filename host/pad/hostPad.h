// The console's controller library, written for this PC. Headless runs read the four
// controller ports from a pad script (the -input=FILE host option); without one, port 0
// holds a controller with nothing pressed and the other ports are empty. Window runs add
// live controllers (keyboard and game controllers) for the ports the script leaves alone. The
// rumble motor's on/off state is recorded per video frame, and tests can pull a controller out or
// make reads fail.
//
// Pad script: a small text file, one line per change of a port's state.
//
//   # comment (also after a line's items)
//   FRAME: [pN] ITEM ...
//
//   FRAME      the video frame from which the line holds (0 = from power-on), until the
//              next line of the same port; frames of one port must increase
//   pN         the port, p0 to p3 (default p0)
//   ITEM       none          no controller in the port (alone on its line)
//              a b x y z l r start up down left right
//                            buttons held (l and r are the triggers' digital clicks)
//              stick=X,Y     main stick, -128..127 each, x positive right, y positive up
//                            (full travel is 40: HOST_PAD_STICK_FULL)
//              cstick=X,Y    C-stick, the same
//              lt=N rt=N     analogue triggers, 0..255
//              reset         the console's reset button held (not a controller's: it
//                            is held while the line is in force, whatever its port)
//              A line with no items is a controller with nothing pressed and sticks
//              centred.
//
//   0:   start
//   30:
//   60:  a stick=40,0
//   90:  p0 none
//   120:
//
// The values are those the game sees after the library's clamp: the stand-in's clamp
// leaves them as they are. Each item may appear once per line; anything else on a line is
// refused with a message naming the file, the line and the item.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int HOST_PAD_PORTS = 4;

// The sticks' full travel as the library reports it: -40..40 on each axis (the platform
// layer spreads that range over the signed byte). A live controller's stick pushed all the
// way reads 40; values beyond it count as 40.
constexpr int HOST_PAD_STICK_FULL = 40;

// Buttons of a controller status (the stand-in's own layout).
enum : uint16_t {
    HOST_PAD_A = 1u << 0,
    HOST_PAD_B = 1u << 1,
    HOST_PAD_X = 1u << 2,
    HOST_PAD_Y = 1u << 3,
    HOST_PAD_Z = 1u << 4,
    HOST_PAD_L = 1u << 5,
    HOST_PAD_R = 1u << 6,
    HOST_PAD_START = 1u << 7,
    HOST_PAD_UP = 1u << 8,
    HOST_PAD_DOWN = 1u << 9,
    HOST_PAD_LEFT = 1u << 10,
    HOST_PAD_RIGHT = 1u << 11,
};

// Error codes of a status.
enum : int8_t {
    HOST_PAD_ERR_NONE = 0,
    HOST_PAD_ERR_NO_CONTROLLER = -1,
    HOST_PAD_ERR_TRANSFER = -3, // a read that failed this time only
};

struct hostPadStatus {
    uint16_t buttons;
    int8_t stickX, stickY;       // y positive up
    int8_t substickX, substickY; // the C-stick
    uint8_t triggerL, triggerR;
    int8_t err;
};

// The library's operations, under the names the program calls them by.
void PADInit(); // loads the -input script (a bad script halts the console)
void PADRead(hostPadStatus status[HOST_PAD_PORTS]);
void PADClamp(hostPadStatus status[HOST_PAD_PORTS]);
// Resets the ports whose bits are set (port 0 is the top bit, 0x80000000).
void PADReset(uint32_t portMask);
// 0 stops the motor, 1 runs it.
void PADControlMotor(int port, uint32_t command);

// ---------------------------------------------------------------------------------------
// Scripts. Parsing replaces the current script only when the whole text is good; on a bad
// line `err` holds "NAME line N: what: 'item'".
bool hostPadParseScript(const char* text, size_t size, const char* name, char* err, size_t errSize);
bool hostPadLoadScript(const char* path, char* err, size_t errSize);
void hostPadClearScript();
// What the script gives a port at a frame (before fault injection).
hostPadStatus hostPadScriptStatus(int port, uint32_t frame);

// ---------------------------------------------------------------------------------------
// Live controllers: the window's keyboard and game controllers (host/backend) set what a
// port holds now. A port that the pad script names follows the script (a script takes
// precedence for its ports); any other port follows its live status once one was set,
// and its default before that.
void hostPadSetLive(int port, const hostPadStatus& s); // err NO_CONTROLLER: port empty
void hostPadClearLive();
bool hostPadScriptNamesPort(int port);

// One key or button as the game reads it once a video frame, while its presses and releases
// arrive at any moment between the reads. The changes are latched until the next read, so
// every press shows in at least one read, however quickly it was let go (a tap between two
// frames), and a release followed by a new press shows as let go in one read.
struct hostKeyLatch {
    bool held;     // down now
    bool shown;    // what the last read gave
    bool pressed;  // pressed since the last read
    bool released; // let go since the last read
};
// A press (down) or a release arrived.
void hostKeyLatchChange(hostKeyLatch* k, bool down);
// What this read shows; the changes latched until now are taken.
bool hostKeyLatchRead(hostKeyLatch* k);

// ---------------------------------------------------------------------------------------
// Fault injection and test control.
void hostPadPullOut(int port);          // the controller is gone until plugged in again
void hostPadPlugIn(int port);           // back to what the script says
void hostPadFailReads(int port, int n); // the next n reads of the port fail (transfer error)
void hostPadSetStatus(int port, const hostPadStatus& s); // fixed status instead of the script
void hostPadUseScript(int port);                         // drop a fixed status

// Motor record: the state now, and the state each video frame ended with (1 on, 0 off,
// -1 when the frame is not recorded: not yet ended or too long ago).
bool hostPadMotorOn(int port);
int hostPadMotorAtFrame(int port, uint32_t frame);
constexpr uint32_t HOST_PAD_MOTOR_FRAMES = 4096; // frames kept
// How often a port was reset (PADReset), for tests.
uint32_t hostPadResetCount(int port);
