// The game's particle tanks: their table, bubbles, effects particles and snow.
#include "game/fx/zParPTank.h"

#include "platform/system/iSystem.h"
#include "zParPTankFixture.h"

#include <gtest/gtest.h>

#include <vector>

using ptanktest::read;

namespace {

// Adds two helpers to the shared fixture for spawning bubbles at a fixed point.
class zParPTankTest : public ptanktest::fixture {
  protected:
    // n requests at `at`, not moving.
    static std::vector<xVec3> many(uint32_t n, xVec3 at) { return std::vector<xVec3>(n, at); }

    // Returns how many of the n requests became bubbles, measured as the change in the tank's
    // count. The default point (0, 0, 5) lies 5 units ahead of the camera.
    uint32_t bubbles(uint32_t n, xVec3 at = {0, 0, 5}) {
        std::vector<xVec3> pos = many(n, at), vel = many(n, {0, 0, 0});
        const uint32_t before = sBubblePTank->num_particles;
        zParPTankSpawnBubbles(pos.data(), vel.data(), n, 1.0f);
        return sBubblePTank->num_particles - before;
    }
};

// Loads "partex0" as 64 bytes of DYNA data rather than as a texture, and loads no steam texture,
// so the tanks are built without an atlas.
class zParPTankNoAtlasTest : public ptanktest::fixture {
  protected:
    // The atlas's id names an asset that is not a texture; no steam texture.
    std::vector<vjpAsset> assets() override {
        return {assetpack::asset("partex0", "DYNA", std::vector<uint8_t>(64, 0xEE))};
    }
};

} // namespace

TEST_F(zParPTankTest, SixTanksInOrderWithTheirSizesFlagsAndFormats) {
    ASSERT_EQ(gNumParPTank, 6u);
    const struct {
        zParPTank* tank;
        uint32_t capacity, flags, format;
        bool atomic;
    } rows[] = {
        {sSparklePTank, 128, 0, 0x10000081, true},
        {sMenuBubblePTank, 16, 3, 0x10000087, true},
        {sBubblePTank, 768, 0, 0x10000087, true},
        {sSteamPTank, 128, 0, 0x10000081, true},
        {sEffectsParticlePTank, 32, 3, 0x10000081, true},
        {sSnowPTank, 1024, 0, 0, false},
    };
    // Row i must be slot i of gParPTank, so the order of the table is checked as well as the
    // contents.
    for (uint32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        EXPECT_EQ(r.tank, &gParPTank[i]);
        EXPECT_EQ(r.tank->capacity, r.capacity);
        EXPECT_EQ(r.tank->flags, r.flags);
        EXPECT_EQ(r.tank->num_particles, 0u);
        EXPECT_EQ(r.tank->ptank != nullptr, r.atomic);
        // Only the snow row has no atomic of its own; the snow tests below see it drawn through
        // pool blocks.
        if (r.tank->ptank == nullptr)
            continue;
        EXPECT_EQ(RpPTankAtomicGetMaximumParticlesCount(r.tank->ptank),
                  static_cast<RwInt32>(r.capacity));
        EXPECT_EQ(RpPTankAtomicGetDataFormat(r.tank->ptank), r.format);
        RwBlendFunction src, dst;
        RpPTankAtomicGetBlendModes(r.tank->ptank, &src, &dst);
        EXPECT_EQ(src, rwBLENDSRCALPHA);
        EXPECT_EQ(dst, rwBLENDONE);
    }
    // With no bubbles alive, the room left is the bubble tank's whole capacity of 768.
    EXPECT_EQ(zParPTankBubblesAvailable(), 768);

    // Scene exit forgets them; the next scene builds them anew.
    zParPTankExit();
    EXPECT_EQ(gNumParPTank, 0u);
    EXPECT_EQ(sBubblePTank, nullptr);
    EXPECT_EQ(zParPTankBubblesAvailable(), 0);
    // Only five tanks come back, because the fixture's SetUp registers snow separately and this
    // re-init does not.
    zParPTankInit();
    EXPECT_EQ(gNumParPTank, 5u);
    EXPECT_NE(sBubblePTank->ptank, nullptr);
}

