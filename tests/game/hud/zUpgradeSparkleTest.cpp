// The upgrade sparkle trail: how often it spawns, where its particles go on the camera's view
// plane, its wait after the trail, and the upgrade movies chosen by the power-up level.
#include "game/hud/zUpgradeSparkle.h"

#include "core/math/xRand.h"
#include "game/fx/zParPTank.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntPlayer.h"
#include "game/sound/zFMV.h"
#include "game/zGlobals.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class zUpgradeSparkleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(qv27test::startKit(64, 64));
        cam = std::make_unique<qv27test::testCamera>(64, 64);
        // The view window's half extents 0.5 x 0.375; the camera at (1, 2, 3) looking down +z
        // with right +x and up +y.
        const RwV2d window = {0.5f, 0.375f};
        RwCameraSetViewWindow(cam->camera, &window);
        const RwV3d at = {1.0f, 2.0f, 3.0f};
        RwFrameTranslate(cam->frame, &at, rwCOMBINEREPLACE);
        RwCameraBeginUpdate(cam->camera);
        xrand_RandomInit();
        idle();
    }
    void TearDown() override {
        RwCameraEndUpdate(cam->camera);
        cam.reset();
        idle();
    }
    static void idle() {
        UpgradeSparkleEffect::sparkleTime = 1e38f;
        UpgradeSparkleEffect::effectStarted = false;
        UpgradeSparkleEffect::fmvDelay = -1.0f;
    }
    std::unique_ptr<qv27test::testCamera> cam;
};

TEST_F(zUpgradeSparkleTest, HalfTheFramesSpawnTwoParticlesAtProbabilityOneHalf) {
    // A trail long enough to last all the frames.
    UpgradeSparkleEffect::Start({0, 240, 0}, {640, 240, 0}, 1000.0f, 0.1f, 1.0f, 0.5f);
    int spawning = 0;
    for (int frame = 0; frame < 1000; frame++) {
        const uint32_t before = zParPTankEffectsParticlesSpawned();
        UpgradeSparkleEffect::Update(0.001f);
        const uint32_t made = zParPTankEffectsParticlesSpawned() - before;
        ASSERT_TRUE(made == 0 || made == 2) << frame;
        spawning += made == 2;
    }
    // 1,000 fair draws: within four standard deviations (about 16 each) of 500.
    EXPECT_GT(spawning, 436);
    EXPECT_LT(spawning, 564);
}

