// Drawing on several threads gives the picture of one thread, byte for byte: a randomised
// drawing under changing states, with frame-buffer copies, pixel counters, lines, a texture
// object that goes out of scope and states changed before the recorded triangles are drawn,
// on 1, 2, 3 and 8 threads; and long records that the threads draw while they grow. Threads
// with nothing to draw sleep.
#include "host/gfx/hostRenderTiles.h"
#include "host/gfx/hostRwRaster.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace qv27test;

namespace {

struct lcg {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    float in(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() % 65536) / 65535.0f;
    }
};

RwRaster* noiseTexture(int w, int h, uint32_t seed) {
    RwRaster* r = RwRasterCreate(w, h, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    lcg rnd{seed};
    for (int i = 0; i < w * h * 4; i++)
        p[i] = static_cast<uint8_t>(rnd.next());
    for (int i = 0; i < w * h; i++)
        if (rnd.pick(3) == 0)
            p[i * 4 + 3] = rnd.pick(2) ? 255 : 0;
    RwRasterUnlock(r);
    return r;
}

// Sets random render states.
void randomStates(lcg& rnd, RwRaster* const textures[3]) {
    hostRenderStates& s = hostRenderGetStates();
    s.textureRaster = rnd.pick(5) ? textures[rnd.pick(3)] : nullptr;
    s.filter = rnd.pick(2) ? rwFILTERLINEAR : rwFILTERNEAREST;
    const RwInt32 modes[] = {rwTEXTUREADDRESSWRAP, rwTEXTUREADDRESSCLAMP, rwTEXTUREADDRESSMIRROR,
                             rwTEXTUREADDRESSBORDER};
    s.addressU = rnd.pick(3) ? modes[0] : modes[rnd.pick(4)];
    s.addressV = rnd.pick(3) ? modes[0] : modes[rnd.pick(4)];
    const int blend = rnd.pick(5);
    s.srcBlend = blend == 0 ? rwBLENDONE : (blend == 1 ? rwBLENDONE : rwBLENDSRCALPHA);
    s.destBlend = blend == 0 ? rwBLENDZERO : (blend == 1 ? rwBLENDONE : rwBLENDINVSRCALPHA);
    s.vertexAlpha = rnd.pick(2);
    s.zTest = rnd.pick(3) != 0;
    s.zWrite = rnd.pick(3) != 0;
    s.zCompBeforeTexture = rnd.pick(2);
    s.shadeMode = rnd.pick(4) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
    s.fogEnable = rnd.pick(6) == 0;
    s.fogColor = 0xff4080c0u;
    s.colorUpdate = rnd.pick(8) != 0;
    s.alphaUpdate = rnd.pick(8) != 0;
    s.cullMode = rnd.pick(4) == 0 ? rwCULLMODECULLBACK : rwCULLMODECULLNONE;
    s.alphaCompare = {static_cast<GXCompare>(rnd.pick(8)), static_cast<RwUInt8>(rnd.pick(256)),
                      GX_AOP_AND, GX_ALWAYS, 0};
    GXSetAddStages(rnd.pick(12) == 0 ? 1 + rnd.pick(3) : 0, static_cast<RwUInt8>(rnd.pick(256)));
}

struct drawing {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> depth;
    std::vector<uint8_t> copy;      // the frame-buffer copy taken mid-drawing
    std::vector<RwUInt32> counters; // the pixel counters read
};

// Many triangles under random states over a target of several bands (its height not a
// whole number of them), with triangles reaching past every edge.
drawing drawMix(int threads, uint32_t seed) {
    constexpr int W = 160, H = 135;
    constexpr int COPY = 32; // the copy's side
    hostRenderSetThreads(threads);
    EXPECT_EQ(hostRenderGetThreads(), threads);
    static RwRaster* textures[3] = {noiseTexture(32, 32, 7), noiseTexture(20, 12, 8),
                                    noiseTexture(64, 8, 9)};
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        for (int c = 0; c < 4; c++)
            colour->pixels[i * 4 + c] = static_cast<uint8_t>(i * (c + 1) * 7);
        reinterpret_cast<float*>(depth->pixels)[i] = static_cast<float>(i % 17) / 16.0f;
    }
    std::vector<uint8_t> copied(COPY * COPY * 4, 0);
    drawing out;
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.2f, 0.9f);
    lcg rnd{seed};
    for (int n = 0; n < 1200; n++) {
        randomStates(rnd, textures);
        // Small triangles, triangles over several bands, long thin ones, ones far past the
        // target (clipped to the guard band) and ones in perspective.
        const int shape = rnd.pick(6);
        const float reach = shape == 0 ? 30000.0f : (shape <= 2 ? 60.0f : 8.0f);
        hostRenderVertex v[3];
        const float cx = rnd.in(-10, W + 10), cy = rnd.in(-10, H + 10);
        const float over = rnd.pick(8) == 0 ? 20.0f : 0.0f; // colours past 0 and 255
        for (hostRenderVertex& p : v) {
            p.x = cx + rnd.in(-reach, reach);
            p.y = shape == 5 ? cy + rnd.in(-1.5f, 1.5f) : cy + rnd.in(-reach, reach);
            p.z = rnd.in(-0.1f, 1.1f);
            p.q = shape == 3 ? rnd.in(0.05f, 2.0f) : 1.0f;
            p.r = rnd.in(-over, 255 + over);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = rnd.in(0, 255);
            p.u = rnd.in(-2, 3);
            p.v = rnd.in(-2, 3);
            p.fogDistance = rnd.in(0, 1);
        }
        hostRenderTriangle(v[0], v[1], v[2]);

        if (n % 97 == 50) {
            // A line drawn among the triangles.
            hostRenderLine(v[0], v[1]);
        }
        if (n % 211 == 100) {
            // Pixels counted while triangles are drawn: every thread count counts alike.
            GXClearPixMetric();
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[2], v[1], v[0]);
            RwUInt32 passed = 0;
            GXReadPixMetric(&passed, nullptr, nullptr, nullptr, nullptr, nullptr);
            out.counters.push_back(passed);
        }
        if (n == 600) {
            // A copy of the picture so far, then drawn from through a texture object that
            // is gone before its triangles are drawn.
            GXSetTexCopySrc(static_cast<RwUInt16>(rnd.pick(W - COPY)),
                            static_cast<RwUInt16>(rnd.pick(H - COPY)), COPY, COPY);
            GXSetTexCopyDst(COPY, COPY, GX_TF_RGBA8, 0);
            GXCopyTex(copied.data(), 0);
            out.copy = copied;
            {
                GXTexObj obj;
                GXInitTexObj(&obj, copied.data(), COPY, COPY, GX_TF_RGBA8);
                GXLoadTexObj(&obj);
                hostRenderTriangle(v[0], v[1], v[2]);
            }
            hostRenderGetStates().textureRaster = nullptr;
        }
    }
    // States changed after the last triangles were recorded do not reach them.
    hostRenderGetStates().srcBlend = rwBLENDZERO;
    hostRenderGetStates().destBlend = rwBLENDZERO;
    GXSetAddStages(0, 0);
    hostRenderFlush();
    out.colour.assign(colour->pixels, colour->pixels + W * H * 4);
    out.depth.assign(depth->pixels, depth->pixels + W * H * 4);
    hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
    hostRenderResetStates();
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    hostRenderSetThreads(1);
    return out;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

