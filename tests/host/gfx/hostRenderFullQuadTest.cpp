// Screen quads over the whole target settled without stepping their pixels: a quad no pixel
// of passes the alpha compare leaves only its depth writes, and an opaque quad drawn again as
// before is copied from the time before. Either must leave the colour and depth rasters byte
// for byte as the same two triangles drawn one by one leave them, on one drawing thread and
// on several; quads that are not such quads are drawn as usual.
#include "host/gfx/hostRenderFullQuad.h"
#include "host/gfx/hostRenderTiles.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

constexpr int W = 48, H = 40;

// The kit's states as it starts, which each frame below starts from.
hostRenderStates sDefaults;

struct fullQuadTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(startKit(W, H));
        sDefaults = hostRenderGetStates();
    }
    void TearDown() override {
        hostRenderSetThreads(1);
        hostRwReset();
    }
};

// The colour and depth rasters, as bytes.
struct targetBytes {
    std::vector<uint8_t> colour, depth;
};

targetBytes bytesOf(const testCamera& cam) {
    const RwRaster* z = RwCameraGetZRaster(cam.camera);
    const uint8_t* d = z->pixels;
    return {cam.picture(), std::vector<uint8_t>(d, d + static_cast<size_t>(W) * H * 4)};
}

// Something drawn before the quad, different for each `seed`: overlapping triangles of
// several colours, alphas and depths, so that what the quad keeps of it shows.
void drawBefore(int seed) {
    hostRenderStates& s = hostRenderGetStates();
    const hostRenderStates kept = s;
    s.textureRaster = nullptr;
    s.zTest = 1;
    s.zWrite = 1;
    s.vertexAlpha = 1;
    s.srcBlend = rwBLENDSRCALPHA;
    s.destBlend = rwBLENDINVSRCALPHA;
    s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
    s.colorUpdate = s.alphaUpdate = 1;
    for (int i = 0; i < 4; i++) {
        const int k = seed * 7 + i * 3;
        const auto c = [&](int m) { return static_cast<uint8_t>((k * m) % 256); };
        RwIm2DVertex t[3] = {im2d(static_cast<float>(-5 + (k * 5) % 30), -3.0f,
                                  0.1f * static_cast<float>(1 + k % 8), c(37), c(91), c(53), c(29)),
                             im2d(static_cast<float>(W + 4), static_cast<float>((k * 11) % H), 0.6f,
                                  c(13), c(71), c(17), 255),
                             im2d(static_cast<float>((k * 3) % W), static_cast<float>(H + 2), 0.35f,
                                  c(101), c(5), c(43), c(83))};
        RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, t, 3);
    }
    s = kept;
}

// The quad's corners in strip order: 0 and 3 opposite, the triangles 0 1 2 and 2 1 3.
struct quad {
    RwIm2DVertex v[4];
};

quad screenQuad(float x0, float y0, float x1, float y1, float z, uint8_t alpha, float uvScale) {
    return {{im2d(x0, y0, z, 200, 150, 100, alpha, 0, 0),
             im2d(x0, y1, z, 180, 140, 120, alpha, 0, uvScale),
             im2d(x1, y0, z, 160, 130, 140, alpha, uvScale, 0),
             im2d(x1, y1, z, 140, 120, 160, alpha, uvScale, uvScale)}};
}

// The quad through the shortcut (a four-vertex strip), or as its two triangles one by one.
void drawStrip(const quad& q) {
    RwIm2DVertex v[4];
    std::memcpy(v, q.v, sizeof v);
    RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, v, 4);
}
void drawTriangles(const quad& q) {
    RwIm2DVertex v[6] = {q.v[0], q.v[1], q.v[2], q.v[2], q.v[1], q.v[3]};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 6);
}

// A frame: cleared, `before` drawn, then the quad either way with `setStates` applied.
template <class STATES>
targetBytes frame(testCamera& cam, int before, const quad& q, bool strip, STATES&& setStates) {
    RwRGBA clear{10, 20, 30, 77};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    hostRenderGetStates() = sDefaults;
    drawBefore(before);
    setStates(hostRenderGetStates());
    if (strip)
        drawStrip(q);
    else
        drawTriangles(q);
    RwCameraEndUpdate(cam.camera);
    return bytesOf(cam);
}

