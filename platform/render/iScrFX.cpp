/*
 * Draws screen-space rectangles for full-screen effects and lens flares, and holds the main
 * camera's motion-blur state. iScrFxBegin and iScrFxEnd wrap 2-D drawing in render states, and
 * iScrFxDrawBox fills the shared four-vertex strip sBox. For a flare, gxFlareFrame is first moved
 * to the flare. DetermineFlareOcclusion then draws a depth-tested rectangle that leaves colour
 * unchanged through RenderRect, and reads the hardware pixel counters to judge how much of it
 * shows. iScrFxLensFlare_Render hands that value to a draw callback. The motion-blur functions
 * only set and free fields of sMBD; nothing here draws the blur.
 */
#include "platform/render/iScrFX.h"

#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"

#include <algorithm>
#include <cmath>

// Any nonzero value turns the blur on; iCameraMotionBlurActivate stores the caller's value as
// given.
uint32_t sMotionBlurEnabled = 0;
// Zero-initialised; iScrFxCameraCreated fills in the alpha and the quad indices.
iMotionBlurData sMBD = {};
RwTexture* gxFlareTexture = nullptr;
RwFrame* gxFlareFrame = nullptr;

namespace {

// Shared by every iScrFxDrawBox call, so a screen Z set by a call without keepDepth carries into
// later keepDepth calls; it is zero until then.
RwIm2DVertex sBox[4] = {};
// Plain order, because iScrFxDrawBox already places the corners in strip order.
RwImVertexIndex sBoxIndex[4] = {0, 1, 2, 3};

// Wraps an integer state value as the pointer-sized argument RwRenderStateSet takes.
void setState(RwRenderState state, RwInt32 value) {
    RwRenderStateSet(state, rwIntState(value));
}

// A camera-space depth as the screen depth drawing compares with.
float screenDepth(const RwCamera* camera, float depth) {
    const float n = camera->nearPlane, f = camera->farPlane;
    // An empty, inverted or NaN near/far range gives 0 rather than dividing by zero or by a
    // negative span.
    if (!(f > n))
        return 0.0f;
    // Parallel cameras map depth linearly: the near plane gives 0 and the far plane gives 1.
    if (camera->projectionType == rwPARALLEL)
        return depth * (1.0f / (f - n)) - n / (f - n);
    // Example with n = 1 and f = 101: zScale = -1.01 and zShift = 1.01, so depth 1 gives 0, depth
    // 2 gives 0.505 and depth 101 gives 1.
    const float zScale = -f * n / (f - n), zShift = f / (f - n);
    return (1.0f / depth) * zScale + zShift;
}

} // namespace

void iScrFxInit() {}

void iScrFxBegin() {
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERNEAREST);
    setState(rwRENDERSTATEFOGENABLE, 0);
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATEZWRITEENABLE, 0);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
    setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
}

void iScrFxEnd() {
    setState(rwRENDERSTATEFOGENABLE, 0);
    setState(rwRENDERSTATEZTESTENABLE, 1);
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 0);
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
}

void iScrFxDrawBox(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t a, bool keepDepth) {
    // Corners (x1,y1), (x2,y1), (x1,y2), (x2,y2) form a Z-shaped strip; triangles 0-1-2 and 1-2-3
    // cover the box.
    const float xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&sBox[i], xs[i]);
        RwIm2DVertexSetScreenY(&sBox[i], ys[i]);
        // Flat boxes have no perspective.
        RwIm2DVertexSetRecipCameraZ(&sBox[i], 1.0f);
        RwIm2DVertexSetIntRGBA(&sBox[i], r, g, b, a);
    }
    if (keepDepth) {
        RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, sBox, 4, sBoxIndex, 4);
        return;
    }
    // The box goes at the far screen depth so that later 3-D drawing in front of it passes the
    // depth test.
    const float far = RwIm2DGetFarScreenZ();
    for (RwIm2DVertex& v : sBox)
        RwIm2DVertexSetScreenZ(&v, far);
    // The current depth-write state is read so it can be restored; the initial 1 is what gets
    // restored if the query leaves it untouched.
    RwInt32 zWrite = 1;
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &zWrite);
    // Depth writes are forced on so the box stores its far depth wherever it is drawn.
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, sBox, 4, sBoxIndex, 4);
    setState(rwRENDERSTATEZWRITEENABLE, zWrite);
}

