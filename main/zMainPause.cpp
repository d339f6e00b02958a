#include "main/zMainPause.h"

#include "game/event/zEvent.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/pad/iPad.h"

namespace {

constexpr uint32_t EVENT_PAD_PRESS_START = 71;

// The game frame whose press was handed on: a frame can span more than one retrace.
uint32_t sHandedFrame = 0;
bool sHanded = false;

// At the retrace that ends a frame: the frame's pad reading is complete, and the mode update
// that follows sees the game playing again (the switch back sets the flag that keeps this
// same press from pausing at once).
void watchFrame(uint32_t) {
    if (gGameMode != eGameMode_Pause || globals.sceneLoading || globals.sceneCur == nullptr)
        return;
    const _tagxPad* pad = globals.pad[0];
    if (pad == nullptr || (pad->pressed & XPAD_START) == 0)
        return;
    if (sHanded && sHandedFrame == gFrameCount)
        return;
    sHanded = true;
    sHandedFrame = gFrameCount;
    zEntEvent("PAUSE MENU", EVENT_PAD_PRESS_START);
}

} // namespace

void zMainPauseWatch() {
    sHanded = false;
    hostAddFrameObserver(watchFrame);
}