void expectSameBytes(const targetBytes& got, const targetBytes& want) {
    ASSERT_EQ(got.colour.size(), want.colour.size());
    size_t colourDiffers = 0, depthDiffers = 0;
    for (size_t i = 0; i < got.colour.size(); i++)
        colourDiffers += got.colour[i] != want.colour[i];
    for (size_t i = 0; i < got.depth.size(); i++)
        depthDiffers += got.depth[i] != want.depth[i];
    EXPECT_EQ(colourDiffers, 0u);
    EXPECT_EQ(depthDiffers, 0u);
}

RwRaster* patternTexture() {
    RwRaster* r = RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 64; i++) {
        p[i * 4 + 0] = static_cast<uint8_t>(i * 37);
        p[i * 4 + 1] = static_cast<uint8_t>(255 - i * 11);
        p[i * 4 + 2] = static_cast<uint8_t>(i * 5);
        p[i * 4 + 3] = static_cast<uint8_t>(i % 3 == 0 ? 40 : 255);
    }
    RwRasterUnlock(r);
    return r;
}

} // namespace

TEST_F(fullQuadTest, AQuadNoPixelOfPassesTheAlphaCompareLeavesOnlyItsDepthWrites) {
    RwRaster* tex = patternTexture();
    struct row {
        const char* what;
        quad q;
        void (*states)(hostRenderStates&);
        bool settled;
    };
    // Each row changes the screen effects' fade box at alpha 0 (no depth test, depth written
    // and compared before texturing: every pixel takes the far depth and keeps its colour).
    const quad whole = screenQuad(0, 0, W, H, 1.0f, 0, 1.0f);
    const quad part = screenQuad(5, 3, 20, 30, 0.2f, 0, 1.0f);
    const row rows[] = {
        {"the fade box", whole, [](hostRenderStates&) {}, true},
        {"a nearer depth, corners beyond the target",
         screenQuad(-2, -1, W + 3, H + 1, 0.375f, 0, 1.0f), [](hostRenderStates&) {}, true},
        {"no depth writes", part, [](hostRenderStates& s) { s.zWrite = 0; }, true},
        {"depth compared after texturing", part,
         [](hostRenderStates& s) { s.zCompBeforeTexture = 0; }, true},
        {"textured", whole, [](hostRenderStates& s) { s.filter = rwFILTERLINEAR; }, true},
        {"a depth test", whole, [](hostRenderStates& s) { s.zTest = 1; }, false},
        {"part of the target", part, [](hostRenderStates&) {}, false},
        {"an alpha compare that passes 0", whole,
         [](hostRenderStates& s) {
             s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
         },
         false},
        {"alpha 1", screenQuad(0, 0, W, H, 1.0f, 1, 1.0f), [](hostRenderStates&) {}, false},
        {"faces culled", whole, [](hostRenderStates& s) { s.cullMode = rwCULLMODECULLBACK; },
         false},
        // A blend that keeps the target's colour, whatever the alpha.
        {"a kept colour, no depth writes", screenQuad(5, 3, 20, 30, 0.2f, 200, 1.0f),
         [](hostRenderStates& s) {
             s.srcBlend = rwBLENDZERO;
             s.destBlend = rwBLENDONE;
             s.zWrite = 0;
         },
         true},
        {"a kept colour, depth written after texturing, every alpha passing",
         screenQuad(0, 0, W, H, 0.625f, 200, 1.0f),
         [](hostRenderStates& s) {
             s.srcBlend = rwBLENDZERO;
             s.destBlend = rwBLENDONE;
             s.zCompBeforeTexture = 0;
             s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
         },
         true},
        {"a kept colour, depth written after an alpha compare that fails some",
         screenQuad(0, 0, W, H, 0.625f, 200, 1.0f),
         [](hostRenderStates& s) {
             s.srcBlend = rwBLENDZERO;
             s.destBlend = rwBLENDONE;
             s.zCompBeforeTexture = 0;
             s.alphaCompare = {GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0};
         },
         false},
    };
    for (int threads : {1, 4}) {
        hostRenderSetThreads(threads);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", threads " + std::to_string(threads));
            testCamera cam(W, H);
            const bool textured = std::strcmp(r.what, "textured") == 0;
            const auto states = [&](hostRenderStates& s) {
                s.textureRaster = textured ? tex : nullptr;
                s.vertexAlpha = 1;
                s.zTest = 0;
                s.zWrite = 1;
                s.zCompBeforeTexture = 1;
                s.srcBlend = rwBLENDSRCALPHA;
                s.destBlend = rwBLENDINVSRCALPHA;
                s.alphaCompare = {GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0};
                s.cullMode = rwCULLMODECULLNONE;
                r.states(s);
            };
            const targetBytes want = frame(cam, 1, r.q, false, states);
            const uint32_t before = hostRenderGetQuadStats().unseen;
            const targetBytes got = frame(cam, 1, r.q, true, states);
            EXPECT_EQ(hostRenderGetQuadStats().unseen - before, r.settled ? 1u : 0u);
            expectSameBytes(got, want);
        }
    }
    RwRasterDestroy(tex);
}

