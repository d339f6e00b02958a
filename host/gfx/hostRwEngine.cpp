/*
 * Runs the engine through four states, idle, inited, opened and started: each forward step checks
 * the current status and its fault bit in sFaults, and each backward step checks only the status.
 * Init installs the program's allocator hooks, which RwMalloc and its siblings then route through.
 * Open copies and checks the render mode and configures the video interface. Start sizes and
 * clears the two static external frame buffers from that mode. hostRwReset, also run by the
 * shutdown hook, drops everything back to idle.
 */
#include "host/gfx/hostRwEngine.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpPlugins.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"

#include <cstdlib>
#include <cstring>

namespace {

// Read only while sMemInstalled is set; otherwise the allocation calls use the C library.
RwMemoryFunctions sMem;
bool sMemInstalled = false;
RwEngineStatus sStatus = rwENGINESTATUSIDLE;
RwUInt32 sArenaSize = 0;
RwUInt32 sFaults = 0;
RwUInt32 sMinRetraceCount = 1;
GXRenderModeObj sMode;
bool sHookRegistered = false;

// The external frame buffers: memory of the video hardware, not of the program, so they
// come from the PC and last for the whole process. The largest picture is 640 x 576.
constexpr uint32_t XFB_MAX_W = 640;
constexpr uint32_t XFB_MAX_H = 576;
// On 32 bytes, as the console's frame buffers are: the scratch memory lent from the hidden one
// starts at its address rounded up to 32 and ends FB_XRES x FB_YRES x 2 bytes after it, so a
// buffer off that step would lose 16 bytes to the rounding and refuse a whole frame's copy,
// by where the linker happened to put it.
alignas(32) uint8_t sXfbPixels[2][XFB_MAX_W * XFB_MAX_H * 4];
static_assert(sizeof(sXfbPixels[0]) % 32 == 0, "the second buffer starts on 32 bytes too");
// Width and height stay zero until RwEngineStart copies them from the opened mode; the pixel
// pointers never change.
VIFrameBuffer sXfb[2] = {{0, 0, sXfbPixels[0]}, {0, 0, sXfbPixels[1]}};

void onPowerOff() {
    hostRwReset();
}

} // namespace

// The shutdown hook is registered on the first call, even one that fails, and initFlags is
// ignored. Hooks that lack either malloc or free leave the process allocator in use.
RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, RwUInt32, RwUInt32 resArenaSize) {
    if (!sHookRegistered) {
        sHookRegistered = true;
        hostAddShutdownHook(onPowerOff);
    }
    if ((sFaults & HOST_RW_FAIL_INIT) || sStatus != rwENGINESTATUSIDLE)
        return 0;
    if (memFuncs && memFuncs->rwmalloc && memFuncs->rwfree) {
        sMem = *memFuncs;
        sMemInstalled = true;
    }
    sArenaSize = resArenaSize;
    hostRenderResetStates();
    sStatus = rwENGINESTATUSINITED;
    return 1;
}

RwBool RwEngineOpen(RwEngineOpenParams* params) {
    if ((sFaults & HOST_RW_FAIL_OPEN) || sStatus != rwENGINESTATUSINITED)
        return 0;
    const RwGameCubeDeviceConfig* config =
        params ? static_cast<const RwGameCubeDeviceConfig*>(params->displayID) : nullptr;
    if (!config || !config->renderMode)
        return 0;
    sMode = *config->renderMode;
    // Refuses a mode whose frame buffer would not fit the static arrays: a 640 x 480 mode passes,
    // while a 720-wide one fails and leaves the engine inited.
    if (sMode.fbWidth == 0 || sMode.fbWidth > XFB_MAX_W || sMode.xfbHeight == 0 ||
        sMode.xfbHeight > XFB_MAX_H || sMode.efbHeight == 0)
        return 0;
    VIConfigure(&sMode);
    sStatus = rwENGINESTATUSOPENED;
    return 1;
}

GXRenderModeObj* RwGameCubeGetRenderMode() {
    return &sMode;
}

RwBool RwEngineStart() {
    if ((sFaults & HOST_RW_FAIL_START) || sStatus != rwENGINESTATUSOPENED)
        return 0;
    for (VIFrameBuffer& fb : sXfb) {
        fb.width = sMode.fbWidth;
        fb.height = sMode.xfbHeight;
        // At most 640 x 576 x 4 bytes, the exact size of each array, since RwEngineOpen bounded
        // the mode.
        std::memset(fb.pixels, 0, static_cast<size_t>(fb.width) * fb.height * 4);
    }
    hostRenderResetStates();
    sStatus = rwENGINESTATUSSTARTED;
    return 1;
}

