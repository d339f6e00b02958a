#include "core/pad/xRumble.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace xRumble;

namespace {

_tagxPad* sPadTable[2];
bool sGrounded = false;

// An object's asset bytes (with room for links) and the object's own memory, as the
// scene would hand them to the type's initialiser.
template <typename Obj, typename Asset> struct testObject {
    std::vector<uint8_t> bytes;
    alignas(Obj) unsigned char mem[sizeof(Obj)];

    explicit testObject(size_t extra = 0) : bytes(sizeof(Asset) + extra, 0) {}
    Asset& asset() { return *reinterpret_cast<Asset*>(bytes.data()); }
    Obj& obj() { return *reinterpret_cast<Obj*>(mem); }
    xBase& base() { return *reinterpret_cast<xBase*>(mem); }
    Obj& init(unsigned long size) {
        Obj::Init(&base(), xAssetView(bytes.data(), uint32_t(size)));
        return obj();
    }
    Obj& init() { return init(bytes.size()); }
};

using testEffect = testObject<effect, effectAsset>;

std::unique_ptr<testEffect> makeEffect(float duration, float intensity, uint8_t shape = 0,
                                       uint8_t priority = 0, uint32_t group = 0) {
    auto t = std::make_unique<testEffect>();
    effectAsset& a = t->asset();
    a.id = 0x1234;
    a.baseType = 91;
    a.duration = duration;
    a.intensity = intensity;
    a.shape = shape;
    a.priority = priority;
    a.group = group;
    t->init();
    return t;
}

// Pad 0 enabled with rumble on and the game's pad table in place; the manager emptied.
struct rumbleFixture {
    rumbleFixture() {
        xPadInit();
        hostPadSetStatus(0, hostPadStatus{});
        sPadTable[0] = xPadEnable(0);
        sPadTable[1] = nullptr;
        xPadRumbleEnable(0, 1);
        xPadSetGameHooks({nullptr, nullptr, nullptr, sPadTable, 2});
        xCameraFXInit();
        Manager::Get().Reset();
        sGrounded = false;
        SetPlayerGroundedHook([] { return sGrounded; });
    }
    ~rumbleFixture() {
        Manager::Get().Reset();
        xCameraFXInit();
        xPadSetGameHooks({});
        hostPadUseScript(0);
        SetPlayerGroundedHook(nullptr);
    }
    Manager& m() { return Manager::Get(); }
    _tagxPad* pad() { return &mPad[0]; }
    void update(float dt, bool paused = false) { m().Update(pad(), xVec3{}, dt, paused); }
    // The pulse step the manager's mix produced; 0 when the motor was stopped.
    int32_t step() const { return sPadDeltaLevel[0]; }
};

int32_t stepFor(double strength) {
    return static_cast<int32_t>(3600.0 * (strength + 0.05));
}

void sendEvent(emitterBase& e, uint32_t event, float padIndex) {
    float param[4] = {padIndex, 0, 0, 0};
    e.base.eventFunc(nullptr, &e.base, event, param, xParamWidget::none(), 0);
}

} // namespace

TEST(xRumble, InitKeepsTheRecordAndTheLinksThatFit) {
    testEffect t(2 * 32);
    t.asset().linkCount = 2;
    t.asset().baseFlags = 0x1;
    t.asset().id = 77;
    effect& e = t.init();
    EXPECT_EQ(e.base.id, 77u);
    EXPECT_EQ(e.base.baseFlags, 0x5);
    EXPECT_EQ(e.base.eventFunc, &emitter_EventCB);
    EXPECT_EQ(e.record, &t.asset());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(e.base.link), t.bytes.data() + 56);
    EXPECT_EQ(e.base.linkCount, 2);

    // Links that run past the asset are dropped; a record that does not fit leaves the
    // object without one.
    t.init(sizeof(effectAsset) + 32);
    EXPECT_EQ(e.base.link, nullptr);
    EXPECT_EQ(e.base.linkCount, 0);
    EXPECT_NE(e.record, nullptr);
    t.asset().linkCount = 0;
    t.init(sizeof(effectAsset) - 1);
    EXPECT_EQ(e.record, nullptr);
}

