#include "platform/camera/iCamera.h"

#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "platform/mem/iMemMgr.h"

namespace {
// The clip distances new cameras get.
float sCameraNearClip = 0.1f;
float sCameraFarClip = 400.0f;
} // namespace

RwCamera* iCameraCreate(int width, int height, int) {
    RwCamera* camera = RwCameraCreate();
    if (!camera)
        return nullptr;
    RwCameraSetFrame(camera, RwFrameCreate());
    RwCameraSetRaster(camera, RwRasterCreate(width, height, 0, rwRASTERTYPECAMERA));
    RwCameraSetZRaster(camera, RwRasterCreate(width, height, 0, rwRASTERTYPEZBUFFER));
    RwCameraSetFarClipPlane(camera, sCameraFarClip);
    RwCameraSetNearClipPlane(camera, sCameraNearClip);
    RwV2d window{1.0f, 1.0f};
    RwCameraSetViewWindow(camera, &window);
    return camera;
}

void iCameraDestroy(RwCamera* camera) {
    if (!camera)
        return;
    iMemMgrEnableRenderWareMemoryHack(true);
    _rwFrameSyncDirty();
    iMemMgrEnableRenderWareMemoryHack(false);
    if (camera->world)
        RpWorldRemoveCamera(camera->world, camera);
    RwFrame* frame = RwCameraGetFrame(camera);
    RwCameraSetFrame(camera, nullptr);
    RwFrameDestroy(frame);
    RwRasterDestroy(RwCameraGetRaster(camera));
    RwRasterDestroy(RwCameraGetZRaster(camera));
    RwCameraSetRaster(camera, nullptr);
    RwCameraSetZRaster(camera, nullptr);
    RwCameraDestroy(camera);
}

void iCameraShowRaster(RwCamera* camera) {
    RwCameraShowRaster(camera, nullptr, 0);
}

RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera) {
    return RwCameraBeginUpdate(camera);
}

void iCameraSetNearFarClip(float, float) {} // hook: until iCamera
