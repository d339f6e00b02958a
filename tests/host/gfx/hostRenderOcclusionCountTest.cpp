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
