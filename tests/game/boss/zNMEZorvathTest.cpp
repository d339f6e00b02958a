// Zorvath, the final boss: his meter and reset, his mail, and the state machine: when he
// fires, when he taunts, the point-of-view phase's charge and shots, the defence against the
// missile, the stun, the arena's rim, and the change into the third stage. The fixture is a
// small arena: the boss at the origin facing +z, the player in front of him, and the scene
// objects the fight finds by id filed in the scene's table.
#include "game/boss/zNMEZorvath.h"
#include "game/boss/bossPlayerFixture.h"
#include "game/boss/zorvathFixture.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/env/xJSP.h"
#include "core/math/xQuat.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/boss/zBoss.h"
#include "game/camera/zCameraFly.h"
#include "game/enemy/zNMEMsg.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "game/zScript.h"
#include "platform/env/iEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvathtest {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
const xBaseKind kEntKind = {.name = "zorvath test entity", .baseType = 11, .flags = XKIND_ENTITY};

struct Received {
    uint32_t to;
    uint32_t event;
    uint32_t widgetId;
    bool widgetIsAsset;
};
std::vector<Received>* gReceived = nullptr;

// Records the event; "Collision+Visible Off" (86) and "On" (85) hide and show an entity as
// the breakable's own handling would.
int32_t record(xBase*, xBase* to, uint32_t event, const float*, xParamWidget widget,
               uint32_t widgetId) {
    if (gReceived != nullptr)
        gReceived->push_back({to->id, event, widgetId, widget.assetData != nullptr});
    if (to->kind != nullptr && (to->kind->flags & XKIND_ENTITY) != 0) {
        if (event == 86)
            xEntFromBase(to)->flags &= static_cast<uint8_t>(~XENT_VISIBLE);
        else if (event == 85)
            xEntFromBase(to)->flags |= XENT_VISIBLE;
    }
    return 1;
}

// A scene entity with a model of one matrix, filed under its id.
struct sceneEnt {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat{};
    xEntAsset asset{};
    void make(uint32_t id, const xVec3& at) {
        mat = g_I3;
        mat.pos = at;
        model.Mat = &mat;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.id = id;
        ent.base.baseType = 11;
        ent.base.baseFlags = XBASE_ENABLED;
        ent.base.kind = &kEntKind;
        ent.base.eventFunc = record;
        ent.flags |= XENT_VISIBLE;
        zSceneObjHashtableAdd(id, &ent.base);
    }
};

using zorv = zorvathAtOrigin;

class ZorvathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedPlayer = globals.player;
        savedCurrent = gCurrentPlayer;
        savedCmgr = globals.cmgr;
        savedHook = zQV27_BossPreRender;
        savedShared = cruise_bubble::CruiseBubble::shared;
        globals.cmgr = nullptr;
        gReceived = &received;
        zSceneObjHashtableInit(slots, 64);
        // The missile's states, none running.
        cruise_bubble::CruiseBubble& cb = cruise_bubble::CruiseBubble::shared;
        cb.flags = cruise_bubble::FLAG_AVAILABLE;
        cruise_bubble::init();
        cb.flags = 0;
        for (auto*& t : cb.threads)
            t = nullptr;
        placePlayer({0.0f, 0.0f, 8.0f});
    }
    void TearDown() override {
        gReceived = nullptr;
        zSceneObjHashtableExit();
        cruise_bubble::CruiseBubble::shared = savedShared;
        globals.player = savedPlayer;
        gCurrentPlayer = savedCurrent;
        globals.cmgr = savedCmgr;
        zQV27_BossPreRender = savedHook;
    }
    // The boss set up in the scene as it stands, then reset.
    void setupBoss() {
        z.Setup();
        z.Reset();
    }
    void placePlayer(const xVec3& at) {
        bosstest::placePlayer(player, frame, playerModel, playerMat, at, 0.5f);
        frame.prevTransform.pos = at;
        frame.transform.pos = at;
        globals.player.controlOwner = 0;
        globals.player.jumpState = 0;
    }
    void movePlayer(const xVec3& at) {
        playerMat.pos = at;
        frame.prevTransform.pos = at;
        player.bound.sph.center = at + xVec3{0.0f, 0.5f, 0.0f};
    }
    // One frame: the fight's step, then its second pass.
    void step(float dt = kFrame) {
        z.Process(dt);
        z.PostProcess(z.last_dt);
    }
    // Frames until the state is reached or `limit` seconds pass; the seconds it took, or -1.
    float runUntil(uint32_t s, float limit) {
        float t = 0.0f;
        for (; t < limit; t += kFrame) {
            if (z.state == s)
                return t;
            step();
        }
        return z.state == s ? t : -1.0f;
    }
    // The missile launched (active), flying at `at` or only active.
    void missile(bool active, bool flying, const xVec3& at = {0.0f, 1.0f, 5.0f}) {
        using namespace cruise_bubble;
        CruiseBubble& s = CruiseBubble::shared;
        s.flags = active ? static_cast<uint32_t>(FLAG_ACTIVE) : 0u;
        missileMat = g_I3;
        missileMat.pos = at;
        missileModel.Mat = &missileMat;
        s.missle_model = &missileModel;
        auto* fly = static_cast<CruiseBubble::state_missle_fly*>(s.states[STATE_MISSLE_FLY]);
        fly->life = 5.0f;
        s.threads[THREAD_MISSLE] = flying ? fly : nullptr;
    }
    bool hasControl() const { return (globals.player.controlOwner & ZORV_CONTROL_OWNER) == 0; }

    zorv z;
    zSceneObjSlot slots[64]{};
    std::vector<Received> received;
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
    xModelInstance missileModel{};
    xMat4x3 missileMat{};
    zPlayerGlobals savedPlayer{};
    int32_t savedCurrent = 0;
    zCutsceneMgr* savedCmgr = nullptr;
    void (*savedHook)() = nullptr;
    cruise_bubble::CruiseBubble savedShared;
};

