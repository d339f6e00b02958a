// The enemy spawner: its limit and end events, landing zones, the opening burst, waves and
// ambush waves, notes, the depot of 16, the clean-up of the children, and what it takes
// from the owner's group.
#include "game/enemy/zNMESpawner.h"

#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/enemy/zNMECommon.h"
#include "game/entity/zMovePoint.h"
#include "game/zGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

xEntAsset enemyAsset(uint32_t id) {
    xEntAsset a{};
    a.base.id = id;
    a.base.baseType = 43;
    a.flags = 0x01;
    for (int i = 0; i < 3; i++)
        a.scale[i] = 1.0f;
    a.redMult = a.greenMult = a.blueMult = a.seeThru = 1.0f;
    return a;
}

// Damage calls as the clean-up makes them, in order.
struct hit {
    const zNMECommon* who;
    int32_t kind;
    int32_t amount;
};
std::vector<hit> gHits;
// The owner's events, in order.
std::vector<uint32_t> gEvents;

int32_t recordEvent(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    gEvents.push_back(event);
    return 1;
}

// An enemy standing on its own matrix, filed as the scene's enemies are.
struct testEnemy : zNMECommon {
    xEntAsset asset;
    xModelInstance model{};
    xMat4x3 mat{};
    zNMESpawner* diesInto = nullptr; // tells its spawner it died when damaged
    testEnemy(uint32_t id, int32_t type, xVec3 at) : asset(enemyAsset(id)) {
        typeId = type;
        Init(&asset);
        ent.base.kind = &zNMECommonKind;
        ent.asset = &asset;
        Reset();
        xBaseEnable(&ent.base);
        mat.right = {1, 0, 0};
        mat.up = {0, 1, 0};
        mat.at = {0, 0, 1};
        mat.pos = at;
        model.Mat = &mat;
        ent.model = &model;
        ent.collCheckMask = XENT_COLLTYPE_NPC;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        xBoundMakeSphere(ent.bound, at, 0.5f);
    }
    ~testEnemy() override {
        xGridRemove(&ent.gridBound);
        ent.model = nullptr;
    }
    void Damage(int32_t kind, const xBase*, const xVec3*, int32_t amount, int32_t) override {
        gHits.push_back({this, kind, amount});
        if (diesInto != nullptr) {
            diesInto->Notify(SM_NOTE_NPCDIED, this);
            diesInto->Notify(SM_NOTE_NPCREADY, this);
        }
    }
};

class zNMESpawnerTest : public ::testing::Test {
  protected:
    zMODSpawner depot;
    zNMESpawner* sp = nullptr;
    std::deque<testEnemy> kids;
    std::deque<testEnemy> others;
    std::deque<xMovePointAsset> pointAssets;
    std::deque<zMovePoint> points;
    xEnt* savedPlayer = nullptr;

    void SetUp() override {
        const xBox area = {{-100, -50, -100}, {100, 50, 100}};
        xQuickCullInit(&xqc_def_ctrl, &area);
        xGridInit(&npcs_grid, &area, 8, 8, 3);
        savedPlayer = globals.player.ent;
        globals.player.ent = nullptr;
        gHits.clear();
        gEvents.clear();
        depot.ScenePrepare();
        sp = zMODSpawner_Take();
        ASSERT_NE(sp, nullptr);
    }
    void TearDown() override {
        kids.clear();
        others.clear();
        depot.SceneFinish();
        xGridKill(&npcs_grid);
        globals.player.ent = savedPlayer;
    }

