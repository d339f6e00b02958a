// The melee robots' frame on the spinner: collision flags, the goal map, mail, the see-player
// callback, the aware goal's choice, vision, the fall check, own motion; then the spin battle:
// pursuit, backing off, going home, the hits of "Attack_Loop" and their strides, the
// vulnerability while spinning, the ribbon, and models without the head's bones.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFXRibbon.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/goals/zNMEGoalGeneric.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESpinner.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zThrown.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerMinimal.h"
#include "game/zGlobals.h"
#include "goalRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace spinnertest {
namespace {

// One step at 60 steps a second; tests that count steps turn them into seconds with it, so six
// steps are 0.1 s and 60 steps are one second.
constexpr float kFrame = 1.0f / 60.0f;

// Hashes a name with xStrHash, the same hash the expectations compare against, so an animation or
// state is checked by its hashed id rather than by its text.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// A spinner on its own matrix with 28 bone matrices (head 27 half a unit ahead and a unit
// up, bone 13 half a unit behind), one animation slot whose state the test sets, and an
// enemy record of 108 bytes whose flag word the test sets.
struct spinner : zNMESpinner {
    // Gives the robot unit scale on all three axes, set in the constructor.
    xEntAsset asset{};
    xModelInstance model{};
    // Holds 28 matrices, one more than the bone count given to the model, so matrix 27 exists even
    // while the model reports 27 bones.
    xMat4x3 mats[28]{};
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // Holds the enemy record; its last four bytes, 104 to 107, are the flag word that flags()
    // writes.
    uint8_t record[108]{};
    std::vector<uint32_t> events;
    // Takes the enemy type, 76 by default; the reset test shows types 76, 77 and 78 configure 4, 5
    // and 7 hit points, and type 70 configures 4.
    explicit spinner(int32_t type = 76) {
        typeId = type;
        for (int i = 0; i < 3; i++)
            asset.scale[i] = 1.0f;
        // Sets every bone to identity first, so only the head and tail bones below stand away from
        // the root.
        for (xMat4x3& m : mats)
            m = g_I3;
        mats[SPINNER_BONE_HEAD].pos = {0.0f, 1.0f, 0.5f};
        mats[SPINNER_BONE_TAIL].pos = {0.0f, 1.0f, -0.5f};
        model.Mat = mats;
        model.BoneCount = 27;
        animFile.Duration = 0.5f;
        animState.Data = &animFile;
        animState.ID = H("Idle");
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x7600;
        // Routes events sent to the entity through NME_entwrap_event, so mail and hits addressed
        // to the entity reach this robot.
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        dynAsset = record;
        dynAssetSize = sizeof(record);
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        detectMode = 1;
        fightMode = 1;
        // Runs after typeId, the record and the nav data are set, so the config is built from the
        // values the constructor has just given it.
        CreateConfig(nullptr);
    }
    // Clears ent.model after SelfDestroy because the model is a member of this object and dies
    // with it.
    ~spinner() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // Writes the flag word most significant byte first; for example 0xC leaves bytes 104 to 106 at
    // zero and puts 0x0C in byte 107.
    void flags(uint32_t f) {
        record[104] = uint8_t(f >> 24);
        record[105] = uint8_t(f >> 16);
        record[106] = uint8_t(f >> 8);
        record[107] = uint8_t(f);
    }
    void anim(const char* name) { animState.ID = H(name); }
    // Returns the root position, matrix 0, which every test moves and reads as the robot's place.
    xVec3& pos() { return mats[0].pos; }
};

// Two move points: the first with the arena radius given, the second none.
struct net {
    xMovePointAsset assets[2]{};
    zMovePoint pts[2]{};
    xMovePoint* link = nullptr;
    net(xVec3 at, float radius) {
        for (int i = 0; i < 2; i++) {
            assets[i].on = 1;
            assets[i].weight = 1;
            pts[i].asset = &assets[i];
            pts[i].on = 1;
            pts[i].base.id = 0x300 + uint32_t(i);
        }
        // Stores the arena radius in the first asset's unused32[1]; the second asset keeps its
        // zeroed value, so that point offers no arena.
        assets[0].unused32[1] = radius;
        pts[0].pos = at;
        // Places the second point 20 units along x from the first, far enough that using it would
        // move any arena centre away from the first point.
        pts[1].pos = at + xVec3{20.0f, 0.0f, 0.0f};
        // Links the first point to the second alone, with weight 1; the second point has no links
        // of its own.
        link = &pts[1];
        pts[0].nodes = &link;
        pts[0].numNodes = 1;
        pts[0].nodeWeightSum = 1;
    }
};

class SpinnerTest : public ::testing::Test {
  protected:
    // Pushes a memory base first so TearDown can pop everything allocated during the test with
    // xMemPopBase(-1).
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        // Registers the goal types only after the behaviour manager is started, since the factory
        // comes from its running instance; the setup stops if registration does not return 1.
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        zNMEMsg_Startup();
        xrand_RandomInit();
        // Clears the wonder flag at the start of each test, because the vision test sets it while
        // checking its effect.
        NME::GlobalData::flg_wonder = 0;
        // Starts the player 20 units ahead along z, outside any arena a test builds, unless the
        // test moves it.
        placePlayer({0.0f, 0.0f, 20.0f});
        // Sets the grid area to span ±200 units across and ±50 units up, covering every position
        // the tests use.
        const xBox area = {{200, 50, 200}, {-200, -50, -200}};
        xGridInit(&colls_grid, &area, 10, 10, 1);
        xGridInit(&npcs_grid, &area, 5, 5, 3);
        xFXRibbon::scene_enter();
        // Makes a pool of four ribbons, from which the spin battle takes one on entry and to which
        // it returns one on exit.
        zFXRibbonPoolInit(4);
        // Builds the psyche with SelfSetup before Reset, which chooses the starting goal; the
        // setup stops if no psyche was made.
        robot.SelfSetup();
        ASSERT_NE(robot.psyche, nullptr);
        robot.Reset();
    }
    // Tears down in the reverse order of SetUp; the player and ball pointers in the globals are
    // cleared because they point at objects owned by the fixture or by a test.
    void TearDown() override {
        robot.SelfDestroy();
        zFXRibbonPoolInit(0);
        xGridKill(&colls_grid);
        xGridKill(&npcs_grid);
        globals.player.ent = nullptr;
        globals.player.bubbleBowlBall[0] = nullptr;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    // Each call also resets health to 3 of 3 and damageTimer to 0, so a loop that calls it every
    // frame keeps the player unhurt and open to hits.
    void placePlayer(const xVec3& at) {
        playerMat = g_I3;
        playerMat.pos = at;
        playerModel.Mat = &playerMat;
        player.model = &playerModel;
        player.frame = &frame;
        player.bound.type = XBOUND_TYPE_SPHERE;
        // Centres the bound sphere half a unit above the given point, with radius 0.5, so its
        // bottom rests at that point.
        player.bound.sph = {at + xVec3{0.0f, 0.5f, 0.0f}, 0.5f};
        zPlayerGlobals& p = globals.player;
        p.ent = &player;
        p.currentCharData = &p.tamblorData;
        p.tamblorData.Health = 3;
        p.tamblorData.MaxHealth = 3;
        p.damageTimer = 0.0f;
        p.controlGraceTime = 0.0f;
        p.controlOwner = 0;
        p.g.DamageTimeHit = 0.5f;
        gCurrentPlayer = 0;
    }
    // The robot on the net's first point, its arena chosen there.
    void onNet(net& n) {
        // Makes the first point current and the second next, so arena choices from either point
        // can be told apart.
        robot.navnet.current = &n.pts[0];
        robot.navnet.next = &n.pts[1];
        robot.pos() = n.pts[0].pos;
        // Chooses the arena from the current point after the robot is placed on it, so the arena's
        // centre and radius come from the first point.
        robot.arena.Cycle(&robot, 0);
        robot.detectMode = 1; // "NPC Detect Normal"
        robot.fightMode = 1;
        robot.colChk = 0; // no floor here: its own fall is tested apart
    }
    // Returns the id of the goal that is running now.
    int32_t active() { return robot.psyche->GIDOfActive(); }
    // Returns the robot's spin battle goal, or null if the psyche has no goal of that id or it is
    // not a zNMEGoalSpinBattle.
    zNMEGoalSpinBattle* battle() {
        return dynamic_cast<zNMEGoalSpinBattle*>(robot.psyche->FindGoal(NME_GOAL_SPINBATTLE));
    }
    // Takes the message by value and delivers that copy to the robot.
    void mail(NMEMsg m) { zNMEMsg_Deliver(&m, &robot); }
    // Sends the robot a stun message addressed to itself, asking for t seconds of stun.
    void stun(float t) {
        NMEMsg m = robot.selfMail(NME_MSG_STUN, NME_DATA_STUN);
        m.data.stun.tym_stuntime = t;
        mail(m);
    }
    // Sends the robot a damage message addressed to itself, carrying a damage kind and an amount.
    void damage(int32_t kind, int32_t amount) {
        NMEMsg m = robot.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
        m.data.damage = {kind, nullptr, {0, 0, 0}, amount, 1};
        mail(m);
    }
    // Runs one Process call of dt seconds, one frame by default.
    void step(float dt = kFrame) { robot.Process(dt); }

    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    xEntFrame frame{};
    spinner robot;
};

} // namespace

