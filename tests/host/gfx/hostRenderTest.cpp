// The software renderer: a reference picture and the rules it rests on.
#include "host/gfx/hostRender.h"
#include "host/gfx/hostRenderTiles.h"
#include "renderTestNoise.h"
#include "testKit.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

const std::string kReference =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
     "renderReference.rgba")
        .string();

// An 8 x 8 texture: opaque white and half-transparent orange squares of 2 x 2 texels,
// with a fully transparent column.
RwRaster* makeTexture() {
    RwRaster* r = RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            uint8_t* t = p + (y * 8 + x) * 4;
            bool white = ((x / 2) + (y / 2)) % 2 == 0;
            t[0] = 255;
            t[1] = white ? 255 : 128;
            t[2] = white ? 255 : 0;
            t[3] = x == 7 ? 0 : (white ? 255 : 128);
        }
    }
    RwRasterUnlock(r);
    return r;
}

void drawFloor(RwRaster* texture) {
    // A floor below the camera, receding from 1 to 28 units: texturing is perspective-
    // correct and the fog thickens with distance.
    setState(rwRENDERSTATEFOGENABLE, 1);
    setState(rwRENDERSTATEFOGTYPE, rwFOGTYPELINEAR);
    RwRenderStateSet(rwRENDERSTATEFOGCOLOR,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(0xff8080a0u)));
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture);
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERNEAREST);
    RwIm3DVertex v[4];
    const float pos[4][3] = {{-4, -1, 1}, {4, -1, 1}, {4, -1, 28}, {-4, -1, 28}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 8}, {0, 8}};
    for (int i = 0; i < 4; i++) {
        RwIm3DVertexSetPos(&v[i], pos[i][0], pos[i][1], pos[i][2]);
        RwIm3DVertexSetRGBA(&v[i], 200, 220, 255, 255);
        RwIm3DVertexSetU(&v[i], uv[i][0]);
        RwIm3DVertexSetV(&v[i], uv[i][1]);
    }
    ASSERT_NE(
        RwIm3DTransform(v, 4, nullptr, rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA),
        nullptr);
    RwIm3DRenderPrimitive(rwPRIMTYPETRIFAN);
    RwIm3DEnd();
    setState(rwRENDERSTATEFOGENABLE, 0);
}

void drawReferenceScene(testCamera& cam, RwRaster* texture) {
    hostRenderResetStates();
    RwCameraSetFarClipPlane(cam.camera, 30.0f);
    RwCameraSetFogDistance(cam.camera, 4.0f);
    RwRGBA clear{20, 30, 40, 255};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);

    drawFloor(texture);

    // A textured quad, blended, keeping only texels of alpha 100 or more; the depth
    // compare after texturing lets discarded texels leave the depth alone.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, texture);
    setState(rwRENDERSTATETEXTUREFILTER, rwFILTERLINEAR);
    RwGameCubeSetAlphaCompare(GX_GEQUAL, 100, GX_AOP_AND, GX_ALWAYS, 0);
    _rwDlRenderStateSetZCompLoc(0);
    RwIm2DVertex quad[4] = {
        im2d(4, 4, 0.5f, 255, 255, 255, 255, 0, 0), im2d(40, 4, 0.5f, 255, 255, 255, 255, 2, 0),
        im2d(40, 40, 0.5f, 255, 255, 255, 255, 2, 2), im2d(4, 40, 0.5f, 255, 255, 255, 255, 0, 2)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, quad, 4);

    // Behind the quad: hidden where the quad wrote depth, seen through discarded texels.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    RwGameCubeSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    RwIm2DVertex behind[3] = {im2d(20, 10, 0.8f, 250, 220, 0, 255),
                              im2d(62, 30, 0.8f, 250, 220, 0, 255),
                              im2d(30, 62, 0.8f, 250, 220, 0, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, behind, 3);

    // In front: Gouraud colours at alpha 160 over everything.
    RwIm2DVertex front[3] = {im2d(2, 50, 0.2f, 255, 0, 0, 160), im2d(34, 62, 0.2f, 0, 255, 0, 160),
                             im2d(12, 18, 0.2f, 0, 0, 255, 160)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, front, 3);

    // An additive line across the picture, ignoring depth.
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    RwIm2DVertex line[2] = {im2d(0.5f, 63.5f, 0, 60, 60, 60, 255),
                            im2d(63.5f, 0.5f, 0, 60, 60, 60, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPELINELIST, line, 2);
    RwCameraEndUpdate(cam.camera);
    hostRenderResetStates();
}

struct renderTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startKit()); }
    void TearDown() override { hostRwReset(); }
};

// The bytes `draw` gives at each instruction-set level of the runs (four pixels at a time,
// eight with 256-bit vectors, eight with the most registers) against `one`, the pixel loop's;
// with rowAtATime, the last again with the small untextured triangles' covered pixels packed
// a row at a time instead of by the byte compress (where the processor has it).
template <class DRAW>
void expectEveryLevelDraws(const std::vector<uint8_t>& one, DRAW&& draw, bool rowAtATime = false) {
    for (int level : {0, 1, 2, 3}) {
        if (level == 3 && !rowAtATime)
            break;
        SCOPED_TRACE(level == 3 ? std::string("level 2, pixels packed a row at a time")
                                : "level " + std::to_string(level));
        hostRenderSetWideRuns(std::min(level, 2));
        hostRenderSetByteLanes(level != 3);
        const std::vector<uint8_t> runs = draw();
        hostRenderSetWideRuns(2);
        hostRenderSetByteLanes(true);
        ASSERT_EQ(one.size(), runs.size());
        size_t differ = 0, first = one.size();
        for (size_t i = 0; i < one.size(); i++)
            if (one[i] != runs[i]) {
                differ++;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first differing byte " << first;
    }
}

} // namespace

TEST_F(renderTest, ReferencePictureIsDrawnExactlyAndTheSameEveryTime) {
    RwRaster* texture = makeTexture();
    testCamera cam(64, 64);
    drawReferenceScene(cam, texture);
    std::vector<uint8_t> first = cam.picture();
    drawReferenceScene(cam, texture);
    EXPECT_EQ(cam.picture(), first);

    if (std::getenv("QV27_WRITE_REFERENCE")) {
        std::ofstream(kReference, std::ios::binary)
            .write(reinterpret_cast<const char*>(first.data()),
                   static_cast<std::streamsize>(first.size()));
        std::string png = std::filesystem::path(kReference).replace_extension(".png").string();
        hostWritePng(png.c_str(), first.data(), 64, 64);
    }
    std::string ref = readFile(kReference);
    ASSERT_EQ(ref.size(), first.size()) << kReference;
    bool same = std::memcmp(ref.data(), first.data(), first.size()) == 0;
    if (!same) {
        std::string dir = scratchDir("render_reference");
        hostWritePng((dir + "/actual.png").c_str(), first.data(), 64, 64);
        ADD_FAILURE() << "picture differs from " << kReference << "; see " << dir;
    }
    RwRasterDestroy(texture);
}

TEST_F(renderTest, SharedEdgesAreDrawnOnce) {
    testCamera cam(16, 16);
    RwRGBA black{0, 0, 0, 0};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    // A fan of triangles around an off-centre point covering the raster, edges through
    // pixel centres included: additive drawing shows any pixel drawn twice.
    RwIm2DVertex fan[6] = {im2d(7.5f, 6.5f, 0, 100, 0, 0, 255), im2d(0, 0, 0, 100, 0, 0, 255),
                           im2d(16, 0, 0, 100, 0, 0, 255),      im2d(16, 16, 0, 100, 0, 0, 255),
                           im2d(0, 16, 0, 100, 0, 0, 255),      im2d(0, 0, 0, 100, 0, 0, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, fan, 6);
    RwCameraEndUpdate(cam.camera);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(cam.pixel(x, y)[0], 100) << x << "," << y;
}

TEST_F(renderTest, AStateChangedBetweenTrianglesHoldsForTheNextOne) {
    testCamera cam(8, 8);
    RwRGBA black{0, 0, 0, 255};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    setState(rwRENDERSTATEZTESTENABLE, 0);
    setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    setState(rwRENDERSTATESRCBLEND, rwBLENDONE);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
    auto quad = [](int r, int g, int b, int a) {
        RwIm2DVertex q[4] = {im2d(0, 0, 0.5f, r, g, b, a), im2d(8, 0, 0.5f, r, g, b, a),
                             im2d(8, 8, 0.5f, r, g, b, a), im2d(0, 8, 0.5f, r, g, b, a)};
        RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, q, 4);
    };
    quad(200, 0, 0, 255);
    EXPECT_EQ(cam.pixel(3, 4), (std::array<int, 4>{200, 0, 0, 255}));
    // Written straight into the kit's states, the reference kept across triangles as the
    // model drawing keeps it.
    hostRenderStates& kit = hostRenderGetStates();
    kit.colorUpdate = 0;
    quad(0, 150, 0, 77);
    EXPECT_EQ(cam.pixel(3, 4), (std::array<int, 4>{200, 0, 0, 77}));
    GXSetColorUpdate(1);
    quad(0, 0, 180, 255);
    EXPECT_EQ(cam.pixel(3, 4), (std::array<int, 4>{0, 0, 180, 255}));
    setState(rwRENDERSTATESRCBLEND, rwBLENDZERO);
    setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
    quad(90, 90, 90, 90);
    EXPECT_EQ(cam.pixel(3, 4), (std::array<int, 4>{0, 0, 180, 255}));
    kit.srcBlend = rwBLENDONE;
    kit.destBlend = rwBLENDZERO;
    quad(10, 20, 30, 40);
    EXPECT_EQ(cam.pixel(3, 4), (std::array<int, 4>{10, 20, 30, 40}));
    RwCameraEndUpdate(cam.camera);
}

TEST_F(renderTest, DepthComparedBeforeTexturingIsWrittenEvenForDiscardedPixels) {
    for (int early = 0; early <= 1; early++) {
        testCamera cam(8, 8);
        RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam.camera);
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
        RwGameCubeSetAlphaCompare(GX_GEQUAL, 128, GX_AOP_AND, GX_GEQUAL, 128);
        _rwDlRenderStateSetZCompLoc(early);
        RwIm2DVertex q[4] = {im2d(0, 0, 0.25f, 255, 0, 0, 50), im2d(8, 0, 0.25f, 255, 0, 0, 50),
                             im2d(8, 8, 0.25f, 255, 0, 0, 50), im2d(0, 8, 0.25f, 255, 0, 0, 50)};
        RwIm2DRenderPrimitive(rwPRIMTYPETRIFAN, q, 4);
        RwCameraEndUpdate(cam.camera);
        EXPECT_EQ(cam.pixel(3, 3), (std::array<int, 4>{0, 0, 0, 255})) << early;
        EXPECT_FLOAT_EQ(cam.depth(3, 3), early ? 0.25f : 1.0f) << early;
    }
}

TEST_F(renderTest, CullingFogAndTheCameraAxes) {
    testCamera cam(32, 32);
    RwRGBA black{0, 0, 0, 255};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);

    // Back faces run clockwise on the screen.
    setState(rwRENDERSTATECULLMODE, rwCULLMODECULLBACK);
    RwIm2DVertex cw[3] = {im2d(0, 0, 0, 255, 0, 0, 255), im2d(16, 0, 0, 255, 0, 0, 255),
                          im2d(0, 16, 0, 255, 0, 0, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, cw, 3);
    EXPECT_EQ(cam.pixel(2, 2)[0], 0);
    RwIm2DVertex ccw[3] = {cw[0], cw[2], cw[1]};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, ccw, 3);
    EXPECT_EQ(cam.pixel(2, 2)[0], 255);
    setState(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);

    // A point on the camera's right axis shows on the left of the screen, one above
    // shows at the top.
    RwIm3DVertex pts[2];
    RwIm3DVertexSetPos(&pts[0], 0.5f, 0.0f, 1.0f);
    RwIm3DVertexSetPos(&pts[1], 0.0f, 0.5f, 1.0f);
    RwIm3DVertexSetRGBA(&pts[0], 0, 255, 0, 255);
    RwIm3DVertexSetRGBA(&pts[1], 0, 0, 255, 255);
    RwIm3DTransform(pts, 2, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA);
    RwIm3DRenderPrimitive(rwPRIMTYPEPOINTLIST);
    RwIm3DEnd();
    EXPECT_EQ(cam.pixel(8, 16)[1], 255);
    EXPECT_EQ(cam.pixel(16, 8)[2], 255);

    // Linear fog from 4 to 12: at 8 units, half of the fog colour.
    RwCameraEndUpdate(cam.camera);
    RwCameraSetFogDistance(cam.camera, 4.0f);
    RwCameraSetFarClipPlane(cam.camera, 12.0f);
    RwCameraBeginUpdate(cam.camera);
    setState(rwRENDERSTATEFOGENABLE, 1);
    RwRenderStateSet(rwRENDERSTATEFOGCOLOR,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(0xff00c800u)));
    RwIm3DVertex wall[4];
    const float p[4][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
    for (int i = 0; i < 4; i++) {
        RwIm3DVertexSetPos(&wall[i], p[i][0], p[i][1], 8.0f);
        RwIm3DVertexSetRGBA(&wall[i], 200, 0, 0, 255);
    }
    RwIm3DTransform(wall, 4, nullptr, rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA);
    RwIm3DRenderPrimitive(rwPRIMTYPETRIFAN);
    RwIm3DEnd();
    EXPECT_EQ(cam.pixel(20, 20), (std::array<int, 4>{100, 100, 0, 255}));
    RwCameraEndUpdate(cam.camera);
}

TEST_F(renderTest, BadVerticesAndIndicesDrawNothing) {
    testCamera cam(8, 8);
    RwRGBA black{0, 0, 0, 255};
    RwCameraClear(cam.camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwIm2DVertex v[3] = {im2d(0, 0, 0, 255, 255, 255, 255), im2d(8, 0, 0, 255, 255, 255, 255),
                         im2d(0, 8, 0, 255, 255, 255, 255)};
    // Without a camera in update nothing is drawn.
    EXPECT_FALSE(RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3));
    RwCameraBeginUpdate(cam.camera);
    RwImVertexIndex bad[3] = {0, 1, 3};
    RwIm2DRenderIndexedPrimitive(rwPRIMTYPETRILIST, v, 3, bad, 3);
    RwIm2DVertex nan[3] = {v[0], v[1], v[2]};
    nan[1].x = std::nanf("");
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, nan, 3);
    EXPECT_EQ(cam.pixel(1, 1)[0], 0);
    // Far outside the raster: clipped, the visible part still drawn.
    RwIm2DVertex huge[3] = {im2d(-1e9f, -1e9f, 0, 255, 255, 255, 255),
                            im2d(1e9f, 0, 0, 255, 255, 255, 255),
                            im2d(0, 1e9f, 0, 255, 255, 255, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, huge, 3);
    EXPECT_EQ(cam.pixel(1, 1)[0], 255);
    RwIm2DVertex wild[2] = {im2d(-3e38f, 2, 0, 9, 9, 9, 255), im2d(3e38f, 2.5f, 0, 9, 9, 9, 255)};
    RwIm2DRenderPrimitive(rwPRIMTYPELINELIST, wild, 2);
    RwCameraEndUpdate(cam.camera);
}

