// The rurade-z-azod: the words it reads from its record, its walk over its links (cycles,
// foreign kinds, full lists), starting paused, its events, births with the turn of its
// animation, its death with the end of spawning and the blast, and a machine that found no
// free spawner.
#include "hazardFixture.h"

#include "core/anim/xAnim.h"
#include "core/behave/xBehaveMgr.h"
#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/str/xString.h"
#include "game/enemy/goals/zNMEGoals.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/zNMEBuckotron.h"
#include "game/enemy/zNMECritter.h"
#include "game/enemy/zNMEMsg.h"
#include "game/enemy/zNMESpawner.h"
#include "game/entity/zMovePoint.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cstring>
#include <deque>
#include <vector>

namespace {

using namespace haztest;

// One frame at sixty frames a second, the step every Process call in these tests moves the
// machines on.
constexpr float kDt = 1.0f / 60.0f;

// Starts each test entity's asset with its id, base type 43, the visible bit and a unit scale on
// all three axes, so only the position is left to set.
xEntAsset entAsset(uint32_t id) {
    xEntAsset a{};
    a.base.id = id;
    a.base.baseType = 43;
    a.flags = 0x01; // visible
    for (int i = 0; i < 3; i++)
        a.scale[i] = 1.0f;
    return a;
}

// An enemy record of `fixed` bytes whose words from byte 96 on are `words`.
std::vector<uint8_t> record(uint32_t fixed, std::initializer_list<uint32_t> words) {
    // Bytes start at zero, and each word is written most significant byte first from byte 96, four
    // bytes a word. A word that would not fit wholly inside `fixed` is dropped, but `at` still
    // moves on, so later words keep their places. For example, fixed 104 keeps the words at 96 and
    // 100 and drops the third word at 104 and every word after it.
    std::vector<uint8_t> r(fixed, 0);
    uint32_t at = 96;
    for (uint32_t w : words) {
        // Checking the word's last byte against `fixed`, and not only its first, keeps a word from
        // being written half way past the end of the vector.
        if (at + 4 <= fixed)
            for (int i = 0; i < 4; i++)
                r[at + i] = uint8_t(w >> (24 - 8 * i));
        at += 4;
    }
    return r;
}

// Gives the float's bit pattern as a word, so a record can carry the spawn interval. The record
// then writes it in the same byte order as the integer words.
uint32_t bitsOf(float f) {
    uint32_t w = 0;
    std::memcpy(&w, &f, 4);
    return w;
}

// An enemy on its own matrices: 10 bones, with a record that may name its first link.
template <class T> struct onMat : T {
    xEntAsset asset;
    xModelInstance model{};
    // Eleven matrices although the model counts ten bones. Index 0 is set to the entity's position
    // (4, 0, 6), and the rest stay at the origin with unit axes until a test moves them.
    xMat4x3 mats[11]{};
    // dynAsset points into this vector's data, so the record must not be resized or moved while
    // the enemy lives.
    std::vector<uint8_t> rec;
    // Filled by AnimPick so tests can count how often a goal was entered and read which animation
    // it chose, for example the birth's left or right side.
    std::vector<std::pair<int32_t, uint32_t>> picks; // goal, animation
    // An animation player of one state of two seconds, no table: the goals' animations last
    // until the test moves the time on.
    xAnimFile file{};
    xAnimState state{};
    xAnimSingle single{};
    xAnimPlay play{};
    onMat(uint32_t id, int32_t type, std::vector<uint8_t> r = {})
        : asset(entAsset(id)), rec(std::move(r)) {
        this->typeId = type;
        for (xMat4x3& m : mats) {
            m = {};
            m.right = {1, 0, 0};
            m.up = {0, 1, 0};
            m.at = {0, 0, 1};
        }
        mats[0].pos = {4, 0, 6};
        asset.pos[0] = 4.0f;
        asset.pos[2] = 6.0f;
        model.Mat = mats;
        model.BoneCount = 10;
        file.Duration = 2.0f;
        state.Data = &file;
        single.State = &state;
        play.NumSingle = 1;
        play.Single = &single;
        model.Anim = &play;
        this->ent.model = &model;
        this->ent.asset = &asset;
        this->ent.base.id = id;
        this->ent.base.kind = &zNMECommonKind;
        this->ent.base.baseType = 43;
        this->ent.base.baseFlags |= 1;
        this->ent.base.eventFunc = NME_entwrap_event;
        this->ent.bound.type = XBOUND_TYPE_SPHERE;
        // The bound is a unit sphere on the model's own matrix, so it stands at (4, 0, 6) like the
        // asset.
        this->ent.bound.sph = {mats[0].pos, 1.0f};
        xEntShow(&this->ent);
        // savedStatus keeps only the top byte of the active bit, and status holds the whole bit,
        // so the enemy starts active in both.
        this->savedStatus = static_cast<uint8_t>(NME_STAT_ACTIVE >> 24);
        this->status = NME_STAT_ACTIVE;
        // An empty record leaves dynAsset and its size as they were before the constructor ran.
        if (!rec.empty()) {
            this->dynAsset = rec.data();
            this->dynAssetSize = uint32_t(rec.size());
        }
        // Only the config and self setup run here. Setup and Reset are left to each test, so it
        // can prepare the depot, links and scene table first.
        this->CreateConfig(nullptr);
        this->SelfSetup();
    }
    // SelfDestroy runs while the model is still alive. The model pointer is then cleared because
    // the model is a member that is about to be destroyed.
    ~onMat() override {
        this->SelfDestroy();
        this->ent.model = nullptr;
    }
    // Returns the base class's choice unchanged and records it with the goal id.
    uint32_t AnimPick(int32_t gid, en_npcgspot spot, xGoal* goal) override {
        const uint32_t a = T::AnimPick(gid, spot, goal);
        picks.push_back({gid, a});
        return a;
    }
};
using machine = onMat<zNMEBuckotron>;
using enemy = onMat<zNMECommon>;

// Each child's Damage call appends the child here, and SetUp clears it. An empty list after the
// machine's death shows that the machine harmed none of its children.
std::vector<const zNMECommon*> gHits;
struct child : enemy {
    using enemy::enemy;
    // Replaces the enemy's damage handling with bookkeeping alone, so a hit never changes the
    // child's goals.
    void Damage(int32_t, const xBase*, const xVec3*, int32_t, int32_t) override {
        gHits.push_back(this);
    }
};

class zNMEBuckotronTest : public fixture {
  protected:
    zMODSpawner depot;
    zSceneObjSlot slots[256]{};
    // Deques keep the references that point() returns valid as more points are added, which
    // matters because the scene table and the spawners hold their addresses.
    std::deque<xMovePointAsset> pointAssets;
    std::deque<zMovePoint> points;

