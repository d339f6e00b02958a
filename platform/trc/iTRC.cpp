#include "platform/trc/iTRC.h"

#include "host/dvd/hostDvd.h"
#include "host/gfx/hostGxDirect.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "host/snd/hostSnd.h"
#include "host/video/hostVideo.h"
#include "platform/mem/iMemMgr.h"
#include "platform/system/iSystem.h"

#include <cstdio>
#include <cstring>

int gWasDiskError = 0;

namespace {

// The drive's messages; 0x99 is the ROM font's trademark sign.
const char kFatal[] = "An error has occurred. Turn the power off and refer to the Nintendo "
                      "GameCube\x99 Instruction Booklet for further instructions.";
const char kNoDisc[] = "Please insert the 'The Tamblor Drelling Movie' Game Disc.";
const char kCoverOpen[] = "The Disc Cover is open. If you want to continue the game, please "
                          "close the Disc Cover.";
const char kWrongDisc[] = "This is not the 'The Tamblor Drelling Movie' Game Disc. Please "
                          "insert the 'The Tamblor Drelling Movie' Game Disc.";
const char kRetry[] = "The Game Disc could not be read. Please read the Nintendo GameCube\x99 "
                      "Instruction Booklet for more information.";
const char kRecognised[] = "          ";
const char kPleaseWait[] = "Please wait... Checking for the 'The Tamblor Drelling Movie' Game "
                           "Disc.";

struct trcHooks {
    void (*mPadStopRumbling)();
    void (*mSndSuspend)();
    void (*mSndResume)();
    void (*mMovieSuspendFunction)();
    void (*mMovieResumeFunction)();
    void (*mAsyncLoadSuspend)();
    void (*mAsyncLoadResume)();
    void (*padUpdate)();
    void (*mMovieResetCallBack)();
    void (*sndKill)();
    void (*movieKill)();
};
trcHooks sHooks{};

// The disc check's state.
struct trcState {
    char mMessage[256];
    bool mInCriticalSection; // a check is running...
    OSThread* checkThread;   // ...on this thread
    bool mFModError;         // the sound kit reported a drive error
    bool mInFModLockingCode; // the main thread is inside the kit's disc-locked code
    OSThread* mFModThread;   // the kit's thread that was lowered, and its former priority
    int32_t mFModPriority;
    bool mDiskErrorInHigherPriorityThread; // the loading thread latched an error
};
trcState sTrc;

// The reset button's state.
struct resetState {
    bool enabled;
    int wasPressed;
    bool mDiscIded;
};
resetState sReset;

// The ROM font and the frame buffers it draws into while a message shows.
struct romFontState {
    OSFontHeader* font;
    VIFrameBuffer* xfbs[2];
    int current;
    bool firstFrame;
    float scale;
    const void* loadedSheet; // the sheet the drawing holds as its texture
};
romFontState sFont;

constexpr int OS_LOWEST_PRIORITY = 31;

// All of it lives in the console's memory: a power-on starts it over. The hooks stay: they
// are the program's own functions, installed again by every start-up.
void powerOn() {
    sTrc = trcState{};
    sReset = resetState{true, 0, true};
    sFont = romFontState{nullptr, {nullptr, nullptr}, 1, true, 1.0f, nullptr};
    gWasDiskError = 0;
}
const bool sPowerOnHooked = (powerOn(), hostAddPowerOnHook(powerOn));

void callHook(void (*fn)()) {
    if (fn)
        fn();
}

void setMessage(const char* text) {
    std::snprintf(sTrc.mMessage, sizeof(sTrc.mMessage), "%s", text);
}

// The reset button as the check sees it: a release after a press resets (when enabled); a
// press seen now is remembered.
void lookAtResetButton() {
    const bool pressed = OSGetResetButtonState();
    if (!pressed && sReset.wasPressed && sReset.enabled)
        ResetButton::ResetSystem();
    if (pressed)
        sReset.wasPressed = 1;
}

// Takes the rendering kit's frame buffers and its render mode for the screen's own drawing.
bool takeFrameBuffers() {
    RwGameCubeGetXFBs(&sFont.xfbs[0], &sFont.xfbs[1]);
    const GXRenderModeObj* mode = RwGameCubeGetRenderMode();
    if (!mode || mode->fbWidth == 0 || !sFont.xfbs[0] || sFont.xfbs[0]->width == 0)
        return false;
    hostGxDirectSetViewport(mode->fbWidth, mode->efbHeight);
    return true;
}

// Shows the current frame buffer (blanked or not) at the next retrace, then switches to the
// other one.
void showCurrent(bool blank) {
    VIFrameBuffer* fb = sFont.xfbs[sFont.current];
    if (fb && fb->width != 0)
        VISetNextFrameBuffer(fb);
    VISetBlack(blank);
    VIFlush();
    VIWaitForRetrace();
    sFont.current ^= 1;
}

// Two black frames: the embedded buffer, cleared by the last copy, copied out and shown
// blanked; then the video on again.
void presentBlackFrames() {
    const bool have = takeFrameBuffers();
    hostGxDirectSetCopyClear(0, 0, 0, 255);
    for (int i = 0; i < 2; i++) {
        if (have)
            hostGxDirectCopyDisp(sFont.xfbs[sFont.current], true);
        showCurrent(true);
    }
    VISetBlack(false);
    VIWaitForRetrace();
}

} // namespace

