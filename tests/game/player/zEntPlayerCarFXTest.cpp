// The car's visual effects: the tyre particles by surface, the propeller and its bubble trail,
// the boost's streak records, and the brake lights drawn at their bones (the immediate-mode
// calls they make, from the kit's draw-call log).
#include "game/player/zEntPlayerCar.h"

#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/model/xModel.h"
#include "core/particle/xParEmitter.h"
#include "host/gfx/hostRwIm3D.h"
#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A car model's instance: the root at `root` and 32 bones, each at its own position.
struct carModel {
    std::vector<xMat4x3> mats;
    xModelInstance inst{};
    explicit carModel(uint8_t bones = 32) : mats(size_t(bones) + 1) {
        for (size_t i = 0; i < mats.size(); i++) {
            mats[i] = xMat4x3{};
            mats[i].right = {1, 0, 0};
            mats[i].up = {0, 1, 0};
            mats[i].at = {0, 0, 1};
            mats[i].pos = {0.1f * float(i), 0.5f, -0.05f * float(i)};
        }
        mats[0].pos = {10, 0, 20};
        inst.Mat = mats.data();
        inst.BoneCount = bones;
    }
};

class zCarFXTest : public ::testing::Test {
  protected:
    zCar car{};
    void SetUp() override {
        car.mat = xMat4x3{};
        car.mat.right = {1, 0, 0};
        car.mat.up = {0, 1, 0};
        car.mat.at = {0, 0, 1};
    }
    void touch(std::initializer_list<int> kinds) {
        for (uint8_t& h : car.surfaceHits)
            h = 0;
        for (int k : kinds)
            car.surfaceHits[k] = 1;
    }
};

} // namespace

TEST_F(zCarFXTest, HardSurfacesMakeParticlesOnlyWhileSkiddingAndEachKindHasItsEmitter) {
    const struct {
        int kind;
        float skid;
        int emitter; // -1: none
        float size;
        float rate;
    } rows[] = {
        {1, 0.0f, -1, 0, 0},                            // tarmac, straight
        {1, 0.5f, ZCAR_EMIT_SMOKE, 5.25f, 45.0f},       // tarmac, skidding
        {7, 0.0f, -1, 0, 0},                            // sidewalk
        {5, 0.0f, ZCAR_EMIT_GRASS, 0.5f, 10.0f},        // grass, straight
        {8, 0.0f, ZCAR_EMIT_SAND, 5.25f, 11.25f},       // sand: at least half
        {10, 0.0f, ZCAR_EMIT_OIL, 7.0f, 10.0f},         // oil
        {11, 0.0f, ZCAR_EMIT_STEAM, 7.0f, 10.0f},       // hot sauce
        {12, 1.0f, -1, 0, 0},                           // no particles
    };
    car.vel = {0, 0, 10};
    for (const auto& r : rows) {
        touch({r.kind});
        car.skid = r.skid;
        xParEmitterCustomSettings s;
        EXPECT_EQ(zCarSurfaceFX(car, r.kind, &s), r.emitter) << r.kind;
        if (r.emitter < 0)
            continue;
        EXPECT_EQ(s.flags, 0x318u);
        EXPECT_NEAR(s.size_death.val[0], r.size, 1e-4f) << r.kind;
        EXPECT_NEAR(s.size_death.val[1], r.size, 1e-4f) << r.kind;
        EXPECT_NEAR(s.rate.val[0], r.rate, 1e-4f) << r.kind;
        EXPECT_NEAR(s.rate.val[1], r.rate, 1e-4f) << r.kind;
    }
    // Too slow for any.
    touch({5});
    car.vel = {0, 0, 0.5f};
    xParEmitterCustomSettings s;
    EXPECT_EQ(zCarSurfaceFX(car, 5, &s), -1);
}

