#include "game/boss/zCamZorvath.h"

#include "core/entity/xEnt.h"
#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/camera/zBossCam_Binary.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bool shown(const xCam& cam) {
    return cam.active() && (cam.group_flags & XCAM_GROUP_REMOVING) == 0;
}

void expectVec(const xVec3& got, const xVec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

xVec3 unit(const xVec3& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return v * (1.0f / l);
}

// A scene with its camera group and a player standing at `playerMat.pos`.
class zCamZorvathTest : public ::testing::Test {
  protected:
    zScene scene{};
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat = g_I3;
    ZorvathCamData cams;
    zCamZorvath& pov = cams.pov_cam;
    zBossCam_Binary& boss = cams.boss_cam;
    uint32_t& camMode = cams.cam_mode;
    xVec3& camTarget = cams.cam_target;
    xVec3& camBoss = cams.cam_boss;

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        scene.sceneID = xFourCC('D', 'Z', '0', '1');
        globals.sceneCur = &scene;
        playerMat.pos = {3, 0, 4};
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        globals.player.ent = &player;
        zCamMarkerSceneEnter();
        xMat4x3 start = g_I3;
        start.pos = {0, 2, -10};
        zCamSceneEnter(scene, start);
        zcam_fly = 0;
        pov.create();
        boss.create();
        boss.attach(nullptr);
        camTarget = playerMat.pos;
        camBoss = {0, 0, 0};
    }
    void TearDown() override {
        zCamZorvath_ClearLaunchHooks(&boss);
        zcam_fly = 0;
        zCamSceneExit();
        // The follow camera took the fixture's player matrix as its target: a later test's
        // camera reset must not read it.
        xCameraSetTargetMatrix(&globals.camera, nullptr);
        xCameraSetTargetOMatrix(&globals.camera, nullptr);
        globals.player.ent = nullptr;
        globals.sceneCur = nullptr;
        xMemPopBase(-1);
    }
};

TEST_F(zCamZorvathTest, PointOfViewCameraLooksFromItsEyeAtThePlayerAtLookHeight) {
    EXPECT_FLOAT_EQ(pov.blend_time, 1.0f);
    pov.start();
    EXPECT_NEAR(pov.fov, 50.0f * xPI / 180.0f, 1e-6f);
    pov.update(scene, 1.0f / 60.0f);
    expectVec(pov.mat.pos, {0, 5.7f, 0});
    // Looking at (player x, 1, player z).
    expectVec(pov.mat.at, unit(xVec3{3, 1, 4} - xVec3{0, 5.7f, 0}));
    EXPECT_NEAR(pov.fov, 50.0f * xPI / 180.0f, 1e-6f);
}

// The first frame of a fly-through and the first frame after it keep the previous view; in
// between the camera shows the follow camera's view, which the fly-through drives.
TEST_F(zCamZorvathTest, FlyThroughTakesOverOneFrameLateAndHandsBackOneFrameLate) {
    xCam* follow = zCamGetDefault();
    ASSERT_NE(follow, nullptr);
    pov.start();
    pov.update(scene, 1.0f / 60.0f);
    const xMat4x3 own = pov.mat;
    xMat4x3 flyView = g_I3;
    xMat3x3Euler(&flyView, 0.5f * xPI, 0.0f, 0.0f);
    flyView.pos = {7, 3, -2};
    follow->mat = flyView;

    zcam_fly = 1;
    pov.update(scene, 1.0f / 60.0f);
    expectVec(pov.mat.pos, own.pos);
    expectVec(pov.mat.at, own.at);
    pov.update(scene, 1.0f / 60.0f);
    expectVec(pov.mat.pos, flyView.pos);
    expectVec(pov.mat.at, flyView.at);

    zcam_fly = 0;
    playerMat.pos = {-5, 0, 1};
    pov.update(scene, 1.0f / 60.0f);
    expectVec(pov.mat.pos, flyView.pos);
    pov.update(scene, 1.0f / 60.0f);
    expectVec(pov.mat.pos, {0, 5.7f, 0});
    expectVec(pov.mat.at, unit(xVec3{-5, 1, 1} - xVec3{0, 5.7f, 0}));
}

