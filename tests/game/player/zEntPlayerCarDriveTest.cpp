// The drivable car: its events, nitros and damage models, and its driving in a small world
// (the player tests' floor and walls, with decks of the car's surface kinds laid on it).
#include "game/player/zEntPlayerCar.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEntBoulder.h"
#include "core/logic/xCounter.h"
#include "core/math/xRand.h"
#include "core/particle/xParEmitter.h"
#include "core/pad/xRumble.h"
#include "game/fx/zParPTank.h"
#include "game/scene/zScene.h"
#include "platform/mem/iMemMgr.h"
#include "playerCollFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv27test;

namespace {

// One 60 Hz frame, the step each CarUpdate call in step() takes.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;

// One event the car sent: its target, its number, and its first parameter.
struct eventSeen {
    xBase* to;
    uint32_t event;
    float p0;
};
std::vector<eventSeen> sEvents;

// Handler for the player, the rumbles, the counter and the boulder. A call without parameters
// records -1 as p0, and every call answers 0.
int32_t recordEvent(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    sEvents.push_back({to, event, param != nullptr ? param[0] : -1.0f});
    return 0;
}

// Counts recorded events with both this target and this number. Tests use it to check an event
// went out exactly once or not at all.
int countEvents(const xBase* to, uint32_t event) {
    int n = 0;
    for (const eventSeen& e : sEvents)
        n += e.to == to && e.event == event;
    return n;
}

// A rumble object that keeps the intensity it was given.
struct testRumble {
    xRumble::emitterBase e{};
    // Stays -1 until the car sets an intensity, so -1 means the rumble was never given one.
    float intensity = -1.0f;
};
std::vector<testRumble*> sRumbles;
// Only the second entry is filled. It finds the testRumble whose emitter matches by address and
// stores the intensity, and an emitter not in sRumbles is ignored.
const xRumble::emitterVTable kRumbleVtbl = {nullptr,
                                            [](const xRumble::emitterBase& e, float intensity) {
                                                for (testRumble* r : sRumbles)
                                                    if (&r->e == &e)
                                                        r->intensity = intensity;
                                            }};

// An enemy that counts the damage it takes.
class hitEnemy : public testEnemy {
  public:
    std::vector<int32_t> kinds;
    // Records each damage kind instead of applying it, so a test can check the kind and the count
    // of hits.
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t, int32_t) override {
        kinds.push_back(kind);
    }
};

// Built in a lambda so its fields can be set one by one during static initialisation. It marks the
// entity as an enemy NPC.
const xBaseKind kEnemyKind = [] {
    xBaseKind k;
    k.name = "test enemy";
    k.baseType = BT_ENEMY;
    k.flags = XKIND_NPC;
    return k;
}();

class zCarTest : public playerCollFixture {
  protected:
    zCar car{};
    zScene zscene{};
    zScene* savedScene = nullptr;
    // A deque, so the references deck() hands out stay valid as more decks are added. hitEnemies
    // is a deque for the same reason.
    std::deque<testSurface> surfaces;
    std::deque<hitEnemy> hitEnemies;
    testRumble collide, damage, boostStart, boost;

    void SetUp() override {
        playerCollFixture::SetUp();
        xrand_RandomInit();
        // The car reads the current scene. It is pointed at a scene sharing the level's
        // environment and put back in TearDown.
        savedScene = globals.sceneCur;
        zscene.env = &level.env;
        globals.sceneCur = &zscene;
        sEvents.clear();
        player.base.baseFlags |= XBASE_ENABLED;
        // Records what the car sends the player, such as event 51 when it is destroyed.
        player.base.eventFunc = recordEvent;
        sRumbles = {&collide, &damage, &boostStart, &boost};
        for (testRumble* r : sRumbles) {
            r->e.vtbl = &kRumbleVtbl;
            r->e.base.baseFlags = XBASE_ENABLED;
            r->e.base.eventFunc = recordEvent;
        }
        // Every test starts with the car at the origin heading +z, rumbles attached.
        startCar({0.0f, 0.0f, 0.0f}, 0.0f);
    }
    void TearDown() override {
        globals.sceneCur = savedScene;
        sRumbles.clear();
        playerCollFixture::TearDown();
    }