TEST_F(zCarFXTest, OilOrHotSauceHaveTheirParticlesAloneOtherwiseEveryTouchedKindHas) {
    struct testEmitter {
        xParEmitterAsset a{};
        xParEmitterPropsAsset p{};
        xParEmitter e{};
        testEmitter() {
            e.tasset = &a;
            e.prop = &p;
        }
        void clear() { e.last_emit_position = {-999.0f, 0.0f, 0.0f}; }
        bool emitted() const { return e.last_emit_position.x != -999.0f; }
    };
    testEmitter em[ZCAR_EMIT_COUNT];
    xParEmitter* saved[ZCAR_EMIT_COUNT];
    for (int i = 0; i < ZCAR_EMIT_COUNT; i++) {
        saved[i] = zCarEmitters[i];
        zCarEmitters[i] = &em[i].e;
    }
    carModel model;
    xEnt ent{};
    ent.model = &model.inst;
    car.ent = &ent;
    car.vel = {0, 0, 10};
    const struct {
        std::vector<int> touched;
        std::vector<int> emitters;
    } rows[] = {
        {{1}, {}},                                                // tarmac, straight
        {{5}, {ZCAR_EMIT_GRASS}},                                 // grass
        {{5, 10}, {ZCAR_EMIT_OIL}},                               // oil over grass
        {{5, 11}, {ZCAR_EMIT_STEAM}},                             // hot sauce over grass
        {{5, 8}, {ZCAR_EMIT_GRASS, ZCAR_EMIT_SAND}},              // both
    };
    for (const auto& r : rows) {
        for (testEmitter& t : em)
            t.clear();
        for (uint8_t& h : car.surfaceHits)
            h = 0;
        for (int k : r.touched)
            car.surfaceHits[k] = 1;
        car.UpdateEffects(1.0f / 60.0f);
        for (int i = 0; i < ZCAR_EMIT_COUNT; i++) {
            bool want = false;
            for (int w : r.emitters)
                want |= w == i;
            EXPECT_EQ(em[i].emitted(), want) << "emitter " << i << " touched " << r.touched[0];
        }
    }
    // Each tyre emits at its bone's x and z on the root's plane: the last one the fourth tyre
    // (matrix 9), whose position is remembered for the next frame.
    EXPECT_FLOAT_EQ(car.tirePos[3].x, 10.0f + 0.9f);
    EXPECT_FLOAT_EQ(car.tirePos[3].y, 0.0f);
    EXPECT_FLOAT_EQ(car.tirePos[3].z, 20.0f - 0.45f);
    // A model with fewer bones than the tyres' skips them.
    carModel small(4);
    ent.model = &small.inst;
    car.tirePos[3] = {0, 0, 0};
    car.surfaceHits[5] = 1;
    for (testEmitter& t : em)
        t.clear();
    car.UpdateEffects(1.0f / 60.0f);
    EXPECT_EQ(car.tirePos[3].x, 0.0f);
    EXPECT_TRUE(em[ZCAR_EMIT_GRASS].emitted()) << "the first tyre (matrix 3) still emits";
    for (int i = 0; i < ZCAR_EMIT_COUNT; i++)
        zCarEmitters[i] = saved[i];
}

TEST_F(zCarFXTest, ThePropellerTurnsWithTheSpeedAndTrailsOneToFiveBubbles) {
    carModel model;
    car.vel = {0, 0, 10};
    car.propAngle = 0;
    car.UpdatePropellor(&model.inst);
    EXPECT_EQ(car.propAngle, 13);
    car.propAngle = 350;
    car.UpdatePropellor(&model.inst);
    EXPECT_EQ(car.propAngle, 3); // 363 kept below 360
    // The bone is turned about its at axis by the angle.
    const xMat4x3& b = model.mats[12];
    EXPECT_NEAR(b.right.x, std::cos(3.0f * 0.0174532924f), 1e-5f);
    EXPECT_NEAR(std::fabs(b.right.y), std::sin(3.0f * 0.0174532924f), 1e-5f);
    EXPECT_FLOAT_EQ(b.pos.x, 1.2f); // its position stays
    // A model without the propeller's bone keeps its matrices.
    carModel small(8);
    car.UpdatePropellor(&small.inst);
    EXPECT_EQ(car.propAngle, 16);
    const struct {
        float speed;
        uint32_t bubbles;
    } rows[] = {{0.0f, 1}, {6.0f, 1}, {6.25f, 2}, {12.5f, 3}, {24.9f, 4}, {25.0f, 5}, {40.0f, 5}};
    for (const auto& r : rows)
        EXPECT_EQ(zCarBubbleTrailCount(r.speed), r.bubbles) << r.speed;
}

