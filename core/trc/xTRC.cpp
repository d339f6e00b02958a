/*
 * Keeps the system-message state: a record per pad port, the disc record, and one message slot (a
 * text pointer plus a composed buffer) that DisplayMessage fills and xTRCRender draws. Pad reports
 * update the port records and empty the slot when the game's own port comes back, while disc
 * reports are only recorded. Whether a controller-missing message may show is decided through the
 * game hooks from xTRCSetGameHooks, each of which may be null. Both text boxes draw through the
 * shared cached layout of temp_layout. Until xTRCInitMessages runs, the controller texts are null
 * and states 1 and 4 draw nothing.
 */
#include "core/trc/xTRC.h"

#include "core/pad/xPad.h"
#include "core/text/xText.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "host/gfx/hostRwCamera.h"
#include "host/os/hostOS.h"
#include "platform/file/iFile.h"
#include "platform/pad/iPad.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

// Each record starts as missing, with its id equal to its index; xTRCInit sets the same values
// again.
_tagTRCPadInfo gTrcPad[4] = {
    {0, 0, TRC_PadMissing}, {0, 1, TRC_PadMissing}, {0, 2, TRC_PadMissing}, {0, 3, TRC_PadMissing}};

_tagTRCDiskInfo gTrcDisk = {0, 0};
int32_t bad_card_needed = 0;
int32_t bad_card_available = 0;

namespace {

void (*sResetHook)() = nullptr;
xTRCGameHooks sGame{};

const char* k_CONTROLLER_MISSING_MESSAGE = nullptr;
const char* k_CONTROLLER_INVALID_MESSAGE = nullptr;

// The slot: a composed text (shown first while not empty), else the message text.
const char* message_text = nullptr;
// snprintf into this 256-byte buffer truncates a longer result instead of overrunning it.
char composed_message_text[256] = "";

const char* sMemCardText = nullptr;

// The disc texts; 0x99 is the fonts' trade mark sign.
const char* const kChecking =
    "Please wait... Checking for the 'The Tamblor Drelling Movie' Game Disc.";
const char* const kCoverOpen =
    "The Disc Cover is open. If you want to continue the game, please close the Disc Cover.";
const char* const kNoDisk = "Please insert the 'The Tamblor Drelling Movie' Game Disc.";
const char* const kWrongDisk = "This is not the 'The Tamblor Drelling Movie' Game Disc. Please "
                               "insert the 'The Tamblor Drelling Movie' Game Disc.";
const char* const kUnreadable = "The Game Disc could not be read. Please read the Nintendo "
                                "GameCube\x99 Instruction Booklet for more information.";
const char* const kFatal = "An error has occurred. Turn the power off and refer to the Nintendo "
                           "GameCube\x99 Instruction Booklet for further instructions.";

// The two text objects, built on first use: font 1 at 19 x 22 pixels of 640 x 480, yellow
// with a black shadow 2 pixels off, centred across, clipped to the whole screen.
xtextbox makeMessageBox() {
    xtextbox t = xtextbox::create();
    t.font.id = 1;
    t.font.width = 19.0f / 640.0f;
    t.font.height = 22.0f / 480.0f;
    t.font.space = 0.0f;
    t.font.color = {255, 230, 0, 255};
    t.font.shadow_color = {0, 0, 0, 255};
    t.font.shadow_x = 2.0f;
    t.font.shadow_y = 2.0f;
    t.font.clip = {0.0f, 0.0f, 1.0f, 1.0f};
    t.flags = xtextbox::JUSTIFY_CENTRE;
    return t;
}
// Function-local statics, so each is built on first call; the two are separate so each keeps its
// own text from set_text.
xtextbox& messageBox() {
    static xtextbox t = makeMessageBox();
    return t;
}
xtextbox& cardBox() {
    static xtextbox t = makeMessageBox();
    return t;
}

// Sets the text and centres the box's lines vertically on the screen.
void placeCentred(xtextbox& tb, const char* text) {
    tb.set_text(text);
    // The width of 0.8 is the wrapping width, and JUSTIFY_CENTRE centres each line within it.
    tb.bounds = {0.1f, 0.1f, 0.8f, 0.8f};
    int size = 0;
    // The huge max height lets every line count, so h is the height of all lines; e.g. h 0.2 puts
    // the box at y 0.4, centred on 0.5.
    const float h = tb.yextent(1e38f, size, tb.temp_layout(true), 0, -1);
    tb.bounds.h = h;
    tb.bounds.y = 0.5f - 0.5f * h;
}

int gameMode() {
    return sGame.gameMode != nullptr ? sGame.gameMode() : 0;
}
bool hookTrue(bool (*f)()) {
    return f != nullptr && f();
}
void clearReported() {
    if (sGame.clearPadReported != nullptr)
        sGame.clearPadReported();
}
void stall() {
    if (sGame.stall != nullptr)
        sGame.stall();
}

// The port of the game's pad (entry 0 of the pad table), 0 when there is none.
int gamePort() {
    const _tagxPad* pad = iPadGetPadTableEntry(0);
    return pad != nullptr ? pad->port : 0;
}

// The controller-missing text with its three-character placeholder, from its "<", replaced
// by the controller's number (1-based); shown as it is without a "<" or at 256 characters
// or more.
void composeMissing() {
    const char* t = k_CONTROLLER_MISSING_MESSAGE;
    const size_t n = std::strlen(t);
    // A text of 256 characters or more is used as it stands, as is one without "<"; strchr finds
    // only the first "<".
    const char* lt = n < 256 ? std::strchr(t, '<') : nullptr;
    if (lt == nullptr) {
        message_text = t;
        return;
    }
    const size_t before = static_cast<size_t>(lt - t);
    // Past the placeholder, but never past the text's end.
    const size_t skip = n - before < 3 ? n - before : 3;
    std::snprintf(composed_message_text, sizeof(composed_message_text), "%.*s%d%s",
                  static_cast<int>(before), t, 1 + gamePort(), lt + skip);
}

} // namespace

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

