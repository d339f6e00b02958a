// The kit's particle tank: its arrays opened by flag, its active count, and the quads its
// render callback draws: around a position facing the camera, size wide and high and turned
// by the 2D rotation, or on a matrix's right and up rows, with the constant or the
// per-particle texture coordinates.
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRwIm3D.h"

#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

constexpr int kSize = 64;

// Where a colour was drawn: the box of the pixels that hold it, and how many do.
struct coverage {
    int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1, count = 0;
};

class hostRpPTankTest : public ::testing::Test {
  protected:
    testCamera* cam = nullptr;
    RwTexture* texture = nullptr;

    void SetUp() override {
        ASSERT_TRUE(startKit(kSize, kSize));
        cam = new testCamera(kSize, kSize); // at the origin, looking along z: 8 pixels a unit at 4
    }
    void TearDown() override {
        delete cam;
        if (texture != nullptr)
            RwTextureDestroy(texture);
    }
    // A 2 x 2 texture: red, green / blue, white.
    RwTexture* fourTexels() {
        RwRaster* r = RwRasterCreate(2, 2, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
        RwUInt8* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
        const RwUInt8 texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                    0,   0, 255, 255, 255, 255, 255, 255};
        std::memcpy(p, texels, sizeof texels);
        RwRasterUnlock(r);
        texture = RwTextureCreate(r);
        return texture;
    }
    // One particle of the format, opaque white unless `colour` says otherwise, written by
    // `fill` through the tank's locked arrays.
    template <class Fill>
    RpAtomic* tankOfOne(RwUInt32 format, Fill fill, RwRGBA colour = {255, 255, 255, 255}) {
        RpAtomic* a = RpPTankAtomicCreate(4, format | rpPTANKDFLAGARRAY, 0);
        EXPECT_NE(a, nullptr);
        if (a == nullptr)
            return nullptr;
        RpPTankAtomicSetVertexAlpha(a, 1);
        RpPTankLockStruct l{};
        EXPECT_TRUE(RpPTankAtomicLock(a, &l, rpPTANKDFLAGCOLOR, rpPTANKLOCKWRITE));
        *reinterpret_cast<RwRGBA*>(l.data) = colour;
        fill(a);
        RpPTankAtomicUnlock(a);
        RpPTankAtomicSetActiveParticlesCount(a, 1);
        return a;
    }
    // The tank drawn over black; where `colour` landed.
    coverage draw(RpAtomic* a, const std::array<int, 4>& colour) {
        const RwRGBA black{0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        EXPECT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERNEAREST));
        RpAtomicRender(a);
        RwCameraEndUpdate(cam->camera);
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        coverage c;
        for (int y = 0; y < kSize; y++)
            for (int x = 0; x < kSize; x++) {
                const std::array<int, 4> p = cam->pixel(x, y);
                if (p[0] != colour[0] || p[1] != colour[1] || p[2] != colour[2])
                    continue;
                c.x0 = std::min(c.x0, x);
                c.y0 = std::min(c.y0, y);
                c.x1 = std::max(c.x1, x);
                c.y1 = std::max(c.y1, y);
                c.count++;
            }
        return c;
    }
    static void expectBox(const coverage& c, int x0, int y0, int x1, int y1) {
        EXPECT_EQ(c.x0, x0);
        EXPECT_EQ(c.y0, y0);
        EXPECT_EQ(c.x1, x1);
        EXPECT_EQ(c.y1, y1);
        EXPECT_EQ(c.count, (x1 - x0 + 1) * (y1 - y0 + 1));
    }
    template <class T> static void put(RpAtomic* a, RwUInt32 flag, const T& value) {
        RpPTankLockStruct l{};
        ASSERT_TRUE(RpPTankAtomicLock(a, &l, flag, rpPTANKLOCKWRITE));
        std::memcpy(l.data, &value, sizeof value);
    }
};

} // namespace