void RenderRect(RwRect* rect, float depth) {
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (rect == nullptr || camera == nullptr)
        return;
    // Depth must be nonzero because the vertices also take 1/depth; DetermineFlareOcclusion passes
    // only z > 0.
    const float z = screenDepth(camera, depth);
    const float left = static_cast<float>(rect->x), top = static_cast<float>(rect->y);
    const float right = static_cast<float>(rect->x + rect->w);
    const float bottom = static_cast<float>(rect->y + rect->h);
    const float xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    RwIm2DVertex v[4] = {};
    for (int i = 0; i < 4; i++) {
        RwIm2DVertexSetScreenX(&v[i], xs[i]);
        RwIm2DVertexSetScreenY(&v[i], ys[i]);
        RwIm2DVertexSetScreenZ(&v[i], z);
        RwIm2DVertexSetRecipCameraZ(&v[i], 1.0f / depth);
        RwIm2DVertexSetIntRGBA(&v[i], 255, 255, 255, 255);
    }
    // The corners are TL, TR, BR, BL; the strip order TR, TL, BR, BL gives triangles TR-TL-BR and
    // TL-BR-BL, which cover the rectangle.
    RwImVertexIndex index[4] = {1, 0, 2, 3};
    RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRISTRIP, v, 4, index, 4);
}

uint8_t DetermineFlareOcclusion(RwCamera* camera, RwTexture*, RwFrame* frame) {
    RwFrame* camFrame = RwCameraGetFrame(camera);
    if (camFrame == nullptr || frame == nullptr)
        return 0;
    RwMatrix inverse, local;
    // The frame's world matrix times the inverse camera matrix gives the flare's position in
    // camera space.
    RwMatrixInvert(&inverse, RwFrameGetLTM(camFrame));
    RwMatrixMultiply(&local, RwFrameGetLTM(frame), &inverse);
    const float x = local.pos.x, y = local.pos.y, z = local.pos.z;
    // Catches flares at or behind the camera, and NaN positions, before the divides by z.
    if (!(z > 0.0f))
        return 0;

    const RwV2d* view = RwCameraGetViewWindow(camera);
    RwVideoMode mode{};
    RwEngineGetVideoModeInfo(&mode, RwEngineGetCurrentVideoMode());
    const float W = static_cast<float>(mode.width), H = static_cast<float>(mode.height);
    const float px = x / z, py = y / z;
    // Example with W = 640 and view->x = 0.5: px = 0 gives sx = 320, px = 0.25 gives 160, and px =
    // -0.5 gives 640.
    const float sx = W * (view->x - px) / (2.0f * view->x);
    const float sy = H * (view->y - py) / (2.0f * view->y);

    // The height is scaled by the view window's aspect against the screen's. A 1.0 × 0.75 view on
    // 640 × 480 gives 64 × 1.333 × 0.75 = 64, which is square.
    const float hf = static_cast<float>(FLARE_SIZE) * (view->x / view->y) * (H / W);
    // Float-to-int conversion of out-of-range or NaN values is undefined, so such values are
    // rejected first.
    if (!(std::fabs(sx) < 1e8f && std::fabs(sy) < 1e8f && std::fabs(hf) < 1e8f))
        return 0;
    int32_t w = FLARE_SIZE;
    int32_t h = static_cast<int32_t>(hf);
    int32_t left = static_cast<int32_t>(sx - static_cast<float>(FLARE_SIZE / 2));
    int32_t top = static_cast<int32_t>(sy - static_cast<float>(h / 2));
    // The area starts as the unclipped 64 × h. Only the vertical-clip branches recompute it, using
    // the clipped width but before h shrinks. Example: left -16, top -10, h 64 gives w 48, area
    // 3072 and h 54.
    int64_t area = static_cast<int64_t>(w) * h;
    const int32_t iw = static_cast<int32_t>(W), ih = static_cast<int32_t>(H);
    if (left + w > iw)
        w = iw - left;
    else if (left < 0) {
        w = left + w;
        left = 0;
    }
    if (top + h > ih) {
        area = static_cast<int64_t>(w) * h;
        h = ih - top;
    } else if (top < 0) {
        area = static_cast<int64_t>(w) * h;
        h = top + h;
        top = 0;
    }
    // Catches rectangles wholly off the screen, where clipping leaves a zero or negative size.
    if (w <= 0 || h <= 0 || area <= 0)
        return 0;

    if (RwCameraBeginUpdateWrapper(camera) == nullptr)
        return 0;
    // The pixel counters are cleared before the rectangle is drawn so they count only its pixels.
    GXClearPixMetric();
    _rwDlTokenSet();
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    // ZERO/ONE blending leaves the colour buffer as it was. Depth writes are off so the test
    // rectangle does not alter depth, and the depth test is on so hidden pixels are not counted.
    setState(rwRENDERSTATESRCBLEND, rwBLENDZERO);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    setState(rwRENDERSTATEZWRITEENABLE, 0);
    setState(rwRENDERSTATEZTESTENABLE, 1);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwRect rect = {left, top, w, h};
    RenderRect(&rect, z);
    // Puts back the world's depth and blending states; vertex alpha stays on.
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    setState(rwRENDERSTATEZTESTENABLE, 1);
    setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
    const RwUInt16 token = _rwDlTokenSet();
    // Busy-waits on the token set after the draw, so the counters read next include the rectangle.
    while (!_rwDlTokenQueryDone(token)) {
    }
    RwUInt32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0, clearIn = 0, copyClocks = 0;
    GXReadPixMetric(&topIn, &topOut, &bottomIn, &bottomOut, &clearIn, &copyClocks);
    RwCameraEndUpdate(camera);
    const int64_t passed = std::max(topIn, bottomOut);
    // Example: area 4096 with 1024 pixels passing gives 255 × 1024 / 4096 = 63. The result is
    // capped at 255 because the counters can exceed the area.
    return static_cast<uint8_t>(std::min<int64_t>(255, 255 * passed / area));
}

