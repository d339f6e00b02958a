// The pixel counter under an occlusion query's states (blend zero and one, depth test on, no
// depth write): each rectangle counts the pixels whose depth entry its own depth does not
// exceed, however long its rows and whatever the instruction set the rows are counted with.
#include "host/gfx/hostRender.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qv27test;

namespace {

constexpr int W = 96, H = 8;

class occlusionCount : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    void SetUp() override {
        ASSERT_TRUE(startKit(W, H));
        cam = new testCamera(W, H);
        const RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 0);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    }
    void TearDown() override {
        hostRenderSetWideRuns(2);
        delete cam;
    }
    float* depth() { return reinterpret_cast<float*>(RwCameraGetZRaster(cam->camera)->pixels); }
    void quad(float x0, float y0, float x1, float y1, float z) {
        RwIm2DVertex v[4] = {
            im2d(x0, y0, z, 255, 255, 255, 255, 0, 0), im2d(x1, y0, z, 255, 255, 255, 255, 1, 0),
            im2d(x0, y1, z, 255, 255, 255, 255, 0, 1), im2d(x1, y1, z, 255, 255, 255, 255, 1, 1)};
        RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
    }
};

} // namespace

// Rectangles from one pixel to the target's width, at every start, over depth entries just
// nearer than, equal to and just farther than the rectangle's own depth (and 0, 1 and NaN): the
// count is that of a plain compare of each covered pixel, at every instruction-set level.
TEST_F(occlusionCount, AQueryCountsTheEntriesItsDepthDoesNotExceedAtEveryLevel) {
    // The rectangle's own depth, as the renderer writes it.
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATEZWRITEENABLE, 1);
    quad(0, 0, W, H, 0.5f);
    const float d = depth()[W + 5];
    ASSERT_GT(d, 0.0f);
    ASSERT_LT(d, 1.0f);
    const float entries[] = {d,
                             std::nextafter(d, 0.0f),
                             std::nextafter(d, 1.0f),
                             0.0f,
                             1.0f,
                             d - 0.25f,
                             d + 0.25f,
                             std::numeric_limits<float>::quiet_NaN()};
    uint32_t seed = 2024;
    for (int i = 0; i < W * H; i++) {
        seed = seed * 1664525u + 1013904223u;
        depth()[i] = entries[(seed >> 24) % 8];
    }
    setState(rwRENDERSTATEZTESTENABLE, 1);
    setState(rwRENDERSTATEZWRITEENABLE, 0);
    setState(rwRENDERSTATESRCBLEND, rwBLENDZERO);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    const std::vector<uint8_t> before = cam->picture();
    for (int wide : {0, 1, 2}) {
        SCOPED_TRACE(wide);
        hostRenderSetWideRuns(wide);
        for (int x0 : {0, 1, 3, 7, 15, 16, 17, 40})
            for (int width = 1; x0 + width <= W; width += (width < 40 ? 1 : 7)) {
                const int y0 = (x0 + width) % 4, rows = 1 + width % 4;
                RwUInt32 want = 0;
                for (int y = y0; y < y0 + rows; y++)
                    for (int x = x0; x < x0 + width; x++)
                        want += d <= depth()[y * W + x] ? 1 : 0;
                GXClearPixMetric();
                quad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + width),
                     static_cast<float>(y0 + rows), 0.5f);
                RwUInt32 in = 0;
                GXReadPixMetric(&in, nullptr, nullptr, nullptr, nullptr, nullptr);
                ASSERT_EQ(in, want) << "from " << x0 << ", " << width << " wide";
            }
    }
    EXPECT_EQ(cam->picture(), before);
}

