#include "core/trc/xTRC.h"

#include "host/os/hostOS.h"
#include "platform/file/iFile.h"

_tagTRCPadInfo gTrcPad[4] = {
    {0, 0, TRC_PadMissing}, {0, 1, TRC_PadMissing}, {0, 2, TRC_PadMissing}, {0, 3, TRC_PadMissing}};

void xTRCInit() {
    for (int i = 0; i < 4; i++) {
        gTrcPad[i].id = i;
        gTrcPad[i].state = TRC_PadMissing;
    }
    iFileSetDiskErrorHook(xTRCDisk);
}

namespace {
void (*sResetHook)() = nullptr;
}

void xTRCReset() {
    // No message is kept yet: the reset is the game's part.
    if (sResetHook != nullptr)
        sResetHook();
}

void xTRCSetResetHook(void (*fn)()) {
    sResetHook = fn;
}

void xTRCPad(int, _tagTRCState) {}
void xTRCInitMessages() {}
// hook: until the disc-error screen is built. A fatal disc error leaves the read that met it
// waiting for the screen to resolve it; with no screen, it would wait silently for ever.
void xTRCDisk(int state) {
    if (state == XTRC_DISK_FATAL)
        OSHalt("xTRC: fatal disc error: the disc cannot be read");
}
void RenderText(const char*, bool) {}
void xTRCRender() {}
