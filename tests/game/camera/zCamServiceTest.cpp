#include "core/math/xMath.h"
#include "core/mem/xMemMgr.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEntTrigger.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Big-endian record bytes.
struct bytes {
    std::vector<uint8_t> b;
    bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    bytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    bytes& vec(xVec3 v) { return f32(v.x).f32(v.y).f32(v.z); }
    bytes& zero(int n) {
        b.insert(b.end(), size_t(n), 0);
        return *this;
    }
    bytes& link(uint16_t src, uint16_t dst, uint32_t id) {
        return u16(src).u16(dst).u32(id).zero(16).u32(0).u32(0);
    }
};

// A "CAM " record at pos looking along +x (right -z, up +y), with its field of view and
// transition time.
bytes camAsset(uint32_t id, xVec3 pos, float fovDeg, float time, bool alongZ = false) {
    bytes a;
    a.u32(id).u8(7).u8(0).u16(1);
    if (alongZ) // looking along +z, right +x
        a.vec(pos).vec({0, 0, 1}).vec({0, 1, 0}).vec({1, 0, 0});
    else
        a.vec(pos).vec({1, 0, 0}).vec({0, 1, 0}).vec({0, 0, -1});
    a.zero(16).f32(fovDeg).f32(time).zero(56);
    return a;
}

constexpr float DT = 0.25f;

class zCamServiceTest : public ::testing::Test {
  protected:
    zScene scene{};

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        scene.sceneID = xFourCC('D', 'M', '0', '1');
        globals.sceneCur = &scene;
        globals.player.ent = nullptr;
        zCamMarkerSceneEnter();
        start = g_I3;
        xMat3x3Euler(&start, 0.5f * xPI, 0.0f, 0.0f); // facing +x
        start.pos = {10, 0, 20};
        zCamSceneEnter(scene, start);
    }
    void TearDown() override {
        zCamSceneExit();
        globals.sceneCur = nullptr;
        xMemPopBase(-1);
    }

    void marker(zCamMarker& m, bytes& a) {
        std::memset(&m, 0, sizeof(m));
        m.base.kind = &zCamMarkerKind;
        zCamMarkerInit(&m, xAssetView(a.b.data(), uint32_t(a.b.size())));
    }
    static void send(zCamMarker& m, uint32_t event) {
        if (m.base.eventFunc != nullptr)
            m.base.eventFunc(nullptr, &m.base, event, nullptr, xParamWidget::none(), 0);
    }
    const xMat4x3& view() const { return *zCamGetMatrix(); }

    xMat4x3 start;
};

TEST_F(zCamServiceTest, SceneEntryMakesScreenGroupAndFollowCameraBehindTheStart) {
    ASSERT_NE(gCameraScreen, nullptr);
    EXPECT_FLOAT_EQ(gCameraScreen->fov, 1.309f);
    ASSERT_NE(gCameraGroup, nullptr);
    EXPECT_FLOAT_EQ(gCameraGroup->default_fov, 1.309f);
    xCam* follow = zCamGetDefault();
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->priority, 0);
    EXPECT_FLOAT_EQ(follow->blend_time, 1.0f);
    EXPECT_EQ(gCameraGroup->count, 1);
    EXPECT_EQ(gCameraGroup->cams[0], follow);
    // Behind the start's heading (+x): the orbit angle points back along -x.
    EXPECT_NEAR(globals.camera.orbit_goal, 1.5f * xPI, 1e-5f);

    zCamUpdate(DT);
    EXPECT_EQ(gCameraGroup->current, follow);
    EXPECT_NEAR(view().pos.x, 10.0f - zcam_far_d, 1e-4f);
    EXPECT_NEAR(view().pos.y, zcam_far_h, 1e-4f);
    EXPECT_NEAR(view().pos.z, 20.0f, 1e-4f);
    EXPECT_GT(view().at.x, 0.9f); // looking along the start's heading, pitched down
    EXPECT_LT(view().at.y, 0.0f);
    EXPECT_NEAR(gCameraGroup->fov, 75.0f * xPI / 180.0f, 1e-5f);
}

TEST_F(zCamServiceTest, SceneExitForgetsThePlayersVelocityAndModel) {
    // The free look leans on the player's velocity, and the game camera follows his model's
    // matrix: both lie in the memory the scene's exit gives back.
    xVec3 vel{1, 0, 0};
    xMat4x3 model = g_I3, last = g_I3;
    zCameraSetPlayerVel(&vel);
    xCameraSetTargetMatrix(&globals.camera, &model);
    xCameraSetTargetOMatrix(&globals.camera, &last);
    zCamSceneExit();
    EXPECT_EQ(zcam_playervel, nullptr);
    EXPECT_EQ(globals.camera.target_mat, nullptr);
    EXPECT_EQ(globals.camera.target_prev_mat, nullptr);
    zCamSceneEnter(scene, start);
}