// Every slot and flag exists, but with no atomic none of the spawns or updates below adds a
// particle. The bubbles available stay at 768 because the capacity is unchanged.
TEST_F(zParPTankNoAtlasTest, WithoutTheAtlasTheTanksKeepTheirSlotsAndDoNothing) {
    ASSERT_EQ(gNumParPTank, 6u);
    for (uint32_t i = 0; i < gNumParPTank; i++)
        EXPECT_EQ(gParPTank[i].ptank, nullptr) << i;
    EXPECT_EQ(sMenuBubblePTank->flags, 3u);
    EXPECT_EQ(sEffectsParticlePTank->flags, 3u);
    xVec3 pos[2] = {{0, 0, 5}, {0, 0, 6}}, vel[2] = {};
    zParPTankSpawnBubbles(pos, vel, 2, 1.0f);
    zParPTankSpawnMenuBubbles(pos, vel, 2);
    zParPTankSpawnEffectsParticles(pos, vel, 2);
    zParPTankSpawnSnow(pos, vel, 2);
    for (uint32_t i = 0; i < gNumParPTank; i++) {
        gParPTank[i].update(&gParPTank[i], 1.0f / 60);
        EXPECT_EQ(gParPTank[i].num_particles, 0u) << i;
    }
    EXPECT_EQ(zParPTankBubblesAvailable(), 768);
}

// 700 bubbles leave room for 68. Only the first 68 requests are looked at, and the 10 at z = 80
// among them are too far, so 58 are added: 700 + 58 = 758, with 10 left free.
TEST_F(zParPTankTest, ASpawnLooksOnlyAtTheFreeRoomsWorthOfRequests) {
    ASSERT_EQ(bubbles(700), 700u);
    // 1,000 requests, of which the 68 that fit are looked at: 10 of them too far.
    std::vector<xVec3> pos = many(1000, {0, 0, 5}), vel = many(1000, {0, 0, 0});
    for (int i = 0; i < 10; i++)
        pos[i] = {0, 0, 80};
    zParPTankSpawnBubbles(pos.data(), vel.data(), 1000, 1.0f);
    EXPECT_EQ(sBubblePTank->num_particles, 758u);
    EXPECT_EQ(zParPTankBubblesAvailable(), 10);
    // All near: the room fills.
    EXPECT_EQ(bubbles(1000), 10u);
    EXPECT_EQ(zParPTankBubblesAvailable(), 0);
}

// In play the cut-off from the camera lies between 74 and 76 along any axis. With a transition
// camera set, distance is not tested at all.
TEST_F(zParPTankTest, ABubbleFarFromTheCameraInPlayTakesNoSlot) {
    const struct {
        int state;
        bool transitionCamera;
        xVec3 at;
        uint32_t added;
    } cases[] = {
        {eGameState_Play, false, {0, 0, 74}, 1},
        {eGameState_Play, false, {0, 0, 76}, 0},
        {eGameState_Play, false, {76, 0, 0}, 0},
        {eGameState_Play, true, {0, 0, 76}, 1}, // the loading screen's bubbles are never far
    };
    for (const auto& c : cases) {
        gGameState = c.state;
        sGameScreenTransCam = c.transitionCamera ? cam->camera : nullptr;
        EXPECT_EQ(bubbles(1, c.at), c.added) << c.at.x << " " << c.at.z;
    }
    sGameScreenTransCam = nullptr;
    // Out of play the first request is where distances are measured from.
    gGameState = 0;
    std::vector<xVec3> pos = {{0, 0, 200}, {0, 0, 270}, {0, 0, 280}}, vel = many(3, {});
    const uint32_t before = sBubblePTank->num_particles;
    zParPTankSpawnBubbles(pos.data(), vel.data(), 3, 1.0f);
    EXPECT_EQ(sBubblePTank->num_particles - before, 2u);
}

