// Vents: the state cycle and the state events, the damage box against the player (and the
// rolling ball), the boulders pushed or hit, the emission into the shared emitter assets, and
// vents whose type, emitters or asset are missing.
#include "game/entity/zVent.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEntBoulder.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using zgametest::eventLog;
using zgametest::eventsOf;

namespace {

// One 60 Hz frame. The default state times of 2, 1 and 0.5 s come to 120, 60 and 30 frames.
constexpr float kDt = 1.0f / 60.0f;
// These ids belong to objects the fixture registers in the scene hashtable. BOULDER is also the id
// under which boulder events are logged.
constexpr uint32_t TYPE = 0x6001, IDLE_EMITTER = 0x6002, DAMAGE_EMITTER = 0x6003, BOULDER = 0x6004;
// This quick-cull box spans the full signed-byte range in every field, so culling never rejects
// the player or the boulder.
const xQCData kAnywhere = {-128, -128, -128, -128, 127, 127, 127, 127};

// Writes x big-endian, most significant byte first; for example, 0x6001 becomes 00 00 60 01.
void put(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(static_cast<uint8_t>(x >> s));
}
// The float's bits are copied with memcpy rather than by a pointer cast, then written big-endian
// like an integer.
void putf(std::vector<uint8_t>& v, float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    put(v, x);
}
// Writes the 16-byte header shared by both assets: the id, the type byte, three fixed bytes, the
// hash of the kind string and a zero word.
void head(std::vector<uint8_t>& v, uint32_t id, uint8_t type, const char* kind) {
    put(v, id);
    v.push_back(type);
    v.push_back(0);
    v.push_back(0);
    v.push_back(1);
    put(v, xStrHash(kind));
    put(v, 0);
}

// The header plus six words, 40 bytes in all. The idle, warn and damage emitter ids each come
// before a zero. warnEmitter defaults to 0, so the warn state has no template.
std::vector<uint8_t> typeAsset(uint32_t warnEmitter = 0) {
    std::vector<uint8_t> v;
    head(v, TYPE, 106, "game_object:VentType");
    for (uint32_t id : {IDLE_EMITTER, 0u, warnEmitter, 0u, DAMAGE_EMITTER, 0u})
        put(v, id);
    return v;
}

// The defaults give every vent a 2 s idle, a 1 s warn and a 0.5 s damage state.
struct ventDesc {
    uint32_t type = TYPE;
    xVec3 pos = {0, 0, 0};
    xVec3 rot = {0, 0, 0};
    float strength = 0;
    uint32_t flags = 0;
    float idle = 2, warn = 1, damage = 0.5f;
};

// The header, the type id, thirteen floats (position, rotation, seven fixed values giving the
// damage box, then strength), the flags and the three state times: 88 bytes. Cutting it to 70 ends
// it inside the strength.
std::vector<uint8_t> ventAsset(const ventDesc& d) {
    std::vector<uint8_t> v;
    head(v, 0x6100, 107, "game_object:Vent");
    put(v, d.type);
    for (float f : {d.pos.x, d.pos.y, d.pos.z, d.rot.x, d.rot.y, d.rot.z, -1.0f, 0.0f, -1.0f, 1.0f,
                    4.0f, 1.0f, d.strength})
        putf(v, f);
    put(v, d.flags);
    for (float f : {d.idle, d.warn, d.damage})
        putf(v, f);
    return v;
}

// Sets up memory, a test scene, quick-cull and a 10 by 10 collision grid, two emitters and the
// vent type in the scene hashtable, and a sphere player. zVentDamagePlayer is swapped for
// recordDamage, so damage is counted rather than applied.
class zVentTest : public ::testing::Test {
  protected:
    int level = 0;
    std::unique_ptr<zgametest::testScene> scene;
    std::vector<uint8_t> typeBytes, ventBytes;
    zVentType type{};
    zVent vent{};

    // Two template emitters with assets and properties of their own.
    xParEmitter emitters[2]{};
    xParEmitterAsset emitterAssets[2]{};
    // Zeroed raw storage of the props asset's size, handed to each emitter through a
    // reinterpret_cast.
    uint8_t props[2][sizeof(xParEmitterPropsAsset)]{};

