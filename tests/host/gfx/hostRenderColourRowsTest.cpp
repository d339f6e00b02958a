// The software renderer's untextured rows, Gouraud shaded and blended by alpha as a model
// drawn part faded draws them: long rows without perspective, and the rows of one to three
// pixels that thin triangles with perspective give at a silhouette's edge, the same pixels
// and depths at every instruction-set level as pixel by pixel.
#include "host/gfx/hostRender.h"
#include "renderTestNoise.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace qv27test;

namespace {

struct colourRowsTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override {
        hostRenderSetVectorRuns(true);
        hostRenderSetWideRuns(2);
        hostRwReset();
    }
};

constexpr int W = 101, H = 67;

enum shapeKind { SLIVERS, TALL, MIXED };

// Untextured triangles over a target of noise with depths in steps: slivers a fraction of a
// pixel to three pixels wide across many rows (the rows of one to three pixels), tall and
// wide ones (long rows, their last group of a row cut short), and small ones; each corner's
// q at random with perspective (from qLow, below 0 where a triangle's q is to pass through 0 and
// its pixels there take the exact pipeline), 1 without. Mostly blended by alpha with vertex
// alpha, as a faded model, and now and then copied, without vertex alpha, flat, one colour, behind
// the depths or with depth off, under an alpha compare, or with a channel's writes off.
// The target's bytes, then its depths' bytes.
std::vector<uint8_t> drawColourRows(bool vectorRuns, bool perspective, shapeKind kind,
                                    uint32_t seed, float qLow = 0.05f) {
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    noiseLcg rnd{seed};
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(rnd.next() >> 24);
        reinterpret_cast<float*>(depth->pixels)[i] = static_cast<float>(i % 13) / 12.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    for (int n = 0; n < 700; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = nullptr;
        const bool alpha = rnd.pick(6) != 0;
        s.srcBlend = alpha ? rwBLENDSRCALPHA : rwBLENDONE;
        s.destBlend = alpha ? rwBLENDINVSRCALPHA : rwBLENDZERO;
        s.vertexAlpha = rnd.pick(5) != 0;
        s.zTest = rnd.pick(4) != 0;
        s.zWrite = rnd.pick(3) != 0;
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(8) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(10) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(4) != 0;
        s.alphaCompare = rnd.pick(3) ? hostGXAlphaCompare{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0}
                                     : hostGXAlphaCompare{static_cast<GXCompare>(rnd.pick(8)),
                                                          static_cast<RwUInt8>(rnd.pick(256)),
                                                          GX_AOP_AND, GX_ALWAYS, 0};
        hostRenderVertex v[3];
        const bool oneColour = rnd.pick(6) == 0;
        for (hostRenderVertex& p : v) {
            p = hostRenderVertex{};
            p.z = rnd.in(-0.1f, 1.1f);
            p.q = perspective ? rnd.in(qLow, 2.0f) : 1.0f;
            p.r = rnd.in(0, 255);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            // Faded: alpha mostly part way, now and then none or full.
            p.a = rnd.pick(8) ? rnd.in(0, 255) : (rnd.pick(2) ? 0.0f : 255.0f);
            if (oneColour) {
                p.r = v[0].r;
                p.g = v[0].g;
                p.b = v[0].b;
                p.a = v[0].a;
            }
        }
        const int shape = kind == MIXED ? rnd.pick(3) : static_cast<int>(kind);
        if (shape == SLIVERS) {
            // Two corners a fraction of a pixel to three pixels apart across, the third far
            // up or down: one to three pixels a row, at the target's right edge too.
            const float x = rnd.pick(6) ? rnd.in(-2, W + 2) : rnd.in(W - 3, W + 1);
            const float y = rnd.in(-5, H + 5);
            const float wide = rnd.in(0.2f, 3.5f);
            v[0].x = x;
            v[0].y = y;
            v[1].x = x + wide;
            v[1].y = y + rnd.in(-1, 1);
            v[2].x = x + rnd.in(-12, 12);
            v[2].y = y + (rnd.pick(2) ? 1.0f : -1.0f) * rnd.in(8, 60);
        } else if (shape == TALL) {
            for (hostRenderVertex& p : v) {
                p.x = rnd.in(-15, W + 15);
                p.y = rnd.in(-15, H + 15);
            }
        } else {
            v[0].x = rnd.in(-5, W + 5);
            v[0].y = rnd.in(-5, H + 5);
            for (int i = 1; i < 3; i++) {
                v[i].x = v[0].x + rnd.in(-7, 7);
                v[i].y = v[0].y + rnd.in(-7, 7);
            }
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

// Every level of the vector runs (four pixels at a time, eight with 256-bit vectors, eight
// with the 512-bit set's registers) draws the pixel loop's bytes, colour and depth, for slivers
// (rows of one to three pixels), tall triangles (long rows) and a mix, with perspective and
// without, and with q passing through 0 inside triangles (the pixels where it is not positive
// take the exact pipeline, the rest of their rows the runs).
TEST_F(colourRowsTest, UntexturedRowsDrawThePixelLoopsBytesAtEveryLevel) {
    struct drawCase {
        const char* name;
        shapeKind kind;
        bool perspective;
        uint32_t seed;
        float qLow = 0.05f;
    };
    const drawCase cases[] = {
        {"slivers with perspective", SLIVERS, true, 11},
        {"slivers without perspective", SLIVERS, false, 12},
        {"tall triangles with perspective", TALL, true, 13},
        {"tall triangles without perspective", TALL, false, 14},
        {"a mix with perspective", MIXED, true, 15},
        {"a mix without perspective", MIXED, false, 16},
        {"tall triangles with q through 0", TALL, true, 17, -1.0f},
        {"slivers with q through 0", SLIVERS, true, 18, -0.5f},
    };
    for (const drawCase& dc : cases) {
        SCOPED_TRACE(dc.name);
        const std::vector<uint8_t> one =
            drawColourRows(false, dc.perspective, dc.kind, dc.seed, dc.qLow);
        // The drawing changes more than half the picture (the noise it starts from is the seed's).
        {
            noiseLcg rnd{dc.seed};
            size_t changed = 0;
            for (size_t i = 0; i < static_cast<size_t>(W * H); i++) {
                bool same = true;
                for (size_t k = 0; k < 4; k++) {
                    const uint8_t start = static_cast<uint8_t>(rnd.next() >> 24);
                    same = same && one[i * 4 + k] == start;
                }
                changed += !same;
            }
            EXPECT_GT(changed, static_cast<size_t>(W * H) / 2);
        }
        for (int widest : {0, 1, 2}) {
            SCOPED_TRACE(widest);
            hostRenderSetWideRuns(widest);
            const std::vector<uint8_t> runs =
                drawColourRows(true, dc.perspective, dc.kind, dc.seed, dc.qLow);
            hostRenderSetWideRuns(2);
            size_t first = 0;
            EXPECT_EQ(differingBytes(one, runs, first), 0u) << "first differing byte " << first;
        }
    }
}