// Life starts at 1.75. The step of 0.1 s first moves the bubble by the old velocity (1 + 2 x 0.1 =
// 1.2), then adds a rise of 3 x 0.1 = 0.3 to vel.y, then damps the velocity by 0.95 for each of
// the six sixtieths.
TEST_F(zParPTankTest, ABubbleIsBornWithItsLookAndRisesSlowing) {
    xVec3 pos = {1, 2, 5}, vel = {2, 0, 0};
    zParPTankSpawnBubbles(&pos, &vel, 1, 2.0f);
    ASSERT_EQ(sBubblePTank->num_particles, 1u);
    const ptanktest::particle p = read(sBubblePTank->ptank, 0);
    EXPECT_EQ(p.pos.x, 1.0f);
    EXPECT_EQ(p.color.red, 128);
    EXPECT_EQ(p.color.alpha, 255);
    EXPECT_EQ(p.uv[0].u, 0.0f);
    EXPECT_EQ(p.uv[0].v, 0.625f);
    EXPECT_EQ(p.uv[1].u, 0.125f);
    EXPECT_EQ(p.uv[1].v, 0.75f);
    // 2 x (0.1 + 0.15 r): between 0.2 and 0.5, square.
    EXPECT_GE(p.size.x, 0.2f);
    EXPECT_LT(p.size.x, 0.5f);
    EXPECT_EQ(p.size.x, p.size.y);
    zParPTankMotion& m = zParPTankMotionData(sBubblePTank)[0];
    EXPECT_EQ(m.life, 1.75f);

    // A tenth of a second: moved by the old velocity, then slowed by 0.95 per sixtieth and
    // risen by 3 a second squared.
    zParPTankBubbleUpdate(sBubblePTank, 0.1f);
    const float damp = std::pow(0.95f, 6.0f);
    EXPECT_NEAR(read(sBubblePTank->ptank, 0).pos.x, 1.2f, 1e-5f);
    EXPECT_NEAR(m.vel.x, 2.0f * damp, 1e-5f);
    EXPECT_NEAR(m.vel.y, 0.3f * damp, 1e-5f);
}

// Each row sets the life and updates by 0 s. The fade-in lasts 0.175 s: at 1.6625, 0.0875 s have
// passed, which is half, so alpha is 127. The fade-out covers the last 0.7 s: at 0.5, 255 x 0.5 /
// 0.7 truncates to 182. Columns step by 0.125 and stop at 0.875.
TEST_F(zParPTankTest, ABubbleFadesInAndOutAndAnimatesAcrossItsRow) {
    xVec3 pos = {0, 0, 5}, vel = {};
    zParPTankSpawnBubbles(&pos, &vel, 1, 1.0f);
    zParPTankMotion& m = zParPTankMotionData(sBubblePTank)[0];
    // Lives outside 0.5 .. 1.2, so no pop is drawn; a zero step leaves the life alone.
    const struct {
        float life;
        int alpha;
        float left;
    } rows[] = {
        {1.75f, 0, 0.0f},       // birth: the first column
        {1.6625f, 127, 0.125f}, // half-way through the fade in (255 x 0.5 truncated)
        {1.575f, 255, 0.125f},  // faded in after 0.175 s
        {1.3f, 255, 0.375f},    {1.2f, 255, 0.375f},
        {0.5f, 182, 0.75f},                         // fading out over the last 0.7 s
        {0.35f, 127, 0.875f},   {0.2f, 72, 0.875f}, // past the last column: the cell stays
        {0.0f, 0, 0.875f},
    };
    for (const auto& r : rows) {
        m.life = r.life;
        zParPTankBubbleUpdate(sBubblePTank, 0.0f);
        ASSERT_EQ(sBubblePTank->num_particles, 1u) << r.life;
        const ptanktest::particle p = read(sBubblePTank->ptank, 0);
        EXPECT_EQ(p.color.alpha, r.alpha) << r.life;
        EXPECT_EQ(p.uv[0].u, r.left) << r.life;
        EXPECT_EQ(p.uv[1].u, r.left + 0.125f) << r.life;
    }
    // Gone on the frame its life goes below 0.
    m.life = 0.01f;
    zParPTankBubbleUpdate(sBubblePTank, 0.02f);
    EXPECT_EQ(sBubblePTank->num_particles, 0u);
}

// Pops happen only strictly inside (0.5, 1.2), so bubbles with lives of 0.5 and 1.2 survive. For a
// bubble that can pop, the chance of surviving 500 frames at 0.04 each is 0.96^500, about 1.4e-9.
TEST_F(zParPTankTest, BubblesPopOnlyWhileTheirLifeIsBetweenHalfAndOnePointTwo) {
    for (const float life : {1.3f, 1.2f, 1.0f, 0.5f, 0.45f}) {
        SCOPED_TRACE(life);
        xVec3 pos = {0, 0, 5}, vel = {};
        // Setting the count directly empties the tank, so each life is tested on a single bubble
        // at index 0.
        sBubblePTank->num_particles = 0;
        zParPTankSpawnBubbles(&pos, &vel, 1, 1.0f);
        zParPTankMotionData(sBubblePTank)[0].life = life;
        // A chance of 0.04 a frame: 500 frames pop it all but surely.
        for (int i = 0; i < 500 && sBubblePTank->num_particles == 1; i++)
            zParPTankBubbleUpdate(sBubblePTank, 0.0f);
        EXPECT_EQ(sBubblePTank->num_particles, life > 0.5f && life < 1.2f ? 0u : 1u);
    }
}