namespace {

// Every blend factor the kit has.
constexpr RwBlendFunction kBlends[] = {rwBLENDZERO,         rwBLENDONE,          rwBLENDSRCCOLOR,
                                       rwBLENDINVSRCCOLOR,  rwBLENDSRCALPHA,     rwBLENDINVSRCALPHA,
                                       rwBLENDDESTALPHA,    rwBLENDINVDESTALPHA, rwBLENDDESTCOLOR,
                                       rwBLENDINVDESTCOLOR, rwBLENDSRCALPHASAT};

// The states beyond the copy and alpha blends over wrapping textures, picked at random: any
// blend (half the time one of the screen passes' own: added by alpha, alpha alone, one plus
// one), clamped, mirrored or wrapping texels, the adding combine stages now and then.
void pickOtherStates(noiseLcg& rnd, hostRenderStates& s) {
    switch (rnd.pick(6)) {
    case 0:
        s.srcBlend = rwBLENDSRCALPHA;
        s.destBlend = rwBLENDONE;
        break;
    case 1:
        s.srcBlend = rwBLENDSRCALPHA;
        s.destBlend = rwBLENDZERO;
        break;
    case 2:
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDONE;
        break;
    default:
        if (rnd.pick(2)) {
            s.srcBlend = kBlends[rnd.pick(11)];
            s.destBlend = kBlends[rnd.pick(11)];
        }
        break;
    }
    const int modes[3] = {rwTEXTUREADDRESSWRAP, rwTEXTUREADDRESSCLAMP, rwTEXTUREADDRESSMIRROR};
    s.addressU = modes[rnd.pick(3)];
    s.addressV = rnd.pick(2) ? s.addressU : modes[rnd.pick(3)];
    s.addStages = rnd.pick(4) == 0 ? 1 + rnd.pick(5) : 0;
    s.addKonst = static_cast<RwUInt8>(rnd.pick(4) == 0 ? 0 : rnd.pick(256));
}

// One drawing of many triangles under changing states, writing the colour and alpha
// channels as asked (with otherStates, the states of pickOtherStates too); returns colour
// and depth bytes.
std::vector<uint8_t> drawMix(bool vectorRuns, const std::vector<RwRaster*>& textures,
                             bool colourWrites = true, bool alphaWrites = true,
                             bool otherStates = false) {
    constexpr int W = 97, H = 61;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        colour->pixels[i * 4 + 0] = static_cast<uint8_t>(i);
        colour->pixels[i * 4 + 1] = static_cast<uint8_t>(i * 3);
        colour->pixels[i * 4 + 2] = 90;
        colour->pixels[i * 4 + 3] = static_cast<uint8_t>(i * 7);
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 13) / 12.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    noiseLcg rnd{12345};
    for (int n = 0; n < 1500; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster =
            rnd.pick(5) ? textures[static_cast<size_t>(rnd.pick(static_cast<int>(textures.size())))]
                        : nullptr;
        s.filter = rnd.pick(2) ? rwFILTERLINEAR : rwFILTERNEAREST;
        const bool alpha = rnd.pick(2);
        s.srcBlend = alpha ? rwBLENDSRCALPHA : rwBLENDONE;
        s.destBlend = alpha ? rwBLENDINVSRCALPHA : rwBLENDZERO;
        s.vertexAlpha = rnd.pick(2);
        s.zTest = rnd.pick(3) != 0;
        s.zWrite = rnd.pick(3) != 0;
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(4) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = colourWrites;
        s.alphaUpdate = alphaWrites;
        s.alphaCompare = {static_cast<GXCompare>(rnd.pick(8)), static_cast<RwUInt8>(rnd.pick(256)),
                          GX_AOP_AND, GX_ALWAYS, 0};
        if (otherStates)
            pickOtherStates(rnd, s);
        // Long thin rows, small triangles with perspective, screen-aligned quads (one
        // texel row a row), triangles with perspective, and quads over most of the picture
        // turned or in perspective (long rows of runs).
        const int shape = rnd.pick(6);
        hostRenderVertex v[4];
        const float q = 1.0f;
        for (int i = 0; i < 4; i++) {
            hostRenderVertex& p = v[i];
            p.x = rnd.in(-20, W + 20);
            p.y = rnd.in(-10, H + 10);
            p.z = rnd.in(-0.1f, 1.1f);
            p.q = shape == 3 || shape == 1 ? rnd.in(0.05f, 2.0f) : q;
            p.r = rnd.in(0, 255);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = rnd.in(0, 255);
            p.u = rnd.in(-3, 3);
            p.v = rnd.in(-3, 3);
            p.fogDistance = 0.0f;
            if (rnd.pick(3) == 0)
                p.r = p.g = p.b = p.a = 255.0f;
        }
        if (shape == 1) { // small, with perspective
            for (int i = 1; i < 3; i++) {
                v[i].x = v[0].x + rnd.in(-6, 6);
                v[i].y = v[0].y + rnd.in(-6, 6);
            }
        }
        if (shape == 2) { // a screen-aligned quad, texture rows along screen rows
            const float x0 = rnd.in(-10, 40), x1 = x0 + rnd.in(4, 80);
            const float y0 = rnd.in(-5, 40), y1 = y0 + rnd.in(1, 30);
            const float u0 = rnd.in(-2, 2), u1 = u0 + rnd.in(-4, 4);
            const float v0 = rnd.in(-2, 2), v1 = v0 + rnd.in(-4, 4);
            const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            for (int i = 0; i < 4; i++) {
                v[i].x = xs[i];
                v[i].y = ys[i];
                v[i].u = us[i];
                v[i].v = vs[i];
                v[i].z = v[0].z;
                v[i].r = v[0].r;
                v[i].g = v[0].g;
                v[i].b = v[0].b;
                v[i].a = v[0].a;
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[0], v[2], v[3]);
            continue;
        }
        if (shape >= 4) {
            // A square turned by a random angle, or the whole picture with 1/w a plane
            // over it (as a turned floor or a receding wall has), texel coordinates
            // repeating several times.
            const float turn = rnd.in(0.0f, 6.2832f), side = rnd.in(30, 90);
            const float qa = rnd.in(0.05f, 2.0f), qx = rnd.in(-0.015f, 0.015f),
                        qy = rnd.in(-0.015f, 0.015f);
            const float cx[4] = {-1, 1, 1, -1}, cy[4] = {-1, -1, 1, 1};
            // Now and then texel coordinates far from the texture's origin, where the
            // stepped and single-precision runs hand pixels to the exact pipeline.
            const float reach = rnd.pick(4) == 0 ? 4000.0f : 1.0f;
            for (int i = 0; i < 4; i++) {
                if (shape == 4) {
                    const float dx = cx[i] * side / 2, dy = cy[i] * side / 2;
                    v[i].x = W / 2.0f + dx * std::cos(turn) - dy * std::sin(turn);
                    v[i].y = H / 2.0f + dx * std::sin(turn) + dy * std::cos(turn);
                    v[i].q = 1.0f;
                } else {
                    v[i].x = (cx[i] + 1) / 2 * (W + 8) - 4;
                    v[i].y = (cy[i] + 1) / 2 * (H + 8) - 4;
                    v[i].q = std::max(0.02f, qa + qx * v[i].x + qy * v[i].y);
                }
                v[i].u = v[0].u + (cx[i] + 1) * rnd.in(1, 3);
                v[i].v = v[0].v + (cy[i] + 1) * rnd.in(1, 3);
            }
            for (int i = 0; i < 4; i++) {
                v[i].u *= reach;
                v[i].v *= reach;
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[0], v[2], v[3]);
            continue;
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

TEST_F(renderTest, RunsDrawnFourPixelsAtATimeMatchThePixelByPixelLoop) {
    noiseLcg rnd{777};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{64, 64}, {1, 8}, {2, 2}, {8, 1}, {128, 32}, {16, 256}})
        textures.push_back(noiseTexture(rnd, w, h));
    // Textures whose sizes are not powers of two, for the other states.
    for (auto [w, h] : {std::pair{3, 5}, {100, 7}, {33, 33}, {1, 1}})
        textures.push_back(noiseTexture(rnd, w, h));
    const std::vector<RwRaster*> powersOfTwo(textures.begin(), textures.begin() + 6);
    // The copy and alpha blends over wrapping textures, then every other state too, with
    // every channel written and with the alpha's or the colour's writes off.
    struct mixCase {
        const char* name;
        bool otherStates, colourWrites, alphaWrites;
    };
    for (const mixCase& m : {mixCase{"copy and alpha blends", false, true, true},
                             mixCase{"other states", true, true, true},
                             mixCase{"other states, alpha kept", true, true, false},
                             mixCase{"other states, colour kept", true, false, true}}) {
        SCOPED_TRACE(m.name);
        const std::vector<RwRaster*>& used = m.otherStates ? textures : powersOfTwo;
        const std::vector<uint8_t> one =
            drawMix(false, used, m.colourWrites, m.alphaWrites, m.otherStates);
        const std::vector<uint8_t> four =
            drawMix(true, used, m.colourWrites, m.alphaWrites, m.otherStates);
        ASSERT_EQ(one.size(), four.size());
        size_t differ = 0, first = one.size();
        for (size_t i = 0; i < one.size(); i++)
            if (one[i] != four[i]) {
                differ++;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "first differing byte " << first;
        // The drawing really covers the picture with many states.
        size_t changed = 0;
        for (size_t i = 0; i < 97 * 61 * 4; i += 4)
            changed += m.colourWrites ? one[i] != static_cast<uint8_t>(i / 4)
                                      : one[i + 3] != static_cast<uint8_t>(i / 4 * 7);
        EXPECT_GT(changed, 97u * 61u * 9 / 10);
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

// Where the processor runs eight pixels at a time (the default there), the four-pixel
// groups still draw every run when that is turned off, and the eight-pixel groups on the
// 256-bit instruction set alone: each against the pixel loop, over textures as small as a
// texel pair (every group crosses a texture's edge) and as wide as a group, with and
// without perspective.
TEST_F(renderTest, FourAndEightPixelGroupsDrawTheSamePixelsAsThePixelLoop) {
    noiseLcg rnd{4242};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{64, 64}, {2, 1}, {1, 2}, {8, 8}, {256, 4}, {4, 128}})
        textures.push_back(noiseTexture(rnd, w, h));
    struct mixCase {
        const char* name;
        bool colourWrites, alphaWrites;
    };
    for (const mixCase& m :
         {mixCase{"every channel", true, true}, mixCase{"alpha kept", true, false},
          mixCase{"colour kept", false, true}}) {
        SCOPED_TRACE(m.name);
        const std::vector<uint8_t> one = drawMix(false, textures, m.colourWrites, m.alphaWrites);
        // Four pixels at a time, eight with 256-bit vectors, eight with the most registers.
        expectEveryLevelDraws(
            one, [&] { return drawMix(true, textures, m.colourWrites, m.alphaWrites); });
        // The drawing really covers the picture.
        size_t changed = 0;
        for (size_t i = 0; i < 97 * 61 * 4; i += 4)
            changed += m.colourWrites ? one[i] != static_cast<uint8_t>(i / 4)
                                      : one[i + 3] != static_cast<uint8_t>(i / 4 * 7);
        EXPECT_GT(changed, 97u * 61u * 9 / 10);
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

namespace {

// Small triangles without perspective (at most eight pixels across, as models far away
// give), alone and as meshes of shared edges, under random copy and alpha blends, depth
// tests and writes before or after texturing, alpha compares, flat shading and channel
// writes, some reaching past the target's edges; returns colour and depth bytes.
std::vector<uint8_t> drawSmallMix(bool vectorRuns, const std::vector<RwRaster*>& textures) {
    constexpr int W = 61, H = 37;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(i * (k + 3));
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 7) / 6.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    noiseLcg rnd{4242};
    for (int n = 0; n < 600; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster =
            rnd.pick(6) ? textures[static_cast<size_t>(rnd.pick(static_cast<int>(textures.size())))]
                        : nullptr;
        s.filter = rnd.pick(2) ? rwFILTERLINEAR : rwFILTERNEAREST;
        const bool alpha = rnd.pick(2);
        s.srcBlend = alpha ? rwBLENDSRCALPHA : rwBLENDONE;
        s.destBlend = alpha ? rwBLENDINVSRCALPHA : rwBLENDZERO;
        s.vertexAlpha = rnd.pick(2);
        s.zTest = rnd.pick(3) != 0;
        s.zWrite = rnd.pick(3) != 0;
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(5) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(6) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(3) != 0;
        s.alphaCompare = {static_cast<GXCompare>(rnd.pick(8)), static_cast<RwUInt8>(rnd.pick(256)),
                          GX_AOP_AND, GX_ALWAYS, 0};
        // A small mesh of cells up to 4.5 pixels a side, or one triangle.
        const int cells = rnd.pick(3) ? 1 + rnd.pick(3) : 0;
        const float cw = rnd.in(0.5f, 4.5f), ch = rnd.in(0.5f, 4.5f);
        const float x0 = rnd.in(-6, W + 2), y0 = rnd.in(-6, H + 2);
        auto corner = [&](float x, float y) {
            hostRenderVertex p{};
            p.x = x;
            p.y = y;
            p.z = rnd.in(-0.05f, 1.05f);
            p.q = 1.0f;
            p.r = rnd.in(0, 255);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = rnd.pick(3) ? rnd.in(0, 255) : 255.0f;
            p.u = rnd.in(-2, 2);
            p.v = rnd.in(-2, 2);
            if (rnd.pick(4) == 0)
                p.r = p.g = p.b = 255.0f;
            return p;
        };
        if (cells == 0) {
            const hostRenderVertex a = corner(x0, y0),
                                   b = corner(x0 + rnd.in(-8, 8), y0 + rnd.in(-8, 8)),
                                   c = corner(x0 + rnd.in(-8, 8), y0 + rnd.in(-8, 8));
            hostRenderTriangle(a, b, c);
            continue;
        }
        std::vector<hostRenderVertex> grid;
        for (int j = 0; j <= cells; j++)
            for (int i = 0; i <= cells; i++)
                grid.push_back(corner(x0 + cw * i, y0 + ch * j));
        for (int j = 0; j < cells; j++)
            for (int i = 0; i < cells; i++) {
                const size_t a = static_cast<size_t>(j * (cells + 1) + i), b = a + 1,
                             d = a + static_cast<size_t>(cells) + 1, c = d + 1;
                hostRenderTriangle(grid[a], grid[d], grid[b]);
                hostRenderTriangle(grid[b], grid[d], grid[c]);
            }
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

TEST_F(renderTest, SmallTrianglesMatchThePixelByPixelLoop) {
    noiseLcg rnd{99};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{64, 64}, {1, 4}, {2, 2}, {8, 1}, {32, 16}})
        textures.push_back(noiseTexture(rnd, w, h));
    const std::vector<uint8_t> one = drawSmallMix(false, textures);
    // Four-pixel vectors, the rows' pieces eight lanes at a time with 256-bit vectors, and
    // the same with the most registers.
    expectEveryLevelDraws(one, [&] { return drawSmallMix(true, textures); });
    // The triangles really cover most of the picture.
    size_t changed = 0;
    for (size_t i = 0; i < 61 * 37; i++)
        changed += one[i * 4] != static_cast<uint8_t>(i * 3) ||
                   one[i * 4 + 3] != static_cast<uint8_t>(i * 6);
    EXPECT_GT(changed, 61u * 37u / 2);
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

namespace {

// How the corners' colours of drawSmallBoxes' triangles lie: within 20 of one another; all
// the same (white now and then, as a model lit by one light gives); or within 0.002 of a
// value just below a half, so that a row's colour may round either way to its byte (half of
// those with two corners on one line across of one colour, so that it changes down alone).
enum cornerColours { COLOURS_NEAR, COLOURS_ONE, COLOURS_NEARLY_ONE };

// Small triangles whose boxes are `across` pixels wide (their corners from inside one pixel
// to inside the pixel across - 1 on) and up to 12 rows tall, some reaching past the
// target's left and right edges, their texel coordinates wrapping several times over the
// texture (near the origin or far from it), under random blends, depth orders, alpha compares, flat
// shading and channel writes; returns colour and depth bytes. A triangle's colours lie near one
// another (the narrowest triangles change colour fast across), so that no covered pixel's colour
// leaves the range.
std::vector<uint8_t> drawSmallBoxes(bool vectorRuns, RwRaster* texture, int across, int W = 29,
                                    cornerColours colours = COLOURS_NEAR) {
    constexpr int H = 23;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(i * (k + 5));
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 5) / 4.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    noiseLcg rnd{static_cast<uint32_t>(1000 + across)};
    for (int n = 0; n < 300; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = rnd.pick(5) ? texture : nullptr;
        s.filter = rnd.pick(3) ? rwFILTERLINEAR : rwFILTERNEAREST;
        const bool alpha = rnd.pick(2);
        s.srcBlend = alpha ? rwBLENDSRCALPHA : rwBLENDONE;
        s.destBlend = alpha ? rwBLENDINVSRCALPHA : rwBLENDZERO;
        s.vertexAlpha = rnd.pick(2);
        s.zTest = rnd.pick(4) != 0;
        s.zWrite = rnd.pick(4) != 0;
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(5) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(6) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(3) != 0;
        s.alphaCompare = rnd.pick(2) ? hostGXAlphaCompare{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0}
                                     : hostGXAlphaCompare{static_cast<GXCompare>(rnd.pick(8)),
                                                          static_cast<RwUInt8>(rnd.pick(256)),
                                                          GX_AOP_AND, GX_ALWAYS, 0};
        const float pixel = static_cast<float>(rnd.pick(W + 4) - 4);
        const float left = pixel + rnd.in(0.05f, 0.45f);
        const float right = pixel + static_cast<float>(across - 1) + rnd.in(0.55f, 0.95f);
        const float top = rnd.in(-3, H), tall = rnd.in(1.0f, 12.0f);
        // Now and then texel coordinates some 2^24 texels from the origin, whose sums in
        // 1/2^32 texels outgrow 2^52.
        const float far = rnd.pick(4) == 0 ? 2.0e7f / static_cast<float>(texture->width) : 0.0f;
        float base[4] = {rnd.in(60, 195), rnd.in(60, 195), rnd.in(60, 195),
                         rnd.pick(3) ? rnd.in(60, 195) : 255.0f};
        if (colours == COLOURS_ONE && rnd.pick(3) == 0)
            base[0] = base[1] = base[2] = 255.0f;
        if (colours == COLOURS_NEARLY_ONE)
            for (float& b : base)
                b = b == 255.0f ? b : std::floor(b) + 0.4995f;
        auto spread = [&] {
            switch (colours) {
            case COLOURS_NEAR:
                return rnd.in(-20, 20);
            case COLOURS_ONE:
                return 0.0f;
            case COLOURS_NEARLY_ONE:
                return rnd.in(-0.002f, 0.002f);
            }
            return 0.0f;
        };
        auto corner = [&](float x, float y) {
            hostRenderVertex p{};
            p.x = x;
            p.y = y;
            p.z = rnd.in(-0.05f, 1.05f);
            p.q = 1.0f;
            p.r = base[0] + spread();
            p.g = base[1] + spread();
            p.b = base[2] + spread();
            p.a = base[3] == 255.0f ? 255.0f : base[3] + spread();
            p.u = far + rnd.in(-3, 3);
            p.v = rnd.in(-3, 3);
            return p;
        };
        // Two corners near the top or the bottom, the third across the box at the other.
        const bool down = rnd.pick(2);
        auto near = [&] {
            return down ? top + rnd.in(0, tall * 0.3f) : top + tall - rnd.in(0, tall * 0.3f);
        };
        hostRenderVertex a = corner(left, near()), b = corner(right, near()),
                         c = corner(rnd.in(left, right), down ? top + tall : top);
        if (colours == COLOURS_NEARLY_ONE && rnd.pick(2)) {
            // Two corners on one line across, of one colour a little below the half
            // and the third a little above: the colours change down alone, across it.
            b.y = a.y;
            float* const ca[4] = {&a.r, &a.g, &a.b, &a.a};
            float* const cb[4] = {&b.r, &b.g, &b.b, &b.a};
            float* const cc[4] = {&c.r, &c.g, &c.b, &c.a};
            for (int i = 0; i < 4; i++)
                if (base[i] != 255.0f) {
                    *ca[i] = *cb[i] = base[i] - 0.005f;
                    *cc[i] = base[i] + 0.005f;
                }
        }
        hostRenderTriangle(a, b, c);
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

// How many of the first `pixels` pixels drawSmallBoxes' triangles changed from the target as
// it was (red or alpha no longer the starting pattern).
size_t pixelsChanged(const std::vector<uint8_t>& bytes, size_t pixels) {
    size_t changed = 0;
    for (size_t i = 0; i < pixels; i++)
        changed += bytes[i * 4] != static_cast<uint8_t>(i * 5) ||
                   bytes[i * 4 + 3] != static_cast<uint8_t>(i * 8);
    return changed;
}

} // namespace

// Boxes of every width up to eight pixels, over the smallest textures (each texel its own
// neighbour across or down, or both) and a larger one, the texel coordinates wrapping:
// drawn by every instruction set level as by the pixel loop.
TEST_F(renderTest, SmallTrianglesOfEveryWidthMatchThePixelLoop) {
    noiseLcg rnd{321};
    struct sizeCase {
        int w, h;
    };
    for (const sizeCase& size : {sizeCase{1, 1}, {2, 1}, {1, 2}, {2, 2}, {64, 32}}) {
        RwRaster* texture = noiseTexture(rnd, size.w, size.h);
        for (int across = 1; across <= 8; across++) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " texels, boxes "
                                            << across << " pixels across");
            const std::vector<uint8_t> one = drawSmallBoxes(false, texture, across);
            expectEveryLevelDraws(one, [&] { return drawSmallBoxes(true, texture, across); });
            // The triangles really draw: many pixels differ from the target as it was.
            const size_t changed = pixelsChanged(one, 29 * 23);
            EXPECT_GT(changed, 10u * static_cast<size_t>(across));
        }
        RwRasterDestroy(texture);
    }
}

// Triangles of one colour at every corner (white among them), and of colours a few
// thousandths apart about a whole number (the rows' colours rounding either way): drawn by
// every instruction set level as by the pixel loop.
TEST_F(renderTest, SmallTrianglesOfOneColourMatchThePixelLoop) {
    noiseLcg rnd{777};
    RwRaster* texture = noiseTexture(rnd, 16, 8);
    for (cornerColours colours : {COLOURS_ONE, COLOURS_NEARLY_ONE}) {
        for (int across : {1, 3, 5, 8}) {
            SCOPED_TRACE(testing::Message() << (colours == COLOURS_ONE ? "one colour" : "nearly one")
                                            << ", boxes " << across << " pixels across");
            const std::vector<uint8_t> one = drawSmallBoxes(false, texture, across, 29, colours);
            expectEveryLevelDraws(
                one, [&] { return drawSmallBoxes(true, texture, across, 29, colours); });
            const size_t changed = pixelsChanged(one, 29 * 23);
            EXPECT_GT(changed, 10u * static_cast<size_t>(across));
        }
    }
    RwRasterDestroy(texture);
}

// Targets narrower than a row's piece of four pixels: every piece reaches past its row's
// end (where the next row's pixels lie), on every instruction set level as by the pixel loop.
TEST_F(renderTest, SmallTrianglesOnTargetsNarrowerThanAPieceMatchThePixelLoop) {
    noiseLcg rnd{654};
    RwRaster* texture = noiseTexture(rnd, 4, 4);
    for (int width : {1, 2, 3}) {
        for (int across : {1, 3, 5, 8}) {
            SCOPED_TRACE(testing::Message() << "target " << width << " pixels wide, boxes "
                                            << across << " pixels across");
            const std::vector<uint8_t> one = drawSmallBoxes(false, texture, across, width);
            expectEveryLevelDraws(one,
                                  [&] { return drawSmallBoxes(true, texture, across, width); });
            // The triangles really draw there.
            const size_t changed = pixelsChanged(one, static_cast<size_t>(width) * 23);
            EXPECT_GT(changed, 0u);
        }
    }
    RwRasterDestroy(texture);
}

namespace {

// Triangles under states the stepped runs do not take (see pickOtherStates; copy and alpha
// blends only over clamped or mirrored texels, textures whose sizes are not powers of two, or
// with the adding stages), drawn on a target of noise with depth: long thin and small
// triangles, screen-aligned quads (the texel row the same along a row, as the screen passes
// draw) and turned ones; without perspective, or with each corner's q at random (as the
// lightning's strips and the water's reflection have it). With pixelPipeline the pixel
// counter is on, which sends every pixel through the per-pixel pipeline.
std::vector<uint8_t> drawOtherStates(bool vectorRuns, bool pixelPipeline,
                                     const std::vector<RwRaster*>& textures,
                                     bool perspective = false) {
    constexpr int W = 83, H = 47;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    noiseLcg rnd{9001};
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(rnd.next() >> 24);
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 11) / 10.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderSetVectorRuns(vectorRuns);
    if (pixelPipeline)
        GXClearPixMetric();
    for (int n = 0; n < 1200; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster =
            rnd.pick(6) ? textures[static_cast<size_t>(rnd.pick(static_cast<int>(textures.size())))]
                        : nullptr;
        s.filter = rnd.pick(2) ? rwFILTERLINEAR : rwFILTERNEAREST;
        const bool alpha = rnd.pick(2);
        s.srcBlend = alpha ? rwBLENDSRCALPHA : rwBLENDONE;
        s.destBlend = alpha ? rwBLENDINVSRCALPHA : rwBLENDZERO;
        s.vertexAlpha = rnd.pick(2);
        // Depth now and then: the screen passes draw without it.
        const bool depthOn = rnd.pick(3) == 0;
        s.zTest = depthOn && rnd.pick(2);
        s.zWrite = depthOn && rnd.pick(2);
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(4) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(5) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(3) != 0;
        s.alphaCompare = rnd.pick(2) ? hostGXAlphaCompare{GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0}
                                     : hostGXAlphaCompare{static_cast<GXCompare>(rnd.pick(8)),
                                                          static_cast<RwUInt8>(rnd.pick(256)),
                                                          GX_AOP_AND, GX_ALWAYS, 0};
        pickOtherStates(rnd, s);
        const RwRaster* t = s.textureRaster;
        const bool pow2 =
            t && (t->width & (t->width - 1)) == 0 && (t->height & (t->height - 1)) == 0;
        const bool steppedBlend =
            (s.srcBlend == rwBLENDONE && s.destBlend == rwBLENDZERO) ||
            (s.srcBlend == rwBLENDSRCALPHA && s.destBlend == rwBLENDINVSRCALPHA);
        if (steppedBlend && s.addStages == 0 && (!t || pow2)) {
            if (t)
                s.addressU = rwTEXTUREADDRESSCLAMP;
            else
                s.destBlend = rwBLENDONE;
        }
        hostRenderVertex v[4];
        const bool oneColour = rnd.pick(3) == 0;
        const bool farTexels = n % 29 == 0;
        for (hostRenderVertex& p : v) {
            p.x = rnd.in(-10, W + 10);
            p.y = rnd.in(-10, H + 10);
            p.z = rnd.in(-0.1f, 1.1f);
            p.q = perspective ? rnd.in(0.05f, 2.0f) : 1.0f;
            p.r = rnd.in(0, 255);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = rnd.in(0, 255);
            p.u = rnd.in(-1.5f, 2.5f);
            p.v = rnd.in(-1.5f, 2.5f);
            p.fogDistance = 0.0f;
            if (farTexels) { // texel numbers past 32 bits
                p.u *= 4e7f;
                p.v *= 4e7f;
            }
            if (oneColour) {
                p.r = v[0].r;
                p.g = v[0].g;
                p.b = v[0].b;
                p.a = v[0].a;
            }
        }
        const int shape = rnd.pick(4);
        if (shape == 0) { // small
            for (int i = 1; i < 3; i++) {
                v[i].x = v[0].x + rnd.in(-5, 5);
                v[i].y = v[0].y + rnd.in(-5, 5);
            }
        }
        if (shape >= 2) {
            // A screen-aligned quad (u across, v down) or the same quad turned.
            float x0 = rnd.in(-10, 50), x1 = x0 + rnd.in(3, 70);
            float y0 = rnd.in(-10, 30), y1 = y0 + rnd.in(2, 40);
            float u0 = rnd.in(-1, 1), u1 = u0 + rnd.in(-2, 2);
            float v0 = rnd.in(-1, 1), v1 = v0 + rnd.in(-2, 2);
            if (t && rnd.pick(3) == 0) {
                // A texel a pixel, texel centres on pixel centres or a hair before them (the
                // weights 0 or 256), as a copy of the screen drawn back over it has them.
                x0 = std::floor(x0), x1 = std::floor(x1), y0 = std::floor(y0), y1 = std::floor(y1);
                u0 = rnd.pick(2) ? 0.0f : -0.001f / static_cast<float>(t->width);
                v0 = rnd.pick(2) ? 0.0f : -0.001f / static_cast<float>(t->height);
                u1 = u0 + (x1 - x0) / static_cast<float>(t->width);
                v1 = v0 + (y1 - y0) / static_cast<float>(t->height);
            }
            const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            const float turn = shape == 3 ? rnd.in(0.0f, 6.2832f) : 0.0f;
            const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            for (int i = 0; i < 4; i++) {
                const float dx = xs[i] - cx, dy = ys[i] - cy;
                v[i].x = cx + dx * std::cos(turn) - dy * std::sin(turn);
                v[i].y = cy + dx * std::sin(turn) + dy * std::cos(turn);
                v[i].u = us[i];
                v[i].v = vs[i];
                v[i].z = v[0].z;
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[0], v[2], v[3]);
            continue;
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    if (pixelPipeline) {
        RwUInt32 passed = 0;
        GXReadPixMetric(&passed, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    hostRenderSetVectorRuns(true);
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

// The screen passes' states (other blends, the adding stages, clamped texels, textures of
// any size) give, without perspective and with it, four and eight pixels at a time at every
// instruction-set level and pixel by pixel, the very pixels and depths of the per-pixel
// pipeline.
TEST_F(renderTest, OtherStatesDrawThePixelsOfThePixelPipeline) {
    noiseLcg rnd{31337};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{128, 128}, {8, 8}, {1, 4}, {64, 60}, {5, 3}, {37, 1}, {2, 2}})
        textures.push_back(noiseTexture(rnd, w, h));
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "with perspective" : "without perspective");
        const std::vector<uint8_t> pipeline = drawOtherStates(true, true, textures, perspective);
        constexpr size_t kPixels = 83 * 47;
        // The drawing covers most of the picture.
        size_t drawn = 0;
        {
            const std::vector<uint8_t> none = [&] {
                noiseLcg fill{9001};
                std::vector<uint8_t> bytes(kPixels * 4);
                for (uint8_t& b : bytes)
                    b = static_cast<uint8_t>(fill.next() >> 24);
                return bytes;
            }();
            for (size_t i = 0; i < kPixels; i++)
                drawn += !std::equal(none.begin() + i * 4, none.begin() + i * 4 + 4,
                                     pipeline.begin() + i * 4);
        }
        EXPECT_GT(drawn, kPixels * 9 / 10);
        expectEveryLevelDraws(pipeline,
                              [&] { return drawOtherStates(true, false, textures, perspective); });
        {
            SCOPED_TRACE("pixel by pixel");
            const std::vector<uint8_t> runs = drawOtherStates(false, false, textures, perspective);
            ASSERT_EQ(runs.size(), pipeline.size());
            size_t differ = 0, first = runs.size();
            for (size_t i = 0; i < runs.size(); i++)
                if (runs[i] != pipeline[i]) {
                    differ++;
                    first = std::min(first, i);
                }
            EXPECT_EQ(differ, 0u) << "first differing byte " << first;
        }
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

namespace {

// Small untextured triangles (boxes up to 16 pixels across and 16 rows, slivers of a row or
// two, and a few larger), with perspective or without, under the blends the lanes of small
// triangles take (copy, alpha, source alpha and one, one and one) and another, each with
// flat or Gouraud colours, vertex alpha on or off, alpha compares of one range of values and
// of two, depth tested and written before the colour or after it or not at all, and channels
// whose writes are off; over a target of noise with depth. With pixelPipeline the pixel
// counter is on, which sends every pixel through the per-pixel pipeline. With sameChannels
// every corner has the same colour, or the same but for one channel (red, green, blue or
// alpha), the colours taken from values at the bytes' edges and beyond them; that channel
// changing only down the rows or only across them in some, and with perspective a corner at
// q 0 in some.
std::vector<uint8_t> drawSmallUntextured(bool pixelPipeline, bool perspective,
                                         bool sameChannels = false) {
    constexpr int W = 61, H = 43;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    noiseLcg rnd{4242};
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(rnd.next() >> 24);
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 13) / 12.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    if (pixelPipeline)
        GXClearPixMetric();
    static constexpr RwBlendFunction kPairs[5][2] = {{rwBLENDONE, rwBLENDZERO},
                                                     {rwBLENDSRCALPHA, rwBLENDINVSRCALPHA},
                                                     {rwBLENDSRCALPHA, rwBLENDONE},
                                                     {rwBLENDONE, rwBLENDONE},
                                                     {rwBLENDDESTCOLOR, rwBLENDSRCALPHA}};
    for (int n = 0; n < 3000; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = nullptr;
        const int pair = rnd.pick(5);
        s.srcBlend = kPairs[pair][0];
        s.destBlend = kPairs[pair][1];
        s.vertexAlpha = rnd.pick(2);
        s.zTest = rnd.pick(3) != 0;
        s.zWrite = rnd.pick(2);
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(4) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.colorUpdate = rnd.pick(4) != 0;
        s.alphaUpdate = rnd.pick(3) != 0;
        switch (rnd.pick(3)) {
        case 0:
            s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
            break;
        case 1: // one range
            s.alphaCompare = {GX_GEQUAL, static_cast<RwUInt8>(rnd.pick(256)), GX_AOP_AND, GX_LEQUAL,
                              static_cast<RwUInt8>(rnd.pick(256))};
            break;
        default: // all but one value, or two ranges
            s.alphaCompare = {rnd.pick(2) ? GX_NEQUAL : GX_LESS,
                              static_cast<RwUInt8>(64 + rnd.pick(128)), GX_AOP_OR, GX_GREATER,
                              static_cast<RwUInt8>(192 + rnd.pick(64))};
            break;
        }
        hostRenderVertex v[3];
        const float x = rnd.in(-4, W + 4), y = rnd.in(-4, H + 4);
        const int shape = rnd.pick(8);
        // across and down: a box up to 16 by 16, a sliver of a row or two, or larger
        const float across = shape == 0 ? rnd.in(16, 30) : rnd.in(0.5f, 15.5f);
        const float down = shape == 0  ? rnd.in(16, 30)
                           : shape < 3 ? rnd.in(0.3f, 2.0f)
                                       : rnd.in(0.5f, 15.5f);
        // Red and alpha past 0 and 255 too, under the blends the stepped runs do not take.
        const float beyond = pair >= 2 ? 20.0f : 0.0f;
        for (hostRenderVertex& p : v) {
            p.x = x + rnd.in(0, across);
            p.y = y + rnd.in(0, down);
            p.z = rnd.in(-0.1f, 1.1f);
            p.q = perspective ? rnd.in(0.05f, 2.0f) : 1.0f;
            p.r = rnd.in(-beyond, 255 + beyond);
            p.g = rnd.in(0, 255);
            p.b = rnd.in(0, 255);
            p.a = rnd.in(-beyond, 255 + beyond);
            p.u = p.v = 0.0f;
            p.fogDistance = 0.0f;
        }
        if (sameChannels) {
            static constexpr float kValues[] = {0.0f,   -0.0f,  0.49f,  0.5f,   127.5f, 128.49f,
                                                254.5f, 254.6f, 255.0f, -20.0f, 275.0f, 1e7f};
            constexpr int kCount = static_cast<int>(std::size(kValues));
            float colour[4];
            for (float& c : colour)
                c = rnd.pick(3) ? kValues[rnd.pick(kCount)] : rnd.in(0, 255);
            const int changing = rnd.pick(5); // 4: none
            for (hostRenderVertex& p : v)
                for (int i = 0; i < 4; i++)
                    (&p.r)[i] = i == changing ? rnd.in(0, 255) : colour[i];
            // An edge along a row or a column whose corners share the changing channel's
            // value: that channel then changes only down the rows or only across them.
            if (changing < 4 && rnd.pick(2)) {
                if (rnd.pick(2))
                    v[1].y = v[0].y;
                else
                    v[1].x = v[0].x;
                (&v[1].r)[changing] = (&v[0].r)[changing];
            }
            // A corner at q 0 and the others at 1: the colours' planes (a colour times q,
            // times 1 where q is 0) are then flat where the corners' colours are the same,
            // q's is not.
            if (perspective && rnd.pick(6) == 0) {
                for (hostRenderVertex& p : v)
                    p.q = 1.0f;
                v[rnd.pick(3)].q = 0.0f;
            }
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    if (pixelPipeline) {
        RwUInt32 passed = 0;
        GXReadPixMetric(&passed, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

// Small untextured triangles (the bolts' strips are made of them) give at every
// instruction-set level, with perspective and without, the very pixels and depths of the
// per-pixel pipeline, whatever their blend, colours, alpha compare, depth and channels.
TEST_F(renderTest, SmallUntexturedTrianglesDrawThePixelsOfThePixelPipeline) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "with perspective" : "without perspective");
        const std::vector<uint8_t> pipeline = drawSmallUntextured(true, perspective);
        constexpr size_t kPixels = 61 * 43;
        // The drawing changes most of the picture.
        {
            noiseLcg noise{4242};
            size_t drawn = 0;
            for (size_t i = 0; i < kPixels; i++) {
                bool same = true;
                for (size_t k = 0; k < 4; k++)
                    same = same && pipeline[i * 4 + k] == static_cast<uint8_t>(noise.next() >> 24);
                drawn += !same;
            }
            EXPECT_GT(drawn, kPixels / 2);
        }
        expectEveryLevelDraws(
            pipeline, [&] { return drawSmallUntextured(false, perspective); }, true);
    }
}

// The same with channels the same at every corner: every channel, or all but one of red,
// green, blue and alpha (a bolt's colour, whose alpha alone changes), at values on and past
// the bytes' edges. Without perspective every level draws the per-pixel pipeline's pixels;
// with it, every level the pixels of the baseline's rows, which find each pixel's colour
// from the planes times 1 / q, one like another (the per-pixel pipeline differs from them
// by one here and there: a green of 254.5 at every corner gives 254 at a pixel in the rows,
// 255 in the pipeline).
TEST_F(renderTest, SmallUntexturedTrianglesWithChannelsTheSameAtEveryCornerDrawAsTheRows) {
    {
        SCOPED_TRACE("without perspective");
        const std::vector<uint8_t> pipeline = drawSmallUntextured(true, false, true);
        expectEveryLevelDraws(pipeline, [&] { return drawSmallUntextured(false, false, true); });
    }
    {
        SCOPED_TRACE("with perspective");
        hostRenderSetWideRuns(0);
        const std::vector<uint8_t> rows = drawSmallUntextured(false, true, true);
        hostRenderSetWideRuns(2);
        expectEveryLevelDraws(rows, [&] { return drawSmallUntextured(false, true, true); });
    }
}

// The pixel counter under the occlusion tests' states (blend zero and one, nothing textured)
// counts, at every instruction-set level, what the per-pixel pipeline counts for the same
// triangle drawn textured: depths sloping across and down the rows, running past 0 and 1, or
// the same at every corner, over a depth buffer holding exact planes' values and noise, with
// depth writes and without.
TEST_F(renderTest, ThePixelCounterCountsWhatThePixelPipelineCounts) {
    constexpr int W = 67, H = 41;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    noiseLcg rnd{777};
    RwRaster* texture = noiseTexture(rnd, 4, 4);
    float* z = reinterpret_cast<float*>(depth->pixels);
    std::vector<float> depths(W * H);
    for (int i = 0; i < W * H; i++)
        depths[i] = rnd.pick(4) == 0 ? (i % 3) * 0.5f : rnd.in(0.0f, 1.0f);
    size_t counted = 0, total = 0;
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        // The last fifty at one depth at every corner, as an occlusion query's rectangle is.
        for (int n = 0; n < 200; n++) {
            SCOPED_TRACE(::testing::Message() << "level " << widest << ", triangle " << n);
            hostRenderVertex v[3];
            const float flatDepth = rnd.pick(4) == 0 ? 0.5f : rnd.in(-0.3f, 1.3f);
            for (hostRenderVertex& p : v) {
                p = {};
                p.x = rnd.in(-10, W + 10);
                p.y = rnd.in(-10, H + 10);
                p.z = n >= 150 ? flatDepth : rnd.pick(3) == 0 ? 0.5f : rnd.in(-0.3f, 1.3f);
                p.q = 1.0f;
                p.r = p.g = p.b = p.a = 255;
                p.u = rnd.in(0, 1);
                p.v = rnd.in(0, 1);
            }
            const bool zWrite = rnd.pick(4) == 0;
            RwUInt32 passed[2] = {};
            for (int textured = 0; textured < 2; textured++) {
                std::copy(depths.begin(), depths.end(), z);
                hostRenderResetStates();
                hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
                hostRenderStates& s = hostRenderGetStates();
                s.textureRaster = textured ? texture : nullptr;
                s.srcBlend = rwBLENDZERO;
                s.destBlend = rwBLENDONE;
                s.zTest = 1;
                s.zWrite = zWrite;
                s.cullMode = rwCULLMODECULLNONE;
                GXClearPixMetric();
                hostRenderTriangle(v[0], v[1], v[2]);
                GXReadPixMetric(&passed[textured], nullptr, nullptr, nullptr, nullptr, nullptr);
            }
            EXPECT_EQ(passed[0], passed[1]);
            counted += passed[0] > 0;
            total++;
        }
    }
    // Most triangles count some pixels.
    EXPECT_GT(counted, total / 2);
    hostRenderSetWideRuns(2);
    hostRenderResetStates();
    RwRasterDestroy(texture);
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
}

// With the alpha channel's writes off, every pixel keeps its alpha and gets the colour the
// same drawing with every channel written gives it (the blends here read no destination
// alpha); with the colour's writes off, the other way round.
TEST_F(renderTest, ChannelsWhoseWritesAreOffKeepTheirBytes) {
    noiseLcg rnd{4242};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{64, 64}, {8, 1}, {128, 32}})
        textures.push_back(noiseTexture(rnd, w, h));
    constexpr size_t kPixels = 97 * 61;
    const std::vector<uint8_t> all = drawMix(true, textures);
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector ? "four pixels at a time" : "pixel by pixel");
        const std::vector<uint8_t> noAlpha = drawMix(vector, textures, true, false);
        const std::vector<uint8_t> noColour = drawMix(vector, textures, false, true);
        size_t alphaChanged = 0, colourWrong = 0, colourChanged = 0, alphaWrong = 0;
        for (size_t i = 0; i < kPixels; i++) {
            const uint8_t* keptAlpha = &noAlpha[i * 4];
            const uint8_t* keptColour = &noColour[i * 4];
            const uint8_t* every = &all[i * 4];
            alphaChanged += keptAlpha[3] != static_cast<uint8_t>(i * 7);
            colourWrong += !std::equal(keptAlpha, keptAlpha + 3, every);
            colourChanged += keptColour[0] != static_cast<uint8_t>(i) ||
                             keptColour[1] != static_cast<uint8_t>(i * 3) || keptColour[2] != 90;
            alphaWrong += keptColour[3] != every[3];
        }
        EXPECT_EQ(alphaChanged, 0u);
        EXPECT_EQ(colourWrong, 0u);
        EXPECT_EQ(colourChanged, 0u);
        EXPECT_EQ(alphaWrong, 0u);
        // Depth is written as with every channel.
        EXPECT_TRUE(
            std::equal(noAlpha.begin() + kPixels * 4, noAlpha.end(), all.begin() + kPixels * 4));
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}

// A picture drawn back over a target of its own size in a grid of cells, as a copy of the
// screen is drawn back through a warp: cells whose texture coordinates fall on texel centres
// take their texels as they are, whole texels along (some shifted a texel or three), others
// between texels, two cells turned so that u and v both change along the rows and down the
// columns, a whole texel a step, their coordinates a hair before texel centres in one (the
// weights rounding up to a whole texel) and a hair after in the other, and one whose corners
// a warp has moved by parts of a texel; point sampled and bilinear, white and coloured, with
// alpha compares that pass every alpha, some or none of them, and with the alpha's writes off.
// Every instruction-set level gives the pixels of the pixel-by-pixel pipeline.
TEST_F(renderTest, APictureDrawnBackInCellsGivesThePixelPipelinesPixelsAtEveryLevel) {
    constexpr int W = 64, H = 48, CELLS = 4;
    noiseLcg rnd{2718};
    RwRaster* tex = noiseTexture(rnd, W, H);
    struct drawCase {
        const char* name;
        RwTextureFilterMode filter;
        int red;           // every vertex's red (255: white)
        GXCompare compare; // alpha > ref, or always
        int ref;
        bool alphaWrites;
    };
    const drawCase cases[] = {
        {"bilinear, white, alpha above 0", rwFILTERLINEAR, 255, GX_GREATER, 0, true},
        {"point, white, every alpha", rwFILTERNEAREST, 255, GX_ALWAYS, 0, true},
        {"bilinear, white, alpha above 100", rwFILTERLINEAR, 255, GX_GREATER, 100, true},
        {"bilinear, white, none passes", rwFILTERLINEAR, 255, GX_NEVER, 0, true},
        {"bilinear, white, alpha kept", rwFILTERLINEAR, 255, GX_ALWAYS, 0, false},
        {"bilinear, coloured", rwFILTERLINEAR, 128, GX_ALWAYS, 0, true},
    };
    auto draw = [&](const drawCase& dc, bool vector) {
        RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 4; c++)
                colour->pixels[i * 4 + c] = static_cast<uint8_t>(i * (c + 3));
        hostRenderResetStates();
        hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
        hostRenderSetVectorRuns(vector);
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = tex;
        s.filter = dc.filter;
        s.addressU = s.addressV = rwTEXTUREADDRESSCLAMP;
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDZERO;
        s.vertexAlpha = 0;
        s.zTest = s.zWrite = 0;
        s.alphaUpdate = dc.alphaWrites;
        s.alphaCompare = {dc.compare, static_cast<RwUInt8>(dc.ref), GX_AOP_AND, GX_ALWAYS, 0};
        // Cell (i, j)'s corners on the lattice, their texture coordinates the lattice's own,
        // moved by whole texels in the cells of column 1, by a third of a texel down in row
        // 2 and by a fifth across in cell (3, 3); in cells (2, 1) and (0, 3) u moves a texel
        // more each row down and v a texel more each pixel along, both a thousandth of a
        // texel back in the first and forward in the second; cell (2, 2)'s corners are moved
        // by parts of a texel each their own way, as a warp moves them (v crossing a texel
        // row within eight pixels).
        const float cw = static_cast<float>(W) / CELLS, ch = static_cast<float>(H) / CELLS;
        for (int i = 0; i < CELLS; i++)
            for (int j = 0; j < CELLS; j++) {
                const float du =
                    (i == 1 ? (j + 1) * 1.0f : 0.0f) + (i == 3 && j == 3 ? 0.2f : 0.0f);
                const float dv = j == 2 ? 1.0f / 3.0f : 0.0f;
                hostRenderVertex v[4];
                for (int k = 0; k < 4; k++) {
                    const int x = i + (k == 1 || k == 2), y = j + (k >= 2);
                    v[k] = {};
                    v[k].x = x * cw;
                    v[k].y = y * ch;
                    v[k].q = 1.0f;
                    v[k].r = static_cast<float>(dc.red);
                    v[k].g = v[k].b = v[k].a = 255.0f;
                    v[k].u = (x * cw + du) / W;
                    v[k].v = (y * ch + dv) / H;
                    if ((i == 2 && j == 1) || (i == 0 && j == 3)) {
                        // (Less half a texel: the step across from the cell's corner to a
                        // pixel's centre adds one.)
                        const float hair = i == 2 ? -0.001f : 0.001f;
                        v[k].u = (x * cw + hair - 0.5f + static_cast<float>(y - j) * ch) / W;
                        v[k].v = (y * ch + hair - 0.5f + static_cast<float>(x - i) * cw) / H;
                    } else if (i == 2 && j == 2) {
                        const float across = static_cast<float>(x - i),
                                    down = static_cast<float>(y - j);
                        v[k].u = (x * cw + 0.37f + 0.45f * across + 0.6f * down) / W;
                        v[k].v = (y * ch + 0.21f + 0.8f * across + 0.3f * down) / H;
                    }
                }
                hostRenderTriangle(v[0], v[1], v[2]);
                hostRenderTriangle(v[0], v[2], v[3]);
            }
        hostRenderSetVectorRuns(true);
        hostRenderResetStates();
        std::vector<uint8_t> out(colour->pixels, colour->pixels + W * H * 4);
        RwRasterDestroy(colour);
        return out;
    };
    for (const drawCase& dc : cases) {
        SCOPED_TRACE(dc.name);
        const std::vector<uint8_t> one = draw(dc, false);
        expectEveryLevelDraws(one, [&] { return draw(dc, true); });
    }
    // Where every alpha passes, a cell of whole texels shows the texture itself.
    const std::vector<uint8_t> plain = draw(cases[1], true);
    for (int y = 0; y < H / CELLS; y++)
        for (int x = 0; x < W / CELLS; x++) {
            const size_t at = (static_cast<size_t>(y) * W + x) * 4;
            ASSERT_TRUE(std::equal(tex->pixels + at, tex->pixels + at + 4, plain.begin() + at))
                << x << "," << y;
        }
    RwRasterDestroy(tex);
}

// The screen passes' blends and stages over a clamped two-texel texture (point sampled,
// u from -0.5 to 1.5 over eight pixels: the left half texel 0, the right half texel 1,
// where wrapping would show texel 1 at the left edge and texel 0 near the right), on a
// target of one colour, with the values the kit's rules give.
TEST_F(renderTest, ScreenPassBlendsAndAddingStagesOverClampedTexels) {
    constexpr int W = 8, H = 2;
    struct blendCase {
        const char* name;
        uint8_t texels[2][4];
        uint8_t colour[4]; // every vertex's
        RwBlendFunction src, dest;
        int stages, konst;
        bool alphaWrites;
        uint8_t left[4], right[4]; // the pixels over texel 0 and texel 1
    };
    const blendCase cases[] = {
        // d + round(s sa / 255), held at 255: 200 + 50, 10 + 25, 255 + 0, 77 + 64; then
        // opaque: 200 + 10, 10 + 20, 255 + 30 held, 77 + 255 held.
        {"added by alpha",
         {{100, 50, 0, 128}, {10, 20, 30, 255}},
         {255, 255, 255, 255},
         rwBLENDSRCALPHA,
         rwBLENDONE,
         0,
         0,
         true,
         {250, 35, 255, 141},
         {210, 30, 255, 255}},
        // Five stages of konst 60 replace the colour by min(255, round(300 t / 255)).
        {"five adding stages",
         {{254, 40, 100, 200}, {255, 1, 128, 0}},
         {9, 9, 9, 9},
         rwBLENDONE,
         rwBLENDZERO,
         5,
         60,
         true,
         {255, 47, 118, 235},
         {255, 1, 151, 0}},
        // The colour times the texel (200, 50, 50, 128), then times its own alpha; the
        // alpha's writes off keep 77.
        {"alpha alone, alpha kept",
         {{200, 100, 50, 128}, {10, 20, 30, 255}},
         {255, 128, 255, 255},
         rwBLENDSRCALPHA,
         rwBLENDZERO,
         0,
         0,
         false,
         {100, 25, 25, 77},
         {10, 10, 30, 77}},
    };
    for (const blendCase& bc : cases) {
        for (bool vector : {true, false}) {
            SCOPED_TRACE(std::string(bc.name) + (vector ? ", four at a time" : ", one at a time"));
            RwRaster* tex = RwRasterCreate(2, 1, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
            uint8_t* t = RwRasterLock(tex, 0, rwRASTERLOCKWRITE);
            std::copy(bc.texels[0], bc.texels[0] + 4, t);
            std::copy(bc.texels[1], bc.texels[1] + 4, t + 4);
            RwRasterUnlock(tex);
            RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
            for (int i = 0; i < W * H; i++) {
                const uint8_t fill[4] = {200, 10, 255, 77};
                std::copy(fill, fill + 4, colour->pixels + i * 4);
            }
            hostRenderResetStates();
            hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
            hostRenderSetVectorRuns(vector);
            hostRenderStates& s = hostRenderGetStates();
            s.textureRaster = tex;
            s.filter = rwFILTERNEAREST;
            s.addressU = s.addressV = rwTEXTUREADDRESSCLAMP;
            s.srcBlend = bc.src;
            s.destBlend = bc.dest;
            s.vertexAlpha = 1;
            s.zTest = s.zWrite = 0;
            s.addStages = bc.stages;
            s.addKonst = static_cast<RwUInt8>(bc.konst);
            s.alphaUpdate = bc.alphaWrites;
            s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
            hostRenderVertex v[4];
            const float xs[4] = {0, W, W, 0}, ys[4] = {0, 0, H, H},
                        us[4] = {-0.5f, 1.5f, 1.5f, -0.5f};
            for (int i = 0; i < 4; i++) {
                v[i] = {};
                v[i].x = xs[i];
                v[i].y = ys[i];
                v[i].q = 1.0f;
                v[i].r = bc.colour[0];
                v[i].g = bc.colour[1];
                v[i].b = bc.colour[2];
                v[i].a = bc.colour[3];
                v[i].u = us[i];
                v[i].v = 0.5f;
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[0], v[2], v[3]);
            hostRenderSetVectorRuns(true);
            hostRenderResetStates();
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const uint8_t* want = x < W / 2 ? bc.left : bc.right;
                    const uint8_t* got = colour->pixels + (y * W + x) * 4;
                    EXPECT_TRUE(std::equal(want, want + 4, got))
                        << "pixel " << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                        << " " << int(got[2]) << " " << int(got[3]);
                }
            RwRasterDestroy(colour);
            RwRasterDestroy(tex);
        }
    }
}

namespace {

// Untextured copies of one colour along each row (flat shading, one colour at every
// corner, or screen-aligned quads shaded top to bottom), with random colours, vertex alpha,
// alpha compares and channel writes; with depthTest, over a depth buffer of 1 that every
// pixel passes, which draws them as every run does.
std::vector<uint8_t> drawRowFills(bool depthTest) {
    constexpr int W = 71, H = 43;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    noiseLcg rnd{2718};
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(rnd.next() >> 24);
        reinterpret_cast<float*>(depth->pixels)[i] = 1.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    for (int n = 0; n < 600; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster = nullptr;
        s.srcBlend = rwBLENDONE;
        s.destBlend = rwBLENDZERO;
        s.zTest = depthTest;
        s.zWrite = 0;
        s.vertexAlpha = rnd.pick(2);
        const int shape = rnd.pick(3);
        s.shadeMode = shape == 0 ? rwSHADEMODEFLAT : rwSHADEMODEGOURAUD;
        s.colorUpdate = rnd.pick(4) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(2);
        s.alphaCompare = {rnd.pick(2) ? GX_ALWAYS : GX_GEQUAL, static_cast<RwUInt8>(rnd.pick(256)),
                          GX_AOP_AND, GX_ALWAYS, 0};
        hostRenderVertex v[4];
        // Colours between whole numbers and on the halves, where rounding is decided.
        auto channel = [&] { return rnd.pick(2) ? rnd.in(0, 255) : 0.5f + rnd.pick(255); };
        const float c[2][4] = {{channel(), channel(), channel(), channel()},
                               {channel(), channel(), channel(), channel()}};
        for (hostRenderVertex& p : v) {
            p = {};
            p.x = rnd.in(-10, W + 10);
            p.y = rnd.in(-10, H + 10);
            p.z = 0.5f;
            p.q = 1.0f;
            p.r = shape == 0 ? rnd.in(0, 255) : c[0][0];
            p.g = shape == 0 ? rnd.in(0, 255) : c[0][1];
            p.b = shape == 0 ? rnd.in(0, 255) : c[0][2];
            p.a = shape == 0 ? rnd.in(0, 255) : c[0][3];
        }
        if (shape == 2) { // a quad, the top's colour at the top and the bottom's below
            const float x0 = rnd.in(-5, 40), x1 = x0 + rnd.in(2, 60);
            const float y0 = rnd.in(-5, 30), y1 = y0 + rnd.in(1, 40);
            const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            for (int i = 0; i < 4; i++) {
                v[i].x = xs[i];
                v[i].y = ys[i];
                v[i].r = c[i / 2][0];
                v[i].g = c[i / 2][1];
                v[i].b = c[i / 2][2];
                v[i].a = c[i / 2][3];
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderTriangle(v[0], v[2], v[3]);
            continue;
        }
        hostRenderTriangle(v[0], v[1], v[2]);
    }
    hostRenderResetStates();
    std::vector<uint8_t> out(colour->pixels, colour->pixels + W * H * 4);
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    return out;
}

} // namespace

// Rows of one colour copied without depth are filled with the colour the runs give them.
TEST_F(renderTest, UntexturedCopiesWithoutDepthFillRowsWithTheRunsColours) {
    const std::vector<uint8_t> filled = drawRowFills(false);
    const std::vector<uint8_t> runs = drawRowFills(true);
    ASSERT_EQ(filled.size(), runs.size());
    size_t differ = 0, first = filled.size();
    for (size_t i = 0; i < filled.size(); i++)
        if (filled[i] != runs[i]) {
            differ++;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "first differing byte " << first;
    // The colours reached most of the picture (against a drawing with nothing drawn).
    noiseLcg rnd{2718};
    size_t changed = 0;
    for (size_t i = 0; i < filled.size(); i += 4) {
        bool same = true;
        for (int k = 0; k < 4; k++)
            same = same && filled[i + k] == static_cast<uint8_t>(rnd.next() >> 24);
        changed += !same;
    }
    EXPECT_GT(changed, filled.size() / 4 * 8 / 10);
}

namespace {

struct point2 {
    double x, y;
};

// The fill rule as stated: a pixel centre inside all three edges is drawn, one exactly on an
// edge only when that edge is a top edge (flat, the triangle below it, y down) or a left
// edge (the triangle to its right). Corners here lie on the 1/16-pixel grid, so every
// product below is exact.
bool centreDrawn(const point2 t[3], int px, int py) {
    const double cx = px + 0.5, cy = py + 0.5;
    auto cross = [](point2 p, point2 q, double x, double y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const double turn = cross(t[0], t[1], t[2].x, t[2].y) > 0 ? 1.0 : -1.0;
    for (int i = 0; i < 3; i++) {
        const point2 p = t[i], q = t[(i + 1) % 3];
        const double inward = turn * cross(p, q, cx, cy);
        if (inward < 0)
            return false;
        if (inward == 0) {
            // The way into the triangle across this edge.
            const double inX = -turn * (q.y - p.y), inY = turn * (q.x - p.x);
            const bool top = q.y == p.y && inY > 0, left = inX > 0;
            if (!top && !left)
                return false;
        }
    }
    return true;
}

} // namespace

// Small triangles (the runs found for narrow ones by testing a row's pixel centres at once,
// wider ones by walking their edges) cover exactly the pixel centres the fill rule gives:
// edges through pixel centres, flat tops and bottoms, slivers, a triangle that covers no
// centre, both turning directions, and triangles reaching past the target's edges.
TEST_F(renderTest, TrianglesCoverExactlyThePixelCentresTheFillRuleGives) {
    constexpr int W = 24, H = 16;
    const point2 cases[][3] = {
        {{1, 1}, {6, 1}, {1, 6}},
        {{0.5, 0.5}, {5.5, 0.5}, {0.5, 5.5}},
        {{5.5, 0.5}, {0.5, 0.5}, {0.5, 5.5}},
        {{2, 2}, {9.5, 3}, {2.0625, 2.5}},
        {{3.125, 3.125}, {3.375, 3.125}, {3.125, 3.375}},
        {{10.5, 2.5}, {14.5, 7.5}, {6.5, 7.5}},
        {{8.5, 8.5}, {12.5, 12.5}, {8.5, 12.5}},
        {{8.5, 8.5}, {8.5, 12.5}, {12.5, 12.5}},
        {{12.5, 10.5}, {19.5, 10.5}, {16, 11.5}},
        {{4.25, 9.75}, {7.9375, 10.1875}, {5.5, 15.5}},
        {{-3, 4}, {4, 2}, {2, 9}},
        {{20, 3}, {27, 6}, {21, 12}},
        {{17.5, 12}, {22, 13.5}, {19, 19}},
        {{1, 9}, {17, 10}, {5, 15}},
        {{2.5, 1.5}, {3.5, 14.5}, {1.5, 7.5}},
        {{0.5, 0.5}, {6.5, 12.5}, {20.5, 12.5}},
        {{20.5, 0.5}, {1.5, 13.5}, {14.5, 12.5}},
        {{3.5, 0.5}, {1.5, 4.5}, {5.5, 8.5}},
    };
    testCamera cam(W, H);
    for (size_t c = 0; c < std::size(cases); c++) {
        SCOPED_TRACE(c);
        const point2* t = cases[c];
        RwRGBA clear{0, 0, 0, 0};
        RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        hostRenderResetStates();
        RwCameraBeginUpdate(cam.camera);
        RwIm2DVertex v[3];
        for (int i = 0; i < 3; i++)
            v[i] = im2d(static_cast<float>(t[i].x), static_cast<float>(t[i].y), 0.5f, 200, 100, 50,
                        255);
        RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
        RwCameraEndUpdate(cam.camera);
        int drawn = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool expected = centreDrawn(t, x, y);
                drawn += expected;
                const std::array<int, 4> want =
                    expected ? std::array<int, 4>{200, 100, 50, 255} : std::array<int, 4>{};
                ASSERT_EQ(cam.pixel(x, y), want) << x << "," << y;
            }
        // Every case but the one between centres draws something.
        EXPECT_EQ(drawn == 0, c == 4) << drawn;
    }
    hostRenderResetStates();
}

// Triangles of a pixel or two and slivers up to a dozen rows tall (as particles and a bolt's
// strips seen edge-on give), their corners on the 1/16-pixel grid and often on pixel centres,
// each alone: untextured and copied, textured and blended, and with perspective, every one
// covers exactly the pixel centres the fill rule gives, those over no centre nothing.
TEST_F(renderTest, TinyTrianglesAndSliversCoverExactlyThePixelCentresTheFillRuleGives) {
    constexpr int W = 20, H = 20;
    testCamera cam(W, H);
    noiseLcg rnd{2718};
    // Opaque white: a textured pixel drawn shows the corners' colour, its alpha 255.
    RwRaster* white = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(RwRasterLock(white, 0, rwRASTERLOCKWRITE), 255, 4 * 4 * 4);
    RwRasterUnlock(white);
    // A corner's coordinate near `at`: on the 1/16 grid, half the time on a pixel centre.
    auto near = [&](int at, int reach) {
        const int k = rnd.pick(reach * 16 + 1);
        const double d = rnd.pick(2) ? k / 16.0 : std::floor(k / 16.0) + 0.5;
        return at + d;
    };
    int none = 0, some = 0;
    for (int n = 0; n < 1500; n++) {
        SCOPED_TRACE(n);
        const int kind = n % 3; // untextured copy, textured alpha blend, perspective added by alpha
        const bool sliver = rnd.pick(3) == 0;
        const int bx = 2 + rnd.pick(W - 8), by = 2 + rnd.pick(sliver ? 4 : H - 8);
        point2 t[3];
        for (point2& p : t)
            p = {near(bx, sliver ? 2 : 3), near(by, sliver ? 12 : 3)};
        RwRGBA clear{0, 0, 0, 0};
        RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        hostRenderResetStates();
        RwCameraBeginUpdate(cam.camera);
        if (kind == 1) {
            RwRenderStateSet(rwRENDERSTATETEXTURERASTER, white);
            setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
            setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
        } else if (kind == 2) {
            setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
            setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
        }
        RwIm2DVertex v[3];
        for (int i = 0; i < 3; i++)
            v[i] = im2d(static_cast<float>(t[i].x), static_cast<float>(t[i].y), 0.5f, 200, 100, 50,
                        255, 0.25f * static_cast<float>(i), 0.5f,
                        kind == 2 ? 0.5f + 0.25f * static_cast<float>(i) : 1.0f);
        RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
        RwCameraEndUpdate(cam.camera);
        int drawn = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool expected = centreDrawn(t, x, y);
                drawn += expected;
                ASSERT_EQ(cam.pixel(x, y)[3] == 255, expected)
                    << x << "," << y << " of (" << t[0].x << ", " << t[0].y << "), (" << t[1].x
                    << ", " << t[1].y << "), (" << t[2].x << ", " << t[2].y << ")";
            }
        (drawn == 0 ? none : some)++;
    }
    // Both kinds really occur.
    EXPECT_GT(none, 100);
    EXPECT_GT(some, 500);
    hostRenderResetStates();
    RwRasterDestroy(white);
}

// Small triangles whose boxes are up to sixteen pixels across and sixteen rows tall (the
// set-up finds their covered pixels a row at a time), and a few a little larger (whose rows
// are walked from the edges), at each instruction-set level, untextured and copied, textured
// and blended, and with perspective added by alpha (a bolt's strips): every one covers
// exactly the pixel centres the fill rule gives, those over no centre nothing.
TEST_F(renderTest, TrianglesUpToSixteenPixelsAcrossCoverThePixelCentresTheFillRuleGivesAtEveryLevel) {
    constexpr int W = 40, H = 28;
    testCamera cam(W, H);
    noiseLcg rnd{1618};
    RwRaster* white = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    std::memset(RwRasterLock(white, 0, rwRASTERLOCKWRITE), 255, 4 * 4 * 4);
    RwRasterUnlock(white);
    // A corner's coordinate from `at` to `at + reach`: on the 1/16 grid, half the time on a
    // pixel centre.
    auto near = [&](int at, int reach) {
        const int k = rnd.pick(reach * 16 + 1);
        const double d = rnd.pick(2) ? k / 16.0 : std::floor(k / 16.0) + 0.5;
        return at + d;
    };
    int none = 0, some = 0, wide = 0;
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        for (int n = 0; n < 600; n++) {
            SCOPED_TRACE(::testing::Message() << "level " << widest << ", triangle " << n);
            const int kind = n % 3;
            // Long and flat, tall and thin, or both ways up to 17 pixels.
            const int shape = rnd.pick(3);
            const int across = shape == 1 ? 3 : 17, down = shape == 0 ? 4 : 17;
            const int bx = 1 + rnd.pick(W - across - 2), by = 1 + rnd.pick(H - down - 2);
            point2 t[3];
            for (point2& p : t)
                p = {near(bx, across), near(by, down)};
            const double spanX = std::max({t[0].x, t[1].x, t[2].x}) -
                                 std::min({t[0].x, t[1].x, t[2].x});
            wide += spanX > 9.0;
            RwRGBA clear{0, 0, 0, 0};
            RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
            hostRenderResetStates();
            RwCameraBeginUpdate(cam.camera);
            if (kind == 1) {
                RwRenderStateSet(rwRENDERSTATETEXTURERASTER, white);
                setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
                setState(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
            } else if (kind == 2) {
                setState(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
                setState(rwRENDERSTATEDESTBLEND, rwBLENDONE);
            }
            RwIm2DVertex v[3];
            for (int i = 0; i < 3; i++)
                v[i] = im2d(static_cast<float>(t[i].x), static_cast<float>(t[i].y), 0.5f, 200, 100,
                            50, 255, 0.25f * static_cast<float>(i), 0.5f,
                            kind == 2 ? 0.5f + 0.25f * static_cast<float>(i) : 1.0f);
            RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, v, 3);
            RwCameraEndUpdate(cam.camera);
            int drawn = 0;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const bool expected = centreDrawn(t, x, y);
                    drawn += expected;
                    ASSERT_EQ(cam.pixel(x, y)[3] == 255, expected)
                        << x << "," << y << " of (" << t[0].x << ", " << t[0].y << "), ("
                        << t[1].x << ", " << t[1].y << "), (" << t[2].x << ", " << t[2].y << ")";
                }
            (drawn == 0 ? none : some)++;
        }
    }
    hostRenderSetWideRuns(2);
    // Every kind of case really occurs.
    EXPECT_GT(none, 50);
    EXPECT_GT(some, 900);
    EXPECT_GT(wide, 400);
    hostRenderResetStates();
    RwRasterDestroy(white);
}

// A mesh of small triangles, blended at half alpha over black, draws each pixel centre it
// covers once: every pixel inside it shows what one drawing of one large quad gives.
TEST_F(renderTest, AMeshOfSmallTrianglesDrawsEachPixelOnce) {
    constexpr int W = 24, H = 16;
    testCamera cam(W, H);
    auto draw = [&](const std::vector<RwIm2DVertex>& tris) {
        RwRGBA clear{0, 0, 0, 0};
        RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        hostRenderResetStates();
        RwCameraBeginUpdate(cam.camera);
        setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
        setState(rwRENDERSTATEZTESTENABLE, 0);
        RwIm2DRenderPrimitive(rwPRIMTYPETRILIST, const_cast<RwIm2DVertex*>(tris.data()),
                              static_cast<RwInt32>(tris.size()));
        RwCameraEndUpdate(cam.camera);
        hostRenderResetStates();
        return cam.picture();
    };
    auto corner = [](float x, float y) { return im2d(x, y, 0.5f, 200, 120, 40, 128); };
    // The region from (1, 1) to (19.0, 13): cells 2.25 by 1.5 pixels, cut along alternate
    // diagonals, so edges run through pixel centres and between them.
    std::vector<RwIm2DVertex> mesh;
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            const float x0 = 1.0f + 2.25f * i, x1 = x0 + 2.25f;
            const float y0 = 1.0f + 1.5f * j, y1 = y0 + 1.5f;
            if ((i + j) % 2 == 0) {
                mesh.insert(mesh.end(), {corner(x0, y0), corner(x1, y0), corner(x1, y1)});
                mesh.insert(mesh.end(), {corner(x0, y0), corner(x1, y1), corner(x0, y1)});
            } else {
                mesh.insert(mesh.end(), {corner(x0, y0), corner(x1, y0), corner(x0, y1)});
                mesh.insert(mesh.end(), {corner(x1, y0), corner(x1, y1), corner(x0, y1)});
            }
        }
    const std::vector<uint8_t> quad = draw(
        {corner(1, 1), corner(19, 1), corner(19, 13), corner(1, 1), corner(19, 13), corner(1, 13)});
    const std::vector<uint8_t> meshed = draw(mesh);
    const uint8_t* once = &quad[(5 * W + 5) * 4];
    EXPECT_NE(once[0], 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const bool inside = x >= 1 && x < 19 && y >= 1 && y < 13;
            const uint8_t* p = &meshed[(static_cast<size_t>(y) * W + x) * 4];
            for (int ch = 0; ch < 4; ch++)
                ASSERT_EQ(p[ch], inside ? once[ch] : 0) << x << "," << y << " channel " << ch;
        }
}

namespace {

// Screen vertices for the batch tests, a vertex a corner, with the triangles over them: a
// strip of cells across a 40 x 32 target, each cell's two triangles turning opposite ways
// every other cell (so that either cull mode drops some), and triangles reaching vertices
// past the guard band, with a value that is not finite, and of no area.
struct batchScene {
    std::vector<hostRenderVertex> verts;
    std::vector<RwUInt32> indices;

    RwUInt32 add(float x, float y, float r, float u) {
        hostRenderVertex v{};
        v.x = x;
        v.y = y;
        v.z = 0.25f + x / 200.0f;
        v.q = 1.0f;
        v.r = r;
        v.g = 255.0f - r;
        v.b = 90.0f;
        v.a = 40.0f + r / 2.0f;
        v.u = u;
        v.v = y / 16.0f;
        v.fogDistance = 1.0f;
        verts.push_back(v);
        return static_cast<RwUInt32>(verts.size() - 1);
    }
    void tri(RwUInt32 a, RwUInt32 b, RwUInt32 c) { indices.insert(indices.end(), {a, b, c}); }

    batchScene() {
        for (int i = 0; i < 8; i++) {
            const float x0 = 1.5f + 4.75f * i, x1 = x0 + 4.75f;
            const RwUInt32 a = add(x0, 2.0f, 30.0f * i, 0.1f * i), b = add(x1, 2.0f, 250.0f, 0.7f);
            const RwUInt32 c = add(x0, 14.5f, 0.0f, 0.3f), d = add(x1, 15.25f, 120.0f, 1.9f);
            if (i % 2 == 0) {
                tri(a, b, d);
                tri(a, d, c);
            } else {
                tri(a, c, d);
                tri(a, d, b);
            }
        }
        const RwUInt32 farLeft = add(-17000.0f, 20.0f, 200.0f, 0.5f);
        const RwUInt32 farDown = add(20.0f, 16500.0f, 10.0f, 0.5f);
        const RwUInt32 p = add(3.0f, 18.0f, 60.0f, 0.2f), q = add(38.0f, 22.0f, 180.0f, 0.9f);
        const RwUInt32 r = add(12.0f, 31.0f, 240.0f, 0.4f);
        tri(farLeft, q, r); // clipped to the guard band
        tri(p, farDown, q);
        tri(p, r, farDown);
        const RwUInt32 notFinite = add(20.0f, 24.0f, 100.0f, std::nanf(""));
        const RwUInt32 infinite = add(25.0f, 30.0f, 100.0f, 0.0f);
        verts[infinite].q = INFINITY;
        tri(p, notFinite, q); // dropped
        tri(r, q, infinite);
        tri(p, q, add(73.0f, 26.0f, 0.0f, 0.0f)); // on the line through p and q: no area
        tri(p, q, r);
    }
};

struct batchPicture {
    std::vector<uint8_t> colour, depth;
};

// Draws the scene into a fresh 40 x 32 target with the cull mode and tint given, in one
// batch or triangle by triangle (each corner's colour scaled by the tint here); `opaque`
// without vertex alpha.
batchPicture drawBatchScene(const batchScene& s, RwInt32 cull, const float* tint, bool batched,
                            RwRaster* texture, bool adding = false, bool flat = false,
                            bool opaque = false) {
    constexpr int W = 40, H = 32;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        for (int c = 0; c < 4; c++)
            colour->pixels[i * 4 + c] = static_cast<uint8_t>(20 * c + 10);
        reinterpret_cast<float*>(depth->pixels)[i] = 1.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    hostRenderStates& st = hostRenderGetStates();
    st.cullMode = cull;
    st.vertexAlpha = opaque ? 0 : 1;
    st.textureRaster = texture;
    if (adding) { // the bolts' blend
        st.srcBlend = rwBLENDSRCALPHA;
        st.destBlend = rwBLENDONE;
    }
    if (flat)
        st.shadeMode = rwSHADEMODEFLAT;
    if (batched) {
        const hostRenderGuard guard = hostRenderGetGuard();
        std::vector<RwUInt8> fits;
        for (const hostRenderVertex& v : s.verts)
            fits.push_back(hostRenderFits(guard, v) ? 1 : 0);
        hostRenderTriangles(s.verts.data(), fits.data(), s.indices.data(), s.indices.size() / 3,
                            tint);
    } else {
        for (size_t t = 0; t < s.indices.size(); t += 3) {
            hostRenderVertex c[3] = {s.verts[s.indices[t]], s.verts[s.indices[t + 1]],
                                     s.verts[s.indices[t + 2]]};
            for (hostRenderVertex& v : c)
                if (tint != nullptr) {
                    v.r *= tint[0];
                    v.g *= tint[1];
                    v.b *= tint[2];
                    v.a *= tint[3];
                }
            hostRenderTriangle(c[0], c[1], c[2]);
        }
    }
    hostRenderFlush();
    batchPicture out{std::vector<uint8_t>(colour->pixels, colour->pixels + W * H * 4),
                     std::vector<uint8_t>(depth->pixels, depth->pixels + W * H * 4)};
    hostRenderResetStates();
    RwRasterDestroy(colour);
    RwRasterDestroy(depth);
    return out;
}

// The scene's triangles in a batch give the bytes and depths of the same drawn one by one,
// and they really draw: the batch differs from the same states with no triangle at all.
void expectBatchAsOneByOne(const batchScene& scene, RwInt32 cull, const float* tint,
                           RwRaster* texture, bool adding, bool flat = false, bool opaque = false) {
    batchScene empty = scene;
    empty.indices.clear();
    const batchPicture one =
        drawBatchScene(scene, cull, tint, false, texture, adding, flat, opaque);
    const batchPicture batch =
        drawBatchScene(scene, cull, tint, true, texture, adding, flat, opaque);
    EXPECT_EQ(batch.colour, one.colour);
    EXPECT_EQ(batch.depth, one.depth);
    const batchPicture none =
        drawBatchScene(empty, cull, tint, true, texture, adding, flat, opaque);
    EXPECT_NE(batch.colour, none.colour);
}

} // namespace

// The guard band reaches 16384 pixels past every edge of the target; a vertex fits it only
// with every value finite.
TEST_F(renderTest, AVertexFitsTheGuardBandWithinItsReachAndWithFiniteValues) {
    RwRaster* colour = RwRasterCreate(40, 32, 0, rwRASTERTYPECAMERA);
    hostRenderResetStates();
    hostRenderVertex none{};
    EXPECT_FALSE(hostRenderFits(hostRenderGetGuard(), none)) << "no target";
    hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
    const hostRenderGuard guard = hostRenderGetGuard();
    const float inf = INFINITY, nan = std::nanf("");
    const struct {
        float x, y, q, u, fog;
        bool fits;
    } cases[] = {
        {20, 16, 1, 0, 1, true},       {-16384, -16384, 1, 0, 1, true},
        {16424, 16416, 1, 0, 1, true}, {-16386, 16, 1, 0, 1, false},
        {16426, 16, 1, 0, 1, false},   {20, 16418, 1, 0, 1, false},
        {20, -16386, 1, 0, 1, false},  {nan, 16, 1, 0, 1, false},
        {20, 16, inf, 0, 1, false},    {20, 16, 1, nan, 1, false},
        {20, 16, 1, 0, -inf, false},
    };
    for (const auto& c : cases) {
        hostRenderVertex v{};
        v.x = c.x;
        v.y = c.y;
        v.q = c.q;
        v.u = c.u;
        v.fogDistance = c.fog;
        EXPECT_EQ(hostRenderFits(guard, v), c.fits) << c.x << "," << c.y << " q " << c.q;
    }
    hostRenderResetStates();
    RwRasterDestroy(colour);
}

// A batch over shared vertices draws the very bytes of its triangles drawn one by one: with
// either cull mode or none, with a tint or without, drawn at once or recorded for threads,
// its triangles turning either way, reaching past the guard band, not finite or of no area.
TEST_F(renderTest, TrianglesDrawnInABatchGiveTheBytesOfTrianglesDrawnOneByOne) {
    const batchScene scene;
    RwRaster* texture = makeTexture();
    const float tint[4] = {0.5f, 1.0f, 0.25f, 0.75f};
    for (int threads : {1, 3}) {
        hostRenderSetThreads(threads);
        for (RwInt32 cull : {rwCULLMODECULLNONE, rwCULLMODECULLBACK, rwCULLMODECULLFRONT})
            for (const float* t : {static_cast<const float*>(nullptr), tint})
                for (RwRaster* tex : {static_cast<RwRaster*>(nullptr), texture}) {
                    const batchPicture one = drawBatchScene(scene, cull, t, false, tex);
                    const batchPicture batch = drawBatchScene(scene, cull, t, true, tex);
                    const char* what = t ? " tinted" : "";
                    EXPECT_EQ(batch.colour, one.colour)
                        << threads << " threads, cull " << cull << what << (tex ? " textured" : "");
                    EXPECT_EQ(batch.depth, one.depth)
                        << threads << " threads, cull " << cull << what << (tex ? " textured" : "");
                }
    }
    hostRenderSetThreads(1);
    // Culling drops some of the cells and keeps others: each cull mode draws a picture of
    // its own, and the tint changes the colours.
    const batchPicture none = drawBatchScene(scene, rwCULLMODECULLNONE, nullptr, true, nullptr);
    const batchPicture back = drawBatchScene(scene, rwCULLMODECULLBACK, nullptr, true, nullptr);
    const batchPicture front = drawBatchScene(scene, rwCULLMODECULLFRONT, nullptr, true, nullptr);
    const batchPicture tinted = drawBatchScene(scene, rwCULLMODECULLNONE, tint, true, nullptr);
    EXPECT_NE(none.colour, back.colour);
    EXPECT_NE(none.colour, front.colour);
    EXPECT_NE(back.colour, front.colour);
    EXPECT_NE(none.colour, tinted.colour);
    EXPECT_EQ(none.depth, tinted.depth);
    RwRasterDestroy(texture);
}

namespace {

// Triangles with their own corners, at random: small ones, long slivers whose corners as given
// hold far less area than rounded (or turn the other way), ones whose rounded corners hold
// none, and larger ones; each corner's q the same or its own, some of them close.
batchScene randomBatchScene() {
    batchScene s;
    noiseLcg rnd{777};
    for (int n = 0; n < 700; n++) {
        const int shape = rnd.pick(4);
        float x[3], y[3];
        x[0] = rnd.in(-6, 46);
        y[0] = rnd.in(-6, 38);
        for (int i = 1; i < 3; i++) {
            const float reach = shape == 3 ? 40.0f : 15.0f;
            x[i] = x[0] + rnd.in(-reach, reach);
            y[i] = y[0] + rnd.in(-reach, reach);
        }
        if (shape == 1) { // corner 2 a hair off the line from corner 0 to corner 1
            const float t = rnd.in(0, 1), off = rnd.in(-0.2f, 0.2f);
            x[2] = x[0] + (x[1] - x[0]) * t + off;
            y[2] = y[0] + (y[1] - y[0]) * t - off;
        }
        if (shape == 2) // all three inside a sixteenth of a pixel
            for (int i = 1; i < 3; i++) {
                x[i] = x[0] + rnd.in(-0.03f, 0.03f);
                y[i] = y[0] + rnd.in(-0.03f, 0.03f);
            }
        const int qs = rnd.pick(3);
        const float q0 = rnd.in(0.05f, 2.0f);
        RwUInt32 id[3];
        for (int i = 0; i < 3; i++) {
            id[i] = s.add(x[i], y[i], rnd.in(0, 255), rnd.in(-1, 2));
            hostRenderVertex& v = s.verts[id[i]];
            v.q = qs == 0   ? q0
                  : qs == 1 ? q0 * (1.0f + rnd.in(-0.001f, 0.001f))
                            : rnd.in(0.05f, 2.0f);
            v.z = rnd.in(0, 1);
            v.a = rnd.in(0, 255);
        }
        s.tri(id[0], id[1], id[2]);
    }
    return s;
}

} // namespace

// A batch of small triangles, slivers and triangles without area, with perspective and
// without, draws under the bolts' states (source alpha and one, untextured, depth tested and
// written) and textured the bytes and depths of the same triangles drawn one by one, with
// either cull mode, at every instruction-set level.
TEST_F(renderTest, ABatchOfSliversAndSmallTrianglesDrawsTheBytesOfTrianglesDrawnOneByOne) {
    const batchScene scene = randomBatchScene();
    RwRaster* texture = makeTexture();
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        for (RwInt32 cull : {rwCULLMODECULLNONE, rwCULLMODECULLBACK, rwCULLMODECULLFRONT})
            for (RwRaster* tex : {static_cast<RwRaster*>(nullptr), texture}) {
                SCOPED_TRACE(testing::Message() << "level " << widest << ", cull " << cull
                                                << (tex ? ", textured" : ""));
                expectBatchAsOneByOne(scene, cull, nullptr, tex, true);
            }
    }
    hostRenderSetWideRuns(2);
    RwRasterDestroy(texture);
}

namespace {

// Small triangles, each followed by a triangle over the same pixels with a corner far past the
// guard band (which goes through the clipper), the two of them in the same group of eight,
// each pair with its own colours, depths and alphas: the order of the two decides the pixels.
batchScene pastTheGuardBandScene() {
    batchScene s;
    s.verts.clear();
    s.indices.clear();
    noiseLcg rnd{2024};
    for (int n = 0; n < 24; n++) {
        const float x = rnd.in(4, 36), y = rnd.in(4, 28);
        auto corner = [&](float cx, float cy) {
            const RwUInt32 id = s.add(cx, cy, rnd.in(0, 255), 0.0f);
            s.verts[id].z = rnd.in(0.2f, 0.8f);
            s.verts[id].a = rnd.in(60, 200);
            return id;
        };
        s.tri(corner(x - 1.5f, y - 1.2f), corner(x + 2.0f, y - 0.4f), corner(x - 0.3f, y + 1.8f));
        s.tri(corner(-17000.0f, y), corner(x + 3.0f, y - 3.0f), corner(x + 3.0f, y + 3.0f));
    }
    return s;
}

} // namespace

// A batch's small triangles drawn together in the pixel lanes are drawn before a later
// triangle of their group that goes through the clipper: the same bytes and depths as one
// by one, blending by alpha and adding, at every instruction-set level.
TEST_F(renderTest, SmallTrianglesOfABatchAreDrawnBeforeALaterClippedTriangle) {
    const batchScene scene = pastTheGuardBandScene();
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        for (bool adding : {false, true}) {
            SCOPED_TRACE(testing::Message() << "level " << widest << (adding ? ", adding" : ""));
            expectBatchAsOneByOne(scene, rwCULLMODECULLNONE, nullptr, nullptr, adding);
        }
    }
    hostRenderSetWideRuns(2);
}

namespace {

// Strips like a bolt's: pairs of corners either side of a wandering path, each strip's triangles
// in turn (every second one turned back, as immediate mode hands a strip over): slivers and
// small triangles whose boxes run from a pixel or two to past sixteen across and down, some of
// them over the target's edges, q changing along every second strip.
batchScene stripScene() {
    batchScene s;
    noiseLcg rnd{4242};
    for (int strip = 0; strip < 12; strip++) {
        float x = rnd.in(-4, 44), y = rnd.in(-4, 36), heading = rnd.in(0, 6.283f);
        const float width = strip % 3 == 0 ? rnd.in(0.05f, 0.6f) : rnd.in(0.5f, 4.0f);
        const float step = strip % 4 == 3 ? rnd.in(6, 18) : rnd.in(0.5f, 4.0f);
        const bool bend = strip % 2 == 1;
        const RwUInt32 first = static_cast<RwUInt32>(s.verts.size());
        const int pairs = 6 + rnd.pick(30);
        for (int i = 0; i < pairs; i++) {
            const float nx = -std::sin(heading) * width, ny = std::cos(heading) * width;
            for (float side : {1.0f, -1.0f}) {
                const RwUInt32 id =
                    s.add(x + side * nx, y + side * ny, rnd.in(0, 255), rnd.in(-1, 2));
                hostRenderVertex& v = s.verts[id];
                v.q = bend ? 0.2f + 0.05f * static_cast<float>(i) + (side > 0 ? 0.01f : 0.0f)
                           : 1.0f;
                v.z = rnd.in(0, 1);
                v.a = rnd.in(0, 255);
            }
            heading += rnd.in(-0.6f, 0.6f);
            x += std::cos(heading) * step;
            y += std::sin(heading) * step;
        }
        for (RwUInt32 i = 0; i + 2 < 2u * static_cast<RwUInt32>(pairs); i++) {
            if (i & 1)
                s.tri(first + i + 1, first + i, first + i + 2);
            else
                s.tri(first + i, first + i + 1, first + i + 2);
        }
    }
    return s;
}

} // namespace

// Strips of slivers and small triangles, as the bolts draw them, give in a batch the bytes and
// depths of their triangles drawn one by one: under the bolts' states (adding by source alpha,
// untextured) and textured under the default blend, tinted or not, with either cull mode, at
// every instruction-set level.
TEST_F(renderTest, StripsOfSliversLikeABoltsDrawTheBytesOfTheirTrianglesDrawnOneByOne) {
    const batchScene scene = stripScene();
    RwRaster* texture = makeTexture();
    const float tint[4] = {0.5f, 1.0f, 0.25f, 0.75f};
    // (level 3: the 512-bit set with the small triangles' pixels packed a row at a time)
    for (int level : {0, 1, 2, 3}) {
        hostRenderSetWideRuns(std::min(level, 2));
        hostRenderSetByteLanes(level != 3);
        for (RwInt32 cull : {rwCULLMODECULLNONE, rwCULLMODECULLBACK})
            for (bool adding : {true, false})
                for (const float* t : {static_cast<const float*>(nullptr), tint}) {
                    SCOPED_TRACE(testing::Message()
                                 << "level " << level << ", cull " << cull
                                 << (adding ? ", adding" : ", textured") << (t ? ", tinted" : ""));
                    expectBatchAsOneByOne(scene, cull, t, adding ? nullptr : texture, adding);
                }
    }
    hostRenderSetWideRuns(2);
    hostRenderSetByteLanes(true);
    RwRasterDestroy(texture);
}

namespace {

// Triangles that cover the same pixels within a group of eight, as a bolt's two crossed strips
// do: along each wandering path a wide strip and a narrow one across its middle, their
// triangles taken in turn (one of each, then the next of each), and strips that fold back on
// themselves, each triangle over the last; here and there between them a sliver reaching past
// the guard band (clipped, drawn in its turn); every corner with its own depth and alpha, so
// that the depth test and the blend give each pixel the result of the triangles' order.
batchScene crossedStripScene() {
    batchScene s;
    noiseLcg rnd{5150};
    auto corner = [&](float x, float y) {
        const RwUInt32 id = s.add(x, y, rnd.in(0, 255), rnd.in(-1, 2));
        s.verts[id].z = rnd.in(0, 1);
        s.verts[id].a = rnd.in(0, 255);
        s.verts[id].q = rnd.in(0.3f, 1.0f);
        return id;
    };
    for (int path = 0; path < 8; path++) {
        float x = rnd.in(0, 40), y = rnd.in(0, 32), heading = rnd.in(0, 6.283f);
        const int pairs = 8 + rnd.pick(12);
        const bool fold = path % 3 == 2;
        RwUInt32 wa = 0, wb = 0, na = 0, nb = 0; // the last pair of each strip
        for (int i = 0; i < pairs; i++) {
            const float nx = -std::sin(heading), ny = std::cos(heading);
            const float w = rnd.in(0.8f, 2.5f), n = rnd.in(0.1f, 0.5f);
            const RwUInt32 a = corner(x + nx * w, y + ny * w), b = corner(x - nx * w, y - ny * w);
            const RwUInt32 c = corner(x + nx * n, y + ny * n), d = corner(x - nx * n, y - ny * n);
            if (i > 0) {
                s.tri(wa, wb, a);
                if (!fold)
                    s.tri(na, nb, c);
                if (i % 5 == 2) // a sliver from past the guard band's left side, between them
                    s.tri(corner(-17000.0f, y - 0.5f), a, corner(x, y + 0.5f));
                s.tri(wb, b, a);
                if (!fold)
                    s.tri(nb, d, c);
            }
            wa = a;
            wb = b;
            na = c;
            nb = d;
            heading += fold ? rnd.in(2.6f, 3.6f) : rnd.in(-0.5f, 0.5f);
            const float step = fold ? rnd.in(0.5f, 1.5f) : rnd.in(1.0f, 3.0f);
            x += std::cos(heading) * step;
            y += std::sin(heading) * step;
        }
    }
    return s;
}

} // namespace

// Small triangles covering the same pixels within a group of eight (a bolt's crossed strips,
// strips folded back over themselves) give in a batch the bytes and depths of the same
// triangles drawn one by one, in which each pixel has the later triangle's test and blend
// over the earlier one's result: untextured, adding by source alpha as the bolts do and
// blending by it, shaded and flat, tinted or not, with vertex alpha and without (the batch
// then leaves out the planes nothing reads), at every instruction-set level.
TEST_F(renderTest, SmallTrianglesOverTheSamePixelsInABatchDrawAsOneByOne) {
    const batchScene scene = crossedStripScene();
    const float tint[4] = {0.75f, 0.5f, 1.0f, 0.5f};
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        for (bool adding : {true, false})
            for (bool flat : {false, true})
                for (bool opaque : {false, true})
                    for (const float* t : {static_cast<const float*>(nullptr), tint}) {
                        SCOPED_TRACE(testing::Message()
                                     << "level " << widest << (adding ? ", adding" : ", blending")
                                     << (flat ? ", flat" : "") << (opaque ? ", opaque" : "")
                                     << (t ? ", tinted" : ""));
                        expectBatchAsOneByOne(scene, rwCULLMODECULLNONE, t, nullptr, adding, flat,
                                              opaque);
                    }
    }
    hostRenderSetWideRuns(2);
}