RwBool RwEngineStop() {
    if (sStatus != rwENGINESTATUSSTARTED)
        return 0;
    sStatus = rwENGINESTATUSOPENED;
    return 1;
}

RwBool RwEngineClose() {
    if (sStatus != rwENGINESTATUSOPENED)
        return 0;
    sStatus = rwENGINESTATUSINITED;
    return 1;
}

RwBool RwEngineTerm() {
    if (sStatus != rwENGINESTATUSINITED)
        return 0;
    // From here on, allocations go back to the C library.
    sMemInstalled = false;
    sStatus = rwENGINESTATUSIDLE;
    return 1;
}

RwEngineStatus RwEngineGetStatus() {
    return sStatus;
}

RwInt32 RwEngineGetNumVideoModes() {
    return sStatus >= rwENGINESTATUSOPENED ? 1 : 0;
}

RwInt32 RwEngineGetCurrentVideoMode() {
    return sStatus >= rwENGINESTATUSOPENED ? 0 : -1;
}

RwVideoMode* RwEngineGetVideoModeInfo(RwVideoMode* modeInfo, RwInt32 modeIndex) {
    if (!modeInfo || modeIndex != 0 || sStatus < rwENGINESTATUSOPENED)
        return nullptr;
    modeInfo->width = sMode.fbWidth;
    // Reports the embedded frame buffer's height rather than the external one's, and gives 50 only
    // for PAL.
    modeInfo->height = sMode.efbHeight;
    modeInfo->depth = 24;
    modeInfo->flags = 0;
    modeInfo->refRate = sMode.viTVmode == VI_PAL ? 50 : 60;
    modeInfo->format = 0;
    return modeInfo;
}

RwBool RwResourcesSetArenaSize(RwUInt32 size) {
    sArenaSize = size;
    return 1;
}

RwUInt32 RwResourcesGetArenaSize() {
    return sArenaSize;
}

void* RwMalloc(size_t size, uint32_t hint) {
    // A zero-size request is made as one byte, so it does not get the null std::malloc may return
    // for zero.
    return sMemInstalled ? sMem.rwmalloc(size, hint) : std::malloc(size ? size : 1);
}

void RwFree(void* p) {
    if (!p)
        return;
    if (sMemInstalled)
        sMem.rwfree(p);
    else
        std::free(p);
}

void* RwRealloc(void* p, size_t size, uint32_t hint) {
    if (sMemInstalled && sMem.rwrealloc)
        return sMem.rwrealloc(p, size, hint);
    // With hooks installed but no realloc hook, this returns null and leaves p as it was.
    return sMemInstalled ? nullptr : std::realloc(p, size ? size : 1);
}

void* RwCalloc(size_t count, size_t size, uint32_t hint) {
    if (sMemInstalled && sMem.rwcalloc)
        return sMem.rwcalloc(count, size, hint);
    if (sMemInstalled)
        return nullptr;
    // A zero count or size becomes one, so count 0 with size 8 allocates 8 bytes.
    return std::calloc(count ? count : 1, size ? size : 1);
}

void RwGameCubeSetMinRetraceCount(RwUInt32 count) {
    sMinRetraceCount = count;
}

RwUInt32 RwGameCubeGetMinRetraceCount() {
    return sMinRetraceCount;
}

void RwGameCubeGetXFBs(VIFrameBuffer** first, VIFrameBuffer** second) {
    if (first)
        *first = &sXfb[0];
    if (second)
        *second = &sXfb[1];
}

void hostRwSetFaults(RwUInt32 faults) {
    sFaults = faults;
}

RwUInt32 hostRwGetFaults() {
    return sFaults;
}

// Leaves sFaults, the render mode and the frame buffers' contents as they are.
void hostRwReset() {
    sMemInstalled = false;
    sStatus = rwENGINESTATUSIDLE;
    sArenaSize = 0;
    sMinRetraceCount = 1;
    hostRenderResetStates();
    hostRwCameraReset();
    hostRwTextureReset();
    hostRpMaterialReset();
    hostRpPluginsReset();
    hostRpPTankReset();
}
