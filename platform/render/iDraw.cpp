/*
 * Per-frame drawing helpers: a 32-byte-aligned bump allocator over the external frame buffer that
 * is not on screen, write-mask tracking that switches the graphics library's alpha and colour
 * updates, video-origin shifting, and a pipeline whose render callback copies iFXanimUV into each
 * atomic's draw setup. iXFBreset must run before iXFBalloc, and all allocator state lives in xfb.
 */
#include "platform/render/iDraw.h"

#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwRenderState.h"
#include "host/video/hostVideo.h"
#include "platform/system/iSystem.h"

#include <algorithm>

uint32_t lastSetFBMSK = 0;
iFXanimUVValues iFXanimUV = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};

namespace {

struct xfbScratch {
    uintptr_t base;
    uintptr_t current;
    uintptr_t end;
};
xfbScratch xfb = {};

// Reads iFXanimUV at every draw, so changes to it take effect without rebuilding the pipeline.
void uvRenderCallback(RpAtomic* atomic, hostAtomicDrawSetup* setup) {
    setup->uvTransform = true;
    setup->uv[0][0] = iFXanimUV.rotMat0[0];
    setup->uv[0][1] = iFXanimUV.rotMat0[1];
    setup->uv[0][2] = iFXanimUV.trans[0];
    setup->uv[0][3] = iFXanimUV.scale[0];
    setup->uv[1][0] = iFXanimUV.rotMat1[0];
    setup->uv[1][1] = iFXanimUV.rotMat1[1];
    setup->uv[1][2] = iFXanimUV.trans[1];
    setup->uv[1][3] = iFXanimUV.scale[1];
    hostRpAtomicDraw(atomic, setup);
}

} // namespace

void iDrawBegin() {}
void iDrawEnd() {}

void iDrawSetDisplayOffset(float x, float y) {
    if (gVidMode != 1)
        return;
    GXRenderModeObj* mode = RwGameCubeGetRenderMode();
    // With x and y at 0 the origin is (40, 23); VIConfigure applies the changed render mode.
    const float ox = std::clamp(40.0f + x * static_cast<float>(FB_XRES), 0.0f, 80.0f);
    const float oy = std::clamp(23.0f + y * static_cast<float>(FB_YRES), 0.0f, 551.0f);
    mode->viXOrigin = static_cast<uint16_t>(ox);
    mode->viYOrigin = static_cast<uint16_t>(oy);
    VIConfigure(mode);
}

void iDrawSetFBMSK(uint32_t bits, uint32_t mask, bool) {
    // Only bits selected by mask change. For example, bits 0xFF000000 with mask 0xFF000000 set the
    // top byte to 0xFF, which turns alpha writes off and leaves colour writes alone.
    lastSetFBMSK = (bits & mask) | (lastSetFBMSK & ~mask);
    if (mask & 0xFF000000u) {
        const uint32_t top = lastSetFBMSK >> 24;
        if (top == 0x00)
            GXSetAlphaUpdate(1);
        else if (top == 0xFF)
            GXSetAlphaUpdate(0);
    }
    if (mask & 0x00FFFFFFu)
        GXSetColorUpdate((lastSetFBMSK & 0x00FFFFFFu) == 0);
}

void iXFBreset() {
    VIFrameBuffer* disp = nullptr;
    VIFrameBuffer* copy = nullptr;
    RwGameCubeGetXFBs(&disp, &copy);
    // The one not on the screen: the video shows a buffer again at retraces without a new
    // frame, so scratch use must never touch it.
    if (hostVideoShownFrameBuffer() == copy)
        copy = disp;
    // Without a buffer, xfb is zeroed, and the zero base makes every iXFBalloc call report
    // exhaustion.
    if (copy == nullptr || copy->pixels == nullptr) {
        xfb = {};
        return;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(copy->pixels);
    // The base rounds up to 32 bytes, while the end stays at the unaligned start plus two bytes
    // per pixel.
    xfb.base = (start + 31) & ~uintptr_t(31);
    xfb.current = xfb.base;
    xfb.end = start + static_cast<uintptr_t>(FB_XRES) * FB_YRES * 2;
}

void* iXFBalloc(uint32_t size) {
    // Sizes round up to 32 (40 becomes 64); size 0 returns the current address without advancing.
    const uintptr_t next = xfb.current + ((static_cast<uintptr_t>(size) + 31) & ~uintptr_t(31));
    if (xfb.base == 0 || next > xfb.end)
        return reinterpret_cast<void*>(IXFB_EXHAUSTED);
    void* out = reinterpret_cast<void*>(xfb.current);
    xfb.current = next;
    return out;
}

RxPipeline* iFXanimUVCreatePipe() {
    RxPipeline* pipe = RxPipelineCreate();
    if (pipe == nullptr)
        return nullptr;
    // A failed lock destroys the pipe, so no half-made pipeline is returned.
    if (RxPipelineLock(pipe) == nullptr) {
        RxPipelineDestroy(pipe);
        return nullptr;
    }
    RxPipelineUnlock(pipe);
    hostRxPipelineSetRenderCallBack(pipe, uvRenderCallback);
    return pipe;
}
