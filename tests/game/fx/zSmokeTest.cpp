// Smoke emitters (emission, On and Off, the shared systems per texture and their order,
// particles as drawn, texture frames, the wind) and splashes (the six systems a scene entry
// registers, and nothing else).
#include "game/fx/zSmoke.h"

#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/particle/xParticleBatch.h"
#include "core/particle/xPTankPool.h"
#include "game/assetPackTest.h"
#include "game/fx/zSplash.h"
#include "game/zGameTestUtil.h"
#include "host/gfx/hostRwRaster.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct smokeOpts {
    uint32_t flags = 1;
    uint16_t gridA = 1, gridB = 1;
    float rate = 10.0f;
    float life = 2.0f;
    std::optional<float> longest; // the longest lifetime, when not `life`
    float size = 1.0f, growth = 0.0f;
    uint8_t startAlpha = 255, endAlpha = 255;
};

std::vector<uint8_t> smokeAsset(const smokeOpts& o) {
    assetpack::bytes b;
    b.u32(0x534D4B01).u8(105).u8(0).u16(1);
    b.u32(xStrHash("effect:smoke_emitter")).u16(0).u16(0);
    b.u32(o.flags).u32(0);
    b.f32(0).f32(0).f32(5); // centre
    b.f32(0).f32(0).f32(0); // rotation
    b.f32(1).f32(1).f32(1); // size
    b.u32(0).u16(o.gridA).u16(o.gridB);
    b.f32(o.rate).f32(o.life).f32(o.longest.value_or(o.life));
    b.f32(o.size).f32(o.size).f32(1).f32(1).f32(o.growth);
    b.f32(0).f32(-1.5707964f).f32(0); // the direction's angles: pitched straight up
    b.f32(0).f32(0);                  // spread, wind
    b.u8(200).u8(100).u8(50).u8(o.startAlpha);
    b.u8(200).u8(100).u8(50).u8(o.endAlpha);
    return b.v;
}

class zSmokeTest : public ::testing::Test {
  protected:
    std::unique_ptr<zgametest::testScene> scene;
    std::unique_ptr<testCamera> cam;
    xCamScreen screen{};
    xCamScreen* saved = nullptr;
    std::vector<std::vector<uint8_t>> assets;

    void SetUp() override {
        ASSERT_TRUE(startKit());
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        xPTankPoolFreeEnable(true);
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        zSmokeSceneEnter();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{});
        cam = std::make_unique<testCamera>(64, 64);
        screen.camera = cam->camera;
        saved = gCameraScreen;
        gCameraScreen = &screen;
    }
    void TearDown() override {
        zSmokeSceneExit();
        zSplashSceneExit();
        gCameraScreen = saved;
        cam.reset();
        scene.reset();
        xPTankPoolSceneExit();
        xMemPopBase(-1);
    }
    zSmokeEmitter load(const smokeOpts& o) {
        assets.push_back(smokeAsset(o));
        zSmokeEmitter e{};
        e.base.kind = &zSmokeEmitterKind;
        zSmokeEmitter::load(e, xAssetView(assets.back().data(), uint32_t(assets.back().size())));
        return e;
    }
    static zSmokeParticle* records(int32_t system, int32_t emitted) {
        uint8_t* next = nullptr;
        if (xParticleBatchEmit(system, 1, &next) != 1)
            return nullptr;
        return reinterpret_cast<zSmokeParticle*>(next) - emitted;
    }
};

} // namespace

