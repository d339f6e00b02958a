// The laser beam and the bosses' health meter drawn through the rendering kit: the glow pass's
// write mask, the depth flags, and their pictures.
#include "game/enemy/zNMEHealthMeter.h"
#include "game/enemy/zNMESupport.h"

#include "core/fx/xFX.h"
#include "game/render/zRenderState.h"
#include "game/zGlobals.h"
#include "platform/render/iDraw.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qv27test;

class laserDrawTest : public ::testing::Test {
  protected:
    xMat4x3 savedCamera{};
    uint32_t savedMask = 0;
    void SetUp() override {
        ASSERT_TRUE(startKit(96, 64));
        savedCamera = globals.camera.mat;
        savedMask = lastSetFBMSK;
        // The kit's camera sits at the origin looking along +z; the game camera agrees.
        globals.camera.mat = {};
        globals.camera.mat.right = {1, 0, 0};
        globals.camera.mat.up = {0, 1, 0};
        globals.camera.mat.at = {0, 0, 1};
        zRenderStateClear();
    }
    void TearDown() override {
        globals.camera.mat = savedCamera;
        iDrawSetFBMSK(savedMask, 0xFFFFFFFF, true);
        HDR_brightening = 0;
        zRenderStateClear();
    }
    static NMELaser beam(uint32_t flags, uint8_t r, uint8_t g, uint8_t b, float width) {
        NMELaser l;
        l.wid_start = width;
        l.wid_end = width;
        const uint8_t c[4] = {r, g, b, 255};
        for (int k = 0; k < 4; k++)
            l.rgba_start[k] = l.rgba_end[k] = c[k];
        l.flg_laser = flags;
        return l;
    }
    // Clears colour (alpha 0 too) and depth, then draws the beams across the middle.
    static void draw(testCamera& cam, std::initializer_list<std::pair<NMELaser, float>> beams) {
        RwRGBA clear{0, 0, 0, 0};
        RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam.camera);
        for (auto [l, z] : beams) {
            const xVec3 a = {-6, 0, z}, b = {6, 0, z};
            l.Render(&a, &b);
        }
        RwCameraEndUpdate(cam.camera);
    }
};

TEST_F(laserDrawTest, TheGlowPassWritesAlphaWhileItDrawsAndMasksItAgainAfter) {
    testCamera cam(96, 64);
    struct row {
        uint32_t flags;
        int32_t brighteningBefore; // the switch already on: the pass leaves the mask alone
        bool alphaWritten;
    } rows[] = {{0, 0, false}, {NME_LASER_GLOW, 0, true}, {NME_LASER_GLOW, 1, false}};
    for (const row& r : rows) {
        // Alpha writes off, as the frame keeps them outside the glow pass.
        iDrawSetFBMSK(0xFF000000, 0xFFFFFFFF, true);
        HDR_brightening = r.brighteningBefore;
        zRenderState(5);
        draw(cam, {{beam(r.flags, 200, 60, 20, 1.0f), 8.0f}});
        EXPECT_GT(cam.pixel(48, 32)[0], 0) << r.flags;
        EXPECT_EQ(cam.pixel(48, 32)[3] != 0, r.alphaWritten)
            << r.flags << " " << r.brighteningBefore;
        EXPECT_EQ(cam.pixel(2, 2)[3], 0);
        // Whatever it found, the pass ends with the switch off and alpha masked.
        EXPECT_EQ(lastSetFBMSK, 0xFF000000u);
        EXPECT_EQ(HDR_brightening, 0);
        EXPECT_EQ(zRenderStateCurrent(), 5);
    }
}

TEST_F(laserDrawTest, DepthFlagsDropTheTestAndTheWrite) {
    testCamera cam(96, 64);
    // A red beam in front hides a green one behind it unless the second skips the depth test.
    struct row {
        uint32_t flags;
        bool seen;
    } rows[] = {{0, false},
                {NME_LASER_NOZWRITE, false},
                {NME_LASER_NOZTEST, true},
                {NME_LASER_NOZTEST | NME_LASER_NOZWRITE, true}};
    for (const row& r : rows) {
        draw(cam, {{beam(0, 120, 0, 0, 1.0f), 4.0f}, {beam(r.flags, 0, 120, 0, 0.5f), 8.0f}});
        EXPECT_GT(cam.pixel(48, 32)[0], 0);
        EXPECT_EQ(cam.pixel(48, 32)[1] > 0, r.seen) << r.flags;
    }
    // Alone on a cleared depth buffer, only a beam without 0x8 writes depth.
    RwRGBA clear{0, 0, 0, 0};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARZ);
    const float far = cam.depth(48, 32);
    for (uint32_t flags :
         {uint32_t(NME_LASER_NOZWRITE), NME_LASER_NOZWRITE | NME_LASER_NOZTEST, 0u}) {
        draw(cam, {{beam(flags, 120, 0, 0, 1.0f), 8.0f}});
        EXPECT_GT(cam.pixel(48, 32)[0], 0);
        EXPECT_EQ(cam.depth(48, 32) != far, (flags & NME_LASER_NOZWRITE) == 0) << flags;
    }
}

TEST_F(laserDrawTest, Picture) {
    testCamera cam(96, 64);
    const RwV2d window = {0.75f, 0.5f};
    RwCameraSetViewWindow(cam.camera, &window);
    RwRGBA clear{16, 16, 40, 255};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    // Top to bottom: plain, opaque, glow; each narrowing and fading from left to right.
    const uint32_t flags[3] = {0, NME_LASER_OPAQUE, NME_LASER_GLOW};
    const float heights[3] = {2.5f, 0.0f, -2.5f};
    for (int i = 0; i < 3; i++) {
        NMELaser l;
        l.wid_start = 0.8f;
        l.wid_end = 0.2f;
        const uint8_t s[4] = {255, 40, 40, 255}, e[4] = {255, 220, 60, 96};
        for (int k = 0; k < 4; k++) {
            l.rgba_start[k] = s[k];
            l.rgba_end[k] = e[k];
        }
        l.flg_laser = flags[i];
        const xVec3 a = {-6, heights[i], 9}, b = {6, heights[i], 9};
        l.Render(&a, &b);
    }
    RwCameraEndUpdate(cam.camera);
    const std::string path = scratchDir("enemy_laser") + "/enemy_laser.png";
    ASSERT_TRUE(hostWritePng(path.c_str(), cam.picture().data(), 96, 64));
    expectSameAsGoldenFile("enemy_laser.png", path);
}

TEST_F(laserDrawTest, MeterPicture) {
    testCamera cam(160, 64);
    const RwV2d window = {0.55f, 0.22f};
    RwCameraSetViewWindow(cam.camera, &window);
    // The meter is placed by the game camera's matrix: raised into the middle of the view.
    globals.camera.mat.pos = {0, 0.7f, 0};
    RwRGBA clear{16, 16, 40, 255};
    RwCameraClear(cam.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    RwCameraBeginUpdate(cam.camera);
    NMEHealthMeter::MeterData m;
    m.units[0] = 8;
    m.units[1] = 12;
    m.units[2] = 12;
    m.filled[0] = 0;
    m.filled[1] = 7;
    m.filled[2] = 12;
    zRenderState(1);
    m.Render();
    EXPECT_EQ(zRenderStateCurrent(), 1);
    RwCameraEndUpdate(cam.camera);
    const std::string path = scratchDir("boss_meter") + "/boss_meter.png";
    ASSERT_TRUE(hostWritePng(path.c_str(), cam.picture().data(), 160, 64));
    expectSameAsGoldenFile("boss_meter.png", path);
}

} // namespace