    // The owner takes the spawner as a spawning machine does.
    testEnemy& own(int32_t mode, float interval, int32_t maximum) {
        testEnemy& owner = others.emplace_back(0x900, 90, xVec3{0, 0, -50});
        owner.ent.base.eventFunc = recordEvent;
        sp->owner = &owner;
        sp->mode = mode;
        sp->tym_delay = interval;
        sp->max_spawn = maximum;
        return owner;
    }
    // Children waiting out of play, far from every spawn point.
    void addKids(int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            testEnemy& k = kids.emplace_back(0x100 + uint32_t(i), 60, xVec3{80, 0, 80});
            ASSERT_EQ(sp->AddSpawnNPC(&k), 1);
            sp->Notify(SM_NOTE_NPCREADY, &k);
        }
    }
    zMovePoint& point(xVec3 at, bool add = true) {
        xMovePointAsset& a = pointAssets.emplace_back();
        a = {};
        zMovePoint& p = points.emplace_back();
        p = {};
        p.base.id = 0x500 + uint32_t(points.size());
        p.base.kind = &zMovePointKind;
        p.base.baseType = XMOVEPOINT_BASE_TYPE;
        p.asset = &a;
        p.pos = at;
        p.on = 1;
        if (add) {
            EXPECT_EQ(sp->AddSpawnPoint(&p), 1);
        }
        return p;
    }
    void addPoints(int32_t n) {
        for (int32_t i = 0; i < n; i++)
            point({10.0f * float(i), 0, 0});
    }
    // One frame of the owner: the clean-up while asked for, and unless paused the timer
    // counted down (not below -1) and the mode's update.
    void frame(float dt) {
        if (sp->flg_spawner & SM_FLAG_KILLKIDS)
            sp->ChildCleanup(dt);
        if (sp->flg_spawner & SM_FLAG_PAUSED)
            return;
        sp->tmr_wait = std::max(sp->tmr_wait - dt, -1.0f);
        switch (sp->mode) {
        case SM_MODE_WAVES:
            sp->UpdateWaveMode(dt);
            break;
        case SM_MODE_AMBUSH:
            sp->UpdateAmbushWave(dt);
            break;
        default:
            sp->UpdateContinuous(dt);
            break;
        }
    }
    int32_t count(uint32_t event) const {
        return int32_t(std::count(gEvents.begin(), gEvents.end(), event));
    }
    void die(testEnemy& k) {
        sp->Notify(SM_NOTE_NPCDIED, &k);
        sp->Notify(SM_NOTE_NPCREADY, &k);
    }
};

TEST_F(zNMESpawnerTest, AMaximumOfThreeSpawnsNoFourthAndEndsOnceAfterTheLastChildDies) {
    own(SM_MODE_CONTINUOUS, 0.5f, 3);
    addKids(4);
    addPoints(4);
    for (int i = 0; i < 200; i++)
        frame(0.1f);
    EXPECT_EQ(sp->cnt_spawned, 3);
    EXPECT_EQ(count(SM_EVENT_WAVEBEGIN), 1);
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 3);
    EXPECT_EQ(sp->active.cnt, 3);
    EXPECT_EQ(count(SM_EVENT_MAXEXPIRED), 0);
    EXPECT_EQ(count(SM_EVENT_ALLDONE), 0);

    // Two die: still no end, and no fourth spawn although points and a child are free.
    std::vector<testEnemy*> spawned;
    for (int32_t i = 0; i < sp->active.cnt; i++)
        spawned.push_back(static_cast<testEnemy*>(sp->active.list[i]->npc));
    die(*spawned[0]);
    die(*spawned[1]);
    for (int i = 0; i < 50; i++)
        frame(0.1f);
    EXPECT_EQ(count(SM_EVENT_NPCKILLED), 2);
    EXPECT_EQ(count(SM_EVENT_MAXEXPIRED), 0);
    EXPECT_EQ(sp->cnt_spawned, 3);

    // The last one dies: 309, then 312 and 373, once.
    die(*spawned[2]);
    for (int i = 0; i < 100; i++)
        frame(0.1f);
    EXPECT_EQ(sp->cnt_spawned, 3);
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 3);
    EXPECT_EQ(count(SM_EVENT_WAVECOMPLETE), 1);
    EXPECT_EQ(count(SM_EVENT_MAXEXPIRED), 1);
    EXPECT_EQ(count(SM_EVENT_ALLDONE), 1);
    EXPECT_EQ(count(SM_EVENT_STOPPEDDONE), 0);
    const std::vector<uint32_t> tail(gEvents.end() - 3, gEvents.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{309, 312, 373}));
    EXPECT_EQ(sp->state, SM_STATE_FINISHED);
}