quad oneColour(float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {{im2d(0, 0, z, r, g, b, a), im2d(0, H, z, r, g, b, a), im2d(W, 0, z, r, g, b, a),
             im2d(W, H, z, r, g, b, a)}};
}

TEST_F(fullQuadTest, AQuadOfOneColourThatCoversItsPixelsIsFilled) {
    RwRaster* tex = patternTexture();
    struct row {
        const char* what;
        quad q;
        void (*states)(hostRenderStates&);
        bool filled;
    };
    // Each row changes the black-out: untextured, at full alpha over the target.
    const quad black = oneColour(0.5f, 0, 0, 0, 255);
    const row rows[] = {
        {"the black-out", black, [](hostRenderStates&) {}, true},
        {"only the alpha written, the source alone", oneColour(0.5f, 0, 0, 0, 10),
         [](hostRenderStates& s) {
             s.srcBlend = rwBLENDONE;
             s.destBlend = rwBLENDZERO;
             s.colorUpdate = 0;
             s.alphaUpdate = 1;
         },
         true},
        {"the colour kept, the alpha not", oneColour(0.5f, 30, 60, 90, 255),
         [](hostRenderStates& s) { s.alphaUpdate = 0; }, true},
        {"depth written", oneColour(0.25f, 30, 60, 90, 255),
         [](hostRenderStates& s) { s.zWrite = 1; }, true},
        {"the far depth written", oneColour(1.0f, 30, 60, 90, 255),
         [](hostRenderStates& s) { s.zWrite = 1; }, true},
        {"no vertex alpha", oneColour(0.5f, 30, 60, 90, 7),
         [](hostRenderStates& s) { s.vertexAlpha = 0; }, true},
        {"alpha short of full", oneColour(0.5f, 30, 60, 90, 254), [](hostRenderStates&) {}, false},
        {"corners of two colours",
         {{im2d(0, 0, 0.5f, 0, 0, 0, 255), im2d(0, H, 0.5f, 0, 0, 0, 255),
           im2d(W, 0, 0.5f, 0, 0, 0, 255), im2d(W, H, 0.5f, 0, 0, 1, 255)}},
         [](hostRenderStates&) {},
         false},
        {"textured", black, [](hostRenderStates& s) { s.filter = rwFILTERNEAREST; }, false},
        {"fogged", black, [](hostRenderStates& s) { s.fogEnable = 1; }, false},
        {"an alpha compare that fails it", black,
         [](hostRenderStates& s) {
             s.alphaCompare = {GX_LESS, 200, GX_AOP_AND, GX_ALWAYS, 0};
         },
         false},
        {"a depth test", black, [](hostRenderStates& s) { s.zTest = 1; }, false},
        {"added to the target", black, [](hostRenderStates& s) { s.destBlend = rwBLENDONE; },
         false},
    };
    for (int threads : {1, 4}) {
        hostRenderSetThreads(threads);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", threads " + std::to_string(threads));
            testCamera cam(W, H);
            const bool textured = std::strcmp(r.what, "textured") == 0;
            const auto states = [&](hostRenderStates& s) {
                s.textureRaster = textured ? tex : nullptr;
                s.vertexAlpha = 1;
                s.zTest = 0;
                s.zWrite = 0;
                s.srcBlend = rwBLENDSRCALPHA;
                s.destBlend = rwBLENDINVSRCALPHA;
                s.alphaCompare = {GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0};
                s.cullMode = rwCULLMODECULLNONE;
                r.states(s);
            };
            const targetBytes want = frame(cam, 2, r.q, false, states);
            const uint32_t before = hostRenderGetQuadStats().filled;
            const targetBytes got = frame(cam, 2, r.q, true, states);
            EXPECT_EQ(hostRenderGetQuadStats().filled - before, r.filled ? 1u : 0u);
            expectSameBytes(got, want);
        }
    }
    RwRasterDestroy(tex);
}

