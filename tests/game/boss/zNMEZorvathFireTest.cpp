// Zorvath's fire: the particle keys, the four motion kinds, the pool's limits and drawing, the
// hose's emission, the aim of the fire animation, the lightning's beam, feelers and rings and
// their hit test, and the burn marks' smoke.
#include "game/boss/zNMEZorvathFire.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/fx/xDecal.h"
#include "core/model/xModel.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "game/entity/zLightning.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRpPTank.h"
#include "host/gfx/hostRpSkin.h"
#include "host/gfx/hostRwMatrix.h"
#include "host/os/hostOS.h"
#include "../assetPackTest.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 64.0f; // exact in binary, so lightning times add up exactly

void expectVec(const xVec3& a, const xVec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
float dist(const xVec3& a, const xVec3& b) {
    const xVec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

struct zorvFireTest : ::testing::Test {
    std::unique_ptr<zNMEZorvathFire> fire{new zNMEZorvathFire()};
    zZorvathFireTuning tuning;
    zZorvathFireFrame frame;
    xVec3 tagNow[13] = {}, tagPrev[13] = {};
    int32_t contacts = 0;
    uint32_t inFlight = 0;

    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        xrand_RandomInit();
        zLightningInit();
        zZorvathParArrayInit(*fire, nullptr);
        zZorvathFireReset(*fire);
        // A horizontal stream along +z at height 0.6: the foot below the nozzle's line, the
        // head's two sides off its axis.
        tagNow[0] = {0.0f, 0.6f, 4.0f};
        tagNow[1] = {0.0f, 0.6f, 2.0f};
        tagNow[2] = {-0.4f, 0.8f, 3.8f};
        tagNow[3] = {0.4f, 0.8f, 3.8f};
        for (int i = 0; i < 13; i++)
            tagPrev[i] = tagNow[i];
        frame.state = 2;
        frame.fire_loop = true;
        frame.tag_now = tagNow;
        frame.tag_prev = tagPrev;
        frame.fire_target = {0.0f, 0.6f, 14.0f};
        frame.model = g_I3;
        frame.nozzle_model = tagNow[0];
        frame.player_centre = {0.0f, 50.0f, 0.0f}; // far from everything
        frame.fire_contacts = &contacts;
        frame.fire_in_flight = &inFlight;
        frame.tuning = &tuning;
        frame.stage_fire = &zZorvathStageFireDefault[0];
        zZorvathFireBegin(*fire);
        zZorvathFireBind(fire.get(), &frame);
    }
    void TearDown() override {
        zZorvathFireBind(nullptr, nullptr);
        sLightning = nullptr;
        xMemPopBase(-1);
    }

    void stage(uint32_t s) {
        frame.stage = s;
        frame.stage_fire = &zZorvathStageFireDefault[s];
    }
    void step(float dt, zZorvathFireSounds* sounds = nullptr) {
        zZorvathFireFXUpdate(*fire, frame, dt, sounds);
    }
    zZorvathParticle& add(int type, const xVec3& pos, const xVec3& vel) {
        zZorvathParticle* p = zZorvathParAppend(*fire, type);
        EXPECT_NE(p, nullptr);
        p->pos = pos;
        p->vel = vel;
        return *p;
    }
    int countKind(uint8_t kind) const {
        int n = 0;
        for (int i = 0; i < fire->particle_count; i++)
            n += fire->particles[i].kind == kind;
        return n;
    }
};

// ---- Keys ----------------------------------------------------------------------------------

TEST_F(zorvFireTest, KeysStartTheirCurvesAndCellsLoseTwoPixels) {
    ASSERT_EQ(fire->tex_curve_count, 3);
    ASSERT_EQ(fire->col_curve_count, 3);
    ASSERT_EQ(fire->size_curve_count, 3);
    const int tex[3] = {0, 1, 2}, col[3] = {0, 2, 4}, size[3] = {0, 3, 6};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(fire->tex_curves[i], tex[i]);
        EXPECT_EQ(fire->col_curves[i], col[i]);
        EXPECT_EQ(fire->size_curves[i], size[i]);
    }
    // Without a texture the cells are empty.
    for (const zZorvathTexKey& k : fire->tex_keys) {
        EXPECT_EQ(k.uA, 0.0f);
        EXPECT_EQ(k.extent, 0.0f);
    }
    // The smoke's colour fades from black to grey by 0.8, then out; its size grows 0.15 to 0.3.
    const zZorvathColKey& c = fire->col_keys[4];
    EXPECT_FLOAT_EQ(c.start, 0.0f);
    EXPECT_FLOAT_EQ(c.end, 0.8f);
    EXPECT_FLOAT_EQ(c.inv_span, 1.25f);
    EXPECT_FLOAT_EQ(fire->col_keys[6].inv_span, 0.0f);
    EXPECT_FLOAT_EQ(fire->size_keys[6].slope, 0.15f);
    EXPECT_FLOAT_EQ(fire->size_keys[0].slope, (0.8f - 0.05f) / 0.03f);

    ASSERT_TRUE(qv27test::startKit());
    struct row {
        int width;
        float uA1, vA, extent;
    };
    const row rows[] = {
        {256, 66.0f / 256.0f, 2.0f / 256.0f, 60.0f / 256.0f},
        {192, 66.0f / 192.0f, 2.0f / 192.0f, 60.0f / 192.0f},
    };
    for (const row& r : rows) {
        RwTexture* t = RwTextureCreate(RwRasterCreate(r.width, 64, 0, rwRASTERTYPETEXTURE));
        ASSERT_NE(t, nullptr);
        zZorvathParArrayInit(*fire, t);
        EXPECT_FLOAT_EQ(fire->tex_keys[1].uA, r.uA1) << r.width;
        EXPECT_FLOAT_EQ(fire->tex_keys[1].vA, r.vA) << r.width;
        EXPECT_FLOAT_EQ(fire->tex_keys[2].extent, r.extent) << r.width;
        EXPECT_EQ(fire->tex_curve_count, 3);
        RwTextureDestroy(t);
    }
}

// A particle texture is found by id only as a texture: an asset of another kind under the id
// leaves the particles without one, and their texture keys empty.
class zorvFireTextureTest : public assetpack::fixture {};