    void SetUp() override {
        fixture::SetUp();
        // Each hazard type's handler from the fixture is installed and prepared, and given the
        // fixture's ball model, so the blast at the machine's death can be placed and counted.
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            GlobalData::haztypeHandlers[t] = saved[t];
            saved[t]->ScenePrepare();
            saved[t]->model = ball->atomic;
        }
        xBehaveMgr_PowerOn();
        xBehaveMgr_Startup();
        ASSERT_EQ(zNMEGoals_RegisterTypes(xBehaveMgr_GetSelf()->GetFactory()), 1);
        // Groups look up their members through zSceneFindObject, so every object a link walk can
        // reach must be added to this 256-slot table first.
        zSceneObjHashtableInit(slots, 256);
        xGroupSetGameHooks({zSceneFindObject, nullptr, nullptr});
        // Tests that build several machines in a loop call this again for each one, so each
        // machine takes a fresh spawner from the depot.
        depot.ScenePrepare();
        gHits.clear();
    }
    // Tears down in the reverse order of SetUp, and gives each hazard handler its model back as
    // empty before it is prepared again.
    void TearDown() override {
        depot.SceneFinish();
        xGroupSetGameHooks({});
        zSceneObjHashtableExit();
        HAZ_Reset();
        xBehaveMgr_Shutdown();
        for (int32_t t = 0; t < HAZ_TYPE_COUNT; t++) {
            saved[t]->model = nullptr;
            saved[t]->ScenePrepare();
        }
        fixture::TearDown();
    }
    // Builds a switched-on move point registered under `id`. Its asset lives in pointAssets next
    // to it, so the point's asset pointer stays valid.
    zMovePoint& point(uint32_t id) {
        xMovePointAsset& a = pointAssets.emplace_back();
        a = {};
        a.on = 1;
        zMovePoint& p = points.emplace_back();
        p = {};
        p.base.id = id;
        p.base.kind = &zMovePointKind;
        p.base.baseType = XMOVEPOINT_BASE_TYPE;
        p.asset = &a;
        p.on = 1;
        zSceneObjHashtableAdd(id, &p.base);
        return p;
    }
    void add(xBase& b) { zSceneObjHashtableAdd(b.id, &b); }
    // Sends system event `e` to the machine with no widget or parameters, and returns the
    // machine's answer: 1 if it handled the event.
    static int32_t event(zNMEBuckotron& m, uint32_t e) {
        return m.SysEvent(nullptr, &m.ent.base, e, nullptr, xParamWidget::none(), 0, nullptr);
    }
};

