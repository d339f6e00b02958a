// The cruise bubble's reach into the scene and its effects: the lock-on markers, the
// triggers' enter and exit events, the damage of a hit or the blast, the HUD's timer, fades
// and speed lines, the trail's samples, the blast rings and the bubble's passes, and the
// concert's note hazards.
#include "game/player/zEntCruiseBubble.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCamera.h"
#include "core/entity/xEnt.h"
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntTrigger.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpClump.h"
#include "host/gfx/hostRwFrame.h"
#include "host/os/hostOS.h"
#include "game/assetPackTest.h"
#include "game/zAssetTypes.h"
#include "testKit.h"
#include "tools/lib/mdlWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace cruise_bubble;

namespace {

constexpr float DEG = 0.017453292f;

std::vector<std::pair<const xBase*, uint32_t>> gHeard;
std::vector<float> gHeardParam;
int32_t hear(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget, uint32_t) {
    gHeard.push_back({to, event});
    gHeardParam.push_back(param != nullptr ? param[0] : -1.0f);
    return 0;
}

xMat4x3 identityAt(const xVec3& pos) {
    xMat4x3 m = {};
    m.right = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    m.pos = pos;
    return m;
}

// Big-endian record bytes.
struct bytes {
    std::vector<uint8_t> b;
    bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    bytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    bytes& vec(xVec3 v) { return f32(v.x).f32(v.y).f32(v.z); }
    bytes& zero(int n) {
        b.insert(b.end(), size_t(n), 0);
        return *this;
    }
    bytes& link(uint16_t src, uint16_t dst, uint32_t id) {
        return u16(src).u16(dst).u32(id).zero(16).u32(0).u32(0);
    }
};

// A "TRIG" record of the shape (the corners, or the centre with the radius and height) with
// links from the source events given.
bytes trigAsset(uint8_t shape, xVec3 a, xVec3 b, bool oneWay, std::vector<uint16_t> links) {
    bytes t;
    t.u32(0x77).u8(1).u8(static_cast<uint8_t>(links.size())).u16(1);
    t.u8(0).u8(shape).u8(0).u8(0).u32(0).vec({}).vec({0, 0, 0}).zero(40);
    t.vec(a).vec(b).zero(24).vec({0, 0, 1}).u32(oneWay ? 1u : 0u);
    for (uint16_t src : links)
        t.link(src, 1, 0);
    return t;
}

struct trigger {
    bytes asset;
    zEntTrigger trig{};
    explicit trigger(bytes a) : asset(std::move(a)) {
        zEntTriggerInit(&trig, xAssetView(asset.b.data(), uint32_t(asset.b.size())));
        xBase& b = trig.ent.ent.base;
        b.kind = &zEntTriggerKind;
        b.eventFunc = hear;
    }
};

// An enemy that keeps what damaged it.
struct testEnemy : zNMECommon {
    int32_t kind = -1, amount = 0, power = 0;
    const xBase* source = nullptr;
    xVec3 dir = {};
    void Damage(int32_t k, const xBase* s, const xVec3* d, int32_t a, int32_t p) override {
        kind = k;
        source = s;
        dir = d != nullptr ? *d : xVec3{};
        amount = a;
        power = p;
    }
};
const xBaseKind enemyKind = {
    .name = "TestEnemy", .baseType = BT_ENEMY, .flags = XKIND_ENTITY | XKIND_NPC};

class zEntCruiseBubbleFX : public ::testing::Test {
  protected:
    void SetUp() override {
        OSInit();
        xMemInit();
        xMemPushBase();
        savedShared = CruiseBubble::shared;
        savedCamera = globals.camera;
        savedPower = globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR];
        savedScene = globals.sceneCur;
        savedHud = hud;
        gHeard.clear();
        gHeardParam.clear();
        CruiseBubble::load_groups(nullptr, 0);
        current_tweak = &normal_tweak;
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = 1;
        globals.camera.mat = identityAt({0, 0, 0});
        globals.camera.fov = 90.0f;
        globals.camera.render_camera = nullptr;
        hud = {};
        globals.sceneCur = &scene;
        CruiseBubble::shared.flags = FLAG_AVAILABLE;
        init();
        CruiseBubble::shared.hit_count = 0;
    }
    void TearDown() override {
        globals.sceneCur = savedScene;
        CruiseBubble::shared = savedShared;
        globals.camera = savedCamera;
        globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR] = savedPower;
        hud = savedHud;
        current_tweak = &normal_tweak;
        xMemPopBase(-1);
    }

    xEnt entAt(const xVec3& p) {
        xEnt e = {};
        e.base.baseFlags = XBASE_ENABLED;
        e.base.eventFunc = hear;
        e.bound.type = XBOUND_TYPE_SPHERE;
        xBoundCenter(e.bound) = p;
        e.bound.sph.r = 0.5f;
        return e;
    }

    zScene scene{};
    CruiseBubble savedShared;
    xCamera savedCamera;
    uint32_t savedPower = 0;
    zScene* savedScene = nullptr;
    hud_type savedHud;
};

