// A robot knocked out: the wound's flight by its table row, the stun and its glyph, the
// afterlife and the growth back, on the stand-in robot kind; the common enemy's lobbed
// projectile, pooled shadows, collision review and death rumble.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xRand.h"
#include "core/mem/xOrdArray.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pad/xRumble.h"
#include "core/scene/xScene.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zMODSupport.h"
#include "game/enemy/zNMEDriver.h"
#include "game/enemy/zNMEHazBasic.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMERumble.h"
#include "tests/game/enemy/standInRobot.h"
#include "game/fx/zShrapnel.h"
#include "game/enemy/zNMESupport.h"
#include "game/npc/zNPCMgr.h"
#include "game/zGoo.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace defeattest {
namespace {

// Drives one zNMEStandIn robot through the shared defeat goals and the common enemy services:
// damage and stun letters into Wound, Stunned and the dazed glyph, Afterlife into Spawning with
// its spawn ball, then lobbed projectiles, line of sight, pooled shadows, platform riding and
// death effects. The fixture pushes a memory base, brings up the behaviour manager, messages and
// hazards, puts the player on an identity matrix and runs SelfSetup, PostInit and Reset on the
// robot before each test; TearDown clears the hazard callbacks tests register and pops the memory.
// Time moves only through step, one kFrame (1/60 s) StdTyp_Process per call.
constexpr float kFrame = 1.0f / 60.0f;

// A stand-in robot on its own matrix, playing one animation of a second (no table), that
// notes its spawner notes and the events sent to it.
struct standIn : zNMEStandIn {
    xEntAsset asset{};
    xModelInstance model{};
    xMat4x3 mat{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // Every note DuploNotice receives, in order.
    std::vector<int32_t> notes;
    // Every event SysEvent receives, in order; tests read the last one.
    std::vector<uint32_t> events;
    // Points the config and shadow parameters at the common tables, sets the one matrix to
    // identity, builds a one-state animation of 1 s, and links the entity to its model, asset and
    // event handler; SelfSetup is left to the caller.
    standIn() {
        typeId = 67;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        cfg = &Common::Config::cfg_common;
        shadParms = &Common::Config::cfg_shadparm_common;
        mat = g_I3;
        model.Mat = &mat;
        animFile.Duration = 1.0f;
        animState.Data = &animFile;
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x5100;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        flg_shadow = 0x2;
    }
    ~standIn() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // Keeps each spawner note instead of acting on it.
    void DuploNotice(int32_t note, void*) override { notes.push_back(note); }
    // Records the event and reports it handled, so a test can read what was sent, such as 36 on
    // death.
    int32_t SysEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t,
                     int32_t*) override {
        events.push_back(event);
        return 1;
    }
    // Moves the matrix, the bound's centre and the asset's home together, so code that returns the
    // robot to its asset position lands it at p.
    void place(xVec3 p) {
        mat.pos = p;
        ent.bound.sph.center = p;
        for (int i = 0; i < 3; i++)
            asset.pos[i] = (&p.x)[i];
    }
};

// Hazard configure callbacks: returning 1 lets a hazard of the registered type be set up;
// returning 0 fails the setup, after which the projectile test finds nothing counted or in use.
int32_t configureOk(zNMEHazard&) {
    return 1;
}
int32_t configureFails(zNMEHazard&) {
    return 0;
}

class DefeatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pushed first so xMemPopBase(-1) in TearDown undoes what the test allocated.
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        zNMEMsg_Startup();
        HAZ_RegisterTypes();
        HAZ_Reset();
        NMEC_SharedPoolsReset();
        // Entity-shadow flags cleared with the shared pools, so shadows from an earlier test do
        // not count as taken.
        for (uint8_t& f : g_entShadsInUseFlags)
            f = 0;
        xModelBlur::scene_enter();
        xrand_RandomInit();
        playerMat = g_I3;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.bound.type = XBOUND_TYPE_SPHERE;
        player.bound.sph.r = 0.5f;
        globals.player.ent = &player;
        globals.cmgr = nullptr;
        globals.camera.mat = g_I3;
        // The robot is set up last, after the player and camera it may read.
        robot.SelfSetup();
        ASSERT_NE(robot.psyche, nullptr);
        robot.PostInit();
        robot.Reset();
    }
    void TearDown() override {
        // Types 5, 6, 7 and 20 are the ones tests register; clearing each keeps a callback from
        // reaching the next test.
        for (int32_t t : {5, 6, 7, 20})
            HAZ_RegisterConfigure(t, nullptr);
        HAZ_Reset();
        robot.SelfDestroy();
        xModelBlur::scene_exit();
        globals.player.ent = nullptr;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    int32_t active() { return robot.psyche->GIDOfActive(); }
    // One frame of the robot's standard processing.
    void step(float dt = kFrame) { robot.StdTyp_Process(dt); }
    // Delivered as the post office does: the goal, the class, the default.
    void damage(int32_t kind, xVec3 vec, int32_t amount, int32_t level) {
        // Fields in order: kind, no source, push vector, amount, power level.
        NMEMsg m = robot.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
        m.data.damage = {kind, nullptr, vec, amount, level};
        zNMEMsg_Deliver(&m, &robot);
    }
    void stun(float t) {
        NMEMsg m = robot.selfMail(NME_MSG_STUN, NME_DATA_STUN);
        m.data.stun.tym_stuntime = t;
        zNMEMsg_Deliver(&m, &robot);
    }
    zNMEGoalWound* wound() {
        // Null when the psyche has no such goal.
        return dynamic_cast<zNMEGoalWound*>(robot.psyche->FindGoal(NME_GOAL_WOUND));
    }
    zNMEGoalAfterlife* afterlife() {
        return dynamic_cast<zNMEGoalAfterlife*>(robot.psyche->FindGoal(NME_GOAL_AFTERLIFE));
    }
    // Into the afterlife and past its entry.
    void kill() {
        // Replaces the stack with Afterlife; the step after it runs its entry.
        robot.psyche->GoalSet(NME_GOAL_AFTERLIFE, 0);
        step();
        ASSERT_EQ(active(), NME_GOAL_AFTERLIFE);
    }

    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    standIn robot;
};