TEST_F(zUpgradeSparkleTest, ParticlesLieOnTheViewPlaneTwoUnitsAhead) {
    // From (160, 120) to (480, 120) in 2 s, every frame spawning (probability 0), no jitter.
    // h(160) = 2 x 0.5 x (1 - 0.5) = 0.5, h(480) = -0.5, so the speed is -0.5 a second;
    // v(120) = 2 x 0.375 x (1 - 0.5) = 0.375. The second particle of the first frame is
    // 0.1 x 1 s along: 0.5 - 0.05 = 0.45 across.
    UpgradeSparkleEffect::Start({160, 120, 0}, {480, 120, 0}, 2.0f, 0.0f, 1.0f, 0.0f);
    UpgradeSparkleEffect::Update(0.1f);
    xVec3 pos{}, vel{};
    ASSERT_TRUE(zParPTankLastEffectsParticle(&pos, &vel));
    EXPECT_NEAR(pos.x, 1.0f + 0.45f, 1e-5f);
    EXPECT_NEAR(pos.y, 2.0f + 0.375f, 1e-5f);
    EXPECT_NEAR(pos.z, 3.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(vel.x, -0.5f, 1e-6f);
    EXPECT_EQ(vel.y, 0.0f);
    EXPECT_EQ(vel.z, 0.0f);
    EXPECT_NEAR(UpgradeSparkleEffect::sparkleTime, 0.2f, 1e-6f);

    // The jitter moves a particle up or down by at most the random offset.
    UpgradeSparkleEffect::Start({160, 120, 0}, {480, 120, 0}, 2.0f, 0.1f, 1.0f, 0.0f);
    bool above = false, below = false;
    for (int i = 0; i < 40; i++) {
        UpgradeSparkleEffect::sparkleTime = 0.0f;
        UpgradeSparkleEffect::Update(0.0f);
        ASSERT_TRUE(zParPTankLastEffectsParticle(&pos, nullptr));
        EXPECT_LE(std::abs(pos.y - 2.375f), 0.1f + 1e-5f);
        above |= pos.y > 2.375f;
        below |= pos.y < 2.375f;
    }
    EXPECT_TRUE(above && below);

    // Without a current camera nothing is spawned.
    RwCameraEndUpdate(cam->camera);
    const uint32_t before = zParPTankEffectsParticlesSpawned();
    UpgradeSparkleEffect::Update(0.1f);
    EXPECT_EQ(zParPTankEffectsParticlesSpawned(), before);
    RwCameraBeginUpdate(cam->camera);
}

TEST_F(zUpgradeSparkleTest, TheTrailWaitsAFifthOfASecondThenGoesIdle) {
    // Total 2 s at 1.5 times 0.1 s a particle: 0.3 a frame, past 2 after seven frames.
    UpgradeSparkleEffect::Start({0, 0, 0}, {640, 0, 0}, 2.0f, 0.0f, 1.5f, 0.0f);
    for (int frame = 0; frame < 7; frame++)
        UpgradeSparkleEffect::Update(0.1f);
    EXPECT_GT(UpgradeSparkleEffect::sparkleTime, 2.0f);
    EXPECT_EQ(UpgradeSparkleEffect::fmvDelay, 0.2f) << "the wait starts as the trail ends";
    const uint32_t spawned = zParPTankEffectsParticlesSpawned();
    struct step {
        float dt;
        bool started;
        float delay;
    };
    for (const step& s :
         {step{0.15f, true, 0.05f}, step{0.15f, false, -1.0f}, step{0.15f, false, -1.0f}}) {
        UpgradeSparkleEffect::Update(s.dt);
        EXPECT_EQ(UpgradeSparkleEffect::effectStarted, s.started);
        EXPECT_NEAR(UpgradeSparkleEffect::fmvDelay, s.delay, 1e-6f);
    }
    EXPECT_EQ(zParPTankEffectsParticlesSpawned(), spawned) << "nothing after the trail";
}

std::vector<std::string> sPlayed;

uint32_t recordMovie(const char* name, uint32_t, float, uint32_t, bool, bool) {
    sPlayed.push_back(name);
    return 0;
}

TEST_F(zUpgradeSparkleTest, TheUpgradeMovieFollowsThePowerUpLevel) {
    const zFMVFuncs f = {nullptr, recordMovie};
    zFMVSetFuncs(&f);
    const uint32_t savedNoMovies = globals.NoMovies;
    globals.NoMovies = 0;
    uint8_t saved[ZPLAYER_POWERUP_COUNT];
    std::copy(std::begin(globals.player.powerUp), std::end(globals.player.powerUp), saved);
    struct row {
        int32_t upgrade;
        uint8_t level;
        const char* movie; // null: none played
    };
    const row rows[] = {
        {1, 2, "FMV\\ps_bash2"}, {1, 1, "FMV\\ps_bash1"}, {8, 3, "FMV\\ps_hlth6"},
        {9, 1, "FMV\\pp_hlth4"}, {0, 1, nullptr},         {1, 3, nullptr},
        {10, 2, nullptr},        {-1, 2, nullptr},
    };
    for (const row& r : rows) {
        sPlayed.clear();
        if (r.upgrade >= 0 && r.upgrade < ZPLAYER_POWERUP_COUNT)
            globals.player.powerUp[r.upgrade] = r.level;
        UpgradeSparkleEffect::PlayUpgradeFMV(r.upgrade);
        if (r.movie == nullptr) {
            EXPECT_TRUE(sPlayed.empty()) << r.upgrade << " " << int(r.level);
        } else {
            EXPECT_EQ(sPlayed, std::vector<std::string>{r.movie});
            EXPECT_EQ(zMenuAttractTimeLeft(), 45.0f);
        }
    }
    std::copy(std::begin(saved), std::end(saved), globals.player.powerUp);
    globals.NoMovies = savedNoMovies;
    zFMVSetFuncs(nullptr);
}

} // namespace
