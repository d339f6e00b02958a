// The particle-tank pool over the demo scene's level: a row of particles of each of the six
// tank formats, and a decal emitter's oriented and camera-facing units, drawn by one
// render of the pool: a golden picture.
#include "core/camera/xCamera.h"
#include "core/env/xEnv.h"
#include "core/fx/xDecal.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/scene/xScene.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "testGolden.h"
#include "testKit.h"
#include "zSceneLoadTestUtil.h"

#include <gtest/gtest.h>

using namespace zscenetest;
using namespace qv27test;

namespace {

class zDemoPTankPoolTest : public demoSceneTest {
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

const xDecalEmitter::curve_node kCurve[] = {
    {0.0f, {255, 255, 255, 255}, 1.0f},
    {1.0f, {255, 120, 60, 0}, 2.0f},
};

} // namespace

TEST_F(zDemoPTankPoolTest, EachFormatAndBothDecalKindsOverTheLevel) {
    xScene* scene = g_xSceneCur;
    ASSERT_TRUE(scene != nullptr && scene->env != nullptr);
    testCamera cam(128, 96);
    const RwV3d xAxis{1.0f, 0.0f, 0.0f};
    RwFrameRotate(cam.frame, &xAxis, 12.0f, rwCOMBINEREPLACE);
    const RwV3d eye{0.0f, 2.6f, -3.5f};
    RwFrameTranslate(cam.frame, &eye, rwCOMBINEPOSTCONCAT);
    xCamScreen screen{cam.camera, 1.0f};
    xCamScreen* kept = gCameraScreen;
    gCameraScreen = &screen;

    RwTexture* crate = static_cast<RwTexture*>(
        xSTFindAssetOfType(xStrHash("crate_wood.rw3"), xFourCC('R', 'W', 'T', 'X'), nullptr));
    ASSERT_NE(crate, nullptr);

    // One row a format, top to bottom; the uv2 formats show the texture's top-left quarter.
    for (uint32_t g = 0; g < PGT_MAX; g++) {
        ptank_pool_client c(static_cast<ptank_group_type>(g));
        c.texture = crate;
        c.src_blend = 5;
        c.dst_blend = 6;
        const float y = 3.3f - 0.5f * static_cast<float>(g);
        for (int i = 0; i < 6; i++) {
            ASSERT_TRUE(c.next());
            const float x = -1.5f + 0.6f * static_cast<float>(i);
            const RwRGBA colour{static_cast<RwUInt8>(255 - 30 * i), 255,
                                static_cast<RwUInt8>(120 + 20 * i), 255};
            *c.color.as<RwRGBA>() = colour;
            if (c.pos.data != nullptr) {
                *c.pos.as<RwV3d>() = {x, y, 1.0f};
                *c.size.as<RwV2d>() = {0.4f, 0.3f};
            }
            if (c.mat.data != nullptr) {
                RwMatrix m{};
                m.right = {0.4f, 0.0f, 0.0f};
                m.up = {0.1f * static_cast<float>(i), 0.3f, 0.0f};
                m.at = {0.0f, 0.0f, 0.4f};
                m.pos = {x, y, 1.0f};
                *c.mat.as<RwMatrix>() = m;
            }
            if (c.rot.data != nullptr)
                *c.rot.as<RwReal>() = 0.25f * static_cast<float>(i);
            if (c.uv.data != nullptr) {
                RwTexCoords* uv = c.uv.as<RwTexCoords>();
                uv[0] = {0.0f, 0.0f};
                uv[1] = {0.5f, 0.5f};
            }
        }
        c.flush();
    }

    // Decals at the foot of the picture: three oriented units lying flat on the ground
    // (one cell of a 2 x 2 sheet each) and three camera-facing ones, half through life.
    xDecalEmitter flat, facing;
    flat.init(8, "flat");
    flat.set_default_config();
    flat.cols = flat.rows = 2;
    flat.blend_src = 5;
    flat.blend_dst = 6;
    flat.set_curve(kCurve, 2);
    flat.set_texture("crate_wood.rw3");
    flat.refresh_config();
    facing.init(8, "facing");
    facing.set_default_config();
    facing.flags = xDecalEmitter::FLAG_CAMERA_FACING;
    facing.blend_src = 5;
    facing.blend_dst = 6;
    facing.set_curve(kCurve, 2);
    facing.set_texture("crate_wood.rw3");
    facing.refresh_config();
    for (int i = 0; i < 3; i++) {
        xMat4x3 m{};
        m.right = {1, 0, 0};
        m.up = {0, 0, 1}; // lying on the ground
        m.at = {0, -1, 0};
        m.pos = {-1.6f + 0.8f * static_cast<float>(i), 0.05f, 1.5f};
        flat.emit(m, {0.6f, 0.6f, 0.6f}, i);
        m.pos = {2.1f + 0.5f * static_cast<float>(i), 2.2f - 0.4f * static_cast<float>(i), 1.0f};
        facing.emit(m, {0.4f, 0.4f, 0.4f}, -1);
    }
    xDecalUpdate(0.5f);

    RwRGBA sky{60, 80, 120, 255};
    RwCameraClear(cam.camera, &sky, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
    ASSERT_EQ(RwCameraBeginUpdate(cam.camera), cam.camera);
    xEnvRender(scene->env, false);
    xEnvRender(scene->env, false);
    hostRpPTankClearDrawLog();
    xPTankPoolRender();
    RwCameraEndUpdate(cam.camera);
    RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
    gCameraScreen = kept;
    EXPECT_EQ(hostRpPTankDrawCount(), 8); // six formats, two decal emitters
    expectGoldenPicture("demo_ptank_pool", cam.picture(), 128, 96);
}