TEST_F(zCarFXTest, AStreakRecordStartsAStreakOnlyWhileItHoldsNone) {
    carModel model;
    xEnt ent{};
    ent.model = &model.inst;
    car.boostTime = 0.0f;
    sStreakInfo[0].active = sStreakInfo[1].active = 0;
    car.StreakFX(&ent, 1.0f / 60.0f);
    EXPECT_EQ(sStreakInfo[0].active, 0) << "no boost, no streaks";
    car.boostTime = 1.0f;
    sStreakInfo[0].id = 77; // holds one
    sStreakInfo[1].id = XFXSTREAK_NONE;
    car.StreakFX(&ent, 1.0f / 60.0f);
    EXPECT_EQ(sStreakInfo[0].active, 1);
    EXPECT_EQ(sStreakInfo[1].active, 1);
    EXPECT_EQ(sStreakInfo[0].id, 77u) << "kept, not started again";
    // Its points: the bone's position and half a unit along its right axis, in the world.
    EXPECT_FLOAT_EQ(sStreakInfo[0].a.x, 10.0f + 2.6f);
    EXPECT_FLOAT_EQ(sStreakInfo[0].b.x, 10.0f + 2.6f + 0.5f);
    sStreakInfo[0].id = XFXSTREAK_NONE;
}

TEST_F(zCarFXTest, BrakeLightsAreTwoWhiteAdditiveQuadsOnlyWhileBraking) {
    carModel model;
    RwTexture tex{};
    void* savedTex = zCarBrakeLightTexture;
    zCarBrakeLightTexture = &tex;
    const struct {
        uint8_t braking, reversing;
        uint8_t bones;
        size_t quads;
    } rows[] = {
        {1, 0, 32, 2}, // braking
        {0, 1, 32, 0}, // reversing
        {0, 0, 32, 0}, // driving
        {1, 0, 30, 0}, // a model without the lights' bones
    };
    for (const auto& r : rows) {
        car.braking = r.braking;
        car.reversing = r.reversing;
        model.inst.BoneCount = r.bones;
        hostIm3DLogStart();
        car.RenderBrakeLights(&model.inst);
        size_t n = 0;
        const hostIm3DCall* calls = hostIm3DLogCalls(&n);
        size_t quads = 0;
        for (size_t i = 0; i < n; i++)
            if (calls[i].kind == HOST_IM3D_TRANSFORM) {
                quads++;
                EXPECT_EQ(calls[i].vertices, 4u);
                EXPECT_EQ(calls[i].transformFlags, 0x19u);
                EXPECT_EQ(calls[i].color, 0xFFFFFFFFu);
            }
        hostIm3DLogStop();
        EXPECT_EQ(quads, r.quads) << int(r.braking) << int(r.reversing) << int(r.bones);
        RwInt32 src = 0, dst = 0;
        RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
        RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
        if (r.quads != 0) {
            EXPECT_EQ(src, rwBLENDSRCALPHA);
            EXPECT_EQ(dst, rwBLENDINVSRCALPHA);
        }
    }
    // The quad: 0.06 behind the bone along its at axis, 0.2 up and 0.125 across each way.
    xMat4x3 m = model.mats[30];
    xVec3 q[4];
    zCarBrakeLightQuad(&m, q);
    const xVec3 c = {m.pos.x, m.pos.y, m.pos.z - 0.06f};
    EXPECT_NEAR(q[0].x, c.x - 0.125f, 1e-5f);
    EXPECT_NEAR(q[0].y, c.y - 0.2f, 1e-5f);
    EXPECT_NEAR(q[0].z, c.z, 1e-5f);
    EXPECT_NEAR(q[3].x, c.x + 0.125f, 1e-5f);
    EXPECT_NEAR(q[3].y, c.y + 0.2f, 1e-5f);
    EXPECT_NEAR(q[1].x, c.x + 0.125f, 1e-5f);
    EXPECT_NEAR(q[1].y, c.y - 0.2f, 1e-5f);
    zCarBrakeLightTexture = savedTex;
}