// ---- Lock-on ----

// Along the camera's axis the cone runs from 3 to 40 units; at power level 1 a target is
// taken inside 4 degrees and kept, fading, out to 22.5 degrees.
TEST_F(zEntCruiseBubbleFX, LockOnTakesKeepsAndDropsByDistanceAndAngle) {
    show_hud(true);
    ASSERT_EQ(hud.mark_count, 1u);
    float best = 1.0f;
    xEnt near = entAt({0, 0, 2}), far = entAt({0, 0, 41});
    EXPECT_FALSE(check_lock_target(&near, best));
    EXPECT_FALSE(check_lock_target(&far, best));
    EXPECT_EQ(hud.mark_count, 1u);

    const float d = 10.0f;
    xEnt e = entAt({d * std::sin(3 * DEG), 0, d * std::cos(3 * DEG)});
    EXPECT_FALSE(check_lock_target(&e, best)); // marked now, best from the next test on
    ASSERT_EQ(hud.mark_count, 2u);
    EXPECT_FLOAT_EQ(hud.marks[1].intensity, 1.0f);
    EXPECT_EQ(hud.marks[1].target, &xBoundCenter(e.bound));

    xBoundCenter(e.bound) = {d * std::sin(15 * DEG), 0, d * std::cos(15 * DEG)};
    best = 1.0f;
    EXPECT_TRUE(check_lock_target(&e, best));
    EXPECT_NEAR(best, 15 * DEG, 1e-4f);
    EXPECT_EQ(hud.mark_count, 2u);
    EXPECT_NEAR(hud.marks[1].intensity, (22.5f - 15.0f) / (22.5f - 4.0f), 1e-3f);

    xEnt late = entAt({d * std::sin(15 * DEG), 0, d * std::cos(15 * DEG)});
    best = 1.0f;
    EXPECT_FALSE(check_lock_target(&late, best));
    EXPECT_EQ(hud.mark_count, 2u);
}

// A marker sits on the projection of the bound centre: straight ahead it is centred; to the
// left of the view it moves left. With 33 entries no marker is added.
TEST_F(zEntCruiseBubbleFX, MarkersSitOnTheProjectedCentreAndStopAt33) {
    show_hud(true);
    const float size = normal_tweak.hud_target_size;
    xVec3 ahead = {0, 0, 10};
    lock_target(-1, &ahead, 1.0f);
    ASSERT_EQ(hud.mark_count, 2u);
    EXPECT_NEAR(hud.marks[1].x, 0.5f - 0.5f * size, 1e-5f);
    EXPECT_NEAR(hud.marks[1].y, 0.5f - 0.5f * size, 1e-5f);
    // 90 degrees wide: x = +z at the edge; the camera's right row is +x, which the screen
    // shows on its left (the kit's right-handed camera).
    xVec3 edge = {5, 0, 10};
    lock_target(-1, &edge, 1.0f);
    EXPECT_NEAR(hud.marks[2].x + 0.5f * size, 0.25f, 1e-4f);

    std::vector<xVec3> many(40, xVec3{0, 0, 10});
    for (xVec3& p : many)
        lock_target(-1, &p, 1.0f);
    EXPECT_EQ(hud.mark_count, HUD_MARKS);
}

// ---- Triggers ----