    xEnt player{};
    int damageCount = 0;
    xBase* damageSource = nullptr;

    xEntBoulder boulder{};
    xModelInstance boulderModel{};
    xMat4x3 boulderMat = g_I3;

    // recordDamage is a plain function pointer with no context, so this static, set in SetUp, lets
    // it reach the running fixture's counters.
    static zVentTest* sCurrent;
    static int32_t recordDamage(xBase* source, uint32_t amount) {
        sCurrent->damageCount += static_cast<int>(amount);
        sCurrent->damageSource = source;
        return 1;
    }
    int32_t (*savedDamage)(xBase*, uint32_t) = nullptr;

    void SetUp() override {
        OSInit();
        xMemInit();
        // TearDown pops back to this level after dropping the scene, so whatever the loads
        // allocated is released.
        level = xMemPushBase();
        scene = std::make_unique<zgametest::testScene>(std::vector<uint8_t>{0});
        sCurrent = this;
        savedDamage = zVentDamagePlayer;
        zVentDamagePlayer = recordDamage;
        const xBox area = {{50, 20, 50}, {-50, -20, -50}};
        xQuickCullInit(&xqc_def_ctrl, &area);
        xGridInit(&colls_grid, &area, 10, 10, 1);

        const uint32_t ids[2] = {IDLE_EMITTER, DAMAGE_EMITTER};
        for (int i = 0; i < 2; i++) {
            emitters[i].base.id = ids[i];
            emitters[i].base.kind = &xParEmitterKind;
            emitters[i].base.baseType = 38;
            emitters[i].tasset = &emitterAssets[i];
            emitters[i].prop = reinterpret_cast<xParEmitterPropsAsset*>(props[i]);
            emitterAssets[i].vel[0] = 0.0f;
            // The vertical speeds differ, 3 for idle and 4 for damage, so the tests can tell which
            // template a vent copied.
            emitterAssets[i].vel[1] = 3.0f + static_cast<float>(i);
            emitterAssets[i].vel[2] = 1.0f;
            zSceneObjHashtableAdd(ids[i], &emitters[i].base);
        }
        typeBytes = typeAsset();
        type.base.kind = &zVentTypeKind;
        zVentType::load(type.base, xAssetView(typeBytes.data(), uint32_t(typeBytes.size())));
        // Setting the kind again after the load makes sure it holds zVentTypeKind when registered,
        // whatever the load wrote into the base.
        type.base.kind = &zVentTypeKind;
        // Registered under TYPE so that vents naming TYPE find it. The inert test names an
        // unregistered id instead.
        zSceneObjHashtableAdd(TYPE, &type.base);

        player.base.id = 0x7000;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.5f;
        // A radius of 0.5 centred 1 up puts the player inside the box of a vent at the origin.
        player.bound.sph.center = {0, 1, 0};
        player.bound.qcd = kAnywhere;
        globals.player.ent = &player;
        // Player 0 with gTambBall and boulderVehicle cleared means the player is not the ball and
        // no boulder is his own. The tests turn these on one at a time.
        gCurrentPlayer = 0;
        gTambBall = 0;
        boulderVehicle = nullptr;
    }
    void TearDown() override {
        zVentDamagePlayer = savedDamage;
        globals.player.ent = nullptr;
        gTambBall = 0;
        boulderVehicle = nullptr;
        xGridKill(&colls_grid);
        scene.reset();
        xMemPopBase(level);
    }
    void make(const ventDesc& d) {
        // Kept in a member rather than a local, so the bytes last as long as the fixture.
        ventBytes = ventAsset(d);
        vent.base.kind = &zVentKind;
        zVent::load(vent.base, xAssetView(ventBytes.data(), uint32_t(ventBytes.size())));
        vent.base.kind = &zVentKind;
    }
    void send(uint32_t event) {
        // Delivers the event straight to the vent with no sender and no parameters, forced to
        // always run.
        zEntEvent(nullptr, 0, &vent.base, event, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_ALWAYS);
    }
    // Builds a boulder sphere of radius 0.5 and adds it to the collision grid, where the vent can
    // find it. Its events go to zgametest::recordEvent for eventsOf(BOULDER).
    void fileBoulder(const xVec3& centre) {
        boulder.ent.base.id = BOULDER;
        boulder.ent.base.baseType = 47;
        boulder.ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        boulder.ent.base.kind = &xEntBoulderKind;
        boulder.ent.base.eventFunc = zgametest::recordEvent;
        boulder.ent.flags = XENT_VISIBLE;
        boulder.ent.update = [](xEnt*, xScene*, float) {};
        boulderModel.Mat = &boulderMat;
        boulder.ent.model = &boulderModel;
        boulder.ent.gridBound.data = &boulder.ent;
        boulder.ent.gridBound.gx = boulder.ent.gridBound.gz = -1;
        boulder.ent.bound.type = XBOUND_TYPE_SPHERE;
        boulder.ent.bound.sph.center = centre;
        boulder.ent.bound.sph.r = 0.5f;
        xBoundUpdate(&boulder.ent.bound);
        // The quick-cull data is overwritten after xBoundUpdate, so the boulder is never culled
        // away.
        boulder.ent.bound.qcd = kAnywhere;
        xGridAdd(&colls_grid, &boulder.ent);
    }
};
zVentTest* zVentTest::sCurrent = nullptr;

} // namespace

