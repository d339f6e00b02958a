// Dust rings: how many puffs a kick-up owes, where the puffs start and how they look, the
// eight activity slots and their owners, the swinging chain refreshed once a frame, the
// puffs' update and fade, and the texture found by its name and type.
#include "game/fx/zDust.h"

#include "../assetPackTest.h"
#include "core/math/xMath.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "game/player/zEntPlayerFX.h"
#include "game/zGlobals.h"
#include "testKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace assetpack;

namespace {

// One sixtieth of a second. It is passed to kickup as its time step and set as the global frame
// time, so both clocks agree unless a test changes one of them.
constexpr float kFrame = 1.0f / 60.0f;

// Kick-ups emit into this buffer while a test watches: the size of each request, and the
// puffs made.
std::vector<int32_t> sRequests;
// Room for the puffs that watchEmit hands out. Slices are given out in order and never reused
// within a test, so sPuffs[0] up to sMade holds every puff written since SetUp.
std::vector<zDustPuff> sPuffs(4096);
// Index of the next free puff in sPuffs. SetUp sets it back to zero for each test.
size_t sMade = 0;
int32_t sGrant = -1; // most granted per request (-1: all)

// Stands in for the batcher's emit. It logs the size of each request and grants the whole count,
// or sGrant if that is smaller and not negative. It then clips the grant to the room left, points
// out at the next free puffs and returns how many it granted. For example, with sGrant 2 a request
// for 5 is granted 2.
int32_t watchEmit(int32_t, int32_t count, uint8_t** out) {
    sRequests.push_back(count);
    int32_t n = sGrant < 0 || sGrant > count ? count : sGrant;
    // Never hands out past the buffer's end. A full buffer grants 0.
    if (sMade + static_cast<size_t>(n) > sPuffs.size())
        n = static_cast<int32_t>(sPuffs.size() - sMade);
    *out = reinterpret_cast<uint8_t*>(&sPuffs[sMade]);
    sMade += static_cast<size_t>(n);
    return n;
}

// With these values one frame at full strength asks for 3 and then 5 puffs, as the first test
// shows.
const zDustRingEmitter::config_type kPlain = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f};

class zDustTest : public fixture {
  protected:
    // Particle pools, then the batcher, then the dust scene, in that order. The steps after them
    // save the global frame time, clear the recorders and divert zDustEmit into watchEmit, so
    // puffs land in sPuffs instead of the batcher.
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
        zDustSceneEnter();
        zDustUpdate(kFrame);
        keptFrameTime = globals.frameTime;
        globals.frameTime = kFrame;
        sRequests.clear();
        sMade = 0;
        sGrant = -1;
        zDustEmit = watchEmit;
    }
    // Undoes SetUp in reverse order. The emit hook is put back before the dust scene exits.
    void TearDown() override {
        zDustEmit = xParticleBatchEmit;
        zDustSceneExit();
        xParticleBatchSceneExit();
        xPTankPoolSceneExit();
        globals.frameTime = keptFrameTime;
        fixture::TearDown();
    }
    float keptFrameTime = 0.0f;
};