// ---- meter, reset, mail -------------------------------------------------------------------------

TEST_F(ZorvathTest, SetupFillsTheMeterWithTwiceEachStagesHitPoints) {
    setupBoss();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(z.stage_hp[i], 6);
        EXPECT_EQ(Zorvath::health_meter.units[i], 12);
        EXPECT_EQ(Zorvath::health_meter.filled[i], 12);
    }
    EXPECT_EQ(zQV27_BossPreRender, &Zorvath::BossPreRender);
}

// A reset keeps the stage; the stages behind it show empty, the rest full.
TEST_F(ZorvathTest, AResetKeepsTheStageAndEmptiesTheSegmentsBehindIt) {
    struct Case {
        uint32_t stage;
        int32_t filled[3];
    };
    const Case cases[] = {{0, {12, 12, 12}}, {1, {0, 12, 12}}, {2, {0, 0, 12}}};
    setupBoss();
    for (const Case& c : cases) {
        z.stage = c.stage;
        z.stage_hp[0] = z.stage_hp[1] = z.stage_hp[2] = 1;
        z.state = ZORV_FIRE;
        z.Reset();
        EXPECT_EQ(z.stage, c.stage);
        EXPECT_EQ(z.state, ZORV_IDLE);
        EXPECT_FLOAT_EQ(z.state_time, -1.5f);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(z.stage_hp[i], 6) << "stage " << c.stage;
            EXPECT_EQ(Zorvath::health_meter.filled[i], c.filled[i])
                << "stage " << c.stage << " segment " << i;
        }
    }
}

// The meter follows the hit points while the fight runs.
TEST_F(ZorvathTest, TheMeterShowsTwiceTheHitPointsLeft) {
    setupBoss();
    z.stage = 1;
    z.stage_hp[1] = 2;
    z.MeterUpdate();
    EXPECT_EQ(Zorvath::health_meter.filled[0], 0);
    EXPECT_EQ(Zorvath::health_meter.filled[1], 4);
    EXPECT_EQ(Zorvath::health_meter.filled[2], 12);
    EXPECT_NE(z.flg_request & NME_REQ_RENDER_HUD, 0);
}

TEST_F(ZorvathTest, OnlyTheThirdStagesEmptyHitPointsKillHim) {
    setupBoss();
    for (uint32_t s = 0; s < 3; s++) {
        z.stage = s;
        z.stage_hp[0] = z.stage_hp[1] = z.stage_hp[2] = 0;
        EXPECT_EQ(z.IsDead(), s == 2) << "stage " << s;
        z.stage_hp[2] = 1;
        EXPECT_FALSE(z.IsDead());
    }
}

// Mail other than an engine event is answered 0 and changes nothing; an engine event goes
// to the common handling.
TEST_F(ZorvathTest, MailOtherThanAnEngineEventIsNotHandled) {
    setupBoss();
    z.state = ZORV_FIRE;
    z.state_time = 0.7f;
    for (int32_t kind : {int32_t{NME_MSG_RESPAWN}, int32_t{NME_MSG_DAMAGE}, 0, 7}) {
        NMEMsg m{};
        m.kind = kind;
        m.dataKind = NME_DATA_DAMAGE;
        m.data.damage.kind = 13;
        m.data.damage.amount = 5;
        EXPECT_EQ(z.TypeHandleMail(&m), 0) << "kind " << kind;
    }
    EXPECT_EQ(z.state, ZORV_FIRE);
    EXPECT_FLOAT_EQ(z.state_time, 0.7f);
    EXPECT_EQ(z.stage_hp[0], 6);
    NMEMsg m{};
    m.kind = NME_MSG_SYSEVENT;
    m.dataKind = NME_DATA_SYSEVENT;
    m.data.sysevent.event = 4; // Hide, which the common handling knows
    EXPECT_EQ(z.TypeHandleMail(&m), 1);
    EXPECT_FALSE(xEntIsVisible(&z.ent));
    m.data.sysevent.event = 9999;
    EXPECT_EQ(z.TypeHandleMail(&m), 0);
}

// A scene without the figure resets without touching it; with one, its animation starts over.
TEST_F(ZorvathTest, AResetSkipsAMissingFigureAndRewindsAPresentOne) {
    setupBoss();
    z.Reset(); // no figure: nothing to touch
    EXPECT_EQ(z.wumb, nullptr);

    sceneEnt figure;
    figure.make(0xE3EB0801u, {0.0f, 0.0f, 12.0f});
    xAnimSingle single{};
    single.Time = 2.0f;
    single.BilinearLerp[0] = 0.5f;
    single.BilinearLerp[1] = 0.25f;
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    figure.model.Anim = &play;
    setupBoss();
    ASSERT_EQ(z.wumb, &figure.ent);
    EXPECT_FLOAT_EQ(single.Time, 0.0f);
    EXPECT_FLOAT_EQ(single.BilinearLerp[0], 0.0f);
    EXPECT_FLOAT_EQ(single.BilinearLerp[1], 0.0f);
}

// Objects found by id are taken only as what they must be.
TEST_F(ZorvathTest, SceneObjectsOfTheWrongKindAreLeftOut) {
    xBase script{};
    script.id = 0xE3EB0801u; // the figure's id on a base that is no entity
    script.kind = nullptr;
    zSceneObjHashtableAdd(script.id, &script);
    sceneEnt notAnEnemy;
    notAnEnemy.make(0x47ADFEB9u, {}); // the first minion's id on a plain entity
    sceneEnt noModel;
    noModel.make(0xA9BD3542u, {});
    noModel.ent.model = nullptr; // a deflector needs its model
    sceneEnt beamScript;
    beamScript.make(0x832BF13Au, {}); // the beam script's id on an entity
    setupBoss();
    EXPECT_EQ(z.wumb, nullptr);
    EXPECT_EQ(z.minions[0], nullptr);
    EXPECT_EQ(z.deflectors[0], nullptr);
    EXPECT_EQ(z.beam_script, nullptr);
}