TEST_F(zNMESpawnerTest, ALandingZoneWithThePlayerOrAnEnemyWithinThreeAndAHalfFlatIsNotClear) {
    own(SM_MODE_CONTINUOUS, 1.0f, 0);
    zMovePoint& p = point({20, 0, 20});
    xEnt player{};
    xModelInstance playerModel{};
    xMat4x3 playerMat{};
    playerModel.Mat = &playerMat;
    player.model = &playerModel;
    struct row {
        const char* what;
        bool player;
        xVec3 at;        // relative to the point
        float radius;    // the player's bound
        int32_t type;    // an enemy's type, 0: none
        uint8_t checkBy; // its checked-by collision types
        bool clear;
    };
    const row rows[] = {
        {"nobody", false, {}, 0, 0, 0, true},
        {"player on the point", true, {0, 0, 0}, 0.5f, 0, 0, false},
        {"player's bound touching the zone", true, {3.8f, 0, 0}, 0.5f, 0, 0, false},
        {"player 3.4 away flat, 5 above", true, {3.4f, 5.0f, 0}, 0.1f, 0, 0, false},
        {"player 3.6 away", true, {0, 0, 3.6f}, 0.05f, 0, 0, true},
        {"robot 3.4 away flat", false, {2.4f, 1.0f, 2.4f}, 0, 60, XENT_COLLTYPE_NPC, false},
        {"robot exactly 3.5 away", false, {3.5f, 0, 0}, 0, 60, XENT_COLLTYPE_NPC, false},
        {"robot 3.6 away", false, {-3.6f, 0, 0}, 0, 60, XENT_COLLTYPE_NPC, true},
        {"tiki on the point", false, {0, 0, 0}, 0, 47, XENT_COLLTYPE_NPC, true},
        {"spawning machine on it", false, {0, 0, 0}, 0, 94, XENT_COLLTYPE_NPC, true},
        {"robot not checked by enemies", false, {0, 0, 0}, 0, 60, 0x10, true},
    };
    for (const row& r : rows) {
        globals.player.ent = nullptr;
        if (r.player) {
            playerMat.pos = p.pos + r.at;
            xBoundMakeSphere(player.bound, playerMat.pos, r.radius);
            globals.player.ent = &player;
        }
        if (r.type != 0) {
            testEnemy& e = others.emplace_back(0x700, r.type, p.pos + r.at);
            e.ent.collCheckMask = r.checkBy;
            xGridAdd(&npcs_grid, &e.ent);
        }
        EXPECT_EQ(sp->IsSPLZClear(&p) != 0, r.clear) << r.what;
        if (r.type != 0)
            others.pop_back();
    }
    globals.player.ent = nullptr;

    // Of two points, the one with the player beside it is never chosen.
    zMovePoint& q = point({-20, 0, -20});
    playerMat.pos = {21, 0, 21};
    xBoundMakeSphere(player.bound, playerMat.pos, 0.5f);
    globals.player.ent = &player;
    addKids(1);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(sp->SelectSP(&sp->npcpool[0]), &q);
    // Occupied, blocked or switched off: not chosen either.
    sp->occupant[1] = &sp->npcpool[0];
    EXPECT_EQ(sp->SelectSP(&sp->npcpool[0]), nullptr);
    sp->occupant[1] = nullptr;
    sp->sppool[1].blocked = 1;
    EXPECT_EQ(sp->SelectSP(&sp->npcpool[0]), nullptr);
    sp->sppool[1].blocked = 0;
    q.on = 0;
    EXPECT_EQ(sp->SelectSP(&sp->npcpool[0]), nullptr);
    // A preferred point that is not in the list is not taken.
    q.on = 1;
    zMovePoint& stray = point({50, 0, 50}, false);
    sp->npcpool[0].sp_prefer = &stray;
    EXPECT_EQ(sp->SelectSP(&sp->npcpool[0]), &q);
    globals.player.ent = nullptr;
}