// A corner colour far out of range (a light's sum, say) is clamped at every pixel rather than
// stepped in fixed point, where it would overflow: each channel of each corner in turn at 1e7
// or -1e7, the other channels 100 at every corner, gives 255 or 0 in that channel and 100 in
// the others at every pixel drawn, at every instruction-set level of the runs.
TEST_F(renderTest, CornerColoursFarOutOfRangeAreClampedAtEveryLevel) {
    constexpr int W = 12, H = 12;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    for (int widest : {0, 1, 2}) {
        hostRenderSetWideRuns(widest);
        for (int corner = 0; corner < 3; corner++)
            for (int channel = 0; channel < 4; channel++)
                for (float far : {1e7f, -1e7f}) {
                    SCOPED_TRACE(::testing::Message() << "level " << widest << ", corner " << corner
                                                      << ", channel " << channel << ", " << far);
                    std::fill(colour->pixels, colour->pixels + W * H * 4, uint8_t{7});
                    hostRenderResetStates();
                    hostRenderSetTarget(colour, nullptr, 0.0f, 1.0f);
                    hostRenderStates& s = hostRenderGetStates();
                    s.vertexAlpha = true;
                    s.zTest = false;
                    s.zWrite = false;
                    s.cullMode = rwCULLMODECULLNONE;
                    s.srcBlend = rwBLENDONE;
                    s.destBlend = rwBLENDZERO;
                    s.alphaCompare = {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0};
                    const float xs[3] = {1.25f, 9.5f, 2.0f}, ys[3] = {1.5f, 3.0f, 9.75f};
                    hostRenderVertex v[3];
                    for (int i = 0; i < 3; i++) {
                        v[i] = {};
                        v[i].x = xs[i];
                        v[i].y = ys[i];
                        v[i].z = 0.5f;
                        v[i].q = 1.0f;
                        float* rgba = &v[i].r;
                        for (int k = 0; k < 4; k++)
                            rgba[k] = i == corner && k == channel ? far : 100.0f;
                    }
                    hostRenderTriangle(v[0], v[1], v[2]);
                    hostRenderFlush();
                    int drawn = 0;
                    for (int i = 0; i < W * H; i++) {
                        const uint8_t* p = colour->pixels + i * 4;
                        if (p[0] == 7 && p[1] == 7 && p[2] == 7 && p[3] == 7)
                            continue;
                        drawn++;
                        for (int k = 0; k < 4; k++)
                            ASSERT_EQ(p[k], k != channel ? 100 : (far > 0 ? 255 : 0))
                                << "pixel " << i % W << ", " << i / W << " byte " << k;
                    }
                    EXPECT_GT(drawn, 25);
                }
    }
    hostRenderSetWideRuns(2);
    hostRenderResetStates();
    RwRasterDestroy(colour);
}

