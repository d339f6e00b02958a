// Controller input: one record per port with the held, newly pressed and newly released
// buttons, how long each button has been held or released, auto-repeat of held directions
// in menus and pause, and the sticks as normalised vectors. Only port 0 is read.
#pragma once

#include "platform/pad/iPad.h"

extern _tagxPad mPad[4];

// What the pad update needs to know of the game, registered from above: whether the
// screen-adjustment mode runs, whether the front end runs, whether the game is frozen,
// and the game's pad-record table (entry 0 is the active pad's record). Missing functions
// count as false: auto-repeat stays off.
struct xPadGameHooks {
    uint32_t (*screenAdjustMode)();
    bool (*menuRunning)();
    bool (*gamePaused)();
    _tagxPad* const* padTable;
    int padTableCount;
};
void xPadSetGameHooks(const xPadGameHooks& hooks);

// Clears the four records and starts the platform pads.
void xPadInit();
void xPadKill();
// Enables pad 0 (the only one ever enabled) and returns its record; the record of any
// other port comes back untouched, and an index outside 0..3 gives null.
_tagxPad* xPadEnable(int idx);
void xPadRumbleEnable(int idx, int enable);
// The per-frame read; returns 0 at once for any index but 0, else 1.
int xPadUpdate(int idx, float dt);
// Fills the two stick records from the raw stick bytes.
void xPadNormalizeAnalog(_tagxPad& pad, int deadZone, int full);