TEST_F(zEntCruiseBubbleFX, TriggersHearEnterAndExitAsTheirLinksAsk) {
    trigger both(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false, {513, 514}));
    trigger exitOnly(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false, {514}));
    trigger enterOnly(trigAsset(1, {0, 0, 0}, {1, 0, 0}, false, {513}));
    trigger oneWay(trigAsset(1, {0, 0, 0}, {1, 0, 0}, true, {513, 514}));
    xEnt* trigs[] = {&both.trig.ent.ent, &exitOnly.trig.ent.ent, &enterOnly.trig.ent.ent,
                     &oneWay.trig.ent.ent};
    scene.trigs = trigs;
    scene.numTrigs = 4;
    const xVec3 back = {0, 0, -1}; // against the one-way trigger's direction (0, 0, 1)

    notify_triggers(&scene, {0.5f, 0, 0}, 0.3f, back);
    notify_triggers(&scene, {0.5f, 0, 0}, 0.3f, back);
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0], std::make_pair<const xBase*>(&both.trig.ent.ent.base, 513u));
    EXPECT_EQ(gHeard[1], std::make_pair<const xBase*>(&enterOnly.trig.ent.ent.base, 513u));
    EXPECT_EQ(exitOnly.trig.entered & 0x2, 0u);
    EXPECT_EQ(oneWay.trig.entered & 0x2, 0u);

    // Leaving: only the trigger that listens for the exit hears it; the entry-only one stays
    // marked until the end of the run.
    notify_triggers(&scene, {5, 0, 0}, 0.3f, back);
    ASSERT_EQ(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[2], std::make_pair<const xBase*>(&both.trig.ent.ent.base, 514u));
    EXPECT_NE(enterOnly.trig.entered & 0x2, 0u);
    clear_trigger_marks();
    EXPECT_EQ(enterOnly.trig.entered & 0x2, 0u);
    EXPECT_EQ(gHeard.size(), 3u);

    // The end of a flight far away: a trigger still holding the missile hears its exit.
    notify_triggers(&scene, {0.5f, 0, 0}, 0.3f, {0, 0, 1});
    gHeard.clear();
    notify_triggers(&scene, {1e38f, 1e38f, 1e38f}, 0.0f, {});
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0], std::make_pair<const xBase*>(&both.trig.ent.ent.base, 514u));
    EXPECT_EQ(gHeard[1], std::make_pair<const xBase*>(&oneWay.trig.ent.ent.base, 514u));
}

// Each shape holds the missile's sphere where its volume is.
TEST_F(zEntCruiseBubbleFX, EveryShapeIsEntered) {
    const struct {
        uint8_t shape;
        xVec3 a, b, inside, outside;
    } rows[] = {
        {0, {0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {4, 1, 1}},       // box
        {1, {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}, {2, 0, 0}},    // sphere
        {2, {0, 2, 0}, {1, 2, 0}, {0.5f, 1, 0}, {2, 1, 0}},    // vertical cylinder
        {3, {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}, {0, 0, 2.5f}}, // vertical circle
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.shape));
        trigger t(trigAsset(r.shape, r.a, r.b, false, {513}));
        xEnt* trigs[] = {&t.trig.ent.ent};
        scene.trigs = trigs;
        scene.numTrigs = 1;
        gHeard.clear();
        notify_triggers(&scene, r.outside, 0.1f, {});
        EXPECT_TRUE(gHeard.empty());
        notify_triggers(&scene, r.inside, 0.1f, {});
        EXPECT_EQ(gHeard.size(), 1u);
    }
    scene.trigs = nullptr;
    scene.numTrigs = 0;
}

// ---- Damage ----

TEST_F(zEntCruiseBubbleFX, DamageByKindOncePerLaunch) {
    _zEntButton button = {};
    button.ent.ent.base.baseFlags = XBASE_ENABLED;
    button.ent.ent.base.eventFunc = hear;
    button.ent.ent.base.kind = &zEntButtonKind;
    button.ent.ent.base.baseType = BT_BUTTON;
    button.pressMask = 0x10;
    button.state = ZBUTTON_STATE_UP;
    _zEntButton deaf = button;
    deaf.pressMask = 0x4;
    _zEntButton down = button;
    down.state = ZBUTTON_STATE_DOWN;
    const xVec3 loc = {0, 0, 0}, dir = {0, 0, 1}, norm = {0, 1, 0};

    damage_entity(&button.ent.ent, loc, dir, norm, 0.0f, false);
    damage_entity(&deaf.ent.ent, loc, dir, norm, 0.0f, false);
    damage_entity(&down.ent.ent, loc, dir, norm, 0.0f, false);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0], std::make_pair<const xBase*>(&button.ent.ent.base, 55u));

    testEnemy enemy{}; // value-initialised: no stale pointers from the stack
    xEnt& ee = static_cast<zEnt&>(enemy).ent;
    ee.base.baseFlags = XBASE_ENABLED;
    ee.base.baseType = BT_ENEMY;
    ee.base.kind = &enemyKind;
    ee.bound.type = XBOUND_TYPE_SPHERE;
    xBoundCenter(ee.bound) = {3, 0, 0};
    damage_entity(&ee, loc, dir, norm, 1.0f, true);
    EXPECT_EQ(enemy.kind, 11);
    EXPECT_EQ(enemy.source, &CruiseBubble::base);
    EXPECT_EQ(enemy.amount, -1);
    EXPECT_EQ(enemy.power, 1);
    EXPECT_FLOAT_EQ(enemy.dir.x, 1.0f); // from the blast to the enemy

    xEnt other = entAt({0, 0, 0}), hit = entAt({0, 0, 0});
    gHeard.clear();
    gHeardParam.clear();
    damage_entity(&other, loc, dir, norm, 1.0f, true);
    damage_entity(&hit, loc, dir, norm, 0.0f, false);
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0].second, 455u);
    EXPECT_FLOAT_EQ(gHeardParam[0], 1.0f);
    EXPECT_FLOAT_EQ(gHeardParam[1], 0.0f);

    // 32 entities a launch: the 33rd gets nothing.
    std::vector<xEnt> crowd(40, entAt({0, 0, 0}));
    CruiseBubble::shared.hit_count = 0;
    gHeard.clear();
    for (xEnt& e : crowd)
        damage_entity(&e, loc, dir, norm, 0.0f, false);
    EXPECT_EQ(gHeard.size(), 32u);
    EXPECT_EQ(CruiseBubble::shared.hit_count, 32u);
}