TEST_F(zorvFireTextureTest, AnotherKindOfAssetUnderTheIdIsNoTexture) {
    const PKRAssetType types[] = {assetpack::typeRow("TEXT"), PKRAssetType{}};
    load({assetpack::asset("ZORV_PARTICLES", "TEXT", {1, 2, 3, 4, 5, 6, 7, 8})}, types);
    const uint32_t id = xStrHash("ZORV_PARTICLES");
    ASSERT_NE(xSTFindAsset(id, nullptr), nullptr);
    EXPECT_EQ(zZorvathTextureById(id), nullptr);
    std::unique_ptr<zNMEZorvathFire> fire(new zNMEZorvathFire());
    zZorvathParArrayInit(*fire, zZorvathTextureById(id));
    for (const zZorvathTexKey& k : fire->tex_keys) {
        EXPECT_EQ(k.uA, 0.0f);
        EXPECT_EQ(k.vA, 0.0f);
        EXPECT_EQ(k.extent, 0.0f);
    }
}

// ---- Motion --------------------------------------------------------------------------------

// A stream particle that dips below the floor splashes where it stood: up at 5, sideways at
// most 1.5, five times faster ageing, the splash cell; one that stays above flies on.
TEST_F(zorvFireTest, StreamParticleBelowTheFloorSplashesWhereItStood) {
    struct row {
        float y;
        bool splashes;
    };
    for (const row r : {row{0.29f, true}, row{0.31f, false}}) {
        fire->particle_count = 0;
        fire->hose_impact_time = -1.0f;
        zZorvathParticle& p = add(0, {1.0f, r.y, 5.0f}, {0.0f, -2.0f, 25.0f});
        p.stream.start_vel = p.vel;
        p.stream.straight_vel = p.vel;
        p.stream.blend_rate = 10.0f;
        zZorvathParUpdate(*fire, frame, 0.01f, false);
        ASSERT_EQ(fire->particle_count, 1);
        const zZorvathParticle& q = fire->particles[0];
        if (!r.splashes) {
            EXPECT_EQ(q.kind, ZORV_PAR_STREAM);
            EXPECT_EQ(fire->hose_impact_time, -1.0f);
            EXPECT_EQ(inFlight, 1u);
            continue;
        }
        EXPECT_EQ(q.kind, ZORV_PAR_SPLASH);
        expectVec(q.pos, {1.0f, r.y, 5.0f}, 0.0f);
        EXPECT_EQ(q.vel.y, 5.0f);
        EXPECT_LE(std::fabs(q.vel.x), 1.5f);
        EXPECT_LE(std::fabs(q.vel.z), 1.5f);
        EXPECT_FLOAT_EQ(q.age_rate, 5.0f / 2.5f);
        EXPECT_EQ(q.tex_key, 2);
        EXPECT_EQ(fire->hose_impact_time, 0.0f);
        expectVec(fire->hose_impact_pos, {1.0f, r.y, 5.0f}, 0.0f);
    }
}

// A swirl whose drawn point dips below the floor falls from there (up at 5, sideways a fifth,
// twice the ageing, gravity 20), and a falling particle bounces off the floor without loss.
TEST_F(zorvFireTest, SwirlBelowTheFloorFallsAndBouncesWithoutLoss) {
    zZorvathParticle& p = add(1, {0.0f, 0.6f, 5.0f}, {1.0f, 0.0f, 25.0f});
    p.swirl.side[0] = 4096; // side +x, up +y
    p.swirl.up[1] = 4096;
    p.swirl.dir[0] = 0.0f;
    p.swirl.dir[1] = -1.0f;
    p.swirl.radius = 0.5f / 4096.0f;
    p.swirl.turn = 0.0f;
    zZorvathParUpdate(*fire, frame, 0.01f, false);
    const zZorvathParticle& q = fire->particles[0];
    EXPECT_EQ(q.kind, ZORV_PAR_FALLING);
    // Drawn 0.51 below its path: the radius grew by 1 a second before the step.
    expectVec(q.pos, {0.0f, 0.6f - 0.51f, 5.0f}, 1e-3f);
    expectVec(q.vel, {0.2f, 5.0f, 5.0f});
    EXPECT_FLOAT_EQ(q.age_rate, 2.0f / 2.5f);
    EXPECT_EQ(q.fall.gravity, 20.0f);
    EXPECT_FLOAT_EQ(q.fall.floor, 0.3f);

    // Below the floor and falling at 3: after 0.1 s it rises at 3 + 2.
    fire->particles[0].pos = {0.0f, 0.2f, 5.0f};
    fire->particles[0].vel = {0.0f, -3.0f, 0.0f};
    zZorvathParUpdate(*fire, frame, 0.1f, false);
    EXPECT_FLOAT_EQ(fire->particles[0].vel.y, 5.0f);
}