// A group of the given member ids.
struct group {
    xGroupAsset asset{};
    std::vector<be<uint32_t>> ids;
    std::vector<xParamWidget> items;
    xGroup g{};
    group(uint32_t id, std::initializer_list<uint32_t> members)
        : ids(members.size()), items(members.size()) {
        size_t i = 0;
        for (uint32_t m : members)
            ids[i++] = m;
        asset.base.id = id;
        asset.itemCount = uint16_t(members.size());
        g.base.id = id;
        g.base.kind = &xGroupKind;
        g.asset = &asset;
        g.ids = ids.data();
        g.item = items.data();
    }
};

TEST_F(zNMEBuckotronTest, TheSpawnWordsComeOnlyFromARecordThatHoldsThem) {
    // fixed is the record's size. mode, interval and limit are the words at bytes 100, 104 and
    // 112, and the want fields are what the spawner must end up with. An unknown or negative mode
    // falls back to 0. A negative or missing interval falls back to 5. A missing limit reads as 0,
    // while a limit of -2 is kept.
    struct row {
        uint32_t fixed;
        int32_t mode;
        float interval;
        int32_t limit;
        int32_t wantMode;
        float wantInterval;
        int32_t wantLimit;
    } rows[] = {
        {116, 2, 3.0f, 4, 2, 3.0f, 4},
        {116, 3, 0.0f, -2, 3, 0.0f, -2},
        {116, 7, -1.0f, 0, 0, 5.0f, 0}, // an unknown mode and a negative interval
        {116, -1, 2.0f, 1, 0, 2.0f, 1},
        {104, 1, 2.0f, 3, 1, 5.0f, 0}, // the interval and after it are not there
        {96, 2, 3.0f, 4, 0, 5.0f, 0},  // none of the words
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fixed);
        depot.ScenePrepare();
        // The first word is 0, so there is no first link, and the word at 108 is 0, which leaves
        // the spawner unpaused.
        machine m(0x900, 88,
                  record(r.fixed, {0, uint32_t(r.mode), bitsOf(r.interval), 0, uint32_t(r.limit)}));
        m.Setup();
        ASSERT_NE(m.spawner, nullptr);
        EXPECT_EQ(m.spawner->owner, &m);
        EXPECT_EQ(m.spawner->mode, r.wantMode);
        EXPECT_FLOAT_EQ(m.spawner->tym_delay, r.wantInterval);
        EXPECT_EQ(m.spawner->max_spawn, r.wantLimit);
        EXPECT_EQ(m.spawner->npcpool[0].npc, nullptr) << "no first link, nothing to spawn";
    }
}