// ---- The stand-in kind ------------------------------------------------------------------

TEST_F(DefeatTest, TheStandInIsAMeleeRobotWithTheSharedGoals) {
    // Every vulnerability bit set except 0x8.
    EXPECT_EQ(robot.flg_vuln, 0xFFFFFFF7u);
    EXPECT_FALSE(robot.IsVulnerable(7)) << "bit 0x8 is the one clear";
    EXPECT_TRUE(robot.IsVulnerable(17));
    for (int32_t id : {NMEGoalID('N', 0), NMEGoalID('N', 2), NMEGoalID('N', 1),
                       NME_GOAL_AFTERLIFE, NME_GOAL_SPAWNING, NME_GOAL_WOUND, NME_GOAL_EVILQEL,
                       NME_GOAL_STUNNED})
        EXPECT_NE(robot.psyche->FindGoal(id), nullptr) << std::hex << id;
    EXPECT_EQ(robot.psyche->gid_safegoal, NMEGoalID('N', 0));
    // Collided and penetrated by the player and enemies, as the robot kinds: the enemies'
    // grid files it and the player's attacks find it there.
    EXPECT_EQ(robot.ent.collCheckMask, 0x18);
    EXPECT_EQ(robot.ent.collPenMask, 0x18);
    // colChk and physFlags both start at 0 after Reset.
    EXPECT_EQ(robot.colChk, 0);
    EXPECT_EQ(robot.ent.physFlags, 0);
}

TEST_F(DefeatTest, DamageComesOffTheHitPointsIntoTheWoundAndAQuietKillIntoTheAfterlife) {
    // 5 damage against 1 hit point.
    damage(3, {1, 0, 0}, 5, 1);
    EXPECT_EQ(robot.hitPoints, 0) << "never below 0";
    // The push direction is taken from the blow vector.
    EXPECT_EQ(wound()->dir_push.x, 1.0f);
    step();
    EXPECT_EQ(active(), NME_GOAL_WOUND);
    EXPECT_GT(robot.mat.pos.x, 0.0f) << "flying along the blow";
    // The flight lasts 0.7 s (row 1), then a robot without hit points dies.
    for (int i = 0; i < 60; i++)
        step();
    // The flight lasts 0.7 s, 42 frames; 60 steps are well past it.
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);

    robot.Reset();
    step();
    // Kind 6 with amount -1 kills with no flight.
    damage(6, {}, -1, 1);
    step();
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
    // Mode 2: killed, "Death" sent, no death effects; the entry leaves mode 5.
    EXPECT_EQ(afterlife()->mode, 5);
    ASSERT_FALSE(robot.events.empty());
    EXPECT_EQ(robot.events.back(), 36u);

    // A kind it is not vulnerable to changes nothing.
    robot.Reset();
    step();
    // Kind 7 falls on the clear bit: hitPoints keeps its Reset value of 1.
    damage(7, {1, 0, 0}, 1, 1);
    EXPECT_EQ(robot.hitPoints, 1);
}

// ---- Wound ------------------------------------------------------------------------------

TEST_F(DefeatTest, TheWoundLaunchesByItsTableRow) {
    // Per row: hit points and power in, launch speed along the unit push and pen mask out; (1,1)
    // gives 8, a finishing or power-2 blow gives 10, power 3 gives 16, and only power 2 on 1 hit
    // point clears bit 0x8 of colPen.
    struct row {
        int32_t hp, power;
        float launch;
        uint8_t pen;
    } rows[] = {{1, 1, 8.0f, 0xFF}, {0, 1, 10.0f, 0xFF}, {1, 2, 10.0f, 0xF7},
                {0, 3, 16.0f, 0xFF}};
    for (const row& r : rows) {
        zNMEGoalWound* w = wound();
        robot.hitPoints = r.hp;
        // The push (0,0,2) is normalised, so vel.z is the launch speed alone.
        NMEDamageInfo info{2, nullptr, {0, 0, 2}, 1, r.power};
        w->InputInfo(&info);
        w->Enter(0.0f, nullptr);
        EXPECT_FLOAT_EQ(w->vel.z, r.launch) << r.hp << "/" << r.power;
        EXPECT_EQ(robot.colChk, 0xFF);
        EXPECT_EQ(robot.colPen, r.pen) << r.power;
        // Blur only for a finishing upgraded blow.
        EXPECT_EQ(w->blur.activity != nullptr, r.power > 1 && r.hp <= 1) << r.hp << "/" << r.power;
        w->Exit(0.0f, nullptr);
        EXPECT_EQ(w->power, 0);
        w->blur.deactivate();
    }
}

