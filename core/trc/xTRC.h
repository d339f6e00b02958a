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
// Records a disc state for the system-message display. Until that display is built, a
// fatal read error halts the console with a message (the read that met it cannot go on).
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
