#include "host/gfx/hostRwCamera.h"

#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderFullQuad.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "host/video/hostVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

RwCamera* sCurrent = nullptr;
OSThread* sUpdateThread = nullptr;
uint32_t sLastShow = 0;
bool sShownOnce = false;
int sNextXfb = 0;

// The depth of the drawing buffer a camera texture's camera draws through on the console:
// such a camera has no depth raster of its own, so it borrows this one.
std::vector<float> sTextureDepthPixels;
RwRaster sTextureDepth = {};

RwRaster* depthFor(RwCamera* camera) {
    if (camera->zBuffer)
        return camera->zBuffer;
    const RwRaster* fb = camera->frameBuffer;
    if (!fb || fb->cType != rwRASTERTYPECAMERATEXTURE || !fb->pixels)
        return nullptr;
    const size_t n = static_cast<size_t>(fb->width) * fb->height;
    if (sTextureDepth.width != fb->width || sTextureDepth.height != fb->height ||
        sTextureDepthPixels.size() != n) {
        sTextureDepthPixels.assign(n, 1.0f);
        sTextureDepth = RwRaster{};
        sTextureDepth.width = fb->width;
        sTextureDepth.height = fb->height;
        sTextureDepth.depth = 32;
        sTextureDepth.stride = fb->width * 4;
        sTextureDepth.cType = rwRASTERTYPEZBUFFER;
        sTextureDepth.pixels = reinterpret_cast<RwUInt8*>(sTextureDepthPixels.data());
    }
    return &sTextureDepth;
}

void requireBaton(const char* caller) {
    if (!hostBatonHeld())
        OSPanic(__FILE__, __LINE__, "%s: the rendering kit used without the CPU baton", caller);
}

// Copies the camera's picture into an external frame buffer; the screen has no alpha.
// n words of four bytes from `word`: the first written, then copied along in doubling runs
// up to 4 KB, then 4 KB at a time from the start, which stays in the nearest cache (in the
// sanitizer build one check a run, not a word). A word of four equal bytes is a plain fill.
void fillWords(uint8_t* to, size_t n, const void* word) {
    if (n == 0)
        return;
    uint8_t bytes[4];
    std::memcpy(bytes, word, 4);
    if (bytes[0] == bytes[1] && bytes[0] == bytes[2] && bytes[0] == bytes[3]) {
        std::memset(to, bytes[0], n * 4);
        return;
    }
    constexpr size_t MAX_RUN = 1024; // words
    std::memcpy(to, bytes, 4);
    size_t done = 1;
    while (done < n) {
        const size_t run = std::min(std::min(done, MAX_RUN), n - done);
        std::memcpy(to + done * 4, to, run * 4);
        done += run;
    }
}

void copyToXfb(const RwRaster* src, VIFrameBuffer* xfb) {
    hostRenderFlush();
    const uint32_t w = std::min<uint32_t>(xfb->width, static_cast<uint32_t>(src->width));
    const uint32_t h = std::min<uint32_t>(xfb->height, static_cast<uint32_t>(src->height));
    // Whole pixels as words: the picture's colour with alpha forced opaque, black beyond it.
    constexpr uint32_t OPAQUE = 0xFF000000u; // alpha is the fourth byte, the top of a word
    for (uint32_t y = 0; y < xfb->height; y++) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(xfb->pixels + static_cast<size_t>(y) * xfb->width * 4);
        uint32_t x = 0;
        if (y < h && src->pixels) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(
                src->pixels + static_cast<size_t>(y) * src->width * 4);
#if defined(__SSE2__)
            // Four pixels a step (and in the sanitizer build one check a step, not a pixel).
            const __m128i opaque = _mm_set1_epi32(static_cast<int>(OPAQUE));
            for (; x + 4 <= w; x += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                                 _mm_or_si128(_mm_loadu_si128(
                                                  reinterpret_cast<const __m128i*>(in + x)),
                                              opaque));
#endif
            for (; x < w; x++)
                row[x] = in[x] | OPAQUE;
        }
        if (x < xfb->width)
            fillWords(reinterpret_cast<uint8_t*>(row + x), xfb->width - x, &OPAQUE);
    }
}

} // namespace

