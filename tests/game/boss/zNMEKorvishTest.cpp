// Korvish's first fight: the first frame of the fight, the stage events, damage by kind, the
// rating and the evade-point choice, the battle's attacks and golf bombs, the leap along its
// parabola, the hit reaction, the taunt, the bat, and the words and objects he reads from data.
#include "game/enemy/hazardFixture.h"
#include "game/boss/korvishFixture.h"
#include "game/boss/korvishRig.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/camera/xCam.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/str/xString.h"
#include "game/boss/zNMEKorvish.h"
#include "game/camera/zCamera.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/npc/zNPCMgr.h"
#include "core/mem/xOrdArray.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace haztest;
using namespace korvishtest;

// Drives a Korvish boss rig, and sometimes its bat rig, frame by frame in the enemy module's order
// of calls, then checks goals, stage, health, events, hazards and camera state after each step.
// Every test builds a fresh rig on the fixture's world and calls ready, which is Setup then Reset,
// before any frame. frameOf is the single step: Process, then NewTime only when Process asked for
// it, then the animation clocks advanced by hand. The helpers until, leapOut and run loop frameOf
// until a goal changes or the time is spent. sysEvent builds the self-addressed mail that stage
// and group events arrive by, and most tests run a table of rows through one body, printing each
// row's label on failure.
constexpr float kDt = 1.0f / 60.0f;

// Gives the same hash that animation IDs are compared by, both against k.playing() and in
// xAnimTableGetStateID lookups.
uint32_t H(const char* s) {
    return xStrHash(s);
}

// Reverse lookup by a linear scan of the animation name table, used only to print and prefix-test
// what is playing; an ID with no matching name yields "?".
std::string nameOf(uint32_t id) {
    for (const char* n : g_strz_kornanim)
        if (H(n) == id)
            return n;
    return "?";
}

using boss = rig<zNMEKorvish>;
using batRig = rig<zNMEVQBat>;

// Adds to the shared boss fixture the player placement and the frame-stepping helpers that every
// test below relies on.
class zNMEKorvishTest : public bossFixture {
  protected:
    // The player also unhurt by the world's damage pacing: no control grace, the hit time.
    void placePlayer(const xVec3& at) override {
        bossFixture::placePlayer(at);
        // With no control grace, the player is open to the boss's hits at once after placement.
        globals.player.controlGraceTime = 0.0f;
        globals.player.g.DamageTimeHit = 0.5f;
    }
    // A boss through its scene set-up and reset, facing +z.
    void ready(boss& k) {
        // Setup must come before Reset. The stage only begins on the first Process after this, so
        // right after ready the stage index is still 0.
        k.Setup();
        k.Reset();
    }
    // One frame as the enemy module runs it, then the animations' clocks.
    void frameOf(boss& k, float dt = kDt, batRig* b = nullptr) {
        k.Process(dt);
        // NewTime runs only on frames where Process set the request flag, as in the module's own
        // loop.
        if (k.flg_request & NME_REQ_NEWTIME)
            k.NewTime(dt);
        // The rigs' clocks do not advance themselves, so each frame adds dt by hand. The bat's
        // clock gets the same dt so that its time can equal the boss's, as the bat test checks.
        k.anim.single.Time += dt;
        if (b != nullptr)
            b->anim.single.Time += dt;
    }
    // Frames until the leap is over; the seconds it took.
    // Frames until the goal is the active one (at most `seconds`).
    void until(boss& k, int32_t goal, float seconds) {
        // Stops quietly when time runs out, so callers check active() themselves afterwards.
        for (float t = 0.0f; t < seconds && k.active() != goal; t += kDt)
            frameOf(k);
    }
    // Runs at most 600 frames, which is 10 s at 60 Hz. It returns 0 without stepping if the active
    // goal is not Evade when called.
    float leapOut(boss& k, batRig* b = nullptr) {
        float t = 0.0f;
        for (int i = 0; i < 600 && k.active() == NME_GOAL_KOR_EVADE; i++, t += kDt)
            frameOf(k, kDt, b);
        return t;
    }
    void run(boss& k, float seconds, batRig* b = nullptr) {
        // The half-frame margin keeps float sums from adding a frame. For run(k, 3*kDt), s takes
        // the values 0, kDt and 2kDt, then 3kDt fails the test against 2.5kDt, so exactly three
        // frames run; 0.5 s gives 30 frames.
        for (float s = 0.0f; s < seconds - 0.5f * kDt; s += kDt)
            frameOf(k, kDt, b);
    }
    static NMEMsg sysEvent(zNMECommon& to, uint32_t event, float p0,
                           xParamWidget w = xParamWidget::none()) {
        // The mail is addressed from the boss to itself. Only param[0] and the widget are filled,
        // and the widget defaults to none.
        NMEMsg m = to.selfMail(NME_MSG_SYSEVENT, NME_DATA_SYSEVENT);
        m.data.sysevent.event = event;
        m.data.sysevent.param[0] = p0;
        m.data.sysevent.widget = w;
        return m;
    }
    // The battle test finds each bomb throw by this count rising between two frames.
    static int32_t activeHazards() {
        int32_t n = 0;
        for (const zNMEHazard& h : GlobalData::hazards)
            n += (h.flags & HAZ_FLAG_INUSE) != 0;
        return n;
    }
};

// ---- the first frame and the stages ----------------------------------------------------------