// Rate 10 at 1/60 s: the accumulator passes 1 on the sixth frame. Off forgets the fraction.
TEST_F(zSmokeTest, EmissionWaitsForAWholeParticleAndOffForgetsTheFraction) {
    zSmokeEmitter e = load({});
    ASSERT_GE(e.system, 0);
    int first = 0;
    for (int f = 1; f <= 6 && first == 0; f++) {
        e.update(1.0f / 60.0f);
        if (xParticleBatchParticleCount(e.system) > 0)
            first = f;
    }
    EXPECT_EQ(first, 6);
    EXPECT_EQ(xParticleBatchParticleCount(e.system), 1);

    for (int f = 0; f < 5; f++)
        e.update(1.0f / 60.0f);
    zSmokeEmitter::cb_dispatch(nullptr, &e.base, 39, nullptr, xParamWidget::none(), 0);
    e.update(1.0f); // off: nothing
    EXPECT_EQ(xParticleBatchParticleCount(e.system), 1);
    zSmokeEmitter::cb_dispatch(nullptr, &e.base, 38, nullptr, xParamWidget::none(), 0);
    for (int f = 0; f < 5; f++)
        e.update(1.0f / 60.0f);
    EXPECT_EQ(xParticleBatchParticleCount(e.system), 1) << "restarted from 0";
    e.update(1.0f / 60.0f);
    EXPECT_EQ(xParticleBatchParticleCount(e.system), 2);
    for (uint32_t ev : {1u, 2u, 10u, 40u})
        zSmokeEmitter::cb_dispatch(nullptr, &e.base, ev, nullptr, xParamWidget::none(), 0);
    EXPECT_EQ(e.flags & ZSMOKE_ON, 1u);
}

// Lifetimes come from the pack. A lifetime that is not a positive finite number gives
// particles that die at once: they never keep the arena's blocks, which dust, splashes, fire
// wisps and enemy puffs share, from a good emitter beside them.
TEST_F(zSmokeTest, ParticlesOfBadLifetimesDieAtOnceAndLeaveTheArenaToOthers) {
    const float inf = INFINITY, nan = NAN;
    struct row {
        float shortest, longest;
    } rows[] = {{0.0f, 0.0f},     {-1.0f, -1.0f}, {nan, nan},   {inf, inf},    {-inf, -inf},
                {1e-40f, 1e-40f}, {1.0f, 0.0f},   {0.0f, 1.0f}, {-1.0f, 2.0f}, {2.0f, nan}};
    smokeOpts good; // rate 10, 2 s: one particle every sixth frame
    // No camera: nothing is drawn, so none is dropped for want of a tank block; only age
    // ends a particle here.
    gCameraScreen = nullptr;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.shortest << " .. " << r.longest);
        xParticleBatchReset();
        smokeOpts o;
        o.rate = 600.0f; // the arena's 512 slots in under a second, were they kept
        o.life = r.shortest;
        o.longest = r.longest;
        zSmokeEmitter bad = load(o);
        zSmokeEmitter fine = load(good);
        ASSERT_EQ(bad.system, fine.system) << "one texture, one system";
        for (int frame = 0; frame < 120; frame++) {
            bad.update(1.0f / 60.0f);
            fine.update(1.0f / 60.0f);
            xParticleBatchPreRender(1.0f / 60.0f);
        }
        EXPECT_EQ(xParticleBatchParticleCount(fine.system), 20) << "only the good ones live";
        // Zero time on the next frame: the bad ones still go.
        bad.update(1.0f / 60.0f);
        xParticleBatchPreRender(0.0f);
        EXPECT_EQ(xParticleBatchParticleCount(fine.system), 20);
    }
}

// The first emitter of a texture decides the order of its system; a 33rd texture gets none.
TEST_F(zSmokeTest, TheFirstEmitterOfATextureSetsItsOrder) {
    smokeOpts late;
    smokeOpts early;
    early.flags = 3;
    zSmokeEmitter a = load(late);
    zSmokeEmitter b = load(early);
    ASSERT_GE(a.system, 0);
    EXPECT_EQ(a.system, b.system);
    EXPECT_EQ(zSmokeTypeCount(), 1);
    b.update(1.0f);
    xParticleBatchPreRender(1.0f / 60.0f);
    ASSERT_NE(xParticleBatchClientOf(a.system), nullptr);
    EXPECT_EQ(xParticleBatchClientOf(a.system)->sort_key2, 6u);
    EXPECT_EQ(xParticleBatchClientOf(a.system)->sort_key1, 0x484F424Fu);

    // The next scene starts from no types: its first emitter asks for the early order.
    xParticleBatchSceneEnter();
    zSmokeSceneEnter();
    zSmokeEmitter c = load(early);
    ASSERT_GE(c.system, 0);
    c.update(1.0f);
    xParticleBatchPreRender(1.0f / 60.0f);
    EXPECT_EQ(xParticleBatchClientOf(c.system)->sort_key2, 4u);

    xParticleBatchSceneEnter();
    zSmokeSceneEnter();
    std::vector<RwTexture*> textures;
    for (int i = 0; i < ZSMOKE_TYPES; i++) {
        textures.push_back(RwTextureCreate(nullptr));
        RwTextureSetName(textures.back(), ("smoke" + std::to_string(i)).c_str());
        EXPECT_GE(zSmokeTypeSystem(textures.back(), false), 0) << i;
    }
    EXPECT_EQ(zSmokeTypeCount(), ZSMOKE_TYPES);
    EXPECT_EQ(zSmokeTypeSystem(textures[7], true), zSmokeTypeSystem(textures[7], false));
    zSmokeEmitter past = load(late); // no texture: a 33rd kind of smoke
    EXPECT_EQ(past.system, -1);
    past.update(1.0f);
    EXPECT_EQ(zSmokeTypeCount(), ZSMOKE_TYPES);
    for (RwTexture* t : textures)
        RwTextureDestroy(t);
}