TEST_F(DefeatTest, AZeroBlowPushesAwayFromThePlayerElseAlongTheCameraElseBackwards) {
    zNMEGoalWound* w = wound();
    robot.place({5, 0, 0});
    playerMat.pos = {2, 3, 0};
    // Player at (2,3,0), robot at (5,0,0): the horizontal part of player-to-robot, (3,0,0),
    // normalised to +x, at power 1.
    w->InputInfoDflt();
    EXPECT_FLOAT_EQ(w->dir_push.x, 1.0f);
    EXPECT_EQ(w->power, 1);

    playerMat.pos = {5, 4, 0}; // straight above
    // With the player straight above there is no horizontal part, so the camera's look
    // (0,-0.6,-0.8), flattened to (0,0,-0.8), gives -z.
    globals.camera.mat.at = {0, -0.6f, -0.8f};
    w->InputInfoDflt();
    EXPECT_FLOAT_EQ(w->dir_push.z, -1.0f);
    EXPECT_EQ(w->dir_push.y, 0.0f);

    globals.camera.mat.at = {0, -1, 0}; // looking straight down
    // A camera looking straight down flattens to nothing as well, so the push falls back to the
    // robot's backward, -at = (0,0,-1).
    robot.mat.at = {0, 0, 1};
    w->InputInfoDflt();
    EXPECT_FLOAT_EQ(w->dir_push.z, -1.0f);

    // A hit vector keeps its vertical part.
    NMEDamageInfo info{2, nullptr, {0, 3, 4}, 1, 1};
    w->InputInfo(&info);
    EXPECT_FLOAT_EQ(w->dir_push.y, 0.6f);
    EXPECT_FLOAT_EQ(w->dir_push.z, 0.8f);
}

TEST_F(DefeatTest, TheFlightSwallowsDamageBouncesAndEndsInTheAfterlifeOrBattle) {
    // No damage: the robot keeps its hit point and flies.
    damage(3, {1, 0, 0}, 0, 1);
    step();
    ASSERT_EQ(active(), NME_GOAL_WOUND);
    zNMEGoalWound* w = wound();
    // Damage in flight is swallowed.
    damage(3, {1, 0, 0}, 1, 1);
    EXPECT_EQ(robot.hitPoints, 1);

    // A floor under the flight: the fall is turned up by 1 + bounce (0.35, +-12.5 %).
    xEntCollis c{};
    c.next_slot = 7;
    c.colls[6].norm = {0, 1, 0};
    c.colls[6].depen = {0, 0.1f, 0};
    robot.ent.collis = &c;
    // Falling at 5: the bounce turns it up to 5 × 0.35 = 1.75, varied by ±12.5 %, so between about
    // 1.53 and 1.97.
    w->vel = {0, -5, 0};
    EXPECT_EQ(w->CollReview(nullptr), 1);
    robot.ent.collis = nullptr;
    EXPECT_GE(w->vel.y, 5.0f * 0.35f * 0.875f - 1e-4f);
    EXPECT_LE(w->vel.y, 5.0f * 0.35f * 1.125f + 1e-4f);

    // Time out with hit points: battle, which the stand-in maps to idle.
    w->tmr_left = -0.5f;
    step();
    EXPECT_EQ(active(), NMEGoalID('N', 0));

    // A lethal landing ends it at once, with time left and hit points.
    robot.psyche->GoalSet(NME_GOAL_WOUND, 0);
    step();
    w->tmr_left = 0.3f;
    w->flg_land = 0x4;
    step();
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
}

TEST_F(DefeatTest, LandingInGooEndsTheFlightOnTheNextProcessOnlyWithBit0x10) {
    zGooInit(1);
    xEnt goo{};
    // A goo entity of its own, added to the goo list.
    ASSERT_EQ(zGooAdd(&goo, 0.5f, 0), 1);
    const struct {
        uint32_t vuln;
        int32_t after;
    } rows[] = {{0xFFFFFFF7u, NME_GOAL_AFTERLIFE}, {0xFFFFFFF7u & ~0x10u, NME_GOAL_WOUND}};
    for (const auto& r : rows) {
        robot.Reset();
        robot.psyche->GoalSet(NMEGoalID('N', 0), 1);
        step();
        robot.flg_vuln = r.vuln;
        damage(3, {1, 0, 0}, 0, 1); // no damage: alive, 0.7 s of flight
        step();
        ASSERT_EQ(active(), NME_GOAL_WOUND);
        // The goo met as an environment result of this frame's collision pass.
        xEntCollis c{};
        c.next_slot = 7;
        c.colls[6].flags = XCOLLIS_HIT;
        c.colls[6].optr = &goo;
        c.colls[6].oid = goo.base.id;
        c.colls[6].norm = {0, 1, 0};
        robot.ent.collis = &c;
        EXPECT_EQ(wound()->CollReview(nullptr), 1);
        robot.ent.collis = nullptr;
        // The review leaves the timer running and takes no hit point; the result shows on the
        // following step.
        EXPECT_GT(wound()->tmr_left, 0.0f);
        EXPECT_EQ(robot.hitPoints, 1);
        step();
        EXPECT_EQ(active(), r.after) << std::hex << r.vuln;
    }
    zGooExit();
}

