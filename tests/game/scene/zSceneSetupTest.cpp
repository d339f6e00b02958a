/*
 * Tests the scene's set-up, reset, save and load against a scene assembled in memory from objects
 * each test owns. The fixture files each object into the scene's object list, hash table, update
 * list and entity list, and re-points the scene at its vectors after every addition. A trace hook
 * records which steps ran and in what order, and recordEvents logs every event an object receives,
 * so reset tests can check exactly which objects heard what. Serialisation starts in SetUp and
 * must shut down cleanly in TearDown. Shared globals are cleared on both sides of each test so
 * values from one test never reach the next.
 */
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/entity/xEntMotion.h"
#include "core/fx/xTransient.h"
#include "core/group/xGroup.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEGenerator.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zSpotlight.h"
#include "game/env/zEnv.h"
#include "game/fx/zExplosion.h"
#include "game/player/zRewardsMgr.h"
#include "game/zGameExtras.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"

#include "zSceneKindTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t PLYR = xFourCC('P', 'L', 'Y', 'R');
const uint32_t CNTR = xFourCC('C', 'N', 'T', 'R');
// The serial table gives a size only for the player client, followed by an all-zero row.
const st_SERIAL_PERCID_SIZE kSerialTable[] = {{PLYR, 328}, {0, 0}};

// Collects each trace step in order. SetUp clears it and installs recordStep, so a test sees only
// the steps of its own calls.
std::vector<std::string> sSteps;

void recordStep(const char* step) {
    sSteps.push_back(step);
}

// The step names, without their arguments.
std::vector<std::string> stepNames() {
    std::vector<std::string> names;
    for (const std::string& s : sSteps) {
        // For example, a step "x(1)" becomes "x", and a step with no '(' is kept whole.
        std::string::size_type paren = s.find('(');
        names.push_back(paren == std::string::npos ? s : s.substr(0, paren));
    }
    return names;
}

// Every event that reaches an object through recordEvents, in order.
struct eventLog {
    xBase* to;
    uint32_t event;
};
// Cleared in SetUp. eventsOf filters it by receiver.
std::vector<eventLog> sEvents;

// Has the event-callback signature, so it can be stored straight into an object's eventFunc. It
// ignores the sender and parameters and always returns 0.
int32_t recordEvents(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    sEvents.push_back({to, event});
    // Reset by type: these objects come back disabled.
    if (event == 10)
        xBaseDisable(to);
    return 0;
}

// Keeps arrival order, so a test can compare one object's whole sequence of events at once.
std::vector<uint32_t> eventsOf(const xBase* b) {
    std::vector<uint32_t> v;
    for (const eventLog& e : sEvents)
        if (e.to == b)
            v.push_back(e.event);
    return v;
}

// A scene built in memory: the objects belong to the test, the scene only points at them.
class sceneTest : public ::testing::Test {
  protected:
    // Reset to a default scene in SetUp. globals.sceneCur points at it for the length of each
    // test.
    std::unique_ptr<zScene> scene = std::make_unique<zScene>();
    // The scene points straight at the storage of these vectors. push_back may move that storage,
    // so commit re-points the scene after every addition.
    std::vector<xBase*> objects;
    std::vector<xBase*> update;
    std::vector<xEnt*> ents;
    // Backing storage for the object hash table, handed over in SetUp and released in TearDown.
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(256);
    // Deques are used because push_back on a deque leaves earlier elements in place, so pointers
    // already filed in the scene stay valid.
    std::deque<xBase> bases;
    // Platforms (base type 6), so the platform's set-up finds the record it expects.
    std::deque<zPlatform> entities;

    void SetUp() override {
        // Save and load need serialisation running. TearDown expects its shutdown to return 0.
        ASSERT_EQ(xSerialStartup(128, kSerialTable), 1);
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        *scene = zScene{};
        // VisitedMarkers relies on this ID being BB02, so that its "B 02" marker counts as this
        // scene's own.
        scene->sceneID = xFourCC('B', 'B', '0', '2');
        globals.sceneCur = scene.get();
        globals.updateMgr = nullptr; // an earlier test's lived in memory that is gone
        globals.player = zPlayerGlobals{};
        // A fresh player starts with multiplier 1. Load leaves this field alone, as
        // PlayerProgressRoundTripsAndIsRecomputed checks with 2.
        globals.player.shinyMultiplier = 1;
        // Runs after the player is cleared, because the cleared player has no rewards manager. The
        // manager it provides is then overwritten with defaults, so pools and flags from earlier
        // tests do not leak in.
        zRewardsMgrStartup();
        *globals.player.rewardsMgr = zRewardsMgr{};
        // Load writes the cheat flags and screen offsets, so each test starts them at zero.
        g_flg_chEnabled = 0;
        offsetx = 0.0f;
        offsety = 0.0f;
        sSteps.clear();
        sEvents.clear();
        // From here on, every trace step goes into sSteps.
        xTraceSet(recordStep);
    }