void xTRCInitMessages() {
    k_CONTROLLER_MISSING_MESSAGE = xTextFindString("TRC_CONTROLLER_MISSING", nullptr);
    k_CONTROLLER_INVALID_MESSAGE = xTextFindString("TRC_CONTROLLER_INVALID", nullptr);
}

void xTRCSetGameHooks(const xTRCGameHooks& hooks) {
    sGame = hooks;
}

void xTRCReset() {
    // The slot is emptied before the hook runs, so the game sees no message left.
    xTRCClearPadMsg();
    if (sResetHook != nullptr)
        sResetHook();
}

void xTRCSetResetHook(void (*fn)()) {
    sResetHook = fn;
}

void xTRCClearPadMsg() {
    message_text = nullptr;
    composed_message_text[0] = '\0';
}

void xTRCPad(int, _tagTRCState state) {
    if (state == TRC_PadMissing)
        DisplayMessage(TRC_PadMissing);
}

void xTRCPadReport(int pad, int state) {
    // Port numbers outside 0-3 are ignored.
    if (pad < 0 || pad >= 4)
        return;
    const _tagTRCState was = gTrcPad[pad].state;
    // Other states are not recorded, but the check below still runs.
    if (state == TRC_PadMissing || state == TRC_PadInserted)
        gTrcPad[pad].state = static_cast<_tagTRCState>(state);
    // Only a change to present on the game's port empties the slot; a repeated present report
    // leaves it.
    if (state == TRC_PadInserted && was != TRC_PadInserted && pad == gamePort())
        xTRCClearPadMsg();
}

// Only recorded: the disc check (platform) shows the drive's own message.
void xTRCDisk(int state) {
    gTrcDisk.state = state;
    gTrcDisk.marker = state == TRC_DISK_CHECKING ? 5 : 6;
}