TEST_F(fullQuadTest, AnOpaqueQuadDrawnAgainAsBeforeIsCopiedWithTheSamePixels) {
    RwRaster* tex = patternTexture();
    // The front end's backdrop: textured, bilinear and repeated, opaque, every alpha passing,
    // no depth test, the target's alpha kept.
    const auto backdrop = [tex](hostRenderStates& s) {
        s.textureRaster = tex;
        s.filter = rwFILTERLINEAR;
        s.addressU = s.addressV = rwTEXTUREADDRESSWRAP;
        s.vertexAlpha = 1;
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDZERO;
        s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
        s.zTest = 0;
        s.zWrite = 0;
        s.alphaUpdate = 0;
        s.cullMode = rwCULLMODECULLNONE;
    };
    const quad q = screenQuad(0, 0, W, H, 0.5f, 255, 2.5f);
    struct row {
        const char* what;
        void (*states)(hostRenderStates&);
    };
    const row rows[] = {
        {"the target's alpha kept", [](hostRenderStates&) {}},
        {"every channel written, depth too",
         [](hostRenderStates& s) {
             s.alphaUpdate = 1;
             s.zWrite = 1;
         }},
        {"untextured", [](hostRenderStates& s) { s.textureRaster = nullptr; }},
    };
    for (int threads : {1, 4}) {
        hostRenderSetThreads(threads);
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", threads " + std::to_string(threads));
            hostRenderQuadForget();
            testCamera cam(W, H);
            const auto states = [&](hostRenderStates& s) {
                backdrop(s);
                r.states(s);
            };
            // Seen once, then again (its colours kept), then copied: each time over something
            // else drawn before it.
            const uint32_t copied = hostRenderGetQuadStats().copied;
            for (int time = 0; time < 3; time++) {
                const targetBytes want = frame(cam, time, q, false, states);
                const targetBytes got = frame(cam, time, q, true, states);
                expectSameBytes(got, want);
            }
            EXPECT_EQ(hostRenderGetQuadStats().copied - copied, 1u);
        }
    }
    RwRasterDestroy(tex);
}

// The remembered quad stays while every frame shown draws it, and is let go (its colours
// with it) once a frame is shown without it: the next time it comes it is drawn, and learnt
// again, with the same pixels throughout.
TEST_F(fullQuadTest, AnOpaqueQuadMissingFromAShownFrameIsForgotten) {
    const quad q = screenQuad(0, 0, W, H, 0.5f, 255, 1.0f);
    const auto opaque = [](hostRenderStates& s) {
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDZERO;
        s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
        s.zTest = 0;
        s.zWrite = 0;
        s.cullMode = rwCULLMODECULLNONE;
    };
    hostRenderSetThreads(1);
    hostRenderQuadForget();
    testCamera cam(W, H);
    // Each step: whether a frame without the quad is shown before it, and whether the quad
    // is then copied.
    struct step {
        bool frameWithoutIt;
        uint32_t copied;
    };
    const step steps[] = {{false, 0}, {false, 0}, {false, 1}, {false, 1},
                          {true, 0},  {false, 0}, {false, 1}};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SCOPED_TRACE(i);
        if (steps[i].frameWithoutIt)
            hostRenderQuadFrameShown();
        const targetBytes want = frame(cam, 1, q, false, opaque);
        const uint32_t copied = hostRenderGetQuadStats().copied;
        const targetBytes got = frame(cam, 1, q, true, opaque);
        expectSameBytes(got, want);
        EXPECT_EQ(hostRenderGetQuadStats().copied - copied, steps[i].copied);
        hostRenderQuadFrameShown(); // the frame that drew it
    }
}