TEST_F(zNMEBuckotronTest, TheLinkWalkTakesEachObjectOnceByItsKind) {
    zMovePoint& p1 = point(0x501);
    zMovePoint& p2 = point(0x502);
    // Two enemies naming each other as their first link, and a thing that says it is an enemy.
    child e1(0x601, 56, record(104, {0x602}));
    child e2(0x602, 56, record(104, {0x601}));
    add(e1.ent.base);
    add(e2.ent.base);
    static const xBaseKind kThing = {.name = "test thing", .baseType = 11, .flags = XKIND_ENTITY};
    xEnt liar{};
    liar.base.id = 0x700;
    liar.base.baseType = 43;
    liar.base.kind = &kThing;
    add(liar.base);
    // The group holds itself, the points, the liar and the first enemy.
    group g(0x400, {0x400, 0x501, 0x700, 0x601, 0x502, 0x400});
    add(g.g.base);
    machine m(0x900, 90, record(116, {0x400, 0, bitsOf(1.0f), 0, 0}));
    add(m.ent.base);
    m.Setup();
    ASSERT_NE(m.spawner, nullptr);
    const zNMESpawner& sp = *m.spawner;
    // The points fill sppool in the group's order, 0x501 and then 0x502. The enemies fill npcpool
    // as they are reached: e1 from the group, then e2 through e1's own link, and each enemy is
    // taken only once although the two link each other.
    EXPECT_EQ(sp.sppool[0].sp, &p1);
    EXPECT_EQ(sp.sppool[1].sp, &p2);
    EXPECT_EQ(sp.sppool[2].sp, nullptr);
    EXPECT_EQ(sp.npcpool[0].npc, &e1);
    EXPECT_EQ(sp.npcpool[1].npc, &e2);
    EXPECT_EQ(sp.npcpool[2].npc, nullptr) << "each once, the liar passed over";
    EXPECT_EQ(e1.spawner, &m);
    EXPECT_EQ(e2.spawner, &m);

    // The reset readies them again and keeps the machine running.
    m.Reset();
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_RUNNING);
    // Paused is cleared and taken is kept; the mask ignores every other flag.
    EXPECT_EQ(m.spawner->flg_spawner & (SM_FLAG_TAKEN | SM_FLAG_PAUSED), SM_FLAG_TAKEN);
}

TEST_F(zNMEBuckotronTest, ThirtyTwoSpawnPointsAtMost) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < 40; i++) {
        point(0x500 + i);
        ids.push_back(0x500 + i);
    }
    // The group starts empty and gets its 40 ids afterwards, because its constructor takes only a
    // fixed list.
    group g(0x400, {});
    std::vector<be<uint32_t>> many(ids.size());
    for (size_t i = 0; i < ids.size(); i++)
        many[i] = ids[i];
    std::vector<xParamWidget> items(ids.size());
    g.g.ids = many.data();
    g.g.item = items.data();
    g.asset.itemCount = uint16_t(ids.size());
    add(g.g.base);
    machine m(0x900, 88, record(116, {0x400, 0, bitsOf(1.0f), 0, 0}));
    m.Setup();
    ASSERT_NE(m.spawner, nullptr);
    // Of the 40 points, only the first SM_MAX_SPAWNPOINTS fill the pool, in group order.
    for (int32_t i = 0; i < SM_MAX_SPAWNPOINTS; i++)
        EXPECT_EQ(m.spawner->sppool[i].sp, &points[size_t(i)]) << i;
}

TEST_F(zNMEBuckotronTest, AMachineMarkedPausedWaitsForResume) {
    // The fourth word, at byte 108, is 1, so the spawner starts paused after Reset.
    machine m(0x900, 88, record(116, {0, 0, bitsOf(1.0f), 1, 0}));
    m.Setup();
    m.Reset();
    ASSERT_NE(m.spawner, nullptr);
    EXPECT_NE(m.spawner->flg_spawner & SM_FLAG_PAUSED, 0u);
    const float timer = m.spawner->tmr_wait;
    for (int32_t f = 0; f < 60; f++)
        m.Process(kDt);
    EXPECT_EQ(m.spawner->tmr_wait, timer) << "a paused spawner's clock stands";
    // Event 314 resumes the spawner: it is answered with 1 and clears the paused flag.
    EXPECT_EQ(event(m, 314), 1);
    EXPECT_EQ(m.spawner->flg_spawner & SM_FLAG_PAUSED, 0u);
}