// ---- idle and fire -----------------------------------------------------------------------------

// The first attack comes no earlier than 2.75 s after the reset, facing the player.
TEST_F(ZorvathTest, TheFirstFireComesTwoPointSevenFiveSecondsAfterAReset) {
    setupBoss();
    const float t = runUntil(ZORV_FIRE, 5.0f);
    EXPECT_GE(t, 2.75f - 1e-3f);
    EXPECT_LT(t, 2.75f + 2.0f * kFrame);
}

// He fires only when he faces the player within 5 degrees; he turns at 180 degrees a
// second to get there.
TEST_F(ZorvathTest, HeFiresOnlyFacingThePlayerWithinFiveDegrees) {
    struct Case {
        float degrees; // where the player stands, from the boss's facing
        bool firesAtOnce;
    };
    const Case cases[] = {{0.0f, true}, {4.5f, true}, {6.0f, false}, {90.0f, false}};
    for (const Case& c : cases) {
        const float a = c.degrees * 0.017453292f;
        movePlayer({8.0f * std::sin(a), 0.0f, 8.0f * std::cos(a)});
        setupBoss();
        z.mat() = g_I3;
        z.state_time = 1.25f;
        // The frame's turn (3 degrees) is applied after the idle's test.
        step();
        EXPECT_EQ(z.state == ZORV_FIRE, c.firesAtOnce) << c.degrees << " degrees";
    }
    // Turned toward the player at 3 degrees a frame: 85 degrees of a quarter turn take 29
    // frames, and the next frame fires.
    movePlayer({8.0f, 0.0f, 0.0f});
    setupBoss();
    z.mat() = g_I3;
    z.state_time = 1.25f;
    const float t = runUntil(ZORV_FIRE, 2.0f);
    EXPECT_NEAR(t, 30.0f * kFrame, 0.5f * kFrame);
}

// Each stage's fire lasts its own time, and a miss counts a volley.
TEST_F(ZorvathTest, AFireLastsTheStagesTimeAndAMissCountsAVolley) {
    const float times[3] = {5.5f, 12.0f, 14.0f};
    for (uint32_t s = 0; s < 3; s++) {
        setupBoss();
        z.stage = s;
        z.FireStart();
        z.SetState(ZORV_FIRE);
        z.fire_in_flight = 1; // no taunt at the end
        const float t = runUntil(ZORV_IDLE, 20.0f);
        EXPECT_NEAR(t, times[s], 2.0f * kFrame) << "stage " << s;
        EXPECT_EQ(z.volley_count, 1);
    }
}

// The fire hurts once an attack: in stage 0 once the contacts pass 4, later at the first.
// The attack that hurts is no volley, and the volleys start again.
TEST_F(ZorvathTest, FireHurtsOnceAnAttackAndIsNoVolley) {
    struct Case {
        uint32_t stage;
        int32_t contacts; // added before the frame
        bool hurts;
    };
    const Case cases[] = {{0, 4, false}, {0, 5, true}, {1, 1, true}, {2, 1, true}};
    for (const Case& c : cases) {
        setupBoss();
        z.stage = c.stage;
        z.FireStart();
        z.SetState(ZORV_FIRE);
        z.volley_count = 1;
        z.fire_in_flight = 1;
        globals.player.tamblorData.Health = 3;
        globals.player.damageTimer = 0.0f;
        z.fire_contacts = c.contacts;
        step();
        EXPECT_EQ(z.player_hurt, c.hurts ? 1u : 0u) << "stage " << c.stage;
        EXPECT_EQ(globals.player.tamblorData.Health, c.hurts ? 2 : 3) << "stage " << c.stage;
        if (!c.hurts)
            continue;
        EXPECT_EQ(z.volley_count, 0);
        EXPECT_EQ(z.taunt_request, 1u);
        // Stage 0 ends the attack at once; the others keep firing 0.4 s.
        if (c.stage == 0) {
            EXPECT_EQ(z.state, ZORV_IDLE);
            EXPECT_FLOAT_EQ(z.sweep_speed, -5.0f);
        } else {
            EXPECT_EQ(z.state, ZORV_FIRE);
            EXPECT_NEAR(runUntil(ZORV_IDLE, 1.0f), 0.4f - kFrame, 2.0f * kFrame);
        }
        // Not hurt again by the same attack.
        z.SetState(ZORV_FIRE);
        z.fire_contacts = 10;
        globals.player.damageTimer = 0.0f;
        step();
        EXPECT_EQ(globals.player.tamblorData.Health, 2);
        // Back in the fire and out by its time: no volley for the attack that hurt.
        z.SetState(ZORV_FIRE);
        z.recover_timer = 0.0f;
        z.state_time = 100.0f;
        step();
        EXPECT_EQ(z.state, ZORV_IDLE);
        EXPECT_EQ(z.volley_count, 0);
    }
}

// Where the fire goes: in stage 0 the player's place led by his motion, pulled toward the
// boss by 2 (and down by the target height) beyond 9, not at all within 6, in proportion
// between; later stages aim at 0.8 of the player's place at height 0.6.
TEST_F(ZorvathTest, TheFireTargetIsPulledInTheFirstStageAndShortenedLater) {
    struct Case {
        uint32_t stage;
        float distance;
        xVec3 target;
    };
    const Case cases[] = {
        {0, 10.0f, {0.0f, 0.0f, 10.0f - 2.0f}}, // beyond 9: the whole pull
        {0, 7.5f, {0.0f, 0.3f, 7.5f - 1.0f}},   // half of it
        {0, 5.0f, {0.0f, 0.6f, 5.0f}},          // within 6: none
        {1, 10.0f, {0.0f, 0.6f, 8.0f}},         {2, 5.0f, {0.0f, 0.6f, 4.0f}},
    };
    for (const Case& c : cases) {
        movePlayer({0.0f, 0.0f, c.distance});
        setupBoss();
        z.stage = c.stage;
        z.FireStart();
        z.SetState(ZORV_FIRE);
        step();
        // In the first stage the hose leads the sweep a little: the one velocity sample taken
        // (5 along his right, averaged over 45) moves the target a few hundredths sideways.
        EXPECT_NEAR(z.fire_target.x, c.target.x, c.stage == 0 ? 0.05f : 1e-4f)
            << c.stage << " " << c.distance;
        EXPECT_NEAR(z.fire_target.y, c.target.y, 1e-4f) << c.stage << " " << c.distance;
        EXPECT_NEAR(z.fire_target.z, c.target.z, 1e-4f) << c.stage << " " << c.distance;
    }
}

