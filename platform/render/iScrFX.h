// Full-screen 2-D drawing and the main camera's motion blur.
#pragma once

#include "core/math/xVec3.h"
#include "host/gfx/hostRwIm2D.h"

#include <cstdint>

struct RwCamera;
struct RwRaster;
struct RwTexture;
struct RwFrame;
struct RwRect;

// The kit's states for drawing over the whole screen: nearest-texel filtering, no fog, no
// depth test or writes, no texture, vertex alpha on, alpha blending, no face culling.
void iScrFxBegin();
// Back to drawing the world: no fog, depth test and writes on, no texture, vertex alpha
// off, blending ONE / ZERO (filtering and culling stay as they are).
void iScrFxEnd();
// Nothing to set up on this platform.
void iScrFxInit();

// A flat coloured box in screen pixels, drawn as a strip (x1, y1), (x2, y1), (x1, y2),
// (x2, y2). Without `keepDepth` it lies at the far screen depth with depth writes on for
// it (the previous state given back); with it, it keeps the depth the box vertices were
// last given (0 before any box without it) and leaves the depth-write state alone.
void iScrFxDrawBox(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, bool keepDepth);

// ---- Lens flares ----
// One flare source: its world position first, and what the drawing callback is handed.
struct iScrFxLensFlare {
    xVec3 pos;
    void* user;
};
// The flare texture and the frame flares are placed with, owned by the effects code; no
// flare is drawn while the texture is null.
extern RwTexture* gxFlareTexture;
extern RwFrame* gxFlareFrame;
// Width in pixels of the occlusion-test rectangle.
constexpr int32_t FLARE_SIZE = 64;

typedef void (*iScrFxLensFlareDraw)(RwRaster* raster, RwFrame* frame, unsigned char visibility,
                                    void* user);
// Tests one flare and, when any of it shows, has `draw` draw it with additive blending; the
// camera is in update again afterwards as before.
void iScrFxLensFlare_Render(RwCamera* camera, iScrFxLensFlare* flare, iScrFxLensFlareDraw draw);
inline void iScrFxLensFlare_Reset() {}
// How much of a flare at the frame's position shows, 0 to 255: a FLARE_SIZE-wide rectangle
// around its screen position is drawn at its depth without changing the colour buffer, and
// the pixels passing the depth test are counted against the rectangle's area (clipped to
// the screen sideways, its full height kept for a rectangle cut at the top or bottom).
// 0 for a flare at or behind the camera or a rectangle wholly off the screen. The camera
// must not be in update.
uint8_t DetermineFlareOcclusion(RwCamera* camera, RwTexture* texture, RwFrame* frame);
// The occlusion test's rectangle: four white, opaque vertices at the screen depth of a
// camera-space depth, with the states set by the caller.
void RenderRect(RwRect* rect, float depth);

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
// The blur settings are set with iCameraSetBlurriness (platform/camera/iCamera.h).