// Long records, drawn by the pool while they are still recorded, each over several frames
// so that the bands are cut again by where the last one's work lay.
struct longCase {
    const char* what;
    int frames;
    int triangles;         // a frame's
    int statesEvery;       // triangles between random state changes
    bool cleared = false;  // each frame starts with a clear of the whole target
    float crowd = 30.0f;   // rows the small triangles crowd into
    bool onRows = false;   // corners on whole rows, as band edges are
    float rowShift = 0.0f; // with onRows, the corners this far below the whole rows
};

// A frame is the triangles of one record: most of them small and crowded into a few rows
// of a tall target, the rest large, at random depths.
std::vector<uint8_t> drawLong(int threads, const longCase& c, bool keepThreads = false) {
    constexpr int W = 96, H = 300;
    hostRenderSetThreads(threads);
    static RwRaster* textures[3] = {noiseTexture(16, 16, 3), noiseTexture(8, 32, 4),
                                    noiseTexture(32, 4, 5)};
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.2f, 0.9f);
    lcg rnd{77};
    std::vector<uint8_t> out;
    for (int frame = 0; frame < c.frames; frame++) {
        if (c.cleared) {
            const RwRGBA sky = {static_cast<RwUInt8>(30 * frame), 90, 140, 255};
            if (!hostRenderClearLater(&sky, depth)) {
                hostRenderFlush();
                for (int i = 0; i < W * H; i++) {
                    std::memcpy(colour->pixels + i * 4, &sky, 4);
                    reinterpret_cast<float*>(depth->pixels)[i] = 1.0f;
                }
            }
        }
        for (int n = 0; n < c.triangles; n++) {
            if (n % c.statesEvery == 0)
                randomStates(rnd, textures);
            const bool small = rnd.pick(10) != 0;
            const float reach = small ? 3.0f : 50.0f;
            const float cx = rnd.in(0, W);
            // The crowded rows move down a little each frame.
            const float cy = small ? rnd.in(40, 40 + c.crowd) + 10.0f * frame : rnd.in(0, H);
            hostRenderVertex v[3];
            for (hostRenderVertex& p : v) {
                p.x = cx + rnd.in(-reach, reach);
                p.y = cy + rnd.in(-reach, reach);
                if (c.onRows)
                    p.y = std::round(p.y) + c.rowShift;
                p.z = rnd.in(0.0f, 1.0f);
                p.q = 1.0f;
                p.r = rnd.in(0, 255);
                p.g = rnd.in(0, 255);
                p.b = rnd.in(0, 255);
                p.a = rnd.in(0, 255);
                p.u = rnd.in(-1, 2);
                p.v = rnd.in(-1, 2);
                p.fogDistance = rnd.in(0, 1);
            }
            hostRenderTriangle(v[0], v[1], v[2]);
        }
        hostRenderFlush();
        out.insert(out.end(), colour->pixels, colour->pixels + W * H * 4);
        out.insert(out.end(), depth->pixels, depth->pixels + W * H * 4);
    }
    hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
    hostRenderResetStates();
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    if (!keepThreads)
        hostRenderSetThreads(1);
    return out;
}