TEST_F(zNMEKorvishTest, TheFirstFrameAfterResetBeginsStageAWithItsCameraAddedOnce) {
    // InitFight comes before ready, and only after it does ready leave the launch camera pointing
    // at the boss camera.
    boss k(NPC_TYPE_KORVISH);
    k.InitFight();
    ready(k);
    EXPECT_EQ(k.stageIndex, 0);
    EXPECT_EQ(k.camModeWanted, 1);
    EXPECT_EQ(cruise_bubble::xCamLaunchCam, &k.bossCam);
    // One frame begins stage A, which is index 2: health 16 and camera mode 2 come in with it.
    frameOf(k);
    EXPECT_EQ(k.stageIndex, 2);
    EXPECT_EQ(k.health, 16);
    EXPECT_EQ(k.camModeNow, 2);
    EXPECT_EQ(cruise_bubble::Cam_Launch, &cruise_bubble::xCamLaunch);
    EXPECT_EQ(cruise_bubble::Cam_Return, &cruise_bubble::xCamReturn);
    EXPECT_EQ(k.bossCam.priority, 5);
    EXPECT_FLOAT_EQ(k.bossCam.blend_time, 1.0f);
    const float want[15] = {6, 3.5f, 2, 1.2f, 6.2f, -1, 1, 0.2f, 1.5f, 10, 10, 10, 15, 50, -0.2f};
    // The 15 values are read as consecutive floats starting at rest_distance and compared in order
    // against the table above.
    const float* got = &k.bossCam.rest_distance;
    for (int i = 0; i < 15; i++)
        EXPECT_FLOAT_EQ(got[i], want[i]) << "value " << i;
    // After 30 more frames the camera still appears exactly once in the group, so later frames do
    // not add it again.
    run(k, 0.5f);
    int32_t in = 0;
    for (int32_t i = 0; i < camGroup.count; i++)
        in += camGroup.cams[i] == &k.bossCam;
    EXPECT_EQ(in, 1);
    // PostProcess aims the camera from the player's position to the boss's first matrix position.
    k.PostProcess(kDt);
    EXPECT_EQ(k.bossCam.target_a, &playerMat.pos);
    EXPECT_EQ(k.bossCam.target_b, &k.mats[0].pos);
    EXPECT_FLOAT_EQ(k.bossCam.target_b_radius, 5.0f);
    // Each of the three meter units mirrors the full health of 16.
    EXPECT_EQ(k.meter.units[0], 16);
    EXPECT_EQ(k.meter.units[1], 16);
    EXPECT_EQ(k.meter.units[2], 16);

    // Destroy leaves the cruise bubble no hooks and no reference to the camera.
    k.Destroy();
    EXPECT_EQ(cruise_bubble::Cam_Launch, nullptr);
    EXPECT_EQ(cruise_bubble::xCamLaunchCam, nullptr);
    for (int32_t i = 0; i < camGroup.count; i++)
        EXPECT_NE(camGroup.cams[i], &k.bossCam);
}

TEST_F(zNMEKorvishTest, StageSetTruncatesItsParameterAndTheGroupEventTakesOnlyAGroup) {
    struct row {
        float p;
        int32_t stage;
    };
    // Whole parameters 0 to 4 map to stages 1 to 5. The values 7, 4.95 and 1e30 give 0, while -3,
    // NaN and negative infinity give 1.
    const row rows[] = {{0.95f, 2},
                        {-3.0f, 1},
                        {7.0f, 0},
                        {0.0f, 1},
                        {1.0f, 2},
                        {2.0f, 3},
                        {3.0f, 4},
                        {4.0f, 5},
                        {4.95f, 0},
                        {1e30f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 1},
                        {-std::numeric_limits<float>::infinity(), 1}};
    boss k(NPC_TYPE_KORVISH);
    ready(k);
    // All rows go to the same boss in turn; setting a stage never refills or spends health.
    for (const row& r : rows) {
        NMEMsg m = sysEvent(k, KOR_EVENT_STAGE_SET, r.p);
        EXPECT_EQ(k.TypeHandleMail(&m), 1);
        EXPECT_EQ(k.stageIndex, r.stage) << "parameter " << r.p;
        EXPECT_EQ(k.health, 16);
    }

    evadeGroup g({{10, 0, 0}});
    NMEMsg set = sysEvent(k, KOR_EVENT_MOVEPOINT_GROUP, 0, xParamWidget::fromObject(&g.group.base));
    EXPECT_EQ(k.TypeHandleMail(&set), 1);
    EXPECT_EQ(k.evadeGroup, &g.group);
    // A move point is no group; nor are the bytes of an asset.
    NMEMsg other =
        sysEvent(k, KOR_EVENT_MOVEPOINT_GROUP, 0, xParamWidget::fromObject(&g.pts[0].base));
    // A widget that is not a group clears the pointer rather than keeping the earlier group, which
    // is why the group is restored before the asset case.
    k.TypeHandleMail(&other);
    EXPECT_EQ(k.evadeGroup, nullptr);
    k.evadeGroup = &g.group;
    const uint8_t bytes[12] = {};
    NMEMsg data =
        sysEvent(k, KOR_EVENT_MOVEPOINT_GROUP, 0, xParamWidget::fromAsset(bytes, sizeof(bytes)));
    k.TypeHandleMail(&data);
    EXPECT_EQ(k.evadeGroup, nullptr);
}