TEST(xRumble, MixingAddsActiveEffectsAndLimitsToOne) {
    rumbleFixture f;
    auto a = makeEffect(1.0f, 0.3f);
    auto b = makeEffect(2.0f, 0.4f);
    EXPECT_EQ(f.m().Add(f.pad(), &a->obj()), 1);
    EXPECT_EQ(f.m().Add(f.pad(), &b->obj()), 1);
    f.update(0.5f);
    EXPECT_EQ(f.step(), stepFor(0.3f + 0.4f));
    EXPECT_TRUE(hostPadMotorOn(0));
    f.update(0.6f); // a has run out
    EXPECT_EQ(f.step(), 0);
    EXPECT_FALSE(hostPadMotorOn(0));

    auto c = makeEffect(1.0f, 0.7f);
    auto d = makeEffect(1.0f, 0.6f);
    f.m().Add(f.pad(), &c->obj());
    f.m().Add(f.pad(), &d->obj());
    f.update(0.1f);
    EXPECT_EQ(f.step(), stepFor(1.0)); // 0.4 + 0.7 + 0.6 limited to 1.0
    EXPECT_EQ(f.step(), 3780);
}

TEST(xRumble, EndlessEffectsKeepTheirSlot) {
    rumbleFixture f;
    auto endless = makeEffect(0.0f, 0.55f);
    f.m().Add(f.pad(), &endless->obj());
    f.update(0.25f);
    f.update(0.25f);
    // Its time left runs below 0 once and then stays: it is never taken as a free slot.
    EXPECT_FLOAT_EQ(f.m().slots[0].timeLeft, -0.25f);
    auto next = makeEffect(1.0f, 0.1f);
    f.m().Add(f.pad(), &next->obj());
    EXPECT_EQ(f.m().slots[0].emitter, &endless->obj());
    EXPECT_EQ(f.m().slots[1].emitter, &next->obj());
    f.update(0.25f);
    EXPECT_EQ(f.step(), stepFor(0.55f + 0.1f));
}

TEST(xRumble, AFullManagerDropsTheNewEffect) {
    rumbleFixture f;
    std::vector<std::unique_ptr<testEffect>> effects;
    for (int i = 0; i < Manager::SLOTS + 1; i++)
        effects.push_back(makeEffect(1.0f, 0.01f));
    for (auto& e : effects)
        EXPECT_EQ(f.m().Add(f.pad(), &e->obj()), 1);
    for (const Manager::slot& s : f.m().slots)
        EXPECT_NE(s.emitter, &effects.back()->obj());
}

// Durations that are no length of time end at once and give their slots back: a full set
// of them leaves room for the next effect.
TEST(xRumble, NaNAndNegativeDurationsFreeTheirSlots) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, -1e30f}) {
        rumbleFixture f;
        std::vector<std::unique_ptr<testEffect>> effects;
        for (int i = 0; i < Manager::SLOTS; i++) {
            effects.push_back(makeEffect(bad, 0.9f));
            f.m().Add(f.pad(), &effects.back()->obj());
        }
        f.update(1.0f / 60.0f);
        EXPECT_EQ(f.step(), 0) << bad; // none is felt
        auto good = makeEffect(1.0f, 0.6f);
        EXPECT_EQ(f.m().Add(f.pad(), &good->obj()), 1);
        f.update(1.0f / 60.0f);
        EXPECT_EQ(f.step(), stepFor(0.6f)) << bad;
    }
}

