#include "core/trc/xTRC.h"

#include "platform/file/iFile.h"

void xTRCInit() {
    iFileSetDiskErrorHook(xTRCDisk);
}
void xTRCInitMessages() {}
void xTRCDisk(int) {}
void RenderText(const char*, bool) {}