TEST_F(zNMESpawnerTest, TheOpeningBurstSpawnsTheReadyChildrenOnConsecutiveFramesThenByInterval) {
    const float interval = 2.0f;
    const float dt = 1.0f / 60.0f;
    own(SM_MODE_BURST, interval, 0);
    addKids(4);
    addPoints(3); // the fourth child finds no free point in the burst
    std::vector<int> born;
    std::vector<float> timers;
    for (int f = 1; f <= 400; f++) {
        const int before = count(SM_EVENT_NPCBORN);
        frame(dt);
        if (count(SM_EVENT_NPCBORN) > before) {
            born.push_back(f);
            timers.push_back(sp->tmr_wait);
        }
        if (f == 10)
            die(*static_cast<testEnemy*>(sp->active.list[0]->npc)); // frees a point
    }
    ASSERT_GE(born.size(), 4u);
    // Frame 1 starts the wave; the three that find a point spawn in frames 2, 3 and 4.
    EXPECT_EQ(born[0], 2);
    EXPECT_EQ(born[1], 3);
    EXPECT_EQ(born[2], 4);
    // The fourth step (frame 5) found no point and restarted the timer; the next spawn comes
    // an interval (x 0.875 to 1.125) after it.
    const float after = float(born[3] - 5) * dt;
    EXPECT_GE(after, 0.875f * interval - dt);
    EXPECT_LE(after, 1.125f * interval + dt);
    for (float t : timers) {
        EXPECT_GE(t, 0.875f * interval);
        EXPECT_LE(t, 1.125f * interval);
    }
}

TEST_F(zNMESpawnerTest, Notes) {
    own(SM_MODE_CONTINUOUS, 5.0f, 0);
    float v = 0.5f;
    sp->Notify(SM_NOTE_INTERVAL, &v);
    EXPECT_FLOAT_EQ(sp->tym_delay, 1.0f);
    v = 2.5f;
    sp->Notify(SM_NOTE_INTERVAL, &v);
    EXPECT_FLOAT_EQ(sp->tym_delay, 2.5f);

    sp->Notify(SM_NOTE_PAUSE, nullptr);
    EXPECT_NE(sp->flg_spawner & SM_FLAG_PAUSED, 0u);
    sp->Notify(SM_NOTE_RESUME, nullptr);
    EXPECT_EQ(sp->flg_spawner & SM_FLAG_PAUSED, 0u);

    // A note about an enemy that is not a child, or above 8, changes nothing.
    addKids(2);
    testEnemy& stranger = others.emplace_back(0x777, 60, xVec3{});
    std::vector<unsigned char> before(sizeof *sp);
    std::memcpy(before.data(), static_cast<const void*>(sp), sizeof *sp);
    sp->Notify(SM_NOTE_NPCDIED, &stranger);
    sp->Notify(SM_NOTE_NPCALIVE, &stranger);
    sp->Notify(static_cast<en_smnote>(9), &kids[0]);
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(sp), sizeof *sp), 0);
    EXPECT_TRUE(gEvents.empty());

    // Note 3 puts a ready child on the active list.
    frame(0.1f); // the wave begins: both ready
    ASSERT_EQ(sp->ready.cnt, 2);
    sp->Notify(SM_NOTE_NPCALIVE, &kids[1]);
    EXPECT_EQ(sp->npcpool[1].status, SM_NPC_ACTIVE);
    EXPECT_EQ(sp->ready.cnt, 1);
    ASSERT_EQ(sp->active.cnt, 1);
    EXPECT_EQ(sp->active.list[0], &sp->npcpool[1]);

    // Stop: ready children back to available, stopped, resuming no longer unpauses; once.
    sp->Notify(SM_NOTE_STOP, nullptr);
    EXPECT_EQ(sp->ready.cnt, 0);
    EXPECT_EQ(sp->npcpool[0].status, SM_NPC_AVAILABLE);
    EXPECT_NE(sp->flg_spawner & SM_FLAG_STOPPED, 0u);
    sp->Notify(SM_NOTE_PAUSE, nullptr);
    sp->Notify(SM_NOTE_RESUME, nullptr);
    EXPECT_NE(sp->flg_spawner & SM_FLAG_PAUSED, 0u);
    sp->flg_spawner &= ~SM_FLAG_PAUSED;
    // Stopped while finished and before the end events: 374.
    sp->flg_spawner &= ~SM_FLAG_STOPPED;
    sp->state = SM_STATE_FINISHED;
    sp->Notify(SM_NOTE_STOP, nullptr);
    sp->Notify(SM_NOTE_STOP, nullptr);
    EXPECT_EQ(gEvents, (std::vector<uint32_t>{308, 374}));
}

