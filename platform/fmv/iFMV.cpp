/*
 * Plays full-screen movies through the movie kit into the video frame buffers, and opens movies
 * from packed assets as textures. Everything game-specific, such as pads, sound, subtitles, game
 * mode and asset lookup, comes through the hooks set by iFMVSetHooks, each skipped or defaulted
 * when null. The kit's memory goes through _MovieAlloc and _MovieFree, which draw on a temporary
 * ARAM area begun in iFMVOpen while its budget lasts; restoreParked ends that area once the movie
 * is closed. hBinkCurrMovie names the movie being played, so suspend, resume and kill act on it.
 */
#include "platform/fmv/iFMV.h"

#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/aram/iARAMTmp.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

HBINK hBinkCurrMovie = nullptr;
// Frames still to keep black. iFMVResume sets 3, and the play loop decrements first, so 3 gives
// two black retraces before the third pass turns the picture back on and draws.
int32_t sBlackCounter = 0;
// True from iARAMTmpBegin until restoreParked; amt is the bytes of that area _MovieAlloc may still
// hand out.
bool sARAMtmp = false;
uint32_t amt = 0;

namespace {

iFMVHooks sHooks = {};

constexpr uint32_t ANIM =
    (uint32_t('A') << 24) | (uint32_t('N') << 16) | (uint32_t('I') << 8) | uint32_t('M');
constexpr uint32_t PARK_BYTES = 0x280000;
constexpr int OPEN_ATTEMPTS = 100;
constexpr OSTime FAILED_OPEN_WAIT = 200;
constexpr OSTime SKIP_DELAY = 2000;
constexpr uint32_t SKIP_ALWAYS = 0x20002;
constexpr int GAME_MODE_GAME = 12;
constexpr int GAME_MODE_PAUSE = 7;
constexpr uint32_t COPY_DIRECT = 0x8000000D;
constexpr uint32_t COPY_TOP = 0x80000003;
constexpr uint32_t COPY_BOTTOM = 0x80080003;
constexpr uint32_t TEXTURE_OPEN = 0xA00000;

void forget() {
    hBinkCurrMovie = nullptr;
    sBlackCounter = 0;
    sARAMtmp = false;
    amt = 0;
}
const bool sPowerOnHooked = hostAddPowerOnHook(forget);

// Does nothing when no area was begun, so each exit path of a play may call it.
void restoreParked() {
    if (!sARAMtmp)
        return;
    iARAMTmpEnd(true);
    sARAMtmp = false;
    amt = 0;
}

void slashes(const char* in, char* out, size_t size) {
    // When in and out are the same buffer the copy is skipped, as snprintf must not read and write
    // one buffer; the conversion then works in place.
    if (in != out)
        std::snprintf(out, size, "%s", in);
    for (char* c = out; *c; c++)
        if (*c == '\\')
            *c = '/';
}

uint32_t roundUp4(uint32_t v) {
    return (v + 3) & ~3u;
}

// Smallest power of two not below v: 320 gives 512, 240 gives 256, 0 gives 1.
uint32_t pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

void fillBlack(VIFrameBuffer* fb) {
    if (!fb || !fb->pixels)
        return;
    for (size_t i = 0; i < size_t(fb->width) * fb->height; i++) {
        uint8_t* p = fb->pixels + i * 4;
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    }
}

// Reads pads 0 through the active pad, at most pad 3, or only the active pad when activePadOnly.
// With active pad 2 and activePadOnly false, that is pads 0, 1 and 2. The active-pad-only case
// also needs trcPadState to report 2, taken as 2 without the hook.
bool skipPressed(uint32_t buttons, bool activePadOnly) {
    const int active = sHooks.activePad ? sHooks.activePad() : 0;
    const int first = activePadOnly ? active : 0;
    uint32_t pressed = 0;
    for (int pad = first; pad <= active && pad < 4; pad++) {
        if (sHooks.padRead)
            sHooks.padRead(pad);
        if (sHooks.padPressed)
            pressed |= sHooks.padPressed(pad);
    }
    if ((pressed & buttons) == 0)
        return false;
    return !activePadOnly || (sHooks.trcPadState ? sHooks.trcPadState() : 2) == 2;
}

// Raster mode (with subtitles): the two halves of the picture go through a raster of half
// the movie's height into the camera's frame, then the subtitles are drawn over it.
void drawThroughRaster(HBINK m, RwRaster* half, uint32_t x, uint32_t y, uint32_t subtitleId) {
    VIFrameBuffer* xfb[2] = {nullptr, nullptr};
    RwGameCubeGetXFBs(&xfb[0], &xfb[1]);
    const VIFrameBuffer* shown = hostVideoShownFrameBuffer();
    // Draws into the buffer not being shown and only then queues it, so the shown picture is not
    // written while on screen.
    VIFrameBuffer* back = shown == xfb[0] ? xfb[1] : xfb[0];
    if (!back || !back->pixels || !half)
        return;
    // An odd height splits unevenly: 481 rows give a top of 240 and a bottom of 241, which fits
    // because the raster was made (481 + 1) / 2 = 241 rows high.
    const uint32_t h = m->Height / 2;
    const int32_t stride = RwRasterGetStride(half);
    uint8_t* px = RwRasterLock(half, 0, rwRASTERLOCKWRITE);
    if (!px)
        return;
    const bool top = BinkCopyToBufferRect(m, px, stride, h, 0, 0, 0, 0, m->Width, h, COPY_TOP);
    // When the top half cannot be copied, nothing is drawn and no buffer is queued.
    if (top) {
        fillBlack(back);
        for (uint32_t r = 0; r < h && y + r < back->height; r++)
            std::memcpy(back->pixels + (size_t(y + r) * back->width + x) * 4,
                        px + size_t(r) * stride, size_t(m->Width) * 4);
        // The bottom half reuses the same raster, so the top rows must be copied out before this
        // call.
        BinkCopyToBufferRect(m, px, stride, h, 0, 0, 0, h, m->Width, m->Height - h, COPY_BOTTOM);
        for (uint32_t r = 0; r < m->Height - h && y + h + r < back->height; r++)
            std::memcpy(back->pixels + (size_t(y + h + r) * back->width + x) * 4,
                        px + size_t(r) * stride, size_t(m->Width) * 4);
    }
    RwRasterUnlock(half);
    if (!top)
        return;
    if (sHooks.subtitles && m->FrameRate > 0)
        sHooks.subtitles(subtitleId, float(double(m->FrameNum) * m->FrameRateDiv / m->FrameRate));
    VISetNextFrameBuffer(back);
    VIFlush();
}

void drawDirect(HBINK m, uint32_t x, uint32_t y) {
    VIFrameBuffer* xfb[2] = {nullptr, nullptr};
    RwGameCubeGetXFBs(&xfb[0], &xfb[1]);
    const VIFrameBuffer* shown = hostVideoShownFrameBuffer();
    VIFrameBuffer* back = shown == xfb[0] ? xfb[1] : xfb[0];
    if (!back || !back->pixels)
        return;
    // The kit writes the frame buffer's own pixels (RGBA here) for the YUY2 request.
    if (!BinkCopyToBuffer(m, back->pixels, int32_t(back->width * 4), back->height, x, y,
                          COPY_DIRECT))
        return;
    VISetNextFrameBuffer(back);
    VIFlush();
}

} // namespace

