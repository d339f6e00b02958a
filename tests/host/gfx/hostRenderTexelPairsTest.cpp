// The software renderer's bilinear rows whose texel row pair is one along each row and whose
// texel columns are found once for the triangle (screen-aligned quads and the glows' fans of
// eight triangles, magnified over small textures): the same pixels as the per-pixel pipeline.
#include "host/gfx/hostRender.h"
#include "renderTestNoise.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

hostRenderVertex corner(float x, float y, float u, float v, const float colour[4]) {
    hostRenderVertex p{};
    p.x = x;
    p.y = y;
    p.z = 0.5f;
    p.q = 1.0f;
    p.r = colour[0];
    p.g = colour[1];
    p.b = colour[2];
    p.a = colour[3];
    p.u = u;
    p.v = v;
    return p;
}

// Glows and screen-aligned quads, bilinear, without depth, over a target of noise: mostly
// blended one and one, as the lens flares draw, and now and then under the other direct
// blends, alpha compares and channel writes; clamped, wrapped and mirrored, magnified from
// two to eight times and less, over textures up to 32 texels wide and wider, each glow's
// corners and centre a half texel inside the texture's corner as the flares place them, or
// anywhere. With pixelPipeline the pixel counter is on, which sends every pixel through the
// per-pixel pipeline. `shapes` glows and quads of half sizes from two pixels to `largest`.
// With `batch` above 0, `batch` shapes at a time share their states and go as one batch of
// triangles (as a flare's element list draws its fans), else each triangle alone.
std::vector<uint8_t> drawGlows(bool vectorRuns, bool pixelPipeline,
                               const std::vector<RwRaster*>& textures, int shapes = 160,
                               float largest = 45, int batch = 0) {
    constexpr int W = 160, H = 96;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    noiseLcg rnd{4242};
    for (int i = 0; i < W * H * 4; i++)
        colour->pixels[i] = static_cast<uint8_t>(rnd.next() >> 24);
    hostRenderResetStates();
    hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    if (pixelPipeline)
        GXClearPixMetric();
    const int modes[3] = {rwTEXTUREADDRESSCLAMP, rwTEXTUREADDRESSWRAP, rwTEXTUREADDRESSMIRROR};
    std::vector<hostRenderVertex> batchCorners;
    std::vector<RwUInt32> batchIndices;
    auto drawBatch = [&] {
        std::vector<RwUInt8> fits;
        for (const hostRenderVertex& v : batchCorners)
            fits.push_back(hostRenderFits(hostRenderGetGuard(), v) ? 1 : 0);
        if (!batchIndices.empty())
            hostRenderTriangles(batchCorners.data(), fits.data(), batchIndices.data(),
                                batchIndices.size() / 3, nullptr);
        batchCorners.clear();
        batchIndices.clear();
    };
    auto triangle = [&](const hostRenderVertex& a, const hostRenderVertex& b,
                        const hostRenderVertex& c) {
        if (batch == 0) {
            hostRenderTriangle(a, b, c);
            return;
        }
        for (const hostRenderVertex* v : {&a, &b, &c}) {
            batchIndices.push_back(static_cast<RwUInt32>(batchCorners.size()));
            batchCorners.push_back(*v);
        }
    };
    // A glow or a quad of colour c over texture t.
    // (In a batch, a shape now and then takes the columns of the one before, above or below
    // it, so glows of one batch share their halves' columns but not their texels.)
    float lastX = 0, lastW = 0;
    auto drawShape = [&](const RwRaster* t, const float c[4]) {
        float cx = rnd.in(-10, W + 10);
        const float cy = rnd.in(-10, H + 10);
        float hw = rnd.in(2, largest);
        const float hh = rnd.in(2, largest);
        if (batch > 0 && rnd.pick(2) == 0) {
            cx = lastX;
            hw = lastW;
        }
        lastX = cx;
        lastW = hw;
        if (rnd.pick(3) != 0) {
            // A glow: a quarter of the texture (or of part of it) mirrored about the centre,
            // a fan of eight triangles about the middle vertex.
            const float umin = rnd.pick(2) ? 0.0f : rnd.in(-0.5f, 0.5f);
            const float umax = rnd.pick(2) ? 0.5f : umin + rnd.in(0.05f, 1.5f);
            const float vmin = rnd.pick(2) ? 0.0f : rnd.in(-0.5f, 0.5f);
            const float vmax = rnd.pick(2) ? 0.5f : vmin + rnd.in(0.05f, 1.5f);
            const float ht = 0.5f / static_cast<float>(t->width);
            const float vt = 0.5f / static_cast<float>(t->height);
            const float xs[3] = {cx - hw, cx, cx + hw}, ys[3] = {cy - hh, cy, cy + hh};
            hostRenderVertex v[9];
            for (int row = 0; row < 3; row++)
                for (int col = 0; col < 3; col++)
                    v[row * 3 + col] = corner(xs[col], ys[row], col == 1 ? umax - ht : umin + ht,
                                              row == 1 ? vmax - vt : vmin + vt, c);
            const int ring[9] = {0, 1, 2, 5, 8, 7, 6, 3, 0};
            for (int k = 0; k < 8; k++)
                triangle(v[4], v[ring[k]], v[ring[k + 1]]);
            return;
        }
        // A quad, u across and v down, from anywhere over up to twice the texture.
        const float u0 = rnd.in(-1, 1), u1 = u0 + rnd.in(-2, 2);
        const float v0 = rnd.in(-1, 1), v1 = v0 + rnd.in(-2, 2);
        const hostRenderVertex q[4] = {
            corner(cx - hw, cy - hh, u0, v0, c), corner(cx + hw, cy - hh, u1, v0, c),
            corner(cx + hw, cy + hh, u1, v1, c), corner(cx - hw, cy + hh, u0, v1, c)};
        triangle(q[0], q[1], q[2]);
        triangle(q[0], q[2], q[3]);
    };
    const RwRaster* t = nullptr;
    for (int n = 0; n < shapes; n++) {
        hostRenderStates& s = hostRenderGetStates();
        if (batch > 0 && n % batch != 0) {
            // The batch's states kept; its colour and shape new.
            const float c[4] = {rnd.in(0, 255), rnd.in(0, 255), rnd.in(0, 255), rnd.in(0, 255)};
            drawShape(t, c);
            continue;
        }
        drawBatch();
        t = textures[static_cast<size_t>(rnd.pick(static_cast<int>(textures.size())))];
        s.textureRaster = const_cast<RwRaster*>(t);
        s.filter = rwFILTERLINEAR;
        s.zTest = s.zWrite = 0;
        s.addStages = 0;
        s.addressU = modes[rnd.pick(3)];
        s.addressV = rnd.pick(2) ? s.addressU : modes[rnd.pick(3)];
        const RwBlendFunction blends[5][2] = {{rwBLENDONE, rwBLENDONE},
                                              {rwBLENDONE, rwBLENDZERO},
                                              {rwBLENDSRCALPHA, rwBLENDINVSRCALPHA},
                                              {rwBLENDSRCALPHA, rwBLENDONE},
                                              {rwBLENDSRCALPHA, rwBLENDZERO}};
        const int blend = rnd.pick(3) ? 0 : rnd.pick(5);
        s.srcBlend = blends[blend][0];
        s.destBlend = blends[blend][1];
        s.vertexAlpha = rnd.pick(2);
        s.shadeMode = rnd.pick(5) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(6) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(3) != 0;
        switch (rnd.pick(4)) {
        case 0: // a range
            s.alphaCompare = {GX_GREATER, static_cast<RwUInt8>(rnd.pick(256)), GX_AOP_AND,
                              GX_ALWAYS, 0};
            break;
        case 1: // a table
            s.alphaCompare = {GX_EQUAL, static_cast<RwUInt8>(rnd.pick(256)), GX_AOP_OR, GX_LESS,
                              static_cast<RwUInt8>(rnd.pick(256))};
            break;
        default:
            s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
            break;
        }
        // One colour at every corner (the glows'), now and then bright enough to saturate.
        const float c[4] = {rnd.in(0, 255), rnd.in(0, 255), rnd.in(0, 255), rnd.in(0, 255)};
        drawShape(t, c);
    }
    drawBatch();
    if (pixelPipeline) {
        RwUInt32 passed = 0;
        GXReadPixMetric(&passed, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    std::vector<uint8_t> out(colour->pixels, colour->pixels + W * H * 4);
    RwRasterDestroy(colour);
    return out;
}

struct renderTexelPairs : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override { hostRwReset(); }
};

} // namespace