RwCamera* RwCameraCreate() {
    RwCamera* c = static_cast<RwCamera*>(RwMalloc(sizeof(RwCamera), 0));
    if (!c)
        return nullptr;
    *c = RwCamera{};
    c->object.type = rwCAMERA;
    c->projectionType = rwPERSPECTIVE;
    c->viewWindow = {1.0f, 1.0f};
    c->nearPlane = 0.05f;
    c->farPlane = 10.0f;
    c->fogPlane = 5.0f;
    RwMatrixSetIdentity(&c->viewMatrix);
    return c;
}

RwBool RwCameraDestroy(RwCamera* camera) {
    if (!camera)
        return 0;
    if (sCurrent == camera) {
        sCurrent = nullptr;
        hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
    }
    if (camera->world)
        RpWorldRemoveCamera(camera->world, camera);
    hostRwObjectSetFrame(&camera->object, nullptr);
    RwFree(camera);
    return 1;
}

RwCamera* RwCameraSetFrame(RwCamera* camera, RwFrame* frame) {
    hostRwObjectSetFrame(&camera->object, frame);
    return camera;
}
RwFrame* RwCameraGetFrame(const RwCamera* camera) {
    return camera->object.frame;
}
RwCamera* RwCameraSetRaster(RwCamera* camera, RwRaster* raster) {
    camera->frameBuffer = raster;
    return camera;
}
RwRaster* RwCameraGetRaster(const RwCamera* camera) {
    return camera->frameBuffer;
}
RwCamera* RwCameraSetZRaster(RwCamera* camera, RwRaster* raster) {
    camera->zBuffer = raster;
    return camera;
}
RwRaster* RwCameraGetZRaster(const RwCamera* camera) {
    return camera->zBuffer;
}
RwCamera* RwCameraSetViewWindow(RwCamera* camera, const RwV2d* viewWindow) {
    camera->viewWindow = *viewWindow;
    return camera;
}
const RwV2d* RwCameraGetViewWindow(const RwCamera* camera) {
    return &camera->viewWindow;
}
RwCamera* RwCameraSetViewOffset(RwCamera* camera, const RwV2d* offset) {
    camera->viewOffset = *offset;
    return camera;
}
RwCamera* RwCameraSetNearClipPlane(RwCamera* camera, RwReal nearClip) {
    camera->nearPlane = nearClip;
    return camera;
}
RwReal RwCameraGetNearClipPlane(const RwCamera* camera) {
    return camera->nearPlane;
}
RwCamera* RwCameraSetFarClipPlane(RwCamera* camera, RwReal farClip) {
    camera->farPlane = farClip;
    // A camera in update takes the new distance for the draws that follow, as the fog
    // settings change it between begin and end.
    if (camera == sCurrent) {
        hostRwCameraUpdateFrustum(camera);
        hostRenderSetTarget(camera->frameBuffer, depthFor(camera), camera->fogPlane,
                            camera->farPlane);
    }
    return camera;
}
RwReal RwCameraGetFarClipPlane(const RwCamera* camera) {
    return camera->farPlane;
}
RwCamera* RwCameraSetFogDistance(RwCamera* camera, RwReal fogDistance) {
    camera->fogPlane = fogDistance;
    if (camera == sCurrent)
        hostRenderSetTarget(camera->frameBuffer, depthFor(camera), camera->fogPlane,
                            camera->farPlane);
    return camera;
}
RwReal RwCameraGetFogDistance(const RwCamera* camera) {
    return camera->fogPlane;
}
RwCamera* RwCameraSetProjection(RwCamera* camera, RwCameraProjection projection) {
    camera->projectionType = projection;
    return camera;
}
RwCameraProjection RwCameraGetProjection(const RwCamera* camera) {
    return camera->projectionType;
}

RwMatrix* RwCameraGetViewMatrix(RwCamera* camera) {
    return &camera->viewMatrix;
}

void RwGameCubeCameraTextureFlush(RwRaster* raster, RwBool) {
    if (raster && raster->cType == rwRASTERTYPECAMERATEXTURE && raster->pixels) {
        RwRasterLock(raster, 0, rwRASTERLOCKREAD);
        RwRasterUnlock(raster);
    }
}