// Long thin triangles at every slant whose alpha runs from 0 along one long edge to 255 at
// the far corner (hundreds of units a pixel across them): a pixel centre the 1/16-pixel
// rounding of the corners covers, though it lies just outside the triangle as given, has an
// alpha past the corners' range, and a run's alpha stepped from its first pixel may leave
// the range too. Every covered pixel is drawn, with the exact plane's alpha clamped to 0 to
// 255, with and without vector runs.
TEST_F(renderTest, ColoursSteppedPastTheCornersRangeAreClamped) {
    constexpr int W = 64, H = 64;
    for (bool vectorRuns : {false, true}) {
        SCOPED_TRACE(vectorRuns);
        RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
        RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
        noiseLcg rnd{77};
        int checked = 0, past = 0;
        for (int n = 0; n < 400; n++) {
            std::fill(colour->pixels, colour->pixels + W * H * 4, uint8_t{0});
            std::fill_n(reinterpret_cast<float*>(depth->pixels), W * H, 1.0f);
            hostRenderResetStates();
            hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
            hostRenderSetVectorRuns(vectorRuns);
            hostRenderStates& s = hostRenderGetStates();
            s.vertexAlpha = true;
            s.zTest = true;
            s.zWrite = true;
            s.cullMode = rwCULLMODECULLNONE;
            s.srcBlend = rwBLENDONE;
            s.destBlend = rwBLENDZERO;
            // An alpha test that passes every value in range, so the table is read at every
            // pixel and none is left out.
            s.alphaCompare = {GX_GEQUAL, 0, GX_AOP_AND, GX_ALWAYS, 0};
            // Along a random direction, the thin side across it: runs of one or two pixels
            // where it stands near upright or on a slant, long ones where it lies level.
            const float turn = rnd.in(0.0f, 3.14159f);
            const float ux = std::cos(turn), uy = std::sin(turn);
            const float along = rnd.in(20.0f, 50.0f), thick = rnd.in(0.2f, 1.2f);
            const float at[3] = {0.0f, along, rnd.in(0.0f, along)};
            const float off[3] = {0.0f, 0.0f, thick};
            const float alpha[3] = {0.0f, 0.0f, 255.0f};
            hostRenderVertex v[3];
            for (int i = 0; i < 3; i++) {
                v[i] = {};
                v[i].x = 32.0f + (at[i] - along / 2) * ux - off[i] * uy;
                v[i].y = 32.0f + (at[i] - along / 2) * uy + off[i] * ux;
                v[i].z = 0.5f;
                v[i].q = 1.0f;
                v[i].r = v[i].g = v[i].b = 128.0f;
                v[i].a = alpha[i];
            }
            hostRenderTriangle(v[0], v[1], v[2]);
            hostRenderFlush();
            // The alpha plane through the corners as given.
            const double ax = v[1].x - v[0].x, ay = v[1].y - v[0].y, bx = v[2].x - v[0].x,
                         by = v[2].y - v[0].y;
            const double area = ax * by - ay * bx;
            const double da1 = v[1].a - v[0].a, da2 = v[2].a - v[0].a;
            const double sx = (da1 * by - da2 * ay) / area, sy = (da2 * ax - da1 * bx) / area;
            // The pixels covered: the fill rule over the corners rounded to 1/16 pixel.
            point2 rounded[3];
            for (int i = 0; i < 3; i++)
                rounded[i] = {std::round(v[i].x * 16.0) / 16.0, std::round(v[i].y * 16.0) / 16.0};
            for (int py = 0; py < H; py++)
                for (int px = 0; px < W; px++) {
                    const bool drawn =
                        reinterpret_cast<const float*>(depth->pixels)[py * W + px] == 0.5f;
                    ASSERT_EQ(drawn, centreDrawn(rounded, px, py))
                        << "pixel " << px << ", " << py << " of triangle " << n;
                    if (!drawn)
                        continue;
                    const double exact =
                        v[0].a + sx * (px + 0.5 - v[0].x) + sy * (py + 0.5 - v[0].y);
                    const double want = std::clamp(exact, 0.0, 255.0);
                    const int got = colour->pixels[(py * W + px) * 4 + 3];
                    checked++;
                    past += exact < -1.0 || exact > 256.0;
                    // A sliver takes its corners as rounded to 1/16 pixel.
                    ASSERT_NEAR(got, want, 1.01 + (std::fabs(sx) + std::fabs(sy)) / 16.0)
                        << "pixel " << px << ", " << py << " of triangle " << n << ", exact alpha "
                        << exact;
                }
        }
        hostRenderSetVectorRuns(true);
        hostRenderResetStates();
        // The triangles drew, and some of their pixels lay past the corners' range.
        EXPECT_GT(checked, 1000);
        EXPECT_GT(past, 10);
        RwRasterDestroy(colour);
        RwRasterDestroy(depth);
    }
}