// A particle that reaches age 1 is removed by moving the last one into its place; a particle
// emitted old enough dies in its own newest-only step.
TEST_F(zorvFireTest, ParticlesDieAtAgeOneAndTheLastTakesTheirPlace) {
    zZorvathParticle& a = add(2, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    a.age = 0.99f;
    add(2, {7.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    zZorvathParUpdate(*fire, frame, 0.1f, false);
    ASSERT_EQ(fire->particle_count, 1);
    EXPECT_EQ(fire->particles[0].pos.x, 7.0f);

    add(2, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    zZorvathParUpdate(*fire, frame, 0.75f, true);
    EXPECT_EQ(fire->particle_count, 1);
}

// A stream particle within 0.55 of the player's centre counts one contact, in either kind of
// update.
TEST_F(zorvFireTest, StreamParticleNearThePlayerCountsAContact) {
    frame.player_centre = {0.0f, 1.0f, 5.0f};
    struct row {
        float dx;
        bool newest;
        int contacts;
    };
    const row rows[] = {{0.5f, false, 1}, {0.5f, true, 1}, {0.6f, false, 0}};
    for (const row& r : rows) {
        fire->particle_count = 0;
        contacts = 0;
        zZorvathParticle& p = add(0, {r.dx, 1.0f, 5.0f}, {0.0f, 0.0f, 1.0f});
        p.stream.straight_vel = p.stream.start_vel = p.vel;
        zZorvathParUpdate(*fire, frame, 0.001f, r.newest);
        EXPECT_EQ(contacts, r.contacts) << r.dx << " " << r.newest;
    }
}

// ---- The hose ------------------------------------------------------------------------------

// Stream 200 a second and two swirls 150 each: nothing on the first fire-loop frame (one
// nozzle sample) nor in a frame under 1e-5 s; a long frame emits at most dt x rate + 1; an
// anchor on the stream's axis makes no swirl.
TEST_F(zorvFireTest, HoseEmitsByRateOnlyFromItsSecondSample) {
    struct row {
        const char* what;
        std::vector<float> dts;
        bool anchorsOnAxis;
        int streamMin, streamMax, swirls;
    };
    const row rows[] = {
        {"first frame", {1.0f / 60.0f}, false, 0, 0, 0},
        {"second frame", {1.0f / 60.0f, 1.0f / 60.0f}, false, 3, 3, 4},
        {"tiny second frame", {1.0f / 60.0f, 1e-6f}, false, 0, 0, 0},
        {"long frame", {1.0f / 60.0f, 1.0f}, true, 199, 201, 0},
        {"a second of frames", std::vector<float>(61, 1.0f / 60.0f), false, 199, 201, 300},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        zZorvathFireReset(*fire);
        zZorvathFireBegin(*fire);
        tagNow[2] = tagPrev[2] =
            r.anchorsOnAxis ? xVec3{0.0f, 0.6f, 3.8f} : xVec3{-0.4f, 0.8f, 3.8f};
        tagNow[3] = tagPrev[3] =
            r.anchorsOnAxis ? xVec3{0.0f, 0.6f, 3.9f} : xVec3{0.4f, 0.8f, 3.8f};
        for (float dt : r.dts)
            step(dt);
        const int swirls = countKind(ZORV_PAR_SWIRL) + countKind(ZORV_PAR_FALLING);
        const int stream = fire->particle_count - swirls;
        EXPECT_GE(stream, r.streamMin);
        EXPECT_LE(stream, r.streamMax);
        if (r.what == std::string("a second of frames"))
            EXPECT_NEAR(swirls, r.swirls, 2);
        else
            EXPECT_EQ(swirls, r.swirls);
    }
}

// The stream leaves at 25 along the fire's direction with a sideways push of 2 x 0.2 / 0.25
// that has faded out 0.25 s later; the first particle starts the hose's sound.
TEST_F(zorvFireTest, StreamSpreadSettlesInAQuarterSecond) {
    zZorvathFireSounds sounds;
    step(kDt);
    step(kDt, &sounds);
    EXPECT_EQ(sounds.start, uint32_t(ZORV_FIRE_SND_HOSE));
    EXPECT_EQ(fire->hose_started, 1);
    ASSERT_GT(fire->particle_count, 0);
    const zZorvathParticle& p = fire->particles[0];
    ASSERT_EQ(p.kind, ZORV_PAR_STREAM);
    expectVec(p.stream.straight_vel, {0.0f, 0.0f, 25.0f});
    EXPECT_NEAR(dist(p.stream.start_vel, p.stream.straight_vel), 1.6f, 1e-4f);
    EXPECT_NEAR(p.stream.start_vel.z, 25.0f, 1e-4f); // the push is across the stream

    zZorvathParticle q = p;
    fire->particle_count = 1;
    fire->particles[0] = q;
    zZorvathParUpdate(*fire, frame, 0.26f - q.age * 2.5f, false);
    expectVec(fire->particles[0].vel, {0.0f, 0.0f, 25.0f}, 0.0f);

    // No second start in the same attack.
    zZorvathFireSounds later;
    step(kDt, &later);
    EXPECT_EQ(later.start, 0u);
}

// A full pool stops every emitter and overwrites nothing.
TEST_F(zorvFireTest, FullPoolStopsEmission) {
    for (int i = 0; i < ZORV_PAR_MAX; i++)
        add(2, {static_cast<float>(i), 100.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    ASSERT_EQ(zZorvathParAppend(*fire, 0), nullptr);
    for (int k = 0; k < 5; k++)
        step(kDt);
    ASSERT_EQ(fire->particle_count, ZORV_PAR_MAX);
    for (int i = 0; i < ZORV_PAR_MAX; i++)
        ASSERT_EQ(fire->particles[i].pos.x, static_cast<float>(i));
    EXPECT_EQ(countKind(ZORV_PAR_STREAM), 0);
}

// ---- Drawing -------------------------------------------------------------------------------

struct zorvFireDrawTest : zorvFireTest {
    std::unique_ptr<qv27test::testCamera> cam;
    void SetUp() override {
        zorvFireTest::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        xPTankPoolSceneEnter();
        cam.reset(new qv27test::testCamera(64, 64)); // at the origin, looking along +z
        frame.camera = cam->camera;
    }
    void TearDown() override {
        cam.reset();
        xPTankPoolSceneExit();
        zorvFireTest::TearDown();
    }
    std::vector<float> blockDepths(RpAtomic* block) {
        RpPTankLockStruct l{};
        std::vector<float> z;
        if (block == nullptr ||
            !RpPTankAtomicLock(block, &l, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD))
            return z;
        const int n = RpPTankAtomicGetActiveParticlesCount(block);
        for (int i = 0; i < n; i++)
            z.push_back(reinterpret_cast<const RwV3d*>(l.data + i * l.stride)->z);
        RpPTankAtomicUnlock(block);
        return z;
    }
};

// Particles in view are drawn far to near, 80 a block; one behind the camera is culled but
// lives on; with the scope view on nothing is culled.
TEST_F(zorvFireDrawTest, DrawsBackToFrontEightyABlock) {
    for (int i = 0; i < 100; i++)
        add(2, {0.0f, 0.0f, 5.0f + 0.3f * static_cast<float>((i * 37) % 100)}, {0.0f, 0.0f, 0.0f});
    add(2, {0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 0.0f});
    zZorvathParUpdate(*fire, frame, 0.0f, false);
    EXPECT_EQ(fire->particle_count, 101);
    EXPECT_EQ(fire->drawn, 100);
    EXPECT_EQ(fire->blocks, 2);
    const std::vector<float> z = blockDepths(fire->first_block);
    ASSERT_EQ(z.size(), 80u);
    for (size_t i = 1; i < z.size(); i++)
        EXPECT_GE(z[i - 1], z[i]) << i;
    EXPECT_NEAR(z[0], 5.0f + 0.3f * 99.0f, 0.01f);

    frame.state = 0x1001;
    zZorvathParUpdate(*fire, frame, 0.0f, false);
    EXPECT_EQ(fire->drawn, 101);
}

// Without scratch for the draw list the particles still move; only the drawing is skipped.
TEST_F(zorvFireDrawTest, NoScratchSkipsOnlyTheDrawing) {
    add(2, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f});
    void* hog = xMemScratchPush(16 * 1024 - 64, 4);
    ASSERT_NE(hog, nullptr);
    zZorvathParUpdate(*fire, frame, 0.5f, false);
    xMemScratchPop(hog);
    EXPECT_EQ(fire->drawn, 0);
    EXPECT_EQ(fire->particles[0].pos.z, 5.5f);
    zZorvathParUpdate(*fire, frame, 0.1f, false);
    EXPECT_EQ(fire->drawn, 1);
}

// ---- Aim -----------------------------------------------------------------------------------

// Seventeen rays from (0, 4, 0) land on the floor 2 + k units ahead.
struct zorvPitchTest : ::testing::Test {
    xVec3 samples[17], dirs[17];
    void SetUp() override {
        for (int k = 0; k < 17; k++) {
            samples[k] = {0.0f, 4.0f, 0.0f};
            const float s = 0.5f + 0.25f * static_cast<float>(k);
            const float l = std::sqrt(1.0f + s * s);
            dirs[k] = {0.0f, -1.0f / l, s / l};
        }
    }
};

TEST_F(zorvPitchTest, BracketingSamplesInterpolateElseTheClosestIsTaken) {
    struct row {
        xVec3 target;
        float time;
        xVec3 aim;
    };
    const row rows[] = {
        {{0.0f, 0.0f, 7.5f}, 5.5f / 16.0f, {0.0f, 0.0f, 7.5f}}, // between 7 and 8
        {{3.0f, 0.0f, 4.0f}, 3.0f / 16.0f, {3.0f, 0.0f, 4.0f}}, // 5 away, turned onto it
        {{0.0f, 0.0f, 30.0f}, 1.0f, {0.0f, 0.0f, 18.0f}},       // beyond the last
        {{0.0f, 0.0f, 1.0f}, 0.0f, {0.0f, 0.0f, 2.0f}},         // nearer than the first
    };
    for (const row& r : rows) {
        float t = -5.0f;
        xVec3 aim = {};
        ASSERT_TRUE(zZorvathFirePitch(g_I3, samples, dirs, r.target, &t, &aim));
        EXPECT_NEAR(t, r.time, 1e-4f) << r.target.z;
        expectVec(aim, r.aim, 2e-3f);
    }
}

TEST_F(zorvPitchTest, NoDownwardSampleKeepsTheLastTimeAndAim) {
    for (xVec3& d : dirs)
        d.y = -d.y;
    float t = 0.25f;
    xVec3 aim = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(zZorvathFirePitch(g_I3, samples, dirs, {0.0f, 0.0f, 7.0f}, &t, &aim));
    EXPECT_EQ(t, 0.25f);
    expectVec(aim, {1.0f, 2.0f, 3.0f}, 0.0f);
}

// ---- Lightning -----------------------------------------------------------------------------

// The beam reaches the target in 0.5 s (5 % of the way at first).
TEST_F(zorvFireTest, BeamGrowsToTheTargetInHalfASecond) {
    stage(1);
    zZorvathFireSounds sounds;
    step(kDt, &sounds);
    EXPECT_EQ(sounds.start, uint32_t(ZORV_FIRE_SND_LIGHTNING));
    ASSERT_NE(fire->beam_bolt, nullptr);
    const xVec3 n = tagNow[0], t = frame.fire_target;
    expectVec(fire->beam_tip, n + (t - n) * 0.05f);
    expectVec(fire->beam_bolt->start, fire->beam_tip);
    expectVec(fire->beam_bolt->end, n);
    for (int k = 0; k < 16; k++)
        step(kDt); // 0.25 s
    expectVec(fire->beam_tip, n + (t - n) * 0.5f);
    for (int k = 0; k < 20; k++)
        step(kDt);
    expectVec(fire->beam_tip, t);
    EXPECT_EQ(countKind(ZORV_PAR_STREAM), 0); // no hose in the lightning stages
}

// Feelers: 3 across 20 spinning 60 a second in stage 1, 5 across 2 spinning 180 in stage 2;
// they appear after 0.4 s at 5 % and are full size from 0.8 s.
TEST_F(zorvFireTest, FeelersSpreadAndSpinAboutTheTarget) {
    struct row {
        uint32_t stage;
        int count;
        float radius, spin;
    };
    for (const row r : {row{1, 3, 20.0f, 60.0f}, row{2, 5, 2.0f, 180.0f}}) {
        SCOPED_TRACE(r.stage);
        zZorvathFireKillBolts(*fire);
        zZorvathFireBegin(*fire);
        stage(r.stage);
        int k = 0;
        for (; fire->bolt_time <= 0.4f; k++) {
            EXPECT_EQ(fire->feelers[0], nullptr);
            step(kDt);
        }
        for (int i = 0; i < r.count; i++) {
            ASSERT_NE(fire->feelers[i], nullptr) << i;
            EXPECT_NEAR(dist(fire->feelers[i]->start, fire->feelers[i]->end),
                        0.05f * 2.0f * r.radius, 1e-3f);
        }
        EXPECT_EQ(fire->feelers[r.count], nullptr);
        while (fire->bolt_time < 0.8f)
            step(kDt);
        for (int i = 0; i < r.count; i++) {
            EXPECT_NEAR(dist(fire->feelers[i]->start, fire->feelers[i]->end), 2.0f * r.radius,
                        1e-3f);
            expectVec((fire->feelers[i]->start + fire->feelers[i]->end) * 0.5f, frame.fire_target,
                      1e-3f);
        }
        // Turning: a quarter second turns every feeler by a quarter of its rate.
        const xVec3 before = fire->feelers[0]->start - frame.fire_target;
        for (int j = 0; j < 16; j++)
            step(kDt);
        const xVec3 after = fire->feelers[0]->start - frame.fire_target;
        const float c = (before.x * after.x + before.z * after.z) / (r.radius * r.radius);
        EXPECT_NEAR(std::acos(std::fmin(c, 1.0f)) * 180.0f / xPI, r.spin * 0.25f, 0.2f);
    }
}

// Rings leave at 0.6 + i x interval, at most one a frame and never more than the stage's
// count; each arrives 1/3 s after its launch and then widens 6 a second up to 20.
TEST_F(zorvFireTest, RingsLaunchArriveAndWiden) {
    struct row {
        uint32_t stage;
        int count;
        float interval;
    };
    for (const row r : {row{1, 6, 1.75f}, row{2, 10, 1.2f}}) {
        SCOPED_TRACE(r.stage);
        zZorvathFireKillBolts(*fire);
        zZorvathFireBegin(*fire);
        stage(r.stage);
        while (fire->bolt_time < 20.0f) {
            const int before = fire->rings_launched;
            step(kDt);
            ASSERT_LE(fire->rings_launched - before, 1);
        }
        ASSERT_EQ(fire->rings_launched, r.count);
        for (int i = 0; i < r.count; i++) {
            const float due = 0.6f + static_cast<float>(i) * r.interval;
            EXPECT_GE(fire->rings[i].launch_time, due - 1e-4f) << i;
            EXPECT_LT(fire->rings[i].launch_time, due + kDt) << i;
        }
    }
    // One long frame launches one ring only.
    zZorvathFireKillBolts(*fire);
    zZorvathFireBegin(*fire);
    stage(1);
    step(kDt);
    step(10.0f);
    EXPECT_EQ(fire->rings_launched, 1);

    // The flight and the widening.
    zZorvathFireKillBolts(*fire);
    zZorvathFireBegin(*fire);
    while (fire->rings_launched == 0)
        step(kDt);
    const float launched = fire->rings[0].launch_time;
    expectVec(fire->rings[0].placement.pos, tagNow[0]);
    EXPECT_EQ(fire->rings[0].radius, 0.5f);
    while (fire->bolt_time < launched + 1.0f / 3.0f - 1e-3f) {
        EXPECT_EQ(fire->rings[0].radius, 0.5f);
        step(kDt);
    }
    step(kDt);
    expectVec(fire->rings[0].placement.pos, frame.fire_target);
    for (int k = 0; k < 64; k++)
        step(kDt);
    EXPECT_NEAR(fire->rings[0].radius, 0.5f + 6.0f * (fire->bolt_time - launched - 1.0f / 3.0f),
                6.0f * kDt);
    ASSERT_NE(fire->rings[0].bolt, nullptr);
    EXPECT_NEAR(fire->rings[0].bolt->end.x, x2PI * fire->rings[0].radius, 1e-3f);
    for (int k = 0; k < 64 * 4; k++)
        step(kDt);
    EXPECT_EQ(fire->rings[0].radius, 20.0f);
}

// Leaving the fire state ends every bolt; a bolt the service refuses is dropped and asked for
// again later.
TEST_F(zorvFireTest, BoltsDieWithTheFireAndARefusedBoltIsDropped) {
    stage(2);
    while (fire->rings_launched < 2)
        step(kDt);
    std::vector<zLightning*> held = {fire->beam_bolt, fire->rings[0].bolt, fire->rings[1].bolt};
    for (int i = 0; i < 5; i++)
        held.push_back(fire->feelers[i]);
    for (zLightning* b : held) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->flags & ZLIGHTNING_IN_USE);
    }
    frame.state = 1;
    step(kDt);
    for (zLightning* b : held)
        EXPECT_FALSE(b->flags & ZLIGHTNING_IN_USE);
    EXPECT_EQ(fire->beam_bolt, nullptr);
    EXPECT_EQ(fire->rings[0].bolt, nullptr);
    EXPECT_EQ(fire->feelers[0], nullptr);

    // A full service.
    std::vector<zLightning*> others;
    const xVec3 a = {0, 0, 0}, b = {1, 0, 0};
    for (int i = 0; i < ZLIGHTNING_POOL_SIZE; i++) {
        _tagLightningAdd add = {};
        add.start = &a;
        add.end = &b;
        add.flags = ZLIGHTNING_NO_TIME_LIMIT;
        add.sound = -1;
        others.push_back(zLightningAdd(&add));
    }
    frame.state = 2;
    zZorvathFireBegin(*fire);
    for (int k = 0; k < 64; k++)
        step(kDt);
    EXPECT_EQ(fire->beam_bolt, nullptr);
    EXPECT_EQ(fire->feelers[0], nullptr);
    EXPECT_EQ(fire->rings[0].bolt, nullptr);
    for (zLightning* o : others)
        EXPECT_EQ(o->renderCB, nullptr);
    zLightningKill(others[0]);
    step(kDt);
    EXPECT_EQ(fire->beam_bolt, others[0]);
}

// A ring's bolt that has run out while the boss still holds it is never moved or killed
// through its slot, which another bolt may have taken.
TEST_F(zorvFireTest, ExpiredRingBoltIsNeverTouchedThroughItsSlot) {
    stage(1);
    while (fire->rings_launched == 0)
        step(kDt);
    zLightning* ring = fire->rings[0].bolt;
    ASSERT_NE(ring, nullptr);
    zLightningUpdate(6.5f); // past the ring's life of 6 s
    ASSERT_FALSE(ring->flags & ZLIGHTNING_IN_USE);
    const xVec3 a = {5, 5, 5}, b = {6, 5, 5};
    _tagLightningAdd add = {};
    add.start = &a;
    add.end = &b;
    add.flags = ZLIGHTNING_NO_TIME_LIMIT;
    add.sound = -1;
    zLightning* stranger = zLightningAdd(&add);
    ASSERT_EQ(stranger, ring); // the slot is taken again
    step(kDt);
    expectVec(stranger->start, a, 0.0f);
    expectVec(stranger->end, b, 0.0f);
    EXPECT_EQ(fire->rings[0].bolt, nullptr);
    frame.state = 1;
    step(kDt);
    EXPECT_TRUE(stranger->flags & ZLIGHTNING_IN_USE);
}

// The hit test along a strip's centre line, and the delays before each bolt can hurt; only
// the core pass counts, once a pass.
TEST_F(zorvFireTest, BoltStripHitsWithinItsRadiusAfterItsDelay) {
    // Three pairs about the line from (0, 0, 0) to (10, 0, 0).
    RwIm3DVertex strip[6] = {};
    for (int i = 0; i < 3; i++) {
        strip[2 * i].objVertex = {5.0f * i, 0.1f, 0.0f};
        strip[2 * i + 1].objVertex = {5.0f * i, -0.1f, 0.0f};
    }
    struct row {
        xVec3 c;
        bool hit;
    };
    const row rows[] = {{{5.0f, 0.3f, 0.0f}, true},
                        {{5.0f, 0.4f, 0.0f}, false},
                        {{-0.3f, 0.0f, 0.0f}, true},
                        {{10.36f, 0.0f, 0.0f}, false},
                        {{7.0f, 0.0f, 0.34f}, true}};
    for (const row& r : rows)
        EXPECT_EQ(zZorvathStripNear(strip, 6, r.c, 0.35f), r.hit) << r.c.x << " " << r.c.y;
    EXPECT_FALSE(zZorvathStripNear(strip, 1, {0.0f, 0.0f, 0.0f}, 0.35f));

    frame.player_centre = {5.0f, 0.0f, 0.0f};
    fire->rings[0].launch_time = 2.0f;
    zLightning bolt = {};
    bolt.renderContext = reinterpret_cast<uintptr_t>(&fire->rings[0]);
    bolt.length = 10.0f;
    struct cbRow {
        const char* what;
        zLightningRenderCB cb;
        float time;
        bool core;
        int contacts;
    };
    const cbRow cbs[] = {
        {"beam early", Zorvath::LightningBeamRenderCB, 0.55f, true, 0},
        {"beam", Zorvath::LightningBeamRenderCB, 0.65f, true, 1},
        {"beam glow", Zorvath::LightningBeamRenderCB, 0.65f, false, 0},
        {"feeler early", Zorvath::LightningFeelerRenderCB, 0.95f, true, 0},
        {"feeler", Zorvath::LightningFeelerRenderCB, 1.05f, true, 1},
        {"ring early", Zorvath::LightningRingRenderCB, 2.55f, true, 0},
        {"ring", Zorvath::LightningRingRenderCB, 2.65f, true, 1},
    };
    // The ring: a small circle about the player.
    fire->rings[0].placement = g_I3;
    fire->rings[0].placement.pos = {5.0f, 0.0f, 0.0f};
    fire->rings[0].radius = 0.1f;
    stage(1);
    frame.fire_target.y = 0.0f;
    for (const cbRow& r : cbs) {
        RwIm3DVertex v[6];
        std::copy(strip, strip + 6, v);
        contacts = 0;
        fire->bolt_time = r.time;
        r.cb(&bolt, r.core ? v : nullptr, r.core ? nullptr : v, 6);
        EXPECT_EQ(contacts, r.contacts) << r.what;
    }
}

// The ring's bend lays the straight bolt around its circle and closes it.
TEST(zorvRingBend, StraightBoltBecomesAClosedCircle) {
    const float radius = 3.0f, length = x2PI * radius;
    const int n = 26; // 12 steps
    RwIm3DVertex v[n] = {};
    for (int k = 0; k < n / 2; k++) {
        const float x = length * static_cast<float>(k) / 12.0f;
        v[2 * k].objVertex = {x, 0.0f, 0.1f};
        v[2 * k + 1].objVertex = {x, 0.0f, -0.1f};
    }
    xMat4x3 place = g_I3;
    place.pos = {1.0f, 2.0f, 3.0f};
    zZorvathRingBend(v, n, length, radius, place);
    for (int i = 0; i < n; i++) {
        const float dx = v[i].objVertex.x - 1.0f, dz = v[i].objVertex.z - 3.0f;
        const float r = std::sqrt(dx * dx + dz * dz);
        EXPECT_NEAR(r, i % 2 == 0 ? 3.1f : 2.9f, 1e-3f) << i;
        EXPECT_EQ(v[i].objVertex.y, 2.0f);
    }
    EXPECT_EQ(v[0].objVertex.x, v[n - 2].objVertex.x);
    EXPECT_EQ(v[1].objVertex.z, v[n - 1].objVertex.z);
    // The quarter way round lies a quarter turn on.
    EXPECT_NEAR(v[6].objVertex.x - 1.0f, 3.1f, 1e-3f);
    EXPECT_NEAR(v[6].objVertex.z - 3.0f, 0.0f, 1e-3f);
}

// ---- Sound loops --------------------------------------------------------------------------

// The hose fades in over 0.5 s to 0.75, follows the stream's head (pulled to 0.7 of the way
// from the arena's axis), and dies 0.5 s after the last floor strike, stopping once no stream
// particle flies.
TEST_F(zorvFireTest, HoseLoopFadesInFollowsTheStreamAndDiesAfterTheLastStrike) {
    frame.last_dt = 0.1f;
    fire->hose_sound_pos = {10.0f, 2.0f, 20.0f};
    fire->hose_sound_vel = {0.0f, 0.0f, 25.0f};
    fire->hose_impact_time = -1.0f;
    zZorvathLoopValues v = {0.25f, {}, 0.0f, 0.0f};
    EXPECT_TRUE(zZorvathSndHoseStep(*fire, frame, v));
    EXPECT_FLOAT_EQ(v.volume, 0.375f);
    expectVec(v.pos, {7.0f, 2.0f, 14.0f});
    expectVec(fire->hose_sound_pos, {10.0f, 2.0f, 22.5f});
    v.age = 1.0f;
    EXPECT_TRUE(zZorvathSndHoseStep(*fire, frame, v));
    EXPECT_FLOAT_EQ(v.volume, 0.75f);

    fire->hose_impact_pos = {-4.0f, 0.3f, 10.0f};
    struct row {
        float impact;
        uint32_t inFlight;
        bool plays;
        float volume;
    };
    const row rows[] = {{0.0f, 1, true, 0.75f},
                        {0.25f, 1, true, 0.375f},
                        {0.6f, 1, true, 0.0f},
                        {0.6f, 0, false, 0.0f}};
    for (const row& r : rows) {
        fire->hose_impact_time = r.impact;
        inFlight = r.inFlight;
        EXPECT_EQ(zZorvathSndHoseStep(*fire, frame, v), r.plays) << r.impact;
        EXPECT_NEAR(v.volume, r.volume, 1e-6f) << r.impact;
        expectVec(v.pos, {-2.8f, 0.3f, 7.0f});
        EXPECT_FLOAT_EQ(fire->hose_impact_time, r.impact + 0.1f);
    }
}

// Lightning at 0.3 on the beam's tip, fading out over 0.4 s once the fire loop ends; a ring's
// pitch falls from 2 to -2 as the circle passes the player, its volume 0.65 x (1 - e / 5),
// fading at 3 a second once its radius passes 18.
TEST_F(zorvFireTest, LightningAndRingLoops) {
    frame.last_dt = 0.1f;
    fire->beam_tip = {1.0f, 2.0f, 3.0f};
    zZorvathLoopValues v = {1.0f, {}, 0.0f, 0.0f};
    EXPECT_TRUE(zZorvathSndLightningStep(*fire, frame, v));
    EXPECT_FLOAT_EQ(v.volume, 0.3f);
    expectVec(v.pos, fire->beam_tip, 0.0f);
    frame.fire_loop = false;
    EXPECT_TRUE(zZorvathSndLightningStep(*fire, frame, v));
    EXPECT_FLOAT_EQ(v.volume, 0.3f - 0.075f);
    EXPECT_TRUE(zZorvathSndLightningStep(*fire, frame, v));  // 0.2 s
    EXPECT_TRUE(zZorvathSndLightningStep(*fire, frame, v));  // 0.3 s
    zZorvathSndLightningStep(*fire, frame, v);               // 0.4 s: about 0
    EXPECT_FALSE(zZorvathSndLightningStep(*fire, frame, v)); // 0.5 s

    frame.fire_loop = true;
    stage(1);
    zZorvathRing ring = {};
    ring.placement = g_I3;
    ring.placement.pos = {0.0f, 0.6f, 10.0f};
    struct row {
        float radius;
        float playerX;
        bool plays;
        float pitch, volume;
    };
    const row rows[] = {
        {10.0f, 0.0f, true, -2.0f, 0.0f},   // at the centre, 10 inside the circle
        {10.0f, 8.0f, true, 0.4f, 0.39f},   // 2 inside
        {10.0f, 10.0f, true, 2.0f, 0.65f},  // on the circle
        {10.0f, 12.5f, true, 2.0f, 0.325f}, // 2.5 outside
        {18.5f, 18.5f, true, 2.0f, 0.7f},   // nearly full size: fading from 1
    };
    for (const row& r : rows) {
        ring.radius = r.radius;
        frame.player_pos = {r.playerX, 0.0f, 10.0f};
        v = {1.0f, {}, 1.0f, 0.0f};
        EXPECT_EQ(zZorvathSndRingStep(ring, frame, v), r.plays) << r.playerX;
        EXPECT_NEAR(v.pitch, r.pitch, 1e-5f) << r.playerX;
        EXPECT_NEAR(v.volume, r.volume, 1e-5f) << r.playerX;
        expectVec(v.pos, ring.placement.pos, 0.0f);
    }
}

// ---- Burn marks ----------------------------------------------------------------------------

// A triangle of doubled area 2 in the xz plane, its centre mapped to (0.5, 0.5).
RpAtomic* scorchAtomic(int triangles) {
    RpGeometry* g = RpGeometryCreate(3, triangles, rpGEOMETRYTEXTURED);
    if (g == nullptr)
        return nullptr;
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    mt->verts[0] = {0.0f, 1.0f, 0.0f};
    mt->verts[1] = {0.0f, 1.0f, 1.0f};
    mt->verts[2] = {1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; i++)
        g->texCoords[i] = {0.5f, 0.5f};
    for (int t = 0; t < triangles; t++)
        g->triangles[t] = {{0, 1, 2}, 0};
    RpAtomic* a = RpAtomicCreate();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    return a;
}

// Marks are listed up to 16 and dropped by their atomic; each smokes 200 particles a second,
// rising (gravity -8) along its normal, for 0.65 s; a mark without triangles gives none.
TEST_F(zorvFireTest, BurnMarksSmokeForAFractionOfASecond) {
    ASSERT_TRUE(qv27test::startKit());
    RpAtomic* mark = scorchAtomic(1);
    RpAtomic* bare = scorchAtomic(0);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(bare, nullptr);
    xMat4x3 mats[1] = {g_I3};

    Zorvath::DecalEmitCB(bare, mats);
    EXPECT_EQ(fire->scorch_count, 1);
    EXPECT_EQ(fire->scorches[0].area, 0.0f);
    for (int k = 0; k < 6; k++)
        zZorvathScorchStep(*fire, frame, 0.1f);
    EXPECT_EQ(fire->particle_count, 0);
    Zorvath::DecalDestCB(bare);
    EXPECT_EQ(fire->scorch_count, 0);

    for (int i = 0; i < 20; i++)
        Zorvath::DecalEmitCB(mark, mats);
    EXPECT_EQ(fire->scorch_count, 16);
    EXPECT_FLOAT_EQ(fire->scorches[0].area, 1.0f);
    fire->scorch_count = 1;

    for (int k = 0; k < 64; k++)
        zZorvathScorchStep(*fire, frame, 0.01f);
    EXPECT_EQ(fire->scorch_count, 1);
    EXPECT_NEAR(fire->particle_count, 128, 1);
    const zZorvathParticle& p = fire->particles[0];
    EXPECT_EQ(p.kind, ZORV_PAR_FALLING);
    EXPECT_FLOAT_EQ(p.age_rate, 1.0f / 0.75f);
    EXPECT_EQ(p.fall.gravity, -8.0f);
    EXPECT_NEAR(std::fabs(p.vel.y), 1.5f, 0.1f); // along the mark's normal, plus the rise
    const float vy = p.vel.y;
    zZorvathParUpdate(*fire, frame, 0.1f, false);
    EXPECT_NEAR(fire->particles[0].vel.y - vy, 0.8f, 1e-4f); // rising

    const int before = fire->particle_count;
    for (int k = 0; k < 10; k++)
        zZorvathScorchStep(*fire, frame, 0.01f);
    EXPECT_EQ(fire->scorch_count, 0); // older than 0.65 s
    EXPECT_LE(fire->particle_count - before, 2);
    RpAtomicDestroy(mark);
    RpAtomicDestroy(bare);
}

// A mark cut from a skinned model has a skin of its own that borrows the model's hierarchy
// without its frame lying under it: its smoke starts at its vertices skinned by the model's
// bones and carried by the root, not at the root.
TEST_F(zorvFireTest, SkinnedBurnMarkSmokesFromItsSkinnedVertices) {
    ASSERT_TRUE(qv27test::startKit());
    RpAtomic* mark = scorchAtomic(1);
    ASSERT_NE(mark, nullptr);
    const RwMatrixWeights weights[3] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
    const RwUInt32 indices[3] = {0, 0, 0};
    RwMatrix skinToBone;
    RwMatrixSetIdentity(&skinToBone);
    RpSkin* skin = RpSkinCreate(3, 1, weights, indices, &skinToBone);
    ASSERT_NE(skin, nullptr);
    RpSkinGeometrySetSkin(RpAtomicGetGeometry(mark), skin);
    RpHAnimHierarchy* hierarchy =
        RpHAnimHierarchyCreate(1, nullptr, nullptr, rpHANIMHIERARCHYLOCALSPACEMATRICES, 36);
    ASSERT_NE(hierarchy, nullptr);
    RpSkinAtomicSetHAnimHierarchy(mark, hierarchy);
    // The root 10 along x, the bone 2 up.
    xMat4x3 mats[2] = {g_I3, g_I3};
    mats[0].pos = {10.0f, 0.0f, 0.0f};
    mats[1].pos = {0.0f, 2.0f, 0.0f};

    Zorvath::DecalEmitCB(mark, mats);
    zZorvathScorchStep(*fire, frame, 0.02f);
    ASSERT_GT(fire->particle_count, 0);
    for (int i = 0; i < fire->particle_count; i++) {
        const xVec3& p = fire->particles[i].pos;
        SCOPED_TRACE("particle " + std::to_string(i));
        EXPECT_NEAR(p.y, 3.0f, 0.1f); // 1 up in the mark, 2 by the bone
        EXPECT_GE(p.x, 9.9f);
        EXPECT_LE(p.x, 11.1f);
        EXPECT_GE(p.z, -0.1f);
        EXPECT_LE(p.z, 1.1f);
    }
    RpSkinAtomicSetHAnimHierarchy(mark, nullptr);
    RpHAnimHierarchyDestroy(hierarchy);
    RpAtomicDestroy(mark);
}

xEnt* sDecalPlayer = nullptr;
xEnt* decalPlayer() {
    return sDecalPlayer;
}

// A beam whose projector meets the player's model lists one burn mark (the count the state
// machine compares changes: damage); one that misses lists none. The mark goes when its
// decal does.
TEST_F(zorvFireTest, BurnMarkOnThePlayerOnlyWhereTheBeamMeetsHim) {
    ASSERT_TRUE(qv27test::startKit());
    // The player: a wall of 20 x 20 quads, 0.05 each, about (0, 1, 0) facing -z.
    const int w = 20;
    RpGeometry* g = RpGeometryCreate((w + 1) * (w + 1), 2 * w * w, rpGEOMETRYPOSITIONS);
    ASSERT_NE(g, nullptr);
    for (int j = 0; j <= w; j++)
        for (int i = 0; i <= w; i++)
            g->morphTarget[0].verts[j * (w + 1) + i] = {0.05f * (i - w / 2),
                                                        1.0f + 0.05f * (j - w / 2), 0.0f};
    int t = 0;
    for (int j = 0; j < w; j++)
        for (int i = 0; i < w; i++) {
            const uint16_t a = uint16_t(j * (w + 1) + i), b = uint16_t(a + 1),
                           d = uint16_t(a + w + 1), c = uint16_t(d + 1);
            g->triangles[t++] = {{a, d, b}, 0}; // facing -z, toward the beam
            g->triangles[t++] = {{b, d, c}, 0};
        }
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    hostRpGeometryComputeSphere(atomic->geometry);
    xMat4x3 mats[1] = {g_I3};
    xModelInstance model{};
    model.Atomic = atomic;
    model.Mat = mats;
    model.Flags = XMODEL_BOUNDED;
    xEnt player{};
    player.model = &model;
    player.bound.type = XBOUND_TYPE_SPHERE;
    player.bound.sph = {{0.0f, 1.0f, 0.0f}, 0.6f};
    sDecalPlayer = &player;
    xDecalSetGameHooks({decalPlayer, nullptr});
    xDecal::scene_enter();

    // The beam 2 in front of him, along +z.
    xMat4x3 beam = g_I3;
    beam.pos = {0.0f, 1.0f, -2.0f};
    struct row {
        const char* what;
        xVec3 at;
        int marks;
    };
    const row rows[] = {{"missed", {0.0f, 100.0f, -2.0f}, 0}, {"met", {0.0f, 1.0f, -2.0f}, 1}};
    for (const row& r : rows) {
        beam.pos = r.at;
        const int32_t before = zZorvathPaintDecal(*fire, beam);
        EXPECT_EQ(before, 0) << r.what;
        EXPECT_EQ(fire->scorch_count, r.marks) << r.what;
    }
    ASSERT_EQ(fire->scorch_count, 1);
    EXPECT_GT(fire->scorches[0].area, 0.0f);
    xDecal::scene_exit(); // destroys the decal's atomic
    EXPECT_EQ(fire->scorch_count, 0);
    xDecalSetGameHooks({});
    sDecalPlayer = nullptr;
    RpAtomicDestroy(atomic);
}

} // namespace