TEST_F(zNMESpawnerTest, ANewWaveBeginsOnlyWhenTheLastOneIsDead) {
    own(SM_MODE_WAVES, 0.5f, 0);
    addKids(2);
    addPoints(2);
    for (int i = 0; i < 30; i++)
        frame(0.1f);
    EXPECT_EQ(count(SM_EVENT_WAVEBEGIN), 1);
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 2);
    die(kids[0]);
    for (int i = 0; i < 30; i++)
        frame(0.1f);
    EXPECT_EQ(count(SM_EVENT_WAVEBEGIN), 1);
    EXPECT_EQ(count(SM_EVENT_WAVECOMPLETE), 0);
    die(kids[1]);
    for (int i = 0; i < 5; i++)
        frame(0.1f);
    EXPECT_EQ(count(SM_EVENT_WAVECOMPLETE), 1);
    EXPECT_EQ(count(SM_EVENT_WAVEBEGIN), 2);
    // 309 closes the first wave before 308 opens the second.
    const auto complete = std::find(gEvents.begin(), gEvents.end(), SM_EVENT_WAVECOMPLETE);
    EXPECT_EQ(std::find(complete, gEvents.end(), SM_EVENT_WAVEBEGIN) - complete, 1);
    EXPECT_EQ(count(SM_EVENT_ALLDONE), 0);
    for (int i = 0; i < 30; i++)
        frame(0.1f);
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 4);
}

TEST_F(zNMESpawnerTest, AmbushWavesSpawnEveryFiftiethOfASecondFoundAPointOrNot) {
    own(SM_MODE_AMBUSH, 5.0f, 0);
    addKids(3);
    addPoints(2);
    std::vector<int> steps;
    frame(0.02f);
    EXPECT_EQ(count(SM_EVENT_WAVEBEGIN), 1);
    EXPECT_FLOAT_EQ(sp->tmr_wait, 0.05f);
    for (int f = 2; f <= 12; f++) {
        const float t = sp->tmr_wait;
        frame(0.02f);
        if (t - 0.02f < 0.0f) {
            steps.push_back(f);
            EXPECT_FLOAT_EQ(sp->tmr_wait, 0.05f) << f; // also after the step that found no point
        }
    }
    // 0.05 runs out in the third frame of 0.02 each.
    EXPECT_EQ(steps, (std::vector<int>{4, 7, 10}));
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 2);
    EXPECT_EQ(sp->cnt_spawned, 2);
}

TEST_F(zNMESpawnerTest, TheSeventeenthMachineGetsNoSpawner) {
    std::vector<zNMESpawner*> taken = {sp};
    for (int i = 1; i < 16; i++) {
        zNMESpawner* s = zMODSpawner_Take();
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->flg_spawner, SM_FLAG_TAKEN);
        EXPECT_EQ(s->owner, nullptr);
        EXPECT_EQ(std::count(taken.begin(), taken.end(), s), 0);
        taken.push_back(s);
    }
    EXPECT_EQ(zMODSpawner_Take(), nullptr);
    // A scene that ends releases them; the next one starts with 16 clean ones.
    sp->cnt_spawned = 5;
    depot.SceneFinish();
    EXPECT_EQ(zMODSpawner_Take(), nullptr);
    depot.ScenePrepare();
    zNMESpawner* first = zMODSpawner_Take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cnt_spawned, 0);
    sp = first;
}