TEST(xRumble, PriorityEffectIsFeltAloneAndRefusesWeakerOnes) {
    rumbleFixture f;
    auto high = makeEffect(2.0f, 0.6f, SHAPE_CONSTANT, 5);
    auto other = makeEffect(1.0f, 0.9f);
    EXPECT_EQ(f.m().Add(f.pad(), &high->obj()), 1);
    ASSERT_NE(f.m().priority, nullptr);
    EXPECT_EQ(f.m().priority->emitter, &high->obj());

    // Equal or lower priority, not outlasting the priority effect: refused.
    EXPECT_EQ(f.m().Add(f.pad(), &other->obj()), 0);
    auto equal = makeEffect(1.5f, 0.9f, SHAPE_CONSTANT, 5);
    EXPECT_EQ(f.m().Add(f.pad(), &equal->obj()), 0);
    auto asLong = makeEffect(2.0f, 0.9f, SHAPE_CONSTANT, 5);
    EXPECT_EQ(f.m().Add(f.pad(), &asLong->obj()), 0);
    auto endless = makeEffect(0.0f, 0.9f);
    EXPECT_EQ(f.m().Add(f.pad(), &endless->obj()), 0);
    // Lasting longer than what the priority effect has left: taken.
    auto longer = makeEffect(3.0f, 0.9f, SHAPE_CONSTANT, 1);
    EXPECT_EQ(f.m().Add(f.pad(), &longer->obj()), 1);

    // Only the priority effect is felt.
    f.update(0.5f);
    EXPECT_EQ(f.step(), stepFor(0.6f));

    // A higher priority is always taken and, once the old one ends, it is chosen.
    auto higher = makeEffect(0.5f, 0.8f, SHAPE_CONSTANT, 9);
    EXPECT_EQ(f.m().Add(f.pad(), &higher->obj()), 1);
    f.update(0.1f);
    EXPECT_EQ(f.step(), stepFor(0.8f));
    f.update(0.5f); // higher has run out: back to the 5
    EXPECT_EQ(f.step(), stepFor(0.6f));
    f.update(1.0f); // only the 1 is left
    EXPECT_EQ(f.step(), stepFor(0.9f));
    f.update(2.0f);
    EXPECT_EQ(f.step(), 0);
    EXPECT_EQ(f.m().priority, nullptr);
}

TEST(xRumble, AnEndlessPriorityEffectStaysThePriority) {
    rumbleFixture f;
    auto endless = makeEffect(0.0f, 0.6f, SHAPE_CONSTANT, 2);
    auto higher = makeEffect(1.0f, 0.9f, SHAPE_CONSTANT, 9);
    f.m().Add(f.pad(), &endless->obj());
    EXPECT_EQ(f.m().Add(f.pad(), &higher->obj()), 1);
    // The endless one is not chosen again while it runs, so it is felt alone.
    f.update(0.1f);
    EXPECT_EQ(f.m().priority->emitter, &endless->obj());
    EXPECT_EQ(f.step(), stepFor(0.6f));
}

TEST(xRumble, AnEffectOfARunningGroupTakesItsSlot) {
    rumbleFixture f;
    auto first = makeEffect(1.0f, 0.3f, SHAPE_CONSTANT, 0, 42);
    auto second = makeEffect(2.0f, 0.55f, SHAPE_CONSTANT, 0, 42);
    f.m().Add(f.pad(), &first->obj());
    f.m().Add(f.pad(), &second->obj());
    EXPECT_EQ(f.m().slots[0].emitter, &second->obj());
    EXPECT_FLOAT_EQ(f.m().slots[0].timeLeft, 2.0f);
    EXPECT_EQ(f.m().slots[1].emitter, nullptr);
    f.update(0.1f);
    EXPECT_EQ(f.step(), stepFor(0.55f));

    // Within the priority slot's group the newcomer replaces it and, having no priority,
    // lets the priority be chosen again.
    auto prio = makeEffect(1.0f, 0.6f, SHAPE_CONSTANT, 3, 7);
    auto lesser = makeEffect(5.0f, 0.65f, SHAPE_CONSTANT, 2);
    auto sameGroup = makeEffect(1.0f, 0.7f, SHAPE_CONSTANT, 0, 7);
    f.m().Add(f.pad(), &prio->obj());
    Manager::slot* prioSlot = f.m().priority;
    ASSERT_NE(prioSlot, nullptr);
    EXPECT_EQ(f.m().Add(f.pad(), &lesser->obj()), 1); // outlasts it, but does not take over
    EXPECT_EQ(f.m().priority, prioSlot);
    f.m().Add(f.pad(), &sameGroup->obj());
    EXPECT_EQ(prioSlot->emitter, &sameGroup->obj());
    ASSERT_NE(f.m().priority, nullptr);
    EXPECT_EQ(f.m().priority->emitter, &lesser->obj());

    // A newcomer with a priority of its own leaves the priority slot empty.
    auto prioSameGroup = makeEffect(1.0f, 0.7f, SHAPE_CONSTANT, 4, 2);
    lesser->asset().group = 2;
    f.m().Add(f.pad(), &prioSameGroup->obj());
    EXPECT_EQ(f.m().priority, nullptr);
}

