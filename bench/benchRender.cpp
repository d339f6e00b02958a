// The software renderer's speed, by CPU time: small lit textured triangles of a model
// through the kit's atomic drawing, the pixels drawn checked against the model's area
// (aim: at least 8 million a second on one core), quad
// fills of the frame as the game draws them (screen-aligned, turned and in perspective;
// bilinear, blended and alpha-compared, and beside each the point-sampled opaque case; aim:
// at least 300 million pixels a second on one core), a headless
// frame's clear and show of the 512 x 480 frame buffer, and 10,000 small textured sprite
// particles a frame through the particle drawing's batches (aim: a quarter of the video
// frame or less).
#include "benchMain.h"
#include "benchScenes.h"

#include "core/math/xMath3.h"
#include "core/model/xLightKit.h"
#include "core/particle/xPar.h"
#include "core/render/xRenderBuffer.h"
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRpRender.h"
#include "host/gfx/hostRpWorld.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwEngine.h"
#include "host/gfx/hostRwIm2D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/os/hostOS.h"
#include "platform/model/iModel.h"
#include "platform/render/iParMgr.h"
#include "tools/lib/mdlWriter.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kWidth = kBenchWidth;
constexpr int kHeight = kBenchHeight;

// The kit started on a 512 x 480 frame, a camera with its rasters in a world, and a
// texture of 64 x 64 texels.
using renderRig = benchKit;

renderRig& rig() {
    return benchTheKit();
}

// A grid of n x n cells, two triangles each, facing the camera: at 2 units, 4 units wide,
// so that 100 x 100 cells give triangles of about 5 pixels.
mdlClump grid(int n) {
    mdlClump c = mdlBox({0, 0, 0}, {1, 1, 1}, {255, 255, 255, 255}, "wood");
    mdlGeometry& g = c.geometries[0];
    g.positions.clear();
    g.normals.clear();
    g.uvs.clear();
    g.prelit.clear();
    g.triangles.clear();
    g.modulate = true;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++) {
            const float fx = -2.0f + 4.0f * x / n, fy = -2.0f + 4.0f * y / n;
            g.positions.push_back({fx, fy, 0.0f});
            g.normals.push_back({0.0f, 0.0f, -1.0f});
            g.uvs.push_back({static_cast<float>(x) / 8, static_cast<float>(y) / 8});
        }
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const uint16_t i = static_cast<uint16_t>(y * (n + 1) + x);
            const uint16_t r = static_cast<uint16_t>(i + 1), d = static_cast<uint16_t>(i + n + 1);
            g.triangles.push_back({{i, d, r}, 0});
            g.triangles.push_back({{r, d, static_cast<uint16_t>(d + 1)}, 0});
        }
    return c;
}

// The CPU time the calling thread has used, in seconds.
double callingThreadSeconds();

RwTexture* readWood(const char*, const char*) {
    return RwTextureAddRef(rig().texture);
}

void BM_SmallLitTexturedTriangles(benchmark::State& state) {
    renderRig& r = rig();
    // Opaque, from the renderer's first states: a benchmark run before may have left a blend.
    hostRenderResetStates();
    RwTextureSetReadCallBack(readWood);
    const int n = 100;
    std::vector<uint8_t> file = mdlWriteClump(grid(n));
    RpAtomic* atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    RwMatrix mats[1] = {};
    mats[0].right.x = mats[0].up.y = mats[0].at.z = 1.0f;
    mats[0].pos.z = 2.2f;
    RwCameraBeginUpdate(r.camera);
    // The pixels one drawing writes, found from the depth buffer, against the grid's area
    // on the screen (4 units square at 2.2 units through a view window of 1: 4 / 4.4 of the
    // frame's width and height), so a path that draws less cannot look faster.
    RwCameraClear(r.camera, nullptr, rwCAMERACLEARZ);
    iModelRender(atomic, mats);
    const float* z = reinterpret_cast<const float*>(RwCameraGetZRaster(r.camera)->pixels);
    int64_t drawn = 0;
    for (int i = 0; i < kWidth * kHeight; i++)
        drawn += z[i] != 1.0f;
    const double area = (kWidth * 4.0 / 4.4) * (kHeight * 4.0 / 4.4);
    if (std::fabs(static_cast<double>(drawn) - area) > area * 0.01) {
        RwCameraEndUpdate(r.camera);
        iModelUnload(atomic);
        RwTextureSetReadCallBack(nullptr);
        state.SkipWithError("the grid did not cover its area");
        return;
    }
    int64_t triangles = 0;
    const double t0 = callingThreadSeconds();
    for (auto _ : state) {
        RwCameraClear(r.camera, nullptr, rwCAMERACLEARZ);
        iModelRender(atomic, mats);
        triangles += 2 * n * n;
    }
    RwCameraEndUpdate(r.camera);
    iModelUnload(atomic);
    RwTextureSetReadCallBack(nullptr);
    const double seconds = callingThreadSeconds() - t0;
    benchReport(state, "small lit textured triangles (one core)", "Mtriangles/s",
                static_cast<double>(triangles) / seconds / 1e6, 8.0, 1.0, true,
                "BM_SmallLitTexturedTriangles: CPU time of the thread, mean of the library's "
                "iterations (0.5 s or more)");
}
BENCHMARK(BM_SmallLitTexturedTriangles)->Unit(benchmark::kMillisecond);

double callingThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A 64 x 64 texture whose alpha runs from 96 to 255, for the blended fills.
RwRaster* translucentTexture() {
    static RwRaster* r = nullptr;
    if (r)
        return r;
    r = RwRasterCreate(64, 64, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 64 * 64; i++) {
        p[i * 4 + 0] = static_cast<uint8_t>(i * 7);
        p[i * 4 + 1] = static_cast<uint8_t>(i / 64 * 3);
        p[i * 4 + 2] = 90;
        p[i * 4 + 3] = static_cast<uint8_t>(96 + (i * 13) % 160);
    }
    RwRasterUnlock(r);
    return r;
}

enum fillShape { FILL_ALIGNED, FILL_ROTATED, FILL_PERSPECTIVE };

// The fill's quad, as the game hands the kit its 2D and projected 3D drawing: the screen-
// aligned full frame; a 330-pixel square turned by 0.5 rad about the frame's centre; the
// full frame with perspective, 1/w falling from 1 at the bottom-left corner to 0.25 at the
// top-right (a floor seen turned), each corner's texel coordinates over eight repeats.
void fillQuad(fillShape shape, RwIm2DVertex quad[4]) {
    float xs[4] = {0, kWidth, kWidth, 0}, ys[4] = {0, 0, kHeight, kHeight};
    const float us[4] = {0, 8, 8, 0}, vs[4] = {0, 0, 8, 8};
    if (shape == FILL_ROTATED) {
        const float c = std::cos(0.5f), s = std::sin(0.5f), h = 165.0f;
        const float dx[4] = {-h, h, h, -h}, dy[4] = {-h, -h, h, h};
        for (int i = 0; i < 4; i++) {
            xs[i] = kWidth / 2.0f + dx[i] * c - dy[i] * s;
            ys[i] = kHeight / 2.0f + dx[i] * s + dy[i] * c;
        }
    }
    for (int i = 0; i < 4; i++) {
        RwIm2DVertex& v = quad[i];
        v = {};
        float q = 1.0f;
        if (shape == FILL_PERSPECTIVE)
            q = 1.0f - 0.375f * (xs[i] / kWidth) - 0.375f * (1.0f - ys[i] / kHeight);
        RwIm2DVertexSetScreenX(&v, xs[i]);
        RwIm2DVertexSetScreenY(&v, ys[i]);
        RwIm2DVertexSetScreenZ(&v, 0.5f);
        RwIm2DVertexSetRecipCameraZ(&v, shape == FILL_PERSPECTIVE ? q : 0.0f);
        RwIm2DVertexSetIntRGBA(&v, 255, 255, 255, 255);
        RwIm2DVertexSetU(&v, us[i], q);
        RwIm2DVertexSetV(&v, vs[i], q);
    }
}

