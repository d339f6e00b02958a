#include "core/trc/xTRC.h"

#include "core/pad/xPad.h"
#include "platform/file/iFile.h"
#include "platform/trc/iTRC.h"

_tagTRCPadInfo gTrcPad[4] = {
    {0, 0, TRC_PadMissing}, {0, 1, TRC_PadMissing}, {0, 2, TRC_PadMissing}, {0, 3, TRC_PadMissing}};

_tagTRCDiskInfo gTrcDisk = {0, 0};

void xTRCInit() {
    for (int i = 0; i < 4; i++) {
        gTrcPad[i].id = i;
        gTrcPad[i].state = TRC_PadMissing;
    }
    gTrcDisk = {0, 0};
    iFileSetDiskErrorHook(xTRCDisk);
    // The disc-error screen keeps the first pad read while it waits.
    iTRCDisk::SetPadUpdateFunction([] { xPadUpdate(0, 0.0f); });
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
// Only recorded: the disc check (platform) shows the drive's own message.
void xTRCDisk(int state) {
    gTrcDisk.state = state;
    gTrcDisk.marker = state == TRC_DISK_CHECKING ? 5 : 6;
}
void RenderText(const char*, bool) {}
void xTRCRender() {}