    // The car reset on the floor at `pos` heading `yaw` (0: along +z), with the rumbles.
    void startCar(const xVec3& pos, float yaw) {
        // Reset comes first, then the matrix is rebuilt from yaw and pos and the four rumbles are
        // attached.
        car.Reset(&player, yaw, &pos);
        xMat3x3RotY(&car.mat, yaw);
        car.mat.pos = pos;
        car.rumbleCollide = &collide.e.base;
        car.rumbleDamage = &damage.e.base;
        car.rumbleBoostStart = &boostStart.e.base;
        car.rumbleBoost = &boost.e.base;
    }

    // A deck of a car surface kind whose top is the floor (y 0) over the box's x and z.
    testSurface& deck(uint8_t kind, float x0, float z0, float x1, float z1,
                      uint8_t damageType = 0) {
        testSurface& s = surfaces.emplace_back();
        s.asset.carSurface = kind;
        s.asset.damageType = damageType;
        // A box from y -1 to 0, so its top is the floor. Ids of 0x7000 plus the deck count keep
        // each deck distinct.
        xEnt& e =
            crate(0x7000 + static_cast<uint32_t>(surfaces.size()), {x0, -1.0f, z0}, {x1, 0.0f, z1});
        // The model's surface points at this deck's surface, which carries the car surface kind
        // and the damage type the car reads.
        e.model->Surface = &s.surf;
        return s;
    }

    // Runs n frames with the same inputs. Steer is in stick units, 100 of 128 in the steering
    // checks.
    void step(int n, float steer = 0.0f, bool throttle = false, bool brake = false,
              bool boost = false) {
        for (int i = 0; i < n; i++)
            car.CarUpdate(kDt, steer, throttle, brake, boost);
    }
    // Speed along the heading: the dot product of the at row with the velocity. It is negative
    // while rolling back.
    float forward() const {
        return car.mat.at.x * car.vel.x + car.mat.at.y * car.vel.y + car.mat.at.z * car.vel.z;
    }
};

} // namespace

// ---- Events, nitros and the damage models ---------------------------------------------------

TEST_F(zCarTest, GiveHealthHealsByItsAmountAndANegativeAmountIsAHit) {
    const struct {
        int32_t damage;
        bool withParam;
        float amount;
        int32_t after;
        bool spun;
    } rows[] = {
        {2, true, 5.0f, 0, false},  // clamped at intact
        {3, true, 1.0f, 3, false},  // nothing on a destroyed car
        {1, true, -1.0f, 2, true},  // a hit
        {1, true, 0.0f, 0, false},  // 0 counts as 1
        {2, false, 0.0f, 1, false}, // no parameter counts as 1
        {2, true, 1.9f, 1, false},  // truncated to 1
    };
    for (const auto& r : rows) {
        // A fresh car for each row, so a spin from an earlier row cannot change the next.
        startCar({0, 0, 0}, 0.0f);
        car.damage = r.damage;
        const float param[4] = {r.amount, 0, 0, 0};
        // Event 54, with the amount as the first parameter or with no parameter at all.
        car.HandleEvent(nullptr, &player.base, 54, r.withParam ? param : nullptr, nullptr, 0);
        EXPECT_EQ(car.damage, r.after) << r.damage << " " << r.amount;
        EXPECT_EQ(car.spinLeft || car.spinRight, r.spun) << r.damage << " " << r.amount;
    }
}

TEST_F(zCarTest, TheSecondHitWaitsForTheSpinAndTheThirdKillsTheCarOnce) {
    car.engineOn = 1;
    // The second of two hits at once is refused while the first's spin is pending, so damage stays
    // 1.
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    EXPECT_EQ(car.damage, 1);
    EXPECT_NE(car.spinLeft + car.spinRight, 0);
    EXPECT_FLOAT_EQ(damage.intensity, 1.0f);
    EXPECT_EQ(countEvents(&damage.e.base, 231), 1);

    car.spinLeft = car.spinRight = 0;
    car.spinning = 1; // playing: still no hit
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    EXPECT_EQ(car.damage, 1);

    car.spinning = 0;
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    // The spin is cleared after the hit so the next hit is not held back.
    car.spinLeft = car.spinRight = 0;
    EXPECT_EQ(car.damage, 2);
    EXPECT_EQ(countEvents(&player.base, 51), 0);
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    EXPECT_EQ(car.damage, 3);
    // The third hit destroys the car: one event 51 to the player and the engine off. A fourth hit
    // sends no second 51.
    EXPECT_EQ(countEvents(&player.base, 51), 1);
    EXPECT_EQ(car.engineOn, 0);
    car.spinLeft = car.spinRight = 0;
    car.HandleEvent(nullptr, &player.base, 58, nullptr, nullptr, 0);
    EXPECT_EQ(countEvents(&player.base, 51), 1);
}