void iFMVSetHooks(const iFMVHooks& hooks) {
    sHooks = hooks;
}

const iFMVHooks& iFMVGetHooks() {
    return sHooks;
}

bool iFMVSystemInit() {
    return true;
}

void iFMVSuspend() {
    if (hBinkCurrMovie)
        BinkPause(hBinkCurrMovie, 1);
}

void iFMVResume() {
    if (!hBinkCurrMovie)
        return;
    BinkPause(hBinkCurrMovie, 0);
    sBlackCounter = 3;
}

void iFMVKill() {
    if (!hBinkCurrMovie)
        return;
    BinkClose(hBinkCurrMovie);
    // Clearing the handle makes the play loop stop and skip its own BinkClose.
    hBinkCurrMovie = nullptr;
    restoreParked();
}

void iFMVResetCallback() {
    iTRCDisk::TRCCheck();
    iTRCDisk::SetMovieResetCallBack(iFMVResetCallback);
}

void* _MovieAlloc(uint32_t size) {
    // With amt 1000, a 600-byte request comes from the area and leaves 400, and a second 600-byte
    // one falls back to RwMalloc. A refusal from the area also falls back without touching amt.
    if (sARAMtmp && size <= amt) {
        void* p = iARAMTmpMalloc(size);
        if (p != IARAMTMP_NO_ROOM) {
            amt -= size;
            return p;
        }
    }
    return RwMalloc(size, 0);
}

