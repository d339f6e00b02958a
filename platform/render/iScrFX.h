// Full-screen 2-D drawing and the main camera's motion blur.
#pragma once

#include "host/gfx/hostRwIm2D.h"

#include <cstdint>

// Does nothing yet. Once built: set the kit's states for drawing over the whole screen (no depth
// test or write, alpha blending on), and put them back.
inline void iScrFxBegin() {} // hook: until iScrFX
inline void iScrFxEnd() {}   // hook: until iScrFX

struct RwCamera;
struct RwRaster;

// The motion blur of the main camera: the alpha the previous frame is laid over the new one
// with, the raster that would hold it and the quad it would be drawn as.
struct iMotionBlurData {
    int32_t motionBlurAlpha;
    RwRaster* motionBlurFrontBuffer;
    RwIm2DVertex vertex[4];
    uint16_t index[6];
};
extern uint32_t sMotionBlurEnabled;
extern iMotionBlurData sMBD;

// The main camera was made: blur alpha 144, no blur raster.
void iScrFxCameraCreated(RwCamera* camera);
// The main camera goes: destroys the blur raster when there is one; true when it did.
bool iScrFxCameraDestroyed(RwCamera* camera);
// The end of the main camera's frame: the blur would be drawn here when on, with a non-zero
// alpha and a raster; nothing makes the raster, so nothing is drawn.
void iScrFxCameraEndScene(RwCamera* camera);
// On when set.
void iCameraMotionBlurActivate(unsigned int on);