TEST_F(hostRpPTankTest, ArraysOpenByTheirFlagAndTheActiveCountStaysInRange) {
    RpAtomic* a = RpPTankAtomicCreate(80, 0x00000087 | rpPTANKDFLAGARRAY, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RpPTankAtomicGetDataFormat(a), 0x10000087u);
    EXPECT_EQ(RpPTankAtomicGetMaximumParticlesCount(a), 80);
    struct array {
        RwUInt32 flag;
        bool kept;
        RwInt32 stride;
    };
    const array arrays[] = {
        {rpPTANKDFLAGPOSITION, true, 12},
        {rpPTANKDFLAGCOLOR, true, 4},
        {rpPTANKDFLAGSIZE, true, 8},
        {rpPTANKDFLAGVTX2TEXCOORDS, true, 16},
        {rpPTANKDFLAGMATRIX, false, 0},
        {rpPTANKDFLAG2DROTATE, false, 0},
        {rpPTANKDFLAGCOLOR | rpPTANKDFLAGSIZE, false, 0}, // one array a lock
    };
    for (const array& want : arrays) {
        RpPTankLockStruct l{};
        EXPECT_EQ(RpPTankAtomicLock(a, &l, want.flag, rpPTANKLOCKWRITE) != 0, want.kept)
            << want.flag;
        if (want.kept) {
            EXPECT_NE(l.data, nullptr);
            EXPECT_EQ(l.stride, want.stride) << want.flag;
        }
    }
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(a), 0);
    RpPTankAtomicSetActiveParticlesCount(a, 81);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(a), 80);
    RpPTankAtomicSetActiveParticlesCount(a, -3);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(a), 0);
    // Fresh: blending source alpha over inverse source alpha, one untextured material.
    RwBlendFunction src{}, dst{};
    RpPTankAtomicGetBlendModes(a, &src, &dst);
    EXPECT_EQ(src, rwBLENDSRCALPHA);
    EXPECT_EQ(dst, rwBLENDINVSRCALPHA);
    ASSERT_NE(RpPTankAtomicGetMaterial(a), nullptr);
    EXPECT_EQ(RpPTankAtomicGetMaterial(a)->texture, nullptr);
    EXPECT_TRUE(hostRpPTankIs(a));
    RpPTankAtomicDestroy(a);
    EXPECT_FALSE(hostRpPTankIs(a));
    EXPECT_EQ(RpPTankAtomicCreate(0, 0x7, 0), nullptr);
}

TEST_F(hostRpPTankTest, CameraFacingParticlesAreTheirSizeAndTurnWithTheirRotation) {
    // Two units wide and one high, four ahead: 16 x 8 pixels round the centre.
    RpAtomic* flat = tankOfOne(0x00000007,
                               [&](RpAtomic* a) {
                                   put(a, rpPTANKDFLAGPOSITION, RwV3d{0.0f, 0.0f, 4.0f});
                                   put(a, rpPTANKDFLAGSIZE, RwV2d{2.0f, 1.0f});
                               },
                               {255, 0, 0, 255});
    expectBox(draw(flat, {255, 0, 0, 255}), 24, 28, 39, 35);
    RpPTankAtomicDestroy(flat);

    // A quarter turn: 8 wide and 16 high.
    RpAtomic* turned =
        tankOfOne(0x00000027,
                  [&](RpAtomic* a) {
                      put(a, rpPTANKDFLAGPOSITION, RwV3d{0.0f, 0.0f, 4.0f});
                      put(a, rpPTANKDFLAGSIZE, RwV2d{2.0f, 1.0f});
                      put(a, rpPTANKDFLAG2DROTATE, static_cast<RwReal>(std::acos(-1.0) / 2));
                  },
                  {255, 0, 0, 255});
    expectBox(draw(turned, {255, 0, 0, 255}), 28, 24, 35, 39);
    RpPTankAtomicDestroy(turned);

    // Off the centre: one unit to the camera's right is 8 pixels to the screen's left, and
    // with the camera turned half round the particle behind it faces it the same way.
    RpAtomic* aside = tankOfOne(0x00000007,
                                [&](RpAtomic* a) {
                                    put(a, rpPTANKDFLAGPOSITION, RwV3d{1.0f, 0.0f, 4.0f});
                                    put(a, rpPTANKDFLAGSIZE, RwV2d{1.0f, 1.0f});
                                },
                                {0, 255, 0, 255});
    expectBox(draw(aside, {0, 255, 0, 255}), 20, 28, 27, 35);
    const RwV3d up{0.0f, 1.0f, 0.0f};
    RwFrameRotate(cam->frame, &up, 180.0f, rwCOMBINEREPLACE);
    put(aside, rpPTANKDFLAGPOSITION, RwV3d{-1.0f, 0.0f, -4.0f});
    expectBox(draw(aside, {0, 255, 0, 255}), 20, 28, 27, 35);
    RpPTankAtomicDestroy(aside);
}