// ---- Stun -------------------------------------------------------------------------------

TEST_F(DefeatTest, StunMailSetsTheStunUnlessTheRobotIsDeadOrWounded) {
    stun(10.0f);
    step();
    EXPECT_EQ(active(), NME_GOAL_STUNNED) << "the entry pushes the stunned goal";
    // The entry goal stays beneath at index 0.
    EXPECT_EQ(robot.psyche->IndexInStack(NME_GOAL_EVILQEL), 0);
    // The stunned goal takes its own time when it enters.
    EXPECT_GE(robot.stunTime, 13.125f - kFrame);
    EXPECT_LT(robot.stunTime, 16.875f);
    // A fresh stun during the entry goal sets a new time, +-12.5 %.
    auto* qel = dynamic_cast<zNMEGoalEvilQel*>(robot.psyche->FindGoal(NME_GOAL_EVILQEL));
    NMEMsg m = robot.selfMail(NME_MSG_STUN, NME_DATA_STUN);
    m.data.stun.tym_stuntime = 10.0f;
    // 10 s ±12.5 % gives 8.75 to 11.25.
    EXPECT_EQ(qel->GoalHandleMail(&m), 1);
    EXPECT_GE(robot.stunTime, 8.75f);
    EXPECT_LT(robot.stunTime, 11.25f);

    robot.Reset();
    damage(3, {1, 0, 0}, 0, 1);
    step();
    ASSERT_EQ(active(), NME_GOAL_WOUND);
    stun(10.0f);
    // During the wound the stun is refused and stunTime stays -1.
    EXPECT_EQ(robot.stunTime, -1.0f);
}

TEST_F(DefeatTest, TheStunnedGoalLastsThirteenToSeventeenSecondsThenAware) {
    auto* s = dynamic_cast<zNMEGoalStunned*>(robot.psyche->FindGoal(NME_GOAL_STUNNED));
    ASSERT_NE(s, nullptr);
    // Twenty draws to probe the random range.
    for (int i = 0; i < 20; i++) {
        s->flg_info = 0;
        s->Enter(0.0f, nullptr);
        EXPECT_GE(robot.stunTime, 13.125f);
        EXPECT_LT(robot.stunTime, 16.875f);
    }
    robot.psyche->GoalSet(NME_GOAL_EVILQEL, 0);
    step();
    step();
    ASSERT_EQ(active(), NME_GOAL_STUNNED);
    // Under one frame: it runs out on the next step, and the stack is back at the idle goal within
    // three.
    robot.stunTime = 0.01f;
    step();
    step();
    step();
    EXPECT_EQ(active(), NMEGoalID('N', 0));
    EXPECT_EQ(robot.stunTime, -1.0f);
}

TEST_F(DefeatTest, TheGlyphBlinksInTheLastSecondsAndIsMissingWithoutAFreeHazard) {
    HAZ_RegisterConfigure(5, configureOk);
    auto* qel = dynamic_cast<zNMEGoalEvilQel*>(robot.psyche->FindGoal(NME_GOAL_EVILQEL));
    qel->GlyphStart();
    ASSERT_NE(robot.dazedFX, nullptr);
    xModelInstance glyph{};
    xMat4x3 glyphMat = g_I3;
    glyph.Mat = &glyphMat;
    // A model of its own for the glyph effect, so its alpha can be read.
    robot.dazedFX->model = &glyph;
    robot.place({1, 2, 3});
    // Seconds of stun left against the glyph's alpha: 1.2 → 0.25, 0.9 → 0.75, 0.35 → 0.25, 5 →
    // 0.75.
    struct row {
        float left, alpha;
    } rows[] = {{1.2f, 0.25f}, {0.9f, 0.75f}, {0.35f, 0.25f}, {5.0f, 0.75f}};
    for (const row& r : rows) {
        robot.stunTime = r.left;
        robot.DazedFXUpdate(kFrame);
        EXPECT_EQ(glyph.Alpha, r.alpha) << r.left;
    }
    EXPECT_FLOAT_EQ(robot.dazedFX->pos.y, 4.5f) << "2.5 above the robot";
    robot.dazedFX->model = nullptr;
    qel->Exit(0.0f, nullptr);
    EXPECT_EQ(robot.dazedFX, nullptr);
    EXPECT_EQ(robot.stunTime, -1.0f);

    // Every hazard in use: stunned without a glyph.
    HAZ_Reset();
    // Takes every hazard so none is free for the glyph.
    while (HAZ_Acquire() != nullptr) {
    }
    qel->GlyphStart();
    EXPECT_EQ(robot.dazedFX, nullptr);
}

// ---- Afterlife and spawning ---------------------------------------------------------------