// ---- HUD ----

TEST_F(zEntCruiseBubbleFX, TheTimerReadsSecondsAndHundredths) {
    const struct {
        float life;
        const char* text;
    } rows[] = {{5.678f, "05:67"}, {0.004f, "00:00"},  {0.0f, "00:00"},
                {-3.0f, "00:00"},  {59.995f, "59:99"}, {123.45f, "123:44"}};
    char out[TIMER_TEXT_SIZE];
    for (const auto& r : rows)
        EXPECT_STREQ(timer_text(r.life, out), r.text) << r.life;
    // A life far past what an int holds still gives a text that fits.
    const std::string huge = timer_text(1e9f, out);
    EXPECT_LT(huge.size(), TIMER_TEXT_SIZE);
    EXPECT_EQ(huge.substr(huge.size() - 3), ":00");
    EXPECT_STREQ(timer_text(3e38f, out), huge.c_str());
}

// An unrefreshed marker fades out over hud.time_fade and the last entry takes its place.
TEST_F(zEntCruiseBubbleFX, AnUnrefreshedMarkerGoesAndTheLastTakesItsPlace) {
    show_hud(true);
    xVec3 a = {0, 0, 10}, b = {1, 0, 10}, c = {2, 0, 10};
    lock_target(-1, &a, 1.0f);
    lock_target(-1, &b, 1.0f);
    lock_target(-1, &c, 1.0f);
    const float fade = normal_tweak.hud_time_fade;
    update_hud(fade); // all fade in fully
    ASSERT_EQ(hud.mark_count, 4u);
    for (int i = 0; i < 3; i++) {
        lock_target(1, &a, 1.0f);
        lock_target(3, &c, 1.0f);
        update_hud(fade / 3.0f + 1e-4f);
    }
    ASSERT_EQ(hud.mark_count, 3u);
    EXPECT_EQ(hud.marks[1].target, &a);
    EXPECT_EQ(hud.marks[2].target, &c);
    EXPECT_FLOAT_EQ(hud.marks[2].alpha, 1.0f);
}

// The speed lines: at half top speed the frame is half transparent and its texture scrolls
// at half of (du, dv); at rest it does not scroll.
TEST_F(zEntCruiseBubbleFX, SpeedLinesFollowTheMissilesSpeed) {
    RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYTEXTURED);
    ASSERT_NE(g, nullptr);
    float uvs[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; i++)
        g->texCoords[i] = {uvs[2 * i], uvs[2 * i + 1]};
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    xModelInstance frame = {};
    frame.Atomic = atomic;
    hud.frame_model = &frame;
    hud.frame_atomic = atomic;
    hud.frame_uvs = uvs;
    hud.frame_uv_count = 3;
    show_hud(true);

    auto* fly =
        static_cast<CruiseBubble::state_missle_fly*>(CruiseBubble::shared.states[STATE_MISSLE_FLY]);
    ASSERT_NE(fly, nullptr);
    const float saved = fly->speed;
    fly->speed = 0.5f * normal_tweak.missle_fly_max_vel;
    update_hud(0.1f);
    EXPECT_FLOAT_EQ(frame.Alpha, 0.5f);
    EXPECT_FLOAT_EQ(hud.uv_speed[0], 0.5f * normal_tweak.hud_wind_du);
    EXPECT_FLOAT_EQ(hud.uv_speed[1], 0.5f * normal_tweak.hud_wind_dv);
    const RpGeometry* geo = RpAtomicGetGeometry(atomic);
    EXPECT_NEAR(geo->texCoords[2].v, 1.0f + 0.1f * 0.5f * normal_tweak.hud_wind_dv, 1e-5f);
    EXPECT_NEAR(geo->texCoords[1].u, 1.0f, 1e-6f);

    fly->speed = 0.0f;
    const float v = geo->texCoords[2].v;
    update_hud(0.1f);
    EXPECT_FLOAT_EQ(frame.Alpha, 0.0f);
    EXPECT_FLOAT_EQ(geo->texCoords[2].v, v);
    fly->speed = saved;
    hud = {};
    RpAtomicDestroy(atomic);
}