void iScrFxLensFlare_Render(RwCamera* camera, iScrFxLensFlare* flare, iScrFxLensFlareDraw draw) {
    if (camera == nullptr || flare == nullptr || gxFlareTexture == nullptr ||
        gxFlareFrame == nullptr)
        return;
    const RwV3d at = {flare->pos.x, flare->pos.y, flare->pos.z};
    // Replaces the frame's translation so it sits exactly at the flare, and the update below makes
    // the move visible to the matrix DetermineFlareOcclusion reads.
    RwFrameTranslate(gxFlareFrame, &at, rwCOMBINEREPLACE);
    RwFrameUpdateObjects(gxFlareFrame);
    // The caller is in camera update on entry; the update is ended here because the occlusion test
    // begins its own.
    RwCameraEndUpdate(camera);
    const uint8_t visibility = DetermineFlareOcclusion(camera, gxFlareTexture, gxFlareFrame);
    // The draw pass runs only for a visible flare, using ONE/ONE additive blending, and then
    // restores alpha blending.
    if (visibility > 0 && RwCameraBeginUpdateWrapper(camera) != nullptr) {
        setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
        setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
        if (draw != nullptr)
            draw(RwTextureGetRaster(gxFlareTexture), gxFlareFrame, visibility, flare->user);
        setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
        setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
        RwCameraEndUpdate(camera);
    }
    // Re-enters camera update in every case, so the caller's update state matches entry; the
    // result is not checked.
    RwCameraBeginUpdateWrapper(camera);
}

void iScrFxCameraCreated(RwCamera*) {
    sMBD.motionBlurAlpha = 144;
    sMBD.motionBlurFrontBuffer = nullptr;
    // Two triangles, 0-1-2 and 0-2-3, index the four blur vertices as a quad; the vertices
    // themselves are not set here.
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
