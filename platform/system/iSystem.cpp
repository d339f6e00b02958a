#include "platform/system/iSystem.h"

#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRpPlugins.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/async/iAsync.h"
#include "platform/camera/iCamera.h"
#include "platform/fmv/iFMV.h"
#include "platform/mem/iMemMgr.h"
#include "platform/pad/iPad.h"
#include "platform/snd/iSnd.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

float VBLANKS_PER_SEC = 60.0f;
float SECS_PER_VBLANK = 1.0f / 60.0f;
uint32_t FB_XRES = 640;
uint32_t FB_YRES = 480;
uint32_t FB_DEPTH = 24;
int32_t gVidMode = 0;

iARAMSlot AramMgr[ARAM_SLOT_COUNT];

namespace {

iSystemInitHooks sHooks{};

constexpr uint32_t RW_RESOURCE_ARENA_SIZE = 0xAE000;

// The render mode the kit is opened with, and the driver's configuration around it.
GXRenderModeObj sRenderMode;
RwGameCubeDeviceConfig sDeviceConfig;

void runHook(void (*fn)()) {
    if (fn)
        fn();
}

// The plugins in the order the kit needs them; attaching stops at the first failure.
void attachPlugins() {
    static RwBool (*const plugins[])() = {
        RpWorldPluginAttach, RpCollisionPluginAttach, RpMatFXPluginAttach, RpSkinPluginAttach,
        RpHAnimPluginAttach, RpUserDataPluginAttach,  RpPTankPluginAttach,
    };
    for (auto attach : plugins)
        if (!attach())
            return;
}

// A copy of the console's interlaced mode with the program's frame-buffer size: the
// video interface stretches the 512-pixel-wide picture to the screen's width.
RwEngineOpenParams openParams(bool pal, uint32_t width, uint32_t height) {
    sRenderMode = pal ? GXPal528IntDf : GXNtsc480IntDf;
    sRenderMode.fbWidth = static_cast<uint16_t>(width);
    sRenderMode.efbHeight = static_cast<uint16_t>(height);
    sRenderMode.xfbHeight = static_cast<uint16_t>(height);
    sDeviceConfig = {&sRenderMode, 1, 0x20000};
    return RwEngineOpenParams{&sDeviceConfig};
}

void my_dsc(RwUInt16) {}

const char* const sWeekdays[7] = {"Sunday ",   "Monday ", "Tuesday ", "Wednesday ",
                                  "Thursday ", "Friday ", "Saturday "};
const char* const sMonths[12] = {"January ",   "February ", "March ",    "April ",
                                 "May ",       "June ",     "July ",     "August ",
                                 "September ", "October ",  "November ", "December "};

OSCalendarTime now() {
    OSCalendarTime t;
    OSTicksToCalendarTime(hostCalendarTicks(), &t);
    return t;
}

int copyOut(char* out, const char* text) {
    size_t n = std::strlen(text) + 1;
    std::memcpy(out, text, n);
    return static_cast<int>(n);
}

} // namespace

void iSystemSetInitHooks(const iSystemInitHooks& hooks) {
    sHooks = hooks;
}

void iSystemStartKit() {
    RwMemoryFunctions mem{iMemMgrMalloc, iMemMgrFree, iMemMgrRealloc, iMemMgrCalloc};
    if (RwEngineInit(&mem, 1, RW_RESOURCE_ARENA_SIZE)) {
        RwResourcesSetArenaSize(RW_RESOURCE_ARENA_SIZE);
        attachPlugins();
    }
}

void iSystemInit(unsigned int) {
    GXSetMisc(1, 8);
    OSInit();
    DVDInit();
    VIInit();
    // The console trapped floating-point zero divides and skipped them; here the traps
    // stay off and results follow IEEE rules. No memory-protection errors reach us.
    runHook(sHooks.debugInit);
    runHook(sHooks.memInit);
    iTimeInit();
    runHook(sHooks.padInit);
    iSystemStartKit();
    runHook(sHooks.sndMgrInit);

    iTRCDisk::Init();
    iTRCDisk::SetPadStopRumblingFunction(iPadStopRumble);
    iTRCDisk::SetSndSuspendFunction(iSndSuspend);
    iTRCDisk::SetSndResumeFunction(iSndResume);
    iTRCDisk::SetMovieSuspendFunction(iFMVSuspend);
    iTRCDisk::SetMovieResumeFunction(iFMVResume);
    iTRCDisk::SetAsyncLoadSuspendFunction(iAsyncSuspend);
    iTRCDisk::SetAsyncLoadResumeFunction(iAsyncResume);
    ResetButton::SetSndKillFunction(iSndKill);
    ResetButton::SetMovieKillFunction(iFMVKill);

    runHook(sHooks.mathInit);
    runHook(sHooks.math3Init);
}

void iSystemInitGraphics() {
    iRenderWareInit2();
    runHook(sHooks.shadowInit);
    runHook(sHooks.fxInit);
    GXSetDrawSyncCallback(my_dsc);
}