// ---- The frame ------------------------------------------------------------------------------

TEST_F(SpinnerTest, CollisionFlagsFollowTheAssetBitsAndTheSpinnerIsVulnerableButToSevenAndTwelve) {
    struct row {
        uint32_t flags;
        uint8_t chk;
    };
    // Varies bits 2 and 3 of the flag word: 0x8 adds 0x02 to the base 0x28, 0x4 adds 0x04, and
    // both give 0x2E; bit 0 and all the other bits leave the result unchanged, as the 0x1 and
    // all-ones rows show.
    for (const row& r : {row{0x0, 0x28}, row{0x1, 0x28}, row{0x8, 0x2A}, row{0x4, 0x2C},
                         row{0xC, 0x2E}, row{0xFFFFFFFF, 0x2E}}) {
        robot.flags(r.flags);
        EXPECT_EQ(robot.ColChkFlags(), r.chk) << std::hex << r.flags;
        EXPECT_EQ(robot.ColPenFlags(), r.chk);
    }
    EXPECT_EQ(robot.ColChkByFlags(), 0x18);
    EXPECT_EQ(robot.ColPenByFlags(), 0x18);
    EXPECT_EQ(robot.PhysicsFlags(), 0);
    // A record too short for the flag word has none.
    robot.flags(0xC);
    // Shrinks the record to 100 bytes, so the flag word at bytes 104 to 107 falls outside it and
    // the checks fall back to the base 0x28.
    robot.dynAssetSize = 100;
    EXPECT_EQ(robot.ColChkFlags(), 0x28);
    // Keeps the same default mask in flg_vuln; with that mask kinds 7 and 12 are refused and kind
    // 15 is accepted.
    EXPECT_EQ(robot.DfltVulnFlags(), 0xFFFFFFF7u);
    EXPECT_EQ(robot.flg_vuln, 0xFFFFFFF7u);
    EXPECT_FALSE(robot.IsVulnerable(7));
    EXPECT_FALSE(robot.IsVulnerable(12));
    EXPECT_TRUE(robot.IsVulnerable(15));
}

TEST_F(SpinnerTest, ResetStartsInIdleScareWaitOrAfterlifeWithTheVariantsHitPoints) {
    // Starts a robot with a zeroed flag word in idle, with the 4 hit points of the default type
    // 76.
    EXPECT_EQ(active(), NME_GOAL_IDLE);
    EXPECT_EQ(robot.hitPoints, 4);
    // Setting bit 0 of the flag word makes Reset start in scare-wait instead of idle.
    robot.flags(0x1);
    robot.Reset();
    EXPECT_EQ(active(), NME_GOAL_SCAREWAIT);
    robot.flags(0);
    // Gives the robot a spawner, which makes Reset start it in the afterlife goal with mode 4; the
    // spawner is then cleared so later resets are unaffected.
    spinner owner;
    robot.spawner = &owner;
    robot.Reset();
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);
    EXPECT_EQ(dynamic_cast<zNMEGoalDead*>(robot.psyche->FindGoal(NME_GOAL_AFTERLIFE))->mode, 4);
    robot.spawner = nullptr;

    // Checks each type's hit points; the health ratio is hit points over the configured maximum,
    // capped at 1, so type 78 at 1 point gives 1/7 and 99 points give 1.
    for (auto [type, hp] : {std::pair{76, 4}, {77, 5}, {78, 7}, {70, 4}}) {
        spinner other(type);
        EXPECT_EQ(other.ConfigHitPoints(), hp) << type;
        other.hitPoints = 1;
        EXPECT_FLOAT_EQ(other.HealthRatio(), 1.0f / float(hp));
        other.hitPoints = 99;
        EXPECT_EQ(other.HealthRatio(), 1.0f);
    }
}