// A hit costs what its kind costs (the framework's amounts, the player's power-ups at level 1),
// whatever number the mail carries: a scripted hit carries its parameter, another enemy's
// blast -1.
TEST_F(zNMEKorvishTest, DamageByKind) {
    struct row {
        int32_t kind;
        int32_t handled;
        int32_t cost; // -1: the boss dies
        int32_t goal; // 0: unchanged
    };
    std::vector<row> rows;
    // The cost of each kind is indexed by kind. For example kind 8 costs 4, so health goes from 16
    // to 12, while costs of 16 or more, such as kind 22's 100, bring health to 0 and no lower.
    const int32_t cost[25] = {
        0, 3, 2,   1, 1000000, 0, 0, 1,       4, 1,       // kinds 0 to 9
        1, 4, 0,   1, 1,       3, 3, 1000000, 1, 1000000, // 10 to 19
        2, 0, 100, 1, 1,                                  // 20 to 24
    };
    // The loop runs to 25 inclusive. Kind 25 falls into the unhandled branch, so cost[25] is never
    // read.
    for (int32_t kind = 0; kind <= 25; kind++) {
        // Kinds 0, 21 and 25 are refused with 0 and change nothing. Kind 12 is taken at no cost
        // and without a reaction, while kind 5 also costs 0 but still starts the reaction.
        if (kind == 0 || kind == 21 || kind == 25)
            rows.push_back({kind, 0, 0, 0});
        else if (kind == 12)
            rows.push_back({kind, 1, 0, 0});
        else if (kind == 6)
            rows.push_back({kind, 1, -1, NME_GOAL_KOR_DEAD});
        else
            rows.push_back({kind, 1, cost[kind], NME_GOAL_KOR_DAMAGE});
    }
    // Both carried amounts expect the same rows, which shows the number in the mail is never used
    // as the cost.
    for (int32_t carried : {4, -1}) {
        for (const row& r : rows) {
            boss k(NPC_TYPE_KORVISH);
            ready(k);
            // Set again for every row, because the fixture may reset the player, and the power-up
            // kinds' costs depend on the level.
            for (uint8_t& l : globals.player.powerUp)
                l = 1;
            // The hit lands in stage A; before this frame the stage index is still 0.
            frameOf(k);
            const int32_t before = k.active();
            NMEMsg m = damage(k, r.kind, carried);
            EXPECT_EQ(k.TypeHandleMail(&m), r.handled) << "kind " << r.kind;
            frameOf(k);
            // Kind 6 kills outright: after one frame the stage is 5 and the goal is Dead, whatever
            // the health.
            if (r.cost < 0) {
                EXPECT_EQ(k.stageIndex, 5);
                EXPECT_EQ(k.active(), NME_GOAL_KOR_DEAD);
                continue;
            }
            EXPECT_EQ(k.health, r.cost < 16 ? 16 - r.cost : 0)
                << "kind " << r.kind << ", the mail carrying " << carried;
            // Kind 17's cost of 1000000 empties stage A's health, yet the goal is the reaction,
            // not Dead, as the stage-end test shows for stages A and B.
            EXPECT_EQ(k.active(), r.goal != 0 ? r.goal : before) << "kind " << r.kind;
        }
    }
}

TEST_F(zNMEKorvishTest, HealthSpentEndsTheStageWithItsEventsAndStageCKills) {
    struct row {
        int32_t stage;
        uint32_t ended;
        int32_t goal;
        int32_t after;
    };
    const row rows[] = {{2, KOR_EVENT_A_ENDED, NME_GOAL_KOR_DAMAGE, 2},
                        {3, KOR_EVENT_B_ENDED, NME_GOAL_KOR_DAMAGE, 3},
                        {4, KOR_EVENT_C_ENDED, NME_GOAL_KOR_DEAD, 5}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORVISH);
        ready(k);
        frameOf(k);
        k.SetStage(r.stage);
        k.health = 1;
        // Cleared so that index 0 is the first event caused by this hit.
        k.events.clear();
        NMEMsg m = damage(k, 7); // a hit of 1
        k.TypeHandleMail(&m);
        // Stage C's row does not check health here; it checks only the death outcome.
        if (r.after != 5) {
            EXPECT_EQ(k.health, 0);
        }
        frameOf(k);
        // The stage's own "ended" event always comes before the general stage-ended event.
        ASSERT_GE(k.events.size(), 2u);
        EXPECT_EQ(k.events[0], r.ended);
        EXPECT_EQ(k.events[1], KOR_EVENT_STAGE_ENDED);
        EXPECT_EQ(k.active(), r.goal);
        EXPECT_EQ(k.stageIndex, r.after) << "the stage moves on only when the reaction ends";
        if (r.goal == NME_GOAL_KOR_DEAD) {
            // Death mode 2: "Death" to itself; the boss hidden.
            EXPECT_NE(std::find(k.events.begin(), k.events.end(), 36u), k.events.end());
            EXPECT_FALSE(xEntIsVisible(&k.ent));
        }
    }
}

// ---- the rating and the evade points ---------------------------------------------------------

TEST_F(zNMEKorvishTest, TheRating) {
    struct row {
        const char* what;
        int32_t stage;
        float evadeTimer;
        uint32_t wonder;
        xVec3 player;
        uint8_t throwLevel;
        uint32_t rating;
    };
    // Each row's boss sits at the origin facing +z. Rows show that only horizontal distance
    // counts: (0, 9, 9.4) is about 13.0 away in full, yet rates 2 like a close player, while (0,
    // 0, 9.6) rates 0. The close range widens with stage and throw level: 9.5 in stage A, then
    // past 12.4 in stage B and 14.4 in stage C at level 2.
    const row rows[] = {
        {"before the fight", 1, 5, 0, {0, 0, 5}, 0, 8},
        {"defeated", 5, 5, 0, {0, 0, 5}, 0, 8},
        {"evade due", 2, -0.5f, 0, {0, 0, 50}, 0, 2},
        {"evade due beats wonder", 2, -0.5f, 1, {0, 0, 50}, 0, 2},
        {"wonder", 2, 5, 1, {0, 0, 50}, 0, 8},
        {"stage A too close", 2, 5, 0, {0, 9, 9.4f}, 0, 2},
        {"stage A just out", 2, 5, 0, {0, 0, 9.6f}, 0, 0},
        {"stage A upgraded", 2, 5, 0, {0, 0, 9.9f}, 2, 2},
        {"stage A level 1 throw", 2, 5, 0, {0, 0, 9.9f}, 1, 0},
        {"stage B", 3, 5, 0, {0, 0, 9.9f}, 0, 2},
        {"stage B upgraded", 3, 5, 0, {0, 0, 12.4f}, 2, 2},
        {"stage C upgraded", 4, 5, 0, {0, 0, 14.4f}, 2, 2},
        {"stage C upgraded out", 4, 5, 0, {0, 0, 14.6f}, 2, 0},
        {"behind", 2, 5, 0, {0, 0, -20}, 0, 1},
        {"aside", 2, 5, 0, {20, 0, 0}, 0, 1},
        {"facing at dot 0.97", 2, 5, 0, {20 * 0.2431f, 0, 20 * 0.97f}, 0, 0},
        {"dot 0.95", 2, 5, 0, {20 * 0.3122f, 0, 20 * 0.95f}, 0, 1},
        {"near range", 2, 5, 0, {0, 0, 9981}, 0, 3},
        {"mid range, not facing", 2, 5, 0, {0, 0, -9981}, 0, 1},
        {"far", 2, 5, 0, {0, 0, 9986}, 0, 4},
        {"max", 2, 5, 0, {0, 0, 9991}, 0, 5},
        {"beyond", 2, 5, 0, {0, 0, 9996}, 0, 8},
    };
    // One boss serves all rows, so each row sets every input it depends on before rating.
    boss k(NPC_TYPE_KORVISH);
    ready(k);
    for (const row& r : rows) {
        k.SetStage(r.stage);
        k.evadeTimer = r.evadeTimer;
        NME::GlobalData::flg_wonder = r.wonder;
        movePlayer(r.player);
        globals.player.powerUp[7] = r.throwLevel;
        // Rows read rating 2 whenever the evade is due, even 50 away with wonder set. Outside
        // close range, a facing player at dot 0.97 rates 0 while dot 0.95 rates 1. Behind or aside
        // rates 1, and at 9981, 9986, 9991 and 9996 ahead the rating is 3, 4, 5 and 8.
        EXPECT_EQ(k.VisionTarget(&player, 0, 0), r.rating) << r.what;
    }
}