void _MovieFree(void* p) {
    if (!p || iARAMTmpInARAMTemp(p))
        return; // parked memory comes back whole at the end of the movie
    RwFree(p);
}

namespace {
// Runs on every open, so the sound memory, the reset callback and the kit's allocators are set
// again each time.
void kitSetUp() {
    BinkSetSoundSystem(iSystemARAMAlloc, iSystemARAMFree);
    iTRCDisk::SetMovieResetCallBack(iFMVResetCallback);
    iTRCDisk::EnableMovieResetCallBack(true);
    BinkSetMemory(_MovieAlloc, _MovieFree);
}
} // namespace

HBINK iFMVOpen(const char* path, uint32_t flags) {
    kitSetUp();
    if (!path)
        return nullptr;
    char disc[DVD_PATH_MAX];
    slashes(path, disc, sizeof(disc));
    if (DVDConvertPathToEntrynum(disc) < 0)
        return nullptr;
    // Up to 100 passes: each either returns an opened movie or counts as one attempt, when the
    // disc check reports trouble or the open fails.
    for (int attempts = 0; attempts < OPEN_ATTEMPTS;) {
        if (iTRCDisk::IsDiskIDed()) {
            const int mode = sHooks.gameMode ? sHooks.gameMode() : 0;
            // The area is begun at most once until restoreParked, and only in the game and pause
            // modes once the disc is identified.
            if ((mode == GAME_MODE_GAME || mode == GAME_MODE_PAUSE) && !sARAMtmp) {
                amt = iARAMTmpBegin(ANIM, PARK_BYTES);
                sARAMtmp = true;
            }
        }
        HBINK m = BinkOpen(disc, flags);
        if (iTRCDisk::TRCCheck()) {
            attempts++;
            BinkClose(m);
            continue;
        }
        // Each open pass without disc trouble uses up one black frame.
        if (sBlackCounter > 0)
            sBlackCounter--;
        if (m)
            return m;
        attempts++;
        // Touch the file once more so that a disc error behind the failure is noticed.
        DVDFileInfo probe{};
        if (DVDOpen(disc, &probe)) {
            iTRCDisk::TRCCheck();
            DVDClose(&probe);
        }
    }
    return nullptr;
}

uint32_t iFMVPlay(const char* name, uint32_t skipButtons, float time, uint32_t subtitleId,
                  bool skippable, bool activePadOnly) {
    if (!name)
        return 1;
    char path[DVD_PATH_MAX];
    std::snprintf(path, sizeof(path), "%s.BIK", name);
    slashes(path, path, sizeof(path));
    if (DVDConvertPathToEntrynum(path) < 0)
        return 1;
    if (sHooks.pauseSound)
        sHooks.pauseSound(true);
    // setOstrich's previous value is kept and restored after the movie; a negative localization
    // becomes track 0.
    const int before = sHooks.setOstrich ? sHooks.setOstrich(1) : 0;
    const int track = sHooks.localization ? sHooks.localization() : 0;
    const uint32_t r = iFMVPlay(path, skipButtons, time, subtitleId, skippable, activePadOnly,
                                uint32_t(track < 0 ? 0 : track));
    if (sHooks.setOstrich)
        sHooks.setOstrich(before);
    if (sHooks.pauseSound)
        sHooks.pauseSound(false);
    return r;
}

