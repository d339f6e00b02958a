// The memory-card check at start-up: the card is looked at once before the first menu and,
// when something is wrong with it, the player is held in a full-screen message until it is
// put right (formatted, its corrupt files deleted, a card put in) or he goes on without
// saving.
#include "main/zMain.h"

#include "core/pad/xPad.h"
#include "core/trc/xTRC.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cstdio>

namespace {

// The card's problems, as the evaluation reports them.
enum {
    PROBLEM_NONE = 0,
    PROBLEM_NOT_FORMATTED = 1,
    PROBLEM_DAMAGED = 2,
    PROBLEM_WRONG_DEVICE = 3,
    PROBLEM_NO_CARD = 4,
    PROBLEM_CORRUPT_FILES = 5,
};

const char* const kProblemText[] = {
    nullptr,
    "{i:text_mem_card_no_format}",
    "{i:text_mem_card_damaged_card}",
    "{i:text_mem_card_wrong_device}",
    "{i:text_mem_card_no_card}",
    "{i:text_mem_card_corrupt_file}",
};

// The bytes a format moves: the progress bar runs over them.
constexpr int32_t FORMAT_BYTES = 40960;
constexpr int BAR_LENGTH = 8;

void drawFrame(const zMainMemCardFrame& f) {
    RwCamera* camera = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    RwRGBA clear{0, 0, 0, 0};
    RwCameraClear(camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdateWrapper(camera);
    if (f.text != nullptr)
        RenderText(f.text, true);
    else
        render_mem_card_no_space(f.needed, f.free, f.filesNeeded, f.show);
    RwCameraEndUpdate(camera);
    iCameraShowRaster(camera);
    iCameraDestroy(camera);
}

zMainMemCardFrameFunc sFrame = nullptr;

struct cardCheck {
    // What the screen holds: a message, or the no-space screen. Every pass shows one frame at
    // least, so the player's answer is read once a frame.
    zMainMemCardFrame shown{};
    char text[96] = {};
    bool drawnThisPass = false;
    bool drawnAny = false;

    void show(const zMainMemCardFrame& f) {
        shown = f;
        if (f.text != nullptr && f.text != text) {
            std::snprintf(text, sizeof(text), "%s", f.text);
            shown.text = text;
        }
        drawnThisPass = true;
        drawnAny = true;
        if (sFrame != nullptr)
            sFrame(shown);
        else
            drawFrame(shown);
    }
    void message(const char* t) {
        zMainMemCardFrame f{};
        f.text = t;
        f.show = true;
        show(f);
    }
    void noSpace(int needed, int available, int files, bool on) {
        zMainMemCardFrame f{};
        f.needed = needed;
        f.free = available;
        f.filesNeeded = files;
        f.show = on;
        show(f);
    }
};

// Probes the slot until the card answers something other than busy.
int32_t probe(int32_t slot) {
    int32_t r;
    do
        r = CARDProbeEx(slot, nullptr, nullptr);
    while (r == CARD_RESULT_BUSY);
    return r;
}

// Deletes the corrupt files the last evaluation found, telling the player about each.
void deleteCorruptFiles(cardCheck& c, int32_t slot, void* work) {
    probe(slot);
    CARDMount(slot, work, nullptr);
    if (CARDCheck(slot) == CARD_RESULT_READY) {
        char names[8][64] = {};
        const int32_t count = zMenuGetCorruptFile(names);
        for (int32_t i = 0; i < count && i < 8; i++) {
            c.message("{i:text_mem_card_deleting_file}");
            if (CARDDeleteAsync(slot, names[i], nullptr) != CARD_RESULT_READY) {
                c.message("{i:text_mem_card_delete_failed}");
                continue;
            }
            int32_t r;
            while ((r = CARDGetResultCode(slot)) == CARD_RESULT_BUSY)
                c.message("{i:text_mem_card_deleting_file}");
            if (r != CARD_RESULT_READY)
                c.message("{i:text_mem_card_delete_failed}");
        }
    }
    CARDUnmount(slot);
}

} // namespace

void zMainMemCardSetFrame(zMainMemCardFrameFunc fn) {
    sFrame = fn;
}

void zMainMemCardSpaceQuery() {
    if (globals.demoType != 0)
        return;
    void* work = RwMalloc(CARD_WORKAREA_SIZE, 0);
    cardCheck c;

    int32_t needed = 0, available = 0, filesNeeded = 0;
    int32_t slot = -1;
    bool checkAgain = true;
    bool formatting = false;
    bool failShown = false;
    int problem = PROBLEM_NONE;
    int noRoom = 0;
    int32_t formatStart = 0;
    auto reset = [&] {
        slot = -1;
        checkAgain = true;
        formatting = false;
        failShown = false;
        problem = PROBLEM_NONE;
    };

    for (;;) {
        c.drawnThisPass = false;
        iTRCDisk::TRCCheck();
        // The evaluation answers 1 for a card that is fine; anything else is either a problem
        // (all three figures the same code) or a card without room.
        if (checkAgain)
            noRoom = zMenuCardCheckStartup(&needed, &available, &filesNeeded) == 1 ? 0 : 1;

        if (needed < 0 && needed == available && needed == filesNeeded) {
            switch (needed) {
            case -1:
                problem = PROBLEM_NOT_FORMATTED;
                break;
            case -5:
                problem = PROBLEM_DAMAGED;
                break;
            case -2:
                problem = PROBLEM_WRONG_DEVICE;
                break;
            case -3:
                problem = PROBLEM_NO_CARD;
                break;
            case -4:
                problem = PROBLEM_CORRUPT_FILES;
                break;
            default:
                break;
            }
            slot = problem == PROBLEM_NO_CARD ? -1 : zMenuGetBadCard() - 1;
        }

        if (slot >= 0 && formatting) {
            const int32_t r = CARDGetResultCode(slot);
            // The marker runs from the first place to the last; the library may count more
            // than the format's bytes, and the marker stays on the bar.
            const uint32_t moved = static_cast<uint32_t>(CARDGetXferredBytes(slot)) -
                                   static_cast<uint32_t>(formatStart);
            uint64_t at = uint64_t(moved) * BAR_LENGTH / FORMAT_BYTES;
            if (at > BAR_LENGTH - 1)
                at = BAR_LENGTH - 1;
            char bar[BAR_LENGTH + 1] = "oooooooo";
            bar[at] = 'O';
            char text[64];
            std::snprintf(text, sizeof(text), "{i:text_mem_card_formatting}{n}[%s]", bar);
            c.message(text);
            if (r == CARD_RESULT_READY) {
                CARDUnmount(slot);
                reset();
                continue;
            }
            if (r != CARD_RESULT_BUSY) {
                CARDUnmount(slot);
                slot = -1;
                formatting = false;
                failShown = true;
                c.message(r == CARD_RESULT_NOCARD ? "{i:text_mem_card_format_failed_yanked}"
                                                  : "{i:text_mem_card_format_failed}");
            }
        }

        if (noRoom == 0 && problem == PROBLEM_NONE)
            break;

        checkAgain = false;
        if (!formatting && !failShown && problem == PROBLEM_NONE) {
            zSceneCardCheckStartup_set(needed, available, filesNeeded);
            c.noSpace(needed, available, filesNeeded, true);
        } else if (!formatting && problem != PROBLEM_NONE &&
                   (problem != PROBLEM_NOT_FORMATTED || !failShown)) {
            c.message(kProblemText[problem]);
        }
        // A failure's message stays on the screen while the player answers it.
        if (!c.drawnThisPass)
            c.show(c.shown);

        xPadUpdate(globals.currentActivePad, SECS_PER_VBLANK);
        const uint32_t pressed = globals.pad[0] != nullptr ? globals.pad[0]->pressed : 0;
        if (pressed & XPAD_B) {
            reset();
            c.message("{i:text_retry}");
        } else if (pressed & XPAD_A) {
            break;
        } else if (pressed & XPAD_X) {
            switch (problem) {
            case PROBLEM_CORRUPT_FILES:
                if (slot >= 0)
                    deleteCorruptFiles(c, slot, work);
                reset();
                break;
            case PROBLEM_NOT_FORMATTED:
                if (!formatting && !failShown && slot >= 0) {
                    probe(slot);
                    CARDMount(slot, work, nullptr);
                    CARDCheck(slot);
                    const int32_t r = CARDFormatAsync(slot, nullptr);
                    if (r == CARD_RESULT_READY) {
                        formatStart = CARDGetXferredBytes(slot);
                        formatting = true;
                    } else {
                        // The format did not even start: its failure is shown as one that
                        // ended at once.
                        CARDUnmount(slot);
                        slot = -1;
                        failShown = true;
                        c.message(r == CARD_RESULT_NOCARD ? "{i:text_mem_card_format_failed_yanked}"
                                                          : "{i:text_mem_card_format_failed}");
                    }
                }
                break;
            case PROBLEM_NONE:
                // No room: the console's own menu manages the card's files.
                OSResetSystem(1, 0, true);
                break;
            default:
                break;
            }
        }
    }

    // A format still running finishes before its work area goes.
    if (formatting && slot >= 0) {
        while (CARDGetResultCode(slot) == CARD_RESULT_BUSY)
            iTRCDisk::TRCCheck();
        CARDUnmount(slot);
    }
    // A card that was fine from the start leaves the screen as it was.
    if (c.drawnAny)
        c.noSpace(0, 0, 0, false);
    RwFree(work);
}