// Glows and quads over textures of 32 texels a row and fewer (held whole in registers), of 33
// to 256 (read from memory), wider than 256 (the rows drawn the other way), of sizes that are
// not powers of two and of one texel, at every instruction-set level of the runs and pixel by
// pixel: the per-pixel pipeline's pixels; and glows larger than the target (rows of many
// groups of pixels, triangles of many rows) at every level.
TEST_F(renderTexelPairs, GlowsAndScreenAlignedQuadsDrawThePixelsOfThePixelPipeline) {
    noiseLcg rnd{777};
    std::vector<RwRaster*> textures;
    for (auto [w, h] :
         {std::pair{32, 32}, {16, 8}, {5, 3}, {1, 1}, {64, 64}, {100, 7}, {300, 4}, {2, 32}})
        textures.push_back(noiseTexture(rnd, w, h));
    const std::vector<uint8_t> pipeline = drawGlows(true, true, textures);
    const std::vector<uint8_t> widePipeline = drawGlows(true, true, textures, 24, 240);
    // The drawing covers most of the target.
    {
        noiseLcg fill{4242};
        size_t drawn = 0;
        for (size_t i = 0; i < pipeline.size(); i += 4) {
            bool same = true;
            for (int k = 0; k < 4; k++)
                same = same && pipeline[i + k] == static_cast<uint8_t>(fill.next() >> 24);
            drawn += !same;
        }
        EXPECT_GT(drawn, pipeline.size() / 4 * 8 / 10);
    }
    for (int widest : {0, 1, 2}) {
        SCOPED_TRACE("widest level " + std::to_string(widest));
        hostRenderSetWideRuns(widest);
        const std::vector<uint8_t> runs = drawGlows(true, false, textures);
        // Glows wider and taller than the target: rows of many groups, many rows.
        const std::vector<uint8_t> wide = drawGlows(true, false, textures, 24, 240);
        hostRenderSetWideRuns(2);
        ASSERT_EQ(runs.size(), pipeline.size());
        size_t first = 0;
        EXPECT_EQ(differingBytes(runs, pipeline, first), 0u) << "first differing byte " << first;
        EXPECT_EQ(differingBytes(wide, widePipeline, first), 0u)
            << "large glows, first differing byte " << first;
    }
    {
        SCOPED_TRACE("pixel by pixel");
        const std::vector<uint8_t> loop = drawGlows(false, false, textures);
        size_t first = 0;
        EXPECT_EQ(differingBytes(loop, pipeline, first), 0u) << "first differing byte " << first;
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

// The same glows and quads drawn a batch of triangles at a time, as the flares' element lists
// draw their fans: a glow's halves whose values agree drawn together (each row's texel rows,
// colour and line found once for both), several glows of one batch overlapping, one and one
// held back and drawn later in the batch, the other blends in order. One shape a batch and
// several (large ones too), at every instruction-set level of the runs: the pixels of the
// pixel-by-pixel loops, which draw every triangle alone and in order.
TEST_F(renderTexelPairs, GlowsDrawnABatchAtATimeDrawThePixelsOfThePixelLoops) {
    noiseLcg rnd{778};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{32, 32}, {16, 8}, {5, 3}, {64, 64}, {100, 7}, {300, 4}})
        textures.push_back(noiseTexture(rnd, w, h));
    struct drawing {
        int shapes;
        float largest;
        int batch;
    };
    for (const drawing d : {drawing{120, 45, 1}, drawing{160, 45, 5}, drawing{30, 240, 3}}) {
        SCOPED_TRACE("shapes a batch " + std::to_string(d.batch) + ", largest " +
                     std::to_string(d.largest));
        const std::vector<uint8_t> loop =
            drawGlows(false, false, textures, d.shapes, d.largest, d.batch);
        for (int widest : {0, 1, 2}) {
            SCOPED_TRACE("widest level " + std::to_string(widest));
            hostRenderSetWideRuns(widest);
            const std::vector<uint8_t> runs =
                drawGlows(true, false, textures, d.shapes, d.largest, d.batch);
            hostRenderSetWideRuns(2);
            ASSERT_EQ(runs.size(), loop.size());
            size_t first = 0;
            EXPECT_EQ(differingBytes(runs, loop, first), 0u) << "first differing byte " << first;
        }
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

// A quad's two halves in one batch with another triangle between them across the second half:
// blended one and one the halves are drawn together after it (the same pixels in any order);
// blended by alpha or copied, each triangle in order, the second half over the triangle
// between. At every instruction-set level of the runs: the pixels of the pixel-by-pixel loops.
TEST_F(renderTexelPairs, TrianglesBetweenAQuadsHalvesKeepTheirOrderUnlessOneAndOne) {
    noiseLcg rnd{31};
    RwRaster* texture = noiseTexture(rnd, 16, 16);
    auto draw = [&](bool vectorRuns, RwBlendFunction src, RwBlendFunction dest) {
        constexpr int W = 64, H = 48;
        RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
        std::fill(colour->pixels, colour->pixels + W * H * 4, uint8_t{60});
        hostRenderResetStates();
        hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
        hostRenderSetVectorRuns(vectorRuns);
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = texture;
        s.filter = rwFILTERLINEAR;
        s.zTest = s.zWrite = 0;
        s.addressU = s.addressV = rwTEXTUREADDRESSCLAMP;
        s.srcBlend = src;
        s.destBlend = dest;
        s.vertexAlpha = 1;
        s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
        const float white[4] = {250, 240, 230, 200}, red[4] = {200, 20, 10, 150};
        const hostRenderVertex v[7] = {
            // the quad: u across, v down
            corner(4, 4, 0, 0, white), corner(60, 4, 1, 0, white), corner(60, 44, 1, 1, white),
            corner(4, 44, 0, 1, white),
            // the triangle between, over the quad's second half, its own u and v
            corner(10, 20, 0.2f, 0.9f, red), corner(58, 10, 0.9f, 0.1f, red),
            corner(50, 46, 0.5f, 0.6f, red)};
        const RwUInt8 fits[7] = {1, 1, 1, 1, 1, 1, 1};
        const RwUInt32 indices[9] = {0, 1, 2, 4, 5, 6, 0, 2, 3};
        hostRenderTriangles(v, fits, indices, 3, nullptr);
        hostRenderSetVectorRuns(true);
        hostRenderResetStates();
        std::vector<uint8_t> out(colour->pixels, colour->pixels + W * H * 4);
        RwRasterDestroy(colour);
        return out;
    };
    const RwBlendFunction blends[3][2] = {
        {rwBLENDONE, rwBLENDONE}, {rwBLENDSRCALPHA, rwBLENDINVSRCALPHA}, {rwBLENDONE, rwBLENDZERO}};
    for (const auto& blend : blends) {
        SCOPED_TRACE("blend " + std::to_string(blend[0]) + " " + std::to_string(blend[1]));
        const std::vector<uint8_t> loop = draw(false, blend[0], blend[1]);
        for (int widest : {0, 1, 2}) {
            SCOPED_TRACE("widest level " + std::to_string(widest));
            hostRenderSetWideRuns(widest);
            const std::vector<uint8_t> runs = draw(true, blend[0], blend[1]);
            hostRenderSetWideRuns(2);
            size_t first = 0;
            EXPECT_EQ(differingBytes(runs, loop, first), 0u) << "first differing byte " << first;
        }
    }
    RwRasterDestroy(texture);
}

// A texture stretched over a whole screen-sized target, as the glow's last pass adds it: more
// texel rows than the rows blended across can hold at once, so they take a few places in turn.
// Clamped, and wrapped down so that a row reads the last texel row and the first (on a target
// as wide as leaves those two one place when nothing keeps them apart), v going down and up:
// at every instruction-set level of the runs, the pixels of the pixel-by-pixel loops.
TEST_F(renderTexelPairs, TextureStretchedOverTheWholeTargetDrawsThePixelsOfThePixelLoops) {
    struct stretch {
        int width, height, texW, texH, address;
        float v0, v1;
    };
    const stretch cases[] = {
        {640, 480, 128, 128, rwTEXTUREADDRESSCLAMP, 0.0f, 1.0f},
        {640, 480, 128, 128, rwTEXTUREADDRESSWRAP, 1.25f, -0.75f},
        {880, 200, 16, 64, rwTEXTUREADDRESSWRAP, -0.5f, 1.5f},
    };
    for (const stretch& c : cases) {
        SCOPED_TRACE("target " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                     ", texture " + std::to_string(c.texW) + " x " + std::to_string(c.texH) +
                     ", address " + std::to_string(c.address));
        noiseLcg rnd{static_cast<uint32_t>(c.width + c.texH)};
        RwRaster* texture = noiseTexture(rnd, c.texW, c.texH);
        auto draw = [&](bool vectorRuns) {
            RwRaster* colour = RwRasterCreate(c.width, c.height, 0, rwRASTERTYPECAMERA);
            noiseLcg fill{99};
            for (int i = 0; i < c.width * c.height * 4; i++)
                colour->pixels[i] = static_cast<uint8_t>(fill.next() >> 24);
            hostRenderResetStates();
            hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
            hostRenderSetVectorRuns(vectorRuns);
            hostRenderStates& s = hostRenderGetStates();
            s.textureRaster = texture;
            s.filter = rwFILTERLINEAR;
            s.zTest = s.zWrite = 0;
            s.addressU = rwTEXTUREADDRESSCLAMP;
            s.addressV = c.address;
            s.srcBlend = rwBLENDSRCALPHA;
            s.destBlend = rwBLENDONE;
            s.vertexAlpha = 1;
            s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
            const float grey[4] = {128, 128, 128, 255};
            const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
            const hostRenderVertex v[4] = {corner(0, 0, 0, c.v0, grey), corner(w, 0, 1, c.v0, grey),
                                           corner(w, h, 1, c.v1, grey), corner(0, h, 0, c.v1, grey)};
            const RwUInt8 fits[4] = {1, 1, 1, 1};
            const RwUInt32 indices[6] = {0, 1, 2, 0, 2, 3};
            hostRenderTriangles(v, fits, indices, 2, nullptr);
            hostRenderSetVectorRuns(true);
            hostRenderResetStates();
            std::vector<uint8_t> out(colour->pixels,
                                     colour->pixels + static_cast<size_t>(c.width) * c.height * 4);
            RwRasterDestroy(colour);
            return out;
        };
        const std::vector<uint8_t> loop = draw(false);
        for (int widest : {0, 1, 2}) {
            SCOPED_TRACE("widest level " + std::to_string(widest));
            hostRenderSetWideRuns(widest);
            const std::vector<uint8_t> runs = draw(true);
            hostRenderSetWideRuns(2);
            size_t first = 0;
            EXPECT_EQ(differingBytes(runs, loop, first), 0u) << "first differing byte " << first;
        }
        RwRasterDestroy(texture);
    }
}
