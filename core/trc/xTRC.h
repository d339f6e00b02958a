// The system-message display: console requirements (memory card, controller, disc) and the messages
// shown for them.
#pragma once

#include <cstdint>

enum _tagTRCState { TRC_Unknown = 0, TRC_PadMissing = 1, TRC_PadInserted = 2 };

// The system message's record of each controller.
struct _tagTRCPadInfo {
    int32_t word;
    int32_t id; // pad number
    _tagTRCState state;
};
extern _tagTRCPadInfo gTrcPad[4];

// Resets the per-controller message states (every controller counts as missing until its
// pad is enabled).
void xTRCInit();
void xTRCInitMessages();
constexpr int XTRC_DISK_FATAL = 12; // a fatal read error
constexpr int TRC_DISK_CHECKING = 5;
// The last disc state reported and a marker: 5 after a report of state 5 (checking the
// disc), 6 after any other.
struct _tagTRCDiskInfo {
    int32_t state; // the disc's console states (5 to 12) lie outside _tagTRCState's values
    int32_t marker;
};
extern _tagTRCDiskInfo gTrcDisk;
// Records a disc state for the system-message display (the file layer reports a fatal read
// error as 12). The read that met the error waits; the disc check (platform/trc) shows the
// drive's own message, for good when the error is fatal.
void xTRCDisk(int state);
// The controller hook the pad layer calls; it does nothing.
// Resets the system-message service: clears the message, then tells the game (which ends a
// stall there and lets the controller message show again).
void xTRCReset();
// What the game does on a reset of the service; null for nothing.
void xTRCSetResetHook(void (*fn)());
void xTRCPad(int pad, _tagTRCState state);
// The system-message text renderer: the text centred on the screen (font 1, yellow with a
// black shadow); with show false no text, the screen darkened instead.
void RenderText(const char* text, bool show);
// Draws the pending console-requirement message, if any.
void xTRCRender();