// ---- Trail ----

TEST_F(zEntCruiseBubbleFX, TrailSamplesAtItsRateAndBubblesWithTheCheat) {
    xFXRibbon::scene_enter();
    xModelInstance missle = {};
    xMat4x3 mats[10];
    for (xMat4x3& m : mats)
        m = identityAt({0, 0, 0});
    missle.Mat = mats;
    missle.BoneCount = 9;
    CruiseBubble& s = CruiseBubble::shared;
    s.missle_model = &missle;
    init_effects();
    s.flags = FLAG_AVAILABLE | FLAG_INITED | FLAG_MISSLE_SHOWN | FLAG_TRAIL_STARTED;
    s.trail_time = s.bubble_time = 0.0f;
    s.trail_mat = identityAt({0, 0, 0});
    s.trail_quat = {};
    s.trail_quat.s = 1.0f;

    mats[0].pos = {0, 0, 1};
    update_trail(1.0f / 30.0f);
    EXPECT_EQ(wake_ribbon[0].joints(), 2u);
    EXPECT_EQ(wake_ribbon[1].joints(), 2u);
    EXPECT_EQ(s.flags & FLAG_TRAIL_STARTED, 0u);
    update_trail(1.0f / 120.0f);
    EXPECT_EQ(wake_ribbon[0].joints(), 3u);
    EXPECT_FLOAT_EQ(s.trail_time, 0.0f);
    EXPECT_FLOAT_EQ(s.bubble_time, 0.0f); // bubble rate 0: none

    // The cheat's 90 bubbles a second: 1.5 a sixtieth, so one, then two on each line.
    current_tweak = &cheat_tweak;
    const xVec3 p0 = {0, 0, 0}, p1 = {0, 0, 1}, side = {1, 0, 0};
    EXPECT_EQ(add_trail_sample(p0, side, p1, side, 1.0f / 60.0f), 1u);
    EXPECT_EQ(add_trail_sample(p0, side, p1, side, 1.0f / 60.0f), 2u);
    EXPECT_NEAR(s.bubble_time, 0.0f, 1e-5f);
    for (xFXRibbon& r : wake_ribbon)
        r.clear();
}

// ---- Rings and the bubble, drawn ----

// A 64 x 64 kit picture seen from the origin along +z, a view of 1 by 1 (10 units across at
// 5 units ahead), cleared black with the depth far.
class zEntCruiseBubbleDraw : public zEntCruiseBubbleFX {
  protected:
    void SetUp() override {
        zEntCruiseBubbleFX::SetUp();
        ASSERT_TRUE(qv27test::startKit());
        cam = new qv27test::testCamera(64, 64);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(cam->camera, &window);
        const RwRGBA black = {0, 0, 0, 255};
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
        // The scene's passes draw with vertex alpha on.
        qv27test::setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    }
    void TearDown() override {
        delete cam;
        zEntCruiseBubbleFX::TearDown();
    }
    qv27test::testCamera* cam = nullptr;
};

// The four rings of one strip add up: magenta R, blue R/2, yellow R/4, white R/8; the
// render states come back as they were.
TEST_F(zEntCruiseBubbleDraw, TheRingsAddUpInTheirColoursAndSizes) {
    RwRaster* raster = RwRasterCreate(4, 4, 0, rwRASTERTYPETEXTURE);
    ASSERT_NE(raster, nullptr);
    std::memset(raster->pixels, 255, 4 * 4 * 4);
    RwTexture* tex = RwTextureCreate(raster);
    ringTex = tex;
    renderRing = 1;
    ringPos = {0, 0, 5};
    ringRadius = 4.0f / 1.75f; // R = 4 units: 0.8 of the half screen
    ringAlpha = 100;
    zEntCruiseBubbleRenderFX();
    // Pixel 32 + k lies at k x 5/32 units: magenta to 4, blue to 2, yellow to 1, white to 0.5.
    const struct {
        int x;
        std::array<int, 4> rgb;
    } rows[] = {
        {32 + 20, {100, 0, 100, 0}},  // magenta alone (3.1 units)
        {32 + 8, {100, 0, 200, 0}},   // and blue (1.25)
        {32 + 4, {200, 100, 200, 0}}, // and yellow (0.6)
        {32 + 1, {255, 200, 255, 0}}, // and white (0.16)
        {32 + 28, {0, 0, 0, 0}},      // outside (4.4)
    };
    for (const auto& r : rows) {
        const auto p = cam->pixel(r.x, 32);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(p[c], r.rgb[c], 2) << "x " << r.x << " channel " << c;
    }
    RwInt32 v = 0;
    RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &v);
    EXPECT_EQ(v, 1);
    RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &v);
    EXPECT_EQ(v, 1);
    RwRenderStateGet(rwRENDERSTATESRCBLEND, &v);
    EXPECT_EQ(v, rwBLENDSRCALPHA);
    RwRenderStateGet(rwRENDERSTATEDESTBLEND, &v);
    EXPECT_EQ(v, rwBLENDINVSRCALPHA);

    // Off, nothing more is drawn.
    renderRing = 0;
    const auto before = cam->picture();
    zEntCruiseBubbleRenderFX();
    EXPECT_EQ(cam->picture(), before);
    ringTex = nullptr;
    RwTextureDestroy(tex);
}

