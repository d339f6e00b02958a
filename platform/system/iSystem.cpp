#include "platform/system/iSystem.h"

#include "host/dvd/hostDvd.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"
#include "platform/mem/iMemMgr.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

float VBLANKS_PER_SEC = 60.0f;
float SECS_PER_VBLANK = 1.0f / 60.0f;
uint32_t FB_XRES = 640;
uint32_t FB_YRES = 480;
uint32_t FB_DEPTH = 24;
int32_t gVidMode = 0;

namespace {
iSystemInitHooks sHooks{};

constexpr uint32_t RW_RESOURCE_ARENA_SIZE = 0xAE000;

void callHook(void (*fn)()) {
    if (fn)
        fn();
}
} // namespace

void iSystemSetInitHooks(const iSystemInitHooks& hooks) {
    sHooks = hooks;
}

void iSystemInit(unsigned int) {
    OSInit();
    DVDInit();
    VIInit();
    // Floating-point traps stay off on this machine: results follow IEEE rules.
    callHook(sHooks.debugInit);
    callHook(sHooks.memInit);
    iTimeInit();
    callHook(sHooks.padInit);

    RwMemoryFunctions mem{iMemMgrMalloc, iMemMgrFree, iMemMgrRealloc, iMemMgrCalloc};
    RwEngineInit(&mem, 1, RW_RESOURCE_ARENA_SIZE);

    callHook(sHooks.sndMgrInit);
    iTRCDisk::Init();
    callHook(sHooks.mathInit);
    callHook(sHooks.math3Init);
}

void iSystemInitGraphics() {
    iRenderWareInit2();
}

int iRenderWareInit2() {
    VISetBlack(true);
    VIWaitForRetrace();
    VISetRefreshRate(gVidMode == 1 ? 50 : 60);
    VISetBlack(false);
    return 0;
}

void iSystemGetWidthHeight(unsigned int& w, unsigned int& h, bool pal) {
    w = 512;
    h = pal ? 528 : 480;
}

void iVSync() {
    VIWaitForRetrace();
}

int iGetMonth() {
    return 0;
}
int iGetDay() {
    return 0;
}