namespace {

// Camera-facing squares as a particle tank gives them (a few pixels across, turned, one
// colour, the same q at every corner or nearly), with squares of a pixel or less, up to
// twelve, and a few of other kinds among them: corners of different colours, perspective,
// slivers, corners far past the guard band or not finite, no area. Drawn under random
// states into a 53 x 41 target, through hostRenderQuads or as the two triangles (0, 1, 2)
// and (0, 2, 3) of each quad through hostRenderTriangles; returns colour and depth bytes.
// With `hanging`, every quad is one of up to 64 pixels across whose centre lies off the
// target's side, top or bottom, so that only a corner of a few pixels lands inside: its edges
// long and its corners far from the pixels it covers.
std::vector<uint8_t> drawQuadMix(bool quads, const std::vector<RwRaster*>& textures,
                                 uint32_t seed, bool hanging = false) {
    constexpr int W = 53, H = 41;
    RwRaster* colour = RwRasterCreate(W, H, 0, rwRASTERTYPECAMERA);
    RwRaster* depth = RwRasterCreate(W, H, 0, rwRASTERTYPEZBUFFER);
    for (int i = 0; i < W * H; i++) {
        for (int k = 0; k < 4; k++)
            colour->pixels[i * 4 + k] = static_cast<uint8_t>(i * (k + 5));
        reinterpret_cast<float*>(depth->pixels)[i] = (i % 5) / 4.0f;
    }
    hostRenderResetStates();
    hostRenderSetTarget(colour, depth, 0.0f, 1.0f);
    noiseLcg rnd{seed};
    for (int n = 0; n < 60; n++) {
        hostRenderStates& s = hostRenderGetStates();
        s.textureRaster =
            rnd.pick(5) ? textures[static_cast<size_t>(rnd.pick(static_cast<int>(textures.size())))]
                        : nullptr;
        s.filter = rnd.pick(2) ? rwFILTERLINEAR : rwFILTERNEAREST;
        const int blend = rnd.pick(7);
        s.srcBlend = blend < 3 ? rwBLENDSRCALPHA : (blend < 6 ? rwBLENDONE : rwBLENDSRCALPHA);
        s.destBlend = blend < 3 ? rwBLENDINVSRCALPHA : (blend < 6 ? rwBLENDZERO : rwBLENDONE);
        s.vertexAlpha = rnd.pick(3) != 0;
        s.zTest = rnd.pick(3) != 0;
        s.zWrite = rnd.pick(3) != 0;
        s.zCompBeforeTexture = rnd.pick(2);
        s.shadeMode = rnd.pick(8) ? rwSHADEMODEGOURAUD : rwSHADEMODEFLAT;
        s.cullMode = rnd.pick(4) ? rwCULLMODECULLNONE
                                 : (rnd.pick(2) ? rwCULLMODECULLBACK : rwCULLMODECULLFRONT);
        s.fogEnable = rnd.pick(10) == 0;
        s.addressU = s.addressV = rnd.pick(8) ? rwTEXTUREADDRESSWRAP : rwTEXTUREADDRESSCLAMP;
        s.colorUpdate = rnd.pick(8) != 0;
        s.alphaUpdate = !s.colorUpdate || rnd.pick(4) != 0;
        s.alphaCompare = {rnd.pick(3) ? GX_ALWAYS : static_cast<GXCompare>(rnd.pick(8)),
                          static_cast<RwUInt8>(rnd.pick(256)), GX_AOP_AND, GX_ALWAYS, 0};
        std::vector<hostRenderVertex> verts;
        const int count = 1 + rnd.pick(90);
        for (int k = 0; k < count; k++) {
            const int kind = rnd.pick(40);
            const float size = kind < 8 ? rnd.in(0.05f, 1.2f)
                                        : (kind < 34 ? rnd.in(1.0f, 4.0f) : rnd.in(4.0f, 12.0f));
            const float turn = rnd.pick(3) ? 0.0f : rnd.in(0.0f, 6.3f);
            float cx = rnd.in(-4, W + 4), cy = rnd.in(-4, H + 4);
            float rx = 0.5f * size * std::cos(turn), ry = 0.5f * size * std::sin(turn);
            if (hanging) {
                // Half of it 20 to 64 pixels, its centre that far outside less a few pixels.
                const float half = rnd.in(10.0f, 32.0f), in = rnd.in(0.2f, 4.0f);
                const float along = rnd.in(-half, half);
                const float side = rnd.pick(2) ? -1.0f : 1.0f;
                if (rnd.pick(2)) {
                    cx = side < 0 ? -(half - in) : W + (half - in);
                    cy = rnd.in(0, H) + along * 0.1f;
                } else {
                    cx = rnd.in(0, W) + along * 0.1f;
                    cy = side < 0 ? -(half - in) : H + (half - in);
                }
                const float t = rnd.pick(2) ? 0.0f : rnd.in(-0.3f, 0.3f);
                rx = half * std::cos(t);
                ry = half * std::sin(t);
            }
            const float z = rnd.in(-0.05f, 1.05f), q = rnd.in(0.2f, 3.0f);
            // Colours from bytes, as a tank's are, or between whole numbers; often the last
            // quad's colour again, as a tank's particles often share one.
            const bool bytes = rnd.pick(3) != 0, again = k > 0 && rnd.pick(2) == 0;
            const hostRenderVertex* before = k > 0 ? &verts[verts.size() - 4] : nullptr;
            const float r =
                again ? before->r : (bytes ? static_cast<float>(rnd.pick(256)) : rnd.in(0, 255));
            const float g =
                again ? before->g : (bytes ? static_cast<float>(rnd.pick(256)) : rnd.in(0, 255));
            const float b = again ? before->b : static_cast<float>(rnd.pick(256));
            const float a =
                again ? before->a : (rnd.pick(3) ? static_cast<float>(rnd.pick(256)) : 255.0f);
            const float u0 = rnd.in(-3, 3), v0 = rnd.in(-3, 3), u1 = u0 + rnd.in(-1, 1),
                        v1 = v0 + rnd.in(-1, 1);
            // Clockwise from the top left, or the other way round (a mirrored quad).
            const float side = rnd.pick(4) ? 1.0f : -1.0f;
            const float px[4] = {cx - rx - ry, cx + rx - ry, cx + rx + ry, cx - rx + ry};
            const float py[4] = {cy - (ry - rx) * side, cy + (ry + rx) * side,
                                 cy + (ry - rx) * side, cy - (ry + rx) * side};
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            for (int c = 0; c < 4; c++) {
                hostRenderVertex p{};
                p.x = px[c];
                p.y = py[c];
                p.z = z + (kind == 35 ? 0.0f : rnd.in(-1e-6f, 1e-6f));
                p.q = q;
                p.r = r;
                p.g = g;
                p.b = b;
                p.a = a;
                p.u = us[c];
                p.v = vs[c];
                p.fogDistance = rnd.in(0.0f, 1.0f);
                verts.push_back(p);
            }
            hostRenderVertex* v = &verts[verts.size() - 4];
            switch (kind) {
            case 36: // one corner's colour apart
                v[rnd.pick(4)].g = static_cast<float>(rnd.pick(256));
                break;
            case 37: // perspective
                v[1].q = q * 3.0f;
                v[2].q = q * 0.25f;
                break;
            case 38: // a corner far past the guard band, or not finite
                v[rnd.pick(4)].x = rnd.pick(2) ? -20000.0f : std::nanf("");
                break;
            case 39: // a sliver, or no area at all
                v[2].x = v[0].x + rnd.in(0.0f, 0.05f);
                v[2].y = v[0].y + rnd.in(0.0f, 30.0f);
                v[3] = v[2];
                break;
            default:
                if (rnd.pick(8) == 0) // the same q at no two corners, but close
                    for (int c = 0; c < 4; c++)
                        v[c].q = q * (1.0f + 1e-5f * static_cast<float>(c));
                if (rnd.pick(20) == 0) { // texel coordinates far out, at any corner
                    hostRenderVertex& far = v[rnd.pick(4)];
                    (rnd.pick(2) ? far.u : far.v) = rnd.pick(2) ? 4e7f : -4e7f;
                }
            }
        }
        const hostRenderGuard guard = hostRenderGetGuard();
        std::vector<RwUInt8> fits;
        for (const hostRenderVertex& v : verts)
            fits.push_back(hostRenderFits(guard, v) ? 1 : 0);
        if (quads) {
            hostRenderQuads(verts.data(), fits.data(), static_cast<size_t>(count));
        } else {
            std::vector<RwUInt32> indices;
            for (RwUInt32 k = 0; k < static_cast<RwUInt32>(count); k++)
                indices.insert(indices.end(),
                               {4 * k, 4 * k + 1, 4 * k + 2, 4 * k, 4 * k + 2, 4 * k + 3});
            hostRenderTriangles(verts.data(), fits.data(), indices.data(),
                                static_cast<size_t>(2 * count), nullptr);
        }
    }
    hostRenderFlush();
    hostRenderResetStates();
    return takeTargetBytes(colour, depth);
}

} // namespace

