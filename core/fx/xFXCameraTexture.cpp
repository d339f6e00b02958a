/*
 * Builds and drives an off-screen camera. create makes a camera, a world around it, a frame, a
 * camera-texture raster with a bilinear texture over it and, on request, an unallocated depth
 * raster; on any failure it undoes everything through destroy. Drawing goes between begin_render
 * and end_render, which must pair. begin_render saves and ends the kit's current camera and the
 * light world, points gLightWorld at this world and starts this camera. end_render flushes the
 * raster, restores the light world and restarts the saved camera with the planes it saved.
 */
#include "core/fx/xFXCameraTexture.h"

#include "core/fx/xFX.h"
#include "core/model/xLightKit.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iLight.h"
#include "platform/mem/iMemMgr.h"
#include "platform/render/iDraw.h"

namespace {

// Half the size of the world's bounding box on each axis; the box is given as its upper corner,
// then its lower one.
constexpr float kWorldExtent = 100000.0f;
constexpr float kNear = 0.3f;
constexpr float kFar = 10000.0f;
// The game's render-state preset that render_background applies before drawing its screen-space
// quad.
constexpr int kPresetScreen = 18;

// Smallest n with 2^n >= v, capped at 31: 1 gives 0, 100 gives 7 (128), 128 gives 7, and anything
// up to 1 gives 0.
int32_t log2Up(float v) {
    int32_t n = 0;
    while (n < 31 && static_cast<float>(1u << n) < v)
        n++;
    return n;
}

} // namespace

bool xFXCameraTexture::create(int w, int h, bool withDepth, int colourDepth, int depthRasterDepth) {
    // Every field is reset first, so that destroy, called on any failure below, sees null for the
    // parts not yet made and frees only what exists.
    camera = nullptr;
    raster = nullptr;
    background = nullptr;
    world = nullptr;
    texture = nullptr;
    depthRaster = nullptr;
    clearColour = {0, 0, 0, 0};
    previousCamera = nullptr;
    previousWorld = nullptr;
    previousNear = previousFar = 0.0f;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    widthLog2 = heightLog2 = 0;

    camera = RwCameraCreate();
    if (camera == nullptr) {
        destroy();
        return false;
    }
    iCameraPerformRenderWareHack(camera);
    const RwBBox box = {{kWorldExtent, kWorldExtent, kWorldExtent},
                        {-kWorldExtent, -kWorldExtent, -kWorldExtent}};
    world = RpWorldCreate(&box);
    if (world == nullptr) {
        destroy();
        return false;
    }
    // The camera joins the world before it has a frame; destroy takes it out of the world again
    // before destroying it.
    RpWorldAddCamera(world, camera);
    RwFrame* frame = RwFrameCreate();
    if (frame == nullptr) {
        destroy();
        return false;
    }
    RwCameraSetFrame(camera, frame);
    // A 1 by 1 view window, so the field of view is the same across and down whatever w and h are.
    const RwV2d window = {1.0f, 1.0f};
    RwCameraSetViewWindow(camera, &window);
    RwCameraSetProjection(camera, rwPERSPECTIVE);
    RwCameraSetNearClipPlane(camera, kNear);
    RwCameraSetFarClipPlane(camera, kFar);

    raster = RwRasterCreate(w, h, colourDepth, rwRASTERTYPECAMERATEXTURE);
    if (raster == nullptr) {
        destroy();
        return false;
    }
    RwCameraSetRaster(camera, raster);
    texture = RwTextureCreate(raster);
    if (texture == nullptr) {
        destroy();
        return false;
    }
    // Replaces the low byte, the filter mode, with linear filtering and keeps the addressing bits
    // above it.
    texture->filterAddressing = (texture->filterAddressing & ~0xFFu) | rwFILTERLINEAR;
    if (withDepth) {
        // The depth raster gets no pixel memory here and is never set on the camera.
        depthRaster = RwRasterCreate(w, h, depthRasterDepth,
                                     rwRASTERTYPECAMERATEXTURE | rwRASTERDONTALLOCATE);
        if (depthRaster == nullptr) {
            destroy();
            return false;
        }
    }
    // Computed only once every part exists, so a failed create leaves both at 0.
    widthLog2 = log2Up(width);
    heightLog2 = log2Up(height);
    return true;
}