// The tail's flags: in reach within 6 and less than 1.5 above; the side by the player's
// offset along the boss's right, alternating near the axis.
TEST_F(ZorvathTest, TheTailsReachAndSideFollowThePlayer) {
    struct Case {
        xVec3 player;
        uint8_t tailSide;
        uint8_t inReach, swipeRight;
    };
    const Case cases[] = {
        {{2.0f, 0.0f, 3.0f}, 1, 1, 0},  {{-2.0f, 0.0f, 3.0f}, 0, 1, 1},
        {{0.3f, 0.0f, -3.0f}, 1, 1, 1}, {{0.3f, 0.0f, -3.0f}, 0, 1, 0},
        {{2.0f, 1.6f, 3.0f}, 0, 0, 0},  {{5.0f, 0.0f, 4.0f}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        movePlayer(c.player);
        setupBoss();
        z.state_time = 0.0f;
        z.tail_side = c.tailSide;
        z.Process(0.0f); // no turn
        EXPECT_EQ(z.player_in_reach, c.inReach) << c.player.x << " " << c.player.y;
        EXPECT_EQ(z.swipe_right, c.swipeRight) << c.player.x << " " << c.tailSide;
    }
}

// ---- the taunt and the point-of-view phase
// -------------------------------------------------------

// After 3, 2, 2 missed volleys, with the player grounded and no fire in flight: the taunt
// with the player frozen, 2.5 s, then the point of view with control back.
TEST_F(ZorvathTest, MissedVolleysBringTheTauntOnlyWithThePlayerGroundedAndTheFireDown) {
    const int32_t volleys[3] = {3, 2, 2};
    for (uint32_t s = 0; s < 3; s++) {
        setupBoss();
        z.stage = s;
        z.state_time = 0.0f;
        z.volley_count = volleys[s] - 1;
        step();
        EXPECT_EQ(z.state, ZORV_IDLE) << "one volley short, stage " << s;
        z.volley_count = volleys[s];
        z.fire_in_flight = 1;
        step();
        EXPECT_EQ(z.state, ZORV_IDLE) << "fire still flying";
        z.fire_in_flight = 0;
        globals.player.jumpState = 1;
        step();
        EXPECT_EQ(z.state, ZORV_IDLE) << "the player in the air";
        globals.player.jumpState = 0;
        step();
        EXPECT_EQ(z.state, ZORV_TAUNT) << "stage " << s;
        EXPECT_EQ(z.volley_count, 0);
        EXPECT_FALSE(hasControl());
        EXPECT_NEAR(runUntil(ZORV_POV_START, 5.0f), 2.5f, 2.0f * kFrame);
        EXPECT_TRUE(hasControl());
        EXPECT_EQ(z.pov_shots, 0);
        EXPECT_NEAR(runUntil(ZORV_POV_CHARGE, 2.0f), 0.5f, 2.0f * kFrame);
    }
}

// The charge: 1.95 s with the player far away. Until the charge sound (1.5 s before the
// shot) it runs faster with the player near (clamp01((8.5 - d) / 4) more) and once more
// while the missile is out; the last 1.5 s always take 1.5 s.
TEST_F(ZorvathTest, TheChargeRunsFasterNearAndWhileTheMissileIsOut) {
    struct Case {
        float distance;
        bool missileOut;
        float seconds;
    };
    const Case cases[] = {
        {10.0f, false, 1.95f},              // charge speed 0
        {6.5f, false, 0.45f / 1.5f + 1.5f}, // 0.5
        {4.0f, false, 0.45f / 2.0f + 1.5f}, // 1
        {10.0f, true, 0.45f / 2.0f + 1.5f}, // the missile doubles it
        {4.0f, true, 0.45f / 3.0f + 1.5f},
    };
    for (const Case& c : cases) {
        movePlayer({0.0f, 0.0f, c.distance});
        setupBoss();
        missile(c.missileOut, false);
        z.SetState(ZORV_POV_CHARGE);
        z.pov_shots = 0;
        z.charge_sound_played = 0;
        const float t = runUntil(ZORV_POV_SHOT, 5.0f);
        EXPECT_NEAR(t, c.seconds, 2.0f * kFrame) << c.distance << (c.missileOut ? " missile" : "");
        EXPECT_EQ(z.pov_shots, 1);
        EXPECT_EQ(z.beam_age, 0.0f);
        missile(false, false);
    }
}

// Shots follow charges up to the stage's 10; a flying missile holds the count at 9. Then,
// with the player on the ground, 0x1005 and back to Idle.
TEST_F(ZorvathTest, TenShotsThenTheEndOfThePointOfView) {
    movePlayer({0.0f, 0.0f, 10.0f});
    setupBoss();
    z.SetState(ZORV_POV_CHARGE);
    int32_t shots = 0;
    for (float t = 0.0f; t < 60.0f && z.state != ZORV_POV_END; t += kFrame) {
        const uint32_t before = z.state;
        step();
        if (before != ZORV_POV_SHOT && z.state == ZORV_POV_SHOT)
            shots++;
    }
    EXPECT_EQ(shots, 10);
    EXPECT_EQ(z.state, ZORV_POV_END);
    EXPECT_FALSE(hasControl());
    EXPECT_NEAR(runUntil(ZORV_IDLE, 2.0f), 0.4f, 2.0f * kFrame);
    EXPECT_TRUE(hasControl());

    // With the missile flying the last shot is never spent.
    setupBoss();
    z.SetState(ZORV_POV_SHOT);
    z.pov_shots = 10;
    missile(true, true, {0.0f, 30.0f, 0.0f});
    z.state_time = 0.35f;
    step();
    EXPECT_EQ(z.state, ZORV_POV_CHARGE);
    EXPECT_EQ(z.pov_shots, 9);
    missile(false, false);
    // A player in the air keeps the phase at its last shot until he lands.
    z.SetState(ZORV_POV_SHOT);
    z.pov_shots = 10;
    z.state_time = 0.35f;
    globals.player.jumpState = 1;
    step();
    EXPECT_EQ(z.state, ZORV_POV_SHOT);
    globals.player.jumpState = 0;
    step();
    EXPECT_EQ(z.state, ZORV_POV_END);
}

// In the charge's last 0.1 s a beam that passes within 0.6 of the figure locks its aim:
// from then on it no longer follows the player.
TEST_F(ZorvathTest, AnAimAtTheFigureLocksInTheChargesLastTenthOfASecond) {
    movePlayer({0.0f, 0.0f, 10.0f});
    sceneEnt figure;
    // The figure's point where the player stands: the beam aims through it.
    figure.make(0xE3EB0801u, xVec3{0.0f, 0.0f, 10.0f} - Zorvath::cfg_zorvath_default.figure_point);
    setupBoss();
    ASSERT_EQ(z.wumb, &figure.ent);
    z.SetState(ZORV_POV_CHARGE);
    z.state_time = 1.5f;
    float lockedAt = -1.0f;
    while (z.state == ZORV_POV_CHARGE && lockedAt < 0.0f) {
        step();
        if (z.aim_locked != 0)
            lockedAt = z.state_time;
    }
    ASSERT_GT(lockedAt, 0.0f);
    EXPECT_GT(lockedAt, 1.95f - 0.1f);
    EXPECT_LE(lockedAt, 1.95f - 0.1f + 2.0f * kFrame);
    // The player steps aside; the beam stays on the figure.
    const xVec3 at = z.beam_mat.at;
    movePlayer({3.0f, 0.0f, 10.0f});
    step();
    ASSERT_EQ(z.state, ZORV_POV_CHARGE);
    EXPECT_NEAR(z.beam_mat.at.x, at.x, 1e-6f);
    EXPECT_NEAR(z.beam_mat.at.z, at.z, 1e-6f);
    EXPECT_LT(z.WumbAimDistance2(z.beam_mat), 0.36f);
}

// A deflector is at rest while its at-axis stays within the rest orientation of its asset.
TEST_F(ZorvathTest, ADeflectorTurnedFromItsRestIsNoLongerAtRest) {
    sceneEnt d[2];
    d[0].make(0xA9BD3542u, {5.0f, 0.0f, 5.0f});
    d[1].make(0xA9BD3543u, {-5.0f, 0.0f, 5.0f});
    d[1].asset.ang[0] = 1.0f; // at rest turned by its asset
    xMat3x3Euler(&d[1].mat, 1.0f, 0.0f, 0.0f);
    setupBoss();
    EXPECT_TRUE(z.DeflectorAtRest(0));
    EXPECT_TRUE(z.DeflectorAtRest(1));
    EXPECT_FALSE(z.DeflectorAtRest(2)) << "missing";
    xMat3x3RotY(&d[0].mat, 0.5f);
    xMat3x3Euler(&d[1].mat, 1.0f + 0.05f, 0.0f, 0.0f); // cos 0.05 = 0.99875
    EXPECT_FALSE(z.DeflectorAtRest(0));
    EXPECT_FALSE(z.DeflectorAtRest(1));
}

class ZorvathReflectTest : public ZorvathTest {
  protected:
    void SetUp() override {
        ZorvathTest::SetUp();
        saved = {zcam_fly, zcam_flytime, zcam_flyrate};
        script.base.id = 0xD1E3A7E1u;
        script.base.kind = &zScriptKind;
        script.state = 1; // running
        zSceneObjHashtableAdd(script.base.id, &script.base);
        setupBoss();
        // A shot has reached the figure: the fly-through runs, the player held.
        z.SetState(ZORV_POV_REFLECT);
        zEntPlayerControlOff(ZORV_CONTROL_OWNER);
        zcam_fly = 1;
        zcam_flyrate = 1.0f;
        zcam_flytime = 0.0f;
    }
    void TearDown() override {
        zcam_fly = saved.fly;
        zcam_flytime = saved.time;
        zcam_flyrate = saved.rate;
        ZorvathTest::TearDown();
    }
    struct {
        int32_t fly;
        float time, rate;
    } saved{};
    _zScript script{};
};

// With a deflector still at rest (the third), the fly-through resets the deflector script
// after 2.1 s, stops at 2.72 s and, 0.5 s later, the point of view starts again.
TEST_F(ZorvathReflectTest, TheFlyThroughStopsAtTheFirstDeflectorStillAtRest) {
    z.reflected = 0;
    z.first_upright = 3;
    zcam_flytime = 2.0f;
    step();
    EXPECT_EQ(script.state, 1) << "before its reset time";
    zcam_flytime = 2.2f;
    step();
    EXPECT_EQ(script.state, ZSCRIPT_STOPPED);
    EXPECT_EQ(script.rewinds, 1u);
    EXPECT_FLOAT_EQ(zcam_flyrate, 1.0f);
    zcam_flytime = 2.8f;
    step();
    EXPECT_FLOAT_EQ(zcam_flyrate, 0.0f);
    EXPECT_EQ(z.state, ZORV_POV_REFLECT);
    const float t = runUntil(ZORV_POV_START, 2.0f);
    EXPECT_NEAR(t, 0.5f, 2.0f * kFrame);
    EXPECT_EQ(zcam_fly, 0) << "the fly-through stopped";
    EXPECT_TRUE(hasControl());
}

// With all five turned the fly-through plays to its end, the beam lit to 4.5 s and the
// reflection to 4.8 s; its end stuns him.
TEST_F(ZorvathReflectTest, AllFiveTurnedTheFlyThroughEndsInTheStun) {
    z.reflected = 1;
    z.first_upright = 6;
    z.state_time = 1.0f;
    step();
    EXPECT_FLOAT_EQ(z.beam_level, 1.0f);
    EXPECT_FLOAT_EQ(z.reflect_level, 1.0f);
    z.state_time = 4.6f;
    step();
    EXPECT_LT(z.beam_level, 1.0f);
    EXPECT_FLOAT_EQ(z.reflect_level, 1.0f);
    EXPECT_FLOAT_EQ(zcam_flyrate, 1.0f) << "no stop at a deflector";
    zcam_fly = 0;
    step();
    EXPECT_EQ(z.state, ZORV_STUN);
    EXPECT_TRUE(hasControl());
}

// The scope view's window: 1.5 (0.4 zoomed in) over the eye's distance to the player, never
// less than 4.5.
TEST_F(ZorvathTest, TheScopeViewsWindowNarrowsWithTheZoomAndTheDistance) {
    for (float d : {10.0f, 1.0f}) {
        movePlayer({0.0f, 0.0f, d});
        setupBoss();
        z.SetState(ZORV_POV_START);
        z.view_zoom = 0.0f;
        step();
        const xVec3 eye = Zorvath::cfg_zorvath_default.eye_point; // the boss faces +z at 0
        const float dist = std::sqrt(eye.x * eye.x + eye.y * eye.y + (d - eye.z) * (d - eye.z));
        EXPECT_NEAR(z.render.view_size, 1.5f / std::max(dist, 4.5f), 1e-4f) << d;
        EXPECT_NEAR(z.render.view_cam_mat.pos.y, eye.y, 1e-4f);
        // Charged past the glow's ramp: fully zoomed in.
        z.SetState(ZORV_POV_CHARGE);
        z.state_time = 1.8f;
        z.charge_sound_played = 1;
        step();
        EXPECT_FLOAT_EQ(z.view_zoom, 1.0f);
        EXPECT_NEAR(z.render.view_size, 0.4f / std::max(dist, 4.5f), 1e-3f) << d;
    }
}

// The animation checks answer from the boss's state (through the one boss).
TEST_F(ZorvathTest, TheAnimationChecksFollowTheState) {
    using namespace Zorvath;
    setupBoss();
    struct Case {
        uint32_t state;
        uint32_t reflected, damage;
        uint32_t stun, noStun, damageCheck, fire, exitFire, defend, reflect;
    };
    const Case cases[] = {
        {ZORV_IDLE, 0, 0, 0, 1, 0, 0, 1, 0, 0},        {ZORV_FIRE, 0, 0, 0, 1, 0, 1, 0, 0, 0},
        {ZORV_STUN, 0, 0, 1, 0, 0, 0, 1, 0, 0},        {ZORV_STUN, 0, 1, 1, 0, 0, 0, 1, 0, 0},
        {ZORV_IDLE, 0, 1, 0, 0, 1, 0, 1, 0, 0},        {ZORV_DEFEND, 0, 0, 0, 1, 0, 0, 1, 1, 0},
        {ZORV_POV_REFLECT, 1, 0, 0, 0, 0, 0, 0, 0, 1}, {ZORV_POV_END, 1, 0, 1, 0, 0, 0, 1, 0, 0},
        {ZORV_POV_END, 0, 0, 0, 1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        z.state = c.state;
        z.reflected = c.reflected;
        z.damage_request = c.damage;
        const uint32_t s = c.state;
        EXPECT_EQ(StunCheck(nullptr, nullptr, nullptr), c.stun) << std::hex << s;
        EXPECT_EQ(NoStunCheck(nullptr, nullptr, nullptr), c.noStun) << std::hex << s;
        EXPECT_EQ(DamageCheck(nullptr, nullptr, nullptr), c.damageCheck) << std::hex << s;
        EXPECT_EQ(FireCheck(nullptr, nullptr, nullptr), c.fire) << std::hex << s;
        EXPECT_EQ(ExitFireCheck(nullptr, nullptr, nullptr), c.exitFire) << std::hex << s;
        EXPECT_EQ(DefendCheck(nullptr, nullptr, nullptr), c.defend) << std::hex << s;
        EXPECT_EQ(ExitDefendCheck(nullptr, nullptr, nullptr), 1u - c.defend) << std::hex << s;
        EXPECT_EQ(ReflectCheck(nullptr, nullptr, nullptr), c.reflect) << std::hex << s;
    }
    // The outrage of the stage, only in the taunt.
    xAnimTransition tran{};
    z.state = ZORV_TAUNT;
    for (uint32_t stage = 0; stage < 3; stage++) {
        z.stage = stage;
        for (uint32_t v = 0; v < 3; v++) {
            tran.UserFlags = v;
            EXPECT_EQ(OutrageCheck(&tran, nullptr, nullptr), v == stage ? 1u : 0u);
        }
    }
    z.state = ZORV_IDLE;
    tran.UserFlags = 0;
    z.stage = 0;
    EXPECT_EQ(OutrageCheck(&tran, nullptr, nullptr), 0u);
    // The reflected stun lasts the fly-through's 4.8 s.
    z.state = ZORV_POV_REFLECT;
    z.reflected = 1;
    z.state_time = 4.79f;
    EXPECT_EQ(ReflectStunCheck(nullptr, nullptr, nullptr), 0u);
    z.state_time = 4.8f;
    EXPECT_EQ(ReflectStunCheck(nullptr, nullptr, nullptr), 1u);
    // A swipe: by the side, once the cooldown is over; its start sets the cooldown.
    z.player_in_reach = 1;
    z.swipe_right = 1;
    z.tail_cooldown = 0.0f;
    EXPECT_EQ(TailAttackLeftCheck(nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(TailAttackRightCheck(nullptr, nullptr, nullptr), 1u);
    z.tail_side = 0;
    z.tail_hit = 1;
    TailAttackCB(nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(z.tail_cooldown, 0.9f);
    EXPECT_EQ(z.tail_side, 1);
    EXPECT_EQ(z.tail_hit, 0);
    EXPECT_EQ(TailAttackRightCheck(nullptr, nullptr, nullptr), 0u);
    // Damage's end gives the player back and clears the request.
    zEntPlayerControlOff(ZORV_CONTROL_OWNER);
    z.damage_request = 1;
    DamageExitCB(nullptr, nullptr, nullptr);
    EXPECT_EQ(z.damage_request, 0u);
    EXPECT_TRUE(hasControl());
}

// The Taunt and Damage animations hold the state time.
TEST_F(ZorvathTest, TheTauntAndDamageAnimationsHoldTheStateTime) {
    setupBoss();
    xAnimState taunt{}, idle{};
    taunt.UserFlags = 0x80001;
    idle.UserFlags = 0x1;
    xAnimSingle single{};
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    z.model.Anim = &play;
    z.SetState(ZORV_TAUNT);
    single.State = &taunt;
    step();
    EXPECT_FLOAT_EQ(z.state_time, 0.0f);
    single.State = &idle;
    step();
    EXPECT_FLOAT_EQ(z.state_time, kFrame);
    z.model.Anim = nullptr;
}

// ---- defence and stun ---------------------------------------------------------------------------

// A missile that has flown 0.3 s within 12 puts him on the defence; he leaves it 0.25 s after
// the missile is gone (firing).
TEST_F(ZorvathTest, HeDefendsAgainstTheMissileWithinTwelveAndLeavesAQuarterSecondLater) {
    setupBoss();
    z.state_time = 0.0f;
    missile(true, true, {0.0f, 1.0f, 13.0f});
    for (int i = 0; i < 30; i++)
        step();
    EXPECT_EQ(z.state, ZORV_IDLE) << "beyond 12";
    missile(true, true, {0.0f, 1.0f, 11.0f});
    z.missile_time = 0.0f;
    float t = runUntil(ZORV_DEFEND, 1.0f);
    EXPECT_NEAR(t, 0.3f, 2.0f * kFrame);
    // Entered again every frame while it stays.
    for (int i = 0; i < 30; i++)
        step();
    EXPECT_EQ(z.state, ZORV_DEFEND);
    EXPECT_LT(z.state_time, 2.0f * kFrame);
    missile(false, false);
    t = runUntil(ZORV_FIRE, 1.0f);
    EXPECT_NEAR(t, 0.25f, 2.0f * kFrame);
}

// The stun ends at 20 s, the clock stopped while the missile flies, or at once when the
// player comes within 6.5.
TEST_F(ZorvathTest, TheStunEndsAtTwentySecondsOrWithThePlayerNear) {
    movePlayer({0.0f, 0.0f, 10.0f});
    setupBoss();
    z.SetState(ZORV_STUN);
    EXPECT_NEAR(runUntil(ZORV_IDLE, 30.0f), 20.0f, 2.0f * kFrame);
    EXPECT_EQ(z.snd.vo_stun_end, 1);

    z.SetState(ZORV_STUN);
    missile(true, true, {0.0f, 30.0f, 30.0f});
    for (int i = 0; i < 600; i++)
        step();
    EXPECT_EQ(z.state, ZORV_STUN);
    EXPECT_FLOAT_EQ(z.state_time, 0.0f);
    missile(false, false);

    movePlayer({0.0f, 0.0f, 6.4f});
    step();
    EXPECT_EQ(z.state, ZORV_IDLE);
}

// Once the third stage's hit points are gone he stays stunned, the player beside him or not.
TEST_F(ZorvathTest, ADeadBossStaysStunnedWithThePlayerNear) {
    movePlayer({0.0f, 0.0f, 3.0f});
    setupBoss();
    z.stage = 2;
    z.stage_hp[2] = 0;
    for (int i = 0; i < 30; i++) {
        step();
        ASSERT_EQ(z.state, ZORV_STUN) << "frame " << i;
    }
}

// Past 19 from the centre the player's horizontal speed is held to 6.
TEST_F(ZorvathTest, PastNineteenThePlayerIsHeldToSixAUnitsASecond) {
    struct Case {
        float radius;
        xVec3 vel;
        xVec3 after;
    };
    const Case cases[] = {
        {18.9f, {0.0f, 3.0f, 10.0f}, {0.0f, 3.0f, 10.0f}},
        {19.1f, {0.0f, 3.0f, 10.0f}, {0.0f, 3.0f, 6.0f}},
        {19.1f, {3.0f, -1.0f, 4.0f}, {3.0f, -1.0f, 4.0f}},
        {25.0f, {-8.0f, 0.0f, 6.0f}, {-4.8f, 0.0f, 3.6f}},
    };
    for (const Case& c : cases) {
        movePlayer({0.0f, 0.0f, c.radius});
        setupBoss();
        frame.velocity = c.vel;
        step();
        EXPECT_NEAR(frame.velocity.x, c.after.x, 1e-4f) << c.radius;
        EXPECT_NEAR(frame.velocity.y, c.after.y, 1e-4f) << c.radius;
        EXPECT_NEAR(frame.velocity.z, c.after.z, 1e-4f) << c.radius;
    }
}

// ---- the third stage
// ------------------------------------------------------------------------------

// A reset in stage 2 shatters the breakable at once; in the third stage a breakable that
// shows again is shattered by the boss (its shrapnel) with the player put at (0, 0, 10). Before
// the third stage a shattered breakable restores itself.
TEST_F(ZorvathTest, TheThirdStageShattersTheBreakableAndPlacesThePlayer) {
    sceneEnt breakable;
    breakable.make(0xE2BA79D0u, {0.0f, 0.0f, -15.0f});
    setupBoss();
    received.clear();
    z.stage = 2;
    z.Reset();
    EXPECT_EQ(z.minions_pending, 1);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].event, 1u);
    EXPECT_EQ(received[1].event, 86u);
    EXPECT_FALSE(xEntIsVisible(&breakable.ent));
    received.clear();
    step();
    EXPECT_TRUE(received.empty()) << "shattered already";

    breakable.ent.flags |= XENT_VISIBLE;
    movePlayer({5.0f, 0.0f, 5.0f});
    step();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].event, 1u);
    EXPECT_EQ(received[1].event, 469u);
    EXPECT_EQ(received[1].widgetId, 0xF07A4606u);
    EXPECT_EQ(received[2].event, 86u);
    EXPECT_FLOAT_EQ(playerMat.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(playerMat.pos.z, 10.0f);
    EXPECT_FLOAT_EQ(frame.transform.pos.z, 10.0f);
    EXPECT_FLOAT_EQ(frame.prevTransform.pos.z, 10.0f);

    // Outside the third stage a shattered breakable restores itself, disabled.
    z.stage = 1;
    received.clear();
    step();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].event, 1u);
    EXPECT_EQ(received[1].event, 85u);
    EXPECT_EQ(received[2].event, 10u);
    EXPECT_TRUE(xEntIsVisible(&breakable.ent));
    EXPECT_EQ(breakable.ent.base.baseFlags & XBASE_ENABLED, 0);
}

