// The enemies' particle effects over the demo scene's level, with the demo's textures: a ring
// of sparks, a line of rain, a ring of hot exhaust and a line of clouds, emitted, advanced
// by one pre-render and drawn by the tank pool: a golden picture.
#include "core/camera/xCamera.h"
#include "core/env/xEnv.h"
#include "core/math/xRand.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/scene/xScene.h"
#include "game/enemy/zNMEParFX.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zscenetest;
using namespace qv27test;

namespace {

class zDemoParFXTest : public demoSceneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startKit(128, 96));
        demoSceneTest::SetUp();
        enter("DM01");
    }
    void TearDown() override {
        demoSceneTest::TearDown();
        hostRwReset();
    }
};

const SparkyCurve kSparkKeys[2] = {{0.0f, 255, 230, 120, 255, 1.0f},
                                   {1.0f, 255, 60, 20, 255, 0.3f}};
const SparkyCurve kRainKeys[2] = {{0.0f, 170, 200, 255, 220, 1.0f},
                                  {1.0f, 170, 200, 255, 120, 1.0f}};
const ExhaustCurve kFlameKeys[3] = {
    {0.0f, 250, 240, 120, 255, 0.6f}, {0.5f, 250, 120, 40, 200, 1.0f}, {1.0f, 120, 20, 0, 0, 1.2f}};
const ExhaustCurve kCloudKeys[2] = {{0.0f, 120, 120, 150, 230, 0.7f},
                                    {1.0f, 90, 90, 120, 100, 1.0f}};

SparkyEmitter sparkRing() {
    SparkyEmitter e{};
    e.kind = NPAR_TYP_SPARKY;
    e.width = 0.1f;
    e.length = 0.6f;
    e.life_base = 1.0f;
    e.axial_base = 0.5f;
    e.radial_base = 2.0f;
    e.keys = kSparkKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

SparkyEmitter rain() {
    SparkyEmitter e{};
    e.kind = NPAR_TYP_RAIN;
    e.gravity = 4.0f;
    e.width = 0.08f;
    e.length = 0.5f;
    e.life_base = 1.0f;
    e.axial_base = -2.0f;
    e.keys = kRainKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

ExhaustEmitter flame() {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_HEATED;
    e.linear = 1;
    e.spin = 4.0f;
    e.width = e.height = 0.6f;
    e.life_base = 1.0f;
    e.axial_base = 1.2f;
    e.radial_base = 0.4f;
    e.keys = kFlameKeys;
    e.key_count = 3;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

ExhaustEmitter clouds() {
    ExhaustEmitter e{};
    e.kind = NPAR_TYP_CLOUDS;
    e.spin = 2.0f;
    e.width = e.height = 0.8f;
    e.life_base = 2.0f;
    e.axial_base = 0.3f;
    e.keys = kCloudKeys;
    e.key_count = 2;
    e.alpha_scale = 1.0f;
    e.size_scale = 1.0f;
    return e;
}

} // namespace

TEST_F(zDemoParFXTest, SparksRainExhaustAndCloudsOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    testCamera cam(128, 96);
    const RwV3d xAxis{1.0f, 0.0f, 0.0f};
    RwFrameRotate(cam.frame, &xAxis, 12.0f, rwCOMBINEREPLACE);
    const RwV3d eye{0.0f, 2.6f, -3.5f};
    RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
    xCamScreen screen{cam.camera, 1.0f};
    xCamScreen* keptScreen = gCameraScreen;
    gCameraScreen = &screen;
    RwCamera* keptCamera = globals.camera.render_camera;
    const xMat4x3 keptMat = globals.camera.mat;
    globals.camera.render_camera = cam.camera;
    static_assert(sizeof(RwMatrix) == sizeof(xMat4x3), "one layout");
    std::memcpy(&globals.camera.mat, RwFrameGetLTM(cam.frame), sizeof(xMat4x3));
    const xRandSnapshot keptRand = xrand_Save();
    xrand_RandomInit();

    zNMEParFX_RegisterTypes(); // as the enemies' start-up does
    zMODParFX mod;
    mod.ScenePrepare();
    for (int32_t kind : {NPAR_TYP_SPARKY, NPAR_TYP_RAIN, NPAR_TYP_HEATED, NPAR_TYP_CLOUDS}) {
        const NPARMgmt* m = zNMEParFX_PartyInvite(kind, nullptr, 0);
        ASSERT_NE(m->info, nullptr);
        EXPECT_NE(m->texture, nullptr) << kind; // the demo's textures, found by name
    }
    const SparkyEmitter ring = sparkRing();
    const SparkyEmitter drops = rain();
    const ExhaustEmitter hot = flame();
    const ExhaustEmitter cloud = clouds();
    const xVec3 ringAt{-1.1f, 2.4f, 1.0f};
    const xVec3 facing{0.0f, 0.0f, -1.0f};
    ring.EmitRing(&ringAt, &facing, 0.3f, 1.0f, 24);
    const xVec3 rainFrom{-2.0f, 3.4f, 1.0f}, rainTo{2.0f, 3.4f, 1.0f};
    drops.KorSeaItRain(&rainFrom, &rainTo, nullptr, 0.1f, 1.0f, 30);
    const xVec3 hotAt{1.2f, 2.0f, 1.0f};
    const xVec3 tilted{0.0f, 0.6f, -0.8f};
    hot.EmitRing(&hotAt, &tilted, 0.5f, 1.0f, 14, nullptr);
    const xVec3 lineFrom{-2.0f, 1.1f, 1.0f}, lineTo{2.0f, 1.1f, 1.0f};
    cloud.EmitLineUp(&lineFrom, &lineTo, nullptr, 1.0f, 10, 0.15f);
    xParticleBatchPreRender(0.25f);

    RwRGBA sky{60, 80, 120, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xEnvRender(scene->env, false);
    xEnvRender(scene->env, false);
    hostRpPTankClearDrawLog();
    xPTankPoolRender();
    RwCameraEndUpdate(cam.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    // One tank a look: sparks, rain, exhaust, clouds.
    EXPECT_EQ(hostRpPTankDrawCount(), 4);
    int32_t drawn = 0;
    for (int i = 0; i < hostRpPTankDrawCount(); i++)
        drawn += hostRpPTankDrawLog()[i].count;
    EXPECT_EQ(drawn, 24 + 30 + 14 + 10);

    mod.SceneFinish();
    xrand_Restore(keptRand);
    globals.camera.render_camera = keptCamera;
    globals.camera.mat = keptMat;
    gCameraScreen = keptScreen;
    expectGoldenPicture("demo_npar_effects", cam.picture(), 128, 96);
}