TEST_F(zNMEKorvishTest, PickEvadeTakesTheNearestPointAwayElseTheNearestToward) {
    struct row {
        const char* what;
        std::vector<xVec3> points;
        int32_t exclude; // -1: none
        int32_t want;    // -1: none
    };
    // The player is 20 ahead (+z).
    const std::vector<row> rows = {
        {"nearest away", {{0, 0, 10}, {8, 0, 0}, {-6, 0, 0}, {0, 0, -7}}, -1, 2},
        {"the earlier of two equal", {{6, 0, 0}, {-6, 0, 0}}, -1, 0},
        {"all toward: the nearest", {{0, 0, 10}, {1, 0, 6}, {0, 0, 30}}, -1, 1},
        {"within 1 never", {{0.5f, 0, 0}, {0, 0, 0.9f}}, -1, -1},
        {"excluded", {{-6, 0, 0}, {8, 0, 0}}, 0, 1},
        {"height does not count", {{0, 50, -3}, {5, 0, 0}}, -1, 0},
        {"empty", {}, -1, -1},
        // A point counts toward the player only above a dot product of 0.5 (60 degrees off);
        // the angled point is the nearer, so it is chosen only when it counts as away.
        {"57 degrees off: toward", {{2.516f, 0, 1.634f}, {0, 0, -9}}, -1, 1},
        {"60 degrees off, dot 0.5: away", {{1.7320508f, 0, 1}, {0, 0, -9}}, -1, 0},
        {"63 degrees off: away", {{2.673f, 0, 1.362f}, {0, 0, -9}}, -1, 0},
        {"89 degrees off: away", {{-2.9995f, 0, 0.0524f}, {0, 0, -9}}, -1, 0},
    };
    boss k(NPC_TYPE_KORVISH);
    ready(k);
    // Every row keeps the player 20 ahead, so dot products are taken against +z.
    movePlayer({0, 0, 20});
    for (const row& r : rows) {
        // A new group for each row, so pointers from the previous row are never compared.
        evadeGroup g(r.points);
        k.evadeGroup = &g.group;
        const zMovePoint* ex = r.exclude >= 0 ? &g.pts[r.exclude] : nullptr;
        const zMovePoint* got = k.PickEvade(ex);
        EXPECT_EQ(got, r.want >= 0 ? &g.pts[r.want] : nullptr) << r.what;
    }
    // Members that are no move points are passed over.
    evadeGroup g({{5, 0, 0}});
    // Its baseType reads BT_MOVE_POINT, yet the member is still passed over, so the check goes by
    // its kind, which is the group kind, and not by that byte.
    xBase notAPoint{};
    notAPoint.kind = &xGroupKind;
    notAPoint.baseType = BT_MOVE_POINT; // the byte is data
    g.items.insert(g.items.begin(), xParamWidget::fromObject(&notAPoint));
    // Rebuilt after the insert so the group holds the extra member first.
    g.build();
    k.evadeGroup = &g.group;
    EXPECT_EQ(k.PickEvade(nullptr), &g.pts[0]);
    k.evadeGroup = nullptr;
    EXPECT_EQ(k.PickEvade(nullptr), nullptr);
}

// ---- the battle, the bombs and the leap ------------------------------------------------------

TEST_F(zNMEKorvishTest, TheFightLeapsFirstThenAttacksEveryIntervalWithOneBombEach) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}, {10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    // Frame 1: stage A; the evade timer is -1, so Normal gives way to Battle, Battle to Evade.
    frameOf(k);
    frameOf(k);
    frameOf(k);
    EXPECT_EQ(k.active(), NME_GOAL_KOR_EVADE);
    leapOut(k);
    ASSERT_EQ(k.base(), NME_GOAL_KOR_BATTLE);
    // Stage A's cooldown of 16 s, at most a frame already counted down.
    EXPECT_GT(k.evadeTimer, 15.9f);
    // Battle attacks on its first frame: three attacks left after the leap, one spent.
    EXPECT_EQ(k.active(), NME_GOAL_KOR_ATTACK);
    EXPECT_EQ(k.attacksLeft, 2);

    // Then every 3 s counted while Battle is on top (the attack plays 1.5 s); a bomb each at
    // 0.95 s of the attack; four attacks before the next leap.
    std::vector<float> attackStarts{0.0f}, throws;
    int32_t wasActive = k.active();
    int32_t hazards = activeHazards();
    float t = 0.0f;
    int32_t leaps = 0;
    // Ends at the first frame Evade is active, at the latest after 30 s.
    while (t < 30.0f && leaps == 0) {
        frameOf(k);
        t += kDt;
        if (k.active() == NME_GOAL_KOR_ATTACK && wasActive != NME_GOAL_KOR_ATTACK)
            attackStarts.push_back(t);
        if (k.active() == NME_GOAL_KOR_EVADE)
            leaps++;
        const int32_t now = activeHazards();
        // A rise in the in-use count between frames marks a new bomb.
        if (now > hazards)
            throws.push_back(t);
        hazards = now;
        wasActive = k.active();
    }
    ASSERT_EQ(attackStarts.size(), 4u);
    EXPECT_EQ(throws.size(), 4u);
    for (size_t i = 1; i < attackStarts.size(); i++)
        EXPECT_NEAR(attackStarts[i] - attackStarts[i - 1], 1.5f + 3.0f, 3 * kDt);
    for (size_t i = 0; i < throws.size() && i < attackStarts.size(); i++)
        EXPECT_NEAR(throws[i] - attackStarts[i], 0.95f, 2 * kDt);
    // attacksLeft falls from 2 to -1 over the three later attacks, and the leap follows the
    // fourth.
    EXPECT_EQ(k.attacksLeft, -1);
    EXPECT_EQ(leaps, 1);
}