    void TearDown() override {
        // Unhooks the trace before tearing down, so later calls do not reach recordStep.
        xTraceSet(nullptr);
        zSceneObjHashtableExit();
        globals.sceneCur = nullptr;
        // The set-up's update cull manager lies in memory that goes with the test.
        globals.updateMgr = nullptr;
        // SetupSetsEachObjectUpThroughItsKind switches to game mode. It is put back to none here.
        gGameMode = eGameMode_None;
        EXPECT_EQ(xSerialShutdown(), 0);
    }

    // Files an object in the object list, the hash table and (when `updated`) the update list.
    template <typename T> T* add(T* object, bool updated = false) {
        // Precondition: every object passed in begins with its xBase, so the same address can be
        // read as one.
        xBase* b = reinterpret_cast<xBase*>(object);
        // An object without a kind gets one chosen from its base type.
        if (b->kind == nullptr)
            b->kind = zscenetest::kindOfType(b->baseType);
        objects.push_back(b);
        // ID 0 is kept out of the hash table. Such objects are reachable only through the object
        // list.
        if (b->id != 0)
            zSceneObjHashtableAdd(b->id, b);
        if (updated)
            update.push_back(b);
        // Any object flagged as an entity is also filed in the scene's entity list.
        if (xBaseIsEntity(b))
            ents.push_back(reinterpret_cast<xEnt*>(b));
        // Runs after every addition, since any of the three vectors may have reallocated.
        commit();
        return object;
    }

    // Makes a bare object of any base type, enabled unless the flags say otherwise. Passing 0
    // leaves it disabled, as the marker tests need.
    xBase* base(uint8_t type, uint32_t id, uint16_t flags = XBASE_ENABLED) {
        bases.push_back(xBase{});
        xBase* b = &bases.back();
        b->id = id;
        b->baseType = type;
        b->baseFlags = flags;
        return add(b);
    }

    // Entities are built as platforms, whose entity sits at ent.ent. They always go on the update
    // list so the carrier tests can read its order.
    xEnt* entity(uint32_t id, xEnt* driver = nullptr) {
        entities.push_back(zPlatform{});
        xEnt* e = &entities.back().ent.ent;
        e->base.id = id;
        e->base.baseType = 6;
        e->base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        e->driver = driver;
        return add(e, true);
    }

    // Recounts baseCount from zero on every call, one increment per object of each base type, so
    // the counts cannot drift as objects are added.
    void commit() {
        scene->objects = objects.data();
        scene->numObjects = static_cast<int32_t>(objects.size());
        scene->updateList = update.data();
        scene->numUpdate = static_cast<uint32_t>(update.size());
        scene->ents = ents.data();
        scene->numEnts = static_cast<uint16_t>(ents.size());
        for (int32_t& c : scene->baseCount)
            c = 0;
        for (xBase* b : objects)
            scene->baseCount[b->baseType]++;
    }

    // A copy of the update list in the order set-up left it.
    std::vector<xBase*> updateOrder() const {
        return std::vector<xBase*>(scene->updateList, scene->updateList + scene->numUpdate);
    }
};

// Only the motion type, period and phase are set; every other field stays zero.
xEntMotionAsset pendulumAsset(float period, float phase) {
    xEntMotionAsset a{};
    a.type = XENTMOTION_TYPE_PEND;
    a.pen.period = period;
    a.pen.phase = phase;
    return a;
}

} // namespace