// Fill rate in millions of pixels a second of CPU time, for one quad shape, bilinear with
// alpha blend and the alpha compare (blended) or point-sampled and opaque. The pixels
// counted are those the drawing really writes (found from the depth buffer after one
// drawing), checked against the quad's area, so a path that draws fewer pixels cannot
// look faster.
void BM_Fill(benchmark::State& state) {
    renderRig& r = rig();
    const fillShape shape = static_cast<fillShape>(state.range(0));
    const bool blended = state.range(1) != 0;
    RwCameraBeginUpdate(r.camera);
    hostRenderResetStates();
    hostRenderSetTarget(RwCameraGetRaster(r.camera), RwCameraGetZRaster(r.camera), 0.0f, 1.0f);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER,
                     blended ? translucentTexture() : r.texture->raster);
    RwRenderStateSet(rwRENDERSTATETEXTUREFILTER,
                     rwIntState(blended ? rwFILTERLINEAR : rwFILTERNEAREST));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(blended ? rwBLENDSRCALPHA : rwBLENDONE));
    RwRenderStateSet(rwRENDERSTATEDESTBLEND,
                     rwIntState(blended ? rwBLENDINVSRCALPHA : rwBLENDZERO));
    RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTION,
                     rwIntState(blended ? rwALPHATESTFUNCTIONGREATER : rwALPHATESTFUNCTIONALWAYS));
    RwRenderStateSet(rwRENDERSTATEALPHATESTFUNCTIONREF, rwIntState(blended ? 32 : 0));
    RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(1));
    RwIm2DVertex quad[4];
    fillQuad(shape, quad);

    // The pixels one drawing writes.
    RwRGBA grey{40, 40, 40, 255};
    RwCameraClear(r.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad, 4);
    const float* z = reinterpret_cast<const float*>(RwCameraGetZRaster(r.camera)->pixels);
    int64_t drawn = 0;
    for (int i = 0; i < kWidth * kHeight; i++)
        drawn += z[i] != 1.0f;
    const double area = shape == FILL_ROTATED ? 330.0 * 330.0 : double(kWidth) * kHeight;
    if (std::fabs(static_cast<double>(drawn) - area) > area * 0.01) {
        RwCameraEndUpdate(r.camera);
        hostRenderResetStates();
        state.SkipWithError("the quad did not cover its area");
        return;
    }

    int64_t pixels = 0;
    const double t0 = callingThreadSeconds();
    for (auto _ : state) {
        RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad, 4);
        pixels += drawn;
    }
    const double seconds = callingThreadSeconds() - t0;
    RwCameraEndUpdate(r.camera);
    hostRenderResetStates();
    static const char* const shapes[] = {"screen-aligned", "rotated", "perspective"};
    char what[128];
    std::snprintf(what, sizeof what, "%s quad fill, %s (one core)", shapes[shape],
                  blended ? "bilinear, blended, alpha compare" : "point-sampled, opaque");
    benchReport(
        state, what, "Mpixels/s", static_cast<double>(pixels) / seconds / 1e6, 300.0, 1.0, true,
        "BM_Fill: CPU time of the thread, mean of the library's iterations (0.5 s or more)");
}
BENCHMARK(BM_Fill)
    ->ArgNames({"shape", "blended"})
    ->ArgsProduct({{FILL_ALIGNED, FILL_ROTATED, FILL_PERSPECTIVE}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_SpriteParticles(benchmark::State& state) {
    renderRig& r = rig();
    xRenderBufferInit();
    static RwTexture* texture = nullptr;
    texture = r.texture;
    iParMgrSetHooks({&gRenderBuffer, [](void*) { return texture; },
                     [](xMat3x3* o, float y, float p, float ro) { xMat3x3Euler(o, y, p, ro); }});
    // A 100 x 100 sheet of particles a few pixels wide, 4 units ahead of the camera.
    constexpr int n = 100;
    std::vector<xPar> pars(n * n);
    for (int i = 0; i < n * n; i++) {
        xPar& p = pars[i];
        p.next = i + 1 < n * n ? &pars[i + 1] : nullptr;
        p.pos = {-1.5f + 3.0f * (i % n) / n, -1.5f + 3.0f * (i / n) / n, 4.0f};
        p.size = 0.02f;
        p.color[0] = p.color[1] = p.color[2] = p.color[3] = 255;
    }
    xParGroup group{};
    group.first = pars.data();
    RwFrameSetIdentity(r.frame);
    RwCameraBeginUpdate(r.camera);
    int64_t frames = 0;
    // By the CPU time of this thread, which draws them (one drawing thread): on a shared
    // machine the wall time also counts the time the thread waited for a core.
    const double t0 = callingThreadSeconds();
    for (auto _ : state) {
        RwCameraClear(r.camera, nullptr, rwCAMERACLEARZ);
        iParMgrRenderParSys_Sprite(nullptr, &group);
        frames++;
    }
    RwCameraEndUpdate(r.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    const double ms = (callingThreadSeconds() - t0) * 1000.0;
    benchReport(state, "10,000 sprite particles a frame", "ms", ms / static_cast<double>(frames),
                kVideoFrameMs, 0.25, false,
                "BM_SpriteParticles: CPU time of the thread, mean of the library's iterations "
                "(0.5 s or more)");
}
BENCHMARK(BM_SpriteParticles)->Unit(benchmark::kMillisecond);

void BM_ClearFrame(benchmark::State& state) {
    renderRig& r = rig();
    RwRGBA c{10, 20, 30, 255};
    for (auto _ : state)
        RwCameraClear(r.camera, &c, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
}
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMicrosecond);

} // namespace