TEST_F(DefeatTest, TheAfterlifeHidesTheRobotAtHomeAndSwallowsHitsButNotARespawn) {
    robot.place({4, 0, 4});
    // The matrix is moved off the asset position so the return home can be seen.
    robot.mat.pos = {9, 1, 9};
    robot.events.clear();
    kill();
    EXPECT_FALSE(xEntIsVisible(&robot.ent));
    EXPECT_EQ(robot.mat.pos.x, 4.0f) << "at its asset position";
    ASSERT_FALSE(robot.events.empty());
    EXPECT_EQ(robot.events.back(), 36u) << "\"Death\"";

    zNMEGoalAfterlife* a = afterlife();
    NMEMsg hit = robot.selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
    // The Afterlife goal swallows event 58 and passes event 3 on.
    hit.data.sysevent.event = 58;
    EXPECT_EQ(a->GoalHandleMail(&hit), 1);
    hit.data.sysevent.event = 3;
    EXPECT_EQ(a->GoalHandleMail(&hit), 0);
    damage(3, {1, 0, 0}, 1, 1);
    EXPECT_EQ(robot.hitPoints, 1) << "damage mail swallowed";

    // Two respawn calls before the step, to show the second adds nothing.
    robot.Respawn(nullptr, nullptr, nullptr);
    robot.Respawn(nullptr, nullptr, nullptr);
    step();
    EXPECT_EQ(active(), NME_GOAL_SPAWNING);
    EXPECT_EQ(robot.psyche->IndexInStack(NME_GOAL_SPAWNING), 1) << "pushed once";
}

TEST_F(DefeatTest, WithoutABallTheRobotGrowsBackAtOnceAndIsResetAware) {
    // Spawn balls fail to configure: no flight.
    HAZ_RegisterConfigure(6, configureFails);
    robot.place({0, 0, 10});
    kill();
    // Hit points 0 before the respawn, to show the respawn restores them to 1.
    robot.hitPoints = 0;
    robot.Respawn(nullptr, nullptr, nullptr);
    int32_t frames = 0;
    bool shown = false;
    // Runs to the idle goal, 120 frames at most; shown records whether the robot became visible on
    // any frame.
    for (; frames < 120 && active() != NMEGoalID('N', 0); frames++) {
        step();
        shown = shown || xEntIsVisible(&robot.ent);
    }
    EXPECT_TRUE(shown);
    // Four frames' wait, the 0.35 s growth, the finish: well under a second.
    EXPECT_LT(frames, 40);
    EXPECT_GT(frames, 4 + 20);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0) << "the failed ball was given back";
    EXPECT_EQ(robot.hitPoints, 1);
    EXPECT_EQ(afterlife()->mode, 4);
    EXPECT_EQ(robot.model.Scale.x, 0.0f) << "back to the unscaled default";
}

TEST_F(DefeatTest, TheBallFliesFromAboveTheCameraAndTheGrowingSpherePushesThePlayerFlat) {
    HAZ_RegisterConfigure(6, configureOk);
    globals.camera.mat.pos = {0, 5, 0};
    auto* s = dynamic_cast<zNMEGoalSpawning*>(robot.psyche->FindGoal(NME_GOAL_SPAWNING));
    xVec3 p{};
    // No spawner: 5 + 3 = 8.
    s->CalcLaunchPoint(&robot, &p, 0);
    EXPECT_EQ(p.y, 8.0f) << "no owner: 3 above the camera";
    // An owner whose model has no bone 8 (its file gave one bone): above the camera too.
    standIn owner;
    // An owner of another type with one bone.
    owner.typeId = 90;
    owner.model.BoneCount = 1;
    owner.place({50, 0, 50});
    robot.spawner = &owner;
    p = {};
    s->CalcLaunchPoint(&robot, &p, 0);
    EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(p.x, 0.0f);
    robot.spawner = nullptr;
    s->pos_spawn = {0, 0, 10};
    // The returned value is the flight time, 1.5 s.
    EXPECT_EQ(s->LaunchSpawnBall(&robot, &p), 1.5f);
    ASSERT_NE(s->ball, nullptr);
    EXPECT_EQ(s->ball->type, 6);
    EXPECT_EQ(HAZLobber::TargetGet(s->ball).z, 10.0f);
    EXPECT_EQ(s->ball->life, 1.5f);
    // Too short a flight: no ball left behind.
    const int32_t live = GlobalData::cnt_activehaz;
    // A launch only 0.2 above the target: refused with -1 and the hazard count unchanged.
    const xVec3 near{0, 0.2f, 10};
    EXPECT_EQ(s->LaunchSpawnBall(&robot, &near), -1.0f);
    EXPECT_EQ(GlobalData::cnt_activehaz, live);

    // Growth: half way the sphere's radius is 2 x 0.5 = 1.
    playerMat.pos = {0.8f, 0.0f, 10.0f};
    player.bound.sph.center = {0.8f, 0.3f, 10.0f};
    xBoundUpdate(&player.bound);
    // Timer 0.175 is half of 0.35: the radius is then 1, and the player 0.8 from the spawn point
    // (0,0,10) lies inside it.
    s->timer = 0.35f * 0.5f;
    s->EmergeYeBeastie(&robot, kFrame);
    EXPECT_GT(playerMat.pos.x, 0.8f) << "pushed out";
    EXPECT_EQ(playerMat.pos.y, 0.0f) << "never vertically";
}