// Alpha 0 at birth, 255 from about 0.18 to 0.59, 0 at death; size 1 with growth 2 is drawn
// 3 just before death; the colour moves from start to end.
TEST_F(zSmokeTest, ParticlesFadeInAndOutAndGrow) {
    struct row {
        float age;
        int lo, hi;
    } rows[] = {{0.00001f, 0, 0},  {0.1f, 150, 230}, {0.18f, 255, 255}, {0.4f, 255, 255},
                {0.58f, 255, 255}, {0.7f, 150, 254}, {0.99999f, 0, 0}};
    for (const row& r : rows) {
        ptank_pool_client client(PGT_POS_COLOR_SIZE_UV2);
        zSmokeParticle p{};
        p.pos = {0, 0, 5};
        p.size = 1.0f;
        p.growth = 2.0f;
        p.inv_life = 1.0f;
        p.color[0] = 100;
        p.color[3] = 255;
        p.colorChange[0] = 100.0f;
        p.uv[2] = p.uv[3] = 1.0f;
        ASSERT_EQ(zSmokeUpdateParticles(reinterpret_cast<uint8_t*>(&p), 1, client, nullptr, r.age),
                  1);
        ASSERT_NE(client.color.data, nullptr);
        const RwRGBA c = *client.color.as<RwRGBA>();
        EXPECT_GE(c.alpha, r.lo) << r.age;
        EXPECT_LE(c.alpha, r.hi) << r.age;
        if (r.age > 0.9f) {
            EXPECT_NEAR(client.size.as<RwV2d>()->x, 3.0f, 1e-3f);
            EXPECT_EQ(c.red, 200);
        }
        client.flush();
    }
    // At the end of its life the particle goes.
    ptank_pool_client client(PGT_POS_COLOR_SIZE_UV2);
    zSmokeParticle p{};
    p.inv_life = 1.0f;
    EXPECT_EQ(zSmokeUpdateParticles(reinterpret_cast<uint8_t*>(&p), 1, client, nullptr, 1.0f), 0);
}

// Frames of a 2 × 2 grid are the texture's four quarters; a grid with a count of 0 is the
// whole texture.
TEST_F(zSmokeTest, TextureFramesAreTheGridsCells) {
    smokeOpts o;
    o.gridA = o.gridB = 2;
    o.rate = 15.0f;
    zSmokeEmitter e = load(o);
    std::set<std::vector<float>> cells;
    for (int round = 0; round < 4; round++) {
        xParticleBatchReset();
        e.update(1.0f);
        zSmokeParticle* ps = records(e.system, 15);
        ASSERT_NE(ps, nullptr);
        for (int i = 0; i < 15; i++)
            cells.insert({ps[i].uv[0], ps[i].uv[1], ps[i].uv[2], ps[i].uv[3]});
    }
    const std::set<std::vector<float>> quarters = {{0.0f, 0.0f, 0.5f, 0.5f},
                                                   {0.5f, 0.0f, 1.0f, 0.5f},
                                                   {0.0f, 0.5f, 0.5f, 1.0f},
                                                   {0.5f, 0.5f, 1.0f, 1.0f}};
    EXPECT_EQ(cells, quarters);

    for (uint16_t zeroA : {0, 3}) {
        xParticleBatchSceneEnter();
        zSmokeSceneEnter();
        smokeOpts z;
        z.gridA = zeroA;
        z.gridB = zeroA == 0 ? 2 : 0;
        z.rate = 5.0f;
        zSmokeEmitter ez = load(z);
        ez.update(1.0f);
        zSmokeParticle* zs = records(ez.system, 5);
        ASSERT_NE(zs, nullptr);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(zs[i].uv[0], 0.0f);
            EXPECT_EQ(zs[i].uv[1], 0.0f);
            EXPECT_EQ(zs[i].uv[2], 1.0f);
            EXPECT_EQ(zs[i].uv[3], 1.0f);
        }
    }
}

