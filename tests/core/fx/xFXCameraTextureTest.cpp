// Camera textures: their making and unmaking, the planes and state they take over and give
// back, the background, and a crate drawn into one.
#include "core/fx/xFXCameraTexture.h"

#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xModel.h"
#include "host/os/hostOS.h"
#include "platform/env/iLight.h"
#include "platform/render/iDraw.h"
#include "platform/model/iModel.h"
#include "testGolden.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace qv27test;

namespace {

// Registered at 416 as the texture read callback, so any texture looked up by name, including the
// crate's "crate_wood", comes back as this 16 x 16 checker of 4 x 4 squares; name and mask are
// ignored. Texel (5, 2) gives 5/4 + 2/4 = 1, odd, so it is dark (120, 80, 40, 255).
RwTexture* readTexture(const char*, const char*) {
    RwRaster* r = RwRasterCreate(16, 16, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(r, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t* t = p + (y * 16 + x) * 4;
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            t[0] = light ? 200 : 120;
            t[1] = light ? 140 : 80;
            t[2] = light ? 70 : 40;
            t[3] = 255;
        }
    RwRasterUnlock(r);
    RwTexture* t = RwTextureCreate(r);
    // Nearest filtering keeps the checker's square edges hard, which keeps the crate's golden
    // picture stable.
    RwTextureSetFilterMode(t, rwFILTERNEAREST);
    return t;
}

// Writes v big-endian, most significant byte first: v = 2 becomes 00 00 00 02 at off .. off+3.
void put(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void putf(std::vector<uint8_t>& b, size_t off, float f) {
    // The float's bits go through memcpy so the same big-endian writer serves floats.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(b, off, v);
}

// A dim ambient light and a white directional light.
std::vector<uint8_t> kitBytes() {
    // Sixteen header bytes, then two records of 96 bytes: the ambient one at 16 and the
    // directional one at 16 + 96 = 112; every unset byte stays zero.
    std::vector<uint8_t> b(16 + 96 * 2, 0);
    put(b, 8, 2);
    put(b, 16, 1);
    for (int k = 0; k < 3; k++)
        putf(b, 16 + 4 + 4 * k, 0.3f);
    putf(b, 16 + 16, 1.0f);
    const size_t d = 16 + 96;
    put(b, d, 2);
    for (int k = 0; k < 4; k++)
        putf(b, d + 4 + 4 * k, 0.9f);
    putf(b, d + 20, 1.0f);
    putf(b, d + 40, 1.0f);
    const float at[3] = {0.4f, 1.0f, -0.7f};
    for (int k = 0; k < 3; k++)
        putf(b, d + 52 + 4 * k, at[k]);
    return b;
}

class cameraTexture : public ::testing::Test {
  protected:
    testCamera* cam = nullptr; // the game's camera, in update as the scene's drawing has it
    RpWorld* gameWorld = nullptr;
    xFXCameraTexture ct{};

    // The game camera sits in its own world, is the light world, and is put in update last, so
    // each test starts as a scene's drawing does and can check that begin_render saves this state
    // and end_render restores it.
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        ASSERT_TRUE(startKit(64, 64));
        RwTextureSetReadCallBack(readTexture);
        cam = new testCamera(64, 64);
        // RwBBox lists its upper corner first, so this box spans -100 .. 100 on each axis.
        const RwBBox box = {{100, 100, 100}, {-100, -100, -100}};
        gameWorld = RpWorldCreate(&box);
        RpWorldAddCamera(gameWorld, cam->camera);
        gLightWorld = gameWorld;
        ASSERT_EQ(RwCameraBeginUpdate(cam->camera), cam->camera);
    }
    void TearDown() override {
        // Destroyed first, while the world and game camera it may refer back to still exist.
        ct.destroy();
        // A test may leave a different camera in update, or none (see 526), so the one current now
        // is the one ended.
        if (RwCameraGetCurrentCamera() != nullptr)
            RwCameraEndUpdate(RwCameraGetCurrentCamera());
        xLightKit_Enable(nullptr, gameWorld);
        delete cam;
        RpWorldDestroy(gameWorld);
        gLightWorld = nullptr;
        RwTextureSetReadCallBack(nullptr);
        xMemPopBase(-1);
    }
    std::array<int, 4> texel(int x, int y) const {
        // Rows are width x 4 bytes, one byte a channel in R, G, B, A order.
        const uint8_t* p = ct.raster->pixels + (static_cast<size_t>(y) * ct.raster->width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

} // namespace

TEST_F(cameraTexture, SizesGiveTheirLogarithmsRoundedUp) {
    const struct {
        int w, h;
        bool withDepth;
        int log2w, log2h;
    } rows[] = {
        {8, 8, true, 3, 3}, {100, 60, false, 7, 6}, {128, 128, false, 7, 7}, {1, 3, false, 0, 2}};
    for (const auto& r : rows) {
        ASSERT_TRUE(ct.create(r.w, r.h, r.withDepth, 32, 32)) << r.w;
        EXPECT_EQ(ct.widthLog2, r.log2w) << r.w;
        EXPECT_EQ(ct.heightLog2, r.log2h) << r.h;
        EXPECT_EQ(ct.width, static_cast<float>(r.w));
        EXPECT_EQ(RwRasterGetType(ct.raster), rwRASTERTYPECAMERATEXTURE);
        EXPECT_EQ(RwCameraGetRaster(ct.camera), ct.raster);
        EXPECT_EQ(RwTextureGetRaster(ct.texture), ct.raster);
        EXPECT_EQ(RwTextureGetFilterMode(ct.texture), rwFILTERLINEAR);
        EXPECT_EQ(RwCameraGetNearClipPlane(ct.camera), 0.3f);
        EXPECT_EQ(RwCameraGetFarClipPlane(ct.camera), 10000.0f);
        EXPECT_EQ(ct.camera->world, ct.world);
        EXPECT_EQ((std::array<int, 4>{ct.clearColour.red, ct.clearColour.green, ct.clearColour.blue,
                                      ct.clearColour.alpha}),
                  (std::array<int, 4>{0, 0, 0, 0}));
        if (r.withDepth) {
            ASSERT_NE(ct.depthRaster, nullptr);
            EXPECT_EQ(RwRasterGetType(ct.depthRaster), rwRASTERTYPECAMERATEXTURE);
            // The depth raster is made without pixel memory.
            EXPECT_EQ(ct.depthRaster->pixels, nullptr); // not allocated
        } else {
            EXPECT_EQ(ct.depthRaster, nullptr);
        }
        // The same ct is created again on the next row, so destroy must leave every pointer null.
        ct.destroy();
        EXPECT_EQ(ct.camera, nullptr);
        EXPECT_EQ(ct.raster, nullptr);
        EXPECT_EQ(ct.world, nullptr);
    }
}

TEST_F(cameraTexture, AFailingStepUndoesTheOthers) {
    // No raster has sides above 4096.
    EXPECT_FALSE(ct.create(5000, 8, true, 32, 32));
    EXPECT_EQ(ct.camera, nullptr);
    EXPECT_EQ(ct.raster, nullptr);
    EXPECT_EQ(ct.world, nullptr);
    EXPECT_EQ(ct.texture, nullptr);
    EXPECT_EQ(ct.depthRaster, nullptr);
    // The failed create left the game camera current, and the next create on the same object
    // succeeds.
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);
    EXPECT_TRUE(ct.create(8, 8, true, 32, 32));
}

TEST_F(cameraTexture, RenderingTakesOverAndGivesBackTheWorldCameraAndPlanes) {
    ASSERT_TRUE(ct.create(16, 16, false, 32, 32));
    std::vector<uint8_t> kitAsset = kitBytes();
    xLightKit* kit = xLightKit_Prepare(kitAsset.data(), static_cast<uint32_t>(kitAsset.size()));
    ASSERT_NE(kit, nullptr);
    xLightKit_Enable(kit, gameWorld);

    // Near and far of 0 keep this camera's planes and save nothing.
    ct.begin_render(rwCAMERACLEARIMAGE | rwCAMERACLEARZ, lastSetFBMSK, 0, 0.0f, 0.0f);
    EXPECT_EQ(RwCameraGetCurrentCamera(), ct.camera);
    EXPECT_EQ(gLightWorld, ct.world);
    // The light world moves to the texture's world and gLastLightKit is cleared, so the game's kit
    // is not reused for models drawn into the texture.
    EXPECT_EQ(gLastLightKit, nullptr);
    EXPECT_EQ(RwCameraGetNearClipPlane(ct.camera), 0.3f);
    EXPECT_EQ(RwCameraGetFarClipPlane(ct.camera), 10000.0f);
    EXPECT_EQ(ct.previousNear, 0.0f);
    EXPECT_EQ(ct.previousFar, 0.0f);
    xLightKit_Enable(kit, gLightWorld); // the caller lights its models in the texture's world
    ct.end_render();
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);
    EXPECT_EQ(gLightWorld, gameWorld);
    EXPECT_EQ(gLastLightKit, nullptr);
    // end_render strips the lights the caller enabled at 507 from the texture's world.
    EXPECT_EQ(ct.world->lights, nullptr);

    // Given planes are this camera's; the game camera's own come back untouched.
    ct.begin_render(rwCAMERACLEARZ, lastSetFBMSK, 0, 1.5f, 80.0f);
    EXPECT_EQ(RwCameraGetNearClipPlane(ct.camera), 1.5f);
    EXPECT_EQ(RwCameraGetFarClipPlane(ct.camera), 80.0f);
    // The game camera's planes are saved; 0.5 and 50 are what testCamera has.
    EXPECT_EQ(ct.previousNear, 0.5f);
    EXPECT_EQ(ct.previousFar, 50.0f);
    ct.end_render();
    EXPECT_EQ(RwCameraGetNearClipPlane(cam->camera), 0.5f);
    EXPECT_EQ(RwCameraGetFarClipPlane(cam->camera), 50.0f);
    EXPECT_EQ(RwCameraGetCurrentCamera(), cam->camera);

    // Without a camera in update nothing is given back at the end.
    RwCameraEndUpdate(cam->camera);
    ct.begin_render(rwCAMERACLEARZ, lastSetFBMSK, 0, 0.0f, 0.0f);
    EXPECT_EQ(ct.previousCamera, nullptr);
    ct.end_render();
    EXPECT_EQ(RwCameraGetCurrentCamera(), nullptr);
    xLightKit_Destroy(kit);
}

TEST_F(cameraTexture, TheBackgroundIsDrawnOnlyWhenTheImageIsCleared) {
    ASSERT_TRUE(ct.create(16, 16, false, 32, 32));
    RwRaster* red = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(red, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 16; i++) {
        p[i * 4] = 220;
        p[i * 4 + 1] = 10;
        p[i * 4 + 2] = 10;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(red);
    // A 4 x 4 red raster stretched over the whole 16 x 16 texture, so both far corners are red and
    // the clear colour never shows.
    ct.background = red;
    ct.clearColour = {0, 0, 90, 255};

    ct.begin_render(rwCAMERACLEARIMAGE | rwCAMERACLEARZ, lastSetFBMSK, 0, 0.0f, 0.0f);
    ct.end_render();
    EXPECT_EQ(texel(0, 0), (std::array<int, 4>{220, 10, 10, 255}));
    EXPECT_EQ(texel(15, 15), (std::array<int, 4>{220, 10, 10, 255}));

    // Clearing depth only: the old picture stays and no background is drawn over it.
    uint8_t* px = ct.raster->pixels;
    // A marker that a clear of the image would wipe out.
    px[0] = 1;
    ct.begin_render(rwCAMERACLEARZ, lastSetFBMSK, 0, 0.0f, 0.0f);
    ct.end_render();
    EXPECT_EQ(texel(0, 0)[0], 1);
    ct.background = nullptr;
    ct.begin_render(rwCAMERACLEARIMAGE, lastSetFBMSK, 0, 0.0f, 0.0f);
    ct.end_render();
    // Without a background, a clear of the image shows clearColour.
    EXPECT_EQ(texel(5, 5), (std::array<int, 4>{0, 0, 90, 255}));
    RwRasterDestroy(red);
}

TEST_F(cameraTexture, ACrateDrawnIntoATextureOf128) {
    ASSERT_TRUE(ct.create(128, 128, false, 32, 32));
    mdlClump c =
        mdlBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {255, 255, 255, 255}, "crate_wood");
    // Without prelit colours and with modulate set, the light kit's lighting shades the checker
    // texture.
    c.geometries[0].prelit.clear();
    c.geometries[0].modulate = true;
    std::vector<uint8_t> file = mdlWriteClump(c);
    RpAtomic* atomic = iModelFileNew(file.data(), static_cast<uint32_t>(file.size()));
    ASSERT_NE(atomic, nullptr);
    std::vector<uint8_t> kitAsset = kitBytes();
    xLightKit* kit = xLightKit_Prepare(kitAsset.data(), static_cast<uint32_t>(kitAsset.size()));
    ASSERT_NE(kit, nullptr);

    xMat4x3 mat{};
    // Orthonormal rows built from 0.6 and 0.35 radians turn and tilt the box; pos 2.2 along z sets
    // it in front of the texture's camera, inside its 0.3 .. 10000 planes.
    const float cy = std::cos(0.6f), sy = std::sin(0.6f), cp = std::cos(0.35f),
                sp = std::sin(0.35f);
    mat.right = {cy, 0.0f, -sy};
    mat.up = {sy * sp, cp, cy * sp};
    mat.at = {sy * cp, -sp, cy * cp};
    mat.pos = {0.0f, 0.0f, 2.2f};
    xModelInstance m{};
    m.Atomic = atomic;
    m.Mat = &mat;
    m.Flags = XMODEL_BOUNDED;
    m.Alpha = 1.0f;
    m.RedMultiplier = m.GreenMultiplier = m.BlueMultiplier = 1.0f;
    m.LightKit = kit;

    ct.clearColour = {30, 60, 40, 255};
    ct.begin_render(rwCAMERACLEARIMAGE | rwCAMERACLEARZ, lastSetFBMSK, 0, 0.0f, 0.0f);
    // Set after begin_render, so it is in force when the crate is drawn.
    RwRenderStateSet(rwRENDERSTATECULLMODE, rwIntState(rwCULLMODECULLBACK));
    xModelRenderSingle(&m);
    xLightKit_Enable(nullptr, gLightWorld);
    ct.end_render();
    // The game camera's picture is untouched; the crate is in the texture's middle.
    EXPECT_EQ(cam->pixel(32, 32)[0], 0);
    EXPECT_NE(texel(64, 64), (std::array<int, 4>{30, 60, 40, 255}));
    EXPECT_EQ(texel(2, 2), (std::array<int, 4>{30, 60, 40, 255}));
    expectGoldenPicture("camera_texture_crate",
                        std::vector<uint8_t>(ct.raster->pixels, ct.raster->pixels + 128 * 128 * 4),
                        128, 128);
    xLightKit_Destroy(kit);
    iModelUnload(atomic);
}