// A camera's pictures over a few records: the camera cleared among its triangles with
// `mode` (recorded for the bands when there are threads), and a second camera of another
// size drawn between two of the first's records. Tall triangles cross every band; others
// have corners on the rows where the first bands meet (every 16 rows) and on pixel
// centres there. After the clear only the left half is drawn. Gives both cameras' colour
// and depth bytes.
std::vector<uint8_t> drawClears(int threads, RwInt32 mode, testCamera& cam, testCamera& other) {
    constexpr int W = 120, H = 135;
    hostRenderSetThreads(threads);
    hostRenderResetStates();
    lcg rnd{5};
    auto triangle = [&](float x0, float x1, float y0, float y1, bool onBandRows) {
        hostRenderVertex v[3];
        for (hostRenderVertex& p : v) {
            p = hostRenderVertex{};
            p.x = rnd.in(x0, x1);
            p.y = onBandRows ? 16.0f * rnd.pick(9) + (rnd.pick(2) ? 0.5f : 0.0f) : rnd.in(y0, y1);
            p.z = rnd.in(0.1f, 0.9f);
            p.q = rnd.pick(3) == 0 ? rnd.in(0.2f, 2.0f) : 1.0f;
            p.r = rnd.in(0, 255);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = 255.0f;
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    };
    // Triangles over the left half, past its top and bottom.
    auto leftHalf = [&](int count) {
        for (int n = 0; n < count; n++) {
            const int shape = rnd.pick(3);
            if (shape == 0)
                triangle(0, W / 2 - 1, -10, H + 10, false); // tall: every band
            else
                triangle(0, W / 2 - 1, 0, H, shape == 1);
        }
    };
    EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    for (int n = 0; n < 400; n++)
        triangle(-20, W + 20, -20, H + 20, n % 2 == 0);
    const RwRGBA sky{20, 140, 220, 77};
    RwCameraClear(cam.camera, &sky, mode);
    leftHalf(300);
    RwCameraEndUpdate(cam.camera);

    EXPECT_EQ(RwCameraBeginUpdate(other.camera), other.camera);
    RwCameraClear(other.camera, &sky, mode);
    for (int n = 0; n < 300; n++)
        triangle(-5, 50, -5, 80, n % 3 == 0);
    RwCameraEndUpdate(other.camera);

    EXPECT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    leftHalf(300);
    RwCameraEndUpdate(cam.camera);

    std::vector<uint8_t> out;
    for (const testCamera* c : {&cam, &other}) {
        const std::vector<uint8_t> colour = c->picture();
        const RwRaster* z = RwCameraGetZRaster(c->camera);
        out.insert(out.end(), colour.begin(), colour.end());
        out.insert(out.end(), z->pixels,
                   z->pixels + static_cast<size_t>(z->width) * z->height * sizeof(float));
    }
    hostRenderResetStates();
    hostRenderSetThreads(1);
    return out;
}

} // namespace

