// The shadows' blends on every pixel of a quad over a patterned background: the inversion
// (inverse destination colour, zero), darkening (zero, inverse source colour) and
// multiplying (zero, source colour), with a flat colour or a texel modulating it, with and
// without the depth test. Each pixel against the kit's rule round((s sf + d df) / 255).
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRwRaster.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

// Odd sizes that are not multiples of any block width; the quad spans the whole target, so every
// pixel and channel is checked.
constexpr int W = 37, H = 23;

// The uint8_t cast keeps the low byte, so the pattern wraps through the full range: at 0,0 channel
// 0 is 3, at 1,0 it is 208, and at 0,0 channel 1 it is 298, kept as 42.
uint8_t background(int px, int py, int ch) {
    return static_cast<uint8_t>((px * 41 + py * 97 + ch * 59) * 5 + 3);
}

// Halves round up, so 76 * 200 / 255 = 59.6 becomes 60.
int rounded(double x) {
    return static_cast<int>(std::floor(x + 0.5));
}

// TearDown runs even after a failed assertion, so render states and raster state from one test
// never reach the next.
struct renderShadowBlend : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override {
        hostRenderResetStates();
        hostRwReset();
    }
};

} // namespace

TEST_F(renderShadowBlend, InvertDarkenAndMultiplyFollowTheRule) {
    // With the flat colour 76, these channels give modulated sources of 60, 27, 76 and 76.
    const int t[4] = {200, 90, 255, 255};
    RwRaster* texel = RwRasterCreate(1, 1, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(texel, 0, rwRASTERLOCKWRITE);
    for (int ch = 0; ch < 4; ch++)
        p[ch] = static_cast<uint8_t>(t[ch]);
    RwRasterUnlock(texel);
    const struct {
        const char* name;
        RwInt32 src, dst;
    } blends[] = {
        {"inverse destination colour, zero", rwBLENDINVDESTCOLOR, rwBLENDZERO},
        {"zero, inverse source colour", rwBLENDZERO, rwBLENDINVSRCCOLOR},
        {"zero, source colour", rwBLENDZERO, rwBLENDSRCCOLOR},
    };
    // Every vertex channel is set from colour[0], so all four entries must stay equal.
    const int colour[4] = {76, 76, 76, 76};
    for (const auto& b : blends)
        for (bool textured : {false, true})
            for (bool depth : {false, true}) {
                SCOPED_TRACE(std::string(b.name) + (textured ? ", textured" : "") +
                             (depth ? ", depth tested" : ""));
                // Each case gets a fresh target and depth buffer with the same background, so one
                // case's writes never feed another's expected values.
                RwRaster* target = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
                RwRaster* zbuf = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
                for (int py = 0; py < H; py++)
                    for (int px = 0; px < W; px++) {
                        for (int ch = 0; ch < 4; ch++)
                            target->pixels[(py * W + px) * 4 + ch] = background(px, py, ch);
                        reinterpret_cast<float*>(zbuf->pixels)[py * W + px] = 1.0f;
                    }
                hostRenderResetStates();
                // The expected values ignore depth, so the quad at z 0.5 must pass the test
                // against the cleared 1.0 at every pixel.
                hostRenderSetTarget(target, depth ? zbuf : nullptr, 0.0f, 1.0f);
                hostRenderStates& st = hostRenderGetStates();
                st.srcBlend = b.src;
                st.destBlend = b.dst;
                st.vertexAlpha = 1;
                st.zTest = depth;
                st.zWrite = 0;
                st.filter = rwFILTERNEAREST;
                // Nearest filtering, clamping and u, v of 0.5 on a 1x1 raster make every pixel
                // take the single texel.
                st.addressU = st.addressV = rwTEXTUREADDRESSCLAMP;
                st.textureRaster = textured ? texel : nullptr;
                hostRenderVertex v[4];
                // The two triangles share the v0 to v2 diagonal; a pixel on it blended twice would
                // fail the check.
                const float xs[4] = {0, W, W, 0}, ys[4] = {0, 0, H, H};
                for (int i = 0; i < 4; i++) {
                    v[i] = {};
                    v[i].x = xs[i];
                    v[i].y = ys[i];
                    v[i].z = 0.5f;
                    v[i].q = 1.0f;
                    v[i].r = v[i].g = v[i].b = v[i].a = float(colour[0]);
                    v[i].u = v[i].v = 0.5f;
                }
                hostRenderTriangle(v[0], v[1], v[2]);
                hostRenderTriangle(v[0], v[2], v[3]);
                // Leave the target only after both triangles, before its pixels are read back.
                hostRenderSetTarget(nullptr, nullptr, 0.0f, 1.0f);

                int bad = 0;
                for (int py = 0; py < H; py++)
                    for (int px = 0; px < W; px++)
                        for (int ch = 0; ch < 4; ch++) {
                            const int d = background(px, py, ch);
                            const int s =
                                textured ? rounded(colour[ch] * t[ch] / 255.0) : colour[ch];
                            int want = 0;
                            // At 0,0 channel 0, d is 3: untextured inversion gives round(76 * 252
                            // / 255) = 75, darkening round(3 * 179 / 255) = 2, multiplying round(3
                            // * 76 / 255) = 1.
                            if (b.src == rwBLENDINVDESTCOLOR)
                                want = rounded(s * (255.0 - d) / 255.0);
                            else if (b.dst == rwBLENDINVSRCCOLOR)
                                want = rounded(d * (255.0 - s) / 255.0);
                            else
                                want = rounded(d * s / 255.0);
                            const int got = target->pixels[(py * W + px) * 4 + ch];
                            // Only the first three mismatches are reported, but bad counts them
                            // all.
                            if (got != want && bad++ < 3)
                                ADD_FAILURE() << "pixel " << px << "," << py << " channel " << ch
                                              << ": " << got << ", not " << want;
                        }
                EXPECT_EQ(bad, 0);
                RwRasterDestroy(zbuf);
                RwRasterDestroy(target);
            }
    RwRasterDestroy(texel);
}
