// The laser beam and the bosses' health meter drawn through the rendering kit: the glow pass's
// write mask, the depth flags, and their pictures; the meter where the HUD pass puts it.
#include "game/enemy/zNMEHealthMeter.h"
#include "game/enemy/zNMESupport.h"

#include "core/fx/xFX.h"
#include "game/hud/zHud.h"
#include "game/render/zRenderState.h"
#include "game/zGlobals.h"
#include "platform/render/iDraw.h"
#include "testGolden.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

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

// The meter as the enemies' HUD pass draws it: through the HUD camera, which borrows the game
// camera's frame buffer, wherever the game camera stands in the world. 160 x 120 is the
// screen's shape: a meter unit is 104 pixels across (1.3 x 80) and 104.4 down (1.74 x 60),
// from the middle of the screen.
class bossMeterDrawTest : public ::testing::Test {
  protected:
    static constexpr int W = 160, H = 120;
    static constexpr RwRGBA kClear = {16, 16, 40, 255};
    xMat4x3 savedCamera{};
    void SetUp() override {
        ASSERT_TRUE(startKit(W, H));
        zHud::hud_system::instance().shutdown();
        zHud::hud_system::instance().startup();
        ASSERT_NE(zHud::HudCamera(), nullptr);
        savedCamera = globals.camera.mat;
        // The game camera far off in the world, turned about y: the meter must not follow it.
        globals.camera.mat = {};
        globals.camera.mat.right = {0, 0, -1};
        globals.camera.mat.up = {0, 1, 0};
        globals.camera.mat.at = {1, 0, 0};
        globals.camera.mat.pos = {40, 12, -25};
        zRenderStateClear();
    }
    void TearDown() override {
        globals.camera.mat = savedCamera;
        zHud::hud_system::instance().shutdown();
        zRenderStateClear();
    }
    static NMEHealthMeter::MeterData frogMeter(int32_t f1, int32_t f2, int32_t f3) {
        NMEHealthMeter::MeterData m;
        const int32_t units[3] = {8, 12, 12}, filled[3] = {f1, f2, f3};
        for (int32_t i = 0; i < 3; i++) {
            m.units[i] = units[i];
            m.filled[i] = filled[i];
        }
        return m;
    }
    // Draws the meter into the game camera's frame buffer through the HUD camera, as the HUD
    // pass brackets it.
    static void drawThroughHud(testCamera& game, NMEHealthMeter::MeterData& m) {
        RwCamera* hud = zHud::HudCamera();
        RwRGBA clear = kClear;
        RwCameraClear(game.camera, &clear, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraSetRaster(hud, RwCameraGetRaster(game.camera));
        RwCameraSetZRaster(hud, RwCameraGetZRaster(game.camera));
        RwCameraBeginUpdate(hud);
        zRenderState(1);
        m.Render();
        EXPECT_EQ(zRenderStateCurrent(), 1);
        RwCameraEndUpdate(hud);
        RwCameraSetRaster(hud, nullptr);
        RwCameraSetZRaster(hud, nullptr);
    }
    static bool background(const std::array<int, 4>& p) {
        return p[0] == kClear.red && p[1] == kClear.green && p[2] == kClear.blue;
    }
};

TEST_F(bossMeterDrawTest, TheMeterLiesAlongTheBottomOfTheScreen) {
    testCamera game(W, H);
    // Untextured: the frame is white, the units their gradients' colours. Bar 1 (the first
    // stage, 8 units) lies furthest from the icon; with that stage beaten it is empty.
    struct row {
        int32_t filled1;
        bool bar1Green;
    } rows[] = {{8, true}, {0, false}};
    for (const row& r : rows) {
        NMEHealthMeter::MeterData m = frogMeter(r.filled1, 12, 12);
        drawThroughHud(game, m);
        // Everything drawn lies in the meter's box: the icon's left edge at meter x -0.381
        // (column 40.4), bar 1's end cap's right edge at 0.386 (120.1); the icon's top at
        // meter y -0.316 (row 93.0), the frame's bottom at -0.49 (111.2).
        int minX = W, maxX = -1, minY = H, maxY = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (!background(game.pixel(x, y))) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        EXPECT_GE(minX, 40) << r.filled1;
        EXPECT_LE(minX, 41) << r.filled1;
        EXPECT_GE(maxX, 119) << r.filled1;
        EXPECT_LE(maxX, 120) << r.filled1;
        EXPECT_GE(minY, 93) << r.filled1;
        EXPECT_LE(minY, 94) << r.filled1;
        EXPECT_GE(maxY, 110) << r.filled1;
        EXPECT_LE(maxY, 111) << r.filled1;
        // The icon (columns 40 to 58, rows 93 to 111) and the frame above the units (row 104).
        for (auto [x, y] : {std::pair{50, 100}, {70, 104}, {110, 104}}) {
            const auto p = game.pixel(x, y);
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_EQ(p[1], 255) << x << "," << y;
            EXPECT_EQ(p[2], 255) << x << "," << y;
        }
        // The units' row (meter y -0.44 to -0.46: rows 105.9 to 108.0). Bar 3 from column 62.7,
        // red at its start; bar 2 from 81.7, orange to yellow-green; bar 1 from 102.7 to 116.
        const auto red = game.pixel(64, 107);
        EXPECT_EQ(red[0], 255);
        EXPECT_LT(red[1], 40);
        EXPECT_EQ(red[2], 0);
        const auto orange = game.pixel(92, 107);
        EXPECT_GT(orange[0], 200);
        EXPECT_GT(orange[1], 170);
        EXPECT_EQ(orange[2], 0);
        const auto bar1 = game.pixel(110, 107);
        if (r.bar1Green) {
            EXPECT_LT(bar1[0], 170);
            EXPECT_EQ(bar1[1], 255);
            EXPECT_EQ(bar1[2], 0);
        } else {
            EXPECT_EQ(bar1[0], 255);
            EXPECT_EQ(bar1[1], 255);
            EXPECT_EQ(bar1[2], 255);
        }
    }
}

TEST_F(bossMeterDrawTest, MeterPicture) {
    testCamera game(W, H);
    // The frogfish's bar after its first stage: bar 1 empty, bar 2 hurt, bar 3 full.
    NMEHealthMeter::MeterData m = frogMeter(0, 7, 12);
    drawThroughHud(game, m);
    const std::string path = scratchDir("boss_meter") + "/boss_meter.png";
    ASSERT_TRUE(hostWritePng(path.c_str(), game.picture().data(), W, H));
    expectSameAsGoldenFile("boss_meter.png", path);
}

} // namespace