TEST(xRumble, PausedEffectsWaitUnlessTheyRunWhilePaused) {
    rumbleFixture f;
    auto waits = makeEffect(1.0f, 0.3f);
    auto runs = makeEffect(1.0f, 0.6f);
    runs->asset().runsWhilePaused = 1;
    f.m().Add(f.pad(), &waits->obj());
    f.m().Add(f.pad(), &runs->obj());
    f.update(0.25f, true);
    EXPECT_FLOAT_EQ(f.m().slots[0].timeLeft, 1.0f);
    EXPECT_FLOAT_EQ(f.m().slots[1].timeLeft, 0.75f);
    EXPECT_EQ(f.step(), stepFor(0.6f));
    f.update(0.25f, false);
    EXPECT_FLOAT_EQ(f.m().slots[0].timeLeft, 0.75f);
    EXPECT_EQ(f.step(), stepFor(0.3f + 0.6f));
}

TEST(xRumble, ShapeFactors) {
    // Each row: shape, p1, p2, duration, then (seconds since the start, factor) pairs. The
    // effect's intensity is 1, so the factor is the strength mixed, which the motor shows
    // from 0.5 up, and the normalised intensity kept for the camera shake at every strength.
    struct shapeCase {
        uint8_t shape;
        float p1, p2, duration;
        std::vector<std::pair<float, float>> at;
    } cases[] = {
        {SHAPE_CONSTANT, 0.0f, 0.0f, 10.0f, {{0.5f, 1.0f}, {9.0f, 1.0f}}},
        // (1 + sin(2 pi p1 t)) / 2
        {SHAPE_SINE,
         1.0f,
         0.0f,
         10.0f,
         {{0.0f, 0.5f}, {0.125f, 0.8535534f}, {0.25f, 1.0f}, {0.625f, 0.1464466f}, {0.75f, 0.0f}}},
        {SHAPE_SINE, 0.5f, 0.0f, 10.0f, {{0.5f, 1.0f}, {1.25f, 0.1464466f}}},
        // on for p1, off for p2, again and again
        {SHAPE_SQUARE, 0.5f, 0.25f, 10.0f, {{0.25f, 1.0f}, {0.625f, 0.0f}, {1.0f, 1.0f}}},
        // the last p1 seconds fall linearly to 0
        {SHAPE_FADE_OUT, 1.0f, 0.0f, 2.0f, {{0.5f, 1.0f}, {1.5f, 0.5f}, {1.75f, 0.25f}}},
        {SHAPE_FADE_OUT, 4.0f, 0.0f, 2.0f, {{1.0f, 0.25f}}},
        // the first p1 seconds rise linearly from 0
        {SHAPE_FADE_IN,
         1.0f,
         0.0f,
         2.0f,
         {{0.1f, 0.1f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.5f, 1.0f}}},
        {9, 1.0f, 0.0f, 2.0f, {{0.5f, 0.0f}}},
    };
    for (const shapeCase& c : cases) {
        rumbleFixture f;
        auto e = makeEffect(c.duration, 1.0f, c.shape);
        e->asset().param1 = c.p1;
        e->asset().param2 = c.p2;
        f.m().Add(f.pad(), &e->obj());
        float t = 0.0f;
        for (auto [when, factor] : c.at) {
            f.update(when - t);
            t = when;
            EXPECT_NEAR(f.m().slots[0].lastIntensity, factor, 1e-4f)
                << int(c.shape) << " at " << when;
            if (factor >= 0.5f + 1e-4f) {
                EXPECT_EQ(f.step(), stepFor(factor)) << int(c.shape) << " at " << when;
            } else if (factor < 0.5f - 1e-4f) {
                EXPECT_EQ(f.step(), 0) << int(c.shape) << " at " << when;
            }
        }
    }
}