// Particles start inside the box, moving along the emitter's direction.
TEST_F(zSmokeTest, ParticlesStartInTheBoxAlongTheDirection) {
    smokeOpts o;
    o.rate = 15.0f;
    zSmokeEmitter e = load(o);
    e.update(1.0f);
    zSmokeParticle* ps = records(e.system, 15);
    ASSERT_NE(ps, nullptr);
    for (int i = 0; i < 15; i++) {
        EXPECT_GE(ps[i].pos.x, -0.5f);
        EXPECT_LT(ps[i].pos.x, 0.5f);
        EXPECT_GE(ps[i].pos.z, 4.5f);
        EXPECT_LT(ps[i].pos.z, 5.5f);
        EXPECT_NEAR(ps[i].vel.y, 1.0f, 1e-5f) << "pitch -π/2: straight up";
        EXPECT_EQ(ps[i].age, 0.0f);
        EXPECT_FLOAT_EQ(ps[i].inv_life, 0.5f);
    }
}

// The wind's phases turn at one cycle in 5 s, 20 s and 1 s and stay in [0, 2π); the change is
// M·dt·(cos P sin Y, −sin P, cos P cos Y).
TEST_F(zSmokeTest, TheWindFollowsItsThreePhases) {
    zSmokeUpdate(1.25f);
    float ph[3];
    zSmokeWindPhases(ph);
    EXPECT_NEAR(ph[0], 1.5707964f, 1e-5f);
    EXPECT_NEAR(ph[1], 0.39269909f, 1e-5f);
    EXPECT_NEAR(ph[2], 1.5707964f, 1e-4f) << "7.85 brought back into [0, 2π)";
    // M = 1, Y = π/4 · sin(π/8), P = π/12.
    const xVec3 w = zSmokeWindDelta();
    EXPECT_NEAR(w.x, 1.25f * 0.9659258f * 0.2960626f, 1e-4f);
    EXPECT_NEAR(w.y, -1.25f * 0.2588190f, 1e-4f);
    EXPECT_NEAR(w.z, 1.25f * 0.9659258f * 0.9551715f, 1e-4f);

    zSmokeSceneEnter();
    zSmokeUpdate(-1.25f);
    zSmokeWindPhases(ph);
    EXPECT_NEAR(ph[0], 4.712389f, 1e-4f) << "a negative phase comes back from above";
    zSmokeSceneEnter();
    zSmokeWindPhases(ph);
    EXPECT_EQ(ph[0], 0.0f);
    EXPECT_EQ(zSmokeWindDelta().x, 0.0f);
}