// A camera an owner put in the group itself and takes out only when the owner is destroyed,
// later in the scene's exit (a boss's camera, destroyed with the enemies): the camera's exit
// leaves it in no group, so that removal finds nothing to take out. Two of them, the one added
// last in the group's last place and the other before it, as the group holds them in play.
TEST_F(zCamServiceTest, SceneExitTakesTheOwnersCamerasOutOfTheGroup) {
    struct stillCam : xCam {
        void update(xScene&, float) override {}
    };
    stillCam first, second;
    first.create();
    second.create();
    first.priority = second.priority = 5;
    gCameraGroup->add(first, false);
    gCameraGroup->add(second, false);
    zCamUpdate(DT);
    ASSERT_EQ(gCameraGroup->count, 3); // the follow camera and the two
    xCamGroup* const group = gCameraGroup;

    zCamSceneExit();
    for (const xCam* c : {&first, &second}) {
        EXPECT_FALSE(c->active());
        EXPECT_EQ(c->group, nullptr);
        EXPECT_FALSE(c->running());
    }
    // The owners, destroyed after, take their cameras out of a group that holds none.
    group->remove(second, true);
    group->remove(first, true);
    EXPECT_EQ(group->count, 0);
    EXPECT_EQ(group->current, nullptr);
    zCamSceneEnter(scene, start);
    EXPECT_EQ(gCameraGroup->count, 1);
    EXPECT_EQ(gCameraGroup->cams[0], zCamGetDefault());
}

TEST_F(zCamServiceTest, ResetTakesTheStartOrientationOfTheDispatcher) {
    zcam_startOrientation[0] = 1.0f;
    zcam_startOrientation[1] = 0.2f;
    zCamReset(start);
    xMat3x3 want;
    xMat3x3Euler(&want, 1.0f, 0.2f, 0.0f);
    EXPECT_NEAR(view().at.x, want.at.x, 1e-6f);
    EXPECT_NEAR(view().at.y, want.at.y, 1e-6f);
    EXPECT_NEAR(view().at.z, want.at.z, 1e-6f);
    EXPECT_FLOAT_EQ(view().pos.x, 10.0f);
    EXPECT_FLOAT_EQ(view().pos.z, 20.0f);
    zcam_startOrientation[0] = zcam_startOrientation[1] = 0.0f;
}

TEST_F(zCamServiceTest, InTheMenuSceneTheFollowCameraDoesNotMove) {
    scene.sceneID = xFourCC('M', 'N', 'U', 'S');
    zCamReset(start);
    const xVec3 before = view().pos;
    const xVec3 engineBefore = globals.camera.mat.pos;
    for (int i = 0; i < 4; i++)
        zCamUpdate(DT);
    EXPECT_FLOAT_EQ(view().pos.x, before.x);
    EXPECT_FLOAT_EQ(view().pos.y, before.y);
    EXPECT_FLOAT_EQ(view().pos.z, before.z);
    EXPECT_FLOAT_EQ(globals.camera.mat.pos.x, engineBefore.x);
    EXPECT_FLOAT_EQ(globals.camera.mat.pos.z, engineBefore.z);
}

TEST_F(zCamServiceTest, MarkerOnJumpsThenASecondMarkerEasesWithoutACut) {
    bytes a = camAsset(1, {0, 5, 0}, 60.0f, 0.0f);
    bytes b = camAsset(2, {8, 5, 0}, 90.0f, 1.0f, true);
    zCamMarker ma, mb;
    marker(ma, a);
    marker(mb, b);
    zCamUpdate(DT);
    send(ma, 38); // On
    zCamUpdate(DT);
    zCamWidget* w = zCamMarkerCamera();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gCameraGroup->current, w);
    for (int i = 0; i < 3; i++) { // it jumped and stays
        EXPECT_NEAR(view().pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(view().pos.y, 5.0f, 1e-5f);
        EXPECT_NEAR(view().at.x, 1.0f, 1e-5f);
        EXPECT_NEAR(gCameraGroup->fov, 60.0f * xPI / 180.0f, 1e-5f);
        zCamUpdate(DT);
    }

    send(mb, 337); // Switch: from where it is to the second marker over 1 s
    const struct { float s; } steps[] = {{0.125f}, {0.5f}, {0.875f}, {1.0f}};
    for (const auto& st : steps) {
        zCamUpdate(DT);
        EXPECT_EQ(gCameraGroup->current, w); // no cut, no blend object
        EXPECT_NEAR(view().pos.x, 8.0f * st.s, 1e-4f);
        EXPECT_NEAR(gCameraGroup->fov, (60.0f + 30.0f * st.s) * xPI / 180.0f, 1e-5f);
        // The orientation turns from +x to +z by the eased share too.
        const float a = st.s * 0.5f * xPI;
        EXPECT_NEAR(view().at.x, std::cos(a), 1e-4f);
        EXPECT_NEAR(view().at.z, std::sin(a), 1e-4f);
    }

    send(ma, 336); // End Conversation: back to the follow camera by a cut
    zCamUpdate(DT);
    EXPECT_EQ(gCameraGroup->current, zCamGetDefault());
    EXPECT_FALSE(w->active());
    EXPECT_NEAR(view().pos.x, 10.0f - zcam_far_d, 1e-4f);
}