TEST(xRumble, ShakeFollowsTheIntensityAndFadesWhenStopped) {
    rumbleFixture f;
    auto e = makeEffect(0.0f, 0.8f, SHAPE_SINE); // runs until stopped
    effectAsset& a = e->asset();
    a.param1 = 1.0f;
    a.shake1 = 2.0f;
    a.shake2 = 0.1f;
    a.shake3 = 4.0f;
    sendEvent(e->obj(), 231, 0.0f);
    ASSERT_EQ(f.m().slots[0].emitter, &e->obj());
    f.update(0.25f);
    // An endless effect ages once, to -dt; its shape is read at t = dt.
    cameraFX* shake = f.m().slots[0].shake;
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->duration, CAMERAFX_FOREVER);
    EXPECT_NEAR(shake->magnitude, 2.0f, 1e-5f); // normalised intensity 1 at t = 0.25
    EXPECT_NEAR(shake->roll, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(f.m().slots[0].lastIntensity, 1.0f);
    EXPECT_EQ(f.step(), stepFor(0.8f));

    // Stop: the slot ends at once and its shake fades out over 0.3 s in the next mix.
    sendEvent(e->obj(), 639, 0.0f);
    EXPECT_EQ(f.m().slots[0].timeLeft, 0.0f);
    EXPECT_EQ(f.m().slots[0].forever, 0);
    EXPECT_EQ(shake->duration, CAMERAFX_FOREVER);
    f.update(1.0f / 60.0f);
    EXPECT_EQ(f.m().slots[0].shake, nullptr);
    EXPECT_FLOAT_EQ(shake->duration, 0.3f);
    EXPECT_EQ(f.step(), 0);
    EXPECT_FALSE(hostPadMotorOn(0));

    // A roll alone is a shake; no shake without magnitudes, or without a cycle length.
    auto roll = makeEffect(1.0f, 0.8f);
    roll->asset().shake2 = 0.1f;
    roll->asset().shake3 = 1.0f;
    f.m().Add(f.pad(), &roll->obj());
    f.update(0.1f);
    ASSERT_NE(f.m().slots[0].shake, nullptr);
    EXPECT_EQ(f.m().slots[0].shake->magnitude, 0.0f);
    EXPECT_FLOAT_EQ(f.m().slots[0].shake->roll, 1.0f);
    f.m().Reset();
    auto quiet = makeEffect(1.0f, 0.8f);
    quiet->asset().shake2 = 0.1f;
    f.m().Add(f.pad(), &quiet->obj());
    auto noCycle = makeEffect(1.0f, 0.8f);
    noCycle->asset().shake1 = 1.0f;
    f.m().Add(f.pad(), &noCycle->obj());
    f.update(0.1f);
    for (const Manager::slot& s : f.m().slots)
        EXPECT_EQ(s.shake, nullptr);
}

// An ended shake goes back to the camera's pool of 10 once it has faded, so effects one
// after another each get theirs.
TEST(xRumble, EndedShakesReturnToThePool) {
    rumbleFixture f;
    xMat4x3 camera = {};
    for (int i = 0; i < 12; i++) {
        auto e = makeEffect(0.0f, 0.8f);
        e->asset().shake1 = 1.0f;
        e->asset().shake2 = 0.1f;
        sendEvent(e->obj(), 231, 0.0f);
        f.update(1.0f / 60.0f);
        xCameraFXUpdate(camera, nullptr, 1.0f / 60.0f);
        EXPECT_NE(f.m().slots[0].shake, nullptr) << "shake " << i;
        sendEvent(e->obj(), 639, 0.0f);
        f.update(1.0f / 60.0f); // the shake fades out over 0.3 s
        for (int frame = 0; frame < 20; frame++)
            xCameraFXUpdate(camera, nullptr, 1.0f / 60.0f);
    }
}

TEST(xRumble, SquareWaveShakeDiesDownInItsOffPhase) {
    rumbleFixture f;
    auto e = makeEffect(10.0f, 1.0f, SHAPE_SQUARE);
    effectAsset& a = e->asset();
    a.param1 = 0.5f;
    a.param2 = 0.5f;
    a.shake1 = 2.0f;
    a.shake2 = 0.1f;
    a.shake3 = 1.0f;
    f.m().Add(f.pad(), &e->obj());
    f.update(0.25f); // on
    cameraFX* shake = f.m().slots[0].shake;
    ASSERT_NE(shake, nullptr);
    EXPECT_FLOAT_EQ(shake->magnitude, 2.0f);
    f.update(0.5f); // t = 0.75: off; the decay step comes from the last intensity
    EXPECT_FLOAT_EQ(shake->decayStep, 1.0f / 20.0f);
    EXPECT_FLOAT_EQ(shake->magnitude, 2.0f);
    f.update(0.1f); // still off: the magnitudes fall by the step
    EXPECT_FLOAT_EQ(shake->magnitude, 2.0f - 0.05f * 2.0f);
    EXPECT_FLOAT_EQ(shake->roll, 1.0f - 0.05f * 1.0f);
    for (int i = 0; i < 30; i++)
        f.m().Update(f.pad(), xVec3{}, 0.0f, false);
    EXPECT_EQ(shake->magnitude, 0.0f); // not below 0
    EXPECT_EQ(shake->roll, 0.0f);
}

