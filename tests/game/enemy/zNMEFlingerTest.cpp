// The flinger: its vision codes by en_defcon, the battle checks that run only at a stop, the
// throw's timing, launch point and retries on a full pool, damage by kind, the recoveries
// that hold the path's no-pause flag, the speeds, the antenna by type, and models short of
// the bones it names.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/collision/xBound.h"
#include "core/math/xMath3.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMEFlinger.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMEZapper.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/zGlobals.h"
#include "goalRecorder.h"
#include "hazardFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace flingertest {
namespace {

// One frame at 60 frames a second; the brain tests count frames and turn them back into seconds
// with this, so 240 frames is 4.0 s.
constexpr float kDt = 1.0f / 60.0f;

// A flinger facing +z at the origin with `bones` bone matrices and one animation slot whose
// state, time and duration the test sets.
struct flinger : zNMEFlinger {
    xEntAsset asset{};
    xModelInstance model{};
    std::vector<xMat4x3> mats;
    xAnimFile animFile{};
    xAnimState animState{};
    xAnimSingle animSingle{};
    xAnimPlay animPlay{};
    // mats holds bones + 1 matrices but BoneCount is bones; world() hands out mats[0], so a model
    // built with 6 bones has indices 0 to 6 and nothing at 7 or 8.
    explicit flinger(int32_t type = 73, int32_t bones = 20) : mats(static_cast<size_t>(bones) + 1) {
        typeId = type;
        // Every matrix starts as the identity, so a bone a test leaves alone sits at the origin of
        // its frame and adds no offset.
        for (xMat4x3& m : mats)
            m = g_I3;
        model.Mat = mats.data();
        model.BoneCount = static_cast<uint8_t>(bones);
        // A zero duration until anim() is called; the single animation slot is wired state to
        // single to play, and the model reads it through model.Anim.
        animFile.Duration = 0.0f;
        animState.Data = &animFile;
        animState.ID = xStrHash("Idle");
        animSingle.State = &animState;
        animPlay.NumSingle = 1;
        animPlay.Single = &animSingle;
        model.Anim = &animPlay;
        ent.model = &model;
        ent.asset = &asset;
        ent.base.kind = &zNMECommonKind;
        ent.base.baseType = 43;
        ent.base.baseFlags |= 1;
        ent.base.id = 0x7300;
        ent.base.eventFunc = NME_entwrap_event;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 1.0f;
        navnet.owner = this;
        navData = &navnet; // as the common init keeps it
        detectMode = 1;
        fightMode = 1;
        soundTable = type - 46;
        // typeId is set first because the config differs by variant, as ConfigurationByVariant
        // checks; cfgFling is what later tests read for hit points, blob type, throw interval and
        // battle speed.
        CreateConfig(nullptr);
    }
    // ent.model points at this object's own member, so it is cleared once SelfDestroy has run.
    ~flinger() override {
        SelfDestroy();
        ent.model = nullptr;
    }
    // Sets the playing state by name hash, its playhead and its length; the throw tests move the
    // playhead by hand to cross the launch moment and the end.
    void anim(const char* name, float time, float duration) {
        animState.ID = xStrHash(name);
        animSingle.Time = time;
        animFile.Duration = duration;
    }
    xMat4x3& world() { return mats[0]; }
};

// Points with their waits; pts[i] leads to pts[i + 1].
struct path {
    std::vector<xMovePointAsset> assets;
    std::vector<zMovePoint> pts;
    std::vector<xMovePoint*> links;
    // All three vectors are sized once here and never grow, so the asset, link and node pointers
    // taken into them stay valid for the path's life.
    explicit path(const std::vector<std::pair<xVec3, float>>& at)
        : assets(at.size()), pts(at.size()), links(at.size()) {
        for (size_t i = 0; i < at.size(); i++) {
            assets[i] = {};
            assets[i].weight = 1;
            assets[i].on = 1;
            // The wait is written to both the asset and the point so either one a reader uses
            // gives the same stop length.
            assets[i].delay = at[i].second;
            zMovePoint& p = pts[i];
            p = {};
            p.base.id = 0x500 + uint32_t(i);
            p.asset = &assets[i];
            p.pos = at[i].first;
            p.on = 1;
            p.delay = at[i].second;
            // The last point gets no outgoing node, so the route ends there unless a test links it
            // back, as APathWithoutStopsNeverThrows does.
            if (i + 1 < at.size()) {
                links[i] = &pts[i + 1];
                p.nodes = &links[i];
                p.numNodes = 1;
                p.nodeWeightSum = 1;
            }
        }
    }
};

struct playerRig {
    xEnt ent{};
    xModelInstance model{};
    xMat4x3 mat = g_I3;
    xEntFrame frame{};
    playerRig() {
        model.Mat = &mat;
        ent.model = &model;
        ent.frame = &frame;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.r = 0.5f;
    }
    void at(const xVec3& p) {
        mat.pos = p;
        // The bound sphere rides one unit above the feet position; vision rows move only this
        // through at().
        ent.bound.sph.center = p + xVec3{0, 1, 0};
    }
};

// Writes the shared globals.player, which every fixture saves in SetUp and restores in TearDown;
// health 5 of 5 and zeroed timers give each test the same starting player.
void usePlayer(playerRig& p, const xVec3& at) {
    p.at(at);
    zPlayerGlobals& g = globals.player;
    g.ent = &p.ent;
    g.currentCharData = &g.tamblorData;
    g.tamblorData.Health = 5;
    g.tamblorData.MaxHealth = 5;
    g.damageTimer = 0.0f;
    g.predictSpeed = 0.0f;
    g.predictTurnRate = 0.0f;
    gCurrentPlayer = 0;
}

class FlingerTest : public ::testing::Test {
  protected:
    // Memory base, behaviour manager and goal registration must come before any flinger's
    // SelfSetup, and TearDown undoes them in reverse order.
    void SetUp() override {
        xMemPushBase();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        saved = globals.player;
        // flg_wonder is static and forces code 8 (see the end of VisionCodesByDefcon), so each
        // test starts with it cleared.
        NME::GlobalData::flg_wonder = 0;
        // At z = 60 the player is further than the 41 the vision table treats as lost.
        usePlayer(player, {0, 0, 60});
    }
    void TearDown() override {
        globals.player = saved;
        gCurrentPlayer = 0;
        xBehaveMgr_Shutdown();
        xMemPopBase(-1);
    }
    zPlayerGlobals saved{};
    playerRig player;
};

// ---- Vision -----------------------------------------------------------------------------------

TEST_F(FlingerTest, VisionCodesByDefcon) {
    flinger f;
    struct row {
        xVec3 at;
        int32_t detect, fight;
        uint32_t c0, c1, c2;
    };
    // s and t are the sideways parts for facing dots 0.91 and 0.89, so a point at distance 10 such
    // as (10t, 0, 8.9) lies just outside the facing cone while (10s, 0, 9.1) lies just inside.
    const float s = std::sqrt(1.0f - 0.91f * 0.91f), t = std::sqrt(1.0f - 0.89f * 0.89f);
    // c0, c1 and c2 are the codes VisionTarget gives for en_defcon 0, 1 and 2; detect and fight
    // are the modes set on the flinger for that row.
    const row rows[] = {
        {{0, 0, 10}, 1, 1, 4, 0, 0},              // in reach, faced
        {{10 * s, 0, 10 * 0.91f}, 1, 1, 4, 0, 0}, // facing dot 0.91
        {{10 * t, 0, 10 * 0.89f}, 1, 1, 4, 1, 1}, // dot 0.89: not faced
        {{0, 5, 19.9f}, 1, 1, 4, 0, 0},           // height does not count
        {{0, 0, 22}, 1, 1, 4, 5, 3},              // 20 to 25: only en_defcon 2 throws
        {{22, 0, 0}, 1, 1, 4, 5, 1},              // ... and only when faced
        {{0, 0, 30}, 1, 1, 4, 5, 5},              // beyond the throw range
        {{0, 0, 36}, 1, 1, 8, 5, 5},              // beyond the notice range
        {{0, 0, 41}, 1, 1, 8, 8, 8},              // lost
        {{0, 0, 41}, 2, 1, 4, 5, 5},              // detect always: not lost
        {{0, 0, 30}, 1, 2, 4, 0, 0},              // fight always: in reach anywhere
        {{0, 0, 10}, 0, 1, 8, 8, 8},              // detect never
    };
    for (const row& r : rows) {
        player.at(r.at);
        f.detectMode = r.detect;
        f.fightMode = r.fight;
        SCOPED_TRACE(testing::Message()
                     << r.at.x << "," << r.at.z << " d" << r.detect << " f" << r.fight);
        EXPECT_EQ(f.VisionTarget(&player.ent, 0, 0), r.c0);
        EXPECT_EQ(f.VisionTarget(&player.ent, 1, 0), r.c1);
        EXPECT_EQ(f.VisionTarget(&player.ent, 2, 0), r.c2);
        // en_defcon 3 gives 8 in every row.
        EXPECT_EQ(f.VisionTarget(&player.ent, 3, 0), 8u);
    }
    f.detectMode = 1;
    f.fightMode = 1;
    player.at({0, 0, 10});
    // With flg_wonder set, a faced player at 10 gives 8 at en_defcon 1; it is cleared again since
    // the flag is shared by all enemies.
    NME::GlobalData::flg_wonder = 1;
    EXPECT_EQ(f.VisionTarget(&player.ent, 1, 0), 8u);
    NME::GlobalData::flg_wonder = 0;
}

TEST_F(FlingerTest, ConfigurationByVariant) {
    struct row {
        int32_t type, hp, haz;
        float every, speed;
    };
    // Type 66 expects exactly the values of 73, the last row checking a type outside 73 to 75.
    for (const row& r : {row{73, 3, 16, 4.0f, 7.0f}, row{74, 4, 17, 3.0f, 8.0f},
                         row{75, 6, 18, 2.0f, 9.0f}, row{66, 3, 16, 4.0f, 7.0f}}) {
        flinger f(r.type);
        ASSERT_NE(f.cfgFling, nullptr);
        EXPECT_EQ(f.cfgFling->hitPoints, r.hp);
        EXPECT_EQ(f.cfgFling->haz_blob, r.haz);
        EXPECT_FLOAT_EQ(f.cfgFling->tym_throw, r.every);
        EXPECT_FLOAT_EQ(f.cfgFling->spd_battle, r.speed);
    }
}

// ---- The brain ---------------------------------------------------------------------------------

class FlingerBrain : public FlingerTest {
  protected:
    // The route is built before the flinger because the nav pointers point into it; all four sit
    // on the first point, and one step enters the forced normal goal.
    void make(int32_t type, const std::vector<std::pair<xVec3, float>>& pts) {
        route = std::make_unique<path>(pts);
        f = std::make_unique<flinger>(type);
        f->world().pos = route->pts[0].pos;
        f->navnet.last = f->navnet.current = f->navnet.next = f->navnet.afterNext = &route->pts[0];
        f->SelfSetup();
        ASSERT_NE(f->psyche, nullptr);
        ASSERT_NE(f->psyMove, nullptr);
        // Hit points come from the variant's config, so type 73 starts at 3, the base the damage
        // table counts down from.
        f->hitPoints = f->cfgFling->hitPoints;
        f->flg_vuln = f->DfltVulnFlags();
        f->psyche->GoalSet(NME_GOAL_FLING_NORMAL, 1);
        step(1);
    }
    // The flinger goes first since it holds pointers into the route, and both go before the base
    // TearDown shuts down the behaviour manager and pops memory.
    void TearDown() override {
        f.reset();
        route.reset();
        FlingerTest::TearDown();
    }
    void step(int frames) {
        for (int i = 0; i < frames; i++)
            f->Process(kDt);
    }
    int32_t active() const { return f->psyche->GIDOfActive(); }
    // Holds the move goal at a stop.
    void pause() {
        zNMEGoalSentry* m = f->MoveGoal();
        // Five seconds and the pausing flag; tests call this every frame so the stop never runs
        // out.
        m->tmr_pause = 5.0f;
        m->flg_sentry |= NME_SENTRY_PAUSING;
    }
    NMEMsg damage(int32_t kind, int32_t amount) {
        // A self-addressed damage mail; tests fill in kind and amount and hand it to
        // TypeHandleMail or a single goal.
        NMEMsg mail = f->selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
        mail.data.damage.kind = kind;
        mail.data.damage.amount = amount;
        return mail;
    }
    std::unique_ptr<path> route;
    std::unique_ptr<flinger> f;
};

TEST_F(FlingerBrain, NoticedWithin35AndBattleOnlyWithin20) {
    make(73, {{{0, 0, 0}, 0.0f}});
    // At 36 the player is past the notice range (code 8 at en_defcon 0 in the vision table), so
    // the flinger keeps its normal goal and move goal.
    player.at({0, 0, 36});
    step(5);
    EXPECT_EQ(active(), NME_GOAL_FLING_NORMAL);
    EXPECT_EQ(f->psyMove->GIDOfActive(), NME_GOAL_FLING_MOVE);
    {
        // The recorder is scoped so it sees only the frames after the player steps to 34.
        qv27test::goalRecorder seen(f->psyche);
        player.at({0, 0, 34});
        step(3);
        EXPECT_TRUE(seen.Entered(NME_GOAL_NOTICE));
    }
    f->psyche->GoalSet(NME_GOAL_FLING_AWARE, 1);
    player.at({0, 0, 22}); // faced within the throw range: aware does not fight
    step(10);
    EXPECT_EQ(active(), NME_GOAL_FLING_AWARE);
    player.at({0, 0, 19});
    step(2);
    EXPECT_EQ(active(), NME_GOAL_FLING_BATTLE);
    // 45 is past the lost range, but battle keeps running until a stop lets its checks happen.
    player.at({0, 0, 45});
    step(2);
    EXPECT_EQ(active(), NME_GOAL_FLING_BATTLE); // not at a stop: no checks
    pause();
    step(2);
    EXPECT_EQ(active(), NME_GOAL_FLING_NORMAL);
}

TEST_F(FlingerBrain, AttacksOnlyAtAStopEveryIntervalByVariant) {
    for (const auto& [type, every] :
         {std::pair{73, 4.0f}, std::pair{74, 3.0f}, std::pair{75, 2.0f}}) {
        SCOPED_TRACE(type);
        make(type, {{{0, 0, 0}, 0.0f}});
        // Between 20 and 25 and faced gives code 3 at en_defcon 2, the only case that throws from
        // that range.
        player.at({0, 0, 22}); // faced, between 20 and 25: code 3
        f->psyche->GoalSet(NME_GOAL_FLING_BATTLE, 1);
        std::vector<int> attacks;
        qv27test::goalRecorder seen(f->psyche);
        seen.afterEntered = [&](int32_t gid) {
            if (gid == NME_GOAL_FLING_ATTACK)
                attacks.push_back(0);
        };
        step(60); // walking: never
        EXPECT_TRUE(attacks.empty());
        std::vector<int> frames;
        // Nine seconds held at a stop, pausing before each frame; the frame index of each entry
        // into the attack goal is kept.
        for (int i = 0; i < 60 * 9; i++) {
            pause();
            const size_t n = attacks.size();
            step(1);
            if (attacks.size() != n)
                frames.push_back(i);
            // The throw stops the move brain; back in battle it walks again.
            if (active() == NME_GOAL_FLING_ATTACK) {
                EXPECT_EQ(f->psyMove->GIDOfActive(), NME_GOAL_NOMANLAND);
            }
        }
        ASSERT_GE(frames.size(), 2u);
        for (size_t k = 1; k < frames.size(); k++)
            EXPECT_NEAR((frames[k] - frames[k - 1]) * kDt, every, 2.5f * kDt);
        // The fight level off: no throw.
        f->fightMode = 0;
        attacks.clear();
        for (int i = 0; i < 60 * 5; i++) {
            pause();
            step(1);
        }
        EXPECT_TRUE(attacks.empty());
    }
}

TEST_F(FlingerBrain, APathWithoutStopsNeverThrows) {
    make(73, {{{0, 0, 0}, 0.0f}, {{0, 0, 4}, 0.0f}, {{4, 0, 4}, 0.0f}, {{4, 0, 0}, 0.0f}});
    // Closes the square back to the first point; with every wait at 0 the flinger never stops, so
    // battle is entered but the throw never fires.
    route->links[3] = &route->pts[0];
    route->pts[3].nodes = &route->links[3];
    route->pts[3].numNodes = 1;
    route->pts[3].nodeWeightSum = 1;
    player.at({0, 0, 10});
    qv27test::goalRecorder seen(f->psyche);
    step(60 * 10);
    EXPECT_TRUE(seen.Entered(NME_GOAL_FLING_BATTLE));
    EXPECT_FALSE(seen.Entered(NME_GOAL_FLING_ATTACK));
    EXPECT_EQ(f->cnt_throws, 0);
}

TEST_F(FlingerBrain, DamageByKind) {
    struct row {
        int32_t kind, amount;
        int32_t goal;
        // Type 73 starts at 3, so kind 1 with amount 1 leaves 2 and kind 2 with amount 5 reaches
        // 0; kinds 3 and 6 take no hit points.
        int32_t hp; // after, from 3
    };
    for (const row& r :
         {row{3, 1, NME_GOAL_FLING_BOING, 3}, row{6, 1, NME_GOAL_AFTERLIFE, 3},
          row{1, 1, NME_GOAL_FLING_FLEE, 2}, row{2, 5, NME_GOAL_WOUND, 0},
          row{7, 1, NME_GOAL_FLING_NORMAL, 3}, row{12, 1, NME_GOAL_FLING_NORMAL, 3}}) {
        SCOPED_TRACE(r.kind);
        make(73, {{{0, 0, 0}, 0.0f}});
        NMEMsg mail = damage(r.kind, r.amount);
        qv27test::goalRecorder seen(f->psyche);
        EXPECT_EQ(f->TypeHandleMail(&mail), 1);
        step(1);
        EXPECT_EQ(f->hitPoints, r.hp);
        // Kinds 7 and 12 are handled yet leave the normal goal active, so there is no entry to
        // look for.
        if (r.goal == NME_GOAL_FLING_NORMAL)
            EXPECT_EQ(active(), NME_GOAL_FLING_NORMAL);
        else
            EXPECT_TRUE(seen.Entered(r.goal));
    }
    make(73, {{{0, 0, 0}, 0.0f}});
    // On a fresh flinger, kinds 0, 21 and 25 are not handled and return 0.
    for (int32_t kind : {0, 21, 25}) {
        NMEMsg mail = damage(kind, 1);
        EXPECT_EQ(f->TypeHandleMail(&mail), 0) << kind;
    }
}

TEST_F(FlingerBrain, AHitDuringTheRecoveriesFirstAnimationIsSwallowed) {
    make(73, {{{0, 0, 0}, 0.0f}});
    for (const auto& [gid, start] : {std::pair{NME_GOAL_FLING_FLEE, "Damage"},
                                     std::pair{NME_GOAL_FLING_BOING, "Deflect_Prep"}}) {
        // Each recovery goal is reached directly; a hit returns 1 while its first animation
        // ("Damage" or "Deflect_Prep") plays and 0 once "Flee" plays.
        auto* g = dynamic_cast<zNMEGoalCommon*>(f->psyche->FindGoal(gid));
        ASSERT_NE(g, nullptr);
        NMEMsg mail = damage(1, 1);
        f->anim(start, 0.1f, 1.0f);
        EXPECT_EQ(g->GoalHandleMail(&mail), 1) << start;
        f->anim("Flee", 0.1f, 1.0f);
        EXPECT_EQ(g->GoalHandleMail(&mail), 0) << start;
    }
}

TEST_F(FlingerBrain, FleeRunsOnAtLeastHalfASecondThenFightsAtTheNextStop) {
    // A stop half a unit ahead (passed within the half second), the next 11.5 further on.
    make(73, {{{0, 0, 0}, 2.0f}, {{0, 0, 0.5f}, 2.0f}, {{0, 0, 12}, 2.0f}, {{0, 0, 30}, 2.0f}});
    player.at({0, 0, -10});
    NMEMsg mail = damage(1, 1);
    f->TypeHandleMail(&mail);
    step(1);
    ASSERT_EQ(active(), NME_GOAL_FLING_FLEE);
    zNMEGoalSentry* m = f->MoveGoal();
    // The no-pause flag is already set on the first frame of the flee.
    EXPECT_NE(m->flg_behave & NME_SENTRY_NOPAUSE, 0);
    float top = 0.0f;
    int frames = 1;
    // Capped at 600 frames (10 s) so a flee that never ends fails the checks below instead of
    // hanging.
    while (active() == NME_GOAL_FLING_FLEE && frames < 600) {
        step(1);
        frames++;
        top = std::max(top, f->spd_move);
        // Inside the first half second the flag must hold, which is why the stop at 0.5 is passed
        // without pausing.
        if (frames * kDt < 0.5f) {
            EXPECT_NE(m->flg_behave & NME_SENTRY_NOPAUSE, 0);
        }
    }
    EXPECT_EQ(active(), NME_GOAL_FLING_BATTLE);
    EXPECT_GT(f->world().pos.z, 0.5f + 0.1f); // passed the first stop
    // It stops exactly on the point at 12, the flag is cleared, and battle takes over.
    EXPECT_NEAR(f->world().pos.z, 12.0f, 1e-3f);
    EXPECT_EQ(m->flg_behave & NME_SENTRY_NOPAUSE, 0);
    // The fastest speed seen is 1.5 times 7, the battle speed of type 73, which is 10.5.
    EXPECT_NEAR(top, 1.5f * 7.0f, 1e-4f);
}

TEST_F(FlingerBrain, BattleWalksAtTheBattleSpeed) {
    make(75, {{{0, 0, 0}, 0.0f}, {{0, 0, 100}, 0.0f}});
    player.at({0, 0, 10});
    f->psyche->GoalSet(NME_GOAL_FLING_BATTLE, 1);
    step(120);
    EXPECT_EQ(active(), NME_GOAL_FLING_BATTLE);
    // Two seconds of battle on a long straight leg give type 75's battle speed of 9.
    EXPECT_FLOAT_EQ(f->spd_move, 9.0f);
}

TEST_F(FlingerTest, OnlyTheSecondVariantHasNoAntenna) {
    for (int32_t type : {73, 74, 75}) {
        flinger f(type);
        f.Setup();
        int n = 0;
        // Counts the antennas whose owner is this flinger; types 73 and 75 expect one, 74 none.
        for (const xAntenna& a : sAntennaList)
            n += a.owner == &f.ent ? 1 : 0;
        EXPECT_EQ(n, type == 74 ? 0 : 1) << type;
        // Removed each round so the next variant's count starts from an empty list.
        xAntennaRemove(&f.ent, -1, -1);
    }
    flinger shortModel(73, 6); // bones 7 and 8 missing: refused
    shortModel.Setup();
    for (const xAntenna& a : sAntennaList)
        EXPECT_NE(a.owner, &shortModel.ent);
}

// ---- The throw ----------------------------------------------------------------------------------

class FlingerThrow : public haztest::fixture {
  protected:
    void SetUp() override {
        haztest::fixture::SetUp();
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        saved = globals.player;
        usePlayer(player, {0, 0, 10});
        // Handlers for hazard types 17 and 18, the haz_blob values of variants 74 and 75, all
        // using the fixture's ball model.
        for (int32_t t : {17, 18}) {
            blobs[t - 17].type = t;
            blobs[t - 17].model = ball->atomic;
            GlobalData::haztypeHandlers[t] = &blobs[t - 17];
        }
    }
    void TearDown() override {
        globals.player = saved;
        xBehaveMgr_Shutdown();
        haztest::fixture::TearDown();
    }
    // Scans the whole pool for slots flagged in use; the throw tests count blobs through this.
    std::vector<zNMEHazard*> live() const {
        std::vector<zNMEHazard*> r;
        for (int32_t s = 0; s < HAZ_POOL_SIZE; s++)
            if ((GlobalData::hazards[s].flags & HAZ_FLAG_INUSE) != 0)
                r.push_back(&GlobalData::hazards[s]);
        return r;
    }
    zPlayerGlobals saved{};
    playerRig player;
    haztest::testKind blobs[2];
};

TEST_F(FlingerThrow, OneBlobOfTheVariantsTypeOnceTheAnimationPasses1_15s) {
    for (int32_t type : {73, 74, 75}) {
        SCOPED_TRACE(type);
        // Cleared every round so blobs from the last variant do not count.
        HAZ_Reset();
        flinger f(type);
        f.SelfSetup();
        f.world().pos = {0, 3, 0};
        // World 3 up and the launch bone 2 up: 3 + 2 - 0.2 gives the expected 4.8, and the 0.05
        // offset gives z.
        f.mats[FLING_LAUNCH_BONE].pos = {0, 2, 0};
        auto* attack =
            dynamic_cast<zNMEGoalFlingAttack*>(f.psyche->FindGoal(NME_GOAL_FLING_ATTACK));
        ASSERT_NE(attack, nullptr);
        // One shot primed by hand, so exactly one blob may leave however many frames pass.
        attack->cnt_shots = 1;
        en_trantype kind = GOAL_TRAN_NONE;
        // At 1.1 s the launch moment has not come and nothing is out; 1.16 is the first frame past
        // 1.15.
        f.anim("Attack", 1.1f, 2.0f);
        attack->Process(&kind, kDt, nullptr);
        EXPECT_TRUE(live().empty());
        for (float t : {1.16f, 1.2f, 1.5f}) {
            f.anim("Attack", t, 2.0f);
            kind = GOAL_TRAN_NONE;
            attack->Process(&kind, kDt, nullptr);
            EXPECT_EQ(kind, GOAL_TRAN_NONE);
        }
        const auto blobsOut = live();
        ASSERT_EQ(blobsOut.size(), 1u);
        const zNMEHazard* h = blobsOut[0];
        // The blob type follows the variant: 16, 17 or 18 for 73, 74 or 75.
        EXPECT_EQ(h->type, 16 + (type - 73));
        EXPECT_EQ(h->owner, &f.ent.base);
        // Bone 12 two up, the offset (0, -0.2, 0.05) in its frame, then the robot's.
        EXPECT_NEAR(h->pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(h->pos.y, 4.8f, 1e-5f);
        EXPECT_NEAR(h->pos.z, 0.05f, 1e-5f);
        // Aimed at the player 10 away at 8 units a second.
        const xVec3 T = HAZLobber::TargetGet(h);
        EXPECT_NEAR(T.z, 10.0f, 1e-4f);
        // The flight time is the distance over the speed, 10 / 8 = 1.25 s.
        EXPECT_NEAR(h->life, 10.0f / 8.0f, 1e-4f);
        // The animation's end pops the goal.
        f.anim("Attack", 2.0f - 0.5f * kDt, 2.0f);
        attack->Process(&kind, kDt, nullptr);
        EXPECT_EQ(kind, GOAL_TRAN_POP);
        EXPECT_EQ(f.cnt_throws, 1);
    }
}

TEST_F(FlingerThrow, AFullPoolRetriesEachFrameAndNeverThrowsTwice) {
    flinger f(73);
    f.SelfSetup();
    auto* attack = dynamic_cast<zNMEGoalFlingAttack*>(f.psyche->FindGoal(NME_GOAL_FLING_ATTACK));
    attack->cnt_shots = 1;
    std::vector<zNMEHazard*> held;
    // Takes every free slot so the launch has nowhere to go.
    while (zNMEHazard* h = HAZ_Acquire())
        held.push_back(h);
    en_trantype kind = GOAL_TRAN_NONE;
    for (float t : {1.2f, 1.3f, 1.4f}) {
        f.anim("Attack", t, 2.0f);
        attack->Process(&kind, kDt, nullptr);
    }
    // The shot stays primed and no throw counts while the pool is full, over all three frames.
    EXPECT_EQ(attack->cnt_shots, 1);
    EXPECT_EQ(f.cnt_throws, 0);
    // One slot freed; the next frame past the launch moment throws, and only once.
    held.back()->Discard();
    for (float t : {1.5f, 1.6f, 1.7f}) {
        f.anim("Attack", t, 2.0f);
        attack->Process(&kind, kDt, nullptr);
    }
    EXPECT_EQ(f.cnt_throws, 1);
    EXPECT_EQ(attack->cnt_shots, 0);
}

TEST_F(FlingerThrow, AModelWithoutBone12ThrowsFromItsBoundsCentre) {
    // Only 8 bones, so the launch bone is absent and the blob starts at the bound's centre
    // instead.
    flinger f(73, 8);
    f.world().pos = {2, 0, 0};
    f.BUpdate(&f.world().pos); // 1.25 up, 0.25 ahead
    EXPECT_TRUE(f.ReadyAimFire());
    const auto out = live();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0]->pos.x, 2.0f);
    // The centre from BUpdate: x from the world position 2, y 1.25 and z 0.25 as noted there.
    EXPECT_FLOAT_EQ(out[0]->pos.y, 1.25f);
    EXPECT_FLOAT_EQ(out[0]->pos.z, 0.25f);
}

} // namespace
} // namespace flingertest