// Builds one object of each kind that has a set-up step, plus a spotlight. Checks the trace and
// the scene-wide values set-up fills in.
TEST_F(sceneTest, SetupSetsEachObjectUpThroughItsKind) {
    zEntPickup pickup{};
    pickup.ent.ent.base.baseType = 4;
    add(&pickup);
    xEnvAsset envAsset{};
    _zEnv env{};
    env.base.baseType = 5;
    env.easset = &envAsset;
    add(&env);
    _zEntButton button{};
    button.ent.ent.base.baseType = 24;
    add(&button);
    xEntMotionAsset motion = pendulumAsset(2.0f, 0.0f);
    zPendulum pend{};
    pend.ent.ent.base.baseType = 18;
    pend.mover.asset = &motion;
    add(&pend);
    zEGenAsset genAsset{};
    zEGenerator gen{};
    gen.ent.ent.base.baseType = 41;
    // The generator's entity asset points into its own asset record, since ent is a member of
    // genAsset.
    gen.ent.ent.asset = &genAsset.ent;
    gen.asset = &genAsset;
    add(&gen);
    xMovePointAsset mvptAsset{};
    zMovePoint mvpt{};
    mvpt.base.baseType = 13;
    mvpt.asset = &mvptAsset;
    add(&mvpt);
    zSpotlight spot{}; // a spotlight has no set-up of its own (one without an asset is dark)
    spot.base.baseType = 120;
    spot.base.baseFlags = XBASE_ENABLED;
    add(&spot);
    gGameMode = eGameMode_Game;

    zSceneSetup();

    // Each object through its kind, in object order; the spotlight's kind has no set-up.
    const std::vector<std::string> expected = {
        "scene setup",    "setup Pickup",     "setup Env",        "setup Button",
        "setup Pendulum", "setup EGenerator", "setup Move Point",
    };
    EXPECT_EQ(stepNames(), expected);
    EXPECT_EQ(scene->gravity, -50.0f);
    EXPECT_EQ(scene->drag, 0.08f);
    EXPECT_EQ(scene->flags, 5);
    EXPECT_EQ(gCurEnv, &env);
    // Period 2 with phase 0 is also the first row of PendulumSwingTimes.
    EXPECT_EQ(pend.swingThrough1, 2.0f);
    EXPECT_EQ(pend.swingThrough2, 1.0f);
    EXPECT_EQ(xModelInstStaticAlloc, 0);
    EXPECT_EQ(zScene_ScreenAdjustMode(), 0u);
}

// Each row is one pendulum: period and phase in, the two expected swing times out. Every pendulum
// starts with lastMoverTime 9, so reading 0 afterwards shows set-up cleared it.
TEST_F(sceneTest, PendulumSwingTimes) {
    struct row {
        float period, phase, first, second;
    };
    const float pi = 3.14159265f;
    const row rows[] = {
        {2.0f, 0.0f, 2.0f, 1.0f},
        {4.0f, pi / 2, 3.0f, 1.0f},
        {4.0f, 3 * pi / 2, 1.0f, 3.0f},
        {1.0f, 2 * pi, 1.0f, 0.5f},
    };
    std::vector<xEntMotionAsset> assets;
    for (const row& r : rows)
        assets.push_back(pendulumAsset(r.period, r.phase));
    std::vector<zPendulum> pends(std::size(rows));
    for (size_t i = 0; i < pends.size(); i++) {
        pends[i].ent.ent.base.baseType = 18;
        pends[i].mover.asset = &assets[i];
        pends[i].lastMoverTime = 9.0f;
        add(&pends[i]);
    }

    zSceneSetup();
    for (size_t i = 0; i < pends.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pends[i].lastMoverTime, 0.0f);
        EXPECT_NEAR(pends[i].swingThrough1, rows[i].first, 1e-5f);
        EXPECT_NEAR(pends[i].swingThrough2, rows[i].second, 1e-5f);
    }

    // A reset computes them again.
    pends[0].swingThrough1 = pends[0].swingThrough2 = pends[0].lastMoverTime = -1.0f;
    zSceneReset();
    EXPECT_EQ(pends[0].lastMoverTime, 0.0f);
    EXPECT_EQ(pends[0].swingThrough1, 2.0f);
    EXPECT_EQ(pends[0].swingThrough2, 1.0f);
}

// a rides b, b rides c, and x rides nothing. The expected order x, c, b, a puts each carrier ahead
// of what it carries.
TEST_F(sceneTest, CarriersAreUpdatedBeforeTheirRiders) {
    xEnt* x = entity(1);
    xEnt* a = entity(2);
    xEnt* b = entity(3);
    xEnt* c = entity(4);
    a->driver = b;
    b->driver = c;
    // Bits below the update-group mark belong to others and must survive set-up.
    for (xEnt* e : {x, a, b, c})
        e->eventCullState = 0x15;

    zSceneSetup();
    EXPECT_EQ(updateOrder(), (std::vector<xBase*>{&x->base, &c->base, &b->base, &a->base}));
    for (xEnt* e : {x, a, b, c})
        EXPECT_EQ(e->eventCullState, 0x15);
}