// Without its models the overlay runs and draws nothing (no model is read through null).
TEST_F(zEntCruiseBubbleDraw, MissingHudModelsAreSkipped) {
    CruiseBubble::shared.flags = FLAG_AVAILABLE | FLAG_INITED | FLAG_OVERLAY;
    hud.reticle_model = hud.target_model = hud.frame_model = nullptr;
    show_hud(true);
    xVec3 ahead = {0, 0, 10};
    lock_target(-1, &ahead, 1.0f);
    update_hud(0.1f);
    const auto before = cam->picture();
    render_screen();
    EXPECT_EQ(cam->picture(), before);
    EXPECT_EQ(hud.mark_count, 2u);
}

// A flat white square of side 2 x half, facing the view, unlit (its prelight is white).
RpAtomic* whiteSquare(float half) {
    RpGeometry* g = RpGeometryCreate(4, 2, rpGEOMETRYPRELIT);
    if (g == nullptr)
        return nullptr;
    RpMorphTarget* mt = RpGeometryGetMorphTarget(g, 0);
    const RwV3d corners[4] = {
        {-half, -half, 0}, {half, -half, 0}, {-half, half, 0}, {half, half, 0}};
    for (int i = 0; i < 4; i++) {
        mt->verts[i] = corners[i];
        g->preLitLum[i] = {255, 255, 255, 255};
    }
    const RwUInt16 tris[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int t = 0; t < 2; t++)
        for (int k = 0; k < 3; k++)
            g->triangles[t].vertIndex[k] = tris[t][k];
    RpMaterial* m = RpMaterialCreate();
    hostRpGeometryAddMaterial(g, m);
    RpMaterialDestroy(m);
    hostRpGeometryComputeSphere(g);
    RpAtomic* atomic = RpAtomicCreate();
    RpAtomicSetGeometry(atomic, g, 0);
    RpGeometryDestroy(g);
    return atomic;
}

// Just after a flash a mark is drawn once blended and three times added, at a, 0.75a and
// 0.5a, each copy grown by glow_size / 3 on every side's total.
TEST_F(zEntCruiseBubbleDraw, AFlashedMarkGlowsInThreeGrowingCopies) {
    RpAtomic* square = whiteSquare(0.5f);
    ASSERT_NE(square, nullptr);
    RwFrame* frame = RwFrameCreate();
    RpAtomicSetFrame(square, frame);
    xMat4x3 mat = identityAt({0, 0, 0});
    xModelInstance model = {};
    model.Atomic = square;
    model.Mat = &mat;
    tweak_group wide = normal_tweak;
    wide.hud_glow_size = 1.5f; // s = 0.5 at glow 1
    current_tweak = &wide;
    CruiseBubble::shared.flags = FLAG_AVAILABLE | FLAG_INITED | FLAG_OVERLAY;
    hud.reticle_model = &model;
    show_hud(true);
    hud.alpha = 1.0f;
    hud.glow = 0.0f;
    hud_mark& m = hud.marks[0];
    m = {HUD_MARK_REFRESHED, 0.4f, 0.4f, 0.2f, 0.2f, 1.0f, 0.0f, 1.0f, 0.0f, 0.4f, nullptr, &model};
    render_screen();
    // a = 0.4: the copies add 102, 77 and 51; the first copy lies over the blended mark.
    // Rectangles: (0.4, 0.2 wide), (0.15, 0.7 wide), (-0.1, 1.2 wide).
    EXPECT_NEAR(cam->pixel(4, 32)[0], 51, 2);       // the third copy alone
    EXPECT_NEAR(cam->pixel(16, 32)[0], 77 + 51, 2); // the second and the third
    EXPECT_NEAR(cam->pixel(32, 4)[0], 51, 2);
    EXPECT_EQ(cam->pixel(32, 32)[0], 255); // 102 + 102 + 77 + 51
    RpAtomicSetFrame(square, nullptr);
    RpAtomicDestroy(square);
    RwFrameDestroy(frame);
}

