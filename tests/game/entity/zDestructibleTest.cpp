// Destructibles: hits and their sources, damage states, destruction, launch, explosion and
// respawn, and the asset checks.
#include "game/entity/zDestructible.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct delivery {
    uint32_t to;
    uint32_t event;
    std::vector<float> param;
};
std::vector<delivery> gLog;

int32_t recordCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    delivery d{to->id, event, {}};
    if (param != nullptr)
        d.param.assign(param, param + 4);
    gLog.push_back(d);
    return 1;
}

std::vector<uint32_t> eventsTo(uint32_t id) {
    std::vector<uint32_t> r;
    for (const delivery& d : gLog)
        if (d.to == id)
            r.push_back(d.event);
    return r;
}

void put(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
void putf(std::vector<uint8_t>& v, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    put(v, x);
}

constexpr uint32_t OWNER = 0x0E, SFX_BASE = 0x5F000, PLAYER = 0x9;

struct stateDesc {
    uint32_t threshold;
    uint32_t anims = 0;
    uint32_t burn = 0; // burn flags
};

struct assetDesc {
    uint32_t hitPoints = 4;
    uint32_t mask = 1u << ZHIT_SOURCE_GENERAL;
    uint32_t launch = 0;
    uint32_t flags = 0;
    float respawn = 0.0f;
    std::vector<stateDesc> states = {{50}, {100}};
};

// State i plays sound-effect object SFX_BASE + 2i while in it and breaks with SFX_BASE + 2i + 1.
std::vector<uint8_t> dstr(const assetDesc& a) {
    std::vector<uint8_t> v;
    put(v, 0);
    put(v, static_cast<uint32_t>(a.states.size()));
    put(v, a.hitPoints);
    put(v, a.mask);
    put(v, a.launch);
    put(v, a.flags);
    put(v, 0);
    put(v, 0);
    putf(v, a.respawn);
    put(v, 0);
    for (size_t i = 0; i < a.states.size(); i++) {
        const uint32_t rec[13] = {a.states[i].threshold,
                                  0,
                                  0,
                                  0,
                                  0,
                                  SFX_BASE + 2 * static_cast<uint32_t>(i),
                                  0,
                                  SFX_BASE + 2 * static_cast<uint32_t>(i) + 1,
                                  0,
                                  0,
                                  0,
                                  a.states[i].burn,
                                  a.states[i].anims};
        for (uint32_t x : rec)
            put(v, x);
        for (uint32_t k = 0; k < a.states[i].anims; k++)
            put(v, 0xA0 + k);
    }
    return v;
}

// A sound-effect object that records what it hears.
struct soundFX {
    xBase base{};
    explicit soundFX(uint32_t id) {
        base.id = id;
        base.baseFlags = XBASE_ENABLED;
        base.kind = &xSoundFXKind;
        base.eventFunc = recordCB;
        zSceneObjHashtableAdd(id, &base);
    }
};

struct destructibleTest : ::testing::Test {
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(256);
    std::vector<std::unique_ptr<soundFX>> sfx;
    std::vector<uint8_t> bytes;
    xEnt owner{};
    xModelInstance model{};
    xMat4x3 mat{};
    xEntFrame frame{};
    zDestructible* d = nullptr;

    void SetUp() override {
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        for (uint32_t i = 0; i < 8; i++)
            sfx.push_back(std::make_unique<soundFX>(SFX_BASE + i));
        gLog.clear();
        owner.base.id = OWNER;
        owner.base.baseFlags = XBASE_ENABLED;
        owner.base.eventFunc = recordCB;
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        model.Mat = &mat;
        owner.model = &model;
        owner.frame = &frame;
        globals.player.ent = nullptr;
    }
    void TearDown() override {
        zSceneObjHashtableExit();
        globals.player.ent = nullptr;
    }

    void make(const assetDesc& a) {
        bytes = dstr(a);
        zDestructibleAsset_Create(xAssetView(bytes.data(), static_cast<uint32_t>(bytes.size())), d,
                                  &owner);
        ASSERT_NE(d, nullptr);
        gLog.clear();
    }
    void send(uint32_t event, const float* param = nullptr, xBase* from = nullptr) {
        zDestructibleAsset_EventCB(&owner, from, d, event, param, 0);
    }
    // Events the object told itself.
    std::vector<uint32_t> told() const { return eventsTo(OWNER); }
};

} // namespace