// a, b and c carry each other in a circle, and d carries itself. Set-up must still finish with
// each entity exactly once in the update list.
TEST_F(sceneTest, ACircleOfCarriersEnds) {
    xEnt* a = entity(1);
    xEnt* b = entity(2);
    xEnt* c = entity(3);
    xEnt* d = entity(4);
    a->driver = b;
    b->driver = c;
    c->driver = a;
    d->driver = d;

    zSceneSetup();
    std::vector<xBase*> order = updateOrder();
    ASSERT_EQ(order.size(), 4u);
    for (xEnt* e : {a, b, c, d})
        EXPECT_EQ(std::count(order.begin(), order.end(), &e->base), 1);
    for (xEnt* e : {a, b, c, d})
        EXPECT_EQ(e->eventCullState >> 6, 0);
}

TEST_F(sceneTest, VisitedMarkers) {
    // In this test each marker is paired with a scene: "B 02" with this scene, "B 01" with client
    // BB01 written below, and "B 03" with client BB03.
    const uint32_t here = xStrHash("B 02 VISITED");
    const uint32_t visited = xStrHash("B 01 VISITED");
    const uint32_t notVisited = xStrHash("B 03 VISITED");
    // Markers start disabled (flags 0). The checks show set-up enables only this scene's marker
    // and the visited scene's.
    xBase* ownMarker = base(32, here, 0);
    xBase* visitedMarker = base(32, visited, 0);
    xBase* otherMarker = base(32, notVisited, 0);

    // "BB01" was visited: its client holds a presence bit of 1. "BB03" has a client that
    // was never written.
    xSerial s;
    s.setClient(xFourCC('B', 'B', '0', '1'));
    s.Write_b1(1);
    s.setClient(xFourCC('B', 'B', '0', '3'));

    zSceneSetup();
    EXPECT_TRUE(xBaseIsEnabled(ownMarker));
    EXPECT_TRUE(xBaseIsEnabled(visitedMarker));
    EXPECT_FALSE(xBaseIsEnabled(otherMarker));
}

// Two pickups named as reward points, plus a non-pickup named the same way. Set-up files the
// pickups in the manager's pool, sets their state and hides them, and leaves the impostor's flags
// as they were.
TEST_F(sceneTest, RewardPickupsGoIntoTheRewardPool) {
    zEntPickup first{}, later{};
    for (zEntPickup* p : {&first, &later}) {
        p->ent.ent.base.baseType = 4;
        p->ent.ent.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        p->ent.ent.flags = XENT_VISIBLE;
    }
    first.ent.ent.base.id = xStrHash("ENEMY_MANLINESS_POINT01");
    later.ent.ent.base.id = xStrHash("ENEMY_MANLINESS_POINT42");
    add(&first);
    add(&later);
    // Named like one, but not a pickup: it must not be treated as one.
    xBase* impostor = base(16, xStrHash("ENEMY_MANLINESS_POINT05"));
    zRewardsMgr* mgr = globals.player.rewardsMgr;
    mgr->player_dead = 1;

    zSceneSetup();
    EXPECT_EQ(mgr->pickups[0][0], &first.ent.ent.base);
    EXPECT_EQ(mgr->pickups[2][1], &later.ent.ent.base);
    // Only the two named pickups were filed, so this slot stays empty.
    EXPECT_EQ(mgr->pickups[0][4], nullptr);
    EXPECT_EQ(first.state, 0x88u);
    EXPECT_EQ(first.ent.ent.flags & XENT_VISIBLE, 0);
    EXPECT_EQ(later.state, 0x88u);
    EXPECT_EQ(impostor->baseFlags, XBASE_ENABLED);
    // player_dead survives set-up; the reset below clears it.
    EXPECT_EQ(mgr->player_dead, 1);

    // State is cleared so the next check shows reset sets it again.
    first.state = 0;
    zSceneReset();
    EXPECT_EQ(first.state, 0x88u);
    EXPECT_EQ(mgr->player_dead, 0);
}