// The third stage's level-geometry piece: off before it, on from its reset, and on with the
// breakable gone; a scene without the breakable keeps it on.
TEST_F(ZorvathTest, TheThirdStagesGeometryComesOnWithTheBreakableGone) {
    xJSPHeader piece{};
    uint32_t aid = 0x56320732u;
    xJSPHeader* list[1] = {&piece};
    int32_t visible[1] = {0};
    xEnv env{};
    env.ienv.jsp_count = 1;
    env.ienv.jsp_aid = &aid;
    env.ienv.jsp_list = list;
    env.ienv.jsp_visibilityCount = visible;
    env.geom = &env.ienv;
    xEnv* const savedEnv = gCurXEnv;
    gCurXEnv = &env;

    sceneEnt breakable;
    breakable.make(0xE2BA79D0u, {0.0f, 0.0f, -15.0f});
    setupBoss();
    z.stage3_jsp = &piece; // the scene's piece (found by id in a loaded scene)
    visible[0] = 1;
    z.Reset();
    EXPECT_EQ(visible[0], 0) << "stage 0";
    step();
    EXPECT_EQ(visible[0], 0) << "the breakable stands";
    z.stage = 2;
    z.Reset();
    EXPECT_EQ(visible[0], 1) << "the third stage's reset";
    step();
    EXPECT_FALSE(xEntIsVisible(&breakable.ent));
    EXPECT_EQ(visible[0], 1) << "the breakable gone";
    // Without the breakable the piece stays on.
    z.breakable = nullptr;
    z.stage = 0;
    step();
    EXPECT_EQ(visible[0], 1);
    gCurXEnv = savedEnv;
}

