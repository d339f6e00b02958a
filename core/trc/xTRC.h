// The system messages: the controller and disc messages of one message slot, the memory
// card's space messages, and a state record per controller port and for the disc that the
// pad layer, the disc reader and the game loop report to. Texts are drawn centred on the
// screen in font 1, yellow with a black shadow.
#pragma once

#include <cstdint>

// Console states; 3, 6 and 8 carry no message.
enum _tagTRCState {
    TRC_Unknown = 0,
    TRC_PadMissing = 1,
    TRC_PadInserted = 2,
    TRC_PadInvalid = 4,
    TRC_DiskChecking = 5,
    TRC_DiskCoverOpen = 7,
    TRC_DiskNoDisk = 9,
    TRC_DiskWrongDisk = 10,
    TRC_DiskUnreadable = 11,
    TRC_DiskFatal = 12,
};

// The system message's record of each controller.
struct _tagTRCPadInfo {
    int32_t word;
    int32_t id; // pad number
    _tagTRCState state;
};
extern _tagTRCPadInfo gTrcPad[4];

// Resets the per-controller message states (every controller counts as missing until its
// pad is enabled) and the disc record.
void xTRCInit();
// Looks up the controller texts "TRC_CONTROLLER_MISSING" and "TRC_CONTROLLER_INVALID" in the
// open packs; once the main loop has loaded them.
void xTRCInitMessages();
constexpr int XTRC_DISK_FATAL = 12; // a fatal read error
constexpr int TRC_DISK_CHECKING = 5;
// The last disc state reported and a marker: 5 after a report of state 5 (checking the
// disc), 6 after any other.
struct _tagTRCDiskInfo {
    int32_t state; // the disc's console states (5 to 12)
    int32_t marker;
};
extern _tagTRCDiskInfo gTrcDisk;
// Records a disc state (the file layer reports a fatal read error as 12). The read that met
// the error waits; the disc check (platform/trc) shows the drive's own message.
void xTRCDisk(int state);

// The game loop's controller report: a missing controller (state 1) asks for its message
// (DisplayMessage(1)); other states do nothing.
void xTRCPad(int pad, _tagTRCState state);
// The pad layer's report of a port's state (1 missing, 2 present): recorded in the port's
// record; when the game's port comes back, the message slot is emptied.
void xTRCPadReport(int pad, int state);

// What the controller message needs of the game. Each may be null (taken as false, 0, or
// nothing to do).
struct xTRCGameHooks {
    int (*gameMode)();
    bool (*menuRunning)();
    bool (*busStopRunning)();
    int (*ostrich)();               // the game loop's state (2: in the scene)
    bool (*playerNotInControl)();   // the out-of-bounds rescue has the player
    uint32_t (*sceneID)();          // the scene's four-character code
    uint32_t (*controlOwners)();    // the player's control-owner mask
    bool (*cutsceneRunning)();
    void (*stall)();                // switch the game to the Stall mode
    void (*clearPadReported)();     // clear the game's controller-missing-reported flag
};
void xTRCSetGameHooks(const xTRCGameHooks& hooks);

// Chooses the message of a state and returns whether it has one: 0 empties the message text
// (a composed text stays), 1 the controller-missing text with the controller's number
// filled in (only while pad_message_valid allows it), 4 the invalid-controller text, 5, 7,
// 9, 10, 11 and 12 the disc texts; any other state changes nothing and gives false. Drawn at
// once when a camera update is in progress.
bool DisplayMessage(_tagTRCState state);
// Whether a controller message may be shown now (it may stall the game on the way).
bool pad_message_valid();
// The slot's texts: the composed text (empty when none) and the message text (or null).
const char* xTRCComposedMessage();
const char* xTRCMessageText();
// Draws the composed text when there is one, otherwise the message text when set.
void xTRCRender();
// Empties the slot (a menu accepted Start; the controller came back).
void xTRCClearPadMsg();
// Empties the slot, then tells the game (which clears its controller-missing-reported flag
// and ends a stall).
void xTRCReset();
// What the game does on a reset of the service; null for nothing.
void xTRCSetResetHook(void (*fn)());

// One message over a screen darkened to alpha 245, centred vertically.
void render_message(const char* text);
// The text centred on the screen; with show false no text, the screen darkened to alpha 150
// instead.
void RenderText(const char* text, bool show);
// The memory card's space message: the overwrite text when no files are needed and more
// space is needed than there is, the no-save text when files are needed and space lacks, the
// plain text otherwise; the numbers go to the "BadCardNeeded" and "BadCardAvailable" texts.
void render_mem_card_no_space(int needed, int available, int files_needed, bool show);
// The numbers the memory-card texts show.
extern int32_t bad_card_needed;
extern int32_t bad_card_available;
// The text render_mem_card_no_space chose last (for tests).
const char* xTRCMemCardText();