// Saves a filled-in player, wipes it, and loads it back. Stored fields return and derived ones are
// recomputed. The expected maxima are written as 3 + 9 and 3 + 10, matching powerUp[8] = 9 and
// powerUp[9] = 10 from the loop.
TEST_F(sceneTest, PlayerProgressRoundTripsAndIsRecomputed) {
    zPlayerGlobals& p = globals.player;
    p.shinyPoints = 10000;
    p.virarovCount = 17;
    p.totalSocks = 23;
    p.extrasSeenSocks = 21;
    p.skillPointsUsed = 2;
    for (int i = 0; i < ZPLAYER_LEVEL_COUNT; i++) {
        p.levelSocks[i] = 100 + i;
        p.levelCollectables[i] = -i;
    }
    for (int i = 0; i < ZPLAYER_POWERUP_COUNT; i++)
        p.powerUp[i] = static_cast<uint8_t>(i + 1);
    zPlayerGlobals saved = p;

    zSceneSave(scene.get());
    p = zPlayerGlobals{};
    // Keeps the rewards manager pointer, which wiping the player would otherwise lose.
    p.rewardsMgr = saved.rewardsMgr;
    // Set to 2 before load and still 2 after, which shows load does not write it.
    p.shinyMultiplier = 2;
    zSceneLoad(scene.get());

    EXPECT_EQ(p.shinyPoints, 10000u);
    EXPECT_EQ(p.virarovCount, 17);
    EXPECT_EQ(p.totalSocks, 23);
    EXPECT_EQ(p.extrasSeenSocks, 21);
    EXPECT_EQ(p.skillPointsUsed, 2);
    for (int i = 0; i < ZPLAYER_LEVEL_COUNT; i++) {
        EXPECT_EQ(p.levelSocks[i], 100 + i);
        EXPECT_EQ(p.levelCollectables[i], -i);
    }
    EXPECT_EQ(std::memcmp(p.powerUp, saved.powerUp, sizeof(p.powerUp)), 0);
    EXPECT_EQ(p.tamblorData.MaxHealth, 3 + 9);
    EXPECT_EQ(p.dorrelData.MaxHealth, 3 + 10);
    // Thresholds 0, 1000, 3000, 6000, 10000, 15000: level 5, of which 2 are spent.
    EXPECT_EQ(p.upgradeLevel, 5u);
    EXPECT_EQ(p.skillPointsLeft, 3);
    EXPECT_EQ(p.shinyMultiplier, 2u);
}

TEST_F(sceneTest, LoadedPointsAreCappedAndTheLevelStopsAt14) {
    struct row {
        uint32_t points;
        int16_t used;
        uint32_t points_after, level;
        int16_t left;
    };
    // Row 1: 150000 points are cut to 99999, the level stops at 14, and 14 - 3 used leaves 11. Row
    // 2: 20 used is more than 14, and the points left stop at 0 rather than going negative. Row 3:
    // no points is level 1 with 1 left.
    const row rows[] = {
        {150000, 3, 99999, 14, 11},
        {99999, 20, 99999, 14, 0},
        {0, 0, 0, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.points);
        globals.player.shinyPoints = r.points;
        globals.player.skillPointsUsed = r.used;
        zSceneSave(scene.get());
        zSceneLoad(scene.get());
        EXPECT_EQ(globals.player.shinyPoints, r.points_after);
        EXPECT_EQ(globals.player.upgradeLevel, r.level);
        EXPECT_EQ(globals.player.skillPointsLeft, r.left);
    }
}

// Nothing was saved in this test, so load finds no data. Player values, offsets and the portal
// stay as set, and maximum health is not recomputed even though powerUp[8] is 4.
TEST_F(sceneTest, ANewGameLoadsNothingAndTakesTheDefaultTaskCounters) {
    xBase* portal = base(16, 1, XBASE_ENABLED | 0x2);
    globals.player.shinyPoints = 1234;
    globals.player.powerUp[8] = 4;
    offsetx = 0.1f;

    zSceneLoad(scene.get());
    // No object was loaded.
    EXPECT_EQ(stepNames(), (std::vector<std::string>{"scene load"}));
    EXPECT_EQ(globals.player.shinyPoints, 1234u);
    EXPECT_EQ(globals.player.tamblorData.MaxHealth, 0);
    EXPECT_EQ(offsetx, 0.1f);
    EXPECT_TRUE(xBaseIsEnabled(portal));
}

// Saved with 0x30101 and loaded over 0x20000, the result 0x20101 takes the low 16 bits (0x0101)
// from the save and keeps the live high bits (0x20000).
TEST_F(sceneTest, CountersClientKeepsOnlyTheLowCheatBits) {
    g_flg_chEnabled = 0x30101;
    zSceneSave(scene.get());
    g_flg_chEnabled = 0x20000;
    sSteps.clear();
    zSceneLoad(scene.get());
    EXPECT_EQ(g_flg_chEnabled, 0x20101u);
}