// While thrown by the second player character the robot is carried by the thrown objects'
// flight, across at the throw's speed.
TEST_F(SpinnerTest, AThrownRobotFliesAlongTheThrowersArc) {
    // Clears the thrown objects' state before and after the test, so no earlier flight moves the
    // robot and none is left behind.
    zThrown_Reset();
    robot.colChk = 0;
    robot.psyche->GoalSet(NME_GOAL_THROW, 1);
    ASSERT_EQ(active(), NME_GOAL_THROW);
    const xVec3 start = robot.pos();
    const xVec3 vel = {6.0f, 0.0f, 0.0f};
    zThrown_LaunchVel(&robot.ent, &vel);
    for (int32_t k = 0; k < 6; k++)
        step();
    // Expects six frames at 6 units a second to carry the robot 6 × 6 / 60 = 0.6 units along x,
    // within 0.01.
    EXPECT_NEAR(robot.pos().x - start.x, 6.0f * 6.0f * kFrame, 0.01f);
    zThrown_Reset();
}

TEST_F(SpinnerTest, GoalPickMapsTheRolesAndLeavesOtherIds) {
    // Lists the goal each role 0 to 7 maps to; roles 4 and 6 share one battle id, and role 5 has
    // none, so its pick must fail and leave the id as it was.
    const int32_t want[8] = {NME_GOAL_IDLE,       NME_GOAL_SPOOKED, NME_GOAL_NOTICE,
                             NMEGoalID('E', 6),   NMEGoalID('E', 7), 0,
                             NMEGoalID('E', 7),   NMEGoalID('S', 7)};
    for (int role = 0; role < 8; role++) {
        int32_t id = NMEGoalID('X', role);
        en_trantype k = GOAL_TRAN_SET;
        const int32_t r = robot.GoalPick(nullptr, id, k);
        if (want[role] == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(id, NMEGoalID('X', role));
        } else {
            EXPECT_EQ(r, 1) << role;
            EXPECT_EQ(id, want[role]) << role;
        }
    }
    // Uses an id outside the 'X' roles, which GoalPick declines and leaves unchanged.
    int32_t id = NME_GOAL_WOUND;
    en_trantype k = GOAL_TRAN_SET;
    EXPECT_EQ(robot.GoalPick(nullptr, id, k), 0);
    EXPECT_EQ(id, NME_GOAL_WOUND);
    // Lists goals that setup must have built into the psyche.
    for (int32_t g : {NMEGoalID('E', 6), NMEGoalID('E', 7), NME_GOAL_NOTICE, NME_GOAL_TAUNT,
                      NME_GOAL_SPOOKED, NME_GOAL_SCARE, NME_GOAL_SCAREWAIT, NME_GOAL_CARRY,
                      NME_GOAL_TWIRL, NME_GOAL_THROW})
        EXPECT_NE(robot.psyche->FindGoal(g), nullptr) << std::hex << g;
}

TEST_F(SpinnerTest, AnimPickGivesTheSharedAndTheSpinnersRows) {
    struct row {
        int32_t goal;
        int32_t spot;
        const char* anim;
    };
    // Pairs a goal and a spot with the animation AnimPick must return; each hash is compared, and
    // a mismatch reports the goal and the name.
    for (const row& r : {
             row{NME_GOAL_IDLE, 32, "Idle"},          row{NME_GOAL_PATROL, 0x27, "Idle"},
             row{NME_GOAL_WANDER, 0x24, "Move"},      row{NME_GOAL_STUNNED, 32, "Stun_Prep"},
             row{NME_GOAL_CARRY, 32, "Stun_Pickup"},  row{NME_GOAL_TWIRL, 32, "Spin_Prep"},
             row{NME_GOAL_THROW, 32, "Toss_Prep"},    row{NME_GOAL_THROW, 34, "Toss_Loop"},
             row{NME_GOAL_SPOOKED, 32, "Spook_Loop"}, row{NME_GOAL_NOTICE, 32, "Notice"},
             row{NME_GOAL_SCARE, 35, "Scare_Done"},   row{NME_GOAL_SCARE, 34, "Scare_Loop"},
             row{NME_GOAL_TAUNT, 32, "Taunt"},        row{NME_GOAL_SPAWNING, 32, "Idle"},
             row{NMEGoalID('E', 6), 32, "Idle_Alert"}, row{NMEGoalID('E', 7), 32, "Attack_Prep"},
             row{NMEGoalID('E', 7), 33, "Attack_Prep"}, row{NMEGoalID('E', 7), 34, "Attack_Loop"},
             row{NMEGoalID('E', 7), 35, "Attack_Done"}, row{NMEGoalID('E', 7), 36, "Attack_Prep"},
             row{NMEGoalID('E', 9), 34, "Idle"}})
        EXPECT_EQ(robot.AnimPick(r.goal, en_npcgspot(r.spot), nullptr), H(r.anim))
            << std::hex << r.goal << " " << r.anim;
    // While the robot plays Spin_Loop, the throw's start picks Spin_Throw instead of the row's
    // Toss_Prep.
    robot.anim("Spin_Loop");
    EXPECT_EQ(robot.AnimPick(NME_GOAL_THROW, NME_GSPOT_START, nullptr), H("Spin_Throw"));
    // With the player at zero health, the taunt's start plays Victory instead of Taunt.
    globals.player.tamblorData.Health = 0;
    EXPECT_EQ(robot.AnimPick(NME_GOAL_TAUNT, NME_GSPOT_START, nullptr), H("Victory"));
}

// ---- Mail ------------------------------------------------------------------------------------

TEST_F(SpinnerTest, StunMailIsRefusedInTheNoStunGoalsAndOtherwiseSpreadAndNotRestarted) {
    // Puts the robot in wound, where a stun is refused: stunTime stays -1 and the goal does not
    // change.
    robot.psyche->GoalSet(NME_GOAL_WOUND, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_WOUND);
    stun(2.0f);
    EXPECT_EQ(robot.stunTime, -1.0f);
    step();
    EXPECT_EQ(active(), NME_GOAL_WOUND) << "no goal change";

    robot.psyche->GoalSet(NME_GOAL_STUNNED, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_STUNNED);
    // Records the active timer so the check below can show the stun did not restart the goal: a
    // restart would have reset the timer, while an unbroken goal's timer keeps rising.
    const float timer = robot.psyche->TimerGet(XPSY_TIMER_ACTIVE);
    stun(4.0f);
    EXPECT_GE(robot.stunTime, 3.5f);
    EXPECT_LE(robot.stunTime, 4.5f);
    step();
    EXPECT_EQ(active(), NME_GOAL_STUNNED) << "not restarted through the stun entry";
    EXPECT_GT(robot.psyche->TimerGet(XPSY_TIMER_ACTIVE), timer);
    float lo = 10.0f, hi = 0.0f;
    // Sends 400 stuns of 2 s; the results must stay within ±0.25 s, an eighth of the request, as
    // the 4 s check allows ±0.5 s, and must come near both ends so the spread is shown to be used.
    for (int i = 0; i < 400; i++) {
        stun(2.0f);
        lo = std::min(lo, robot.stunTime);
        hi = std::max(hi, robot.stunTime);
    }
    EXPECT_GE(lo, 1.75f);
    EXPECT_LE(hi, 2.25f);
    EXPECT_LT(lo, 1.8f) << "the spread is used";
    EXPECT_GT(hi, 2.2f);
}