TEST_F(fullQuadTest, AnOpaqueQuadWithAnythingChangedIsDrawnAgain) {
    RwRaster* tex = patternTexture();
    const auto backdrop = [tex](hostRenderStates& s) {
        s.textureRaster = tex;
        s.filter = rwFILTERLINEAR;
        s.vertexAlpha = 1;
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDZERO;
        s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
        s.zTest = 0;
        s.zWrite = 0;
        s.cullMode = rwCULLMODECULLNONE;
    };
    testCamera cam(W, H);
    const quad q = screenQuad(0, 0, W, H, 0.5f, 255, 2.5f);
    for (int time = 0; time < 2; time++)
        frame(cam, time, q, true, backdrop);
    const uint32_t copied = hostRenderGetQuadStats().copied;
    // A texel changed in place: the same raster, other pixels.
    uint8_t* p = RwRasterLock(tex, 0, rwRASTERLOCKWRITE);
    p[4 * 9] ^= 0x5A;
    RwRasterUnlock(tex);
    expectSameBytes(frame(cam, 2, q, true, backdrop), frame(cam, 2, q, false, backdrop));
    // A corner moved, and a state changed.
    quad moved = q;
    moved.v[3].u += 0.25f;
    expectSameBytes(frame(cam, 3, moved, true, backdrop), frame(cam, 3, moved, false, backdrop));
    const auto filtered = [&](hostRenderStates& s) {
        backdrop(s);
        s.filter = rwFILTERNEAREST;
    };
    expectSameBytes(frame(cam, 4, q, true, filtered), frame(cam, 4, q, false, filtered));
    // Blended, an alpha compare that fails some pixels, a depth test, a quad short of the
    // target: never copied, however often drawn.
    const auto blended = [&](hostRenderStates& s) {
        backdrop(s);
        s.srcBlend = rwBLENDSRCALPHA;
        s.destBlend = rwBLENDINVSRCALPHA;
    };
    const auto compared = [&](hostRenderStates& s) {
        backdrop(s);
        s.alphaCompare = {GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0};
    };
    const auto tested = [&](hostRenderStates& s) {
        backdrop(s);
        s.zTest = 1;
    };
    const quad part = screenQuad(0, 0, W - 1, H, 0.5f, 255, 2.5f);
    for (int time = 0; time < 3; time++) {
        expectSameBytes(frame(cam, time, q, true, blended), frame(cam, time, q, false, blended));
        expectSameBytes(frame(cam, time, q, true, compared), frame(cam, time, q, false, compared));
        expectSameBytes(frame(cam, time, q, true, tested), frame(cam, time, q, false, tested));
        expectSameBytes(frame(cam, time, part, true, backdrop),
                        frame(cam, time, part, false, backdrop));
    }
    EXPECT_EQ(hostRenderGetQuadStats().copied - copied, 0u);
    RwRasterDestroy(tex);
}

