#include "host/gfx/hostRwCamera.h"

#include "host/video/hostVideo.h"

#include <new>

RwCamera* RwCameraCreateSized(int width, int height) {
    RwCamera* c = new (std::nothrow) RwCamera;
    if (c) {
        c->width = width;
        c->height = height;
    }
    return c;
}

void RwCameraDestroy(RwCamera* camera) {
    delete camera;
}

int RwCameraClear(RwCamera* camera, const RwRGBA*, int) {
    return camera ? 1 : 0;
}
RwCamera* RwCameraBeginUpdate(RwCamera* camera) {
    return camera;
}
RwCamera* RwCameraEndUpdate(RwCamera* camera) {
    return camera;
}

RwCamera* RwCameraShowRaster(RwCamera* camera, void*, uint32_t) {
    VIWaitForRetrace();
    return camera;
}
