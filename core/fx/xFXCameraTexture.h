// Camera textures: an off-screen camera with a small world of its own whose picture is a
// texture the game then draws with like any other. While it renders, its world is the
// game's current world (so the models the caller draws go to it) and its camera is the
// kit's current camera; both are given back at the end.
#pragma once

#include "host/gfx/hostRwTypes.h"

#include <cstdint>

struct RwCamera;
struct RwRaster;
struct RwTexture;
struct RpWorld;

struct xFXCameraTexture {
    RwCamera* camera;
    RwRaster* raster;     // the colour buffer, also the camera's frame buffer
    RwRaster* background; // drawn over the whole texture when the image is cleared (owner's)
    RpWorld* world;
    RwTexture* texture; // over `raster`, filtered bilinearly
    RwRGBA clearColour; // 0 after creation
    RwCamera* previousCamera;
    RpWorld* previousWorld;
    float width, height;
    RwRaster* depthRaster; // made on request, not attached to the camera
    int32_t widthLog2, heightLog2;
    float previousNear, previousFar; // the previous camera's planes; 0 when not saved

    // False, with camera, raster and world null and nothing left behind, when any part
    // cannot be made. withDepth adds depthRaster (depthRasterDepth bits, not allocated).
    bool create(int w, int h, bool withDepth, int colourDepth, int depthRasterDepth);
    void destroy();
    // Clears with clearColour and clearFlags (and draws the background when the image bit
    // is set and there is one), sets the frame-buffer write mask, and takes over from the
    // current camera and world. A near or far of 0 or less keeps this camera's plane.
    void begin_render(int clearFlags, unsigned int frameBufferMask, unsigned int, float nearPlane,
                      float farPlane);
    // The picture becomes the texture; the previous world and camera (with its planes) are
    // back and no light kit is current.
    void end_render();
    void render_background();
};