TEST_F(hostRpPTankTest, MatrixParticlesSpanTheirRightAndUpRows) {
    RwMatrix m{};
    m.right = {1.0f, 0.0f, 0.0f};
    m.up = {0.0f, 3.0f, 0.0f};
    m.at = {0.0f, 0.0f, 1.0f};
    m.pos = {0.0f, 0.0f, 4.0f};
    RpAtomic* a = tankOfOne(0x0000000A, [&](RpAtomic* t) { put(t, rpPTANKDFLAGMATRIX, m); },
                            {0, 0, 255, 255});
    expectBox(draw(a, {0, 0, 255, 255}), 28, 20, 35, 43);
    RpPTankAtomicDestroy(a);
}

TEST_F(hostRpPTankTest, ParticlesShowTheConstantOrTheirOwnTextureCorners) {
    RwTexture* t = fourTexels();
    // Constant corners over the texture's top-left quarter: red only.
    RpAtomic* constant = tankOfOne(0x00080007, [&](RpAtomic* a) {
        put(a, rpPTANKDFLAGPOSITION, RwV3d{0.0f, 0.0f, 4.0f});
        put(a, rpPTANKDFLAGSIZE, RwV2d{2.0f, 2.0f});
        const RwTexCoords uv[2] = {{0.0f, 0.0f}, {0.5f, 0.5f}};
        RpPTankAtomicSetConstantVtx2TexCoords(a, uv);
    });
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(constant), t);
    expectBox(draw(constant, {255, 0, 0, 255}), 24, 24, 39, 39);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(constant), nullptr);
    RpPTankAtomicDestroy(constant);

    // Its own corners over the bottom-right quarter: white only.
    RpAtomic* own = tankOfOne(0x00000087, [&](RpAtomic* a) {
        put(a, rpPTANKDFLAGPOSITION, RwV3d{0.0f, 0.0f, 4.0f});
        put(a, rpPTANKDFLAGSIZE, RwV2d{2.0f, 2.0f});
        const RwTexCoords uv[2] = {{0.5f, 0.5f}, {1.0f, 1.0f}};
        put(a, rpPTANKDFLAGVTX2TEXCOORDS, uv);
    });
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(own), t);
    expectBox(draw(own, {255, 255, 255, 255}), 24, 24, 39, 39);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(own), nullptr);
    RpPTankAtomicDestroy(own);
}

