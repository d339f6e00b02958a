#include "core/trc/xTRC.h"

#include "core/pad/xPad.h"
#include "core/text/xTextBox.h"
#include "host/os/hostOS.h"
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
namespace {
// The text object of RenderText, set up on first use.
xtextbox sMessageBox;
bool sMessageBoxReady = false;
} // namespace

void RenderText(const char* text, bool show) {
    if (!sMessageBoxReady) {
        sMessageBoxReady = true;
        sMessageBox = xtextbox::create();
        sMessageBox.font.id = 1;
        sMessageBox.font.width = 19.0f / 640.0f;
        sMessageBox.font.height = 22.0f / 480.0f;
        sMessageBox.font.space = 0.0f;
        sMessageBox.font.color = {255, 230, 0, 255};
        sMessageBox.font.shadow_color = {0, 0, 0, 255};
        sMessageBox.font.shadow_x = 2.0f;
        sMessageBox.font.shadow_y = 2.0f;
        sMessageBox.font.clip = {0.0f, 0.0f, 1.0f, 1.0f};
        sMessageBox.flags = xtextbox::JUSTIFY_CENTRE;
    }
    sMessageBox.set_text(show && text != nullptr ? text : "");
    sMessageBox.bounds = {0.1f, 0.1f, 0.8f, 0.8f};
    int size = 0;
    const float h = sMessageBox.yextent(1e38f, size, sMessageBox.temp_layout(true), 0, -1);
    sMessageBox.bounds.h = h;
    sMessageBox.bounds.y = 0.5f - 0.5f * h;
    sMessageBox.render(sMessageBox.temp_layout(true), 0, -1);
    if (!show)
        render_fill_rect({0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 0, 150});
}
void xTRCRender() {}