TEST_F(SpinnerTest, DamageWoundsEvenToZeroKindSixKillsAndACheerTaunts) {
    // Sends 9 points against 4, which leaves 0 rather than a negative count; a wound at zero plays
    // Defeat.
    damage(3, 9);
    EXPECT_EQ(robot.hitPoints, 0) << "never below 0";
    step();
    EXPECT_EQ(active(), NME_GOAL_WOUND);
    EXPECT_EQ(robot.AnimPick(NME_GOAL_WOUND, NME_GSPOT_START, nullptr), H("Defeat"));

    robot.Reset();
    // Sends one point, which leaves 3 of 4 and plays Damage instead of Defeat.
    damage(3, 1);
    EXPECT_EQ(robot.hitPoints, 3);
    EXPECT_EQ(robot.AnimPick(NME_GOAL_WOUND, NME_GSPOT_START, nullptr), H("Damage"));
    robot.Reset();
    damage(7, 1);
    EXPECT_EQ(robot.hitPoints, 4) << "not vulnerable to kind 7";
    // Sends kind 6, which takes a robot with full hit points straight to the afterlife.
    damage(6, 1);
    step();
    EXPECT_EQ(active(), NME_GOAL_AFTERLIFE);

    robot.Reset();
    step();
    ASSERT_EQ(active(), NME_GOAL_IDLE);
    {
        // Records the goals entered while the recorder is in scope, so a taunt that starts and
        // ends within one step is still seen.
        qv27test::goalRecorder seen(robot.psyche);
        mail(robot.selfMail(NME_MSG_CHEER, NME_DATA_NONE));
        step();
        EXPECT_TRUE(seen.Entered(NME_GOAL_TAUNT)) << "a cheer taunts";
    }
    // Outside the party goals a cheer is taken and does nothing.
    robot.psyche->GoalSet(NME_GOAL_STUNNED, 0);
    step();
    mail(robot.selfMail(NME_MSG_CHEER, NME_DATA_NONE));
    step();
    EXPECT_EQ(active(), NME_GOAL_STUNNED);
}

// ---- Seeing the player -----------------------------------------------------------------------

TEST_F(SpinnerTest, TheSeePlayerCallbackSkipsAQuarterAndNoticesBeforeAware) {
    // Builds an arena of radius 6 at the origin; the robot sees out to the radius plus 5, which is
    // 11 units.
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    placePlayer({0, 0, 10.0f}); // 4 beyond the radius: seen by the callback
    int32_t seen = 0;
    en_trantype k = GOAL_TRAN_NONE;
    // Counts, over 4000 calls, how often the callback returns a goal; about three in four do,
    // within 0.03, and the rest are skipped passes.
    for (int i = 0; i < 4000; i++)
        seen += robot.SeePlayer(&k) != 0 ? 1 : 0;
    EXPECT_NEAR(seen / 4000.0, 0.75, 0.03);
    // Retries up to 100 times because a quarter of the calls are skipped; with the third timer
    // still at -1, the first goal returned is notice, set rather than pushed.
    int32_t id = 0;
    for (int i = 0; i < 100 && id == 0; i++)
        id = robot.SeePlayer(&k);
    EXPECT_EQ(id, NME_GOAL_NOTICE) << "third timer at -1";
    EXPECT_EQ(k, GOAL_TRAN_SET);
    // Once the third timer is 0, a sighting returns the aware goal instead of notice.
    robot.timers[2] = 0.0f;
    id = 0;
    for (int i = 0; i < 100 && id == 0; i++)
        id = robot.SeePlayer(&k);
    EXPECT_EQ(id, NMEGoalID('E', 6));

    // Puts the player at 11.5 units, beyond the 11 the callback sees, so every call returns
    // nothing.
    placePlayer({0, 0, 11.5f}); // beyond radius + 5
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(robot.SeePlayer(&k), 0);
    placePlayer({0, 0, 10.0f});
    // A player at zero health is never chased, even within range.
    globals.player.tamblorData.Health = 0;
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(robot.SeePlayer(&k), 0) << "a player who is down";
}

TEST_F(SpinnerTest, TheCallbackKeepsTheArenaUpByTheNetsPoints) {
    net n({0, 0, 0}, 6.0f);
    net far({50, 0, 0}, 8.0f);
    onNet(n);
    en_trantype k = GOAL_TRAN_NONE;
    // Runs 40 calls, enough that the skipped quarter of passes still leaves many that act.
    auto run = [&] {
        for (int i = 0; i < 40; i++)
            robot.SeePlayer(&k);
    };
    // A player outside a non-fixed arena: chosen again from the next point (no arena there)
    // falling back to the current one, and fixed from then on.
    placePlayer({0, 0, 30.0f});
    // The arena keeps radius 6 from the current point, because the next point's radius is 0, and
    // it is marked as chosen from the next point.
    run();
    EXPECT_EQ(robot.arena.radius, 6.0f);
    EXPECT_NE(robot.arena.flags & NME_ARENA_FROMNEXT, 0u);
    // The net moved on: chosen from its current point.
    robot.navnet.current = &far.pts[0];
    robot.navnet.next = &far.pts[1];
    for (int i = 0; i < 40 && robot.arena.centre.x != 50.0f; i++)
        robot.SeePlayer(&k);
    EXPECT_EQ(robot.arena.radius, 8.0f);
    EXPECT_EQ(robot.arena.centre.x, 50.0f);
    EXPECT_EQ(robot.arena.flags & NME_ARENA_FROMNEXT, 0u);
}

TEST_F(SpinnerTest, TheSpinnersVisionByDefconWithThePlayerOnTheRadiusInside) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    struct row {
        int32_t defcon;
        int32_t detect;
        float z;
        uint32_t code;
    };
    // Checks the code for each defcon level, detect mode and distance; with radius 6, the edges
    // fall at 6 units and at 6 + 5 = 11 units, so 11.0 and 11.1 land on different sides.
    for (const row& r : {row{0, 1, 6.0f, 4}, row{0, 1, 11.0f, 4}, row{0, 1, 11.1f, 8},
                         row{0, 2, 50.0f, 4}, row{1, 1, 6.0f, 0}, row{1, 1, 3.0f, 0},
                         row{1, 1, 6.1f, 5}, row{1, 1, 11.1f, 8}, row{1, 2, 50.0f, 5},
                         row{2, 1, 6.0f, 0}, row{2, 1, 11.0f, 5}, row{2, 2, 50.0f, 8},
                         row{3, 1, 1.0f, 8}, row{1, 0, 1.0f, 8}}) {
        robot.detectMode = r.detect;
        // Raises the player 5 units; the results match those for a player at ground level, so only
        // the distance across counts.
        placePlayer({0, 5.0f, r.z}); // height does not count
        EXPECT_EQ(robot.VisionTarget(&player, r.defcon, 0), r.code)
            << r.defcon << " " << r.detect << " " << r.z;
    }
    robot.detectMode = 1;
    // With the wonder flag set, defcon 2 gives 8 even with the player inside the arena.
    NME::GlobalData::flg_wonder = 1;
    EXPECT_EQ(robot.VisionTarget(&player, 2, 0), 8u);
    NME::GlobalData::flg_wonder = 0;
    // A radius of -1 means there is no arena, and vision gives 8 even at defcon 0.
    robot.arena.radius = -1.0f;
    EXPECT_EQ(robot.VisionTarget(&player, 0, 0), 8u);
}

