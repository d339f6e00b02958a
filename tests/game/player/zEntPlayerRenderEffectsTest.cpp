// The player's effect pass seen from above: the bubble-bowl lane as a decal on the floor ahead
// of the player or, with no floor there, as a flat quad; the throw arrow laid along the throw
// angle with the camera's near clip brought in for it and put back; the throw's dust ring
// stopped once the arrow is gone.
#include "game/player/zEntPlayer.h"

#include "core/fx/shadowFixture.h"
#include "core/scene/xScene.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerPhysics.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwRaster.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv27test;

namespace {

constexpr uint8_t kClear = 200;

// A texture 8 texels square: the middle 4 x 4 opaque in one grey, the border clear, as the
// game's decal textures fade out at their edges.
RwRaster* decalRaster(uint8_t grey) {
    RwRaster* ras = RwRasterCreate(8, 8, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(ras, 0, rwRASTERLOCKWRITE);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint8_t* t = p + (y * 8 + x) * 4;
            const bool inner = x >= 2 && x < 6 && y >= 2 && y < 6;
            t[0] = t[1] = t[2] = grey;
            t[3] = inner ? 255 : 0;
        }
    RwRasterUnlock(ras);
    return ras;
}

RwRaster* solidRaster(uint8_t grey) {
    RwRaster* ras = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    uint8_t* p = RwRasterLock(ras, 0, rwRASTERLOCKWRITE);
    for (int i = 0; i < 16; i++) {
        p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = grey;
        p[i * 4 + 3] = 255;
    }
    RwRasterUnlock(ras);
    return ras;
}

class zEntPlayerRenderEffectsTest : public shadowScene {
  protected:
    xScene scene{};
    xScene* savedScene = nullptr;
    xEnt player{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    uint32_t savedRoll = 0;
    float savedTimer = 0.0f, savedFactor = 0.0f, savedAngle = 0.0f;
    RwRaster* savedLane = nullptr;
    RwRaster* savedArrow = nullptr;

    void SetUp() override {
        shadowScene::SetUp();
        scene.env = &level->env;
        savedScene = g_xSceneCur;
        g_xSceneCur = &scene;
        savedRoll = globals.player.bubbleBowlRoll;
        savedTimer = sBubbleBowlTimer;
        savedFactor = sThrowDecalFactor;
        savedAngle = sThrowAngle;
        savedLane = sBowlingLaneRast;
        savedArrow = sThrowArrowRast;
        // The player at the origin facing +z.
        model.Mat = &mat;
        player.model = &model;
        player.frame = &frame;
        frame.transform = g_I3;
        globals.player.bubbleBowlRoll = 0;
        sThrowDecalFactor = 0.0f;
        zEntPlayer_BubbleBowlLaneReset();
    }
    void TearDown() override {
        globals.player.bubbleBowlRoll = savedRoll;
        sBubbleBowlTimer = savedTimer;
        sThrowDecalFactor = savedFactor;
        sThrowAngle = savedAngle;
        sBowlingLaneRast = savedLane;
        sThrowArrowRast = savedArrow;
        g_xSceneCur = savedScene;
        zEntPlayer_BubbleBowlLaneReset();
        shadowScene::TearDown();
    }
    // The effect pass drawn by the camera above the origin (20 units across, 3.2 pixels a
    // unit, world +z up the screen, +x to the left) over a grey frame.
    void draw(downCamera& cam) {
        const RwRGBA grey = {kClear, kClear, kClear, 255};
        RwCameraClear(cam.camera, &grey, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        zEntPlayer_RenderEffects(&player);
        RwCameraEndUpdate(cam.camera);
    }
    // The pixel over the floor point (x, z).
    static int at(const downCamera& cam, float x, float z) {
        const int col = static_cast<int>(std::floor(32.0f - 3.2f * x));
        const int row = static_cast<int>(std::floor(32.0f - 3.2f * z));
        return cam.pixel(col, row)[0];
    }
};

} // namespace

// Winding up for 0.3 s (f = 0.525) over a floor: the lane lies 4.5 + 0.525 ahead of the player
// at that opacity, nowhere behind it or beyond its reach; not while the bowl does not wind up.
TEST_F(zEntPlayerRenderEffectsTest, TheBowlLaneLiesOnTheFloorAheadWhileTheBowlWindsUp) {
    level->add(floorTris(0.0f));
    RwRaster* lane = decalRaster(0);
    sBowlingLaneRast = lane;
    sBubbleBowlTimer = 0.3f;
    downCamera cam(64);
    draw(cam);
    EXPECT_EQ(at(cam, 0.0f, 5.025f), kClear) << "no lane without the wind-up";
    globals.player.bubbleBowlRoll = 1;
    draw(cam);
    EXPECT_NEAR(at(cam, 0.0f, 5.025f), kClear * (1.0f - 0.525f), 3);
    EXPECT_EQ(at(cam, 0.0f, 7.0f), kClear);
    EXPECT_EQ(at(cam, 0.0f, 3.0f), kClear);
    EXPECT_EQ(at(cam, 0.0f, -5.0f), kClear);
    RwRasterDestroy(lane);
}

// With no floor under the lane's reach the lane is a flat quad 2 wide from 4 to 6 + f ahead,
// its colour f of the texture's; the floor test runs again every sixth draw.
TEST_F(zEntPlayerRenderEffectsTest, WithoutAFloorTheLaneIsAQuadReachingSixPlusItsGrowth) {
    RwRaster* lane = solidRaster(255);
    sBowlingLaneRast = lane;
    globals.player.bubbleBowlRoll = 1;
    const struct {
        float timer;
        float reach; // 6 + f
        int colour;  // 255 x f
    } cases[] = {{0.3f, 6.525f, 133}, {1.0f, 7.0f, 255}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.timer);
        sBubbleBowlTimer = k.timer;
        downCamera cam(64);
        draw(cam);
        EXPECT_NEAR(at(cam, 0.0f, 5.0f), k.colour, 2);
        EXPECT_NEAR(at(cam, 0.7f, k.reach - 0.2f), k.colour, 2);
        EXPECT_EQ(at(cam, 0.0f, k.reach + 0.2f), kClear);
        EXPECT_EQ(at(cam, 0.0f, 3.7f), kClear);
        EXPECT_EQ(at(cam, 1.3f, 5.0f), kClear);
    }
    // A floor appears: the quad stays until the sixth draw tests again, then the lane is a
    // decal on the floor instead.
    level->add(floorTris(0.0f));
    sBubbleBowlTimer = 0.3f;
    downCamera cam(64);
    for (int i = 0; i < 4; i++) {
        draw(cam);
        EXPECT_NEAR(at(cam, 0.0f, 6.3f), 133, 2) << i;
    }
    draw(cam); // the sixth since the last test
    EXPECT_NE(at(cam, 0.0f, 6.3f), 133);
    RwRasterDestroy(lane);
}

// The arrow lies 0.7 + factor along the throw angle from the player (a quarter turn: +x),
// drawn with the near clip at 0.11 and the far one moved as much; both come back after.
TEST_F(zEntPlayerRenderEffectsTest, TheThrowArrowPointsAlongTheThrowAngle) {
    level->add(floorTris(0.0f));
    RwRaster* arrow = decalRaster(0);
    sThrowArrowRast = arrow;
    sThrowDecalFactor = 0.5f;
    sThrowAngle = 1.5707964f;
    downCamera cam(64);
    draw(cam);
    EXPECT_NEAR(at(cam, 1.2f, 0.0f), kClear * 0.5f, 3);
    EXPECT_EQ(at(cam, -1.2f, 0.0f), kClear);
    EXPECT_EQ(at(cam, 0.0f, 1.2f), kClear);
    EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(cam.camera), 0.5f);
    EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(cam.camera), 50.0f);
    RwRasterDestroy(arrow);
}

// Once the arrow has gone the throw's dust ring stops.
TEST_F(zEntPlayerRenderEffectsTest, WithoutTheArrowTheThrowsDustRingStops) {
    zEntPlayerFX::HammerThrow::Dust = true;
    downCamera cam(64);
    draw(cam);
    EXPECT_FALSE(zEntPlayerFX::HammerThrow::Dust);
}