// A clear among the triangles is drawn in its place: the right half, not drawn after it,
// holds the clear colour (where the picture is cleared) and the far depth 1 (where depth
// is), else what was drawn before the clear; the bytes are those of one thread.
TEST(renderTiles, CameraClearsAmongTrianglesDrawTheBytesOfOne) {
    ASSERT_TRUE(startKit(120, 135));
    testCamera cam(120, 135), other(50, 70);
    const struct {
        const char* what;
        RwInt32 mode;
    } cases[] = {
        {"colour and depth", rwCAMERACLEARIMAGE | rwCAMERACLEARZ},
        {"colour", rwCAMERACLEARIMAGE},
        {"depth", rwCAMERACLEARZ},
    };
    const std::array<int, 4> sky = {20, 140, 220, 77};
    for (const auto& c : cases) {
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            // Both cameras start from the same bytes on every run.
            for (const testCamera* t : {&cam, &other}) {
                const RwRaster* r = RwCameraGetRaster(t->camera);
                const RwRaster* z = RwCameraGetZRaster(t->camera);
                std::memset(r->pixels, 0x33, static_cast<size_t>(r->width) * r->height * 4);
                std::fill_n(reinterpret_cast<float*>(z->pixels),
                            static_cast<size_t>(z->width) * z->height, 0.95f);
            }
            const std::vector<uint8_t> bytes = drawClears(threads, c.mode, cam, other);
            static std::vector<uint8_t> one;
            if (threads == 1) {
                one = bytes;
            } else {
                EXPECT_EQ(differing(one, bytes), 0u);
            }
            int cleared = 0, far = 0, drawnBefore = 0;
            for (int y = 0; y < 135; y++)
                for (int x = 61; x < 120; x++) {
                    cleared += cam.pixel(x, y) == sky;
                    far += cam.depth(x, y) == 1.0f;
                    drawnBefore += cam.pixel(x, y) != sky && cam.pixel(x, y)[0] != 0x33;
                }
            const int half = 135 * 59;
            EXPECT_EQ(cleared, (c.mode & rwCAMERACLEARIMAGE) ? half : 0);
            EXPECT_EQ(far, (c.mode & rwCAMERACLEARZ) ? half : 0);
            if (!(c.mode & rwCAMERACLEARIMAGE)) {
                EXPECT_GT(drawnBefore, half / 2);
            }
        }
    }
}