TEST_F(zCamServiceTest, SceneResetTakesTheMarkerCameraAwayByACut) {
    bytes a = camAsset(1, {0, 5, 0}, 60.0f, 0.0f);
    zCamMarker ma;
    marker(ma, a);
    send(ma, 38);
    zCamUpdate(DT);
    ASSERT_EQ(gCameraGroup->current, zCamMarkerCamera());
    zCamMarkerReset();
    zCamUpdate(DT);
    EXPECT_EQ(gCameraGroup->current, zCamGetDefault());
    EXPECT_EQ(gCameraGroup->count, 1);
    EXPECT_NEAR(view().pos.x, 10.0f - zcam_far_d, 1e-4f);
}

TEST_F(zCamServiceTest, ShortMarkerAssetKeepsNoLinksAndIgnoresEvents) {
    bytes a = camAsset(1, {0, 5, 0}, 60.0f, 0.0f);
    a.b[5] = 1; // one link claimed
    a.b.resize(135);
    zCamMarker ma;
    marker(ma, a);
    EXPECT_EQ(ma.base.linkCount, 0);
    EXPECT_EQ(ma.base.link, nullptr);
    send(ma, 38);
    zCamUpdate(DT);
    EXPECT_EQ(gCameraGroup->current, zCamGetDefault());
    EXPECT_EQ(gCameraGroup->count, 1);
}

// ---- Camera triggers ----

std::vector<std::pair<const xBase*, uint32_t>> gHeard;
int32_t hear(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    gHeard.push_back({to, event});
    return 0;
}

// A "TRIG" record of the given shape; the corners or the centre and radius at byte 80.
bytes trigAsset(uint8_t shape, xVec3 a, xVec3 b, bool directional, xVec3 angles = {}) {
    bytes t;
    t.u32(0x77).u8(1).u8(2).u16(1);
    t.u8(0).u8(shape).u8(0).u8(0).u32(0).vec(angles).vec({0, 0, 0}).zero(40);
    t.vec(a).vec(b).zero(24).vec({0, 0, 1}).u32(directional ? 1u : 0u);
    t.link(695, 1, 0).link(696, 1, 0);
    return t;
}

struct trigger {
    bytes asset;
    zEntTrigger trig{};
    // `size` cuts the record short (0: whole).
    explicit trigger(bytes a, uint32_t size = 0) : asset(std::move(a)) {
        zEntTriggerInit(&trig, xAssetView(asset.b.data(), size ? size : uint32_t(asset.b.size())));
        xBase& b = trig.ent.ent.base;
        b.kind = &zEntTriggerKind;
        b.eventFunc = hear;
    }
};

TEST_F(zCamServiceTest, CameraTriggersHearEnterOnceAndExitOnce) {
    trigger inside(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false)); // sphere of radius 1
    trigger directional(trigAsset(1, {0, 0, 0}, {1, 0, 0}, true));
    xEnt* trigs[] = {&inside.trig.ent.ent, &directional.trig.ent.ent};
    scene.trigs = trigs;
    scene.numTrigs = 2;
    gHeard.clear();

    zCamGetMatrix()->pos = {0.5f, 0, 0};
    zCamNotifyTriggers();
    zCamNotifyTriggers();
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].first, &inside.trig.ent.ent.base);
    EXPECT_EQ(gHeard[0].second, 695u);

    zCamGetMatrix()->pos = {5, 0, 0};
    zCamNotifyTriggers();
    zCamNotifyTriggers();
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[1].first, &inside.trig.ent.ent.base);
    EXPECT_EQ(gHeard[1].second, 696u);
    EXPECT_EQ(directional.trig.entered & ZTRIG_CAMERA_INSIDE, 0u);
    scene.trigs = nullptr;
    scene.numTrigs = 0;
}