// Saves four objects of saved types, scrambles their state and flags, then loads. Each gets back
// exactly what it had, including the timer's and group's disabled state.
TEST_F(sceneTest, SceneClientRoundTripsItsObjects) {
    const uint16_t saved = XBASE_ENABLED | 0x2;
    xCounterAsset counterAsset{};
    _xCounter counter{};
    counter.base.baseType = 22;
    counter.base.baseFlags = saved;
    counter.asset = &counterAsset;
    counter.count = -3;
    counter.state = 1;
    add(&counter);
    xTimer timer{};
    timer.base.baseType = 14;
    timer.base.baseFlags = 0x2; // disabled
    timer.state = 1;
    timer.secondsLeft = 2.75f;
    add(&timer);
    xGroup group{};
    group.base.baseType = 17;
    group.base.baseFlags = 0x2;
    add(&group);
    zRaceTimerAsset raceAsset{};
    raceAsset.flags = 1; // counts down
    raceAsset.startTime = -1;
    raceAsset.endTime = 5;
    zRaceTimer race{};
    race.base.baseType = 109;
    race.base.baseFlags = saved;
    race.asset = &raceAsset;
    race.bestTime = 42.5f;
    add(&race);
    // Not flagged for saving, and beyond the saved types: neither is written nor read.
    xBase* unsaved = base(16, 0, XBASE_ENABLED);
    xBase* beyond = base(110, 0, saved);
    // The dispatcher, type 30 and flagged like the saved ones, is re-enabled by the load, unlike
    // the two objects above it.
    xBase* dispatcher = base(30, 0, saved);
    offsetx = -0.2f;
    offsety = 0.15f;

    zSceneSave(scene.get());
    counter.count = 9;
    counter.state = 0;
    xBaseDisable(&counter.base);
    timer.state = 0;
    timer.secondsLeft = 0.0f;
    xBaseEnable(&timer.base);
    xBaseEnable(&group.base);
    race.bestTime = 0.0f;
    xBaseDisable(unsaved);
    xBaseDisable(beyond);
    xBaseDisable(dispatcher);
    offsetx = offsety = 0.0f;
    zSceneLoad(scene.get());

    EXPECT_EQ(counter.count, -3);
    EXPECT_EQ(counter.state, 1);
    EXPECT_TRUE(xBaseIsEnabled(&counter.base));
    EXPECT_EQ(timer.state, 1);
    EXPECT_EQ(timer.secondsLeft, 2.75f);
    EXPECT_FALSE(xBaseIsEnabled(&timer.base));
    EXPECT_FALSE(xBaseIsEnabled(&group.base));
    EXPECT_EQ(race.bestTime, 42.5f);
    // Counting down, load sets start to the best time, 42.5, and victoryTime to 42.5 - 5 = 37.5.
    EXPECT_EQ(race.startTime, 42.5f);
    EXPECT_EQ(race.endTime, 5.0f);
    EXPECT_EQ(race.victoryTime, 37.5f);
    EXPECT_FALSE(xBaseIsEnabled(unsaved));
    EXPECT_FALSE(xBaseIsEnabled(beyond));
    EXPECT_TRUE(xBaseIsEnabled(dispatcher));
    EXPECT_EQ(offsetx, -0.2f);
    EXPECT_EQ(offsety, 0.15f);

    // Counting up, the span is end - start.
    raceAsset.flags = 0;
    zSceneLoad(scene.get());
    // Counting up, victoryTime is 5 - 42.5 = -37.5.
    EXPECT_EQ(race.victoryTime, -37.5f);
}

