#include "platform/camera/iCamera.h"

#include "host/gfx/hostRwCamera.h"

RwCamera* iCameraCreate(int width, int height, int) {
    return RwCameraCreateSized(width, height);
}
void iCameraDestroy(RwCamera* camera) {
    RwCameraDestroy(camera);
}
void iCameraShowRaster(RwCamera* camera) {
    RwCameraShowRaster(camera, nullptr, 0);
}
RwCamera* RwCameraBeginUpdateWrapper(RwCamera* camera) {
    return RwCameraBeginUpdate(camera);
}