bool pad_message_valid() {
    const int mode = gameMode();
    // Modes 0 and 1, or a running menu, never allow the message.
    if (mode == 0 || mode == 1 || hookTrue(sGame.menuRunning))
        return false;
    // Modes 6 and 4 allow it without consulting the other hooks.
    if (mode == 6 || mode == 4)
        return true;
    if (hookTrue(sGame.busStopRunning)) {
        clearReported();
        return false;
    }
    // A null ostrich hook counts as 0, which is not 2, so the message is refused.
    const int ostrich = sGame.ostrich != nullptr ? sGame.ostrich() : 0;
    if (ostrich != 2 || hookTrue(sGame.playerNotInControl))
        return false;
    // In scene B402 the game is stalled and the message shown, whatever the control owners.
    if (sGame.sceneID != nullptr && sGame.sceneID() == xFourCC('B', '4', '0', '2')) {
        stall();
        return true;
    }
    const uint32_t owners = sGame.controlOwners != nullptr ? sGame.controlOwners() : 0;
    // With no control owners the message shows and the game is not stalled.
    if (owners == 0)
        return true;
    // Bit 0x2 refuses only while a cutscene runs; bit 0x8000 refuses too; any other owners stall
    // the game and show the message.
    if ((owners & 0x2) && hookTrue(sGame.cutsceneRunning)) {
        clearReported();
        return false;
    }
    if (!(owners & 0x8000)) {
        stall();
        return true;
    }
    clearReported();
    return false;
}

bool DisplayMessage(_tagTRCState state) {
    const char* shown = nullptr;
    switch (state) {
    case TRC_Unknown:
        // Only the message text is cleared: a composed text stays, and xTRCRender keeps showing
        // it.
        message_text = nullptr;
        return true;
    case TRC_PadMissing:
        if (!pad_message_valid())
            return false;
        // composeMissing either fills the composed buffer or points message_text at the plain
        // text.
        if (k_CONTROLLER_MISSING_MESSAGE != nullptr)
            composeMissing();
        shown = k_CONTROLLER_MISSING_MESSAGE;
        break;
    case TRC_PadInvalid:
        message_text = shown = k_CONTROLLER_INVALID_MESSAGE;
        break;
    case TRC_DiskChecking:
        message_text = shown = kChecking;
        break;
    case TRC_DiskCoverOpen:
        message_text = shown = kCoverOpen;
        break;
    case TRC_DiskNoDisk:
        message_text = shown = kNoDisk;
        break;
    case TRC_DiskWrongDisk:
        message_text = shown = kWrongDisk;
        break;
    case TRC_DiskUnreadable:
        message_text = shown = kUnreadable;
        break;
    case TRC_DiskFatal:
        message_text = shown = kFatal;
        break;
    default:
        return false;
    }
    // Without a current camera nothing is drawn here; xTRCRender draws the slot later.
    if (shown != nullptr && RwCameraGetCurrentCamera() != nullptr)
        render_message(shown);
    return true;
}

const char* xTRCComposedMessage() {
    return composed_message_text;
}
const char* xTRCMessageText() {
    return message_text;
}

void xTRCRender() {
    // The composed text takes priority over the message text.
    if (composed_message_text[0] != '\0')
        render_message(composed_message_text);
    else if (message_text != nullptr)
        render_message(message_text);
}

void render_message(const char* text) {
    xtextbox& tb = messageBox();
    placeCentred(tb, text);
    // Fills the clip rectangle, the whole screen, with near-opaque black before the text goes on
    // top.
    render_fill_rect(tb.font.clip, {0, 0, 0, 245});
    tb.render(tb.temp_layout(true), 0, -1);
}

void RenderText(const char* text, bool show) {
    xtextbox& tb = cardBox();
    // With show false the box gets an empty text, so it draws nothing before the darkening below.
    placeCentred(tb, show && text != nullptr ? text : "");
    tb.render(tb.temp_layout(true), 0, -1);
    if (!show)
        render_fill_rect({0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 0, 150});
}

void render_mem_card_no_space(int needed, int available, int files_needed, bool show) {
    // A negative available becomes 0 only when neither needed nor files_needed is -1.
    if (available < 0 && files_needed != -1 && needed != -1)
        available = 0;
    bad_card_needed = needed;
    bad_card_available = available;
    // Example: files_needed 0, needed 5 and available 3 choose the overwrite text; files_needed 2
    // with the same sizes chooses the no-save text.
    if (files_needed == 0 && needed > available)
        sMemCardText = "{i:text_mem_card_no_space_overwrite}";
    else if (files_needed > 0 && needed > available)
        sMemCardText = "{i:text_mem_card_no_space_no_save}";
    else
        sMemCardText = "{i:text_mem_card_no_space}";
    RenderText(sMemCardText, show);
}

const char* xTRCMemCardText() {
    return sMemCardText;
}