namespace iTRCDisk {

void Init() {
    ROMFont::Init();
    sTrc.mInCriticalSection = false;
    sTrc.checkThread = nullptr;
    sTrc.mFModError = false;
    sTrc.mInFModLockingCode = false;
    sTrc.mFModThread = nullptr;
    sTrc.mDiskErrorInHigherPriorityThread = false;
    sTrc.mMessage[0] = '\0';
    gWasDiskError = 0;
    FSOUND_GC_SetDvdStatusCallback(FMODCallBack);
    FSOUND_GC_SetUpdateDvdStatusCallback(FMODUpdateDiskError);
}

int SetDVDState() {
    const int32_t state = DVDGetDriveStatus();
    switch (state) {
    case DVD_STATE_FATAL_ERROR:
        setMessage(kFatal);
        return state;
    case DVD_STATE_END:
        return state;
    case DVD_STATE_NO_DISK:
        setMessage(kNoDisc);
        break;
    case DVD_STATE_COVER_OPEN:
        setMessage(kCoverOpen);
        break;
    case DVD_STATE_WRONG_DISK:
        setMessage(kWrongDisc);
        break;
    case DVD_STATE_RETRY:
        setMessage(kRetry);
        break;
    default:
        if (DVDCheckDisk() != 0) {
            setMessage(kRecognised);
            sReset.mDiscIded = true;
            return state;
        }
        setMessage(kPleaseWait);
        sReset.mDiscIded = false;
        return DVD_STATE_COVER_OPEN;
    }
    sReset.mDiscIded = false;
    return state;
}

const char* GetMessage() {
    return sTrc.mMessage;
}

void DisplayErrorMessage() {
    if (sTrc.mMessage[0] == '\0')
        return;
    // Nothing drawn so far: the screen brings the kit up for itself.
    bool failSafe = false;
    if (RwEngineGetStatus() != rwENGINESTATUSSTARTED) {
        iSystemInitRWFailSafe();
        failSafe = true;
    }

    // The second buffer is drawn first while the first one shows.
    const bool have = takeFrameBuffers();
    sFont.current = 1;
    hostGxDirectSetCopyClear(0, 0, 0, 255);
    if (have)
        hostGxDirectCopyDisp(sFont.xfbs[1], true);
    if (have)
        VISetNextFrameBuffer(sFont.xfbs[0]);
    VIFlush();
    VIWaitForRetrace();
    const GXRenderModeObj* mode = RwGameCubeGetRenderMode();
    if (mode && (mode->viTVmode & 1))
        VIWaitForRetrace();

    int state = SetDVDState();
    while (state != DVD_STATE_END && state != DVD_STATE_BUSY) {
        ROMFont::DrawTextBox(50, 170, 452, 100, sTrc.mMessage);
        if (state != DVD_STATE_FATAL_ERROR)
            lookAtResetButton();
        callHook(sHooks.padUpdate);
        state = SetDVDState();
    }
    sTrc.mMessage[0] = '\0';

    if (failSafe) {
        iSystemExitRWFailSafe();
        presentBlackFrames();
    }
    VISetBlack(true);
    VIWaitForRetrace();
    gWasDiskError = 1;
}

int TRCCheck() {
    OSThread* self = OSGetCurrentThread();
    if (sTrc.mInCriticalSection) {
        // The check's own hooks (or the sound kit's update inside them) came back here: the
        // running check goes on and sees what this one would have.
        if (sTrc.checkThread == self)
            return 0;
        while (sTrc.mInCriticalSection)
            VIWaitForRetrace();
    }
    sTrc.mInCriticalSection = true;
    sTrc.checkThread = self;
    OSSetResetCallback(nullptr);

    const int state = SetDVDState();
    DVDCheckDisk();
    if (state != DVD_STATE_FATAL_ERROR)
        lookAtResetButton();

    int result = 0;
    if (!((state == DVD_STATE_END || state == DVD_STATE_BUSY) && !sTrc.mFModError &&
          !sTrc.mDiskErrorInHigherPriorityThread)) {
        callHook(sHooks.mSndSuspend);
        callHook(sHooks.mPadStopRumbling);
        callHook(sHooks.mMovieSuspendFunction);
        callHook(sHooks.mAsyncLoadSuspend);
        DisplayErrorMessage();
        callHook(sHooks.mMovieResumeFunction);
        callHook(sHooks.mAsyncLoadResume);
        callHook(sHooks.mSndResume);
        presentBlackFrames();
        result = 1;
    }

    sTrc.mInCriticalSection = false;
    sTrc.checkThread = nullptr;
    sTrc.mDiskErrorInHigherPriorityThread = false;
    if (sTrc.mFModThread && sTrc.mFModError) {
        OSSetThreadPriority(sTrc.mFModThread, sTrc.mFModPriority);
        sTrc.mFModThread = nullptr;
    }
    sTrc.mFModError = false;
    OSSetResetCallback(sHooks.mMovieResetCallBack);
    return result;
}

int FMODCallBack(int status) {
    if (sTrc.mInCriticalSection || status == 0 || sTrc.mFModError)
        return status;
    sTrc.mFModError = true;
    sTrc.mFModThread = OSGetCurrentThread();
    if (sTrc.mFModThread) {
        sTrc.mFModPriority = OSGetThreadPriority(sTrc.mFModThread);
        OSSetThreadPriority(sTrc.mFModThread, OS_LOWEST_PRIORITY);
    }
    return status;
}

void FMODUpdateDiskError(int) {
    sTrc.mFModError = true;
    if (sTrc.mInFModLockingCode)
        TRCCheck();
}

bool CheckDiskErrorInHigherPriorityThread() {
    if (!sTrc.mDiskErrorInHigherPriorityThread) {
        const int32_t state = DVDGetDriveStatus();
        if (state != DVD_STATE_END && state != DVD_STATE_BUSY) {
            DVDCheckDisk();
            sTrc.mDiskErrorInHigherPriorityThread = true;
        } else if (sTrc.mFModError) {
            sTrc.mDiskErrorInHigherPriorityThread = true;
        }
    }
    return sTrc.mDiskErrorInHigherPriorityThread;
}

void SetPadStopRumblingFunction(void (*fn)()) {
    sHooks.mPadStopRumbling = fn;
}
void SetSndSuspendFunction(void (*fn)()) {
    sHooks.mSndSuspend = fn;
}
void SetSndResumeFunction(void (*fn)()) {
    sHooks.mSndResume = fn;
}
void SetMovieSuspendFunction(void (*fn)()) {
    sHooks.mMovieSuspendFunction = fn;
}
void SetMovieResumeFunction(void (*fn)()) {
    sHooks.mMovieResumeFunction = fn;
}
void SetAsyncLoadSuspendFunction(void (*fn)()) {
    sHooks.mAsyncLoadSuspend = fn;
}
void SetAsyncLoadResumeFunction(void (*fn)()) {
    sHooks.mAsyncLoadResume = fn;
}
void SetPadUpdateFunction(void (*fn)()) {
    sHooks.padUpdate = fn;
}
void SetInFModLockingCode(bool inLockingCode) {
    sTrc.mInFModLockingCode = inLockingCode;
}
bool IsDiskIDed() {
    return DVDCheckDisk() != 0;
}
void SetMovieResetCallBack(void (*cb)()) {
    sHooks.mMovieResetCallBack = cb;
}
void EnableMovieResetCallBack(bool enable) {
    OSSetResetCallback(enable ? sHooks.mMovieResetCallBack : nullptr);
}

} // namespace iTRCDisk