TEST_F(zNMEKorvishTest, AttacksComeEveryIntervalOfTheStageWhileBattleIsOnTop) {
    struct row {
        int32_t stage;
        float interval;
    };
    const row rows[] = {{2, 3.0f}, {3, 2.0f}, {4, 1.5f}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORVISH);
        ready(k);
        movePlayer({0, 0, 40});
        frameOf(k);
        k.SetStage(r.stage);
        // No evade comes due while this runs.
        k.attacksLeft = 100;
        k.evadeTimer = 1000.0f;
        k.psyche->GoalSet(NME_GOAL_KOR_BATTLE, 0);
        std::vector<float> starts;
        int32_t was = 0;
        float t = 0.0f;
        while (t < 12.0f && starts.size() < 3) {
            frameOf(k);
            t += kDt;
            if (k.active() == NME_GOAL_KOR_ATTACK && was != NME_GOAL_KOR_ATTACK)
                starts.push_back(t);
            was = k.active();
        }
        ASSERT_EQ(starts.size(), 3u) << "stage " << r.stage;
        EXPECT_LT(starts[0], 3 * kDt) << "the first on Battle's first frame";
        // The attack itself plays 1.5 s; the interval is counted only after it.
        EXPECT_NEAR(starts[2] - starts[1], 1.5f + r.interval, 3 * kDt) << "stage " << r.stage;
    }
}

TEST_F(zNMEKorvishTest, AGolfBombLeavesTheHandAndFliesTheHorizontalDistanceOverTheStageSpeed) {
    struct row {
        int32_t stage;
        xVec3 player;
        float life;
    };
    // The hand at (0, 2, 0.5) plus (0, -0.7, 1.25): (0, 1.3, 1.75) in the boss's space, which
    // stands at (3, 0, 0) turned to face +x: the launch point (4.75, 1.3, 0).
    const row rows[] = {{2, {4.75f, 7, 18}, 2.0f},
                        {3, {4.75f, 0, 24}, 2.0f},
                        {4, {4.75f, 0, 30}, 2.0f},
                        {2, {4.75f, 0, 1}, 0.25f}};
    for (const row& r : rows) {
        // Cleared per row, so the only in-use hazard is this row's bomb.
        HAZ_Reset();
        boss k(NPC_TYPE_KORVISH);
        ready(k);
        k.SetStage(r.stage);
        k.mats[0].right = {0, 0, -1};
        k.mats[0].up = {0, 1, 0};
        k.mats[0].at = {1, 0, 0};
        k.mats[0].pos = {3, 0, 0};
        movePlayer(r.player);
        // The player is placed before the throw, since the life is measured to where the player
        // stands.
        ASSERT_EQ(k.GolfBomb(), 1);
        const zNMEHazard* h = nullptr;
        for (const zNMEHazard& z : GlobalData::hazards)
            if (z.flags & HAZ_FLAG_INUSE)
                h = &z;
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->type, KORVISH_HAZ_GOLFBALL);
        EXPECT_EQ(h->owner, &k.ent.base);
        EXPECT_NEAR(h->pos.x, 4.75f, 1e-4f);
        EXPECT_NEAR(h->pos.y, 1.3f, 1e-4f);
        EXPECT_NEAR(h->pos.z, 0.0f, 1e-4f);
        EXPECT_NEAR(h->life, r.life, 1e-4f) << "stage " << r.stage;
        EXPECT_NEAR(h->remaining, r.life, 1e-4f);
    }
    // Without the hand bone no bomb is thrown.
    HAZ_Reset();
    boss k(NPC_TYPE_KORVISH);
    ready(k);
    // With 29 bones the bomb call returns 0 and no hazard slot is taken.
    k.model.BoneCount = 29;
    EXPECT_EQ(k.GolfBomb(), 0);
    EXPECT_EQ(activeHazards(), 0);
}