TEST(xRumble, SphereAndBoxEmitters) {
    rumbleFixture f;
    auto fx = makeEffect(1.0f, 0.3f);

    testObject<sphericalEmitter, sphericalEmitterAsset> sphere;
    sphericalEmitterAsset& sa = sphere.asset();
    sa.effect = 0x1234;
    sa.radius = 4.0f;
    sa.centre[0] = 10.0f;
    sa.centre[1] = 2.0f;
    sa.centre[2] = 0.0f;
    sa.falloff = 1;
    sphericalEmitter& s = sphere.init();
    EXPECT_FLOAT_EQ(s.radiusSq, 16.0f);
    // The asset service has no such effect loaded here: give the emitter its record.
    EXPECT_EQ(s.record, nullptr);
    s.record = &fx->asset();

    float out = 0.0f;
    EXPECT_TRUE(s.GetIntensity(xVec3{12.0f, 2.0f, 0.0f}, out));
    EXPECT_FLOAT_EQ(out, 0.15f); // half the radius away: half of 0.3
    EXPECT_FALSE(s.GetIntensity(xVec3{14.5f, 2.0f, 0.0f}, out));
    sa.falloff = 0;
    EXPECT_TRUE(s.GetIntensity(xVec3{10.0f, 2.0f, 4.0f}, out));
    EXPECT_FLOAT_EQ(out, 0.3f);

    sa.sameHeight = 1;
    EXPECT_TRUE(s.GetIntensity(xVec3{10.0f, 2.1f, 0.0f}, out));
    EXPECT_FALSE(s.GetIntensity(xVec3{10.0f, 2.5f, 0.0f}, out));
    EXPECT_FALSE(s.GetIntensity(xVec3{10.0f, 0.0f, 0.0f}, out));
    sa.sameHeight = 0;

    sa.groundedOnly = 1;
    EXPECT_FALSE(s.GetIntensity(xVec3{10.0f, 2.0f, 0.0f}, out));
    sGrounded = true;
    EXPECT_TRUE(s.GetIntensity(xVec3{10.0f, 2.0f, 0.0f}, out));
    sGrounded = false;
    sa.groundedOnly = 0;

    s.UpdatePosition(xVec3{0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(sa.centre[0], 0.0f);
    EXPECT_TRUE(s.GetIntensity(xVec3{1.0f, 0.0f, 0.0f}, out));

    testObject<boxEmitter, boxEmitterAsset> box;
    boxEmitterAsset& ba = box.asset();
    for (int i = 0; i < 3; i++) {
        ba.lower[i] = -1.0f;
        ba.upper[i] = 1.0f;
    }
    boxEmitter& b = box.init();
    b.record = &fx->asset();
    EXPECT_TRUE(b.GetIntensity(xVec3{1.0f, -1.0f, 0.0f}, out)); // bounds included
    EXPECT_FLOAT_EQ(out, 0.3f);
    EXPECT_FALSE(b.GetIntensity(xVec3{1.01f, 0.0f, 0.0f}, out));
    ba.groundedOnly = 1;
    EXPECT_FALSE(b.GetIntensity(xVec3{0.0f, 0.0f, 0.0f}, out));

    // Through the manager, the listener's position decides; leaving the sphere ends it.
    sa.falloff = 1;
    sa.centre[0] = 0.0f;
    f.m().Add(f.pad(), &s);
    fx->asset().intensity = 0.8f;
    f.m().Update(f.pad(), xVec3{1.0f, 0.0f, 0.0f}, 0.1f, false);
    EXPECT_EQ(f.step(), stepFor(0.8f * 0.75f));
    f.m().Update(f.pad(), xVec3{5.0f, 0.0f, 0.0f}, 0.1f, false);
    EXPECT_EQ(f.step(), 0);
    s.SetIntensity(0.25f);
    EXPECT_FLOAT_EQ(fx->asset().intensity, 0.25f);
}

TEST(xRumble, BadEventsAndMissingEffectsAreIgnored) {
    rumbleFixture f;
    // An emitter whose effect asset is missing plays nothing.
    testObject<sphericalEmitter, sphericalEmitterAsset> sphere;
    sphere.asset().effect = 0xBAD;
    sphere.asset().radius = 100.0f;
    sphericalEmitter& s = sphere.init();
    EXPECT_EQ(s.record, nullptr);
    EXPECT_EQ(f.m().Add(f.pad(), &s), 0);
    sendEvent(s, 231, 0.0f);
    sendEvent(s, 639, 0.0f);
    testObject<boxEmitter, boxEmitterAsset> box;
    boxEmitter& b = box.init(sizeof(boxEmitterAsset) - 4); // too short for its record
    EXPECT_EQ(b.asset, nullptr);
    EXPECT_EQ(f.m().Add(f.pad(), &b), 0);
    EXPECT_EQ(f.m().Add(f.pad(), nullptr), 0);

    // Pad indices outside the game's pad table.
    auto e = makeEffect(1.0f, 0.9f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float index : {2.0f, -1.0f, 1e9f, -1e9f, nan})
        sendEvent(e->obj(), 231, index);
    e->obj().base.eventFunc(nullptr, &e->obj().base, 231, nullptr, xParamWidget::none(), 0);
    for (const Manager::slot& slot : f.m().slots)
        EXPECT_EQ(slot.emitter, nullptr);

    // Other events do nothing; a start within the table does.
    sendEvent(e->obj(), 1, 0.0f);
    EXPECT_EQ(f.m().slots[0].emitter, nullptr);
    sendEvent(e->obj(), 231, 0.0f);
    EXPECT_EQ(f.m().slots[0].emitter, &e->obj());
    // A stop naming a pad outside the table leaves it running.
    sendEvent(e->obj(), 639, 5.0f);
    EXPECT_FLOAT_EQ(f.m().slots[0].timeLeft, 1.0f);
}

TEST(xRumble, ResetStopsEverything) {
    rumbleFixture f;
    auto e = makeEffect(0.0f, 1.0f);
    e->asset().shake1 = 1.0f;
    e->asset().shake2 = 0.1f;
    auto p = makeEffect(5.0f, 0.2f, SHAPE_CONSTANT, 3);
    f.m().Add(f.pad(), &e->obj());
    f.update(0.1f);
    f.m().Add(f.pad(), &p->obj());
    cameraFX* shake = f.m().slots[0].shake;
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(hostPadMotorOn(0));
    f.m().Reset();
    EXPECT_FALSE(hostPadMotorOn(0));
    EXPECT_FLOAT_EQ(shake->duration, 0.3f);
    EXPECT_EQ(f.m().priority, nullptr);
    for (const Manager::slot& s : f.m().slots) {
        EXPECT_EQ(s.emitter, nullptr);
        EXPECT_EQ(s.shake, nullptr);
    }

    // StopRumbling only stops the motor.
    f.m().Add(f.pad(), &e->obj());
    f.update(0.1f);
    EXPECT_TRUE(hostPadMotorOn(0));
    f.m().StopRumbling();
    EXPECT_FALSE(hostPadMotorOn(0));
    EXPECT_EQ(f.m().slots[0].emitter, &e->obj());

    // Only a pad in port 0 rumbles.
    _tagxPad other = mPad[0];
    other.port = 1;
    f.m().Update(&other, xVec3{}, 0.1f, false);
    EXPECT_FALSE(hostPadMotorOn(1));
    f.m().Update(nullptr, xVec3{}, 0.1f, false);
}

// A run switched off with an effect running leaves its slot pointing at an emitter of that
// run's scene: power-on forgets it, and the next run's update reads nothing of it.
TEST(xRumble, PowerOnForgetsTheEffectsOfTheRunBefore) {
    rumbleFixture f;
    auto endless = makeEffect(0.0f, 0.55f, SHAPE_CONSTANT, 3);
    f.m().Add(f.pad(), &endless->obj());
    f.update(0.25f);
    ASSERT_EQ(f.step(), stepFor(0.55f));
    OSInit();
    endless.reset();
    EXPECT_EQ(f.m().slots[0].emitter, nullptr);
    EXPECT_EQ(f.m().priority, nullptr);
    f.update(0.25f);
    EXPECT_EQ(f.step(), 0);
}