// The boss's teardown takes his pre-render hook away and leaves no boss behind.
TEST_F(ZorvathTest, DestroyTakesThePreRenderHookAway) {
    setupBoss();
    ASSERT_EQ(zQV27_BossPreRender, &Zorvath::BossPreRender);
    z.Destroy();
    EXPECT_EQ(zQV27_BossPreRender, nullptr);
    EXPECT_EQ(Zorvath::me, nullptr);
}

// The change into the third stage: once Damage has played, the cutscene is preloaded; once no
// cutscene plays, the player stands at (0, 0, 10) and the breakable's collision goes.
TEST_F(ZorvathTest, TheStageChangeWaitsForDamageThenPreloadsTheCutscene) {
    sceneEnt breakable, cutscene;
    breakable.make(0xE2BA79D0u, {0.0f, 0.0f, -15.0f});
    cutscene.make(0x1C8D66B5u, {});
    setupBoss();
    xAnimState damage{}, idle{};
    damage.ID = xStrHash("Damage");
    idle.ID = xStrHash("Idle");
    for (int32_t i = 0; i < Zorvath::ANIM_COUNT; i++)
        Zorvath::AnimIDs[i] = xStrHash(Zorvath::AnimDef[i].name);
    xAnimSingle single{};
    single.State = &idle;
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    z.model.Anim = &play;
    z.stage = 2;
    z.stage_change_step = 1;
    movePlayer({3.0f, 0.0f, 3.0f});
    received.clear();
    step();
    EXPECT_EQ(z.stage_change_step, 1u) << "waits for Damage";
    single.State = &damage;
    step();
    EXPECT_EQ(z.stage_change_step, 2u);
    step();
    EXPECT_EQ(z.stage_change_step, 2u) << "while Damage plays";
    received.clear();
    single.State = &idle;
    zCutsceneMgr mgr{};
    globals.cmgr = &mgr; // a cutscene plays
    step();
    EXPECT_EQ(z.stage_change_step, 3u);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].to, 0x1C8D66B5u);
    EXPECT_EQ(received[0].event, 190u);
    step();
    EXPECT_EQ(z.stage_change_step, 3u) << "while the cutscene plays";
    EXPECT_FLOAT_EQ(z.state_time, -0.001f);
    globals.cmgr = nullptr;
    received.clear();
    breakable.ent.base.baseFlags |= XBASE_ENABLED; // a disabled one would not hear it
    step();
    EXPECT_EQ(z.stage_change_step, 0u);
    EXPECT_FLOAT_EQ(playerMat.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(playerMat.pos.z, 10.0f);
    // Its collision off; then, in the third stage, the shattering.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].event, 84u);
    EXPECT_EQ(received[2].event, 469u);
    z.model.Anim = nullptr;
}

} // namespace
} // namespace zorvathtest