TEST_F(zNMEKorvishTest, TheLeapFollowsItsParabolaToThePointAt125Seconds) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    frameOf(k); // stage A
    frameOf(k); // Battle
    frameOf(k); // Evade
    ASSERT_EQ(k.active(), NME_GOAL_KOR_EVADE);
    EXPECT_EQ(k.playing(), H("LeapPrep"));
    auto* evade = dynamic_cast<zNMEGoalKorEvade*>(k.psyche->GetCurGoal());
    ASSERT_NE(evade, nullptr);
    ASSERT_NE(evade->parabola, nullptr);
    // Worked numbers for a 1.25 s flight to x = -10: vx = -10 / 1.25 = -8, and vy = 20 × 1.25 / 2
    // = 12.5 so that it lands back at height 0.
    EXPECT_FLOAT_EQ(evade->parabola->initVel.x, -8.0f);
    EXPECT_FLOAT_EQ(evade->parabola->initVel.y, 12.5f);
    EXPECT_FLOAT_EQ(evade->parabola->gravity, 20.0f);
    // Collision checks are off for the flight and are restored to ColChkFlags once Battle resumes.
    EXPECT_EQ(k.colChk, 0);

    float peak = 0.0f, flown = 0.0f, doneAt = -1.0f;
    bool started = false;
    for (int i = 0; i < 300 && k.active() == NME_GOAL_KOR_EVADE; i++) {
        const float prep = k.anim.single.Time;
        frameOf(k);
        // The first frame the boss leaves x = 0 marks the start of the path, and flown counts from
        // there.
        if (!started && k.pos().x != 0.0f) {
            started = true;
            EXPECT_GE(prep, 0.15f - 1e-4f) << "the path starts at 0.15 s of the prep";
            EXPECT_LT(prep, 0.15f + kDt);
        }
        if (started)
            flown += kDt;
        peak = std::max(peak, k.pos().y);
        if (doneAt < 0.0f && k.playing() == H("LeapDone")) {
            doneAt = flown;
            // Seen at the frame after the one that went to 0.25 or below.
            EXPECT_LE(evade->flightTimer, 0.25f - kDt + 1e-4f);
            EXPECT_GT(evade->flightTimer, 0.25f - 3 * kDt);
        }
        if (std::fabs(flown - 1.25f) < 0.5f * kDt) {
            EXPECT_NEAR(k.pos().x, -10.0f, 1e-3f);
            EXPECT_NEAR(k.pos().y, 0.0f, 1e-3f);
        }
    }
    // The apex is vy² / (2g) = 12.5² / 40 = 3.90625.
    EXPECT_NEAR(peak, 3.90625f, 0.01f);
    EXPECT_EQ(k.base(), NME_GOAL_KOR_BATTLE);
    EXPECT_FLOAT_EQ(k.pos().x, -10.0f);
    EXPECT_EQ(k.colChk, k.ColChkFlags());
    EXPECT_GT(k.evadeTimer, 15.9f);
    // Stage A refills three attacks. If an attack has already begun it has spent one, so it is
    // counted back.
    EXPECT_EQ(k.attacksLeft + (k.active() == NME_GOAL_KOR_ATTACK ? 1 : 0), 3);
}

TEST_F(zNMEKorvishTest, EvadeCooldownAndAttacksFollowTheStage) {
    struct row {
        int32_t stage;
        float cooldown;
        int32_t attacks;
    };
    // Each stage shortens the cooldown and cuts the attacks: 16 s and 3, then 12 s and 2, then 8 s
    // and 1.
    const row rows[] = {{2, 16, 3}, {3, 12, 2}, {4, 8, 1}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORVISH);
        evadeGroup g({{-10, 0, 0}});
        ready(k);
        k.evadeGroup = &g.group;
        movePlayer({0, 0, 40});
        frameOf(k);
        k.SetStage(r.stage);
        // Forces a leap in the chosen stage; the frame after it lets the goal start.
        k.psyche->GoalSet(NME_GOAL_KOR_EVADE, 0);
        frameOf(k);
        leapOut(k);
        EXPECT_EQ(k.base(), NME_GOAL_KOR_BATTLE);
        EXPECT_EQ(k.attacksLeft + (k.active() == NME_GOAL_KOR_ATTACK ? 1 : 0), r.attacks)
            << "stage " << r.stage;
        // Two frames of slack for the cooldown that has already ticked down.
        EXPECT_NEAR(k.evadeTimer, r.cooldown, 2 * kDt) << "stage " << r.stage;
    }
}

TEST_F(zNMEKorvishTest, HitsInALeapCostHealthAndStartNoReaction) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    run(k, 3 * kDt);
    ASSERT_EQ(k.active(), NME_GOAL_KOR_EVADE);
    k.health = 1;
    k.events.clear();
    // The cost still comes off during the leap and the stage's end events still fire, but the goal
    // stays Evade and the stage index stays at 2.
    EXPECT_EQ(mail(k, damage(k, 7)), 1); // a hit of 1
    frameOf(k);
    EXPECT_EQ(k.health, 0);
    EXPECT_EQ(k.active(), NME_GOAL_KOR_EVADE);
    EXPECT_EQ(k.stageIndex, 2);
    ASSERT_EQ(k.events.size(), 2u);
    EXPECT_EQ(k.events[0], KOR_EVENT_A_ENDED);
    EXPECT_EQ(k.events[1], KOR_EVENT_STAGE_ENDED);
}

TEST_F(zNMEKorvishTest, WithNoEvadePointTheLeapEndsAtOnceAndWithNoParabolaTheWalkEndsThere) {
    {
        boss k(NPC_TYPE_KORVISH);
        // With neither an evade group nor a follow point, no point is chosen, so the boss stays at
        // x = 0 and Battle resumes as after a landing.
        ready(k); // no group, no follow point
        movePlayer({0, 0, 40});
        run(k, 3 * kDt);
        EXPECT_EQ(k.evadePoint, nullptr);
        run(k, 3 * kDt);
        EXPECT_EQ(k.base(), NME_GOAL_KOR_BATTLE) << "the leap ended as after a landing";
        EXPECT_EQ(k.attacksLeft + (k.active() == NME_GOAL_KOR_ATTACK ? 1 : 0), 3);
        EXPECT_FLOAT_EQ(k.pos().x, 0.0f);
    }
    {
        boss k(NPC_TYPE_KORVISH);
        evadeGroup g({{-3, 0, 0}});
        ready(k);
        k.evadeGroup = &g.group;
        movePlayer({0, 0, 40});
        std::vector<xParabola*> taken;
        // Drains the parabola pool so the leap gets none and walks instead.
        while (xParabola* p = NMEC_ParabolaReserve())
            taken.push_back(p);
        run(k, 3 * kDt);
        ASSERT_EQ(k.active(), NME_GOAL_KOR_EVADE);
        const float took = leapOut(k);
        EXPECT_EQ(k.base(), NME_GOAL_KOR_BATTLE) << "the walk's end ends the leap";
        EXPECT_LT(took, 3.0f);
        EXPECT_NEAR(k.pos().x, -3.0f, 1e-3f);
        // Every reserved parabola is handed back so that later tests find the pool full again.
        for (xParabola* p : taken)
            NMEC_ParabolaRelease(p);
    }
}

// ---- the hit reaction, the next stage, the taunt ---------------------------------------------