TEST_F(zParPTankTest, RemovalMovesTheLastBubbleIntoTheHole) {
    std::vector<xVec3> pos = {{0, 0, 5}, {0, 0, 6}, {0, 0, 7}}, vel = many(3, {});
    zParPTankSpawnBubbles(pos.data(), vel.data(), 3, 1.0f);
    zParPTankMotion* m = zParPTankMotionData(sBubblePTank);
    m[0].life = 0.01f;
    m[1].life = 1.4f;
    m[2].life = 1.3f;
    zParPTankBubbleUpdate(sBubblePTank, 0.02f);
    ASSERT_EQ(sBubblePTank->num_particles, 2u);
    EXPECT_EQ(read(sBubblePTank->ptank, 0).pos.z, 7.0f);
    EXPECT_NEAR(m[0].life, 1.28f, 1e-6f);
    EXPECT_EQ(read(sBubblePTank->ptank, 1).pos.z, 6.0f);
    EXPECT_EQ(RpPTankAtomicGetActiveParticlesCount(sBubblePTank->ptank), 2);
}

// While paused, spawning into the bubble and snow tanks through the plain calls adds nothing, but
// menu bubbles and effects particles are still spawned.
TEST_F(zParPTankTest, PausedOnlyTheMenuBubblesEffectsAndNamedTanksSpawn) {
    gGameMode = eGameMode_Pause;
    ASSERT_TRUE(zGameIsPaused());
    xVec3 pos[2] = {{0, 0, 5}, {0, 0, 6}}, vel[2] = {};
    zParPTankSpawnBubbles(pos, vel, 2, 1.0f);
    EXPECT_EQ(sBubblePTank->num_particles, 0u);
    zParPTankSpawnSnow(pos, vel, 2);
    EXPECT_EQ(sSnowPTank->num_particles, 0u);
    zParPTankSpawnMenuBubbles(pos, vel, 2);
    EXPECT_EQ(sMenuBubblePTank->num_particles, 2u);
    zParPTankSpawnEffectsParticles(pos, vel, 2);
    EXPECT_EQ(sEffectsParticlePTank->num_particles, 2u);
    // The rings hand the bubble tank over themselves: no pause test.
    zParPTankSpawnBubbles(pos, vel, 2, 1.0f, sBubblePTank);
    EXPECT_EQ(sBubblePTank->num_particles, 2u);
    // No other tank takes bubbles.
    zParPTankSpawnBubbles(pos, vel, 2, 1.0f, sEffectsParticlePTank);
    zParPTankSpawnBubbles(pos, vel, 2, 1.0f, sSparklePTank);
    EXPECT_EQ(sEffectsParticlePTank->num_particles, 2u);
    EXPECT_EQ(sSparklePTank->num_particles, 0u);
    // Menu bubbles rise while paused.
    zParPTankBubbleUpdate(sMenuBubblePTank, 0.25f);
    zParPTankBubbleUpdate(sMenuBubblePTank, 0.25f);
    EXPECT_GT(read(sMenuBubblePTank->ptank, 0).pos.y, 0.0f);
}

// Both the player entity and its model matrix are needed: without either, no bubble is spawned.
TEST_F(zParPTankTest, BubblesNeedAPlayerModel) {
    model.Mat = nullptr;
    EXPECT_EQ(bubbles(3), 0u);
    globals.player.ent = nullptr;
    EXPECT_EQ(bubbles(3), 0u);
}

// Of z = 29, z = 31 and y = 29.5, only the middle one is beyond 30 units, so the y = 29.5 request
// lands in slot 1. Effects particles use the texture row from v = 0.5 to 0.625.
TEST_F(zParPTankTest, EffectsParticlesComeWithinThirtyUnitsAndLiveTwoSeconds) {
    std::vector<xVec3> pos = {{0, 0, 29}, {0, 0, 31}, {0, 29.5f, 0}}, vel = many(3, {6, 0, 0});
    zParPTankSpawnEffectsParticles(pos.data(), vel.data(), 3);
    ASSERT_EQ(sEffectsParticlePTank->num_particles, 2u);
    const ptanktest::particle p = read(sEffectsParticlePTank->ptank, 1);
    EXPECT_EQ(p.pos.y, 29.5f);
    EXPECT_EQ(p.uv[0].v, 0.5f);
    EXPECT_EQ(p.uv[1].v, 0.625f);
    EXPECT_EQ(zParPTankMotionData(sEffectsParticlePTank)[0].life, 2.0f);
}