TEST_F(zNMESpawnerTest, CleanupDamagesTheActiveChildrenLastToFirstWithKindFour) {
    own(SM_MODE_CONTINUOUS, 0.5f, 0);
    addKids(3);
    addPoints(3);
    for (int i = 0; i < 30; i++)
        frame(0.1f);
    ASSERT_EQ(sp->active.cnt, 3);
    std::vector<const zNMECommon*> order;
    for (int32_t i = sp->active.cnt - 1; i >= 0; i--)
        order.push_back(sp->active.list[i]->npc);
    for (testEnemy& k : kids)
        k.diesInto = sp;

    sp->Notify(SM_NOTE_KILLKIDS, nullptr);
    EXPECT_EQ(sp->flg_spawner & (SM_FLAG_STOPPED | SM_FLAG_KILLKIDS),
              SM_FLAG_STOPPED | SM_FLAG_KILLKIDS);
    for (int i = 0; i < 10; i++)
        frame(0.1f);
    ASSERT_EQ(gHits.size(), 3u);
    for (size_t i = 0; i < gHits.size(); i++) {
        EXPECT_EQ(gHits[i].who, order[i]) << i;
        EXPECT_EQ(gHits[i].kind, 4);
        EXPECT_EQ(gHits[i].amount, -1);
    }
    EXPECT_EQ(sp->active.cnt, 0);
    EXPECT_EQ(sp->flg_spawner & SM_FLAG_KILLKIDS, 0u);
    EXPECT_EQ(count(SM_EVENT_NPCKILLED), 3);
    EXPECT_EQ(count(SM_EVENT_ALLDONE), 1);
    EXPECT_EQ(count(SM_EVENT_STOPPEDDONE), 1);
    EXPECT_EQ(count(SM_EVENT_NPCBORN), 3);
}

TEST_F(zNMESpawnerTest, OnlyEnemiesAndMovePointsAreTakenFromTheGroup) {
    own(SM_MODE_CONTINUOUS, 1.0f, 0);
    testEnemy& robot = others.emplace_back(0x801, 60, xVec3{});
    zMovePoint& mp = point({1, 2, 3}, false);
    // Objects whose base-type bytes claim to be an enemy and a move point, made by other kinds.
    static const xBaseKind kThing = {.name = "test thing", .baseType = 11, .flags = XKIND_ENTITY};
    xEnt liar{};
    liar.base.baseType = 43;
    liar.base.kind = &kThing;
    xBase liarPoint{};
    liarPoint.baseType = XMOVEPOINT_BASE_TYPE;
    liarPoint.kind = &kThing;
    EXPECT_EQ(sp->AddSpawnFrom(&liar.base), 0);
    EXPECT_EQ(sp->AddSpawnFrom(&liarPoint), 0);
    EXPECT_EQ(sp->AddSpawnFrom(nullptr), 0);
    EXPECT_EQ(sp->npcpool[0].npc, nullptr);
    EXPECT_EQ(sp->sppool[0].sp, nullptr);
    EXPECT_EQ(sp->AddSpawnFrom(&robot.ent.base), 1);
    EXPECT_EQ(sp->AddSpawnFrom(&mp.base), 1);
    EXPECT_EQ(sp->npcpool[0].npc, &robot);
    EXPECT_EQ(sp->npcpool[0].status, SM_NPC_GONE);
    EXPECT_EQ(robot.spawner, sp->owner);
    EXPECT_EQ(sp->sppool[0].sp, &mp);

    // 32 of each at most; the enemy learns its owner even when no slot was free.
    for (int32_t i = 1; i < SM_MAX_CHILDREN; i++)
        EXPECT_EQ(sp->AddSpawnNPC(&robot), 1);
    testEnemy& late = others.emplace_back(0x802, 60, xVec3{});
    EXPECT_EQ(sp->AddSpawnNPC(&late), 0);
    EXPECT_EQ(late.spawner, sp->owner);
    for (int32_t i = 1; i < SM_MAX_SPAWNPOINTS; i++)
        EXPECT_EQ(sp->AddSpawnPoint(&mp), 1);
    EXPECT_EQ(sp->AddSpawnPoint(&mp), 0);
}

} // namespace