TEST_F(zNMEKorvishTest, TheReactionTakesOnlyKind13AndMovesTheStageOnWithItsBeganEvents) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    // Three seconds bring the boss past the first leap into Battle.
    run(k, 3.0f);
    ASSERT_EQ(k.base(), NME_GOAL_KOR_BATTLE);
    // Power-ups at level 1: kinds 1, 2 and 20 cost 3, 2 and 2, kind 13 costs 1.
    for (uint8_t& l : globals.player.powerUp)
        l = 1;
    k.health = 2;
    mail(k, damage(k, 7)); // a hit of 1
    frameOf(k);
    ASSERT_EQ(k.active(), NME_GOAL_KOR_DAMAGE);
    EXPECT_EQ(k.health, 1);
    // During the reaction these kinds are taken with 1 yet cost nothing; kind 6, which kills at
    // other times, is among them.
    for (int32_t kind : {1, 2, 6, 12, 20})
        EXPECT_EQ(mail(k, damage(k, kind)), 1);
    EXPECT_EQ(k.health, 1) << "only kind 13 hurts during the reaction";
    EXPECT_EQ(k.active(), NME_GOAL_KOR_DAMAGE);
    k.events.clear();
    mail(k, damage(k, 13));
    EXPECT_EQ(k.health, 0);
    ASSERT_EQ(k.events.size(), 2u);
    EXPECT_EQ(k.events[0], KOR_EVENT_A_ENDED);
    // Health 0 ends stage A at once, but the index only moves on when the reaction ends, which
    // happens within the 1.1 s below.
    EXPECT_EQ(k.stageIndex, 2);
    k.events.clear();
    run(k, 1.1f);
    EXPECT_EQ(k.stageIndex, 3);
    // Stage B starts with full health of 16.
    EXPECT_EQ(k.health, 16);
    // Normal's exit (the rating is 2 at once) sends "Boss Stage Began" then stage B's.
    run(k, 3 * kDt);
    ASSERT_GE(k.events.size(), 2u);
    EXPECT_EQ(k.events[0], KOR_EVENT_STAGE_BEGAN);
    EXPECT_EQ(k.events[1], KOR_EVENT_B_BEGAN);
}

TEST_F(zNMEKorvishTest, AReactionWithHealthLeftMakesTheEvadeDue) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}, {10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    run(k, 3.0f);
    ASSERT_EQ(k.base(), NME_GOAL_KOR_BATTLE);
    ASSERT_GT(k.evadeTimer, 0.0f);
    mail(k, damage(k, 7)); // a hit of 1
    frameOf(k);
    ASSERT_EQ(k.active(), NME_GOAL_KOR_DAMAGE);
    // Runs the reaction out, for at most 120 frames, which is 2 s.
    for (int i = 0; i < 120 && k.active() == NME_GOAL_KOR_DAMAGE; i++)
        frameOf(k);
    EXPECT_EQ(k.stageIndex, 2);
    EXPECT_EQ(k.health, 15);
    // The reaction's exit made the evade due: Battle leaps at once.
    until(k, NME_GOAL_KOR_EVADE, 3 * kDt);
    EXPECT_EQ(k.active(), NME_GOAL_KOR_EVADE);
}

TEST_F(zNMEKorvishTest, ABeatenPlayerIsTauntedWithVictoryUntilHeRecovers) {
    boss k(NPC_TYPE_KORVISH);
    evadeGroup g({{-10, 0, 0}});
    ready(k);
    k.evadeGroup = &g.group;
    movePlayer({0, 0, 40});
    run(k, 3.0f);
    // Waits for Battle itself to be on top, so that an attack in progress is over first.
    until(k, NME_GOAL_KOR_BATTLE, 2.0f);
    ASSERT_EQ(k.active(), NME_GOAL_KOR_BATTLE);
    // A player with no health left is seen within two frames.
    globals.player.tamblorData.Health = 0;
    run(k, 2 * kDt);
    EXPECT_EQ(k.active(), NME_GOAL_KOR_TAUNT);
    EXPECT_EQ(k.psyche->staktop, 0) << "set, not pushed";
    EXPECT_EQ(nameOf(k.playing()).rfind("Victory", 0), 0u) << nameOf(k.playing());
    globals.player.tamblorData.Health = 3;
    run(k, 2 * kDt);
    // Once the player's health is back, the taunt gives way within two frames.
    EXPECT_NE(k.active(), NME_GOAL_KOR_TAUNT);
}

// ---- the bat ---------------------------------------------------------------------------------

TEST_F(zNMEKorvishTest, TheBatCopiesTheBossAndHidesWhileHeIsDead) {
    boss k(NPC_TYPE_KORVISH);
    batRig b(NPC_TYPE_VQBAT);
    evadeGroup g({{-10, 0, 0}});
    ready(k);
    b.Setup();
    b.Reset();
    k.bat = &b;
    b.boss = &k;
    k.evadeGroup = &g.group;
    // The bat neither collides nor moves under physics on its own; all five flag sets OR to 0.
    EXPECT_EQ(b.ColChkFlags() | b.ColPenFlags() | b.ColChkByFlags() | b.ColPenByFlags() |
                  b.PhysicsFlags(),
              0);
    EXPECT_EQ(b.active(), NME_GOAL_VQBAT_IDLE);
    movePlayer({0, 0, 40});
    frameOf(k, kDt, &b);
    frameOf(k, kDt, &b);
    frameOf(k, kDt, &b);
    ASSERT_EQ(k.active(), NME_GOAL_KOR_EVADE);
    EXPECT_EQ(b.playing(), H("LeapPrep")) << "started in the same frame";
    run(k, 0.5f, &b);
    EXPECT_FLOAT_EQ(b.anim.single.Time, k.anim.single.Time);
    // A bitwise match: the bat's matrix is copied, not recomputed.
    EXPECT_EQ(std::memcmp(&b.mats[0], &k.mats[0], sizeof(xMat4x3)), 0);

    // Die is called directly, with no damage mail; the bat follows on the next frame.
    k.Die();
    frameOf(k, kDt, &b);
    EXPECT_EQ(k.active(), NME_GOAL_KOR_DEAD);
    EXPECT_EQ(b.active(), NME_GOAL_VQBAT_DEAD);
    EXPECT_FALSE(xEntIsVisible(&b.ent));
    // The camera leaves with the defeat.
    run(k, 3 * kDt, &b);
    EXPECT_EQ(cruise_bubble::Cam_Launch, nullptr);
    for (int32_t i = 0; i < camGroup.count; i++)
        EXPECT_NE(camGroup.cams[i], &k.bossCam);

    // Both must be reset. One frame later the bat is idle and shown again, and the fight is back
    // at stage A.
    k.Reset();
    b.Reset();
    frameOf(k, kDt, &b);
    EXPECT_EQ(b.active(), NME_GOAL_VQBAT_IDLE);
    EXPECT_TRUE(xEntIsVisible(&b.ent));
    EXPECT_TRUE(xEntIsVisible(&k.ent));
    EXPECT_EQ(k.stageIndex, 2);
}