// The bubble over packs holding one of its layer textures: the environment layer's, and an
// asset of another kind under the fresnel layer's name.
class zEntCruiseBubbleLayers : public assetpack::fixture {
  protected:
    void SetUp() override {
        assetpack::fixture::SetUp();
        saved = CruiseBubble::shared;
        ASSERT_TRUE(qv27test::startKit());
        static const PKRAssetType types[] = {
            {xFourCC('R', 'W', 'T', 'X'), RWTX_Read, nullptr, TextureRW3_Unload}, {}};
        load({assetpack::asset(
                  "rainbowfilm_smooth32", "RWTX",
                  mdlWriteTexDict({mdlChecker("rainbowfilm_smooth32", 4, 2, {255, 255, 255, 255},
                                              {255, 255, 255, 255})})),
              assetpack::asset("gloss_edge", "RAW ", std::vector<uint8_t>(64, 0x55))},
             types);
        cam = new qv27test::testCamera(64, 64);
        const RwV2d window = {1.0f, 1.0f};
        RwCameraSetViewWindow(cam->camera, &window);
        qv27test::setState(rwRENDERSTATEVERTEXALPHAENABLE, 1);
    }
    void TearDown() override {
        delete cam;
        CruiseBubble::shared = saved;
        current_tweak = &normal_tweak;
        assetpack::fixture::TearDown();
    }
    void clear() {
        const RwRGBA black = {0, 0, 0, 255};
        if (RwCameraGetCurrentCamera() == cam->camera)
            RwCameraEndUpdate(cam->camera);
        RwCameraClear(cam->camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
        RwCameraBeginUpdate(cam->camera);
    }
    qv27test::testCamera* cam = nullptr;
    CruiseBubble saved;
};

// Depth at any alpha; at alpha 0 no colour; at alpha 1 the environment layer adds its light.
// A layer whose texture is missing, or is no texture, is not drawn.
TEST_F(zEntCruiseBubbleLayers, DepthThenTheLayersWhoseTexturesThereAre) {
    RpAtomic* atomic = whiteSquare(2.0f);
    ASSERT_NE(atomic, nullptr);
    RwFrame* frame = RwFrameCreate();
    const RwV3d ahead = {0, 0, 5};
    RwFrameTranslate(frame, &ahead, rwCOMBINEREPLACE);
    RpAtomicSetFrame(atomic, frame);
    xModelInstance missle = {};
    missle.Atomic = atomic;
    CruiseBubble::shared.missle_model = &missle;
    CruiseBubble::load_groups(nullptr, 0);
    tweak_group t = normal_tweak;
    t.material_fresnel_alpha = 0.5f; // the fresnel layer would show if it were drawn
    current_tweak = &t;

    clear();
    const float far = cam->depth(32, 32);
    missle.Alpha = 0.0f;
    custom_bubble_render(atomic);
    EXPECT_NE(cam->depth(32, 32), far);
    EXPECT_EQ(cam->pixel(32, 32)[0], 0);

    clear();
    missle.Alpha = 1.0f;
    custom_bubble_render(atomic);
    const int env = cam->pixel(32, 32)[0];
    EXPECT_GT(env, 60);

    // Without the environment texture only the fresnel layer is left, which is no texture.
    t.env_texture = xStrHash("no such texture");
    clear();
    custom_bubble_render(atomic);
    EXPECT_EQ(cam->pixel(32, 32)[0], 0);
    EXPECT_NE(cam->depth(32, 32), far);

    RwCameraEndUpdate(cam->camera);
    RpAtomicSetFrame(atomic, nullptr);
    RpAtomicDestroy(atomic);
    RwFrameDestroy(frame);
}

// ---- Concert ----

int32_t configureNotes(zNMEHazard&) {
    return 1;
}

class zEntCruiseBubbleConcert : public zEntCruiseBubbleFX {
  protected:
    void SetUp() override {
        zEntCruiseBubbleFX::SetUp();
        HAZ_Reset();
        CBFXtra_Forget();
        for (int32_t t = 52; t <= 55; t++)
            HAZ_RegisterConfigure(t, configureNotes);
        missle.Mat = &missleMat;
        missleMat = identityAt({0, 1, 2});
        CruiseBubble::shared.missle_model = &missle;
        amp.model = &ampModel;
        ampModel.Mat = &ampMat;
        ampMat = identityAt({3, 0, 0});
    }
    void TearDown() override {
        for (int32_t t = 52; t <= 55; t++)
            HAZ_RegisterConfigure(t, nullptr);
        CBFXtra_Forget();
        HAZ_Reset();
        CruiseBubble::curSourceSimpObj = nullptr;
        zEntCruiseBubbleFX::TearDown();
    }
    // Started hazards of the type, their first frame included.
    static int inFlight(int32_t type) {
        int n = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            n += (h.flags & 0x3) == 0x3 && h.type == type ? 1 : 0;
        return n;
    }
    xModelInstance missle = {};
    xMat4x3 missleMat = {};
    xEnt amp = {};
    xModelInstance ampModel = {};
    xMat4x3 ampMat = {};
};

TEST_F(zEntCruiseBubbleConcert, TrackedNotesAreRenewedAndForgottenWhenDiscarded) {
    RockStar_Action(2, 0); // no amplifier shown: nothing
    EXPECT_EQ(cbfxdata[0], nullptr);
    CruiseBubble::curSourceSimpObj = &amp;
    RockStar_Action(2, 0);
    RockStar_Action(3, 0);
    ASSERT_NE(cbfxdata[0], nullptr);
    ASSERT_NE(cbfxdata[1], nullptr);
    EXPECT_EQ(cbfxdata[0]->type, 52);
    EXPECT_FLOAT_EQ(cbfxdata[0]->pos.x, 3.0f);
    EXPECT_EQ(cbfxdata[1]->type, 55);

    missleMat.pos = {0, 1, 5};
    cbfxdata[1]->remaining = 0.01f;
    CBFXtra_SceneTimestep(0.1f);
    for (zNMEHazard* h : cbfxdata) {
        EXPECT_FLOAT_EQ(h->life, 1.0f);
        EXPECT_FLOAT_EQ(h->remaining, 0.2f);
        EXPECT_FLOAT_EQ(h->fraction, 0.8f);
    }
    EXPECT_FLOAT_EQ(cbfxdata[1]->pos.z, 5.0f);

    // The pool discards the missile's notes on its own: the slot is forgotten, so the blast
    // only starts its boom.
    zNMEHazard* flyt = cbfxdata[1];
    flyt->Discard();
    EXPECT_EQ(cbfxdata[1], nullptr);
    zNMEHazard* reused = HAZ_Acquire();
    ASSERT_EQ(reused, flyt);
    RockStar_Action(5, 0);
    EXPECT_EQ(reused->flags & 0x4, 0u);
    EXPECT_EQ(inFlight(54), 1);

    // The camera reaches the missile: the amplifier's notes are marked for discarding.
    zNMEHazard* born = cbfxdata[0];
    RockStar_Action(2, 1);
    EXPECT_EQ(cbfxdata[0], nullptr);
    EXPECT_NE(born->flags & 0x4, 0u);
}

TEST_F(zEntCruiseBubbleConcert, AFullPoolStartsNothing) {
    std::vector<zNMEHazard*> taken;
    while (zNMEHazard* h = HAZ_Acquire())
        taken.push_back(h);
    CruiseBubble::curSourceSimpObj = &amp;
    for (int fx = 0; fx <= 5; fx++)
        RockStar_Action(fx, 0);
    EXPECT_EQ(cbfxdata[0], nullptr);
    EXPECT_EQ(cbfxdata[1], nullptr);
    RockStar_Action(2, 1);
    RockStar_Action(5, 0);
    for (zNMEHazard* h : taken)
        EXPECT_EQ(h->flags & 0x4, 0u);
}

// The note hazards have no handler yet: nothing starts and no record is kept from the pool.
TEST_F(zEntCruiseBubbleConcert, WithoutTheNoteHandlersNothingStarts) {
    for (int32_t t = 52; t <= 55; t++)
        HAZ_RegisterConfigure(t, nullptr);
    CruiseBubble::curSourceSimpObj = &amp;
    for (int fx = 0; fx <= 5; fx++)
        RockStar_Action(fx, 0);
    EXPECT_EQ(cbfxdata[0], nullptr);
    EXPECT_EQ(cbfxdata[1], nullptr);
    int free = 0;
    std::vector<zNMEHazard*> taken;
    while (zNMEHazard* h = HAZ_Acquire()) {
        taken.push_back(h);
        free++;
    }
    EXPECT_EQ(free, HAZ_POOL_SIZE);
}

} // namespace