// Hits add damage by their amount and source; the state breaks when the whole part of
// 100 * damage / hit points reaches its threshold.
TEST_F(destructibleTest, HitsCountByTheirSourceAndBreakAtTheWholePercent) {
    constexpr float NONE = -1.0f;
    struct hitDesc {
        uint32_t event;
        float amount; // NONE: no parameters
        float source;
    };
    const uint32_t melee = 1u << ZHIT_SOURCE_MELEE_MID;
    const struct {
        const char* what;
        uint32_t hitPoints, mask, threshold;
        std::vector<hitDesc> hits;
        uint32_t damage, state;
    } cases[] = {
        {"no parameters: 1 from GENERAL", 4, 1u << 1, 50, {{58, NONE, 0}}, 1, 0},
        {"two of them break at 50", 4, 1u << 1, 50, {{58, NONE, 0}, {355, NONE, 0}}, 2, 1},
        {"a mask without GENERAL ignores a plain hit", 4, melee, 50, {{58, NONE, 0}}, 0, 0},
        {"... and sources it lacks", 4, melee, 50, {{58, 2, 2}, {58, 2, 3}}, 0, 0},
        {"... and takes its own", 4, melee, 50, {{357, 2, 9}}, 2, 1},
        {"GENERAL takes every source", 4, 1u << 1, 50, {{58, 1, 14}, {58, 1, 20}}, 2, 1},
        {"a source past 31 only through GENERAL", 4, ~(1u << 1), 50, {{58, 2, 40}}, 0, 0},
        {"... which takes it", 4, 1u << 1, 50, {{58, 2, 40}}, 2, 1},
        {"356 is no hit", 4, 1u << 1, 50, {{356, NONE, 0}, {356, 4, 1}}, 0, 0},
        {"every hit kind counts",
         10,
         1u << 1,
         90,
         {{58, NONE, 0},
          {355, NONE, 0},
          {357, NONE, 0},
          {358, NONE, 0},
          {359, NONE, 0},
          {360, NONE, 0},
          {455, NONE, 0},
          {643, NONE, 0}},
         8,
         0},
        {"66.7 percent is 66: short of 67", 3, 1u << 1, 67, {{58, 2, 1}}, 2, 0},
        {"... and enough for 66", 3, 1u << 1, 66, {{58, 2, 1}}, 2, 1},
        {"no hit points break through to the end at the first hit",
         0,
         1u << 1,
         50,
         {{58, NONE, 0}},
         1,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        assetDesc a;
        a.hitPoints = c.hitPoints;
        a.mask = c.mask;
        a.states = {{c.threshold}, {100}, {100}};
        make(a);
        for (const hitDesc& h : c.hits) {
            const float param[4] = {h.amount, h.source, 0.0f, 0.0f};
            send(h.event, h.amount == NONE ? nullptr : param);
        }
        EXPECT_EQ(d->damage, c.damage);
        EXPECT_EQ(d->state, c.state);
    }
}

// One hit past several thresholds breaks through them all at once: only the first break is
// heard, and the state reached plays its own sound object.
TEST_F(destructibleTest, OneBigHitBreaksSeveralStatesWithEffectsAtTheFirstOnly) {
    assetDesc a;
    a.states = {{25}, {50}, {75}, {100}};
    make(a);
    const float param[4] = {3, 1, 0, 0};
    send(58, param);
    EXPECT_EQ(d->state, 3u);
    EXPECT_EQ(d->damage, 3u);
    EXPECT_EQ(eventsTo(SFX_BASE + 1), std::vector<uint32_t>{24}); // state 0's break
    EXPECT_TRUE(eventsTo(SFX_BASE + 3).empty());                  // state 1's, silent
    EXPECT_TRUE(eventsTo(SFX_BASE + 5).empty());                  // state 2's, silent
    // State 3 stops its sound object (the state before it had one) and plays it.
    EXPECT_EQ(eventsTo(SFX_BASE + 6), (std::vector<uint32_t>{19, 24}));
}

// Past the last state the object is destroyed: a last threshold of 100 stays as debris with
// its sounds, any other vanishes (Collision Off, Invisible, Destroy, Disable).
TEST_F(destructibleTest, TheLastStateStaysAsDebrisOnlyAtAThresholdOf100) {
    const struct {
        uint32_t last;
        std::vector<uint32_t> told;
        std::vector<uint32_t> sound;
        bool enabled;
    } cases[] = {{100, {22, 58}, {19, 24}, true}, {90, {84, 4, 22}, {19}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        assetDesc a;
        a.states = {{50}, {c.last}};
        make(a);
        const float param[4] = {4, 1, 0, 0};
        send(58, param);
        std::vector<uint32_t> t = told();
        EXPECT_EQ(t, c.told);
        EXPECT_EQ(d->active, 0);
        EXPECT_EQ(d->state, 1u);
        // The debris plays its state's sound object as it stays.
        EXPECT_EQ(eventsTo(SFX_BASE + 2), c.sound);
        EXPECT_EQ(xBaseIsEnabled(&owner.base), c.enabled);
        owner.base.baseFlags |= XBASE_ENABLED;
        // Inactive: further hits count nothing.
        send(58);
        EXPECT_EQ(d->damage, 4u);
    }
}

// With a respawn time the destroyed object comes back after it: Collision On, Visible and
// Reset, even though it was disabled.
TEST_F(destructibleTest, ARespawnTimeBringsTheObjectBack) {
    assetDesc a;
    a.respawn = 5.0f;
    a.states = {{50}};
    make(a);
    send(22);
    ASSERT_FALSE(xBaseIsEnabled(&owner.base));
    gLog.clear();
    for (int i = 0; i < 49; i++)
        zDestructibleAsset_Update(&owner, d, nullptr, 0.1f);
    EXPECT_TRUE(told().empty());
    zDestructibleAsset_Update(&owner, d, nullptr, 0.2f);
    EXPECT_EQ(told(), (std::vector<uint32_t>{83, 3, 10}));
    zDestructibleAsset_Update(&owner, d, nullptr, 10.0f);
    EXPECT_EQ(told().size(), 3u);
}

// Launch when destroyed: the object flies at 10 units a second, 70 degrees above the hit's
// horizontal direction (or its own facing without one), under gravity, and is destroyed
// 0.5 s later.
TEST_F(destructibleTest, ALaunchFliesSeventyDegreesUpAndEndsWithinHalfASecond) {
    const float up = 10.0f * std::sin(70.0f * 0.0174603f);
    const float out = 10.0f * std::cos(70.0f * 0.0174603f);
    const struct {
        const char* what;
        bool params;
        float p2, p3;
        xVec3 velocity;
    } cases[] = {
        {"along the hit", true, 3.0f, -4.0f, {out * 0.6f, up, -out * 0.8f}},
        {"no parameters: along the facing", false, 0, 0, {0.0f, up, out}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        owner.physFlags = 0;
        frame = {};
        assetDesc a;
        a.hitPoints = 1;
        a.launch = 1;
        a.flags = 0x1;
        a.states = {{100}};
        make(a);
        const float param[4] = {1, 1, c.p2, c.p3};
        send(58, c.params ? param : nullptr);
        EXPECT_NEAR(frame.velocity.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(frame.velocity.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(frame.velocity.z, c.velocity.z, 1e-4f);
        EXPECT_EQ(owner.physFlags & (XENT_PHYS_VELOCITY | XENT_PHYS_GRAVITY),
                  XENT_PHYS_VELOCITY | XENT_PHYS_GRAVITY);
        EXPECT_EQ(told(), (std::vector<uint32_t>{83, 3, 58}));
        gLog.clear();
        for (int i = 0; i < 8; i++) // 0.4 s
            zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
        EXPECT_TRUE(told().empty());
        for (int i = 0; i < 3; i++) // 0.55 s
            zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
        EXPECT_EQ(told(), (std::vector<uint32_t>{22}));
        EXPECT_EQ(d->launchTimer, 0.0f);
    }
}

// An exploding launch hits the player within 1 unit with (0, 0, 1, velocity), but spares
// him for the first 0.3 s with flag 0x8, and always ends within 0.5 s.
TEST_F(destructibleTest, AnExplosionSparesThePlayerAtFirstThenHitsHimNearBy) {
    xEnt player{};
    xEntFrame playerFrame{};
    player.base.id = PLAYER;
    player.base.baseFlags = XBASE_ENABLED;
    player.base.eventFunc = recordCB;
    player.frame = &playerFrame;
    globals.player.ent = &player;
    assetDesc a;
    a.launch = 1;
    a.flags = 0x1 | 0x2 | 0x8;
    a.states = {{100}};
    make(a);
    send(557);
    for (int i = 0; i < 5; i++) // 0.25 s
        zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
    EXPECT_TRUE(eventsTo(PLAYER).empty());
    for (int i = 0; i < 3; i++) // 0.4 s
        zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
    ASSERT_FALSE(eventsTo(PLAYER).empty());
    const delivery& hit =
        *std::find_if(gLog.begin(), gLog.end(), [](const delivery& x) { return x.to == PLAYER; });
    EXPECT_EQ(hit.event, 58u);
    ASSERT_EQ(hit.param.size(), 4u);
    EXPECT_EQ(hit.param[0], 0.0f);
    EXPECT_EQ(hit.param[1], 0.0f);
    EXPECT_EQ(hit.param[2], 1.0f);
    EXPECT_EQ(hit.param[3], frame.velocity.x);
    for (int i = 0; i < 3; i++) // 0.55 s
        zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
    const auto t = told();
    EXPECT_EQ(std::count(t.begin(), t.end(), 22u), 1);

    // Farther than 1 unit the player is left alone.
    playerFrame.transform.pos = {0, 0, 5};
    gLog.clear();
    owner.physFlags = 0;
    a.flags = 0x1 | 0x2;
    make(a);
    send(557);
    zDestructibleAsset_Update(&owner, d, nullptr, 0.05f);
    EXPECT_TRUE(eventsTo(PLAYER).empty());
}

// The asset is file data: a state count of 0, or states that run past its bytes, give no
// destructible.
TEST_F(destructibleTest, AssetsThatDoNotHoldTheirStatesAreRefused) {
    hostSetReportSink([](const char*) {});
    std::vector<uint8_t> good = dstr(assetDesc{});
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"too short for the head", std::vector<uint8_t>(good.begin(), good.begin() + 39)},
        {"no states",
         [] {
             assetDesc a;
             a.states = {};
             return dstr(a);
         }()},
        {"a state cut short", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"more states than bytes",
         [&] {
             std::vector<uint8_t> v = good;
             v[4] = 0x10;
             return v;
         }()},
        {"an animation count past the end",
         [&] {
             std::vector<uint8_t> v = good;
             v[40 + 48] = 0x40; // the first state's animation count
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = c.bytes;
        zDestructible* r = reinterpret_cast<zDestructible*>(1);
        zDestructibleAsset_Create(xAssetView(b.data(), static_cast<uint32_t>(b.size())), r, &owner);
        EXPECT_EQ(r, nullptr);
    }
    hostSetReportSink(nullptr);
    zDestructible* r = nullptr;
    zDestructibleAsset_Create(xAssetView(good.data(), static_cast<uint32_t>(good.size())), r,
                              &owner);
    EXPECT_NE(r, nullptr);
}

// A reset brings back state 0 with no damage, active again.
TEST_F(destructibleTest, AResetStartsOverWhole) {
    assetDesc a;
    make(a);
    send(22);
    zDestructibleAsset_Reset(d, &owner);
    EXPECT_EQ(d->state, 0u);
    EXPECT_EQ(d->damage, 0u);
    EXPECT_EQ(d->active, 1);
    send(58);
    EXPECT_EQ(d->damage, 1u);
}

// Each set burn flag of a state prepares one burn emitter: time 0, flags 0x1 and 0x2, the
// scene's "PAREMIT_FIRESMOKE", and a rate of 500 sin(pi t / 6) particles, rising to 500 at
// 3 s and back to none at 6 s; the falling half counts none.
TEST_F(destructibleTest, BurnEmittersRiseToFiveHundredAtThreeSecondsAndFallOverSix) {
    xBase smoke{};
    smoke.id = xStrHash("PAREMIT_FIRESMOKE");
    smoke.baseFlags = XBASE_ENABLED;
    zSceneObjHashtableAdd(smoke.id, &smoke);
    assetDesc a;
    a.states = {{50, 0, 0x5}, {100, 0, 0xF}};
    make(a);
    EXPECT_EQ(d->states[0].burnCount, 2u);
    EXPECT_EQ(d->states[1].burnCount, 4u);
    const zDestructibleBurn& b = d->states[0].burn[1];
    EXPECT_EQ(b.time, 0.0f);
    EXPECT_EQ(b.flags, 0x3u);
    EXPECT_EQ(b.emitter, &smoke);
    ASSERT_NE(b.rate, nullptr);
    const struct {
        float t;
        uint32_t rate;
    } rates[] = {{0.0f, 0},   {0.5f, 129}, {1.5f, 353}, {3.0f, 500},
                 {4.5f, 353}, {6.0f, 0},   {7.5f, 0},   {9.0f, 0}};
    for (const auto& r : rates)
        EXPECT_EQ(b.rate(r.t), r.rate) << r.t;
}

// The launch sphere: radius 0.5, centred 0.5 above the model's position.
TEST_F(destructibleTest, TheLaunchSphereSitsHalfAUnitAboveTheModel) {
    xVec3 pos = {1.0f, 2.0f, 3.0f};
    DOBJ_alwaysUseSphere(&owner, &pos);
    EXPECT_EQ(owner.bound.type, XBOUND_TYPE_SPHERE);
    EXPECT_EQ(owner.bound.sph.center.x, 1.0f);
    EXPECT_EQ(owner.bound.sph.center.y, 2.5f);
    EXPECT_EQ(owner.bound.sph.center.z, 3.0f);
    EXPECT_EQ(owner.bound.sph.r, 0.5f);
}