// ---- what he reads from data -----------------------------------------------------------------

TEST_F(zNMEKorvishTest, RecordWordsAreReadOnlyWithinTheRecord) {
    struct row {
        uint32_t fixed;
        uint8_t links;
        uint32_t follow, group;
    };
    // Each word is 4 bytes: the word at offset 96 needs 100 bytes and the word at 100 needs 104.
    // So 103 bytes yield only the first, 99 yield neither, and at 104 bytes a single link makes
    // both read 0.
    const row rows[] = {{104, 0, 0xAABBCCDD, 0x11223344},
                        {103, 0, 0xAABBCCDD, 0},
                        {99, 0, 0, 0},
                        {0, 0, 0, 0},
                        {104, 1, 0, 0}};
    for (const row& r : rows) {
        boss k(NPC_TYPE_KORVISH);
        k.giveRecord(r.fixed, 0xAABBCCDD, 0x11223344);
        k.ent.base.linkCount = r.links;
        EXPECT_EQ(k.RecordWord(96), r.follow) << r.fixed << " bytes, " << int(r.links) << " links";
        EXPECT_EQ(k.RecordWord(100), r.group) << r.fixed << " bytes, " << int(r.links) << " links";
    }
    boss k(NPC_TYPE_KORVISH);
    // A null record reads 0 whatever size it claims.
    k.dynAsset = nullptr;
    k.dynAssetSize = 500;
    EXPECT_EQ(k.RecordWord(100), 0u);
}

TEST_F(zNMEKorvishTest, TheBatAndTheBossAreTakenByNameOnlyWhenOfTheirKinds) {
    struct row {
        const char* what;
        int32_t bossType, batType;
        bool batTaken, bossTaken;
    };
    const row rows[] = {
        {"both of their kinds", NPC_TYPE_KORVISH, NPC_TYPE_VQBAT, true, true},
        {"\"VQ_NPC_01\" a turret", NPC_TYPE_KORVISH, 57, false, true},
        {"\"KORVISH_ENEMY_01\" of the second fight", 97, NPC_TYPE_VQBAT, false, false},
    };
    zNPCMgr_PowerOn();
    zNPCMgr_Startup();
    // The manager is brought up only once for all rows and shut down after the last one.
    zNPCMgr_scenePrepare(2);
    st_XORDEREDARRAY& list = zNPCMgrSelf()->npclist;
    for (const row& r : rows) {
        boss k(r.bossType);
        batRig b(r.batType);
        k.ent.base.id = H("KORVISH_ENEMY_01");
        b.ent.base.id = H("VQ_NPC_01");
        // Emptied per row, so each row's lookup sees only this pair.
        list.cnt = 0;
        XOrdAppend(&list, static_cast<zNPC::base*>(&k));
        XOrdAppend(&list, static_cast<zNPC::base*>(&b));
        // The list is sorted after appending and before either Setup searches it by ID.
        zNPCMgr_SortList();
        k.Setup();
        b.Setup();
        // The bat is taken only when both types match. The boss is taken by the bat even when the
        // bat is of another type, but not when the boss is of another type.
        EXPECT_EQ(k.bat, r.batTaken ? static_cast<zNMEVQBat*>(&b) : nullptr) << r.what;
        EXPECT_EQ(b.boss, r.bossTaken ? static_cast<zNMEKorvish*>(&k) : nullptr) << r.what;
        list.cnt = 0;
    }
    XOrdDone(&list, 0);
    zNPCMgr_Shutdown();
}

TEST_F(zNMEKorvishTest, TheAnimationTableHasThirtyStatesLoopingOrOnce) {
    xAnimTable* t = CreateKorvishAndVQBatAnimTable(nullptr, "zNMEKorvish");
    ASSERT_NE(t, nullptr);
    int32_t n = 0;
    // Index 0 is skipped. Since each later index adds 1 to n and a missing state aborts the test,
    // n being 30 means KOR_ANIM_COUNT is 31.
    for (int32_t i = 1; i < KOR_ANIM_COUNT; i++) {
        const xAnimState* s = xAnimTableGetStateID(t, H(g_strz_kornanim[i]));
        ASSERT_NE(s, nullptr) << g_strz_kornanim[i];
        const std::string name = g_strz_kornanim[i];
        const bool once = name.rfind("Damage", 0) == 0 || name.rfind("Defeat", 0) == 0 ||
                          name.rfind("Attack", 0) == 0 || name.rfind("LeapPrep", 0) == 0 ||
                          name.rfind("LeapDone", 0) == 0;
        // The test expects bit 0x10 set on every looping state and clear on the states that play
        // once, which are those whose names begin Damage, Defeat, Attack, LeapPrep or LeapDone.
        EXPECT_EQ(s->Flags & 0x10u, once ? 0u : 0x10u) << name;
        n++;
    }
    EXPECT_EQ(n, 30);
    // A name that is not in the table yields no state.
    EXPECT_EQ(xAnimTableGetStateID(t, H("Unknown")), nullptr);
}

} // namespace
