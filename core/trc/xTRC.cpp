#include "core/trc/xTRC.h"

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

void xTRCPad(int, _tagTRCState) {}
void xTRCInitMessages() {}
void xTRCDisk(int) {}
void RenderText(const char*, bool) {}
void xTRCRender() {}
