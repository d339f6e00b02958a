#include "game/zCutsceneMgr.h"

#include "core/base/xBaseKind.h"
#include "core/cutscene/xCutscene.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/particle/xParEmitter.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/fx/zCineFX.h"
#include "game/fx/zWadCine.h"
#include "testUtil.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zgametest;

namespace {

constexpr uint8_t OTHER = 11;
// Object 1 of the test scene hears what the managers' links pass on.
constexpr uint32_t LISTENER = 1;
constexpr uint32_t PLAYER_ID = 100;
constexpr uint32_t MGR_ID = 200;

// The stand-in cutscene player: one cutscene slot whose readiness, time and release the
// tests decide.
struct standIn {
    xCutscene csn{};
    bool createFails = false;
    int loadStepsToReady = 0; // load steps until the cutscene is ready
    int loadSteps = 0;
    int updates = 0;
    int destroyFailures = 0; // releases refused before one succeeds
    int destroys = 0;
    bool destroyClears = false; // a release empties the record, as the cutscene player's does
    bool endsAfterUpdate = false;
    uint32_t createdId = 0;
    uint32_t createdOptions = 0;
};
standIn* gStandIn = nullptr;

const zCutscenePlayer kStandIn = {
    [](uint32_t id, uint32_t options) -> xCutscene* {
        gStandIn->createdId = id;
        gStandIn->createdOptions = options;
        if (gStandIn->createFails)
            return nullptr;
        gStandIn->csn.ready = gStandIn->loadStepsToReady == 0 ? 1 : 0;
        return &gStandIn->csn;
    },
    [](xCutscene* c) -> int32_t {
        gStandIn->destroys++;
        if (gStandIn->destroyFailures > 0) {
            gStandIn->destroyFailures--;
            return 0;
        }
        if (gStandIn->destroyClears)
            *c = {};
        return 1;
    },
    [](xCutscene*) -> int32_t { return 1; },
    [](xCutscene* c) -> int32_t {
        if (++gStandIn->loadSteps >= gStandIn->loadStepsToReady)
            c->ready = 1;
        return int32_t(c->ready);
    },
    [](xCutscene* c, float dt) -> int32_t {
        gStandIn->updates++;
        c->time += dt;
        return gStandIn->endsAfterUpdate ? 0 : 1;
    },
};

// A "CSNM" asset with links Play -> listener 24 and Done -> listener 191.
struct csnmAsset {
    zCutsceneMgrAsset rec{};
    xLinkAsset links[2]{};

    explicit csnmAsset(uint32_t id, uint32_t cutscene = 0x1234) {
        rec.base.id = id;
        rec.base.baseType = 40;
        rec.base.linkCount = 2;
        rec.base.baseFlags = XBASE_ENABLED;
        rec.cutsceneID = cutscene;
        rec.options = 0x55;
        for (int i = 0; i < 2; i++) {
            links[i].srcEvent = static_cast<uint16_t>(i == 0 ? 24 : 191);
            links[i].dstEvent = static_cast<uint16_t>(i == 0 ? 24 : 191);
            links[i].dstAssetID = LISTENER;
        }
    }
};
static_assert(sizeof(csnmAsset) == 204 + 64);

struct zCutsceneMgrTest : ::testing::Test {
    xCamScreen screen = {};
    standIn player;
    testScene sc{{OTHER}};
    xEnt playerEnt{};
    _tagxPad pad{};
    csnmAsset asset{MGR_ID};
    zCutsceneMgr mgr{};

    void SetUp() override {
        gStandIn = &player;
        zCutsceneMgrSetPlayer(&kStandIn);
        zCutsceneMgrResetModule();
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
        playerEnt.base.id = PLAYER_ID;
        playerEnt.base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        playerEnt.base.eventFunc = recordEvent;
        globals.player.ent = &playerEnt;
        globals.pad[0] = &pad;
        // The game's screen, without a render camera: only its field of view is kept.
        screen = {};
        screen.fov = 1.309f;
        gCameraScreen = &screen;
        makeManager(mgr, asset);
    }
    void TearDown() override {
        gStandIn = nullptr;
        gCameraScreen = nullptr;
        resetGame();
    }

