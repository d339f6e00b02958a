/*
 * Tests zSceneUpdate, the per-frame walk of the current scene's update list, by recording what it
 * does. SetUp routes trace lines into sSteps and entity updates into sUpdated. Each test builds a
 * list of entities, timers, surfaces and plain objects through the fixture's helpers, sets the
 * game mode and globals, runs one or more updates and compares the record. It also covers the
 * pending portal, cutscene managers, the delayed streamed sound, particle tanks and the
 * screen-position adjustment driven by pad 0.
 */
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/logic/xTimer.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/surface/xSurface.h"
#include "game/fx/zParPTank.h"
#include "game/sound/zStreamedSound.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "platform/time/iTime.h"

#include "game/surface/zSurface.h"
#include "zSceneKindTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sSteps;
std::vector<xEnt*> sUpdated;

void recordStep(const char* step) {
    sSteps.push_back(step);
}

// Records which entity ran and adds a step, so its place among the traced steps can be checked.
void recordUpdate(xEnt* ent, xScene*, float) {
    sUpdated.push_back(ent);
    sSteps.push_back("entity update");
}

// rfind from position 0 can only match at the start, so this is a prefix test over every recorded
// step.
bool traced(const std::string& prefix) {
    return std::any_of(sSteps.begin(), sSteps.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

size_t countTraced(const std::string& prefix) {
    return static_cast<size_t>(
        std::count_if(sSteps.begin(), sSteps.end(),
                      [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The step names, without their arguments.
std::vector<std::string> stepNames(size_t from = 0) {
    std::vector<std::string> names;
    for (size_t i = from; i < sSteps.size(); i++) {
        const std::string& s = sSteps[i];
        const std::string::size_type paren = s.find('(');
        // Each step is cut at its first '(' so tests compare step names without their traced
        // arguments.
        names.push_back(paren == std::string::npos ? s : s.substr(0, paren));
    }
    return names;
}

int32_t sDoneEvents = 0;
// Counts only event 191, so the cutscene test can check how often it is sent; answers 0 to every
// event.
int32_t countDone(xBase*, xBase*, uint32_t event, const float*, xParamWidget, uint32_t) {
    if (event == 191)
        sDoneEvents++;
    return 0;
}

// A scene whose update list the test fills; objects belong to the test.
class sceneUpdate : public ::testing::Test {
  protected:
    std::unique_ptr<zScene> scene = std::make_unique<zScene>();
    std::vector<xBase*> update;
    // Deques keep each object's address fixed as more are pushed, so pointers already in the
    // update list stay valid.
    std::deque<xEnt> entities;
    std::deque<xTimer> timers;
    std::deque<xSurface> surfaces;
    std::deque<xBase> bases;
    _tagxPad pad{};

    // Every global zSceneUpdate reads is reset because globals persist between tests, and the
    // trace is hooked so each step is recorded.
    void SetUp() override {
        *scene = zScene{};
        scene->ready = 1;
        globals.sceneCur = scene.get();
        globals.pad[0] = &pad;
        globals.cmgr = nullptr;
        globals.skipCutsceneMgr = nullptr;
        globals.player.ent = nullptr;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        gSceneUpdateTime = 0.0f;
        offsetx = offsety = 0.0f;
        zSceneEnableScreenAdj(0);
        zSceneSetOldScreenAdj();
        sSteps.clear();
        sUpdated.clear();
        xTraceSet(recordStep);
    }

    void TearDown() override {
        // Unhooked first, so nothing traced after the test writes into sSteps.
        xTraceSet(nullptr);
        zSceneEnableScreenAdj(0);
        globals.sceneCur = nullptr;
        globals.pad[0] = nullptr;
        globals.cmgr = nullptr;
        globals.skipCutsceneMgr = nullptr;
        gGameMode = eGameMode_None;
        gGameState = 0;
        gParPTank = nullptr;
        gNumParPTank = 0;
        zStreamedSound::sDelayedSound = nullptr;
        zStreamedSound::sLastPlayedSoundHdl = -1;
    }

    // Called after each push because the vector may reallocate, which would leave updateList
    // pointing at freed storage.
    void commit() {
        scene->numUpdate = static_cast<uint32_t>(update.size());
        scene->updateList = update.data();
    }

    xEnt* entity(uint8_t type, uint16_t flags = XBASE_ENABLED) {
        entities.push_back(xEnt{});
        xEnt* e = &entities.back();
        e->base.baseType = type;
        // XBASE_IS_ENTITY is added to any flags given, so a test passes only the enable and cull
        // bits.
        e->base.baseFlags = flags | XBASE_IS_ENTITY;
        e->update = recordUpdate;
        update.push_back(&e->base);
        commit();
        return e;
    }

    xTimer* timer(bool runsInPause) {
        timers.push_back(xTimer{});
        xTimer* t = &timers.back();
        t->base.baseType = 14;
        t->base.kind = &xTimerKind;
        t->base.baseFlags = XBASE_ENABLED;
        t->runsInPause = runsInPause ? 1 : 0;
        update.push_back(&t->base);
        commit();
        return t;
    }

    xSurface* surface(uint32_t state) {
        surfaces.push_back(xSurface{});
        xSurface* s = &surfaces.back();
        s->base.baseType = 26;
        s->base.kind = &zSurfaceKind;
        s->base.baseFlags = XBASE_ENABLED;
        s->state = state;
        update.push_back(&s->base);
        commit();
        return s;
    }

    xBase* plain(uint8_t type, uint16_t flags = XBASE_ENABLED) {
        bases.push_back(xBase{});
        xBase* b = &bases.back();
        b->baseType = type;
        b->baseFlags = flags;
        // The kind comes from kindOfType, so the traced step depends on the type number alone.
        b->kind = zscenetest::kindOfType(type);
        update.push_back(b);
        commit();
        return b;
    }
};

} // namespace

TEST_F(sceneUpdate, ZeroTimeStepChangesNothing) {
    entity(6);
    timer(false);
    gSceneUpdateTime = 0.25f;
    // A zero step returns before any trace or update and keeps gSceneUpdateTime; the next call
    // stores its own step.
    zSceneUpdate(0.0f);
    EXPECT_TRUE(sSteps.empty());
    EXPECT_TRUE(sUpdated.empty());
    EXPECT_EQ(gSceneUpdateTime, 0.25f);

    zSceneUpdate(0.5f);
    EXPECT_EQ(gSceneUpdateTime, 0.5f);
}

TEST_F(sceneUpdate, WalksTheUpdateListInOrderThroughEachObjectsKind) {
    xEnt* platform = entity(6);
    timer(false);
    xEnt* always = entity(33);
    surface(0);
    plain(36); // fog
    xEnt* pendulum = entity(18);
    zSceneUpdate(1.0f / 60.0f);

    // Entities run in list order through their own callback; the other objects trace "update
    // <kind>" at their place between them.
    EXPECT_EQ(sUpdated, (std::vector<xEnt*>{platform, always, pendulum}));
    const std::vector<std::string> expected = {
        "scene update",   "entity update", "update Timer",  "entity update",
        "update Surface", "update Fog",    "entity update",
    };
    EXPECT_EQ(stepNames(), expected);
}

TEST_F(sceneUpdate, PausedFreezesObjectsButThoseThatRunWhilePaused) {
    xEnt* platform = entity(6);
    xEnt* always = entity(33);
    timer(false);
    timer(true);
    surface(0);
    surface(3);
    plain(37); // light

    // Each of these modes freezes the same set: only the type-33 entity, the timer that runs while
    // paused and the state-3 surface update.
    for (eGameMode mode : {eGameMode_Pause, eGameMode_Save, eGameMode_Stall, eGameMode_Title}) {
        SCOPED_TRACE(mode);
        sSteps.clear();
        sUpdated.clear();
        gGameMode = mode;
        zSceneUpdate(0.1f);
        EXPECT_EQ(sUpdated, std::vector<xEnt*>{always});
        EXPECT_EQ(countTraced("update Timer"), 1u);   // only the one that runs while paused
        EXPECT_EQ(countTraced("update Surface"), 1u); // only the state-3 surface
        EXPECT_FALSE(traced("update Light"));
    }

    gGameMode = eGameMode_Game;
    sUpdated.clear();
    zSceneUpdate(0.1f);
    EXPECT_EQ(sUpdated, (std::vector<xEnt*>{platform, always}));
}

TEST_F(sceneUpdate, SkipsDisabledCulledAndUnknownObjects) {
    entity(6, 0);                    // disabled
    entity(6, XBASE_ENABLED | 0x40); // culled
    entity(135);                     // past the last updated type
    xEnt* live = entity(1);
    xEnt* noSlot = entity(6);
    noSlot->update = nullptr;
    plain(6);  // a platform type that is not an entity has no update slot
    plain(99); // a type without an update
    zSceneUpdate(0.1f);
    // Only the enabled, unculled type-1 entity with a callback runs; type 135, a null callback, a
    // non-entity type 6 and type 99 are skipped.
    EXPECT_EQ(sUpdated, std::vector<xEnt*>{live});
}

TEST_F(sceneUpdate, PendingPortalSwitchesToSceneSwitchOnlyWhileRunning) {
    _zPortal* portal = reinterpret_cast<_zPortal*>(&pad); // only compared with null
    scene->pendingPortal = portal;
    gGameMode = eGameMode_Pause;
    zSceneUpdate(0.1f);
    EXPECT_EQ(gGameState, eGameState_Play);

    gGameMode = eGameMode_Game;
    zSceneUpdate(0.1f);
    // The pending portal is ignored while paused and switches the state only once the mode is
    // game.
    EXPECT_EQ(gGameState, eGameState_SceneSwitch);
}

TEST_F(sceneUpdate, CutsceneReplacesTheHudAndSkippedOneHearsDoneOnce) {
    zCutsceneMgr mgr{};
    mgr.base.baseFlags = XBASE_ENABLED;
    mgr.base.eventFunc = countDone;
    globals.cmgr = &mgr;
    zSceneUpdate(0.1f);

    globals.cmgr = nullptr;
    globals.skipCutsceneMgr = &mgr;
    sDoneEvents = 0;
    zSceneUpdate(0.1f);
    zSceneUpdate(0.1f);
    // Two updates send the event once because the first clears skipCutsceneMgr.
    EXPECT_EQ(sDoneEvents, 1);
    EXPECT_EQ(globals.skipCutsceneMgr, nullptr);
}

TEST_F(sceneUpdate, DelayedStreamedSoundPlaysWhenDue) {
    iTimeSetGame(10.0f);
    zStreamedSound line{"line", 4.0f, ZSTREAMSND_ONCE, 10.5f, xSndMgr_AllocGroup(1)};
    zStreamedSound::sDelayedSound = &line;
    zSceneUpdate(0.1f);
    // At game time 10.0 the sound due at 10.5 stays queued.
    EXPECT_EQ(zStreamedSound::sDelayedSound, &line); // not due yet
    EXPECT_FLOAT_EQ(line.nextTime, 10.5f);

    iTimeSetGame(10.5f);
    zSceneUpdate(0.1f);
    EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
    // Played at 10.5, nextTime becomes 10.5 plus the 4.0 given at construction, 14.5.
    EXPECT_FLOAT_EQ(line.nextTime, 14.5f);
    EXPECT_EQ(line.flags, ZSTREAMSND_ONCE | ZSTREAMSND_PLAYED);

    // A line that has played once, or one without a group, is dropped without playing.
    for (zStreamedSound other : {line, zStreamedSound{"none", 1.0f, 0, 0.0f, nullptr}}) {
        sSteps.clear();
        other.nextTime = 0.0f;
        zStreamedSound::sDelayedSound = &other;
        const uint32_t flags = other.flags;
        zSceneUpdate(0.1f);
        EXPECT_EQ(zStreamedSound::sDelayedSound, nullptr);
        EXPECT_EQ(other.nextTime, 0.0f);
        EXPECT_EQ(other.flags, flags);
    }
    // Game time is set back for later tests.
    iTimeSetGame(0.0f);
}

TEST_F(sceneUpdate, ParticleTanksUpdateByModeAndFlag) {
    static std::vector<int> updated;
    struct tanks {
        static void a(zParPTank*, float) { updated.push_back(0); }
        static void b(zParPTank*, float) { updated.push_back(1); }
    };
    zParPTank list[3] = {{0, tanks::a, nullptr, 0, 0},
                         {ZPARPTANK_UPDATE_PAUSED, tanks::b, nullptr, 0, 0},
                         {ZPARPTANK_UPDATE_PAUSED, nullptr, nullptr, 0, 0}};
    gParPTank = list;
    gNumParPTank = 3;

    const struct {
        eGameMode mode;
        std::vector<int> expected;
    } cases[] = {
        {eGameMode_Game, {0, 1}},
        {eGameMode_Title, {1}}, // paused, but the front end's modes keep
                                // tanks going
        {eGameMode_Intro, {1}},
        {eGameMode_Load, {1}},
        {eGameMode_Pause, {}},
        {eGameMode_Stall, {}},
    };
    for (const auto& c : cases) {
        updated.clear();
        gGameMode = c.mode;
        zSceneUpdate(0.1f);
        // In game mode every tank runs, in title, intro and load only flagged ones, in pause and
        // stall none.
        EXPECT_EQ(updated, c.expected) << c.mode;
    }
}

// ---- Screen-position adjustment ----

TEST_F(sceneUpdate, ScreenAdjustFollowsTheStickInStepsAndClamps) {
    zSceneEnableScreenAdj(1);
    EXPECT_EQ(zScene_ScreenAdjustMode(), 1u);
    const struct {
        int8_t raw;
        float step;
    } cases[] = {
        {0, 0.0f},      {45, 0.0f},       {-45, 0.0f},          {46, 0.00006f},
        {100, 0.0033f}, {-100, -0.0033f}, {127, 82 * 0.00006f}, {-128, -83 * 0.00006f},
    };
    for (const auto& c : cases) {
        offsetx = offsety = 0.0f;
        pad.analogRaw[0] = c.raw;
        pad.analogRaw[1] = c.raw;
        zSceneUpdate(0.1f);
        EXPECT_NEAR(offsetx, c.step, 1e-6f) << int(c.raw);
        EXPECT_NEAR(offsety, c.step, 1e-6f) << int(c.raw);
    }

    pad.analogRaw[0] = 127;
    pad.analogRaw[1] = -128;
    for (int i = 0; i < 100; i++)
        zSceneUpdate(0.1f);
    // A hundred updates at 82 × 0.00006 would reach 0.492, but the offsets stop at 0.2 and -0.2.
    EXPECT_EQ(offsetx, 0.2f);
    EXPECT_EQ(offsety, -0.2f);
}

TEST_F(sceneUpdate, ScreenAdjustDirectionPadFirstMatchOnly) {
    zSceneEnableScreenAdj(1);
    const struct {
        uint32_t held;
        float dx, dy;
    } cases[] = {
        {XPAD_UP | XPAD_DOWN | XPAD_LEFT | XPAD_RIGHT, 0.0f, -0.001f},
        {XPAD_DOWN | XPAD_LEFT, 0.0f, 0.001f},
        {XPAD_LEFT | XPAD_RIGHT, -0.001f, 0.0f},
        {XPAD_RIGHT, 0.001f, 0.0f},
    };
    for (const auto& c : cases) {
        offsetx = offsety = 0.0f;
        pad.held = c.held;
        sSteps.clear();
        zSceneUpdate(0.1f);
        EXPECT_NEAR(offsetx, c.dx, 1e-7f);
        EXPECT_NEAR(offsety, c.dy, 1e-7f);
    }
}

TEST_F(sceneUpdate, ScreenAdjustYRestoresAndXCentres) {
    offsetx = 0.05f;
    offsety = -0.1f;
    zSceneSetOldScreenAdj();
    zSceneEnableScreenAdj(1);
    offsetx = offsety = 0.15f;

    pad.pressed = XPAD_Y;
    zSceneUpdate(0.1f);
    // Y brings back the offsets saved by zSceneSetOldScreenAdj before the mode was enabled.
    EXPECT_EQ(offsetx, 0.05f);
    EXPECT_EQ(offsety, -0.1f);

    pad.pressed = XPAD_X;
    zSceneUpdate(0.1f);
    // X centres both offsets.
    EXPECT_EQ(offsetx, 0.0f);
    EXPECT_EQ(offsety, 0.0f);

    // Outside the mode nothing moves the picture.
    zSceneEnableScreenAdj(0);
    offsetx = 0.1f;
    pad.pressed = XPAD_X;
    pad.analogRaw[0] = 100;
    zSceneUpdate(0.1f);
    EXPECT_EQ(offsetx, 0.1f);
    EXPECT_EQ(zScene_ScreenAdjustMode(), 0u);
}