TEST(renderTiles, EveryThreadCountDrawsTheBytesOfOne) {
    for (uint32_t seed : {1u, 2024u}) {
        const drawing one = drawMix(1, seed);
        ASSERT_FALSE(one.counters.empty());
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(threads) +
                         " threads");
            const drawing many = drawMix(threads, seed);
            EXPECT_EQ(differing(one.colour, many.colour), 0u);
            EXPECT_EQ(differing(one.depth, many.depth), 0u);
            EXPECT_EQ(differing(one.copy, many.copy), 0u);
            EXPECT_EQ(one.counters, many.counters);
        }
    }
}

TEST(renderTiles, LongRecordsDrawTheBytesOfOne) {
    const longCase cases[] = {
        {"crowded rows over frames", 3, 9000, 40},
        {"more states than a record keeps", 1, 5000, 1},
        {"more triangles than a record holds", 1, 70000, 5000},
        // From the second frame on, the pool is woken at the clear.
        {"frames started by a clear", 3, 9000, 40, true},
        // The bands after the first frame are the thinnest there are, their edges on the
        // triangles' corner rows.
        {"a few crowded rows, corners on whole rows", 3, 9000, 40, false, 6.0f, true},
        // A triangle's rows are those whose pixel centres its corners reach: corners on the
        // centres, and a 32nd of a pixel (the rasteriser's rounding) either side of them and
        // of the rows' tops, where a row is just reached or just missed.
        {"corners on pixel centres", 2, 6000, 40, false, 6.0f, true, 0.5f},
        {"corners a 32nd above pixel centres", 2, 6000, 40, false, 6.0f, true, 0.46875f},
        {"corners a 32nd below pixel centres", 2, 6000, 40, false, 6.0f, true, 0.53125f},
        {"corners a 32nd below whole rows", 2, 6000, 40, false, 6.0f, true, 0.03125f},
        {"corners a 32nd above whole rows", 2, 6000, 40, false, 6.0f, true, -0.03125f},
    };
    for (const longCase& c : cases) {
        const std::vector<uint8_t> one = drawLong(1, c);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            EXPECT_EQ(differing(one, drawLong(threads, c)), 0u);
        }
    }
}