namespace {

// What decides an occlusion query's count beside the depth test: the vertex alpha (the same
// everywhere, or varying), the alpha compare, flat shading, the depth compare before the
// texture, perspective, and how the depth runs over the shape.
struct countCase {
    const char* name;
    bool vertexAlpha;
    hostGXAlphaCompare compare;
    bool flatShade, early;
    float q[3];     // each corner's q (perspective where not all 1)
    float alpha[3]; // each corner's vertex alpha
    int depths;     // 0 one depth, 1 the same along the rows, 2 sloping both ways
};

constexpr hostGXAlphaCompare kAlways{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
constexpr hostGXAlphaCompare kOver128{GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0};

const countCase kCountCases[] = {
    {"a query's rectangle", true, kAlways, false, false, {1, 1, 1}, {255, 255, 255}, 0},
    {"with perspective at one q", true, kAlways, false, false, {4, 4, 4}, {255, 255, 255}, 0},
    {"an alpha the compare passes", true, kOver128, false, false, {2, 2, 2}, {200, 200, 200}, 0},
    {"an alpha the compare fails", true, kOver128, false, false, {2, 2, 2}, {100, 100, 100}, 0},
    {"the compare, no vertex alpha", false, kOver128, false, false, {1, 1, 1}, {0, 0, 0}, 0},
    {"flat shading's alpha", true, kOver128, true, false, {1, 1, 1}, {90, 250, 250}, 0},
    {"a varying alpha", true, kOver128, false, false, {1, 1, 1}, {0, 255, 160}, 0},
    {"a varying q", true, kOver128, false, false, {1, 3, 0.5f}, {200, 200, 200}, 0},
    // alpha times q the same at every corner, but the alpha itself 200 / q: 50 to 200
    {"an alpha over q", true, kOver128, false, false, {1, 2, 4}, {200, 100, 50}, 0},
    {"the depth before the alpha", true, kOver128, false, true, {1, 3, 0.5f}, {0, 255, 9}, 0},
    {"a depth down the rows", true, kAlways, false, false, {1, 1, 1}, {255, 255, 255}, 1},
    {"a depth down the rows, alpha", true, kOver128, false, false, {2, 2, 2}, {130, 130, 130}, 1},
    {"a sloping depth", true, kAlways, false, false, {1, 1, 1}, {255, 255, 255}, 2},
};

} // namespace

// The pixel counter under an occlusion query's states counts, at every instruction-set level
// and for every case above, what the per-pixel pipeline counts for the same shapes drawn with
// an opaque white texture (whose texels leave the colour as it is): rectangles of every width
// from 1 to 70 at odd and even starts, as two triangles, and triangles anywhere, over a depth
// buffer of the shapes' own depths, their neighbours, 0, 1, noise and NaN.
TEST(occlusionCountCases, EachCaseCountsWhatThePixelPipelineCounts) {
    ASSERT_TRUE(startKit());
    constexpr int CW = 83, CH = 37;
    RwRaster* colour = RwRasterCreate(CW, CH, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(CW, CH, 0, rwRASTERTYPEZBUFFER);
    RwRaster* white = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::fill_n(RwRasterLock(white, 0, rwRASTERLOCKWRITE), 4 * 4 * 4, uint8_t{255});
    RwRasterUnlock(white);
    float* z = reinterpret_cast<float*>(depth->pixels);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> depths(CW * CH);
    uint32_t seed = 99;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    auto in = [&](float lo, float hi) { return lo + (hi - lo) * (next() % 65536) / 65536.0f; };
    const float entries[] = {
        0.5f, std::nextafter(0.5f, 0.0f), std::nextafter(0.5f, 1.0f), 0.0f, 1.0f, nan};
    for (float& d : depths)
        d = next() % 3 == 0 ? in(0.0f, 1.0f) : entries[next() % 6];
    for (const countCase& c : kCountCases) {
        size_t counting = 0, shapes = 0;
        for (int widest : {0, 1, 2}) {
            hostRenderSetWideRuns(widest);
            // The triangles of each shape: rectangles first, then triangles anywhere.
            for (int n = 0; n < 70 + 40; n++) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", level " << widest << ", shape " << n);
                hostRenderVertex v[4];
                const float x0 = static_cast<float>(n % 13), y0 = static_cast<float>(n % 5);
                const float x1 = x0 + 1 + n % 70, y1 = y0 + 1 + (n * 7) % (CH - 5);
                const float at[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
                const float flatDepth = n % 2 ? 0.5f : in(-0.2f, 1.2f);
                for (int i = 0; i < 4; i++) {
                    hostRenderVertex& p = v[i];
                    p = {};
                    const bool rect = n < 70;
                    p.x = rect ? at[i][0] : in(-8, CW + 8);
                    p.y = rect ? at[i][1] : in(-8, CH + 8);
                    p.z = c.depths == 0   ? flatDepth
                          : c.depths == 1 ? flatDepth + 0.02f * (rect ? p.y - y0 : 0.0f)
                                          : in(-0.2f, 1.2f);
                    p.q = c.q[i % 3];
                    p.r = p.g = p.b = 255;
                    p.a = c.alpha[i % 3];
                    p.u = in(0, 1);
                    p.v = in(0, 1);
                }
                if (c.depths == 1 && n >= 70) // a row's corners at one depth, another below
                    v[1].y = v[0].y, v[1].z = v[0].z;
                RwUInt32 passed[2] = {};
                for (int textured = 0; textured < 2; textured++) {
                    std::copy(depths.begin(), depths.end(), z);
                    hostRenderResetStates();
                    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
                    hostRenderStates& s = hostRenderGetStates();
                    s.textureRaster = textured ? white : nullptr;
                    s.srcBlend = rwBLENDZERO;
                    s.destBlend = rwBLENDONE;
                    s.zTest = 1;
                    s.zWrite = 0;
                    s.vertexAlpha = c.vertexAlpha;
                    s.alphaCompare = c.compare;
                    s.shadeMode = c.flatShade ? rwSHADEMODEFLAT : rwSHADEMODEGOURAUD;
                    s.zCompBeforeTexture = c.early;
                    s.cullMode = rwCULLMODECULLNONE;
                    GXClearPixMetric();
                    hostRenderTriangle(v[0], v[1], v[2]);
                    if (n < 70)
                        hostRenderTriangle(v[1], v[3], v[2]);
                    GXReadPixMetric(&passed[textured], nullptr, nullptr, nullptr, nullptr, nullptr);
                }
                ASSERT_EQ(passed[0], passed[1]);
                counting += passed[0] > 0;
                shapes++;
            }
        }
        SCOPED_TRACE(c.name);
        // Each case counts some shapes, but for the alpha the compare fails, which counts none.
        if (c.alpha[0] == 100)
            EXPECT_EQ(counting, 0u);
        else
            EXPECT_GT(counting, shapes / 4);
    }
    hostRenderSetWideRuns(2);
    hostRenderResetStates();
    RwRasterDestroy(white);
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    hostRwReset();
}

// Each instruction set's count of a query's row (the processor's sets; one it lacks gives the
// baseline's) is that of a plain compare of each entry: every start from 0 to 17 and every
// length to 70, so each set's groups and every tail, at depths the entries equal, lie
// either side of, and 0 and 1 against entries of 0 and 1 and NaN.
TEST(occlusionCountRows, EachSetCountsTheEntriesTheDepthDoesNotExceed) {
    constexpr int LEN = 96;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float d = 0.5f;
    const float entries[] = {d, std::nextafter(d, 0.0f), std::nextafter(d, 1.0f), 0.0f, 1.0f, nan};
    std::vector<float> row(LEN);
    uint32_t seed = 7;
    for (float& e : row) {
        seed = seed * 1664525u + 1013904223u;
        e = entries[(seed >> 24) % 6];
    }
    for (int set : {0, 1, 2})
        for (float depth : {d, 0.0f, 1.0f, std::nextafter(d, 1.0f)})
            for (int xs = 0; xs <= 17; xs++)
                for (int xe = xs; xe < xs + 70; xe++) {
                    RwUInt32 want = 0;
                    for (int x = xs; x <= xe; x++)
                        want += depth <= row[x] ? 1 : 0;
                    ASSERT_EQ(hostRenderCountRowEntries(set, row.data(), xs, xe, depth), want)
                        << "set " << set << ", depth " << depth << ", " << xs << " to " << xe;
                }
}