TEST_F(zNMEBuckotronTest, TheMachinesEvents) {
    struct row {
        uint32_t event;
        int32_t answer;
        uint32_t flags; // the spawner's flags after, from taken and not paused
    } rows[] = {
        {313, 1, SM_FLAG_TAKEN | SM_FLAG_PAUSED},
        {314, 1, SM_FLAG_TAKEN},
        {456, 1, SM_FLAG_TAKEN | SM_FLAG_STOPPED | SM_FLAG_KILLKIDS},
        {473, 0, SM_FLAG_TAKEN | SM_FLAG_PAUSED}, // the default handling then runs
        {308, 1, SM_FLAG_TAKEN},
        {309, 1, SM_FLAG_TAKEN},
        {311, 1, SM_FLAG_TAKEN},
        {312, 1, SM_FLAG_TAKEN},
        {999, 0, SM_FLAG_TAKEN},
    };
    for (const row& r : rows) {
        depot.ScenePrepare();
        machine m(0x900, 88, record(116, {0, 0, bitsOf(1.0f), 0, 0}));
        m.Setup();
        m.Reset();
        ASSERT_NE(m.spawner, nullptr);
        // Each row starts from taken alone, so the expected flags show only what that one event
        // changed.
        m.spawner->flg_spawner = SM_FLAG_TAKEN;
        NMESysEvent e{};
        e.event = r.event;
        // Event 313 pauses, 314 resumes, and 456 stops and also sets KILLKIDS. Event 473 sets
        // paused but answers 0. Events 308, 309, 311 and 312 are answered without touching the
        // flags, and 999 is neither answered nor acted on. In every row the running goal stays
        // active.
        EXPECT_EQ(m.Buck_SysMail(&e), r.answer) << r.event;
        EXPECT_EQ(m.spawner->flg_spawner, r.flags) << r.event;
        EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_RUNNING) << r.event;
    }
}

TEST_F(zNMEBuckotronTest, ABirthPushesBirthingOnceAndTheSidesTakeTurnsOverAllMachines) {
    machine a(0x900, 88, record(116, {0, 0, bitsOf(1.0f), 0, 0}));
    machine b(0x901, 89, record(116, {0, 0, bitsOf(1.0f), 0, 0}));
    for (machine* m : {&a, &b}) {
        m->Setup();
        m->Reset();
    }
    // Event 310 starts a birth, and the birthing goal becomes active.
    EXPECT_EQ(event(a, 310), 1);
    EXPECT_EQ(a.psyche->GIDOfActive(), NME_GOAL_BUCK_BIRTHING);
    EXPECT_EQ(event(a, 310), 1) << "answered";
    int32_t births = 0;
    for (auto& p : a.picks)
        births += p.first == NME_GOAL_BUCK_BIRTHING;
    EXPECT_EQ(births, 1) << "not pushed again while it runs";
    a.Process(kDt);
    EXPECT_EQ(a.psyche->GIDOfActive(), NME_GOAL_BUCK_BIRTHING) << "while it plays";
    // Setting the animation time to the file's full two seconds ends the birth, and the next
    // Process returns the machine to running.
    a.single.Time = 2.0f;
    a.Process(kDt);
    EXPECT_EQ(a.psyche->GIDOfActive(), NME_GOAL_BUCK_RUNNING);
    a.single.Time = 0.0f;
    event(b, 310);
    event(a, 310);
    // sides lists a's births first and then b's, so sides is a's first, a's second, b's. Since the
    // turns pass across every machine in the order a, b, a, a's two births match each other and
    // b's differs from them.
    std::vector<uint32_t> sides;
    for (machine* m : {&a, &b})
        for (auto& p : m->picks)
            if (p.first == NME_GOAL_BUCK_BIRTHING)
                sides.push_back(p.second);
    ASSERT_EQ(sides.size(), 3u);
    // a's two births came first and third, b's second: right, left, right (or the other way).
    const uint32_t right = BuckAnim(BUCK_ANIM_ATTACK_RIGHT);
    const uint32_t left = BuckAnim(BUCK_ANIM_ATTACK_LEFT);
    EXPECT_TRUE(sides[0] == right || sides[0] == left);
    EXPECT_EQ(sides[0], sides[1]) << "a's first and second";
    EXPECT_NE(sides[2], sides[0]) << "b's between them";
}