RwCamera* RwCameraClear(RwCamera* camera, const RwRGBA* colour, RwInt32 clearMode) {
    requireBaton("RwCameraClear");
    if (!camera)
        return nullptr;
    RwRaster* fb = camera->frameBuffer;
    const RwRGBA c = colour ? *colour : RwRGBA{0, 0, 0, 0};
    // The target's own clear is recorded for the drawing threads, each clearing its band
    // before it draws there, where it can be.
    if (fb && fb == hostRenderGetTarget()) {
        RwRaster* zb = depthFor(camera);
        const bool image = (clearMode & rwCAMERACLEARIMAGE) != 0;
        const bool depth =
            (clearMode & rwCAMERACLEARZ) && zb && zb->pixels && zb->cType == rwRASTERTYPEZBUFFER;
        if ((image || depth) && hostRenderClearLater(image ? &c : nullptr, depth ? zb : nullptr))
            return camera;
    }
    hostRenderFlush();
    if ((clearMode & rwCAMERACLEARIMAGE) && fb && fb->pixels && fb->cType != rwRASTERTYPEZBUFFER) {
        fillWords(fb->pixels, static_cast<size_t>(fb->width) * fb->height, &c);
    }
    RwRaster* zb = depthFor(camera);
    if ((clearMode & rwCAMERACLEARZ) && zb && zb->pixels && zb->cType == rwRASTERTYPEZBUFFER) {
        const float far = 1.0f;
        fillWords(zb->pixels, static_cast<size_t>(zb->width) * zb->height, &far);
    }
    return camera;
}

RwCamera* RwCameraBeginUpdate(RwCamera* camera) {
    requireBaton("RwCameraBeginUpdate");
    if (!camera || sCurrent)
        return nullptr;
    if (RwFrame* frame = camera->object.frame)
        RwMatrixInvert(&camera->viewMatrix, RwFrameGetLTM(frame));
    else
        RwMatrixSetIdentity(&camera->viewMatrix);
    hostRwCameraUpdateFrustum(camera);
    sCurrent = camera;
    sUpdateThread = OSGetCurrentThread();
    hostRenderSetTarget(camera->frameBuffer, depthFor(camera), camera->fogPlane, camera->farPlane);
    return camera;
}

RwCamera* RwCameraEndUpdate(RwCamera* camera) {
    requireBaton("RwCameraEndUpdate");
    if (!camera || sCurrent != camera)
        return nullptr;
    sCurrent = nullptr;
    sUpdateThread = nullptr;
    hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
    return camera;
}

void hostRwCameraUpdateFrustum(RwCamera* camera) {
    RwMatrix ltm;
    if (camera->object.frame)
        ltm = *RwFrameGetLTM(camera->object.frame);
    else
        RwMatrixSetIdentity(&ltm);
    const RwReal wx = camera->viewWindow.x, wy = camera->viewWindow.y;
    RwPlane local[6];
    local[0] = {{0.0f, 0.0f, -1.0f}, -camera->nearPlane};
    local[1] = {{0.0f, 0.0f, 1.0f}, camera->farPlane};
    if (camera->projectionType == rwPARALLEL) {
        local[2] = {{1.0f, 0.0f, 0.0f}, wx};
        local[3] = {{-1.0f, 0.0f, 0.0f}, wx};
        local[4] = {{0.0f, 1.0f, 0.0f}, wy};
        local[5] = {{0.0f, -1.0f, 0.0f}, wy};
    } else {
        const RwReal nx = 1.0f / std::sqrt(1.0f + wx * wx), ny = 1.0f / std::sqrt(1.0f + wy * wy);
        local[2] = {{nx, 0.0f, -wx * nx}, 0.0f};
        local[3] = {{-nx, 0.0f, -wx * nx}, 0.0f};
        local[4] = {{0.0f, ny, -wy * ny}, 0.0f};
        local[5] = {{0.0f, -ny, -wy * ny}, 0.0f};
    }
    for (int i = 0; i < 6; i++) {
        const RwV3d& n = local[i].normal;
        RwPlane& out = camera->frustumPlanes[i];
        out.normal = {n.x * ltm.right.x + n.y * ltm.up.x + n.z * ltm.at.x,
                      n.x * ltm.right.y + n.y * ltm.up.y + n.z * ltm.at.y,
                      n.x * ltm.right.z + n.y * ltm.up.z + n.z * ltm.at.z};
        out.distance = local[i].distance + out.normal.x * ltm.pos.x + out.normal.y * ltm.pos.y +
                       out.normal.z * ltm.pos.z;
    }
}