int iRenderWareInit2() {
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();

    RwEngineOpenParams params = openParams(gVidMode == 1, FB_XRES, FB_YRES);
    if (!RwEngineOpen(&params)) {
        RwEngineTerm();
        VISetBlack(true);
        return 1;
    }
    RwVideoMode mode;
    RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode());
    if (!RwEngineStart()) {
        RwEngineClose();
        RwEngineTerm();
        VISetBlack(true);
        return 1;
    }

    RwTextureSetReadCallBack(TextureRead);
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
    runHook(sHooks.shadowInit);
    runHook(sHooks.fxInit);
    RwTextureSetMipmapping(1);
    RwTextureSetAutoMipmapping(1);

    // Both frame buffers black before the video comes on.
    RwCamera* camera = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    RwRGBA clear{0, 0, 0, 0};
    RwCameraClear(camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraShowRaster(camera, nullptr, 0);
    RwCameraShowRaster(camera, nullptr, 0);
    iCameraDestroy(camera);
    VIWaitForRetrace();
    VISetBlack(false);
    return 0;
}

void iSystemGetWidthHeight(unsigned int& w, unsigned int& h, bool pal) {
    w = 512;
    h = pal ? 528 : 480;
}

void iSystemInitRWFailSafe() {
    iSystemStartKit();
    VITVFormat tv = VIGetTvFormat();
    bool pal = tv == VI_PAL || tv == VI_EURGB60;
    unsigned int w, h;
    iSystemGetWidthHeight(w, h, pal);
    RwEngineOpenParams params = openParams(pal, w, h);
    if (!RwEngineOpen(&params)) {
        RwEngineTerm();
        return;
    }
    if (!RwEngineStart()) {
        RwEngineClose();
        RwEngineTerm();
    }
}

void iSystemExitRWFailSafe() {
    RwEngineStop();
    RwEngineClose();
}

RwTexture* TextureRead(const char* name, const char* mask) {
    if (!name || !sHooks.strHash || !sHooks.findAsset)
        return nullptr;
    char assetName[256];
    std::snprintf(assetName, sizeof(assetName), "%s.rw3", name);
    RwTexture* texture =
        static_cast<RwTexture*>(sHooks.findAsset(sHooks.strHash(assetName), nullptr));
    if (!texture)
        return nullptr;
    const RwRaster* raster = texture->raster;
    if (raster && raster->depth < 8 && raster->gcnFormat != HOST_GX_TF_CMPR)
        return nullptr;
    RwTextureSetName(texture, name);
    RwTextureSetMaskName(texture, mask);
    // The reader's caller (a material) keeps what it is handed and lets go of it when it
    // goes: it takes a reference of its own, so several materials can share the pack's
    // texture without the first to go taking it from the others.
    return RwTextureAddRef(texture);
}

void iVSync() {
    VIWaitForRetrace();
}

void iSystemAlarmCallBack(OSAlarm* alarm, OSContext*) {
    if (OSThread* thread = static_cast<OSThread*>(OSGetAlarmUserData(alarm)))
        OSResumeThread(thread);
}

int iGetCurrFormattedTime(char* out) {
    OSCalendarTime t = now();
    int hour = t.hour % 12;
    if (hour == 0)
        hour = 12;
    char text[32];
    std::snprintf(text, sizeof(text), "%d:%02d:%02d %s", hour, t.min, t.sec,
                  t.hour < 12 ? "A.M." : "P.M.");
    return copyOut(out, text);
}

int iGetCurrFormattedDate(char* out) {
    OSCalendarTime t = now();
    char text[64];
    std::snprintf(text, sizeof(text), "%s%s%d, %04d", sWeekdays[t.wday % 7], sMonths[t.mon % 12],
                  t.mday, t.year % 10000);
    return copyOut(out, text);
}

int iGetMonth() {
    return now().mon + 1;
}
int iGetDay() {
    return now().mday;
}
int iGetHour() {
    return now().hour;
}
int iGetMinute() {
    return now().min;
}

uint32_t iSystemARAMAlloc(unsigned int size) {
    if (size > 0xffffffe0u)
        return 0;
    const uint32_t need = (size + 31u) & ~31u;
    for (int i = 0; i < ARAM_SLOT_COUNT - 1; i++) {
        iARAMSlot& slot = AramMgr[i];
        if (slot.flags & 1)
            continue;
        // Free neighbours join this slot while it is too small; a merged-away slot is
        // left empty, starting at the new end.
        for (int j = i + 1; slot.size < need && j < ARAM_SLOT_COUNT && !(AramMgr[j].flags & 1);
             j++) {
            slot.size += AramMgr[j].size;
            AramMgr[j].size = 0;
            AramMgr[j].start = slot.start + slot.size;
        }
        if (slot.size < need)
            continue;
        uint32_t rest = slot.size - need;
        slot.flags |= 1;
        slot.size = need;
        iARAMSlot& next = AramMgr[i + 1];
        if (!(next.flags & 1)) {
            next.start = slot.start + need;
            next.size += rest;
        }
        return slot.start;
    }
    return 0;
}

void iSystemARAMFree(uint32_t address) {
    // Only a block in use can be freed: an emptied slot may share the block's address.
    for (int i = 0; i < ARAM_SLOT_COUNT - 1; i++) {
        if ((AramMgr[i].flags & 1) && AramMgr[i].start == address) {
            AramMgr[i].flags &= ~1u;
            return;
        }
    }
}