uint32_t iFMVPlay(const char* path, uint32_t skipButtons, float, uint32_t subtitleId,
                  bool skippable, bool activePadOnly, uint32_t soundTrack) {
    const int active = sHooks.activePad ? sHooks.activePad() : 0;
    if (sHooks.stopRumble)
        sHooks.stopRumble(active);
    if (skippable)
        skipButtons |= SKIP_ALWAYS;
    if (!path)
        return 1;

    BinkSetSoundTrack(1, &soundTrack);
    HBINK m = iFMVOpen(path, BINK_SNDTRACK);
    if (m && m->NumTracks == 0) {
        // No sound track in this language: the movie's first one.
        BinkClose(m);
        restoreParked();
        m = iFMVOpen(path, 0);
    }
    // Waits FAILED_OPEN_WAIT ticks of OSGetTime before reporting the failure.
    if (!m) {
        const OSTime start = OSGetTime();
        while (OSGetTime() - start < FAILED_OPEN_WAIT) {
        }
        restoreParked();
        iTRCDisk::EnableMovieResetCallBack(false);
        return 1;
    }
    BinkSetVolume(m, soundTrack, sHooks.volume ? sHooks.volume() : 32768);

    // A movie larger than the frame buffer is not played; what it took is given back.
    if (roundUp4(m->Width) > roundUp4(FB_XRES) || roundUp4(m->Height) > roundUp4(FB_YRES)) {
        BinkClose(m);
        iTRCDisk::EnableMovieResetCallBack(false);
        restoreParked();
        return 1;
    }
    // Centres the picture: a movie 128 pixels narrower than FB_XRES starts at x 64.
    const uint32_t x = m->Width < FB_XRES ? (FB_XRES - m->Width) / 2 : 0;
    const uint32_t y = m->Height < FB_YRES ? (FB_YRES - m->Height) / 2 : 0;

    VIFrameBuffer* xfb[2] = {nullptr, nullptr};
    RwGameCubeGetXFBs(&xfb[0], &xfb[1]);
    // Both buffers are blacked so neither shows an old picture before the first frame.
    fillBlack(xfb[0]);
    fillBlack(xfb[1]);
    VIWaitForRetrace();
    VISetBlack(false);

    RwRaster* half = nullptr;
    // Only subtitled movies go through the raster; the others are copied straight into the frame
    // buffer.
    if (subtitleId != 0) {
        half = RwRasterCreate(int32_t(m->Width), int32_t((m->Height + 1) / 2), 32,
                              rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    }

    hBinkCurrMovie = m;
    const OSTime skipFrom = OSGetTime() + SKIP_DELAY;
    OSTime firstFrame = 0;
    for (;;) {
        if (iTRCDisk::TRCCheck() || !hBinkCurrMovie)
            break;
        if (sBlackCounter > 0) {
            sBlackCounter--;
            if (sBlackCounter > 0) {
                VISetBlack(true);
                VIWaitForRetrace();
                continue;
            }
            VISetBlack(false);
        }
        if (BinkWait(m)) {
            VIWaitForRetrace();
            continue;
        }
        // Pads are not read for skipping until SKIP_DELAY ticks after the loop starts.
        if (skippable && OSGetTime() >= skipFrom && skipPressed(skipButtons, activePadOnly))
            break;
        // With the soak hook on, the movie stops once more than OSTime(HOST_BUS_CLOCK / 4) * 2
        // ticks have passed since the first frame it let through.
        if (sHooks.soak && sHooks.soak()) {
            if (firstFrame == 0)
                firstFrame = OSGetTime();
            else if (OSGetTime() - firstFrame > OSTime(HOST_BUS_CLOCK / 4) * 2)
                break;
        }
        BinkDoFrame(m);
        if (half)
            drawThroughRaster(m, half, x, y, subtitleId);
        else
            drawDirect(m, x, y);
        // Once frame number Frames is drawn, the loop ends without advancing.
        if (m->FrameNum >= m->Frames) {
            VIWaitForRetrace(); // the last frame is shown
            break;
        }
        BinkNextFrame(m);
    }

    if (half) {
        RwRasterDestroy(half);
    } else {
        // In direct mode the first buffer is blacked and shown, so the last movie frame does not
        // stay on screen.
        VISetBlack(true);
        fillBlack(xfb[0]);
        if (xfb[0]) {
            VISetNextFrameBuffer(xfb[0]);
            VIFlush();
        }
        VISetBlack(false);
    }
    if (hBinkCurrMovie) // not closed by a reset meanwhile
        BinkClose(m);
    iTRCDisk::EnableMovieResetCallBack(false);
    restoreParked();
    hBinkCurrMovie = nullptr;
    return 0;
}

// Finds the asset's pack, offset and size through assetLocation, places the MOVIE in kit memory
// and opens the kit on that byte range of the pack. The raster is rounded up to powers of two, 320
// by 240 becoming 512 by 256, and filled with opaque black. Failures after placement go through
// iFMVClose, which copes with a partly built MOVIE.
MOVIE* iFMVOpen(PKRAssetTOCInfo& info) {
    kitSetUp();
    const char* pack = nullptr;
    uint32_t offset = 0, size = 0;
    if (!sHooks.assetLocation || !sHooks.assetLocation(info, &pack, &offset, &size) || !pack)
        return nullptr;
    void* mem = _MovieAlloc(sizeof(MOVIE));
    if (!mem)
        return nullptr;
    MOVIE* movie = new (mem) MOVIE{};
    char disc[DVD_PATH_MAX];
    slashes(pack, disc, sizeof(disc));
    const int32_t entry = DVDConvertPathToEntrynum(disc);
    if (entry >= 0 && DVDFastOpen(entry, &movie->file)) {
        movie->position = offset;
        movie->bink = BinkOpenFileRange(&movie->file, offset, size, TEXTURE_OPEN, disc);
    }
    if (movie->bink) {
        const uint32_t w = pow2(movie->bink->Width), h = pow2(movie->bink->Height);
        movie->raster =
            RwRasterCreate(int32_t(w), int32_t(h), 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        if (movie->raster) {
            uint8_t* px = RwRasterLock(movie->raster, 0, rwRASTERLOCKWRITE);
            const int32_t stride = RwRasterGetStride(movie->raster);
            for (uint32_t r = 0; px && r < h; r++)
                for (uint32_t c = 0; c < w; c++) {
                    uint8_t* p = px + size_t(r) * stride + size_t(c) * 4;
                    p[0] = p[1] = p[2] = 0;
                    p[3] = 255;
                }
            if (px)
                RwRasterUnlock(movie->raster);
            movie->texture = RwTextureCreate(movie->raster);
        }
    }
    if (!movie->texture) {
        iFMVClose(movie);
        return nullptr;
    }
    return movie;
}

void iFMVClose(MOVIE*& movie) {
    if (!movie)
        return;
    iTRCDisk::EnableMovieResetCallBack(false);
    if (movie->texture)
        RwTextureDestroy(movie->texture); // destroys its raster too
    else if (movie->raster)
        RwRasterDestroy(movie->raster);
    BinkClose(movie->bink);
    if (movie->file.handle != 0)
        DVDClose(&movie->file);
    // The MOVIE was built with placement new, so it is destroyed by hand and its memory returned
    // through _MovieFree, which leaves memory in the temporary area alone.
    movie->~MOVIE();
    _MovieFree(movie);
    // Nulls the caller's pointer through the reference, so a second close returns at once.
    movie = nullptr;
}