void xFXCameraTexture::destroy() {
    // A camera still in update is ended before its parts are freed.
    if (camera != nullptr && RwCameraGetCurrentCamera() == camera)
        RwCameraEndUpdate(camera);
    if (texture != nullptr)
        RwTextureDestroy(texture); // takes the raster with it
    else if (raster != nullptr)
        RwRasterDestroy(raster);
    texture = nullptr;
    if (depthRaster != nullptr)
        RwRasterDestroy(depthRaster);
    depthRaster = nullptr;
    if (camera != nullptr) {
        // Detaches the raster, already freed with the texture, before the frame and the camera are
        // destroyed.
        RwCameraSetRaster(camera, nullptr);
        if (RwFrame* frame = RwCameraGetFrame(camera)) {
            RwCameraSetFrame(camera, nullptr);
            RwFrameDestroy(frame);
        }
        if (world != nullptr)
            RpWorldRemoveCamera(world, camera);
        RwCameraDestroy(camera);
    }
    // The world goes last, after the camera has been removed from it.
    if (world != nullptr)
        RpWorldDestroy(world);
    camera = nullptr;
    raster = nullptr;
    world = nullptr;
}

void xFXCameraTexture::begin_render(int clearFlags, unsigned int frameBufferMask, unsigned int,
                                    float nearPlane, float farPlane) {
    if (camera == nullptr)
        return;
    // Saves the game's light world and clears the light kit in it, then makes this world the
    // lighting target while drawing.
    previousWorld = gLightWorld;
    xLightKit_Enable(nullptr, previousWorld);
    gLightWorld = world;

    // The current camera is ended and its raster flushed before this camera begins; end_render
    // restarts it.
    previousCamera = RwCameraGetCurrentCamera();
    if (previousCamera != nullptr) {
        RwCameraEndUpdate(previousCamera);
        RwGameCubeCameraTextureFlush(RwCameraGetRaster(previousCamera), 0);
    }
    // A previous camera's plane is saved only when this camera's plane is overridden; 0 marks it
    // as unsaved, and end_render then leaves that plane alone.
    previousNear = previousFar = 0.0f;
    if (nearPlane > 0.0f) {
        if (previousCamera != nullptr)
            previousNear = RwCameraGetNearClipPlane(previousCamera);
        RwCameraSetNearClipPlane(camera, nearPlane);
    }
    if (farPlane > 0.0f) {
        if (previousCamera != nullptr)
            previousFar = RwCameraGetFarClipPlane(previousCamera);
        RwCameraSetFarClipPlane(camera, farPlane);
    }
    // The write mask is sent only when it differs from lastSetFBMSK.
    if (frameBufferMask != lastSetFBMSK)
        iDrawSetFBMSK(frameBufferMask, 0xFFFFFFFFu, true);

    RwCameraClear(camera, &clearColour, clearFlags);
    if (RwFrame* frame = RwCameraGetFrame(camera))
        RwFrameGetLTM(frame)->flags |= 3;
    RwCameraBeginUpdateWrapper(camera);
    // The background is drawn inside the update, after the clear, and only when the image was
    // cleared.
    if ((clearFlags & rwCAMERACLEARIMAGE) && background != nullptr)
        render_background();
}

void xFXCameraTexture::render_background() {
    xFXRenderState(kPresetScreen);
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, background);
    // The vertices come from the temporary memory stack and are popped after drawing; when none is
    // available, the background is skipped.
    RwIm2DVertex* v = static_cast<RwIm2DVertex*>(iMemPushTemp(6 * sizeof(RwIm2DVertex)));
    if (v == nullptr)
        return;
    // A full-size quad as two triangles at depth 1 with white vertex colour, so the background
    // raster shows unchanged; u and v run 0..1 across width and height.
    const float xs[6] = {0.0f, width, 0.0f, 0.0f, width, width};
    const float ys[6] = {0.0f, 0.0f, height, height, 0.0f, height};
    for (int i = 0; i < 6; i++) {
        v[i] = RwIm2DVertex{};
        RwIm2DVertexSetScreenX(&v[i], xs[i]);
        RwIm2DVertexSetScreenY(&v[i], ys[i]);
        RwIm2DVertexSetScreenZ(&v[i], 1.0f);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&v[i], 255, 255, 255, 255);
        RwIm2DVertexSetU(&v[i], xs[i] / width, 1.0f);
        RwIm2DVertexSetV(&v[i], ys[i] / height, 1.0f);
    }
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 6);
    iMemPopTemp(v);
}

void xFXCameraTexture::end_render() {
    if (camera == nullptr)
        return;
    // Clears the light kit in this world and gives the game back its light world before the camera
    // ends.
    xLightKit_Enable(nullptr, world);
    gLightWorld = previousWorld;
    RwCameraEndUpdate(camera);
    RwGameCubeCameraTextureFlush(raster, 0);
    // Restarts the saved camera, putting back only the planes begin_render saved.
    if (previousCamera != nullptr) {
        if (previousNear > 0.0f)
            RwCameraSetNearClipPlane(previousCamera, previousNear);
        if (previousFar > 0.0f)
            RwCameraSetFarClipPlane(previousCamera, previousFar);
        RwCameraBeginUpdateWrapper(previousCamera);
    }
}