RwCamera* RwCameraGetCurrentCamera() {
    return sCurrent;
}

RwCamera* RwCameraShowRaster(RwCamera* camera, void*, RwUInt32) {
    requireBaton("RwCameraShowRaster");
    if (!camera) {
        // Nothing to show, but the frame still takes its retrace: a loop that shows each
        // frame must never spin without the console's time moving on.
        VIWaitForRetrace();
        return nullptr;
    }
    // The picture is taken first: once this thread waits, another one may destroy the
    // camera.
    VIFrameBuffer* xfb = nullptr;
    if (RwEngineGetStatus() == rwENGINESTATUSSTARTED && camera->frameBuffer) {
        VIFrameBuffer* both[2];
        RwGameCubeGetXFBs(&both[0], &both[1]);
        xfb = both[sNextXfb];
        copyToXfb(camera->frameBuffer, xfb);
        sNextXfb ^= 1;
        // The console's copy to the display clears the drawing buffer as it goes, so every
        // frame starts from black whether or not its code clears the camera.
        const RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        hostRenderQuadFrameShown();
    }
    // Pace: hold the picture back until the minimum retrace count since the last show
    // is one retrace away; the flip then happens at that retrace.
    RwUInt32 minCount = RwGameCubeGetMinRetraceCount();
    if (minCount < 1)
        minCount = 1;
    while (sShownOnce && VIGetRetraceCount() + 1 < sLastShow + minCount)
        VIWaitForRetrace();
    if (xfb) {
        VISetNextFrameBuffer(xfb);
        VIFlush();
    }
    VIWaitForRetrace();
    sLastShow = VIGetRetraceCount();
    sShownOnce = true;
    return camera;
}

RwFrustumTestResult RwCameraFrustumTestSphere(RwCamera* camera, const RwSphere* sphere) {
    RwMatrix identity;
    const RwMatrix* view = &identity;
    if (camera->object.frame) {
        // Culling asks many times a frame with the camera standing still. The inverse is
        // a function of the frame matrix's bits alone, so the one kept for the same bits
        // is exactly the one worked out again, whichever camera asks.
        thread_local RwMatrix keptLtm, keptView;
        thread_local bool kept = false;
        const RwMatrix* ltm = RwFrameGetLTM(camera->object.frame);
        if (!kept || std::memcmp(&keptLtm, ltm, sizeof(RwMatrix)) != 0) {
            keptLtm = *ltm;
            RwMatrixInvert(&keptView, ltm);
            kept = true;
        }
        view = &keptView;
    } else {
        RwMatrixSetIdentity(&identity);
    }
    RwV3d c;
    RwV3dTransformPoints(&c, &sphere->center, 1, view);
    const RwReal r = sphere->radius;
    const RwReal wx = camera->viewWindow.x, wy = camera->viewWindow.y;
    RwReal d[6];
    d[0] = c.z - camera->nearPlane;
    d[1] = camera->farPlane - c.z;
    if (camera->projectionType == rwPARALLEL) {
        d[2] = wx - c.x;
        d[3] = wx + c.x;
        d[4] = wy - c.y;
        d[5] = wy + c.y;
    } else {
        RwReal nx = std::sqrt(1.0f + wx * wx), ny = std::sqrt(1.0f + wy * wy);
        d[2] = (c.z * wx - c.x) / nx;
        d[3] = (c.z * wx + c.x) / nx;
        d[4] = (c.z * wy - c.y) / ny;
        d[5] = (c.z * wy + c.y) / ny;
    }
    RwFrustumTestResult result = rwSPHEREINSIDE;
    for (RwReal di : d) {
        if (di < -r)
            return rwSPHEREOUTSIDE;
        if (di < r)
            result = rwSPHEREBOUNDARY;
    }
    return result;
}

RwCamera* hostRwDrawingCamera(const char* caller) {
    requireBaton(caller);
    if (sCurrent && sUpdateThread != OSGetCurrentThread())
        OSPanic(__FILE__, __LINE__, "%s: drawing into a camera another thread is updating", caller);
    return sCurrent;
}

void hostRwCameraReset() {
    sCurrent = nullptr;
    sUpdateThread = nullptr;
    sLastShow = 0;
    sShownOnce = false;
    sNextXfb = 0;
    hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
}