// 480 frames is 8 s, and one idle-warn-damage cycle is 3.5 s (210 frames), so at least six
// finished runs are recorded. The run still in progress at the end is never pushed.
TEST_F(zVentTest, CyclesThroughItsStatesEachAtLeastItsTime) {
    make({.flags = ZVENT_CYCLE});
    EXPECT_EQ(vent.state, zVent::ZVENT_IDLE);
    std::vector<std::pair<uint32_t, int>> runs; // state and frames spent in it
    uint32_t last = vent.state;
    int frames = 0;
    for (int i = 0; i < 60 * 8; i++) {
        vent.update(kDt);
        frames++;
        if (vent.state != last) {
            // frames - 1 because the frame that changed the state is counted as the first frame of
            // the new run.
            runs.push_back({last, frames - 1});
            last = vent.state;
            frames = 1;
        }
    }
    ASSERT_GE(runs.size(), 6u);
    const uint32_t order[3] = {zVent::ZVENT_IDLE, zVent::ZVENT_WARN, zVent::ZVENT_DAMAGE};
    const int least[3] = {120, 60, 30};
    for (size_t i = 0; i < runs.size(); i++) {
        EXPECT_EQ(runs[i].first, order[i % 3]) << i;
        EXPECT_GE(runs[i].second, least[i % 3]) << i;
        // Two frames of slack allow for the float accumulation of kDt.
        EXPECT_LE(runs[i].second, least[i % 3] + 2) << i;
    }
}

TEST_F(zVentTest, WithoutTheCycleTheStateHoldsUntilAnEvent) {
    make({});
    for (int i = 0; i < 600; i++)
        vent.update(kDt);
    EXPECT_EQ(vent.state, zVent::ZVENT_IDLE);
    send(599);
    EXPECT_EQ(vent.state, zVent::ZVENT_DAMAGE);
    send(598);
    EXPECT_EQ(vent.state, zVent::ZVENT_WARN);
    send(600);
    EXPECT_EQ(vent.state, zVent::ZVENT_OFF);
    send(597);
    EXPECT_EQ(vent.state, zVent::ZVENT_IDLE);
    // From off, events 10 and 88 also restore idle and set the time left to the full 2 s idle
    // time, even from 0.25.
    for (uint32_t back : {10u, 88u}) {
        send(600);
        vent.timeLeft = 0.25f;
        send(back);
        EXPECT_EQ(vent.state, zVent::ZVENT_IDLE);
        EXPECT_FLOAT_EQ(vent.timeLeft, 2.0f);
    }
    // The state events keep the time left: the cycle goes on from the new state.
    make({.flags = ZVENT_CYCLE});
    vent.timeLeft = 0.1f;
    // 0.1 s is left in the damage state, so seven frames (about 0.117 s) use it up and the cycle
    // moves on to idle.
    send(599);
    EXPECT_FLOAT_EQ(vent.timeLeft, 0.1f);
    for (int i = 0; i < 7; i++)
        vent.update(kDt);
    EXPECT_EQ(vent.state, zVent::ZVENT_IDLE);
}

