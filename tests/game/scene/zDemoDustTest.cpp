// A dust ring kicked up on DM01's floor, with the hammer throw's configuration, and two action
// lines over it, drawn with the boot pack's "fx_gen_dust" and "ACTIONLINES": a golden
// picture.
#include "core/camera/xCamera.h"
#include "core/env/xEnv.h"
#include "core/math/xRand.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/scene/xScene.h"
#include "game/fx/zActionLine.h"
#include "game/fx/zDust.h"
#include "game/player/zEntPlayerFX.h"
#include "game/render/zRenderState.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace zscenetest;
using namespace qv27test;

namespace {

// Starts the test kit at 128 by 96 before the scene fixture's own set-up, loads the boot pack,
// then enters DM01; tear-down runs in reverse, exiting the scene only when one is current and
// resetting the host last.
class zDemoDustTest : public demoSceneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        ASSERT_EQ(zSceneLoadPackFile("BOOT", 1, false, nullptr), 1u);
        enter("DM01");
    }
    void TearDown() override {
        if (globals.sceneCur != nullptr)
            zSceneExit(0);
        xSTUnLoadSceneMany(code("BOOT"), 7);
        demoSceneTest::TearDown();
        hostRwReset();
    }
};

// A streak standing over the floor, from x0 to x1 at height y, h high.
zActionLine streak(float x0, float x1, float y, float h, float z) {
    // Corners 0 and 1 are the bottom and top at x0, corners 2 and 3 the same at x1; for example,
    // streak(-1.9, -0.3, 0.9, 0.5, 1.2) spans y 0.9 to 1.4 at z 1.2.
    zActionLine l{};
    l.corners[0] = {x0, y, z};
    l.corners[1] = {x0, y + h, z};
    l.corners[2] = {x1, y, z};
    l.corners[3] = {x1, y + h, z};
    return l;
}

} // namespace

TEST_F(zDemoDustTest, AKickedUpRingAndTwoActionLinesOverTheFloor) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    ASSERT_NE(zActionLineRaster(), nullptr) << "the boot pack's ACTIONLINES";
    testCamera cam(128, 96);
    const RwV3d xAxis{1.0f, 0.0f, 0.0f};
    RwFrameRotate(cam.frame, &xAxis, 20.0f, rwCOMBINEREPLACE);
    const RwV3d eye{0.0f, 1.8f, -2.5f};
    // The eye is post-concatenated, so the camera is first tilted 20 degrees about x and then
    // moved to (0, 1.8, -2.5) without the tilt turning that position.
    RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
    xCamScreen screen{cam.camera, 1.0f};
    // The global screen and frame time are replaced for the run and put back before the checks at
    // the end.
    xCamScreen* kept = gCameraScreen;
    gCameraScreen = &screen;
    const float keptFrameTime = globals.frameTime;

    // The puffs' draws start from the program's seed, whatever ran before.
    xrand_RandomInit();
    zDustRingEmitter ring;
    ring.create();
    ring.set_config(&zEntPlayerFX::HammerThrow::DustConfig);
    ASSERT_TRUE(ring.activate());
    const xVec3 at = {0.0f, 0.0f, 1.0f};
    constexpr float dt = 1.0f / 60.0f;
    globals.frameTime = dt;
    // Twelve frames of kicking up, then the thirteenth is the picture.
    for (int f = 0; f < 12; f++) {
        zDustUpdate(dt);
        ring.kickup(at, 1.0f, dt);
        // Each frame prepares the batched particles before it draws, as the final frame does.
        xParticleBatchPreRender(dt);
        ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
        xPTankPoolRender();
        zDustRender();
        RwCameraEndUpdate(cam.camera);
    }
    zDustUpdate(dt);
    ring.kickup(at, 1.0f, dt);
    // The thirteenth kick-up is drawn only in the picture pass below.
    xParticleBatchPreRender(dt);

    zActionLine lines[2] = {streak(-1.9f, -0.3f, 0.9f, 0.5f, 1.2f),
                            streak(0.2f, 1.9f, 0.45f, 0.45f, 0.9f)};
    for (zActionLine& l : lines)
        ASSERT_TRUE(zActionLineAdd(&l, 0.5f));
    zActionLineUpdate(dt);

    RwRGBA sky{60, 80, 120, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xEnvRender(scene->env, false);
    xEnvRender(scene->env, false);
    xPTankPoolRender();
    zDustRender();
    zRenderState(SDRS_Lightning);
    zActionLineRender();
    RwCameraEndUpdate(cam.camera);
    // Unbinds the last texture so later draws do not inherit the action-line raster.
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    gCameraScreen = kept;
    globals.frameTime = keptFrameTime;
    ring.deactivate();
    const int32_t puffs = xParticleBatchParticleCount(zDustGetState().dirt_system_id);
    EXPECT_GT(puffs, 90);
    // The bounds allow at most nine puffs for each of the 13 kick-ups, 117 in all, and need more
    // than 90 of them alive.
    EXPECT_LE(puffs, 13 * 9);
    expectGoldenPicture("demo_dust_action_lines", cam.picture(), 128, 96);
}