TEST(zCamZorvathMode, ModeFollowsTheFightsState) {
    const struct {
        uint32_t state;
        bool pending, enabled;
        uint32_t mode;
        bool cut;
    } cases[] = {
        {0x1001, false, false, ZORVCAM_POV, true},   {0x1002, false, false, ZORVCAM_POV, true},
        {0x1003, false, false, ZORVCAM_POV, true},   {0x1004, false, false, ZORVCAM_POV, true},
        {0x1005, false, false, ZORVCAM_BOSS, false}, {6, false, false, ZORVCAM_NONE, false},
        {5, true, true, ZORVCAM_NONE, false},        {5, true, false, ZORVCAM_BOSS, false},
        {5, false, true, ZORVCAM_BOSS, false},       {1, true, true, ZORVCAM_BOSS, false},
        {2, false, false, ZORVCAM_BOSS, false},      {3, false, false, ZORVCAM_BOSS, false},
        {4, false, false, ZORVCAM_BOSS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const zCamZorvathMode m = zCamZorvath_ModeFor(c.state, c.pending, c.enabled);
        EXPECT_EQ(m.mode, c.mode);
        EXPECT_EQ(m.cut, c.cut);
    }
}

TEST_F(zCamZorvathTest, SwitchingModesAddsAndRemovesTheRightCameras) {
    zCamZorvath_StateChange(cams, 0, ZORVCAM_BOSS, false);
    EXPECT_EQ(camMode, ZORVCAM_BOSS);
    EXPECT_TRUE(shown(boss));
    EXPECT_FALSE(shown(pov));
    EXPECT_EQ(boss.priority, 10);
    EXPECT_EQ(pov.priority, 5);
    EXPECT_EQ(cruise_bubble::Cam_Launch, &cruise_bubble::xCamLaunch);
    EXPECT_EQ(cruise_bubble::Cam_Return, &cruise_bubble::xCamReturn);
    EXPECT_EQ(cruise_bubble::xCamLaunchCam, &boss);

    zCamZorvath_StateChange(cams, 0, ZORVCAM_POV, true);
    EXPECT_EQ(camMode, ZORVCAM_POV);
    EXPECT_TRUE(shown(pov));
    EXPECT_FALSE(shown(boss));
    EXPECT_EQ(pov.priority, 10);
    EXPECT_EQ(boss.priority, 5);
    EXPECT_EQ(cruise_bubble::Cam_Launch, nullptr);
    EXPECT_EQ(cruise_bubble::Cam_Return, nullptr);

    zCamZorvath_StateChange(cams, 0, ZORVCAM_NONE, false);
    EXPECT_EQ(camMode, ZORVCAM_NONE);
    EXPECT_FALSE(shown(pov));
    EXPECT_FALSE(shown(boss));
}

// The same mode again only loads the stage's configuration: nothing joins or leaves.
TEST_F(zCamZorvathTest, SameModeOnlyReloadsTheStagesConfiguration) {
    zCamZorvath_StateChange(cams, 0, ZORVCAM_POV, true);
    EXPECT_FLOAT_EQ(boss.rest_distance, 6.0f);
    const int32_t members = gCameraGroup->count;
    const uint8_t povPriority = pov.priority;
    boss.priority = 77; // a change would overwrite it
    zCamZorvath_StateChange(cams, 2, ZORVCAM_POV, true);
    EXPECT_EQ(gCameraGroup->count, members);
    EXPECT_TRUE(shown(pov));
    EXPECT_EQ(pov.priority, povPriority);
    EXPECT_EQ(boss.priority, 77);
    // The third stage's values, from the first call in stage 2.
    const float third[15] = {7,    3.3f, 1.5f, 0.2f, 2.2f, -1, 1,       0.2f,
                             1.5f, 10,   10,   10,   10,   50, -0.5236f};
    const float* got = &boss.rest_distance;
    for (int i = 0; i < 15; i++)
        EXPECT_FLOAT_EQ(got[i], third[i]) << i;
}

// The third stage's configuration belongs to stage 2 alone: stages 0 and 1 keep rest distance 6,
// height 3 and look height 2, also right after stage 2's.
TEST_F(zCamZorvathTest, OnlyStageTwoTakesTheThirdStagesRest) {
    const struct {
        uint32_t stage;
        float distance, height, look;
    } rows[] = {{2, 7, 3.3f, 1.5f}, {1, 6, 3, 2}, {0, 6, 3, 2}, {2, 7, 3.3f, 1.5f}, {1, 6, 3, 2}};
    for (const auto& r : rows) {
        zCamZorvath_StateChange(cams, r.stage, ZORVCAM_BOSS, false);
        EXPECT_FLOAT_EQ(boss.rest_distance, r.distance) << r.stage;
        EXPECT_FLOAT_EQ(boss.rest_height, r.height) << r.stage;
        EXPECT_FLOAT_EQ(boss.rest_lookat_height, r.look) << r.stage;
    }
}

// Into the boss camera with a cut: it frames the two points and stands at rest at once,
// 6 behind the player (away from the boss) and 3 up.
TEST_F(zCamZorvathTest, CutIntoBossCameraJumpsToRestOnItsTargets) {
    camTarget = {0, 0, 8};
    camBoss = {0, 0, 0};
    zCamZorvath_StateChange(cams, 0, ZORVCAM_BOSS, true);
    EXPECT_EQ(boss.target_a, &camTarget);
    EXPECT_EQ(boss.target_b, &camBoss);
    EXPECT_FLOAT_EQ(boss.target_b_radius, 5.0f);
    expectVec(boss.mat.pos, {0, 3, 14});
}

// A launch while the boss camera is shown: the follow camera takes the boss camera's view
// and field of view and, at priority 126, is cut to at once.
TEST_F(zCamZorvathTest, LaunchInBossModeHandsTheViewToTheFollowCamera) {
    camTarget = {0, 0, 8};
    zCamZorvath_StateChange(cams, 0, ZORVCAM_BOSS, true);
    zCamUpdate(1.0f / 60.0f);
    ASSERT_EQ(gCameraGroup->current, &boss);
    const float fovDegrees = boss.fov * 180.0f / xPI;
    const xVec3 at = boss.mat.pos;
    ASSERT_NE(cruise_bubble::Cam_Launch, nullptr);
    cruise_bubble::Cam_Launch();
    xCam* follow = zCamGetDefault();
    EXPECT_EQ(follow->priority, 126);
    EXPECT_NEAR(globals.camera.fov, fovDegrees, 1e-3f);
    expectVec(globals.camera.mat.pos, at);
    zCamUpdate(1.0f / 60.0f);
    EXPECT_EQ(gCameraGroup->current, follow);
}

TEST(zCamZorvathTaunt, FramedPointGlidesToInFrontOfTheBossIn065Seconds) {
    const xVec3 boss = {0, 0, 0};
    const struct {
        xVec3 player;
        float t;
        xVec3 want;
    } cases[] = {
        {{0, 0, 10}, 0.0f, {0, 0, 10}},
        {{0, 0, 10}, 0.325f, {0, 0.5f, 5.5f}},
        {{0, 0, 10}, 0.65f, {0, 1, 1}},
        {{0, 0, 10}, 2.0f, {0, 1, 1}},
        {{-4, 0, 0}, 0.65f, {-1, 1, 0}},
        {{0, 0.5f, 0}, 1.0f, {0, 1, 1}}, // standing on the boss: toward +z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        expectVec(zCamZorvath_TauntTarget(c.player, boss, c.t, 1.0f, 1.0f, 0.65f), c.want);
    }
}

} // namespace