// The sparkle and effects updates each advance a clock they share by one blank, and a cell is
// stepped every two blanks, so each frame here moves one column. The first move is 6 / 60 = 0.1,
// and each later move is 0.35 of the one before, which gives a geometric sum over 7 steps.
TEST_F(zParPTankTest, EffectsParticlesStepACellEveryTwoBlanksOnTheSparklesClock) {
    const float frame = SECS_PER_VBLANK;
    xVec3 pos = {0, 0, 5}, vel = {6, 0, 0};
    // In play the sparkle tank updates first: together they pass two blanks every frame.
    zParPTankSparkleUpdate(sSparklePTank, 0.0f); // settle the shared clock
    zParPTankEffectsParticleUpdate(sEffectsParticlePTank, 0.0f);
    zParPTankSpawnEffectsParticles(&pos, &vel, 1);
    for (int f = 1; f <= 7; f++) {
        zParPTankSparkleUpdate(sSparklePTank, frame);
        zParPTankEffectsParticleUpdate(sEffectsParticlePTank, frame);
        ASSERT_EQ(sEffectsParticlePTank->num_particles, 1u) << f;
        EXPECT_EQ(read(sEffectsParticlePTank->ptank, 0).uv[0].u, 0.125f * f) << f;
    }
    // Moved by its velocity, slowed to 0.35 of it per sixtieth.
    EXPECT_NEAR(read(sEffectsParticlePTank->ptank, 0).pos.x,
                0.1f * (1 - std::pow(0.35f, 7.0f)) / (1 - 0.35f), 1e-4f);
    // The eighth step ends the row, with most of its life left.
    zParPTankSparkleUpdate(sSparklePTank, frame);
    zParPTankEffectsParticleUpdate(sEffectsParticlePTank, frame);
    EXPECT_EQ(sEffectsParticlePTank->num_particles, 0u);

    // Paused, the sparkle tank stands still: a step every second frame.
    gGameMode = eGameMode_Pause;
    zParPTankSpawnEffectsParticles(&pos, &vel, 1);
    const float lefts[] = {0.0f, 0.125f, 0.125f, 0.25f};
    for (const float left : lefts) {
        zParPTankEffectsParticleUpdate(sEffectsParticlePTank, frame);
        EXPECT_EQ(read(sEffectsParticlePTank->ptank, 0).uv[0].u, left);
    }
}

// The tank holds 1,024, so 1,020 flakes plus 10 more requests add only 4. Each new flake gets a
// life of 3, a size in [0.15, 0.3) and a column that is a multiple of 0.125, and across the full
// tank all eight columns occur.
TEST_F(zParPTankTest, SnowFillsToItsCapacityAndFadesInAndOut) {
    std::vector<xVec3> pos = many(1020, {0, 0, 10}), vel = many(1020, {0, -1, 0});
    zParPTankSpawnSnow(pos.data(), vel.data(), 1020);
    ASSERT_EQ(sSnowPTank->num_particles, 1020u);
    zParPTankSpawnSnow(pos.data(), vel.data(), 10);
    EXPECT_EQ(sSnowPTank->num_particles, 1024u);
    const zParPTankSnowFlake& f = zParPTankSnowFlakes()[1023];
    EXPECT_EQ(f.life, 3.0f);
    EXPECT_GE(f.size, 0.15f);
    EXPECT_LT(f.size, 0.3f);
    bool columns[8] = {};
    for (uint32_t i = 0; i < 1024; i++) {
        const float left = zParPTankSnowFlakes()[i].left;
        const int col = static_cast<int>(left * 8.0f);
        ASSERT_EQ(left, 0.125f * col);
        columns[col] = true;
    }
    for (bool c : columns)
        EXPECT_TRUE(c);

    // Alpha over the 3 s life: in over the first 10 %, out over the last 40 %.
    const struct {
        float lifeAfter;
        int alpha;
    } rows[] = {{2.9f, 85}, {2.7f, 255}, {1.2f, 255}, {0.3f, 64}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.lifeAfter);
        sSnowPTank->num_particles = 1;
        zParPTankSnowFlake& one = zParPTankSnowFlakes()[0];
        // The life is set to lifeAfter + 0.1 so that the 0.1 s update below lands exactly on
        // lifeAfter. The size is 0.2 and the column is 0.25, which is why the expected uv reads
        // 0.25 to 0.375.
        one = {{0, 0, 10}, 0.2f, {0, 0, 0}, r.lifeAfter + 0.1f, 0.25f};
        // Snow is written to pool blocks and drawn only by the pool render, so the test reads the
        // first block that was drawn.
        hostRpPTankClearDrawLog();
        zParPTankSnowUpdate(sSnowPTank, 0.1f);
        xPTankPoolRender();
        ASSERT_EQ(hostRpPTankDrawCount(), 1);
        RpAtomic* block = const_cast<RpAtomic*>(hostRpPTankDrawLog()[0].atomic);
        const ptanktest::particle p = read(block, 0);
        EXPECT_EQ(p.color.alpha, r.alpha);
        EXPECT_EQ(p.color.red, 255);
        EXPECT_EQ(p.size.x, 0.2f);
        EXPECT_EQ(p.uv[0].u, 0.25f);
        EXPECT_EQ(p.uv[0].v, 0.875f);
        EXPECT_EQ(p.uv[1].u, 0.375f);
        EXPECT_EQ(p.uv[1].v, 1.0f);
    }
}