// The quads a tank draws are the kit's immediate-mode quads of the same corners, colours and
// texture corners (two triangles a quad, 0 1 2 and 0 2 3 from the top left clockwise), drawn
// in the same order: particles wholly inside the view, across its edges, across the near
// plane, behind the camera, and more than one batch of them, translucent and overlapping.
TEST_F(hostRpPTankTest, QuadsInsideAndAcrossTheViewDrawAsImmediateModeQuads) {
    RwTexture* tex = fourTexels();
    struct quad {
        RwV3d corner[4];
        RwRGBA colour;
        RwTexCoords uv[2];
    };
    std::vector<quad> quads;
    // Camera-facing: the camera at the origin looking along z, its right row (1, 0, 0)
    // pointing to the screen's left, so a particle's right is -x and its up +y. A 12 x 8
    // grid 1.5 units wide from well off the screen's left and top to past its right and
    // bottom (the screen is 8 units across at 4), overlapping its neighbours.
    RpAtomic* facing = RpPTankAtomicCreate(96, 0x00000087 | rpPTANKDFLAGARRAY, 0);
    ASSERT_NE(facing, nullptr);
    RpPTankAtomicSetVertexAlpha(facing, 1);
    RpPTankLockStruct pos{}, col{}, size{}, uv{};
    ASSERT_TRUE(RpPTankAtomicLock(facing, &pos, rpPTANKDFLAGPOSITION, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(facing, &col, rpPTANKDFLAGCOLOR, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(facing, &size, rpPTANKDFLAGSIZE, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(facing, &uv, rpPTANKDFLAGVTX2TEXCOORDS, rpPTANKLOCKWRITE));
    for (int i = 0; i < 96; i++) {
        const float x = -5.5f + static_cast<float>(i % 12),
                    y = -4.75f + static_cast<float>(i / 12) * 1.25f;
        const float z = 4.0f + static_cast<float>(i % 3) * 0.5f;
        const RwV3d c{x, y, z};
        const RwV2d s{1.5f, 1.0f + 0.5f * static_cast<float>(i % 2)};
        const RwRGBA colour{static_cast<RwUInt8>(40 + 2 * i), 200, static_cast<RwUInt8>(255 - i),
                            static_cast<RwUInt8>(96 + i)};
        const RwTexCoords corners[2] = {{0.0f, 0.25f}, {1.0f, 0.75f}};
        std::memcpy(pos.data + i * pos.stride, &c, sizeof c);
        std::memcpy(col.data + i * col.stride, &colour, sizeof colour);
        std::memcpy(size.data + i * size.stride, &s, sizeof s);
        std::memcpy(uv.data + i * uv.stride, corners, sizeof corners);
        const float rx = -0.5f * s.x, uy = 0.5f * s.y;
        quads.push_back(
            {{{x - rx, y + uy, z}, {x + rx, y + uy, z}, {x + rx, y - uy, z}, {x - rx, y - uy, z}},
             colour,
             {corners[0], corners[1]}});
    }
    RpPTankAtomicUnlock(facing);
    RpPTankAtomicSetActiveParticlesCount(facing, 96);
    RpPTankAtomicSetBlendModes(facing, rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(facing), tex);

    // On matrices: one leaning through the near plane (0.5), one behind the camera, one
    // across the right edge, with the constant texture corners.
    RpAtomic* onRows = RpPTankAtomicCreate(3, 0x0008000A | rpPTANKDFLAGARRAY, 0);
    ASSERT_NE(onRows, nullptr);
    RpPTankAtomicSetVertexAlpha(onRows, 1);
    const RwTexCoords constant[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    RpPTankAtomicSetConstantVtx2TexCoords(onRows, constant);
    ASSERT_TRUE(RpPTankAtomicLock(onRows, &pos, rpPTANKDFLAGMATRIX, rpPTANKLOCKWRITE));
    ASSERT_TRUE(RpPTankAtomicLock(onRows, &col, rpPTANKDFLAGCOLOR, rpPTANKLOCKWRITE));
    const RwV3d rows[3][3] = {{{2, 0, 0}, {0, 0.5f, 2}, {0, -0.5f, 1}},
                              {{2, 0, 0}, {0, 2, 0}, {0, 0, -4}},
                              {{2, 0, 0}, {0, 1, 0}, {-4, 1, 5}}};
    for (int i = 0; i < 3; i++) {
        RwMatrix m{};
        m.right = rows[i][0];
        m.up = rows[i][1];
        m.at = {0, 0, 1};
        m.pos = rows[i][2];
        const RwRGBA colour{255, static_cast<RwUInt8>(80 * i), 60, 160};
        std::memcpy(pos.data + i * pos.stride, &m, sizeof m);
        std::memcpy(col.data + i * col.stride, &colour, sizeof colour);
        const RwV3d r{0.5f * m.right.x, 0.5f * m.right.y, 0.5f * m.right.z};
        const RwV3d u{0.5f * m.up.x, 0.5f * m.up.y, 0.5f * m.up.z};
        const RwV3d c = m.pos;
        quads.push_back({{{c.x - r.x + u.x, c.y - r.y + u.y, c.z - r.z + u.z},
                          {c.x + r.x + u.x, c.y + r.y + u.y, c.z + r.z + u.z},
                          {c.x + r.x - u.x, c.y + r.y - u.y, c.z + r.z - u.z},
                          {c.x - r.x - u.x, c.y - r.y - u.y, c.z - r.z - u.z}},
                         colour,
                         {constant[0], constant[1]}});
    }
    RpPTankAtomicUnlock(onRows);
    RpPTankAtomicSetActiveParticlesCount(onRows, 3);
    RpPTankAtomicSetBlendModes(onRows, rwBLENDSRCALPHA, rwBLENDONE);

    const RwRGBA grey{30, 40, 50, 255};
    const auto start = [&] {
        RwCameraClear(cam->camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        EXPECT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
        RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwIntState(rwFILTERLINEAR));
    };
    start();
    RpAtomicRender(facing);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(onRows), tex);
    RpAtomicRender(onRows);
    RwCameraEndUpdate(cam->camera);
    const std::vector<uint8_t> tank = cam->picture();

    start();
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, tex->raster);
    RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwIntState(1));
    RwRenderStateSet(rwRENDERSTATESRCBLEND, rwIntState(rwBLENDSRCALPHA));
    for (size_t q = 0; q < quads.size(); q++) {
        if (q == 96)
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDONE));
        else if (q == 0)
            RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwIntState(rwBLENDINVSRCALPHA));
        const quad& d = quads[q];
        RwIm3DVertex v[4];
        const RwReal us[4] = {d.uv[0].u, d.uv[1].u, d.uv[1].u, d.uv[0].u};
        const RwReal vs[4] = {d.uv[0].v, d.uv[0].v, d.uv[1].v, d.uv[1].v};
        for (int k = 0; k < 4; k++) {
            v[k] = {};
            RwIm3DVertexSetPos(&v[k], d.corner[k].x, d.corner[k].y, d.corner[k].z);
            RwIm3DVertexSetRGBA(&v[k], d.colour.red, d.colour.green, d.colour.blue, d.colour.alpha);
            RwIm3DVertexSetU(&v[k], us[k]);
            RwIm3DVertexSetV(&v[k], vs[k]);
        }
        RwImVertexIndex index[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_NE(
            RwIm3DTransform(v, 4, nullptr, rwIM3D_VERTEXUV | rwIM3D_VERTEXXYZ | rwIM3D_VERTEXRGBA),
            nullptr);
        RwIm3DRenderIndexedPrimitive(rwPRIMTYPETRILIST, index, 6);
        RwIm3DEnd();
    }
    RwCameraEndUpdate(cam->camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    const std::vector<uint8_t> immediate = cam->picture();

    int drawn = 0;
    for (size_t i = 0; i < tank.size(); i += 4)
        drawn += tank[i] != grey.red || tank[i + 1] != grey.green || tank[i + 2] != grey.blue;
    EXPECT_GT(drawn, kSize * kSize / 2);
    EXPECT_TRUE(tank == immediate);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(facing), nullptr);
    RpMaterialSetTexture(RpPTankAtomicGetMaterial(onRows), nullptr);
    RpPTankAtomicDestroy(facing);
    RpPTankAtomicDestroy(onRows);
}