TEST_F(SpinnerTest, TheAwareChoiceIsATableOverRWithInclusiveBounds) {
    // Uses the weights for type 1, which the aware test shows to be 0.45, 0.45 and 0.10; their
    // running sums 0.45 and 0.9 are the edges between indices, and each edge belongs to the lower
    // index.
    const float* w = Spinner::Aware::wt_person[1];
    struct row {
        float r;
        int32_t index;
    };
    for (const row& c : {row{0.0f, 0}, row{0.45f, 0}, row{0.4500001f, 1}, row{0.9f, 1},
                         row{0.9000001f, 2}, row{0.9999999f, 2}})
        EXPECT_EQ(zNMEMelee_WeightedIndex(w, c.r), c.index) << c.r;
    // Running sums here are 0.10, 0.55 and 1.0, so 0.1 still picks index 0 and 0.56 is past 0.55
    // and picks index 2.
    const float v3[3] = {0.10f, 0.45f, 0.45f};
    EXPECT_EQ(zNMEMelee_WeightedIndex(v3, 0.1f), 0);
    EXPECT_EQ(zNMEMelee_WeightedIndex(v3, 0.56f), 2);
    // Weights short of 1: past them the index is 0.
    const float low[3] = {0.1f, 0.1f, 0.1f};
    EXPECT_EQ(zNMEMelee_WeightedIndex(low, 0.5f), 0);
    // Without a table the three indices share the range in thirds, so 0.34 gives 1 and 0.99 gives
    // 2.
    EXPECT_EQ(zNMEMelee_WeightedIndex(nullptr, 0.34f), 1);
    EXPECT_EQ(zNMEMelee_WeightedIndex(nullptr, 0.99f), 2);
    // Entry 0 (a type outside the kind's three) is the variant-1 record.
    EXPECT_EQ(Spinner::Aware::wt_person[0], Spinner::Aware::wt_person_v1);
    EXPECT_EQ(Spinner::Aware::wt_person[3][2], 0.45f);
}

TEST_F(SpinnerTest, AwareTauntsBattlesStaysOrChoosesByTheWeights) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    // Until a check passes (a quarter pass without effect).
    auto check = [&](int32_t& id, en_trantype& k) {
        for (int i = 0; i < 200; i++)
            if (robot.AwareCheck(id, k))
                return true;
        return false;
    };
    int32_t id = 0;
    en_trantype k = GOAL_TRAN_NONE;
    // A player 3 units away, inside the radius-6 arena, starts the spin battle, set rather than
    // pushed.
    placePlayer({0, 0, 3.0f});
    ASSERT_TRUE(check(id, k));
    EXPECT_EQ(id, NMEGoalID('E', 7));
    EXPECT_EQ(k, GOAL_TRAN_SET);

    // Above 0.25 s of player invulnerability the robot pushes a taunt over itself; at exactly 0.25
    // s it still battles.
    globals.player.damageTimer = 0.3f;
    ASSERT_TRUE(check(id, k));
    EXPECT_EQ(id, NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_PUSH) << "above 0.25 s of invulnerability";
    globals.player.damageTimer = 0.25f;
    ASSERT_TRUE(check(id, k));
    EXPECT_EQ(id, NMEGoalID('E', 7));
    globals.player.damageTimer = 0.0f;

    // A player at zero health gets a taunt that is set, not pushed.
    globals.player.tamblorData.Health = 0;
    ASSERT_TRUE(check(id, k));
    EXPECT_EQ(id, NME_GOAL_TAUNT);
    EXPECT_EQ(k, GOAL_TRAN_SET);
    globals.player.tamblorData.Health = 3;

    // Between the radius, 6, and the sight limit, 11, the robot stays aware and every check
    // declines.
    placePlayer({0, 0, 9.0f}); // near: stays aware
    EXPECT_FALSE(check(id, k));

    placePlayer({0, 0, 30.0f}); // not seen: spooked, idle or taunt at 0.45, 0.45, 0.10
    int32_t spooked = 0, idle = 0, taunt = 0;
    // Draws 3000 passes against an unseen player; about 75% act, within 0.04, and the choices
    // among those follow the 0.45, 0.45 and 0.10 weights.
    for (int i = 0; i < 3000; i++) {
        if (!robot.AwareCheck(id, k))
            continue;
        EXPECT_EQ(k, GOAL_TRAN_SET);
        spooked += id == NME_GOAL_SPOOKED;
        idle += id == NME_GOAL_IDLE;
        taunt += id == NME_GOAL_TAUNT;
    }
    const double all = spooked + idle + taunt;
    EXPECT_NEAR(spooked / all, 0.45, 0.04);
    EXPECT_NEAR(idle / all, 0.45, 0.04);
    EXPECT_NEAR(taunt / all, 0.10, 0.03);
    EXPECT_NEAR(all / 3000.0, 0.75, 0.04);

    // Nothing while the animation blends from one state to another.
    placePlayer({0, 0, 3.0f});
    xAnimState old{};
    xAnimSingle blend{};
    blend.State = &old;
    robot.animSingle.BlendSingle = &blend;
    EXPECT_FALSE(check(id, k));
    robot.animSingle.BlendSingle = nullptr;
}

// ---- Falling ---------------------------------------------------------------------------------

TEST_F(SpinnerTest, FallingFifteenBelowTheArenaHurtsTheRobotButNotWhileHeld) {
    // Raises the arena centre to y 20, so fall depth is measured from there: 5.01 is 14.99 below
    // and does no harm.
    net n({0, 20.0f, 0}, 6.0f);
    onNet(n);
    robot.pos() = {0, 5.01f, 0};
    step();
    EXPECT_EQ(robot.hitPoints, 4) << "14.99 below";
    // In the stun, even 20 units below costs nothing.
    robot.psyche->GoalSet(NME_GOAL_STUNNED, 0);
    step();
    robot.pos() = {0, 0.0f, 0};
    step();
    EXPECT_EQ(robot.hitPoints, 4) << "held by the stun";
    robot.Reset();
    onNet(n);
    // At exactly 15 below the robot takes damage, and the next step shows the wound.
    robot.pos() = {0, 5.0f, 0};
    step();
    EXPECT_LT(robot.hitPoints, 4) << "15 below: damage kind 4 by the robot itself";
    step();
    EXPECT_EQ(active(), NME_GOAL_WOUND);
}