namespace ResetButton {

void ResetSystem() {
    if (!sReset.enabled)
        return;
    callHook(sHooks.movieKill);

    const bool enabled = OSDisableInterrupts();
    sTrc.mInCriticalSection = false;
    sTrc.checkThread = nullptr;
    sTrc.mFModError = false;
    sTrc.mDiskErrorInHigherPriorityThread = false;
    // The four controllers start over (the stand-in recalibrates as it resets).
    PADReset(0xF0000000u);
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    OSRestoreInterrupts(enabled);

    const int32_t state = DVDGetDriveStatus();
    const bool ided = DVDCheckDisk() != 0;
    if (state != DVD_STATE_COVER_OPEN && state != DVD_STATE_WRONG_DISK && sReset.mDiscIded &&
        ided) {
        callHook(sHooks.sndKill);
        OSResetSystem(0, 0, false);
    } else {
        OSResetSystem(1, 0, false);
    }
}

void DisableReset() {
    sReset.enabled = false;
}
void EnableReset() {
    sReset.enabled = true;
}
bool IsResetEnabled() {
    return sReset.enabled;
}
bool WasResetButtonPressed() {
    return sReset.wasPressed != 0;
}
bool IsDiscIded() {
    return sReset.mDiscIded;
}
void SetSndKillFunction(void (*fn)()) {
    sHooks.sndKill = fn;
}
void SetMovieKillFunction(void (*fn)()) {
    sHooks.movieKill = fn;
}

} // namespace ResetButton