TEST_F(zVentTest, DamagingVentHurtsThePlayerInItsBoxEveryFrame) {
    make({});
    vent.update(kDt);
    EXPECT_EQ(damageCount, 0) << "idle";
    send(599);
    for (int i = 0; i < 10; i++)
        vent.update(kDt);
    // One call per damaging frame: 10 updates give 10 points.
    EXPECT_EQ(damageCount, 10);
    EXPECT_EQ(damageSource, &vent.base);
    // Outside the box (it reaches 4 up and 1 aside).
    damageCount = 0;
    // Beyond the 4 of height, and then 2 to the side, which stays outside even after the 0.5
    // radius.
    player.bound.sph.center = {0, 5, 0};
    vent.update(kDt);
    player.bound.sph.center = {2, 1, 0};
    vent.update(kDt);
    EXPECT_EQ(damageCount, 0);
    // Turned on its side by pi/2 of pitch, the box lies along the old at axis.
    make({.rot = {0, 1.5707964f, 0}});
    send(599);
    player.bound.sph.center = {0, 0, 3};
    vent.update(kDt);
    player.bound.sph.center = {0, 3, 0};
    vent.update(kDt);
    // Only the point along z is hit after the pitch, so the count rises to 1.
    EXPECT_EQ(damageCount, 1);
    send(600);
    player.bound.sph.center = {0, 0, 3};
    vent.update(kDt);
    EXPECT_EQ(damageCount, 1) << "off";
}

TEST_F(zVentTest, TheRollingBallIsHurtOnlyWithItsFlag) {
    // gTambBall stays set for the whole test, so the last case shows that player 1 is hurt even
    // without ZVENT_HURTS_BALL.
    gTambBall = 1;
    for (uint32_t flags : {0u, uint32_t(ZVENT_HURTS_BALL)}) {
        damageCount = 0;
        make({.flags = flags});
        send(599);
        vent.update(kDt);
        EXPECT_EQ(damageCount, flags ? 1 : 0) << flags;
    }
    // The second character is never the ball.
    gCurrentPlayer = 1;
    damageCount = 0;
    make({});
    send(599);
    vent.update(kDt);
    EXPECT_EQ(damageCount, 1);
}

// The boulder at (0, 2, 0) sits inside the box, and the player is moved out of it. In the table, a
// vent without the hit flag pushes up with strength times 1000 (2 gives 2000, 0.5 gives 500). With
// the flag and a nonzero strength it sends one event, 58, and does not push. With zero strength it
// does nothing.
TEST_F(zVentTest, BouldersArePushedUpOrHit) {
    fileBoulder({0, 2, 0});
    player.bound.sph.center = {30, 0, 0};
    struct row {
        float strength;
        uint32_t flags;
        float force;
        size_t hits;
    };
    for (const row& r : {row{2, 0, 2000, 0}, row{2, ZVENT_HIT_BOULDERS, 0, 1},
                         row{0, ZVENT_HIT_BOULDERS, 0, 0}, row{0.5f, 0, 500, 0}}) {
        boulder.force = {};
        eventLog().clear();
        make({.strength = r.strength, .flags = r.flags});
        send(599);
        vent.update(kDt);
        EXPECT_FLOAT_EQ(boulder.force.y, r.force) << r.strength << " " << r.flags;
        EXPECT_FLOAT_EQ(boulder.force.x, 0.0f);
        EXPECT_EQ(eventsOf(BOULDER).size(), r.hits) << r.strength << " " << r.flags;
        if (r.hits) {
            EXPECT_EQ(eventsOf(BOULDER)[0], 58u);
        }
    }
    // The player's own ball is pushed even by a vent that hits.
    gTambBall = 1;
    boulderVehicle = &boulder;
    boulder.force = {};
    eventLog().clear();
    make({.strength = 2, .flags = ZVENT_HIT_BOULDERS});
    send(599);
    vent.update(kDt);
    EXPECT_FLOAT_EQ(boulder.force.y, 2000.0f);
    EXPECT_TRUE(eventsOf(BOULDER).empty());
    // A boulder outside the box is left alone.
    gTambBall = 0;
    boulderVehicle = nullptr;
    boulder.force = {};
    boulder.ent.bound.sph.center = {3, 2, 0};
    make({.strength = 2});
    send(599);
    vent.update(kDt);
    EXPECT_FLOAT_EQ(boulder.force.y, 0.0f);
}