#include "game/boss/zNMEZorvath.h"

namespace {

// The boss's own framing: the player, or during the taunt the glide toward the boss; the boss
// camera points at the two and keeps the boss within radius 5.
TEST_F(zCamZorvathTest, BossFramesThePlayerAndGlidesInTheTaunt) {
    auto z = std::make_unique<zNMEZorvath>();
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    mat.pos = {0, 0, 0};
    model.Mat = &mat;
    z->ent.model = &model;
    playerMat.pos = {0, 0, 10};
    const struct {
        uint32_t state;
        float time;
        xVec3 target;
    } cases[] = {
        {ZORV_IDLE, 0.3f, {0, 0, 10}},         {ZORV_TAUNT, 0.0f, {0, 0, 10}},
        {ZORV_TAUNT, 0.325f, {0, 0.5f, 5.5f}}, {ZORV_TAUNT, 1.5f, {0, 1, 1}},
        {ZORV_POV_CHARGE, 1.0f, {0, 0, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        z->state = c.state;
        z->state_time = c.time;
        z->BossCamSetTargets();
        expectVec(z->cam.cam_target, c.target);
        expectVec(z->cam.cam_boss, {0, 0, 0});
        EXPECT_EQ(z->cam.boss_cam.target_a, &z->cam.cam_target);
        EXPECT_EQ(z->cam.boss_cam.target_b, &z->cam.cam_boss);
        EXPECT_FLOAT_EQ(z->cam.boss_cam.target_b_radius, 5.0f);
    }
    z->ent.model = nullptr;
}

} // namespace
