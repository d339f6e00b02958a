// Helpers for tests that draw through the rendering kit without a console: the kit
// started on a small frame buffer, a camera with its rasters, and pixel access.
#pragma once

#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <array>
#include <cstring>
#include <vector>

namespace qv27test {

// Brings the kit from power-on to started, on an NTSC mode of the given size.
inline bool startKit(uint16_t width = 64, uint16_t height = 64) {
    hostRwReset();
    hostRwSetFaults(0);
    // Static, so the address of mode that config holds, and that of config in params, stay valid
    // after this function returns.
    static GXRenderModeObj mode;
    mode = GXNtsc480IntDf;
    mode.fbWidth = width;
    mode.efbHeight = mode.xfbHeight = height;
    static RwGameCubeDeviceConfig config;
    config = {&mode, 1, 0x20000};
    RwEngineOpenParams params{&config};
    // Init, Open and Start run in that order, and the first one that fails stops the rest and
    // makes the result false.
    return RwEngineInit(nullptr, 1, 0xAE000) && RwEngineOpen(&params) && RwEngineStart();
}

// Owns a camera, its frame and its colour and depth rasters of one size; the destructor frees all
// four.
struct testCamera {
    RwCamera* camera = nullptr;
    RwFrame* frame = nullptr;

    testCamera(int w, int h) {
        camera = RwCameraCreate();
        frame = RwFrameCreate();
        RwCameraSetFrame(camera, frame);
        RwCameraSetRaster(camera, RwRasterCreate(w, h, 0, rwRASTERTYPECAMERA));
        RwCameraSetZRaster(camera, RwRasterCreate(w, h, 0, rwRASTERTYPEZBUFFER));
        RwCameraSetNearClipPlane(camera, 0.5f);
        RwCameraSetFarClipPlane(camera, 50.0f);
    }
    ~testCamera() {
        // Ends the update that a test left open on this camera before its rasters and the camera
        // are destroyed.
        if (RwCameraGetCurrentCamera() == camera)
            RwCameraEndUpdate(camera);
        RwRasterDestroy(RwCameraGetRaster(camera));
        RwRasterDestroy(RwCameraGetZRaster(camera));
        RwCameraDestroy(camera);
        RwFrameDestroy(frame);
    }
    std::array<int, 4> pixel(int x, int y) const {
        const RwRaster* r = RwCameraGetRaster(camera);
        // The colour raster holds 4 bytes per pixel, row by row, with width as the stride: on a
        // 64-wide raster, (2, 1) starts at byte (64 + 2) * 4 = 264.
        const uint8_t* p = r->pixels + (static_cast<size_t>(y) * r->width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    float depth(int x, int y) const {
        const RwRaster* r = RwCameraGetZRaster(camera);
        // The depth raster holds one float per pixel, laid out the same way as the colour raster.
        return reinterpret_cast<const float*>(r->pixels)[static_cast<size_t>(y) * r->width + x];
    }
    std::vector<uint8_t> picture() const {
        const RwRaster* r = RwCameraGetRaster(camera);
        // Copies all width * height * 4 colour bytes, in the layout that pixel reads.
        return std::vector<uint8_t>(r->pixels,
                                    r->pixels + static_cast<size_t>(r->width) * r->height * 4);
    }
};

inline RwIm2DVertex im2d(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                         float u = 0.0f, float v = 0.0f, float rhw = 1.0f) {
    RwIm2DVertex vert{};
    RwIm2DVertexSetScreenX(&vert, x);
    RwIm2DVertexSetScreenY(&vert, y);
    RwIm2DVertexSetScreenZ(&vert, z);
    RwIm2DVertexSetRecipCameraZ(&vert, rhw);
    RwIm2DVertexSetIntRGBA(&vert, r, g, b, a);
    // U and V also take rhw, the same value set as the reciprocal camera Z.
    RwIm2DVertexSetU(&vert, u, rhw);
    RwIm2DVertexSetV(&vert, v, rhw);
    return vert;
}

inline void setState(RwRenderState s, int v) {
    RwRenderStateSet(s, rwIntState(v));
}

} // namespace qv27test