// keeps is flagged for saving and resets is not. Both hear the finish events and the reset, but
// only keeps is enabled after the load, so only keeps hears the three prepare events. The counters
// show the same split: the saved one gets its live count back, and the plain one takes the asset's
// count 3 and state 0.
TEST_F(sceneTest, ResetSavesResetsByTypeAndLoads) {
    const uint16_t saved = XBASE_ENABLED | 0x2;
    xBase* keeps = base(16, 1, saved);
    xBase* resets = base(16, 2, XBASE_ENABLED);
    xBase* lobMaster = base(35, 3, 0); // disabled: its forced reset does not reach it
    xBase* grp = base(17, 4, XBASE_ENABLED);
    for (xBase* b : {keeps, resets, lobMaster, grp})
        b->eventFunc = recordEvents;
    // A counter reset takes its flags from the asset, so being saved is the asset's choice.
    xCounterAsset savedAsset{}, plainAsset{};
    savedAsset.base.baseFlags = saved;
    plainAsset.base.baseFlags = XBASE_ENABLED;
    _xCounter savedCounter{}, plainCounter{};
    for (_xCounter* c : {&savedCounter, &plainCounter}) {
        c->base.baseType = 22;
        c->count = 7;
        c->state = 1;
        add(c);
    }
    savedCounter.asset = &savedAsset;
    plainCounter.asset = &plainAsset;
    for (xCounterAsset* a : {&savedAsset, &plainAsset}) {
        a->base.baseType = 22;
        a->count = 3;
    }
    savedCounter.base.baseFlags = saved;
    plainCounter.base.baseFlags = XBASE_ENABLED;

    zSceneReset();

    // "Room Finish" and "Scene Finish", the reset, then the three prepare events to what is
    // enabled after the load.
    EXPECT_EQ(eventsOf(keeps), (std::vector<uint32_t>{90, 88, 10, 87, 89, 476}));
    EXPECT_EQ(eventsOf(resets), (std::vector<uint32_t>{90, 88, 10}));
    EXPECT_TRUE(eventsOf(lobMaster).empty());
    EXPECT_TRUE(eventsOf(grp).empty());
    EXPECT_TRUE(xBaseIsEnabled(keeps));
    EXPECT_FALSE(xBaseIsEnabled(resets));
    EXPECT_EQ(savedCounter.count, 7);
    EXPECT_EQ(savedCounter.state, 1);
    EXPECT_EQ(plainCounter.count, 3);
    EXPECT_EQ(plainCounter.state, 0);

    std::vector<std::string> names = stepNames();
    // Index of a step's first appearance, or names.size() when it never ran.
    auto at = [&](const char* n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    // The saved counter is saved before the objects reset, and loaded after.
    EXPECT_LT(at("save Counter"), at("reset Counter"));
    EXPECT_LT(at("reset Counter"), at("load Counter"));
    // Once for each of the two counters.
    EXPECT_EQ(std::count(names.begin(), names.end(), "reset Counter"), 2);
}

// An explosion's presence does not outlive the reset: it ends before the transient tree is
// emptied, so an entry that a flame takes after the reset stays the flame's when the
// presence's time would have run out.
TEST_F(sceneTest, AResetEndsTheExplosionsBeforeTheTransientTreeIsEmptied) {
    const xBox area = {{-50.0f, -10.0f, -50.0f}, {50.0f, 10.0f, 50.0f}};
    // Opens the transient space for an area 100 by 20 by 100, centred on the origin.
    xTransient::scene_enter(area);
    const std::string type =
        "[Lasting]\npresence.life = 5\npresence.damage_other = 1\npresence.radius_begin = 1\n";
    zExplosion::load_types(type.data(), type.size());
    zExplosion::gServices = {};
    zExplosion::scene_enter();
    zExplosion::scene_state& S = zExplosion::state();
    zExplosion::emit(5, {0.0f, 0.0f, 0.0f});
    zExplosion::emit(0, {10.0f, 0.0f, 10.0f});
    zExplosion::update(0.1f);
    // After 0.1 seconds, exactly one presence is live and motes are in use.
    ASSERT_EQ(S.presi_size, 1);
    ASSERT_GT(S.motes_used, 0);

    zSceneReset();
    EXPECT_EQ(S.presi_size, 0);
    EXPECT_EQ(S.motes_used, 0);

    xSpacePartitionTree2D& tree = xTransient::space_tree;
    int flameMark = 0;
    xSpacePartitionTree2D::entry_data* flame = tree.new_entry();
    ASSERT_NE(flame, nullptr);
    flame->data = &flameMark;
    ASSERT_TRUE(tree.insert_internal(flame, -0.5f, -0.5f, 0.5f, 0.5f, 1.0f));
    // Ten one-second updates run past presence.life = 5, when a presence still held after the
    // reset would have ended and freed its entry.
    for (int i = 0; i < 10; i++)
        zExplosion::update(1.0f);
    tree.reset_searchid();
    const int found = tree.search(
        -1.0f, -1.0f, 1.0f, 1.0f, [](xSpacePartitionTree2D::entry_data*, void*) {}, nullptr);
    EXPECT_EQ(found, 1) << "the flame's entry was erased";
    EXPECT_EQ(flame->data, &flameMark);
    // If new_entry handed back the flame's entry, it would mean the entry had been freed.
    EXPECT_NE(tree.new_entry(), flame) << "the flame's entry is free again";

    // Leaves the explosion services, types and transient space as they were before the test.
    zExplosion::scene_exit();
    zExplosion::gServices = zExplosion::default_services();
    zExplosion::load_types(nullptr, 0);
    xTransient::scene_exit();
}

// Runs reset twice from the same start and compares everything observable. Count 12 survives
// because the counter is saved, and the timer keeps 1.5. 4000 points reach the thresholds 0, 1000
// and 3000, which gives level 3. Health 5 is 3 + powerUp[9] = 2.
TEST_F(sceneTest, ResettingTwiceGivesTheSameState) {
    const uint16_t saved = XBASE_ENABLED | 0x2;
    xBase* keeps = base(16, 1, saved);
    xBase* resets = base(42, 2, XBASE_ENABLED);
    keeps->eventFunc = recordEvents;
    resets->eventFunc = recordEvents;
    xCounterAsset asset{};
    asset.base.baseType = 22;
    asset.base.baseFlags = saved;
    asset.count = 3;
    _xCounter counter{};
    counter.base.baseType = 22;
    counter.base.baseFlags = saved;
    counter.asset = &asset;
    counter.count = 12;
    add(&counter);
    xTimer timer{};
    timer.base.baseType = 14;
    timer.base.baseFlags = saved;
    timer.secondsLeft = 1.5f;
    timer.state = 1;
    add(&timer);
    globals.player.shinyPoints = 4000;
    globals.player.powerUp[9] = 2;

    struct snapshot {
        uint16_t keepsFlags, resetsFlags, counterFlags;
        int16_t count;
        float seconds;
        uint32_t points, level;
        int32_t health;
        std::vector<uint32_t> events;
        std::vector<std::string> steps;
        // Defaulted equality compares every field, including the event and step vectors.
        bool operator==(const snapshot&) const = default;
    };
    auto take = [&]() {
        return snapshot{keeps->baseFlags,
                        resets->baseFlags,
                        counter.base.baseFlags,
                        counter.count,
                        timer.secondsLeft,
                        globals.player.shinyPoints,
                        globals.player.upgradeLevel,
                        globals.player.dorrelData.MaxHealth,
                        eventsOf(keeps),
                        sSteps};
    };

    zSceneReset();
    snapshot first = take();
    // Clears both logs so the second snapshot holds only the second reset's steps and events.
    sSteps.clear();
    sEvents.clear();
    zSceneReset();
    snapshot second = take();
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.count, 12);
    EXPECT_EQ(first.seconds, 1.5f);
    EXPECT_EQ(first.level, 3u);
    EXPECT_EQ(first.health, 5);
}