// The flakes behind the camera are kept and aged (z = -10 - 100 x 0.01 = -11, life 3 - 0.01) but
// are not written to a block. The 100 in view need two blocks, because one holds 80.
TEST_F(zParPTankTest, SnowOutOfViewAgesUnwrittenAndBlocksHoldEighty) {
    // 100 flakes in view, 20 behind the camera.
    std::vector<xVec3> pos = many(120, {0, 0, 10}), vel = many(120, {0, 0, -100});
    for (int i = 100; i < 120; i++)
        pos[i] = {0, 0, -10};
    zParPTankSpawnSnow(pos.data(), vel.data(), 120);
    hostRpPTankClearDrawLog();
    zParPTankSnowUpdate(sSnowPTank, 0.01f);
    xPTankPoolRender();
    ASSERT_EQ(hostRpPTankDrawCount(), 2);
    EXPECT_EQ(hostRpPTankDrawLog()[0].count + hostRpPTankDrawLog()[1].count, 100);
    EXPECT_TRUE(hostRpPTankDrawLog()[0].count == 80 || hostRpPTankDrawLog()[1].count == 80);
    EXPECT_EQ(sSnowPTank->num_particles, 120u);
    const zParPTankSnowFlake& behind = zParPTankSnowFlakes()[110];
    EXPECT_NEAR(behind.pos.z, -11.0f, 1e-5f);
    EXPECT_NEAR(behind.life, 2.99f, 1e-6f);

    // Melted flakes leave the list.
    for (uint32_t i = 0; i < 120; i++)
        zParPTankSnowFlakes()[i].life = i < 30 ? 0.005f : 1.0f;
    zParPTankSnowUpdate(sSnowPTank, 0.01f);
    xPTankPoolRender();
    EXPECT_EQ(sSnowPTank->num_particles, 90u);
}

// The other client claims every pool block of this format by filling it and moving to the next
// block until none remain. That leaves the 7 flakes in view nowhere to go, so they are dropped,
// while the 3 out of view are kept.
TEST_F(zParPTankTest, SnowWithoutAPoolBlockDropsTheRest) {
    // Every block of the format taken by another client this frame.
    ptank_pool_client other(PGT_POS_COLOR_SIZE_UV2);
    while (true) {
        other.used = 65535;
        other.ptank = nullptr;
        if (!other.next())
            break;
    }
    std::vector<xVec3> pos = many(10, {0, 0, 10}), vel = many(10, {});
    pos[0] = pos[1] = pos[2] = {0, 0, -10}; // out of view: kept
    zParPTankSpawnSnow(pos.data(), vel.data(), 10);
    zParPTankSnowUpdate(sSnowPTank, 0.01f);
    EXPECT_EQ(sSnowPTank->num_particles, 3u);
    // The render releases the blocks that were claimed this frame.
    xPTankPoolRender();
}