TEST_F(zVentTest, EachStateEmitsFromTheVentIntoTheSharedAssets) {
    make({.pos = {4, 5, 6}, .rot = {1.5707964f, 0, 0}});
    // The state velocities are copied from the templates at load: 3 from idle, 4 from damage.
    EXPECT_FLOAT_EQ(vent.vel[0].y, 3.0f);
    EXPECT_FLOAT_EQ(vent.vel[2].y, 4.0f);
    vent.update(kDt);
    EXPECT_FLOAT_EQ(emitterAssets[0].pos[0], 4.0f);
    EXPECT_FLOAT_EQ(emitterAssets[0].pos[2], 6.0f);
    // Velocity (0, 3, 1) turned by a quarter turn of yaw: at = +x.
    EXPECT_NEAR(emitterAssets[0].vel[0], 1.0f, 1e-5f);
    EXPECT_NEAR(emitterAssets[0].vel[1], 3.0f, 1e-5f);
    EXPECT_NEAR(emitterAssets[0].vel[2], 0.0f, 1e-5f);
    // Only the emitting state's asset is written, so the damage asset still holds its zeroed
    // position.
    EXPECT_FLOAT_EQ(emitterAssets[1].pos[0], 0.0f) << "the damage emitter waits";
    send(599);
    vent.update(kDt);
    EXPECT_FLOAT_EQ(emitterAssets[1].pos[1], 5.0f);
    // The warn state's template is missing: its copy emits nothing and the vent runs on.
    send(598);
    vent.update(kDt);
    // With no warn template, the copy's tasset is null, and the update does not fail.
    EXPECT_EQ(vent.emitter[1].tasset, nullptr);
    // Each vent keeps a copy of its own.
    EXPECT_NE(&vent.emitter[0], &emitters[0]);
    // The copy shares the template's asset, which is why the test reads the emitter positions and
    // velocities from emitterAssets.
    EXPECT_EQ(vent.emitter[0].tasset, &emitterAssets[0]);
}

TEST_F(zVentTest, VentWithoutItsTypeOrRecordIsInert) {
    // No object is registered under 0x9999. Without a type the vent deals no damage and does not
    // cycle, so it stays in the damage state the event set.
    make({.type = 0x9999, .flags = ZVENT_CYCLE});
    EXPECT_EQ(vent.type, nullptr);
    send(599);
    for (int i = 0; i < 300; i++)
        vent.update(kDt);
    EXPECT_EQ(damageCount, 0);
    EXPECT_EQ(vent.state, zVent::ZVENT_DAMAGE);
    // An object of another kind under the type's id is no type either.
    make({.type = IDLE_EMITTER});
    EXPECT_EQ(vent.type, nullptr);
    // Too short for its record.
    std::vector<uint8_t> b = ventAsset({});
    // 70 bytes stops inside the strength field, so the record is rejected and the asset stays
    // null.
    b.resize(70);
    ventBytes = b;
    zVent::load(vent.base, xAssetView(ventBytes.data(), uint32_t(ventBytes.size())));
    EXPECT_EQ(vent.asset, nullptr);
    send(599);
    vent.update(kDt);
    EXPECT_EQ(damageCount, 0);
    // A type too short for its record names no emitters.
    std::vector<uint8_t> t = typeAsset();
    // 30 bytes stops inside the emitter ids, so neither the asset nor any emitter is taken.
    t.resize(30);
    zVentType shortType{};
    zVentType::load(shortType.base, xAssetView(t.data(), uint32_t(t.size())));
    EXPECT_EQ(shortType.asset, nullptr);
    EXPECT_EQ(shortType.emitter[0], nullptr);
}