TEST_F(sceneTest, ACounterStaysACounterWhateverItsAssetSays) {
    // A counter asset whose base-type byte says "race timer" (109) and whose flags ask for
    // saving: the object reports 109, but it was created as a counter and stays one through
    // resets, saves and loads; nothing reads it as a bigger record.
    struct {
        // The view spans only this wrapper, which holds nothing but a counter record.
        xCounterAsset record;
    } asset{};
    asset.record.base.id = 0x1234;
    asset.record.base.baseType = 109;
    asset.record.base.baseFlags = XBASE_ENABLED | 0x2;
    asset.record.count = 5;
    auto counter = std::make_unique<_xCounter>();
    // Creates the counter through its kind's init with that view, then sets the kind on the base
    // by hand.
    xCounterKind.init(&counter->base, xAssetView(&asset, sizeof(asset)), xCounterKind);
    counter->base.kind = &xCounterKind;
    add(counter.get());
    EXPECT_EQ(counter->base.baseType, 109);

    counter->count = 2;
    zSceneReset();
    EXPECT_EQ(counter->base.kind, &xCounterKind);
    EXPECT_EQ(counter->base.baseType, 109);
    // The reset saved the count before resetting it, and the load put the saved one back.
    EXPECT_EQ(counter->count, 2);
    zSceneReset();
    EXPECT_EQ(counter->count, 2);
    EXPECT_EQ(counter->base.kind, &xCounterKind);
}

// The check point lands in the player globals. DeactivateCB sets 0x40, and ActivateCB clears it
// again while the other flags stay put.
TEST_F(sceneTest, CheckPointAndCullingCallbacks) {
    zSceneStoreCheckPoint(xVec3{1.0f, 2.0f, 3.0f}, 0.5f, 77);
    EXPECT_EQ(globals.player.checkpointPos.x, 1.0f);
    EXPECT_EQ(globals.player.checkpointPos.z, 3.0f);
    EXPECT_EQ(globals.player.checkpointYaw, 0.5f);
    EXPECT_EQ(globals.player.checkpointId, 77u);

    xBase b{};
    b.baseFlags = XBASE_ENABLED;
    DeactivateCB(&b);
    EXPECT_EQ(b.baseFlags, XBASE_ENABLED | 0x40);
    ActivateCB(&b);
    EXPECT_EQ(b.baseFlags, XBASE_ENABLED);
}