TEST_F(zNMEBuckotronTest, DamageEndsTheSpawningThenTheMachineBlowsUpAndTheChildrenLive) {
    child kid(0x601, 56, record(104, {0}));
    add(kid.ent.base);
    machine m(0x900, 94, record(116, {0x601, 0, bitsOf(1.0f), 0, 0}));
    m.Setup();
    m.Reset();
    ASSERT_NE(m.spawner, nullptr);
    ASSERT_EQ(m.spawner->npcpool[0].npc, &kid);
    // Damage of kind 3 sends the machine to its dying goal, stops the spawner and picks the Defeat
    // animation.
    NMEMsg hit = m.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    hit.data.damage.kind = 3;
    EXPECT_EQ(zNMEMsg_Deliver(&hit, &m), 1);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DYING);
    EXPECT_NE(m.spawner->flg_spawner & SM_FLAG_STOPPED, 0u) << "note 7";
    EXPECT_EQ(m.picks.back().second, BuckAnim(BUCK_ANIM_DEFEAT));
    m.Process(kDt);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DYING) << "while \"Defeat\" plays";
    // Counts the hazards in use before Defeat ends: none, so the blast waits for the animation's
    // end.
    int32_t before = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        before += (h.flags & HAZ_FLAG_INUSE) != 0;
    EXPECT_EQ(before, 0);
    // Time at the full two seconds ends Defeat. The machine is then dead and hidden, with one
    // blast owned by it at its x and z, 1.1 up.
    m.single.Time = 2.0f;
    m.Process(kDt);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DEAD);
    EXPECT_FALSE(xEntIsVisible(&m.ent));
    int32_t blasts = 0;
    for (const zNMEHazard& h : GlobalData::hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        blasts++;
        EXPECT_EQ(h.type, BUCK_HAZ_BUCKOBOOM);
        EXPECT_EQ(h.owner, &m.ent.base);
        EXPECT_NEAR(h.pos.x, 4.0f, 1e-5f);
        EXPECT_NEAR(h.pos.y, 1.1f, 1e-5f);
        EXPECT_NEAR(h.pos.z, 6.0f, 1e-5f);
    }
    EXPECT_EQ(blasts, 1);
    // A second of frames after the death, the machine has still damaged no child.
    for (int32_t f = 0; f < 60; f++)
        m.Process(kDt);
    EXPECT_TRUE(gHits.empty()) << "the children live on";
    // More damage to the dead machine is taken and changes nothing.
    EXPECT_EQ(zNMEMsg_Deliver(&hit, &m), 1);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DEAD);
}