// A record shorter than the asset stays off; links that do not fit are not kept.
TEST_F(zSmokeTest, ShortRecordsAndLinksPastTheEndAreRefused) {
    std::vector<uint8_t> bytes = smokeAsset({});
    bytes.resize(100);
    zSmokeEmitter e{};
    e.base.kind = &zSmokeEmitterKind;
    zSmokeEmitter::load(e, xAssetView(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(e.asset, nullptr);
    EXPECT_EQ(e.system, -1);
    e.update(1.0f);
    zSmokeEmitter::cb_dispatch(nullptr, &e.base, 38, nullptr, xParamWidget::none(), 0);
    e.update(1.0f);
    EXPECT_EQ(zSmokeTypeCount(), 0);

    std::vector<uint8_t> linked = smokeAsset({});
    linked[5] = 2;
    linked.resize(linked.size() + 32);
    zSmokeEmitter l{};
    l.base.kind = &zSmokeEmitterKind;
    zSmokeEmitter::load(l, xAssetView(linked.data(), uint32_t(linked.size())));
    EXPECT_EQ(l.base.link, nullptr);
    EXPECT_EQ(l.base.linkCount, 0);
    linked[5] = 1;
    zSmokeEmitter::load(l, xAssetView(linked.data(), uint32_t(linked.size())));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(l.base.link), linked.data() + 128);
}

// A scene entry registers the six systems in order (mist, plume and drips position-colour-
// size, ring, streak and trail colour-matrix; 48-byte particles, 64 for the streak) and
// makes no emitter storage; update and render do nothing.
TEST_F(zSmokeTest, SplashesRegisterSixSystemsAndDoNothingElse) {
    xParticleBatchSceneEnter();
    zSplashSceneEnter();
    for (int i = 0; i < ZSPLASH_SYSTEMS; i++)
        EXPECT_EQ(zSplashSystemId(static_cast<zSplashSystem>(i)), i);
    EXPECT_FALSE(zSplashHasEmitterStorage());
    const int32_t perBlock[ZSPLASH_SYSTEMS] = {26, 26, 20, 26, 26, 26};
    for (int i = 0; i < ZSPLASH_SYSTEMS; i++) {
        uint8_t* at = nullptr;
        const int32_t n = xParticleBatchEmit(i, 100, &at);
        EXPECT_EQ(n, perBlock[i]) << i;
        // Particles with a long life ahead of them.
        const size_t size = i == ZSPLASH_STREAK ? sizeof(zSplashStreak) : sizeof(zSplashParticle48);
        std::memset(at, 0, size * static_cast<size_t>(n));
        for (int32_t k = 0; k < n; k++)
            reinterpret_cast<zSplashParticle48*>(at + size * static_cast<size_t>(k))->life = 10.0f;
    }
    zSplashUpdate(1.0f);
    zSplashRender();
    xParticleBatchPreRender(1.0f / 60.0f);
    for (int i = 0; i < ZSPLASH_SYSTEMS; i++)
        EXPECT_EQ(xParticleBatchParticleCount(i), perBlock[i]) << "all still live";
    const ptank_pool* mist = xParticleBatchClientOf(ZSPLASH_MIST);
    const ptank_pool* ring = xParticleBatchClientOf(ZSPLASH_RING);
    EXPECT_EQ(static_cast<const ptank_pool_client*>(mist)->type, PGT_POS_COLOR_SIZE);
    EXPECT_EQ(static_cast<const ptank_pool_client*>(ring)->type, PGT_COLOR_MAT);
    EXPECT_EQ(xParticleBatchClientOf(ZSPLASH_PLUME), mist);
    EXPECT_EQ(xParticleBatchClientOf(ZSPLASH_DRIPS), mist);
    EXPECT_EQ(xParticleBatchClientOf(ZSPLASH_STREAK), ring);
    EXPECT_EQ(xParticleBatchClientOf(ZSPLASH_TRAIL), ring);
    EXPECT_EQ(ring->dst_blend, 2u);

    // The next entry starts afresh.
    xParticleBatchSceneEnter();
    zSplashSceneEnter();
    EXPECT_EQ(zSplashSystemId(ZSPLASH_DRIPS), 5);
}

// Each system is registered with blend words 5 and 2 and no texture or flags: a description
// of its format with exactly those words joins its bucket; other words make a bucket apart.
TEST_F(zSmokeTest, EachSplashSystemIsRegisteredWithBlendWordsFiveAndTwo) {
    xParticleBatchSceneEnter();
    zSplashSceneEnter();
    const ptank_group_type format[ZSPLASH_SYSTEMS] = {PGT_POS_COLOR_SIZE, PGT_COLOR_MAT,
                                                      PGT_COLOR_MAT,      PGT_POS_COLOR_SIZE,
                                                      PGT_COLOR_MAT,      PGT_POS_COLOR_SIZE};
    auto probe = [](ptank_group_type f, uint32_t src, uint32_t dst) {
        xParticleBatchSystem d{};
        d.format = f;
        d.src_blend = src;
        d.dst_blend = dst;
        d.particle_size = 48;
        d.update = [](uint8_t*, int32_t count, ptank_pool&, void*, float) { return count; };
        return xParticleBatchAddSystem(d);
    };
    const struct {
        uint32_t src, dst;
        bool joins;
    } words[] = {{5, 2, true}, {4, 2, false}, {6, 2, false}, {5, 1, false}, {5, 3, false}};
    for (int i = 0; i < ZSPLASH_SYSTEMS; i++)
        for (const auto& w : words) {
            const int32_t p = probe(format[i], w.src, w.dst);
            ASSERT_GE(p, 0);
            const int32_t mine =
                xParticleBatchBucketOf(zSplashSystemId(static_cast<zSplashSystem>(i)));
            EXPECT_EQ(xParticleBatchBucketOf(p) == mine, w.joins)
                << "system " << i << " words " << w.src << ", " << w.dst;
        }
}

// Each frame a splash particle ages by the frame time and dies once its age reaches its life;
// a live one grows by its growth and fades from its colour's alpha, mist drifts on its
// velocity, plume particles and streaks fall (velocity lowered by the gravity each second),
// rings stay where they lie; the live ones are drawn in their systems' formats.
TEST_F(zSmokeTest, SplashParticlesAgeMoveAndDieByTheirKind) {
    xParticleBatchSceneEnter();
    zSplashSceneEnter();
    const struct {
        zSplashSystem system;
        xVec3 pos;  // after 0.1 s from (0, 0, 5) at (1, 2, 0)
        float velY; // after 0.1 s with gravity 10
        ptank_group_type format;
    } cases[] = {
        {ZSPLASH_MIST, {0.1f, 0.2f, 5.0f}, 2.0f, PGT_POS_COLOR_SIZE},
        {ZSPLASH_PLUME, {0.1f, 0.1f, 5.0f}, 1.0f, PGT_POS_COLOR_SIZE},
        {ZSPLASH_DRIPS, {0.1f, 0.1f, 5.0f}, 1.0f, PGT_POS_COLOR_SIZE},
        {ZSPLASH_RING, {0.0f, 0.0f, 5.0f}, 2.0f, PGT_COLOR_MAT},
        {ZSPLASH_TRAIL, {0.0f, 0.0f, 5.0f}, 2.0f, PGT_COLOR_MAT},
        {ZSPLASH_STREAK, {0.1f, 0.1f, 5.0f}, 1.0f, PGT_COLOR_MAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.system);
        xParticleBatchReset();
        const int32_t sys = zSplashSystemId(c.system);
        const size_t size =
            c.system == ZSPLASH_STREAK ? sizeof(zSplashStreak) : sizeof(zSplashParticle48);
        uint8_t* at = nullptr;
        ASSERT_EQ(xParticleBatchEmit(sys, 2, &at), 2);
        std::memset(at, 0, 2 * size);
        auto* dying = reinterpret_cast<zSplashParticle48*>(at);
        auto* living = reinterpret_cast<zSplashParticle48*>(at + size);
        dying->life = 1.0f;
        dying->age = 0.95f;
        dying->size = 1.0f;
        *living = {{0.0f, 0.0f, 5.0f},
                   {1.0f, 2.0f, 0.0f},
                   0.0f,
                   2.0f,
                   1.0f,
                   0.5f,
                   {255, 255, 255, 200},
                   10.0f};
        if (c.system == ZSPLASH_STREAK) {
            reinterpret_cast<zSplashStreak*>(at + size)->dir = {0.0f, 1.0f, 0.0f};
            reinterpret_cast<zSplashStreak*>(at + size)->length = 0.5f;
        }
        const uint32_t drawnBefore = xPTankPoolUsed(c.format);
        xParticleBatchPreRender(0.1f);
        ASSERT_EQ(xParticleBatchParticleCount(sys), 1) << "the old one died, the young one lives";
        ASSERT_EQ(xParticleBatchEmit(sys, 1, &at), 1);
        const zSplashParticle48& p = *reinterpret_cast<const zSplashParticle48*>(at - size);
        EXPECT_NEAR(p.age, 0.1f, 1e-6f);
        EXPECT_NEAR(p.size, 1.05f, 1e-6f);
        EXPECT_NEAR(p.pos.x, c.pos.x, 1e-5f);
        EXPECT_NEAR(p.pos.y, c.pos.y, 1e-5f);
        EXPECT_NEAR(p.pos.z, c.pos.z, 1e-5f);
        EXPECT_NEAR(p.vel.y, c.velY, 1e-5f);
        EXPECT_GT(xPTankPoolUsed(c.format), drawnBefore) << "not drawn";
        xPTankPoolRender();
    }
}