TEST_F(zCarTest, TheEngineStopsSilentlyOnlyWithANonZeroParameter) {
    const float one[4] = {1.0f, 0, 0, 0};
    const float zero[4] = {0.0f, 0, 0, 0};
    // 772 turns the engine on. 773 with a parameter of 1 turns it off with playStopSound at 0. 773
    // without a parameter sets playStopSound, and the later stops with 1 and with 0 leave it at 1.
    car.HandleEvent(nullptr, &player.base, 772, nullptr, nullptr, 0);
    EXPECT_EQ(car.engineOn, 1);
    car.HandleEvent(nullptr, &player.base, 773, one, nullptr, 0);
    EXPECT_EQ(car.engineOn, 0);
    EXPECT_EQ(car.playStopSound, 0);
    car.HandleEvent(nullptr, &player.base, 773, nullptr, nullptr, 0);
    EXPECT_EQ(car.playStopSound, 1);
    car.HandleEvent(nullptr, &player.base, 773, one, nullptr, 0);
    car.HandleEvent(nullptr, &player.base, 773, zero, nullptr, 0);
    EXPECT_EQ(car.playStopSound, 1);
    // Others are the player's.
    car.HandleEvent(nullptr, &player.base, 10, nullptr, nullptr, 0);
    EXPECT_EQ(car.engineOn, 0);
}

TEST_F(zCarTest, NitrosStopAtTenForPickupsButAddWithoutACap) {
    // Pickups are allowed below 10, but AddNitros has no cap: 9 + 3 = 12. GetVarNitros points at
    // the same count.
    car.nitros = 9;
    EXPECT_TRUE(car.CanPickupNitros());
    car.AddNitros(3);
    EXPECT_EQ(car.nitros, 12);
    EXPECT_EQ(*car.GetVarNitros(), 12);
    car.nitros = 10;
    EXPECT_FALSE(car.CanPickupNitros());
}

TEST_F(zCarTest, AModelSwapHandsTheAnimationAndRootOverAndSendsUpBubbles) {
    xModelInstance dented{};
    xMat4x3 dentedMat = g_I3;
    dented.Mat = &dentedMat;
    xAnimPlay anim{};
    anim.ModelInst = &model;
    model.Anim = &anim;
    modelMat.pos = {3, 4, 5};
    // Level 0 is the intact model, 1 the dented one, and 2 has no model.
    sDamageModelInstances[0] = &model;
    sDamageModelInstances[1] = &dented;
    sDamageModelInstances[2] = nullptr;

    const uint32_t before = zParPTankBubblesSpawned();
    // Swapping to level 0 spawns no bubbles.
    car.ModelSwap(0, true);
    EXPECT_EQ(zParPTankBubblesSpawned(), before);
    car.ModelSwap(1, true);
    EXPECT_EQ(car.damage, 1);
    EXPECT_EQ(player.model, &dented);
    EXPECT_EQ(dented.Anim, &anim);
    EXPECT_EQ(anim.ModelInst, &dented);
    // Both bits of 0x104 are set on the new model, and its position is copied from the old model's
    // matrix.
    EXPECT_EQ(dented.Flags & 0x104, 0x104);
    expectVec(dentedMat.pos, {3, 4, 5});
    // The swap with bubbles on spawns 100 of them.
    EXPECT_EQ(zParPTankBubblesSpawned(), before + 100);

    // A level whose model is missing: the level changes, the model stays. Refused temporary
    // memory: no bubbles.
    std::vector<void*> held;
    // Takes temporary memory in 16-byte blocks until it is refused, so the next swap's bubbles
    // cannot be allocated. The blocks are given back newest first.
    while (void* p = iMemPushTemp(16))
        held.push_back(p);
    car.ModelSwap(2, true);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        iMemPopTemp(*it);
    EXPECT_EQ(car.damage, 2);
    EXPECT_EQ(player.model, &dented);
    EXPECT_EQ(zParPTankBubblesSpawned(), before + 100);

    car.SetFullHealth();
    EXPECT_EQ(player.model, &model);
    EXPECT_EQ(anim.ModelInst, &model);
    // The table is global, so it is cleared to keep this test's stack models from later tests.
    for (xModelInstance*& m : sDamageModelInstances)
        m = nullptr;
}