TEST_F(SpinnerTest, ItsOwnMotionFallsAtTenDownToMinusFive) {
    // A nonzero colChk enables falling: 0.1 s at an acceleration of 10 gives a speed of -1, and
    // the position moves by -1 × 0.1 to 9.9, so speed is updated before position.
    robot.colChk = 0x28;
    robot.pos() = {0, 10.0f, 0};
    robot.Type_AddYourMove(0.1f);
    EXPECT_FLOAT_EQ(robot.velocity.y, -1.0f);
    EXPECT_FLOAT_EQ(robot.pos().y, 9.9f);
    // Ten more steps would reach -11 without a limit, but the speed stops at -5.
    for (int i = 0; i < 10; i++)
        robot.Type_AddYourMove(0.1f);
    EXPECT_FLOAT_EQ(robot.velocity.y, -5.0f);
    // With colChk 0 the next move sets vertical speed to zero.
    robot.colChk = 0;
    robot.Type_AddYourMove(0.1f);
    EXPECT_EQ(robot.velocity.y, 0.0f) << "no collision checking: a fall stops";
}

// ---- The spin battle -------------------------------------------------------------------------

TEST_F(SpinnerTest, BattleClearsFiveVulnerabilityBitsTakesAFreshRibbonAndRestoresOnExit) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    placePlayer({0, 0, 3.0f});
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_SPINBATTLE);
    // Clears the five bits of 0xC2110000 from the default mask on entry; kinds 15 and 20 are
    // refused while the battle runs.
    EXPECT_EQ(robot.flg_vuln, 0xFFFFFFF7u & ~0xC2110000u);
    EXPECT_FALSE(robot.IsVulnerable(15));
    EXPECT_FALSE(robot.IsVulnerable(20));
    // Takes a ribbon on entry, configured with the WormHead settings: a life time of 0.35 s,
    // blend_dst 2 and curve_size 4.
    xFXRibbon* first = battle()->ribbon;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_config(), &SpinBattle::WormHead::rib_WormHead.config);
    EXPECT_EQ(first->get_config()->life_time, 0.35f);
    EXPECT_EQ(first->get_config()->blend_dst, 2u);
    EXPECT_EQ(first->get_config()->curve_size, 4u);
    // Leaving for idle restores the default mask, drops the ribbon and frees pool slot 0.
    robot.psyche->GoalSet(NME_GOAL_IDLE, 0);
    step();
    EXPECT_EQ(robot.flg_vuln, 0xFFFFFFF7u);
    EXPECT_EQ(battle()->ribbon, nullptr);
    EXPECT_FALSE(zFXRibbonPoolInUse(0));
    // Entering again takes a ribbon from the pool, which may be slot 0 or slot 1.
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    EXPECT_NE(battle()->ribbon, nullptr) << "a fresh one from the pool";
    EXPECT_TRUE(zFXRibbonPoolInUse(0) || zFXRibbonPoolInUse(1));
}

TEST_F(SpinnerTest, BattlePursuesSpeedingToFiveAtOnePerSecondAndOnlyWhileSpinning) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    placePlayer({0, 0, 5.0f});
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    // While winding up in Attack_Prep the robot does not move, however long it waits.
    robot.anim("Attack_Prep");
    for (int i = 0; i < 30; i++)
        step();
    EXPECT_EQ(robot.spd_move, 0.0f) << "winding up: no motion";
    EXPECT_EQ(robot.pos().z, 0.0f);
    // Once looping, speed rises by 1 a second: after 60 frames it is about 1, and the robot has
    // moved about half a unit toward the player.
    robot.anim("Attack_Loop");
    for (int i = 0; i < 60; i++)
        step();
    EXPECT_NEAR(robot.spd_move, 1.0f, 0.02f);
    EXPECT_GT(robot.pos().z, 0.3f) << "after the player";
    // Ten more seconds would reach 11 without a limit; speed is held at 5.
    for (int i = 0; i < 600; i++)
        step();
    EXPECT_LE(robot.spd_move, 5.0f);
}

TEST_F(SpinnerTest, BattleTauntsAtAFarInvulnerablePlayerAndStepsAwayFromANearOne) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    placePlayer({0, 0, 4.0f});
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    robot.anim("Attack_Loop");
    // Keeps the player at 4 units and unhurt for 50 frames, about 0.83 s, passing the first 0.75 s
    // of the battle.
    for (int i = 0; i < 50; i++) { // past the first 0.75 s, the player unhurt
        placePlayer({0, 0, 4.0f});
        step();
    }
    placePlayer({0, 0, 4.0f});
    robot.pos() = {0, 0, 0};
    // A player still invulnerable for 5 s and 4 units away draws a taunt pushed over the battle,
    // so the battle stays on the stack.
    globals.player.damageTimer = 5.0f;
    {
        // The taunt, with no animation to loop, pops back to the battle within its step.
        qv27test::goalRecorder seen(robot.psyche);
        step();
        step();
        EXPECT_TRUE(seen.Entered(NME_GOAL_TAUNT)) << "4 units away";
        EXPECT_NE(robot.psyche->GIDInStack(NME_GOAL_SPINBATTLE), nullptr) << "pushed";
    }

    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    // Runs 50 frames of the restarted battle with the player unhurt, past its first 0.75 s, before
    // the near case.
    for (int i = 0; i < 50; i++) {
        placePlayer({0, 0, 4.0f});
        step();
    }
    // Near: it backs off toward its home side (the origin) until it is beyond 3.2 units,
    // then taunts.
    robot.pos() = {0, 0, 2.0f};
    // Starts 2 units from the player; backing off toward z 0 until the gap is over 3.2 ends near z
    // = 4 − 3.2 = 0.8, with no sideways drift.
    placePlayer({0, 0, 4.0f});
    {
        qv27test::goalRecorder seen(robot.psyche);
        // Renews invulnerability every frame so the robot keeps backing off rather than pursuing,
        // for at most 400 frames.
        for (int i = 0; i < 400 && !seen.Entered(NME_GOAL_TAUNT); i++) {
            globals.player.damageTimer = 5.0f;
            step();
        }
        EXPECT_TRUE(seen.Entered(NME_GOAL_TAUNT));
    }
    EXPECT_NEAR(robot.pos().z, 0.8f, 0.05f);
    EXPECT_NEAR(robot.pos().x, 0.0f, 0.01f);
}