namespace {

// The front end's frame: the backdrop, the panel's quads blended over it, then text (other
// drawing, which ends the panel's chain). `panelShift` moves one panel quad's colour;
// `between` draws a triangle among the panel's quads; `peek` reads the target there.
struct menuFrame {
    int before = 0;
    int panelShift = 0;
    bool between = false;
    bool peek = false;
};

struct menuResult {
    targetBytes end;
    std::vector<uint8_t> peeked;
};

menuResult drawMenu(testCamera& cam, RwRaster* back, RwRaster* panel, const menuFrame& f,
                    bool strips) {
    RwRGBA clear{10, 20, 30, 77};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    hostRenderStates& s = hostRenderGetStates();
    s = sDefaults;
    drawBefore(f.before);
    const auto draw = [&](const quad& q) {
        if (strips)
            drawStrip(q);
        else
            drawTriangles(q);
    };
    s.textureRaster = back;
    s.filter = rwFILTERLINEAR;
    s.vertexAlpha = 1;
    s.srcBlend = rwBLENDONE;
    s.destBlend = rwBLENDZERO;
    s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
    s.zTest = 0;
    s.zWrite = 0;
    s.alphaUpdate = 0;
    s.cullMode = rwCULLMODECULLNONE;
    draw(screenQuad(0, 0, W, H, 0.5f, 255, 2.5f));
    s.textureRaster = panel;
    s.srcBlend = rwBLENDSRCALPHA;
    s.destBlend = rwBLENDINVSRCALPHA;
    s.alphaCompare = {GX_GREATER, 0, GX_AOP_AND, GX_ALWAYS, 0};
    menuResult out;
    for (int i = 0; i < 4; i++) {
        quad q = screenQuad(4.0f + 9.0f * i, 6, 14.0f + 9.0f * i, 30, 0.5f, 235, 1.0f);
        if (i == 2)
            for (RwIm2DVertex& v : q.v)
                v.emissiveColor ^= static_cast<RwUInt32>(f.panelShift);
        draw(q);
        if (i == 1 && f.between) {
            RwIm2DVertex t[3] = {im2d(3, 3, 0.5f, 90, 200, 10, 128),
                                 im2d(30, 12, 0.5f, 90, 200, 10, 128),
                                 im2d(12, 33, 0.5f, 90, 200, 10, 128)};
            RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, t, 3);
        }
        if (i == 0 && f.peek) {
            RwRaster* r = RwCameraGetRaster(cam.camera);
            const uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKREAD);
            out.peeked.assign(p, p + static_cast<size_t>(W) * H * 4);
            RwRasterUnlock(r);
        }
    }
    s.textureRaster = nullptr;
    RwIm2DVertex text[3] = {im2d(20, 20, 0.5f, 250, 250, 0, 255),
                            im2d(40, 24, 0.5f, 250, 250, 0, 255),
                            im2d(25, 38, 0.5f, 250, 250, 0, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, text, 3);
    RwCameraEndUpdate(cam.camera);
    out.end = bytesOf(cam);
    return out;
}

} // namespace

TEST_F(fullQuadTest, QuadsDrawnAfterACopiedOpaqueQuadAreCopiedWhenTheyRepeatThoseOfTheTimeBefore) {
    RwRaster* back = patternTexture();
    RwRaster* panel = patternTexture();
    struct step {
        menuFrame f;
        uint32_t copied; // the backdrop's copy and the panel's
    };
    // Seen, seen again (its colours taken; the panel learnt), then copied with the panel;
    // then the panel changed at its third quad (the first two held back are drawn), learnt
    // that way and copied again; something drawn after its second quad (the chain ends
    // there); a read of the target after its first quad, which sees what the quad held back
    // draws; then the chain grows again to the whole panel.
    const step steps[] = {
        {{0, 0, false, false}, 0},    {{1, 0, false, false}, 0},    {{2, 0, false, false}, 2},
        {{3, 0, false, false}, 2},    {{4, 0x30, false, false}, 1}, {{5, 0x30, false, false}, 2},
        {{6, 0x30, true, false}, 1},  {{7, 0x30, true, false}, 2},  {{8, 0x30, false, true}, 1},
        {{9, 0x30, false, false}, 2}, {{10, 0x30, false, false}, 2}};
    for (int threads : {1, 4}) {
        hostRenderSetThreads(threads);
        hostRenderQuadForget();
        testCamera cam(W, H);
        int n = 0;
        for (const step& st : steps) {
            SCOPED_TRACE("frame " + std::to_string(n++) + ", threads " + std::to_string(threads));
            const menuResult want = drawMenu(cam, back, panel, st.f, false);
            const uint32_t copied = hostRenderGetQuadStats().copied;
            const menuResult got = drawMenu(cam, back, panel, st.f, true);
            EXPECT_EQ(hostRenderGetQuadStats().copied - copied, st.copied);
            expectSameBytes(got.end, want.end);
            EXPECT_TRUE(got.peeked == want.peeked);
        }
    }
    RwRasterDestroy(back);
    RwRasterDestroy(panel);
}