// Leaving a scene with a dented car: the damage models are freed and the car keeps no entity,
// model, emitter, texture, rumble or counter of the scene, and the next scene's set-up starts from
// an intact car without a puff of bubbles where the last one stood.
TEST_F(zCarTest, ASceneExitForgetsTheScenesModelsAndTheDamage) {
    xModelInstance dented{};
    xMat4x3 dentedMat = g_I3;
    dented.Mat = &dentedMat;
    sDamageModelInstances[0] = &model;
    sDamageModelInstances[1] = &dented;
    xParEmitter emitter{};
    // The emitter, texture and counter are set to this test's objects so Exit can be seen clearing
    // each one. Only the counter's pointer is checked, so a rumble's base serves.
    zCarEmitters[0] = &emitter;
    int texture = 0;
    zCarBrakeLightTexture = &texture;
    car.nitroCounter = &collide.e.base;
    car.ModelSwap(1, false);
    ASSERT_EQ(player.model, &dented);

    car.Exit();
    EXPECT_EQ(player.model, &model);
    for (xModelInstance* m : sDamageModelInstances)
        EXPECT_EQ(m, nullptr);
    EXPECT_EQ(zCarEmitters[0], nullptr);
    EXPECT_EQ(zCarBrakeLightTexture, nullptr);
    EXPECT_EQ(car.rumbleCollide, nullptr);
    EXPECT_EQ(car.rumbleDamage, nullptr);
    EXPECT_EQ(car.rumbleBoostStart, nullptr);
    EXPECT_EQ(car.rumbleBoost, nullptr);
    EXPECT_EQ(car.nitroCounter, nullptr);
    EXPECT_EQ(car.ent, nullptr);
    EXPECT_EQ(car.damage, 0);

    const uint32_t before = zParPTankBubblesSpawned();
    const xVec3 pos = {10.0f, 0.0f, 10.0f};
    // A Reset after Exit spawns no bubbles and keeps damage at 0.
    car.Reset(&player, 0.0f, &pos);
    EXPECT_EQ(zParPTankBubblesSpawned(), before);
    EXPECT_EQ(car.damage, 0);
}

// ---- Driving ----------------------------------------------------------------------------------

