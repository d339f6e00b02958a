/*
 * Runs the loading screen's drawing on its own thread with a private camera, point light, frame
 * and world. Allocate builds and links these, then starts the screen; Free stops the screen and
 * takes them apart. RenderThread loops until iAsyncIsDone, bracketing each pass with
 * iAsyncBeginUpdate and iAsyncEndUpdate. It draws through the shared sCamera and sScreen only
 * while the main thread leaves the rendering kit alone. Init must set the screen before Allocate
 * for the screen's Init to run.
 */
#include "game/zAsync.h"

#include "core/mem/xMemMgr.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/async/iAsync.h"
#include "platform/camera/iCamera.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

namespace {

zAsync::Screen* sScreen = nullptr;
RwCamera* sCamera = nullptr;
RpLight* sLight = nullptr;
RwFrame* sFrame = nullptr;
RpWorld* sWorld = nullptr;

// A camera between begin and end update, or any scratch memory in use, means the main thread owns
// the rendering kit, so the loading thread must not draw.
bool mainThreadDrawing() {
    return RwCameraGetCurrentCamera() != nullptr || xMemScratchUsed() != 0;
}

} // namespace

namespace zAsync {

void Init(Screen* screen) {
    // The pointer is only stored. With a null screen, each pass still clears and shows the frame,
    // but draws nothing on it.
    sScreen = screen;
}

void Allocate() {
    // Allocated reports this camera, so a failed camera create makes the module count as not
    // allocated.
    sCamera = iCameraCreate(static_cast<int>(FB_XRES), static_cast<int>(FB_YRES), 0);
    sLight = RpLightCreate(rpLIGHTPOINT);
    if (sLight) {
        RwRGBAReal colour{1.0f, 0.0f, 0.0f, 1.0f};
        RpLightSetColor(sLight, &colour);
    }
    sFrame = RwFrameCreate();
    if (sFrame) {
        RwV3d pos{5.0f, 5.0f, -5.0f};
        RwFrameTranslate(sFrame, &pos, rwCOMBINEREPLACE);
    }
    RwBBox box{{10.0f, 10.0f, 10.0f}, {-10.0f, -10.0f, -10.0f}};
    sWorld = RpWorldCreate(&box);
    // Each link step checks both of its pieces, so a failed create leaves the others in place
    // without linking a null.
    if (sLight && sFrame)
        RpLightSetFrame(sLight, sFrame);
    if (sWorld && sLight)
        RpWorldAddLight(sWorld, sLight);
    if (sWorld && sCamera)
        RpWorldAddCamera(sWorld, sCamera);
    if (sScreen)
        sScreen->Init();
}

void Free() {
    if (sScreen)
        sScreen->Exit();
    // Queued GPU drawing must finish before the objects it may still use are destroyed.
    GXDrawDone();
    if (sWorld && sLight)
        RpWorldRemoveLight(sWorld, sLight);
    // Pending frame changes are processed while the frame still exists, before the light lets go
    // of it and it is destroyed.
    _rwFrameSyncDirty();
    if (sLight)
        RpLightSetFrame(sLight, nullptr);
    if (sFrame)
        RwFrameDestroy(sFrame);
    if (sLight)
        RpLightDestroy(sLight);
    if (sWorld && sCamera)
        RpWorldRemoveCamera(sWorld, sCamera);
    if (sWorld)
        RpWorldDestroy(sWorld);
    if (sCamera)
        iCameraDestroy(sCamera);
    // Nulling makes Allocated false and a second Free do nothing.
    sCamera = nullptr;
    sLight = nullptr;
    sFrame = nullptr;
    sWorld = nullptr;
}

bool Allocated() {
    return sCamera != nullptr;
}

void* RenderThread(void*) {
    globals.loadingScreenRunning = 1;
    iTime last = iTimeGet();
    while (!iAsyncIsDone()) {
        iAsyncBeginUpdate();
        iTime now = iTimeGet();
        float dt = iTimeDiffSec(last, now);
        // A pass in which the timer did not advance gets 0.0001 s, so the screen's Update never
        // sees zero.
        if (dt == 0.0f)
            dt = 0.0001f;
        last = now;
        bool diskError = iTRCDisk::CheckDiskErrorInHigherPriorityThread();
        // Without a camera there is nothing to draw into; the pass must still wait for
        // the retrace, or this thread would never let the main thread run.
        if (sCamera && !mainThreadDrawing()) {
            RwRGBA clear{18, 36, 75, 0};
            RwCameraClear(sCamera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
            RwCameraBeginUpdate(sCamera);
            if (sScreen) {
                sScreen->Update(dt);
                sScreen->Render();
            }
            RwCameraEndUpdate(sCamera);
            // The flip waits for vertical sync, so a drawing pass is paced at one frame per
            // retrace.
            RwCameraShowRaster(sCamera, nullptr, rwRASTERFLIPWAITVSYNC);
            gFrameCount++;
            iAsyncEndUpdate();
        } else {
            iAsyncEndUpdate();
            // Only a pass that drew nothing can suspend this thread on a disk error.
            if (diskError)
                iAsyncSuspend();
            iVSync();
        }
    }
    globals.loadingScreenRunning = 0;
    return nullptr;
}

} // namespace zAsync