TEST_F(SpinnerTest, APlayerOutsideSendsItHomeToWindDownThenAware) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    placePlayer({0, 0, 4.0f});
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    robot.anim("Attack_Loop");
    robot.pos() = {0, 0, 3.0f};
    for (int i = 0; i < 50; i++) {
        placePlayer({0, 0, 4.0f}); // unhurt, so it keeps pursuing
        step();
    }
    // With the player 30 units out, past the sight limit, the robot walks back toward the net's
    // first point at the origin.
    placePlayer({0, 0, 30.0f});
    for (int i = 0; i < 1200 && robot.pos().z > 0.001f; i++)
        step();
    // Without an animation player AnimStart starts nothing: the state is set by hand as the
    // table would.
    EXPECT_NEAR(robot.pos().z, 0.0f, 0.01f) << "home";
    robot.anim("Attack_Done");
    // At time 0 of Attack_Done the battle continues; at 0.49, within 0.01 of the 0.5 s animation's
    // end, it gives way to the aware goal.
    robot.animSingle.Time = 0.0f;
    step();
    EXPECT_EQ(active(), NME_GOAL_SPINBATTLE) << "winding down";
    robot.animSingle.Time = 0.49f;
    step();
    EXPECT_EQ(active(), NMEGoalID('E', 6));

    // Without an arena it never fights.
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    // Removing the arena inside the battle sends the robot to spooked within two steps.
    robot.arena.radius = -1.0f;
    step();
    step();
    EXPECT_EQ(active(), NME_GOAL_SPOOKED);
}

TEST_F(SpinnerTest, TheSpinHitsThePlayerEverySecondFrameWithinItsBandOnlyInTheLoop) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    // Places the player's bound sphere at the given centre for each frame, runs one hit check, and
    // puts the robot back where it was so every frame tests the same geometry; placePlayer
    // restores full health each frame, so every hit is counted on its own.
    auto hits = [&](xVec3 centre, int frames) {
        int32_t h = 0;
        for (int i = 0; i < frames; i++) {
            placePlayer({centre.x, centre.y - 0.5f, centre.z});
            player.bound.sph.center = centre;
            const xVec3 keep = robot.pos();
            battle()->WormsAreMean(&robot);
            robot.pos() = keep;
            h += globals.player.tamblorData.Health < 3 ? 1 : 0;
        }
        return h;
    };
    // Zeroes the hit countdown so the run starts on a hitting frame.
    battle()->cnt_player = 0;
    EXPECT_EQ(hits({0, 0.5f, 1.0f}, 6), 0) << "not in the loop";
    robot.anim("Attack_Loop");
    // Hits land on frames 1, 3 and 5 of six.
    EXPECT_EQ(hits({0, 0.5f, 1.0f}, 6), 3) << "frames 1, 3, 5";
    struct row {
        xVec3 centre;
        bool hit;
    };
    // With the robot at the origin, the band reaches from below -0.5 to below 0.75 in height and
    // to 2.2 units across; a player at the robot's very centre is not hit.
    for (const row& r : {row{{0, -0.49f, 1.0f}, true}, row{{0, -0.51f, 1.0f}, false},
                         row{{0, 0.74f, 1.0f}, true}, row{{0, 0.76f, 1.0f}, false},
                         row{{2.199f, 0.0f, 0.0f}, true}, row{{2.201f, 0.0f, 0.0f}, false},
                         row{{0, 0, 0}, false}}) {
        battle()->cnt_player = 0;
        EXPECT_EQ(hits(r.centre, 1), r.hit ? 1 : 0)
            << r.centre.x << " " << r.centre.y << " " << r.centre.z;
    }
}

TEST_F(SpinnerTest, TheBallIsKickedSidewaysEveryThirdFrameUnlessRollingAway) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    robot.anim("Attack_Loop");
    // Builds a ball the player owns, without the Macho Bowl power-up, with an update that does
    // nothing, so only the kick changes its impulse.
    xEntBoulder ball{};
    xModelInstance ballModel{};
    xMat4x3 ballMat = g_I3;
    ballModel.Mat = &ballMat;
    ball.ent.model = &ballModel;
    ball.ent.flags = 0x1;
    ball.ent.update = [](xEnt*, xScene*, float) {};
    globals.player.bubbleBowlBall[0] = &ball;
    globals.player.powerUp[ZPLAYER_POWERUP_MACHOBOWL] = 0;
    // Places the ball, sets its velocity, zeroes its impulse and the kick countdown, and runs one
    // kick check, returning 1 for a kick.
    auto kick = [&](xVec3 at, xVec3 vel) {
        ballMat.pos = at;
        ball.vel = vel;
        ball.impulse = {};
        battle()->cnt_bball = 0;
        return battle()->ColChk_BBall(&robot);
    };
    // A ball at z 2 rolling toward the robot has normal +z; up × (0,0,1) = (1,0,0), so at strength
    // 35 the kick is +35 along x.
    EXPECT_EQ(kick({0, 0, 2.0f}, {0, 0, -1.0f}), 1);
    EXPECT_NEAR(ball.impulse.x, 35.0f, 1e-3f) << "up x n with n = +z";
    EXPECT_NEAR(ball.impulse.z, 0.0f, 1e-3f);
    // At x 2 the normal is +x; up × (1,0,0) = (0,0,-1), so the kick is -35 along z.
    EXPECT_EQ(kick({2.0f, 0, 0}, {0, 0, 0}), 1);
    EXPECT_NEAR(ball.impulse.z, -35.0f, 1e-3f);
    EXPECT_EQ(kick({0, 0.5f, 2.0f}, {0, 0, 1.0f}), 0) << "rolling away";
    // Above 1.0, below -0.25 and past 2.5 units away the ball is out of reach.
    EXPECT_EQ(kick({0, 1.01f, 2.0f}, {}), 0);
    EXPECT_EQ(kick({0, -0.26f, 2.0f}, {}), 0);
    EXPECT_EQ(kick({0, 0, 2.51f}, {}), 0);
    // With flag 0x81 set the ball is hidden and is never kicked.
    ball.ent.flags = 0x81;
    EXPECT_EQ(kick({0, 0.5f, 2.0f}, {}), 0) << "a hidden ball";
    ball.ent.flags = 0x1;
    // The countdown: frames 1, 4, 7.
    battle()->cnt_bball = 0;
    int32_t kicks = 0;
    for (int i = 0; i < 7; i++) {
        ballMat.pos = {0, 0.5f, 2.0f};
        ball.vel = {};
        kicks += battle()->ColChk_BBall(&robot);
    }
    EXPECT_EQ(kicks, 3);
}