// The CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Drawing threads with nothing to draw sleep: after long records, which wake every thread,
// the process uses next to no CPU time while the program draws nothing for 200 ms. (Eight
// threads that went on looking for work would use well over a second of it.) The bound is
// loose, as the machine may be busy with other work.
TEST(renderTiles, IdleDrawingThreadsSleep) {
    const longCase c = {"crowded rows over frames", 2, 9000, 40};
    for (int threads : {4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const hostRenderWaitStats before = hostRenderGetWaitStats();
        drawLong(threads, c, true);
        ASSERT_EQ(hostRenderGetThreads(), threads);
        const double cpu0 = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double idle = processCpuSeconds() - cpu0;
        EXPECT_LT(idle, 0.05) << "CPU seconds while idle";
        // The pool drew the records and its threads went to sleep, at least once by now (just
        // after the drawing, on a machine with fewer cores than threads, they may not have).
        EXPECT_GT(hostRenderGetWaitStats().sleeps, before.sleeps);
        hostRenderSetThreads(1);
    }
}

// The counter counts the pixels that pass the depth test, as on one thread: a 10 x 10
// square over a cleared depth buffer passes 100 of them, behind it none.
TEST(renderTiles, PixelCounterCountsOnEveryThreadCount) {
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        hostRenderSetThreads(threads);
        RwRaster* colour = RwRasterCreate(40, 40, 0, rwRASTERTYPECAMERA);
        RwRaster* depth = RwRasterCreate(40, 40, 0, rwRASTERTYPEZBUFFER);
        hostRenderResetStates();
        hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
        auto vert = [](float x, float y, float z) {
            hostRenderVertex v{};
            v.x = x, v.y = y, v.z = z, v.q = 1.0f;
            v.r = v.g = v.b = v.a = 255.0f;
            return v;
        };
        // Drawn before the count and waiting to be drawn when the counter is cleared.
        hostRenderTriangle(vert(0, 0, 0.2f), vert(40, 0, 0.2f), vert(40, 40, 0.2f));
        hostRenderTriangle(vert(0, 0, 0.2f), vert(40, 40, 0.2f), vert(0, 40, 0.2f));
        const hostRenderVertex a = vert(5, 5, 0.5f), b = vert(15, 5, 0.5f), c = vert(15, 15, 0.5f),
                               d = vert(5, 15, 0.5f);
        GXClearPixMetric();
        hostRenderTriangle(a, b, c);
        hostRenderTriangle(a, c, d);
        RwUInt32 behind = 1;
        GXReadPixMetric(&behind, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(behind, 0u);
        const hostRenderVertex e = vert(5, 5, 0.1f), f = vert(15, 5, 0.1f), g = vert(15, 15, 0.1f),
                               h = vert(5, 15, 0.1f);
        GXClearPixMetric();
        hostRenderTriangle(e, f, g);
        hostRenderTriangle(e, g, h);
        RwUInt32 front = 0;
        GXReadPixMetric(&front, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(front, 100u);
        hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
        hostRenderResetStates();
        RwRasterDestroy(colour);
        RwRasterDestroy(depth);
    }
    hostRenderSetThreads(1);
}

// A target change draws what was recorded for the old target into it first.
TEST(renderTiles, RecordedTrianglesLandInTheirOwnTarget) {
    hostRenderSetThreads(4);
    RwRaster* first = RwRasterCreate(32, 40, 0, rwRASTERTYPECAMERA);
    RwRaster* second = RwRasterCreate(32, 40, 0, rwRASTERTYPECAMERA);
    hostRenderResetStates();
    hostRenderStates& s = hostRenderGetStates();
    s.srcBlend = rwBLENDONE;
    s.destBlend = rwBLENDZERO;
    auto vert = [](float x, float y, float red) {
        hostRenderVertex v{};
        v.x = x, v.y = y, v.z = 0.5f, v.q = 1.0f;
        v.r = red, v.a = 255.0f;
        return v;
    };
    hostRenderSetTarget(first, nullptr, 0.0f, 1.0f);
    hostRenderTriangle(vert(0, 0, 200), vert(32, 0, 200), vert(0, 40, 200));
    hostRenderSetTarget(second, nullptr, 0.0f, 1.0f);
    hostRenderTriangle(vert(0, 0, 90), vert(32, 0, 90), vert(0, 40, 90));
    hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);
    EXPECT_EQ(first->pixels[0], 200);
    EXPECT_EQ(second->pixels[0], 90);
    // The far corner is outside both triangles.
    EXPECT_EQ(first->pixels[(39 * 32 + 31) * 4], 0);
    hostRenderResetStates();
    RwRasterDestroy(first);
    RwRasterDestroy(second);
    hostRenderSetThreads(1);
}

namespace {

// Starts the threads on a long record and ends the program before it is flushed.
void endWhileRecording() {
    hostRenderSetThreads(4);
    RwRaster* colour = RwRasterCreate(64, 256, 0, rwRASTERTYPECAMERA);
    hostRenderResetStates();
    hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
    hostRenderVertex v[3] = {};
    for (hostRenderVertex& p : v) {
        p.q = 1.0f;
        p.r = p.a = 255.0f;
    }
    for (int n = 0; n < 10000; n++) {
        const float y = static_cast<float>(n % 250);
        v[0].x = 0.0f;
        v[0].y = y;
        v[1].x = 64.0f;
        v[1].y = y;
        v[2].x = 32.0f;
        v[2].y = y + 6.0f;
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    std::exit(7);
}

} // namespace

// The program ending while the threads draw a record that is still growing (no flush to
// come) stops them and ends, rather than leaving them waiting for the rest of it.
TEST(renderTilesDeathTest, EndingWhileARecordGrowsStopsTheThreads) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWhileRecording(), testing::ExitedWithCode(7), "");
}