// Quads give the bytes of their two triangles drawn in a batch: squares of a pixel or less to
// twelve, turned and mirrored, over each other, under every state the runs take and others,
// at every instruction-set level of the runs, drawn now or recorded for threads; quads of
// another kind among them (colours or q that vary, slivers, corners past the guard band).
TEST_F(renderTest, QuadsDrawTheBytesOfTheirTwoTriangles) {
    noiseLcg rnd{7};
    std::vector<RwRaster*> textures;
    for (auto [w, h] : {std::pair{16, 16}, {64, 32}, {1, 8}, {4, 4}})
        textures.push_back(noiseTexture(rnd, w, h));
    for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> triangles = drawQuadMix(false, textures, seed);
        expectEveryLevelDraws(triangles, [&] { return drawQuadMix(true, textures, seed); });
        hostRenderSetThreads(3);
        EXPECT_EQ(drawQuadMix(true, textures, seed), triangles) << "3 threads";
        hostRenderSetThreads(1);
        // The quads cover much of the picture.
        size_t changed = 0;
        for (size_t i = 0; i < 53 * 41; i++)
            changed += triangles[i * 4] != static_cast<uint8_t>(i * 5) ||
                       triangles[i * 4 + 1] != static_cast<uint8_t>(i * 6);
        EXPECT_GT(changed, 53u * 41u / 3);
    }
    // Quads up to 64 pixels across of which only a corner lies inside the target.
    for (uint32_t seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> triangles = drawQuadMix(false, textures, seed, true);
        expectEveryLevelDraws(triangles,
                              [&] { return drawQuadMix(true, textures, seed, true); });
        size_t changed = 0;
        for (size_t i = 0; i < 53 * 41; i++)
            changed += triangles[i * 4] != static_cast<uint8_t>(i * 5) ||
                       triangles[i * 4 + 1] != static_cast<uint8_t>(i * 6);
        EXPECT_GT(changed, 100u); // (the target's border)
    }
    for (RwRaster* t : textures)
        RwRasterDestroy(t);
}