TEST_F(zCamServiceTest, CameraInsideATriggerAtSceneStartEntersOnTheFirstUpdate) {
    // The follow camera sits far behind the start: a sphere there hears Enter Camera at once.
    trigger t(trigAsset(1, {10.0f - zcam_far_d, zcam_far_h, 20}, {0.5f, 0, 0}, false));
    xEnt* trigs[] = {&t.trig.ent.ent};
    scene.trigs = trigs;
    scene.numTrigs = 1;
    gHeard.clear();
    zCamUpdate(DT);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].second, 695u);
    scene.trigs = nullptr;
    scene.numTrigs = 0;
}

TEST(zEntTriggerHitsSphere, ShapesDirectionAndShortRecords) {
    const xVec3 still = {0, 0, 0};
    // A box from (0,0,0) to (4,1,1) around the pivot (0,0,0), turned a quarter about y: it
    // reaches along +z or -z, not along +x.
    trigger box(trigAsset(0, {0, 0, 0}, {4, 1, 1}, false, {0.5f * xPI, 0, 0}));
    const struct {
        xVec3 at;
        bool hit;
    } boxCases[] = {{{0.5f, 0.5f, -3.5f}, true}, {{3.5f, 0.5f, 0.5f}, false}};
    for (const auto& c : boxCases)
        EXPECT_EQ(zEntTriggerHitsSphere(box.trig, {c.at, 0.1f}, still), c.hit) << c.at.x;

    trigger cyl(trigAsset(2, {0, 2, 0}, {1, 2, 0}, false)); // radius 1, height 2 below y 2
    EXPECT_TRUE(zEntTriggerHitsSphere(cyl.trig, {{0.5f, 1, 0}, 0.1f}, still));
    EXPECT_FALSE(zEntTriggerHitsSphere(cyl.trig, {{2.0f, 1, 0}, 0.1f}, still));

    trigger dir(trigAsset(1, {0, 0, 0}, {1, 0, 0}, true));
    EXPECT_FALSE(zEntTriggerHitsSphere(dir.trig, {{0, 0, 0}, 0.1f}, still));
    EXPECT_TRUE(zEntTriggerHitsSphere(dir.trig, {{0, 0, 0}, 0.1f}, {0, 0, 1}));

    trigger off(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false));
    off.trig.ent.ent.base.baseFlags = 0;
    EXPECT_FALSE(zEntTriggerHitsSphere(off.trig, {{0, 0, 0}, 0.1f}, still));

    trigger shortRec(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false), 143);
    EXPECT_FALSE(zEntTriggerHitsSphere(shortRec.trig, {{0, 0, 0}, 0.1f}, still));
}

} // namespace

namespace {

// The cameras live in the scene's level: once it is popped the group forgets them and never
// reads them again (the sanitizer build would catch a read of the popped level).
TEST_F(zCamServiceTest, PoppingTheScenesLevelForgetsItsCameras) {
    bytes a = camAsset(1, {0, 5, 0}, 60.0f, 0.0f);
    zCamMarker ma;
    marker(ma, a);
    send(ma, 38);
    zCamUpdate(DT);
    ASSERT_TRUE(zCamLevelAlive());
    xMemPopBase(-1);
    xMemPushBase();
    zCamUpdate(DT);
    zCamReset(start);
    zCamMarkerReset();
    send(ma, 38);
    EXPECT_FALSE(zCamLevelAlive());
    EXPECT_EQ(gCameraGroup->count, 0);
    EXPECT_EQ(gCameraGroup->current, nullptr);
    EXPECT_EQ(zCamGetDefault(), nullptr);
    EXPECT_EQ(zCamMarkerCamera(), nullptr);
}

} // namespace

namespace {

// A run switched off in a scene: the next run's menu loop updates the camera before any scene
// of its own is entered, with no screen camera and no cameras in the group.
TEST_F(zCamServiceTest, APowerOnForgetsTheScreenCameraAndTheGroup) {
    ASSERT_NE(gCameraScreen->camera, nullptr);
    RwCamera* last = gCameraScreen->camera;
    ASSERT_EQ(gCameraGroup->count, 1);
    OSInit();
    EXPECT_EQ(gCameraScreen->camera, nullptr);
    EXPECT_EQ(gCameraGroup->count, 0);
    EXPECT_EQ(gCameraGroup->current, nullptr);
    EXPECT_EQ(zCamGetDefault(), nullptr);
    globals.sceneCur = nullptr;
    zCamUpdate(DT);
    EXPECT_EQ(gCameraScreen->camera, nullptr);
    iCameraDestroy(last);
}

} // namespace