// A bucket jelly the machine's link names is no child the spawner may bring into play while it
// lives: only its death (the dead goal telling its owner it died and is available) queues it.
// The spawn then respawns it at the machine's point: its dead goal takes the respawn mail and
// pushes its spawning goal (the ball from the machine's nozzle).
TEST_F(zNMEBuckotronTest, ALinkedJellyIsQueuedOnlyOnceDeadAndIsBornAgainOnItsSpawnBall) {
    zMovePoint& at = point(0x501);
    at.pos = {9, 0, 9};
    onMat<zNMECritJelly> kid(0x601, NME_TYPE_BUCKETJELLY, record(104, {0}));
    add(kid.ent.base);
    group g(0x400, {0x601, 0x501});
    add(g.g.base);
    // The words are: link to group 0x400, mode 0, an interval of 3 seconds, not paused, and a
    // limit of 4.
    machine m(0x900, 88, record(116, {0x400, 0, bitsOf(3.0f), 0, 4}));
    m.Setup();
    m.Reset();
    kid.Reset();
    ASSERT_NE(m.spawner, nullptr);
    ASSERT_EQ(m.spawner->npcpool[0].npc, &kid);
    // Half a second in, the live jelly is marked gone and the spawner stays in its start state,
    // since no entry is available to queue.
    for (int32_t f = 0; f < 30; f++)
        m.Process(kDt);
    EXPECT_EQ(m.spawner->npcpool[0].status, SM_NPC_GONE);
    EXPECT_EQ(m.spawner->state, SM_STATE_START) << "nothing to queue";
    NMEMsg kill = kid.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    kill.data.damage.kind = 6; // straight to its dead goal
    EXPECT_EQ(zNMEMsg_Deliver(&kill, &kid), 1);
    ASSERT_EQ(kid.psyche->GIDOfActive(), NME_GOAL_CRIT_DEAD);
    EXPECT_EQ(m.spawner->npcpool[0].status, SM_NPC_AVAILABLE);
    // The first frame after the death starts a wave and readies the jelly. The second spawns it,
    // so the spawn count goes to 1 and the entry becomes active.
    m.Process(kDt);
    EXPECT_EQ(m.spawner->state, SM_STATE_SPAWNING) << "a wave begins with the jelly queued";
    EXPECT_EQ(m.spawner->npcpool[0].status, SM_NPC_READY);
    m.Process(kDt);
    EXPECT_EQ(m.spawner->cnt_spawned, 1);
    EXPECT_EQ(m.spawner->npcpool[0].status, SM_NPC_ACTIVE);
    ASSERT_EQ(kid.psyche->GIDOfActive(), NME_GOAL_SPAWNING) << "the respawn taken, not swallowed";
    EXPECT_FALSE(xEntIsVisible(&kid.ent)) << "hidden until its ball lands";
    auto* s = static_cast<zNMEGoalSpawning*>(kid.psyche->FindGoal(NME_GOAL_SPAWNING));
    EXPECT_EQ(s->pos_spawn.x, 9.0f);
    EXPECT_EQ(s->pos_spawn.z, 9.0f);
    EXPECT_EQ(s->mvptFirst, &at) << "a point leading nowhere is its own way on";
    // Spat from the machine, the ball leaves its nozzle: bone 8, relative to the model, then
    // through the model's own matrix (a machine turned half round at (4, 0, 6)).
    ASSERT_EQ(kid.spawner, &m);
    // Turning the machine half round flips its right and at axes. Bone 8 at (0, 1.8, 1.6) in the
    // model's frame then lands at x = 4 - 0 = 4, y = 0 + 1.8 = 1.8 and z = 6 - 1.6 = 4.4.
    m.mats[0].right = {-1, 0, 0};
    m.mats[0].at = {0, 0, -1};
    m.mats[8].pos = {0.0f, 1.8f, 1.6f};
    m.model.BoneCount = 8;
    xVec3 from{};
    s->CalcLaunchPoint(&kid, &from, 0);
    EXPECT_NEAR(from.x, 4.0f, 1e-5f);
    EXPECT_NEAR(from.y, 1.8f, 1e-5f);
    EXPECT_NEAR(from.z, 4.4f, 1e-5f);
}

TEST_F(zNMEBuckotronTest, ResetMakesTheMachineOneThePlayersAttacksFind) {
    machine m(0x900, 88, record(116, {0, 0, bitsOf(1.0f), 0, 0}));
    m.Setup();
    // The masks are zeroed first, so the expected 0x18 can only come from Reset.
    m.ent.collCheckMask = m.ent.collPenMask = 0;
    m.Reset();
    // Collision classes 0x18 (the player's among them) check and pass through it.
    EXPECT_EQ(m.ent.collCheckMask, 0x18);
    EXPECT_EQ(m.ent.collPenMask, 0x18);
}

TEST_F(zNMEBuckotronTest, AMachineWithoutAFreeSpawnerStandsAndCanBeBeaten) {
    // Every spawner in the depot is taken first, so the machine's Setup finds none and leaves it
    // null.
    for (int32_t i = 0; i < SM_DEPOT_SIZE; i++)
        ASSERT_NE(zMODSpawner_Take(), nullptr);
    machine m(0x900, 88, record(116, {0, 0, bitsOf(1.0f), 1, 0}));
    m.Setup();
    m.Reset();
    EXPECT_EQ(m.spawner, nullptr);
    // With no spawner, the machine still takes every spawner event and thirty frames without
    // stopping the test.
    for (uint32_t e : {310u, 313u, 314u, 456u, 473u})
        event(m, e);
    for (int32_t f = 0; f < 30; f++)
        m.Process(kDt);
    NMEMsg hit = m.selfMail(NME_MSG_DAMAGE, NME_DATA_DAMAGE);
    hit.data.damage.kind = 3;
    // The machine is shown and marked active again before the hit, so the hit starts from a
    // visible, active machine.
    xEntShow(&m.ent);
    m.status |= NME_STAT_ACTIVE;
    zNMEMsg_Deliver(&hit, &m);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DYING);
    m.single.Time = 2.0f;
    m.Process(kDt);
    EXPECT_EQ(m.psyche->GIDOfActive(), NME_GOAL_BUCK_DEAD);
}

} // namespace
