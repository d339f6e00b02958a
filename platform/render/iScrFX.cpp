#include "platform/render/iScrFX.h"

#include "host/gfx/hostRwRaster.h"

uint32_t sMotionBlurEnabled = 0;
iMotionBlurData sMBD = {};

void iScrFxCameraCreated(RwCamera*) {
    sMBD.motionBlurAlpha = 144;
    sMBD.motionBlurFrontBuffer = nullptr;
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++)
        sMBD.index[i] = quad[i];
}

bool iScrFxCameraDestroyed(RwCamera*) {
    if (sMBD.motionBlurFrontBuffer == nullptr)
        return false;
    RwRasterDestroy(sMBD.motionBlurFrontBuffer);
    sMBD.motionBlurFrontBuffer = nullptr;
    return true;
}

void iScrFxCameraEndScene(RwCamera*) {
    // Nothing creates the blur raster, so there is never a previous frame to lay over this
    // one.
    if (sMotionBlurEnabled == 0 || sMBD.motionBlurAlpha == 0 ||
        sMBD.motionBlurFrontBuffer == nullptr)
        return;
}

void iCameraMotionBlurActivate(unsigned int on) {
    sMotionBlurEnabled = on;
}