    void makeManager(zCutsceneMgr& m, csnmAsset& a) {
        zCutsceneMgrInit(&m, xAssetView(&a, sizeof(a)));
        m.base.kind = &zCutsceneMgrKind;
        zSceneObjHashtableAdd(m.base.id, &m.base);
    }

    void preload(const float* param = nullptr) {
        zEntEvent(nullptr, 0, &mgr.base, 190, param, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    }

    void update(float dt = 1.0f / 60.0f) { zCutsceneMgrUpdate(&mgr.base, &sc.scene, dt); }
};

TEST_F(zCutsceneMgrTest, PreloadBlocksUntilReadyThenPlaysAndTakesThePlayer) {
    player.loadStepsToReady = 3;
    const float param[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    preload(param);
    EXPECT_EQ(player.loadSteps, 3);
    EXPECT_EQ(player.createdId, 0x1234u);
    EXPECT_EQ(player.createdOptions, 0x55u);
    EXPECT_EQ(globals.cmgr, &mgr);
    EXPECT_EQ(mgr.musicPaused, 1);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{24});
    EXPECT_EQ(eventsOf(PLAYER_ID), (std::vector<uint32_t>{8, 4}));
}

TEST_F(zCutsceneMgrTest, PreloadInTheBackgroundStartsOnAnUpdate) {
    player.loadStepsToReady = 2;
    const float param[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    preload(param);
    // Returned at once: nothing loaded, nothing played, music untouched.
    EXPECT_EQ(player.loadSteps, 0);
    EXPECT_EQ(globals.cmgr, &mgr);
    EXPECT_EQ(mgr.musicPaused, 0);
    EXPECT_TRUE(eventsOf(LISTENER).empty());
    update();
    EXPECT_TRUE(eventsOf(LISTENER).empty());
    update();
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{24});
    EXPECT_EQ(eventsOf(PLAYER_ID), (std::vector<uint32_t>{8, 4}));
    EXPECT_EQ(player.updates, 0); // playback starts on the next update
}

TEST_F(zCutsceneMgrTest, PreloadThatCannotCreateOrFindsOneActiveOnlyPausesTheMusic) {
    const float param[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    player.createFails = true;
    preload(param);
    EXPECT_EQ(mgr.musicPaused, 1);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_TRUE(eventLog().empty());

    // Another manager is active: this one pauses the music and stops there.
    player.createFails = false;
    player.createdId = 0;
    csnmAsset otherAsset(MGR_ID + 1);
    zCutsceneMgr other{};
    makeManager(other, otherAsset);
    globals.cmgr = &other;
    mgr.musicPaused = 0;
    preload(param);
    EXPECT_EQ(mgr.musicPaused, 1);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(globals.cmgr, &other);
    EXPECT_EQ(player.createdId, 0u);
}

TEST_F(zCutsceneMgrTest, WithCutscenesOffPreloadSaysPlayAndDoneAtOnce) {
    qv27test::reportCapture capture;
    globals.NoCutscenes = 1;
    const float param[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    preload(param);
    EXPECT_EQ(eventsOf(LISTENER), (std::vector<uint32_t>{24, 191}));
    EXPECT_EQ(globals.skipCutsceneMgr, &mgr);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(player.createdId, 0u);
    // The player keeps control and stays in view.
    EXPECT_TRUE(eventsOf(PLAYER_ID).empty());
    EXPECT_EQ(globals.player.controlOwner, 0u);
    EXPECT_EQ(capture.text(), "cutscene skipped\n");
    // Only Preload is answered.
    zEntEvent(&mgr.base, 19);
    EXPECT_EQ(mgr.stop, 0u);
}

TEST_F(zCutsceneMgrTest, NothingMovesWhileThePauseLasts) {
    preload();
    gGameMode = eGameMode_Pause;
    update();
    update();
    EXPECT_EQ(player.updates, 0);
    gGameMode = eGameMode_Game;
    update();
    EXPECT_EQ(player.updates, 1);
}

TEST_F(zCutsceneMgrTest, SkipCountsOnlyPastHalfASecondAndTheEndGivesEverythingBack) {
    const float param[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    preload(param);
    screen.fov = 0.7f; // the cutscene's own view
    eventLog().clear();
    player.csn.time = 0.5f;
    pad.pressed = XPAD_A;
    update(0.0f); // time 0.5: too early
    EXPECT_EQ(mgr.stop, 0u);
    update(0.1f); // time 0.6: skips
    EXPECT_EQ(mgr.stop, 1u);
    EXPECT_EQ(globals.cmgr, &mgr); // the end comes with the next update
    pad.pressed = 0;
    const int updates = player.updates;
    update();
    EXPECT_EQ(player.updates, updates);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(mgr.musicPaused, 0);
    EXPECT_EQ(screen.fov, 1.309f);
    EXPECT_EQ(eventsOf(PLAYER_ID), (std::vector<uint32_t>{9, 3}));
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{191});

    // Y skips as well; the other buttons do not.
    struct row {
        uint32_t buttons;
        bool skips;
    };
    for (const row& r : {row{XPAD_Y, true}, row{XPAD_X | XPAD_START, false}}) {
        player.csn.time = 0.0f;
        preload();
        player.csn.time = 1.0f;
        pad.pressed = r.buttons;
        update();
        EXPECT_EQ(mgr.stop != 0, r.skips) << r.buttons;
        pad.pressed = 0;
        mgr.stop = 1;
        update();
        EXPECT_EQ(globals.cmgr, nullptr);
    }
}

TEST_F(zCutsceneMgrTest, AnEmitterRunsExactlyInsideItsSpan) {
    xParEmitter emitter{};
    emitter.base.id = 300;
    emitter.base.kind = &xParEmitterKind;
    zSceneObjHashtableAdd(300, &emitter.base);
    asset.rec.emitterID[4] = 300;
    asset.rec.startTime[4] = 2.0f;
    asset.rec.endTime[4] = 3.0f;
    preload();
    struct row {
        float time;
        bool running;
    };
    for (const row& r :
         {row{1.9f, false}, row{2.0f, true}, row{2.5f, true}, row{3.0f, true}, row{3.1f, false}}) {
        player.csn.time = r.time;
        update(0.0f);
        EXPECT_EQ((emitter.emitFlags & XPAREMITTER_RUNNING) != 0, r.running) << r.time;
    }
    // Running when the cutscene ends: switched off.
    player.csn.time = 2.5f;
    update(0.0f);
    ASSERT_NE(emitter.emitFlags & XPAREMITTER_RUNNING, 0);
    player.endsAfterUpdate = true;
    update(0.0f);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(emitter.emitFlags & XPAREMITTER_RUNNING, 0);
}

TEST_F(zCutsceneMgrTest, ARefusedReleaseIsTriedAgainAndTheEndIsSaidOnce) {
    preload();
    eventLog().clear();
    player.destroyFailures = 1;
    player.endsAfterUpdate = true;
    update();
    EXPECT_EQ(player.destroys, 1);
    EXPECT_EQ(globals.cmgr, &mgr);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{191});
    update();
    EXPECT_EQ(player.destroys, 2);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(eventsOf(LISTENER), std::vector<uint32_t>{191});
    EXPECT_EQ(eventsOf(PLAYER_ID), (std::vector<uint32_t>{9, 3}));
}

TEST_F(zCutsceneMgrTest, AnAbortedCutsceneIsDroppedWithoutDone) {
    preload();
    eventLog().clear();
    player.csn.aborted = 1;
    update();
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_TRUE(eventsOf(LISTENER).empty());
}

// A stand-in for the asset service: the scene's "CSNM" assets.
std::vector<csnmAsset>* gCsnm = nullptr;

TEST_F(zCutsceneMgrTest, ForcedCinematicsStopEachAfterTwoSecondsAndPreloadTheNext) {
    std::vector<csnmAsset> assets = {csnmAsset(MGR_ID), csnmAsset(MGR_ID + 1)};
    gCsnm = &assets;
    static const zGameAssetFuncs funcs = {
        [](uint32_t, uint32_t* size) -> void* {
            *size = 0;
            return nullptr;
        },
        [](uint32_t type, int index, uint32_t* size) -> void* {
            if (type != xFourCC('C', 'S', 'N', 'M') || index < 0 ||
                index >= static_cast<int>(gCsnm->size())) {
                *size = 0;
                return nullptr;
            }
            *size = sizeof(csnmAsset);
            return &(*gCsnm)[index];
        },
        [](uint32_t type) { return type == xFourCC('C', 'S', 'N', 'M') ? 2 : 0; },
    };
    zGameSetAssetFuncs(&funcs);
    zCutsceneMgr second{};
    makeManager(second, assets[1]);
    globals.ForceAllCinematics = 1;
    globals.forcedCutscene = 2; // the first is playing; the second comes next

    preload();
    for (int i = 0; i < 8; i++)
        update(0.25f);
    EXPECT_EQ(mgr.stop, 0u); // 2.0 s played: not yet below the limit
    update(0.25f);
    // Below the limit: the first ended in that update; the second manager was preloaded
    // and is the active one.
    EXPECT_EQ(eventsOf(LISTENER), (std::vector<uint32_t>{24, 191, 24}));
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(globals.cmgr, &second);
    EXPECT_EQ(globals.forcedCutscene, 3);
    gCsnm = nullptr;
}

// A run switched off while a forced cutscene played: the next run's first cutscene still
// plays its whole two seconds, as in a fresh program.
TEST_F(zCutsceneMgrTest, APowerOnGivesTheNextForcedCutsceneItsWholeTwoSeconds) {
    globals.ForceAllCinematics = 1;
    preload();
    for (int i = 0; i < 6; i++)
        update(0.25f);
    ASSERT_NE(mgr.csn, nullptr);
    zEntEvent(nullptr, 0, &mgr.base, 10, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    OSInit();
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    globals.ForceAllCinematics = 1;
    preload();
    for (int i = 0; i < 7; i++)
        update(0.25f);
    EXPECT_EQ(mgr.stop, 0u) << "1.75 s of the next run's cutscene played";
    EXPECT_NE(mgr.csn, nullptr);
}

TEST_F(zCutsceneMgrTest, EntitiesAreHiddenExactlyWhileAManagerIsActive) {
    int visCalls = 0;
    static int* calls;
    calls = &visCalls;
    xEnt ents[2]{};
    for (int i = 0; i < 2; i++) {
        ents[i].base.id = 400 + static_cast<uint32_t>(i);
        ents[i].base.baseFlags = XBASE_ENABLED | XBASE_IS_ENTITY;
        ents[i].visUpdate = [](xEnt*) { (*calls)++; };
        sc.list.push_back(&ents[i].base);
    }
    ents[1].base.baseFlags |= 0x8; // stays in view
    sc.scene.objects = sc.list.data();
    sc.scene.numObjects = static_cast<int32_t>(sc.list.size());

    preload();
    EXPECT_EQ(ents[0].flags & 0x80, 0); // the update decides
    update();
    EXPECT_EQ(ents[0].flags & 0x80, 0x80);
    EXPECT_EQ(ents[1].flags & 0x80, 0);
    EXPECT_EQ(visCalls, 1);
    update();
    EXPECT_EQ(visCalls, 1); // no change, no walk
    mgr.stop = 1;
    update();
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(ents[0].flags & 0x80, 0);
    EXPECT_EQ(visCalls, 3);
}

TEST_F(zCutsceneMgrTest, ResetReturnsToIdleAndGivesBackControl) {
    preload();
    globals.player.controlOwner = 0x8000 | 0x0100;
    mgr.base.baseFlags = 0;
    zEntEvent(nullptr, 0, &mgr.base, 10, nullptr, xParamWidget::none(), 0, FORCE_EVENT_ALWAYS);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(player.destroys, 1);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(globals.player.controlOwner, 0x0100u);
    EXPECT_EQ(mgr.base.baseFlags & XBASE_ENABLED, XBASE_ENABLED);
}

TEST_F(zCutsceneMgrTest, SceneExitEndsTheCutsceneAtOnce) {
    preload();
    eventLog().clear();
    zCutsceneMgrFinishExit(&mgr.base);
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_EQ(mgr.csn, nullptr);
    EXPECT_EQ(eventsOf(PLAYER_ID), (std::vector<uint32_t>{9, 3}));
    EXPECT_TRUE(eventsOf(LISTENER).empty());
}

TEST_F(zCutsceneMgrTest, ModelOverridesMarkModelsAndGiveThemRenderSettings) {
    xCutsceneData recs[4] = {};
    xCutsceneLoaded loaded[4] = {};
    const xModelPipe* pipes[4] = {};
    int data = 0;
    const uint32_t kinds[4] = {1, 2, 1, 1};
    const char* names[4] = {"signs.dff", "lights.dff", "lights.dff", "popper_t_bind.dff"};
    for (int i = 0; i < 4; i++) {
        recs[i].dataType = kinds[i];
        recs[i].assetID = xStrHash(names[i]);
        loaded[i].object = i == 2 ? nullptr : &data; // record 2: no model data
        loaded[i].flags = XCSN_FLAG_LOADED;
    }
    xCutscene csn{};
    csn.toc.data = recs;
    csn.toc.numData = 4;
    csn.loaded = loaded;
    csn.pipes = pipes;
    mgr.csn = &csn;

    asset.rec.cutsceneID = xStrHash("enemy_fogger_intro");
    zCutsceneMgrPlayStart(&mgr);
    EXPECT_EQ(loaded[0].flags, XCSN_FLAG_LOADED | XCSN_FLAG_NO_SHADOW);
    EXPECT_EQ(loaded[1].flags, XCSN_FLAG_LOADED); // not a model
    EXPECT_EQ(loaded[2].flags, XCSN_FLAG_LOADED); // nothing loaded
    EXPECT_EQ(loaded[3].flags, XCSN_FLAG_LOADED);
    EXPECT_EQ(pipes[3], nullptr);

    asset.rec.cutsceneID = xStrHash("enemy_popper_intro");
    zCutsceneMgrPlayStart(&mgr);
    ASSERT_NE(pipes[3], nullptr);
    // The 64-byte settings block: big-endian words 0x00401200 and 0x18000000, then zeros.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(pipes[3]);
    const uint8_t head[8] = {0x00, 0x40, 0x12, 0x00, 0x18, 0x00, 0x00, 0x00};
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(block[i], i < 8 ? head[i] : 0) << i;
    // A blended pipe: the player draws the model through the render buckets.
    EXPECT_NE(pipes[3]->Flags & 0xFF00u, 0u);
    EXPECT_EQ(loaded[3].flags, XCSN_FLAG_LOADED);
    EXPECT_EQ(pipes[0], nullptr);
    mgr.csn = nullptr;
}

TEST_F(zCutsceneMgrTest, AShortAssetMakesAManagerThatAnswersNothing) {
    zCutsceneMgr m{};
    zCutsceneMgrInit(&m, xAssetView(&asset, 100));
    EXPECT_EQ(m.asset, nullptr);
    EXPECT_EQ(m.base.linkCount, 0);
    EXPECT_EQ(m.base.eventFunc, nullptr);
}

} // namespace

// A cutscene whose name has an effect table runs it while it plays: the manager prepares the
// table when the cutscene is ready, runs it every update and stops it at the end.
TEST_F(zCutsceneMgrTest, ACutsceneWithAnEffectTableRunsItWhileItPlays) {
    NCINCutMap* saved[NCIN_REGISTRY_SLOTS];
    std::memcpy(saved, g_cutmap, sizeof saved);
    std::memset(g_cutmap, 0, sizeof g_cutmap);
    zCineFXStartup();
    xCutsceneInfo info{};
    info.assetID = xStrHash("cin_test");
    player.csn.toc.info = &info;
    NCINEntry* streak = &CineFXTableTest::g_TR02_cin_test[1];

    preload();
    update(0.05f); // prepared; at time 0 the streak (from frame 1) waits
    EXPECT_EQ(streak->flags, NCIN_FLAG_FIRSTUPD | NCIN_FLAG_FIRSTFRAME);
    update(); // time 0.05: it runs
    EXPECT_TRUE(streak->flags & NCIN_FLAG_ACTIVE);
    EXPECT_EQ(player.csn.nosey, g_noz_ncin);
    EXPECT_EQ(g_noz_ncin->flags, XCSN_NOSEY_ANIMATED) << "the streak has no render callback";
    update();
    mgr.stop = 1;
    update();
    EXPECT_EQ(globals.cmgr, nullptr);
    EXPECT_FALSE(streak->flags & NCIN_FLAG_ACTIVE);
    EXPECT_TRUE(streak->flags & NCIN_FLAG_DONE) << "its one ending call";
    EXPECT_EQ(player.csn.nosey, nullptr);
    EXPECT_EQ(g_noz_ncin->table, nullptr);

    player.csn.toc.info = nullptr;
    std::memcpy(g_cutmap, saved, sizeof saved);
}

// A cutscene torn down by the scene's exit, by a reset or by its abort still ends its effect
// table before the release empties the cutscene's record: the running entry gets its ending
// call, the callback object lets go of the table, and the next cutscene prepares its own table
// afresh.
TEST_F(zCutsceneMgrTest, ATeardownEndsTheEffectTableAndTheNextCutscenePreparesAgain) {
    NCINCutMap* saved[NCIN_REGISTRY_SLOTS];
    std::memcpy(saved, g_cutmap, sizeof saved);
    std::memset(g_cutmap, 0, sizeof g_cutmap);
    zCineFXStartup();
    xCutsceneInfo info{};
    info.assetID = xStrHash("cin_test");
    player.destroyClears = true;
    NCINEntry* streak = &CineFXTableTest::g_TR02_cin_test[1];

    struct teardown {
        const char* name;
        void (*run)(zCutsceneMgr&);
    } teardowns[] = {
        {"scene exit", [](zCutsceneMgr& m) { zCutsceneMgrFinishExit(&m.base); }},
        {"reset",
         [](zCutsceneMgr& m) {
             zEntEvent(nullptr, 0, &m.base, 10, nullptr, xParamWidget::none(), 0,
                       FORCE_EVENT_ALWAYS);
         }},
        {"abort",
         [](zCutsceneMgr& m) {
             m.csn->aborted = 1;
             zCutsceneMgrUpdate(&m.base, nullptr, 1.0f / 60.0f);
         }},
    };
    for (const teardown& t : teardowns) {
        SCOPED_TRACE(t.name);
        player.csn = {};
        player.csn.toc.info = &info;
        preload();
        update(0.05f);
        update();
        ASSERT_TRUE(streak->flags & NCIN_FLAG_ACTIVE);
        ASSERT_EQ(g_noz_ncin->table, CineFXTableTest::g_TR02_cin_test);

        t.run(mgr);
        EXPECT_EQ(mgr.csn, nullptr);
        EXPECT_FALSE(streak->flags & NCIN_FLAG_ACTIVE);
        EXPECT_TRUE(streak->flags & NCIN_FLAG_DONE) << "its one ending call";
        EXPECT_EQ(g_noz_ncin->table, nullptr);
        EXPECT_EQ(g_noz_ncin->mgr, nullptr);
        EXPECT_EQ(player.csn.nosey, nullptr);

        // The next cutscene: its table is prepared again before it runs.
        player.csn = {};
        player.csn.toc.info = &info;
        preload();
        update(0.05f);
        EXPECT_EQ(streak->flags, NCIN_FLAG_FIRSTUPD | NCIN_FLAG_FIRSTFRAME);
        EXPECT_EQ(g_noz_ncin->table, CineFXTableTest::g_TR02_cin_test);
        mgr.stop = 1;
        update();
        ASSERT_EQ(globals.cmgr, nullptr);
    }

    player.csn.toc.info = nullptr;
    std::memcpy(g_cutmap, saved, sizeof saved);
}