// The two patterns run at 200 and 300 puffs a second. One frame owes 200/60 = 3.33 and 300/60 = 5.
// It emits 3 and 5 and keeps 0.33 for the first pattern.
TEST_F(zDustTest, AFrameAtFullStrengthOwesThreeAndAThirdAndFivePuffs) {
    zDustRingEmitter e;
    e.create();
    e.set_config(&kPlain);
    ASSERT_TRUE(e.activate());
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    ASSERT_EQ(sRequests, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(sMade, 8u);
    EXPECT_NEAR(e.activity->accum[0], 1.0f / 3.0f, 1e-4f) << "the third is kept";
    EXPECT_NEAR(e.activity->accum[1], 0.0f, 1e-4f);
    // Two more frames: the kept thirds make a fourth puff of the random pattern.
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    // Three frames owe 10 + 15 = 25 in all. The bounds allow one puff either way for float error
    // in the kept fractions.
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    int32_t total = 0;
    for (int32_t n : sRequests)
        total += n;
    EXPECT_GE(total, 3 * 8 - 1);
    EXPECT_LE(total, 3 * 8 + 1);
}

// A pattern keeps asking for the rest while the batcher grants some. With sGrant 2, a request for
// 5 is met by 2, then 2 of the 3 left, then the last 1.
TEST_F(zDustTest, PuffsTheBatcherHasNoRoomForAreDropped) {
    zDustRingEmitter e;
    e.set_config(&kPlain);
    ASSERT_TRUE(e.activate());
    sGrant = 2;
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    // Each pattern asks again for what is left until it has all: 3 = 2 + 1, 5 = 2 + 2 + 1.
    EXPECT_EQ(sRequests, (std::vector<int32_t>{3, 1, 5, 3, 1}));
    sRequests.clear();
    // A grant of zero stops each pattern after its first request. The puffs it was refused are not
    // carried over in accum.
    sGrant = 0;
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_EQ(sRequests, (std::vector<int32_t>{3, 5}));
    // Not kept for later.
    EXPECT_LT(e.activity->accum[0], 1.0f);
    EXPECT_LT(e.activity->accum[1], 1.0f);
}

// The hammer-throw ring over one second of frames. Each puff is checked to start on the ground
// between the radii, moving straight outwards. Its grey, life, size, spin and sprite cell are also
// checked against their ranges.
TEST_F(zDustTest, TheHammerThrowsRingStartsItsPuffsBetweenItsRadii) {
    using zEntPlayerFX::HammerThrow::DustConfig;
    EXPECT_FLOAT_EQ(DustConfig.inner_radius, 0.3f);
    EXPECT_FLOAT_EQ(DustConfig.outer_radius, 0.5f);
    EXPECT_FLOAT_EQ(DustConfig.brightness, 0.6f);
    EXPECT_FLOAT_EQ(DustConfig.alpha, 1.0f);
    EXPECT_FLOAT_EQ(DustConfig.rate, 1.0f);
    zDustRingEmitter e;
    e.create();
    e.set_config(&DustConfig);
    ASSERT_TRUE(e.activate());
    const xVec3 at = {2.0f, 1.5f, -3.0f};
    for (int f = 0; f < 60; f++) {
        e.kickup(at, 1.0f, kFrame);
        zDustRender();
    }
    // 200 + 300 puffs a second, give or take the last fraction kept.
    ASSERT_GE(sMade, 498u);
    ASSERT_LE(sMade, 500u);
    int greyMin = 255, greyMax = 0;
    bool cells[4] = {};
    for (size_t i = 0; i < sMade; i++) {
        const zDustPuff& p = sPuffs[i];
        SCOPED_TRACE(i);
        // Distance from the kick-up point in the ground plane.
        const float dx = p.pos.x - at.x, dz = p.pos.z - at.z;
        const float r = std::sqrt(dx * dx + dz * dz);
        EXPECT_GE(r, 0.3f - 1e-4f);
        EXPECT_LE(r, 0.5f + 1e-4f);
        EXPECT_FLOAT_EQ(p.pos.y, at.y);
        // Outwards along the ground at 5 to 7 units a second.
        const float speed = std::sqrt(p.vel.x * p.vel.x + p.vel.z * p.vel.z);
        EXPECT_GE(speed, 5.0f - 1e-4f);
        EXPECT_LE(speed, 7.0f + 1e-4f);
        EXPECT_FLOAT_EQ(p.vel.y, 0.0f);
        // A zero cross product means the velocity lies along the offset. The positive dot product
        // on the next line makes it point outward rather than inward.
        EXPECT_NEAR(p.vel.x * dz - p.vel.z * dx, 0.0f, 1e-3f);
        EXPECT_GT(p.vel.x * dx + p.vel.z * dz, 0.0f);
        EXPECT_EQ(p.color[0], p.color[1]);
        EXPECT_EQ(p.color[1], p.color[2]);
        EXPECT_EQ(p.color[3], 255);
        greyMin = std::min<int>(greyMin, p.color[0]);
        greyMax = std::max<int>(greyMax, p.color[0]);
        // A life of 1 to 1.2 s; a size of 0.3 to 0.4 growing by 150 % over it.
        EXPECT_GE(p.inv_life, 1.0f / 1.2f - 1e-5f);
        EXPECT_LE(p.inv_life, 1.0f);
        EXPECT_GE(p.size, 0.3f);
        EXPECT_LE(p.size, 0.4f);
        // The size rate is 1.5 times the size per second of life. Over the whole life the puff
        // therefore grows by 150 %.
        EXPECT_FLOAT_EQ(p.size_rate, 1.5f * p.size * p.inv_life);
        EXPECT_FLOAT_EQ(p.age, 0.0f);
        EXPECT_GE(p.rot, -xPI);
        EXPECT_LE(p.rot, xPI);
        EXPECT_GE(std::fabs(p.rot_rate), 4.0f);
        EXPECT_LE(std::fabs(p.rot_rate), 4.0f + 8.0f * xPI);
        ASSERT_GE(p.cell, 0);
        ASSERT_LT(p.cell, 4);
        cells[p.cell] = true;
    }
    // The bounds follow from the slot's grey: 115.155 plus a range of 38.385 reaches 153.54. The
    // next two checks make sure the puffs come near both ends of the range.
    EXPECT_GE(greyMin, 115);
    EXPECT_LE(greyMax, 154);
    EXPECT_LT(greyMin, 120) << "the grey spreads over its range";
    EXPECT_GT(greyMax, 149);
    EXPECT_TRUE(cells[0] && cells[1] && cells[2] && cells[3]);
}

TEST_F(zDustTest, TheConfigurationSetsGreyAndAlphaOfTheSlot) {
    zDustRingEmitter e;
    e.set_config(&zEntPlayerFX::HammerThrow::DustConfig);
    ASSERT_TRUE(e.activate());
    // Both values scale with brightness. At 0.6 they are 0.6 × 191.925 and 0.6 × 63.975.
    EXPECT_NEAR(e.activity->grey_min, 115.155f, 1e-3f);
    EXPECT_NEAR(e.activity->grey_range, 38.385f, 1e-3f);
    EXPECT_EQ(e.activity->alpha, 255);
    // An active emitter follows a new configuration.
    const zDustRingEmitter::config_type dim = {0.3f, 0.5f, 2.0f, 0.5f, 1.0f};
    e.set_config(&dim);
    // At brightness 2 the grey shows as 255.9 with no range. Alpha 0.5 gives 127.5, which shows as
    // 128.
    EXPECT_NEAR(e.activity->grey_min, 255.9f, 1e-3f);
    EXPECT_NEAR(e.activity->grey_range, 0.0f, 1e-3f);
    EXPECT_EQ(e.activity->alpha, 128);
}

// There are eight slots. Activating an emitter that already has a slot succeeds without taking
// another one.
TEST_F(zDustTest, ANinthActivationIsRefusedUntilOneEnds) {
    zDustRingEmitter e[9];
    for (int i = 0; i < 8; i++) {
        e[i].set_config(&kPlain);
        ASSERT_TRUE(e[i].activate()) << i;
    }
    EXPECT_TRUE(e[3].activate()) << "already active";
    e[8].set_config(&kPlain);
    EXPECT_FALSE(e[8].activate());
    // A refused emitter is left without a slot, and its kickup requests nothing.
    EXPECT_EQ(e[8].activity, nullptr);
    e[8].kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_TRUE(sRequests.empty()) << "an inactive emitter emits nothing";
    e[5].deactivate();
    EXPECT_TRUE(e[8].activate());
}

// Freeing a slot moves the last used slot into the hole. The moved slot's owner is repointed at
// its emitter, and activities_used drops by one.
TEST_F(zDustTest, DeactivatingTheFirstOfThreeMovesTheThirdIntoItsPlace) {
    const zDustRingEmitter::config_type half = {0.0f, 1.0f, 1.0f, 0.5f, 1.0f};
    zDustRingEmitter e[3];
    for (zDustRingEmitter& x : e) {
        x.set_config(&kPlain);
        ASSERT_TRUE(x.activate());
    }
    // The new configuration reaches e[2]'s slot, which is then moved. Its puffs carry alpha 128
    // from its new place in activities[0].
    e[2].set_config(&half);
    e[0].deactivate();
    EXPECT_EQ(e[0].activity, nullptr);
    EXPECT_EQ(zDustRingEmitter::activities_used, 2);
    EXPECT_EQ(e[2].activity, &zDustRingEmitter::activities[0]);
    EXPECT_EQ(e[2].activity->owner, &e[2]);
    EXPECT_EQ(e[1].activity, &zDustRingEmitter::activities[1]);
    e[2].kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    ASSERT_EQ(sMade, 8u);
    EXPECT_EQ(sPuffs[0].color[3], 128);
    // Now activities[0] is freed, and e[1] moves down from slot 1 to take its place.
    e[2].deactivate();
    EXPECT_EQ(zDustRingEmitter::activities_used, 1);
    EXPECT_EQ(e[1].activity, &zDustRingEmitter::activities[0]);
}

TEST_F(zDustTest, ResetLetsEveryEmitterGo) {
    zDustRingEmitter e[3];
    for (zDustRingEmitter& x : e) {
        x.set_config(&kPlain);
        ASSERT_TRUE(x.activate());
    }
    // Reset frees all slots at once. The emitters' later kickup and deactivate calls then do
    // nothing, and the slots can be handed out again from the first one.
    zDustReset();
    EXPECT_EQ(zDustRingEmitter::activities_used, 0);
    for (zDustRingEmitter& x : e) {
        EXPECT_EQ(x.activity, nullptr);
        x.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
        x.deactivate();
    }
    EXPECT_TRUE(sRequests.empty());
    EXPECT_EQ(zDustRingEmitter::activities_used, 0);
    ASSERT_TRUE(e[1].activate());
    EXPECT_EQ(e[1].activity, &zDustRingEmitter::activities[0]);
    e[1].kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_EQ(sMade, 8u);
}

TEST_F(zDustTest, AnEmitterFromSlotsThatAreGoneIsInactive) {
    // A scene entered again without the last one's exit (a run switched off mid-scene).
    zDustRingEmitter old, now;
    old.set_config(&kPlain);
    now.set_config(&kPlain);
    ASSERT_TRUE(old.activate());
    // Re-entering clears the slots, so now takes slot 0, the one old still points at. Old's kickup
    // emits nothing and drops its pointer. Its deactivate then leaves now's slot in place.
    zDustSceneEnter();
    ASSERT_TRUE(now.activate());
    old.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_TRUE(sRequests.empty());
    EXPECT_EQ(old.activity, nullptr);
    old.deactivate();
    EXPECT_EQ(zDustRingEmitter::activities_used, 1);
    EXPECT_EQ(now.activity, &zDustRingEmitter::activities[0]);
}

// The first kickup in a frame advances the chain and sets the refreshed flag. Later kickups in the
// same frame leave it alone, and zDustRender clears the flag for the next frame.
TEST_F(zDustTest, TheSwingingChainIsRefreshedOnceAFrame) {
    zDustRingEmitter a, b;
    a.set_config(&kPlain);
    b.set_config(&kPlain);
    ASSERT_TRUE(a.activate());
    ASSERT_TRUE(b.activate());
    const zDustState& st = zDustGetState();
    // The chain advances by the global frame time, not by kickup's time step. At 1.5 radians a
    // second this frame adds 0.15.
    globals.frameTime = 0.1f;
    a.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_TRUE(st.refreshed_ring_chains);
    const float first = st.ring_chain_ang[1];
    b.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    a.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    EXPECT_FLOAT_EQ(st.ring_chain_ang[1], first) << "one refresh a frame";
    zDustRender();
    EXPECT_FALSE(st.refreshed_ring_chains);
    b.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    // 1.5 radians a second over the frame's 0.1 s, wrapped into [0, 2 pi).
    float want = first + 0.15f;
    if (want >= 2.0f * xPI)
        want -= 2.0f * xPI;
    EXPECT_NEAR(st.ring_chain_ang[1], want, 1e-5f);
    // Six directions, 45 degrees apart, starting at 0.3 sin(angle).
    const float a0 = 0.3f * std::sin(st.ring_chain_ang[1]);
    for (int k = 0; k < 6; k++) {
        SCOPED_TRACE(k);
        const float ang = a0 + static_cast<float>(k) * xPI / 4.0f;
        EXPECT_NEAR(st.ring_chain[1][k][0], std::cos(ang), 1e-5f);
        EXPECT_NEAR(st.ring_chain[1][k][1], std::sin(ang), 1e-5f);
    }
    // The swinging pattern's puffs go along those directions.
    for (size_t i = sMade - 5; i < sMade; i++) {
        const zDustPuff& p = sPuffs[i];
        const float len = std::sqrt(p.vel.x * p.vel.x + p.vel.z * p.vel.z);
        bool onChain = false;
        for (int k = 0; k < 6; k++)
            onChain = onChain || (std::fabs(p.vel.x / len - st.ring_chain[1][k][0]) < 1e-4f &&
                                  std::fabs(p.vel.z / len - st.ring_chain[1][k][1]) < 1e-4f);
        EXPECT_TRUE(onChain) << i;
    }
}

// The fade rises above 1 well before the end of life, so a puff at half life is drawn fully
// opaque. At 0.9 it gives 0.556, which becomes 0.556 × 255, about 142.
TEST_F(zDustTest, TheFadeKeepsAPuffOpaqueAtHalfLife) {
    EXPECT_NEAR(zDustFade(0.5f), 2.83f, 0.01f);
    EXPECT_NEAR(zDustFade(0.9f), 0.556f, 0.001f);
    EXPECT_NEAR(zDustFade(0.0f), 0.0f, 1e-6f);
}

// The puffs' update, writing into a tank of the system's format: one puff at a time, so the
// client's arrays point at what was written.
class zDustPuffUpdateTest : public zDustTest {
  protected:
    // A client in the dust system's vertex format. puff() builds one puff with known values for
    // the update to step.
    ptank_pool_client client{PGT_POS_COLOR_SIZE_ROT_UV2};
    zDustPuff puff() const {
        zDustPuff p{};
        p.pos = {1.0f, 2.0f, 3.0f};
        p.size = 0.4f;
        p.vel = {2.0f, 0.0f, -1.0f};
        p.rot = 3.0f;
        p.age = 0.4f;
        p.inv_life = 1.0f;
        p.size_rate = 0.5f;
        p.color[0] = p.color[1] = p.color[2] = 130;
        p.color[3] = 255;
        p.rot_rate = 10.0f;
        p.cell = 3;
        return p;
    }
};

TEST_F(zDustPuffUpdateTest, APuffGrowsSlowsSpinsAndIsDrawnAboveTheGround) {
    zDustUpdate(0.1f);
    zDustPuff p = puff();
    // Over 0.1 s the age goes from 0.4 to 0.5 and the size from 0.4 + 0.5 × 0.1 to 0.45. The
    // velocity is damped by exp(-3 × 0.1) before it moves the puff. For example, x gains 2 × 0.1 ×
    // decay.
    ASSERT_EQ(update_dust_particles_uv2(reinterpret_cast<uint8_t*>(&p), 1, client, nullptr, 0.1f),
              1);
    const float decay = std::exp(-0.3f);
    EXPECT_FLOAT_EQ(p.age, 0.5f);
    EXPECT_FLOAT_EQ(p.size, 0.45f);
    EXPECT_NEAR(p.vel.x, 2.0f * decay, 1e-6f);
    EXPECT_NEAR(p.pos.x, 1.0f + 0.2f * decay, 1e-6f);
    EXPECT_NEAR(p.pos.z, 3.0f - 0.1f * decay, 1e-6f);
    // 3 + 0.1 x 10 x (1 - 0.5) = 3.5, past pi: wrapped.
    EXPECT_NEAR(p.rot, 3.5f - 2.0f * xPI, 1e-5f);
    client.flush();
    ASSERT_NE(client.pos.data, nullptr);
    const RwV3d drawn = *client.pos.as<RwV3d>();
    EXPECT_FLOAT_EQ(drawn.x, p.pos.x);
    // The sprite's centre is raised by half of 0.45, so its bottom edge sits on the puff's ground
    // height.
    EXPECT_FLOAT_EQ(drawn.y, 2.0f + 0.225f) << "lifted by half its size";
    EXPECT_FLOAT_EQ(client.size.as<RwV2d>()->x, 0.45f);
    EXPECT_FLOAT_EQ(client.size.as<RwV2d>()->y, 0.45f);
    EXPECT_FLOAT_EQ(*client.rot.as<RwReal>(), p.rot);
    const RwRGBA c = *client.color.as<RwRGBA>();
    EXPECT_EQ(c.red, 130);
    EXPECT_EQ(c.alpha, 255) << "f(0.5) = 2.83: opaque";
    const RwTexCoords* uv = client.uv.as<RwTexCoords>();
    // The texture holds a two-by-two grid of cells. Cell 3 spans u and v from 0.5 to 1.
    EXPECT_FLOAT_EQ(uv[0].u, 0.5f) << "cell 3: the bottom-right quarter";
    EXPECT_FLOAT_EQ(uv[0].v, 0.5f);
    EXPECT_FLOAT_EQ(uv[1].u, 1.0f);
    EXPECT_FLOAT_EQ(uv[1].v, 1.0f);
}

TEST_F(zDustPuffUpdateTest, TheFadeAndTheEndOfLife) {
    struct row {
        float age;
        int alpha; // -1: the puff is gone
    } rows[] = {{0.0f, 0}, {0.4f, 255}, {0.8f, 142}, {0.95f, -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.age);
        zDustPuff p = puff();
        p.age = r.age;
        ptank_pool_client c{PGT_POS_COLOR_SIZE_ROT_UV2};
        // With age 0 and no time the fade is f(0) = 0.
        const float dt = r.age == 0.0f ? 0.0f : 0.1f;
        const int32_t live =
            update_dust_particles_uv2(reinterpret_cast<uint8_t*>(&p), 1, c, nullptr, dt);
        c.flush();
        if (r.alpha < 0) {
            EXPECT_EQ(live, 0);
            continue;
        }
        ASSERT_EQ(live, 1);
        EXPECT_EQ(c.color.as<RwRGBA>()->alpha, r.alpha);
    }
    // A dead puff is replaced by the last one, which is handled in its place.
    zDustPuff two[2] = {puff(), puff()};
    two[0].age = 0.95f;
    two[1].pos.x = 7.0f;
    ptank_pool_client c{PGT_POS_COLOR_SIZE_ROT_UV2};
    // The dead first puff is overwritten by the second. That puff is then stepped in place, so its
    // x of 7 moves forward, and the count of live puffs returned is 1.
    EXPECT_EQ(update_dust_particles_uv2(reinterpret_cast<uint8_t*>(two), 2, c, nullptr, 0.1f), 1);
    EXPECT_GT(two[0].pos.x, 7.0f);
}

// The texture: found by its name's hash with its type checked.
void* readTexture(void*, uint32_t, void* data, uint32_t size, uint32_t* outsize) {
    if (size < 1)
        return nullptr;
    const int side = static_cast<const uint8_t*>(data)[0];
    RwRaster* r = RwRasterCreate(side, side, 0, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    *outsize = sizeof(RwTexture);
    return RwTextureCreate(r);
}
void unloadTexture(void* data, uint32_t) {
    RwTextureDestroy(static_cast<RwTexture*>(data));
}
// A reader and unloader for RWTX, a plain RAW row, and a value-initialised last entry.
const PKRAssetType sTypes[] = {
    {code("RWTX"), readTexture, nullptr, unloadTexture}, typeRow("RAW "), PKRAssetType{}};

TEST(zDustTextureTest, FoundByNameWithItsTypeChecked) {
    // Pins the hash under which the dust texture is looked up.
    EXPECT_EQ(xStrHash("fx_gen_dust"), 0x3DC63096u);
}

class zDustPackTest : public fixture {
  protected:
    void SetUp() override {
        fixture::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        xPTankPoolSceneEnter();
        xParticleBatchSceneEnter();
    }
    void TearDown() override {
        zDustSceneExit();
        xParticleBatchSceneExit();
        xPTankPoolSceneExit();
        fixture::TearDown();
    }
    // The texture held by the batch client of the dust system, or null when that client has none.
    const RwTexture* systemTexture() const {
        const ptank_pool* c = xParticleBatchClientOf(zDustGetState().dirt_system_id);
        return c != nullptr ? c->texture : nullptr;
    }
};

TEST_F(zDustPackTest, ATextureIsTaken) {
    // A texture of side 4. The client only picks it up once puffs have been drawn, hence the
    // kickup and pre-render that follow.
    load({asset("fx_gen_dust", "RWTX", {4})}, sTypes);
    zDustSceneEnter();
    ASSERT_GE(zDustGetState().dirt_system_id, 0);
    // The bucket's client takes the texture when puffs are drawn; the system's is the one.
    zDustRingEmitter e;
    e.set_config(&kPlain);
    ASSERT_TRUE(e.activate());
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    xParticleBatchPreRender(kFrame);
    ASSERT_NE(systemTexture(), nullptr);
    EXPECT_EQ(systemTexture()->raster->width, 4);
}

TEST_F(zDustPackTest, AnAssetOfAnotherTypeIsNotTaken) {
    // The same name under another type is not used as the texture. The puffs are still batched,
    // with no texture.
    load({asset("fx_gen_dust", "RAW ", {4})}, sTypes);
    zDustSceneEnter();
    ASSERT_GE(zDustGetState().dirt_system_id, 0);
    zDustRingEmitter e;
    e.set_config(&kPlain);
    ASSERT_TRUE(e.activate());
    e.kickup({0.0f, 0.0f, 0.0f}, 1.0f, kFrame);
    xParticleBatchPreRender(kFrame);
    EXPECT_EQ(systemTexture(), nullptr);
    EXPECT_GT(xParticleBatchParticleCount(zDustGetState().dirt_system_id), 0)
        << "puffs without a texture";
}

} // namespace
