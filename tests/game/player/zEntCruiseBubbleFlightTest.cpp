// The cruise bubble's flight against the world: a wall met head-on explodes the missile at
// the contact, a graze slides it along the wall turning it toward its slide, and a slide that
// climbs almost straight up explodes it.
#include "game/player/zEntCruiseBubble.h"

#include "game/scene/zScene.h"
#include "playerCollFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cruise_bubble;
using namespace qv27test;

namespace {

constexpr float DT = 1.0f / 60.0f;

// The collision world of the player's tests (a wall facing -x at x = 5) as the scene.
class zEntCruiseBubbleFlight : public playerCollFixture {
  protected:
    void SetUp() override {
        playerCollFixture::SetUp();
        savedShared = CruiseBubble::shared;
        savedSceneCur = globals.sceneCur;
        static_cast<xScene&>(zscene) = scene;
        globals.sceneCur = &zscene;
        current_tweak = &normal_tweak;
        CruiseBubble::load_groups(nullptr, 0);
        init();
        CruiseBubble& s = CruiseBubble::shared;
        s.flags = FLAG_AVAILABLE | FLAG_INITED;
        for (auto*& t : s.threads)
            t = nullptr;
        missleModel.Mat = missleMats;
        s.missle_model = &missleModel;
        globals.player.ent = &player;
        savedCamera = globals.camera;
        globals.camera.target_mat = nullptr; // no earlier test's target
    }
    void TearDown() override {
        CruiseBubble::stop_thread(THREAD_CAMERA);
        globals.camera = savedCamera;
        CruiseBubble::shared = savedShared;
        globals.sceneCur = savedSceneCur;
        playerCollFixture::TearDown();
    }

    CruiseBubble::state_missle_fly& fly() {
        return *static_cast<CruiseBubble::state_missle_fly*>(
            CruiseBubble::shared.states[STATE_MISSLE_FLY]);
    }
    // The missile at `at` turned by yaw and pitch, flying at full speed from there.
    void launchAt(const xVec3& at, float yaw, float pitch) {
        xMat3x3Euler(&missleMats[0], yaw, pitch, 0.0f);
        missleMats[0].pos = at;
        fly().start();
        fly().last_loc = at;
        fly().speed = 12.0f;
    }
    // Flies until the missile explodes or `frames` have passed; the frame it exploded, or -1.
    int flyFor(int frames) {
        for (int i = 0; i < frames; i++)
            if (fly().update(DT) == STATE_MISSLE_EXPLODE)
                return i;
        return -1;
    }

    zScene zscene{};
    xModelInstance missleModel{};
    xMat4x3 missleMats[10]{};
    CruiseBubble savedShared;
    zScene* savedSceneCur = nullptr;
    xCamera savedCamera;
};

// Head-on into the wall: the missile explodes where its sphere (0.3) meets the wall.
TEST_F(zEntCruiseBubbleFlight, AHeadOnWallExplodesItAtTheContact) {
    launchAt({3.0f, 0.75f, 0.0f}, xPI * 0.5f, 0.0f);
    const int hit = flyFor(30);
    ASSERT_GE(hit, 0) << "the missile flew through the wall";
    EXPECT_NEAR(CruiseBubble::shared.hit_loc.x, 4.7f, 1e-3f);
    EXPECT_NEAR(CruiseBubble::shared.hit_loc.z, 0.0f, 1e-3f);
    EXPECT_NEAR(CruiseBubble::shared.hit_norm.x, -1.0f, 1e-3f);
    EXPECT_LT(missleMats[0].pos.x, 5.0f);
}

// A 10-degree graze slides along the wall without exploding, the heading turned a little
// toward the slide (2.5 percent of the difference a pass).
TEST_F(zEntCruiseBubbleFlight, AGrazeSlidesAlongTheWallTurningTowardIt) {
    const float yaw = 10.0f * 0.017453292f;
    launchAt({4.6f, 0.75f, -4.0f}, yaw, 0.0f);
    EXPECT_EQ(flyFor(20), -1);
    // Against the wall: its centre held the sphere's radius off it.
    EXPECT_NEAR(missleMats[0].pos.x, 4.7f, 1e-2f);
    EXPECT_GT(missleMats[0].pos.z, -1.0f);
    EXPECT_LT(fly().euler.x, yaw);
    EXPECT_GT(fly().euler.x, 0.5f * yaw);
}

// Climbing along the wall almost straight up (beyond 1.4804 rad) explodes it.
TEST_F(zEntCruiseBubbleFlight, ANearVerticalSlideExplodes) {
    launchAt({4.6f, 0.75f, 0.0f}, xPI * 0.5f, -1.5f);
    EXPECT_GE(flyFor(10), 0);
}

// The aiming camera, 2 units east of a player before the wall at x = 5, stops at the wall,
// but never nearer than 0.5 to its aim point 1.5 above him.
TEST_F(zEntCruiseBubbleFlight, TheAimingCameraStopsAtAWallButNotNearerThanHalfAUnit) {
    auto& cam = *static_cast<CruiseBubble::state_camera_aim*>(
        CruiseBubble::shared.states[STATE_CAMERA_AIM]);
    const struct {
        float playerX;
        float cameraX;
    } rows[] = {{4.0f, 5.0f - 0.07f}, {4.8f, 4.8f + 0.5f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.playerX);
        place({r.playerX, 0.0f, 0.0f});
        globals.camera.mat = g_I3;
        globals.camera.mat.pos = {r.playerX + 2.0f, 1.5f, 0.0f};
        cam.start();
        cam.update(DT);
        EXPECT_NEAR(globals.camera.mat.pos.x, r.cameraX, 2e-3f);
        EXPECT_NEAR(globals.camera.mat.pos.y, 1.5f, 1e-3f);
        cam.stop();
    }
}

} // namespace