TEST_F(zCarTest, ThrottleFromRestSettlesAtTheSurfacesTopSpeed) {
    const struct {
        uint8_t kind;
        float top;
    } rows[] = {{1, 25.0f}, {ZCAR_SURF_SAND, 10.0f}};
    for (const auto& r : rows) {
        // The grid and entities are rebuilt for each row, so the previous row's deck is gone. The
        // area spans ±50 in x and z.
        xGridKill(&colls_grid);
        ents.clear();
        const xBox area = {{50, 20, 50}, {-50, -20, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        // A lane clear of the walls and the ramp.
        deck(r.kind, 20, -48, 40, 48);
        // At the lane's south end heading +z. One idle frame picks up the deck's surface kind.
        startCar({30, 0, -47}, 0.0f);
        step(1);
        EXPECT_EQ(car.surfaceIndex, r.kind);
        float last = 0.0f;
        // At most 240 frames (4 s), stopping before the lane ends at z 47. last holds the speed of
        // the final frame.
        for (int i = 0; i < 240 && car.mat.pos.z < 47.0f; i++) {
            step(1, 0.0f, true);
            last = forward();
        }
        EXPECT_NEAR(last, r.top, 0.1f) << int(r.kind);
        // The top speed is reached from below and never passed by more than 0.01.
        EXPECT_LE(last, r.top + 0.01f);
        EXPECT_NEAR(car.mat.pos.y, 0.0f, 0.2f);
    }
}

TEST_F(zCarTest, CoastingLosesOnePercentASubStepAndTheBrakeReversesToItsLimit) {
    deck(1, -40, -40, 40, 40);
    startCar({0, 0, -30}, 0.0f);
    step(30); // settled on its springs
    // 10 along the heading. One coasting frame leaves 9.9, 1% less.
    car.vel = car.mat.at * 10.0f;
    step(1);
    EXPECT_NEAR(forward(), 9.9f, 0.02f);

    startCar({0, 0, 20}, 0.0f);
    step(30);
    // From rest, one braked frame gives -0.15 and sets reversing rather than braking.
    step(1, 0.0f, false, true);
    EXPECT_NEAR(forward(), -0.15f, 0.01f);
    EXPECT_EQ(car.reversing, 1);
    EXPECT_EQ(car.braking, 0);
    // Two more seconds of braking reach the reverse limit of -13, to within one frame's change of
    // about 0.15.
    step(120, 0.0f, false, true);
    EXPECT_LE(forward(), -13.0f);
    EXPECT_GE(forward(), -13.0f - 0.16f);

    // Steering is mirrored while rolling back.
    const float yaw = car.yaw;
    // A positive steer while rolling back lowers the yaw.
    step(1, 100.0f, false, true);
    EXPECT_LT(car.yaw, yaw);
    car.vel = car.mat.at * 10.0f;
    const float yaw2 = car.yaw;
    step(1, 100.0f, true);
    // Driving forward, the yaw rises by kDt × 1.21 × 100 / 128 = 1/60 × 0.9453 ≈ 0.01576.
    EXPECT_NEAR(car.yaw - yaw2, kDt * 1.21f * 100.0f / 128.0f, 1e-5f);
}

// Without throttle the stick turns the car only from a speed of 1% of 25 (0.25) up; with
// the throttle held it turns at any speed.
TEST_F(zCarTest, TheSteeringWakesAtAQuarterUnitASecondWithoutThrottle) {
    deck(1, -40, -40, 40, 40);
    const float turn = kDt * 1.21f * 100.0f / 128.0f;
    const struct {
        float speed;
        bool throttle;
        float dyaw;
    } rows[] = {{0.24f, false, 0.0f},
                {0.25f, false, turn},
                {0.26f, false, turn},
                {0.0f, true, turn},
                {0.24f, true, turn}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.speed << (r.throttle ? " throttle" : ""));
        startCar({0, 0, 0}, 0.0f);
        step(30); // settled on its springs
        // The speed is set after the car has settled, just before the steered frame, so the row's
        // speed is the one the steering sees.
        car.vel = {0.0f, 0.0f, r.speed};
        const float yaw = car.yaw;
        step(1, 100.0f, r.throttle);
        EXPECT_NEAR(car.yaw - yaw, r.dyaw, 1e-6f);
    }
}

TEST_F(zCarTest, ABoostTakesOneNitroForTwoAndAHalfSeconds) {
    deck(1, -40, -40, 40, 40);
    _xCounter counter{};
    counter.base.kind = &xCounterKind;
    counter.base.baseFlags = XBASE_ENABLED;
    counter.base.eventFunc = recordEvent;
    car.nitroCounter = &counter.base;

    // With no nitros, holding boost starts nothing.
    step(1, 0.0f, false, false, true);
    EXPECT_FLOAT_EQ(car.boostTime, 0.0f);

    car.nitros = 2;
    step(1, 0.0f, false, false, true);
    EXPECT_EQ(car.nitros, 1);
    // One frame of BOOST_DURATION is already spent. The counter gets one event 11, and the
    // boost-start and boost rumbles one 231 each.
    EXPECT_NEAR(car.boostTime, BOOST_DURATION - kDt, 1e-5f);
    EXPECT_EQ(countEvents(&counter.base, 11), 1);
    EXPECT_EQ(countEvents(&boostStart.e.base, 231), 1);
    EXPECT_EQ(countEvents(&boost.e.base, 231), 1);
    // Holding boost while the boost runs takes no second nitro.
    step(10, 0.0f, false, false, true);
    EXPECT_EQ(car.nitros, 1);
    // 1 + 10 + 140 = 151 frames, past 2.5 s (150 frames). The boost ends and the boost rumble gets
    // one 639.
    step(140);
    EXPECT_FLOAT_EQ(car.boostTime, 0.0f);
    EXPECT_EQ(countEvents(&boost.e.base, 639), 1);

    // The counter hears only the first nitro used.
    counter.count = 1;
    step(1, 0.0f, false, false, true);
    EXPECT_EQ(car.nitros, 0);
    EXPECT_EQ(countEvents(&counter.base, 11), 1);

    // Destroyed: the boost ends at once.
    car.damage = 3;
    step(1);
    EXPECT_FLOAT_EQ(car.boostTime, 0.0f);
}

TEST_F(zCarTest, OilHoldsTwoSecondsAfterTheSlick) {
    deck(1, -40, -40, 40, 40);
    // The oil deck lies inside the plain deck around the origin, and the car standing there is
    // reported on oil.
    testSurface& oil = deck(ZCAR_SURF_OIL, -2, -2, 2, 2);
    (void)oil;
    startCar({0, 0, 0}, 0.0f);
    step(1);
    EXPECT_EQ(car.surfaceIndex, ZCAR_SURF_OIL);
    EXPECT_FLOAT_EQ(car.oilTimer, 2.0f);
    EXPECT_EQ(car.oilLinePlayed, 1);

    // Away from the oil at x 20, with the timer and the line mark set as if the car had just left
    // the slick.
    startCar({20, 0, 0}, 0.0f);
    car.oilTimer = 2.0f;
    car.oilLinePlayed = 1;
    // After 60 frames (1 s) the car still counts as on oil, with oil hits recorded. After 61 more,
    // 121 frames in all and past 2 s, it is back on kind 1 with the line mark cleared.
    step(60);
    EXPECT_EQ(car.surfaceIndex, ZCAR_SURF_OIL);
    EXPECT_NE(car.surfaceHits[ZCAR_SURF_OIL], 0);
    step(61);
    EXPECT_EQ(car.surfaceIndex, 1);
    EXPECT_EQ(car.oilLinePlayed, 0);
}

TEST_F(zCarTest, HazardSurfacesHurtOnceWhileTheSpinIsPending) {
    const struct {
        uint8_t kind;
        uint8_t damageType;
    } rows[] = {{ZCAR_SURF_HOT_SAUCE, 0}, {1, 6}};
    for (const auto& r : rows) {
        xGridKill(&colls_grid);
        ents.clear();
        const xBox area = {{50, 20, 50}, {-50, -20, -50}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        deck(r.kind, -40, -40, 40, 40, r.damageType);
        startCar({0, 0, 0}, 0.0f);
        // A steer of 50, which is not below 0, picks the left spin. The five frames after it, with
        // the spin pending, add no damage.
        step(1, 50.0f);
        EXPECT_EQ(car.damage, 1) << int(r.kind);
        EXPECT_EQ(car.spinLeft, 1); // steering left (>= 0)
        step(5, 50.0f);
        EXPECT_EQ(car.damage, 1);
    }
}

TEST_F(zCarTest, AWallSurfaceIsAWallAtAnyAngleAndABadKindIsNoSurface) {
    deck(ZCAR_SURF_WALL, -40, -40, 40, 40);
    startCar({0, 0, 0}, 0.0f);
    bool ground = true;
    float susp = 0;
    xVec3 n;
    // The sphere centre is 0.7 above the deck and moving down, so it meets the deck's top.
    const xVec3 centre = {0, 0.7f, 0};
    const xVec3 v = {0, -1, 0};
    car.SphereCollision(&centre, &v, &ground, &susp, &n);
    ASSERT_GE(car.collisCount, 1);
    bool wall = false;
    for (int i = 0; i < car.collisCount; i++)
        wall |= car.collis[i].optr != nullptr && car.collisClass[i] == ZCAR_COLL_WALL_REBOUND;
    EXPECT_TRUE(wall);

    // A kind byte past 21 names no kind.
    surfaces.back().asset.carSurface = 22;
    car.SphereCollision(&centre, &v, &ground, &susp, &n);
    for (uint8_t hit : car.surfaceHits)
        EXPECT_EQ(hit, 0);
    testSurface bare;
    // A surface without moprops gives -1.
    bare.surf.moprops = nullptr;
    EXPECT_EQ(zSurfaceGetCarSurface(&bare.surf), -1);
}

// ---- Contacts -----------------------------------------------------------------------------------

TEST_F(zCarTest, ReboundsCrashHeadOnAndRumbleBySideImpactAndLanding) {
    car.mat = g_I3; // heading +z
    // One contact, whose normal and incoming velocity each row sets.
    car.collisCount = 1;
    const struct {
        xVec3 normal;
        xVec3 vel;
        float rumble; // -1: none
        bool crash;
    } rows[] = {
        {{0, 0, -1}, {0, 0, 11}, 1.0f, true},                    // head on above 10
        {{0, 0, -1}, {0, 0, 9}, -1.0f, false},                   // head on, slow
        {{-1, 0, 0}, {12.0f / 1.7f, 0, 5}, 2.0f / 15.0f, false}, // side: changes by 12
        {{-1, 0, 0}, {10.0f / 1.7f, 0, 5}, -1.0f, false},        // side: by 10, silent
        {{0, 1, 0}, {0, -6, 3}, 6.0f / 9.0f, false},             // hard landing: |dy| 9
    };
    for (const auto& r : rows) {
        // Reset for every row, so a row without a rumble shows -1. crashed is reset too, so only a
        // head-on row can set it.
        collide.intensity = -1.0f;
        car.crashed = 0;
        car.collis[0] = xCollis{};
        car.collis[0].norm = r.normal;
        car.collisClass[0] = ZCAR_COLL_WALL_REBOUND;
        xVec3 v = r.vel;
        // The rebound changes v in place.
        car.ApplyCollisionRebounds(&v);
        EXPECT_NEAR(collide.intensity, r.rumble, 1e-4f) << r.vel.x << " " << r.vel.y;
        EXPECT_EQ(car.crashed != 0, r.crash);
    }
    // Only contacts with the rebound bit.
    car.collisClass[0] = ZCAR_COLL_WALL;
    xVec3 v = {0, 0, 11};
    car.ApplyCollisionRebounds(&v);
    EXPECT_FLOAT_EQ(v.z, 11.0f);
}

TEST_F(zCarTest, DrivingHeadOnIntoAWallCrashesAndAPassThroughStaysPut) {
    startCar({2.5f, 0, 0}, kPi / 2.0f); // facing +x, the wall at x 5
    car.vel = {15, 0, 0};
    step(10);
    EXPECT_EQ(car.crashed, 1);
    // The crash is flagged and the car is held short of the wall.
    EXPECT_LT(car.mat.pos.x, 5.0f);

    // So fast the sphere would land past the wall: the ray stops the move.
    startCar({0, 0, 0}, kPi / 2.0f);
    // 600 a second is 10 units a frame, enough to jump the wall in one frame without the ray.
    car.vel = {600, 0, 0};
    const xVec3 before = car.mat.pos;
    step(1);
    EXPECT_NEAR(car.mat.pos.x, before.x, 0.05f);
    EXPECT_NEAR(car.mat.pos.z, before.z, 0.05f);
}

TEST_F(zCarTest, AnEnemyTakesCarDamageWithoutContact) {
    hitEnemy& n = hitEnemies.emplace_back();
    xEnt& e = *n.e();
    // Set up like a filed NPC: a kind, a grid back-pointer, a cell of -1 until filed, and NPC
    // collision.
    e.base.id = 0x4E4D45;
    e.base.baseType = BT_ENEMY;
    e.base.baseFlags = XBASE_IS_ENTITY;
    e.base.kind = &kEnemyKind;
    e.gridBound.data = &e;
    e.gridBound.gx = e.gridBound.gz = -1;
    e.collisionType = XENT_COLLTYPE_NPC;
    e.collCheckMask = 0x18;
    e.model = &models.emplace_back();
    e.bound.type = XBOUND_TYPE_SPHERE;
    // 1.5 ahead of the car's sphere with radius 1, overlapping it.
    e.bound.sph.center = {0, 0.7f, 1.5f};
    e.bound.sph.r = 1.0f;
    file(e, &npcs_grid);

    bool ground = false;
    float susp = 0;
    xVec3 nrm;
    const xVec3 centre = {0, 0.7f, 0};
    const xVec3 v = {0, 0, 5};
    // One call damages the enemy once, with kind 21.
    car.SphereCollision(&centre, &v, &ground, &susp, &nrm);
    ASSERT_EQ(n.kinds.size(), 1u);
    EXPECT_EQ(n.kinds[0], 21);
    // The contact with the enemy has no hit flag and is classed as floor.
    for (int i = 0; i < car.collisCount; i++) {
        if (car.collis[i].optr == &e) {
            EXPECT_EQ(car.collis[i].flags & XCOLLIS_HIT, 0u);
            EXPECT_EQ(car.collisClass[i], ZCAR_COLL_FLOOR);
        }
    }
}

TEST_F(zCarTest, ASpinningBoulderSpinsTheCarToItsSideAndIsPushed) {
    // Static, so the boulder's asset pointer stays valid for the whole test. Flag 0x2 is the one
    // this test needs.
    static xEntBoulderAsset asset{};
    asset.flags = 0x2u;
    // On the heap and freed when the test ends, which is why it leaves the grid at the end.
    auto b = std::make_unique<xEntBoulder>();
    xEnt& e = b->ent;
    e.base.id = 0xB0;
    e.base.baseType = BT_BOULDER;
    e.base.baseFlags = XBASE_IS_ENTITY | XBASE_ENABLED;
    e.base.kind = &xEntBoulderKind;
    e.base.eventFunc = recordEvent;
    e.gridBound.data = &e;
    e.gridBound.gx = e.gridBound.gz = -1;
    e.collisionType = XENT_COLLTYPE_DYNAMIC;
    e.collCheckMask = 0x18;
    e.model = &models.emplace_back();
    e.bound.type = XBOUND_TYPE_SPHERE;
    e.bound.sph.center = {-1.5f, 0.7f, 0}; // on the car's left (its right row is +x)
    e.bound.sph.r = 1.0f;
    b->basset = &asset;
    file(e, &colls_grid);

    car.vel = {-5, 0, 0}; // closing on it
    bool ground = false;
    float susp = 0;
    xVec3 nrm;
    const xVec3 centre = {0, 0.7f, 0};
    // The car's own velocity is passed, so the boulder check sees the closing speed.
    car.SphereCollision(&centre, &car.vel, &ground, &susp, &nrm);
    EXPECT_EQ(car.damage, 1);
    // A boulder on the left gives a right spin and one point of damage. The boulder is pushed
    // further along -x and gets one event 58.
    EXPECT_EQ(car.spinRight, 1);
    EXPECT_LT(b->vel.x, 0.0f);
    EXPECT_EQ(countEvents(&e.base, 58), 1);
    // Removed before the boulder is freed, so the global grid keeps no entry for it.
    xGridRemove(&e.gridBound);
}

TEST_F(zCarTest, InTheAirTheNoseFollowsAFifthOfThePathsPitch) {
    car.mat = g_I3;
    car.onGround = 0;
    car.vel = {0, -10, 10}; // 45 degrees down along +z
    xMat3x3 out;
    const xVec3 none = {0, 0, 0};
    // At 0.05 s of air the nose keeps its current pitch, with at.y still 0.5.
    car.airTime = 0.05f;
    car.mat.at = {0, 0.5f, 0.8660254f};
    car.CalculateIdealOrientation(0.0f, &out, &none);
    EXPECT_FLOAT_EQ(out.at.y, 0.5f);

    car.airTime = 0.07f;
    car.CalculateIdealOrientation(0.0f, &out, &none);
    // Past 0.06 s the 45° path gives a fifth of its pitch, 9°, and sin 9° ≈ 0.1564. Only the size
    // is checked, and the nose stays in the yz plane.
    EXPECT_NEAR(std::fabs(out.at.y), std::sin(9.0f * kPi / 180.0f), 1e-4f);
    EXPECT_NEAR(out.at.x, 0.0f, 1e-5f);

    // On the ground the car lies on the ground's normal.
    car.onGround = 1;
    const xVec3 slope = {0.5f, 0.8660254f, 0};
    car.CalculateIdealOrientation(0.0f, &out, &slope);
    // On the ground the up row takes the slope's normal.
    EXPECT_NEAR(out.up.x, slope.x, 1e-4f);
    EXPECT_NEAR(out.up.y, slope.y, 1e-4f);
}