// ---- Projectiles, shadows, collision, rumble ----------------------------------------------

TEST_F(DefeatTest, AProjectileAtAPlayerBehindLandsMinRangeTowardHim) {
    HAZ_RegisterConfigure(20, configureOk);
    robot.place({0, 0, 0}); // facing +z
    // Player 10 behind: the target is 3 units (the minimum range) toward him, at z -3; life = 3 /
    // 5 = 0.6 s.
    playerMat.pos = {0, 0, -10};
    ASSERT_EQ(robot.LaunchProjectile(20, 5.0f, 3.0f, nullptr, 1.0f, 0.0f, 0.0f, 0.0f), 1);
    const zNMEHazard& h = GlobalData::hazards[0];
    EXPECT_FLOAT_EQ(HAZLobber::TargetGet(&h).z, -3.0f);
    EXPECT_FLOAT_EQ(h.life, 3.0f / 5.0f);
    EXPECT_EQ(h.owner, &robot.ent.base);

    // Player 10 ahead: life = 10 / speed, so 0.1 gives 100; a speed of 0 or below gives 40; 10 /
    // 1000 = 0.01 is raised to 0.25.
    struct row {
        float speed, life;
    } rows[] = {{0.1f, 100.0f}, {0.0f, 40.0f}, {-2.0f, 40.0f}, {1000.0f, 0.25f}};
    playerMat.pos = {0, 0, 10}; // in front, 10 away
    for (const row& r : rows) {
        HAZ_Reset();
        ASSERT_EQ(robot.LaunchProjectile(20, r.speed, 3.0f, nullptr, 1.0f, 0.0f, 0.0f, 0.0f), 1);
        EXPECT_FLOAT_EQ(GlobalData::hazards[0].life, r.life) << r.speed;
        EXPECT_FLOAT_EQ(HAZLobber::TargetGet(&GlobalData::hazards[0]).z, 10.0f);
    }

    // The lob's values: lobA first and as the radius, lobB second; none without lobA.
    struct lobRow {
        float lobA, lobB;
        float first, second, radius;
    } lobs[] = {{2.5f, 4.0f, 2.5f, 4.0f, 2.5f},
                {3.0f, -1.0f, 3.0f, 0.0f, 3.0f},
                {-1.0f, 4.0f, 0.0f, 0.0f, 0.0f}};
    for (const lobRow& r : lobs) {
        HAZ_Reset();
        ASSERT_EQ(robot.LaunchProjectile(20, 5.0f, 3.0f, nullptr, 1.0f, 0.0f, r.lobA, r.lobB), 1);
        const zNMEHazardTypData& d = GlobalData::hazards[0].typdata;
        EXPECT_EQ(d.kindF[0], r.first) << r.lobA << " " << r.lobB;
        EXPECT_EQ(d.kindF[1], r.second) << r.lobA << " " << r.lobB;
        EXPECT_EQ(d.radius, r.radius) << r.lobA << " " << r.lobB;
    }

    HAZ_Reset();
    HAZ_RegisterConfigure(20, configureFails);
    // A failed configure gives the hazard back: nothing is counted or flagged in use.
    EXPECT_EQ(robot.LaunchProjectile(20, 5.0f, 3.0f, nullptr, 1.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(GlobalData::cnt_activehaz, 0);
    EXPECT_EQ(GlobalData::hazards[0].flags & HAZ_FLAG_INUSE, 0u);
    HAZ_RegisterConfigure(20, configureOk);
    while (HAZ_Acquire() != nullptr) {
    }
    // With the pool empty the launch returns 0.
    EXPECT_EQ(robot.LaunchProjectile(20, 5.0f, 3.0f, nullptr, 1.0f, 0.0f, 0.0f, 0.0f), 0);
}

TEST_F(DefeatTest, ThroughAWallThereIsNoLineOfSightUnlessTheWallIsTheTarget) {
    const xBox area = {{100, 50, 100}, {0, -50, 0}};
    xGridInit(&colls_grid, &area, 10, 10, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 5, 5, 3);
    xScene scene{};
    // The robot at (20, 1, 20), filed in the enemies' grid: its own sphere is not in the way.
    robot.place({20, 1, 20});
    robot.ent.gridBound.data = &robot.ent;
    robot.ent.gridBound.gx = robot.ent.gridBound.gz = -1;
    robot.ent.collisionType = XENT_COLLTYPE_NPC;
    xBoundUpdate(&robot.ent.bound);
    // Filed in the enemies' grid so the line-of-sight check meets its own sphere there.
    ASSERT_EQ(xGridAdd(&npcs_grid, &robot.ent), 1u);
    // A wall across x = 25.
    xEnt wall{};
    wall.base.id = 0x7A11;
    wall.gridBound.data = &wall;
    wall.gridBound.gx = wall.gridBound.gz = -1;
    wall.collisionType = XENT_COLLTYPE_STATIC;
    wall.collCheckMask = 0x10;
    wall.bound.type = XBOUND_TYPE_BOX;
    wall.bound.box.box = {{25.1f, 5, 25}, {24.9f, -3, 15}};
    wall.bound.box.center = {25, 1, 20};
    xBoundUpdate(&wall.bound);
    ASSERT_EQ(xGridAdd(&colls_grid, &wall), 1u);
    xBase other{};
    other.id = 0x0BE1;

    // Beyond the wall on x, short of it on x, and off to the side along z.
    const xVec3 beyond{30, 1, 20}, before{23, 1, 20}, aside{20, 1, 30};
    const struct {
        const xVec3* pos;
        float dist;
        const xBase* target;
        int32_t los;
    } rows[] = {
        {&beyond, 20.0f, nullptr, 0},
        {&beyond, 20.0f, &other, 0},
        {&beyond, 20.0f, &wall.base, 1},
        {&beyond, 4.0f, nullptr, 1}, // the wall lies farther than the distance asked
        {&before, 3.0f, nullptr, 1},
        {&aside, 20.0f, nullptr, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(robot.HaveLOSToPos(r.pos, r.dist, &scene, r.target, nullptr), r.los)
            << r.pos->x << "," << r.pos->z << " " << r.dist;
        // The check moves the robot's sphere out of the way and must restore it.
        EXPECT_EQ(robot.ent.bound.sph.center.y, 1.0f) << "its own sphere put back";
    }
    xGridRemove(&robot.ent.gridBound);
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&npcs_grid);
}

TEST_F(DefeatTest, PooledShadowsFollowTheCameraDistance) {
    // Camera distance against simple shadow, entity shadow and strength: strength 0.35 near and
    // 0.35 × 0.75 at 17.5; the entity shadow goes at 20, the simple one past 35, strength 0 from
    // 35; -1 means not checked.
    struct row {
        float dist;
        bool simple, entity;
        float strength;
    } rows[] = {{0.0f, true, true, 0.35f},
                {17.5f, true, true, 0.35f * 0.75f},
                {19.99f, true, true, -1.0f},
                {20.0f, true, false, -1.0f},
                {34.9f, true, false, -1.0f},
                {35.0f, true, false, 0.0f},
                {35.1f, false, false, 0.0f}};
    for (const row& r : rows) {
        globals.camera.mat.pos = {0, 0, -r.dist};
        robot.ShadStufUpdate();
        EXPECT_EQ(robot.ent.simpShadow != nullptr, r.simple) << r.dist;
        EXPECT_EQ(robot.ent.shadow != nullptr, r.entity) << r.dist;
        if (r.strength >= 0.0f) {
            EXPECT_NEAR(robot.shadowStrength, r.strength, 1e-5f) << r.dist;
        }
        EXPECT_EQ(zNMECommon_ShadowOpacity(&robot.ent), robot.shadowStrength);
    }
    globals.camera.mat.pos = {0, 0, -1};
    robot.ShadStufUpdate();
    ASSERT_NE(robot.ent.shadow, nullptr);
    // Hands both shadow records back to their pools.
    robot.ShadStufIAmDead();
    EXPECT_EQ(robot.ent.shadow, nullptr);
    EXPECT_EQ(robot.ent.simpShadow, nullptr);
    for (uint8_t f : g_entShadsInUseFlags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(zNMECommon_ShadowCacheFactor(&robot.ent), robot.shadowValue2);
}

// A pooled simple shadow takes the class's texture, a tolerance of a quarter unit and the
// class's size.
TEST_F(DefeatTest, APooledSimpleShadowIsSetUpFromTheShadowParameters) {
    RwRaster raster{};
    NMEShadParms parms = Common::Config::cfg_shadparm_common;
    parms.siz_shadow = 1.75f;
    parms.texture = &raster;
    robot.shadParms = &parms;
    // 25 away: only the simple shadow is held.
    globals.camera.mat.pos = {0, 0, -25};
    robot.ShadStufUpdate();
    const xShadowSimpleCache* c = robot.ent.simpShadow;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->raster, &raster);
    EXPECT_EQ(c->moveTolerance, 0.25f);
    EXPECT_EQ(c->rememberedSize, 1.75f);
    robot.ShadStufIAmDead();
    robot.shadParms = &Common::Config::cfg_shadparm_common;
}

// At a scene reset the support module frees every pooled shadow: no enemy keeps one through
// it, so one a nearer enemy held is not handed to a second while the first still draws it.
TEST_F(DefeatTest, AfterASceneResetNoTwoEnemiesHoldOnePooledShadow) {
    standIn far;
    far.SelfSetup();
    far.PostInit();
    far.Reset();
    robot.place({0, 0, 0});
    // 60 away is past 35: no simple shadow.
    far.place({0, 0, 60});
    globals.camera.mat.pos = {0, 0, -1};
    robot.ShadStufUpdate();
    far.ShadStufUpdate();
    ASSERT_NE(robot.ent.simpShadow, nullptr);
    ASSERT_NE(robot.ent.shadow, nullptr);
    ASSERT_EQ(far.ent.simpShadow, nullptr);

    // The scene reset: the support module's pools, then the enemy module's enemies.
    zMODSupple_PoolsReset();
    zMODEnemy mod;
    // A two-slot list holding both enemies for SceneReset.
    XOrdInit(&mod.enemies, 2, 0);
    XOrdAppend(&mod.enemies, static_cast<zNPC::base*>(&robot));
    XOrdAppend(&mod.enemies, static_cast<zNPC::base*>(&far));
    mod.SceneReset();

    // The far one walks up beside the near one: each draws with a record of its own.
    far.place({0, 0, 1});
    robot.ShadStufUpdate();
    far.ShadStufUpdate();
    ASSERT_NE(robot.ent.simpShadow, nullptr);
    ASSERT_NE(far.ent.simpShadow, nullptr);
    ASSERT_NE(robot.ent.shadow, nullptr);
    ASSERT_NE(far.ent.shadow, nullptr);
    EXPECT_NE(robot.ent.simpShadow, far.ent.simpShadow);
    EXPECT_NE(robot.ent.shadow, far.ent.shadow);
    // One giving its records back leaves the other's in use.
    far.ShadStufIAmDead();
    // Counts the pool flags still set after the far enemy gives its records back.
    int simpleInUse = 0, entityInUse = 0;
    for (uint8_t f : g_simpShadsInUseFlags)
        simpleInUse += f != 0 ? 1 : 0;
    for (uint8_t f : g_entShadsInUseFlags)
        entityInUse += f != 0 ? 1 : 0;
    EXPECT_EQ(simpleInUse, 1);
    EXPECT_EQ(entityInUse, 1);
    robot.ShadStufIAmDead();
    XOrdDone(&mod.enemies, 0);
    far.SelfDestroy();
}

TEST_F(DefeatTest, MaxShadowNeededLaterIsTwicePooledUpToTwentyPlusTheOthers) {
    zNPCMgr_Startup();
    zNPCMgr_scenePrepare(32);
    // Twelve enemies on the NPC list.
    std::vector<standIn> pooled(12);
    for (standIn& r : pooled)
        XOrdAppend(zNPCMgr_GetNPCList(), static_cast<zNPC::base*>(&r));
    // 12 × 2 = 24, held to 20.
    EXPECT_EQ(zNMECommon_MaxShadowNeededLater(), 20);
    XOrdReset(zNPCMgr_GetNPCList());
    for (int i = 0; i < 3; i++)
        XOrdAppend(zNPCMgr_GetNPCList(), static_cast<zNPC::base*>(&pooled[i]));
    // 3 × 2 = 6.
    EXPECT_EQ(zNMECommon_MaxShadowNeededLater(), 6);
    XOrdReset(zNPCMgr_GetNPCList());
    zNPCMgr_sceneFinish();
    zNPCMgr_Shutdown();
}

TEST_F(DefeatTest, RidingAPlatformKeepsItFourTenthsOfASecond) {
    zNMEDriver drv;
    robot.driveData = &drv;
    xEnt platform{};
    xBaseKind kind{};
    kind.flags = XKIND_ENTITY;
    platform.base.kind = &kind;
    platform.base.baseType = BT_PLATFORM;
    xEntCollis c{};
    // Slot 0 holds a hit on the platform.
    c.next_slot = 6;
    c.colls[0].flags = XCOLLIS_HIT;
    c.colls[0].optr = &platform;
    robot.ent.collis = &c;
    robot.Common_Collide();
    EXPECT_EQ(drv.driver, &platform);
    // Contact sets a grace of 0.4 s.
    EXPECT_EQ(drv.tmr_grace, 0.4f);
    EXPECT_NE(drv.flags & NME_DRIVE_TOUCHING, 0);
    // Off the floor: touching no more; dropped once the grace has run out.
    c.colls[0].flags = 0;
    robot.Common_Collide();
    EXPECT_EQ(drv.driver, &platform);
    // The grace has run out, so the driver is dropped.
    drv.tmr_grace = -0.1f;
    robot.Common_Collide();
    EXPECT_EQ(drv.driver, nullptr);
    // A base-type byte that says platform on something of no entity kind is no carrier.
    c.colls[0].flags = XCOLLIS_HIT;
    // A kind that is not an entity: the base type alone does not make a carrier.
    kind.flags = 0;
    robot.Common_Collide();
    EXPECT_EQ(drv.driver, nullptr);
    robot.ent.collis = nullptr;
    robot.driveData = nullptr;
}

TEST_F(DefeatTest, TheDeathRumbleMovesToTheRobot) {
    xRumble::sphericalEmitterAsset a{};
    xRumble::sphericalEmitter e{};
    e.base.kind = &xRumbleSphericalEmitterKind;
    e.asset = &a;
    robot.place({7, 8, 9});
    // The first death-rumble slot points at the emitter; DeathFXKick moves its centre to the
    // robot's position.
    sNMERumble[0].object = &e.base;
    robot.DeathFXKick();
    EXPECT_EQ(a.centre[0].get(), 7.0f);
    EXPECT_EQ(a.centre[2].get(), 9.0f);
    sNMERumble[0].object = nullptr;

    // The fogger cheat's fragments: only kind 4 takes the cheat's scale.
    zFrag frag{};
    frag.proj.scale = 1.0f;
    zFragAsset record{};
    record.type = 3;
    // Type 3 keeps its scale.
    zNMEFragCB(&frag, &record);
    EXPECT_EQ(frag.proj.scale, 1.0f);
    record.type = 4;
    // Type 4 takes 0.55.
    zNMEFragCB(&frag, &record);
    EXPECT_EQ(frag.proj.scale, 0.55f);
}

} // namespace
} // namespace defeattest