namespace ROMFont {

bool Init() {
    const uint32_t size = OSGetFontEncode() == OS_FONT_ENCODE_SJIS ? 0x120F00u : OS_FONT_SIZE_ANSI;
    if (sFont.font == nullptr)
        sFont.font = static_cast<OSFontHeader*>(iMalloc(size));
    if (sFont.font == nullptr || !OSInitFont(sFont.font)) {
        OSReport("ROMFont: the ROM font cannot be loaded\n");
        return false;
    }
    return true;
}

int CellWidth() {
    return sFont.font ? sFont.font->cellWidth : 0;
}
int CellHeight() {
    return sFont.font ? sFont.font->cellHeight : 0;
}

namespace {

int advanceOf(char c) {
    int32_t width = 0;
    OSGetFontTexture(&c, nullptr, nullptr, nullptr, &width);
    return static_cast<int>(static_cast<float>(width) * sFont.scale);
}

int widthOf(const char* word, size_t n) {
    int w = 0;
    for (size_t i = 0; i < n; i++)
        w += advanceOf(word[i]);
    return w;
}

void drawGlyph(char c, int x, int y) {
    const OSFontHeader& h = *sFont.font;
    void* image = nullptr;
    int32_t sx = 0, sy = 0, width = 0;
    OSGetFontTexture(&c, &image, &sx, &sy, &width);
    if (image != sFont.loadedSheet) {
        hostGxDirectLoadTexture(static_cast<const uint8_t*>(image), h.sheetFormat, h.sheetWidth,
                                h.sheetHeight);
        sFont.loadedSheet = image;
    }
    const float sw = 1.0f / float(h.sheetWidth), th = 1.0f / float(h.sheetHeight);
    hostGxDirectQuad(x, y, x + h.cellWidth, y + h.cellHeight, float(sx) * sw, float(sy) * th,
                     float(sx + h.cellWidth) * sw, float(sy + h.cellHeight) * th);
}

} // namespace

void DrawTextBox(int x, int y, int width, int height, const char* text) {
    if (!text)
        return;
    takeFrameBuffers();
    if (sFont.font) {
        char copy[256];
        std::snprintf(copy, sizeof(copy), "%s", text);
        const int space = advanceOf(' ');
        int cx = x, cy = y;
        // Words run between single spaces (two spaces in a row make an empty word).
        for (const char* w = copy; cy < y + height;) {
            const char* end = std::strchr(w, ' ');
            const size_t n = end ? size_t(end - w) : std::strlen(w);
            const int ww = widthOf(w, n);
            if (cx + ww > x + width) {
                // A word wider than the box still gets a line of its own.
                cx = x;
                cy += sFont.font->cellHeight;
            }
            int offset = 0;
            for (size_t i = 0; i < n; i++) {
                drawGlyph(w[i], cx + offset, cy);
                offset += advanceOf(w[i]);
            }
            cx += ww + space;
            if (!end)
                break;
            w = end + 1;
        }
    }

    // Present: the frame goes out through the current buffer, which the copy leaves cleared
    // behind it; the very first one after power-on is shown blanked.
    hostGxDirectSetCopyClear(0, 0, 0, 255);
    hostGxDirectCopyDisp(sFont.xfbs[sFont.current], true);
    showCurrent(sFont.firstFrame);
    sFont.firstFrame = false;
}

} // namespace ROMFont