TEST_F(SpinnerTest, TheHeadsSphereHitsObjectsEveryThirdFrameAndNeedsBoneTwentySeven) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    robot.anim("Attack_Loop");
    // A crate (simple object) at the head: a unit up and half a unit ahead.
    xEnt crate{};
    // Is static because the event handler below is a lambda without captures, converted to a
    // function pointer, and it can reach only static storage.
    static std::vector<uint32_t> got;
    got.clear();
    crate.base.baseType = 11;
    crate.base.id = 0x9911;
    crate.base.baseFlags = 1;
    crate.base.eventFunc = [](xBase*, xBase*, uint32_t event, const float* p, xParamWidget,
                              uint32_t) {
        got.push_back(event);
        EXPECT_EQ(p[0], 1.0f);
        return 1;
    };
    // Mask 0x08 makes the crate one that enemies check; the test later clears it to show the crate
    // is then skipped.
    crate.collCheckMask = 0x08;
    crate.bound.type = XBOUND_TYPE_SPHERE;
    // Puts the crate at (0, 1, 1), half a unit past the head bone at (0, 1, 0.5), with radius 0.3.
    crate.bound.sph = {{0, 1.0f, 1.0f}, 0.3f};
    const xSphere s = {crate.bound.sph.center, crate.bound.sph.r};
    // Fills the quick-cull data and adds the crate to the collision grid so the head's sphere
    // query can find it; the crate is removed at the end because it lives on this test's stack.
    xQuickCullForSphere(&xqc_def_ctrl, &crate.bound.qcd, &s);
    crate.gridBound.data = &crate;
    ASSERT_NE(xGridAdd(&colls_grid, &crate), 0u);
    // Moves the player out of reach so only the crate can be hit.
    placePlayer({0, 0, 30.0f});
    battle()->cnt_sphere = 0;
    for (int i = 0; i < 7; i++)
        battle()->WormsAreMean(&robot);
    EXPECT_EQ(got, (std::vector<uint32_t>{58, 58, 58})) << "frames 1, 4 and 7";
    // One not checked by enemies is passed.
    got.clear();
    crate.collCheckMask = 0;
    battle()->cnt_sphere = 0;
    battle()->WormsAreMean(&robot);
    EXPECT_TRUE(got.empty());
    crate.collCheckMask = 0x08;
    // A model without bone 27: no sphere, no ribbon joints, nothing read past its matrices.
    robot.model.BoneCount = 20;
    const uint32_t joints = battle()->ribbon->joints();
    battle()->cnt_sphere = 0;
    battle()->WormsAreMean(&robot);
    battle()->RibbonLoop(&robot);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(battle()->ribbon->joints(), joints);
    // Back at 27 bones, one ribbon step adds one joint.
    robot.model.BoneCount = 27;
    battle()->RibbonLoop(&robot);
    EXPECT_EQ(battle()->ribbon->joints(), joints + 1) << "a joint each frame";
    xGridRemove(&crate.gridBound);
}

TEST_F(SpinnerTest, ABigBoundDuringTheStandardProcessAndTheNormalOneAfter) {
    robot.colChk = 0;
    // After a normal step the bound is the 1-unit sphere whose centre is 1 unit above the root, at
    // y 3.
    robot.pos() = {1.0f, 2.0f, 3.0f};
    step();
    EXPECT_EQ(robot.bigBound, 0);
    EXPECT_EQ(robot.ent.bound.sph.r, 1.0f);
    EXPECT_FLOAT_EQ(robot.ent.bound.sph.center.y, 3.0f);
    // With bigBound set, the radius is 2.5 and the centre rises to 2 + 2.5 = 4.5.
    robot.bigBound = 1;
    robot.BUpdate(&robot.pos());
    EXPECT_EQ(robot.ent.bound.sph.r, 2.5f);
    EXPECT_FLOAT_EQ(robot.ent.bound.sph.center.y, 4.5f);
}

TEST_F(SpinnerTest, ANetOfRadiusZeroPointsGivesNoArenaAndNoFight) {
    // A point radius of 0 gives no arena, recorded as -1, and the robot never sees the player even
    // 0.5 units away.
    net n({0, 0, 0}, 0.0f);
    onNet(n);
    EXPECT_EQ(robot.arena.radius, -1.0f);
    placePlayer({0, 0, 0.5f});
    en_trantype k = GOAL_TRAN_NONE;
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(robot.SeePlayer(&k), 0);
    // Writes radii of 1, 0.5 and -3 into the point and cycles the arena again; the test expects
    // vision to give 8 in every case.
    for (float r : {1.0f, 0.5f, -3.0f}) {
        n.assets[0].unused32[1] = r;
        robot.arena.Cycle(&robot, 0);
        EXPECT_EQ(robot.VisionTarget(&player, 1, 0), 8u) << r;
    }
    // Without an arena there is no fall check, so 40 units down costs nothing.
    robot.pos() = {0, -40.0f, 0};
    step();
    EXPECT_EQ(robot.hitPoints, 4) << "no fall check without an arena";
}

// ---- The player's pounce ---------------------------------------------------------------------

TEST_F(SpinnerTest, LandingOnASpinnerInItsBattleForAThirdOfASecondKnocksThePlayerBack) {
    net n({0, 0, 0}, 6.0f);
    onNet(n);
    // Puts the player 1.5 units above the robot, playing Idle01, with one collision record that
    // names the robot as the object landed on.
    placePlayer({0, 1.5f, 0});
    xAnimState walk{};
    walk.Name = "Idle01";
    xAnimSingle single{};
    single.State = &walk;
    xAnimPlay play{};
    play.NumSingle = 1;
    play.Single = &single;
    playerModel.Anim = &play;
    xEntCollis collis{};
    collis.npc_start = 0;
    collis.npc_end = 1;
    collis.colls[0].flags = 1;
    collis.colls[0].optr = &robot.ent;
    collis.colls[0].hdng = {0.0f, -1.0f, 0.0f}; // straight down onto it
    player.collis = &collis;
    globals.player.g.DamageEnabled = 1;
    // Restores health and clears invulnerability, runs one contact check and reports whether the
    // player lost health.
    auto landed = [&] {
        globals.player.tamblorData.Health = 3;
        globals.player.damageTimer = 0.0f;
        zEntPlayer_CheckCritterContact(&player, kFrame);
        return globals.player.tamblorData.Health < 3;
    };
    EXPECT_FALSE(landed()) << "idle";
    robot.psyche->GoalSet(NME_GOAL_SPINBATTLE, 0);
    step();
    ASSERT_EQ(active(), NME_GOAL_SPINBATTLE);
    EXPECT_FALSE(landed()) << "the battle just began";
    // After 26 frames, about 0.43 s into the battle, past a third of a second, landing on the
    // robot hurts the player.
    for (int i = 0; i < 25; i++) {
        placePlayer({0, 1.5f, 0});
        step();
    }
    EXPECT_TRUE(landed()) << "0.35 s into the battle";
    // Clears the player's pointers to the collision record and the animation player, both locals
    // that end with this test.
    player.collis = nullptr;
    playerModel.Anim = nullptr;
}

} // namespace spinnertest
