// The per-frame handling of the Game states: pause, stall, lost life, game over, exit and
// the scene switch through a portal.
#include "core/base/xBaseKind.h"
#include "core/logic/xCounter.h"
#include "core/pad/xPad.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zPortal.h"
#include "testUtil.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zgametest;

namespace {

constexpr uint8_t OTHER = 11;
constexpr uint32_t SCENE_DM01 = xFourCC('D', 'M', '0', '1');

std::function<void(const std::string&)> gOnStep;

struct zGameModeTest : ::testing::Test {
    _tagxPad pad{};

    void SetUp() override {
        resetGame();
        gOnStep = nullptr;
        xTraceSet([](const char* s) {
            if (gOnStep)
                gOnStep(s);
        });
        globals.pad[0] = &pad;
        gTrcPad[0].state = TRC_PadInserted;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_Play;
    }
    void TearDown() override {
        gOnStep = nullptr;
        zGameShowProgressBar = nullptr;
        resetGame();
    }

    // One frame of the mode update with Start newly pressed or not.
    void frame(bool startNew) {
        const uint32_t start = XPAD_START;
        pad.pressed = startNew ? start : 0u;
        pad.held |= pad.pressed;
        zGameUpdateMode();
    }
};

void onConsole(std::function<void()> body) {
    hostRunResult r = qv27test::runConsole({"-frames=20000"}, [&](int, char**) { body(); });
    EXPECT_EQ(r.kind, HOST_STOP_NONE) << r.reason;
}

TEST_F(zGameModeTest, PauseVerdictTakesItsChecksInOrder) {
    testScene sc({OTHER});
    zCutsceneMgr mgr{};
    struct row {
        const char* what;
        eGameMode mode;
        uint32_t scene;
        uint32_t owners;
        bool padMissing;
        uint32_t pauseLock;
        bool cutscene;
        int verdict;
    };
    const uint32_t B402 = xFourCC('B', '4', '0', '2');
    const row rows[] = {
        {"plain play", eGameMode_Game, SCENE_DM01, 0, false, 0, false, 1},
        {"a cutscene runs", eGameMode_Game, SCENE_DM01, 0, false, 0, true, 0},
        {"frozen already", eGameMode_Pause, SCENE_DM01, 0, false, 0, false, 0},
        {"stalled already", eGameMode_Stall, SCENE_DM01, 0, true, 0, false, 0},
        {"scene B402", eGameMode_Game, B402, 0, false, 0, false, 0},
        {"tolerated owners", eGameMode_Game, SCENE_DM01, 0x6D00, false, 0, false, 1},
        {"an owner outside 0x6D00", eGameMode_Game, SCENE_DM01, 0x0001, false, 0, false, 0},
        {"the cutscene owner", eGameMode_Game, SCENE_DM01, 0x8000, false, 0, false, 0},
        {"controller missing", eGameMode_Game, SCENE_DM01, 0, true, 0, false, 2},
        {"B402 before the controller", eGameMode_Game, B402, 0, true, 0, false, 0},
        {"the controller before the lock", eGameMode_Game, SCENE_DM01, 0, true, 1, false, 2},
        {"pause locked", eGameMode_Game, SCENE_DM01, 0, false, 1, false, 0},
    };
    for (const row& r : rows) {
        gGameMode = r.mode;
        sc.scene.sceneID = r.scene;
        globals.player.controlOwner = r.owners;
        gTrcPad[0].state = r.padMissing ? TRC_PadMissing : TRC_PadInserted;
        globals.player.pauseLock = r.pauseLock;
        globals.cmgr = r.cutscene ? &mgr : nullptr;
        EXPECT_EQ(zGameOkToPause(), r.verdict) << r.what;
    }
    globals.cmgr = nullptr;
}

TEST_F(zGameModeTest, StartPausesPlayWithTheWorldCounterAndAClick) {
    qv27test::reportCapture capture;
    // Object 1 is the pause menu's world counter, object 2 the click sound.
    testScene sc({22, OTHER});
    _xCounter counter{};
    counter.base.id = 0xA7E692A7;
    counter.base.baseType = 22;
    counter.base.kind = &xCounterKind;
    counter.count = 7;
    zSceneObjHashtableAdd(counter.base.id, &counter.base);
    sc.objects[1]->id = xStrHash("techbutton6_click");
    zSceneObjHashtableAdd(sc.objects[1]->id, sc.objects[1].get());

    frame(true);
    EXPECT_EQ(gGameMode, eGameMode_Pause);
    EXPECT_EQ(gGameState, 0);
    // The scene is in no world of the table: world 0.
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(eventsOf(xStrHash("techbutton6_click")), std::vector<uint32_t>{24});
    EXPECT_EQ(capture.text(), "game paused\n");

    // Paused already: a second pause changes nothing.
    eventLog().clear();
    zGamePause();
    EXPECT_TRUE(eventsOf(xStrHash("techbutton6_click")).empty());
}

TEST_F(zGameModeTest, StartInSceneB402IsSwallowed) {
    testScene sc({OTHER}, xFourCC('B', '4', '0', '2'));
    globals.padMessage = 1;
    frame(true);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(startPressed, 1);
    // The system-message service was reset: the controller message may show again.
    EXPECT_EQ(globals.padMessage, 0);
    frame(false);
    EXPECT_EQ(startPressed, 0);
}

TEST_F(zGameModeTest, OnlyANewPressOfStartPauses) {
    testScene sc({OTHER});
    // The press that arrives as play begins (start marked) does not pause.
    startPressed = 1;
    frame(true);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(startPressed, 1);
    // Held on: no new press, the mark clears, still no pause.
    frame(false);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(startPressed, 0);
    frame(true);
    EXPECT_EQ(gGameMode, eGameMode_Pause);
    // Back in play with Start still held: it never pauses again.
    zGameModeSwitch(eGameMode_Game);
    zGameStateSwitch(eGameState_Play);
    for (int i = 0; i < 5; i++) {
        frame(false);
        EXPECT_EQ(gGameMode, eGameMode_Game);
    }
}

TEST_F(zGameModeTest, AMissingControllerStallsUntilTheMessageServiceResets) {
    testScene sc({OTHER});
    sc.objects[0]->id = xStrHash("techbutton6_click");
    zSceneObjHashtableAdd(sc.objects[0]->id, sc.objects[0].get());
    gTrcPad[0].state = TRC_PadMissing;
    frame(true);
    EXPECT_EQ(gGameMode, eGameMode_Stall);
    EXPECT_EQ(eventsOf(xStrHash("techbutton6_click")), std::vector<uint32_t>{24});
    // Frozen: no further stall, and the frame's state handling rests.
    zGameStall();
    EXPECT_EQ(eventsOf(xStrHash("techbutton6_click")).size(), 1u);
    gTrcPad[0].state = TRC_PadInserted;
    xTRCReset();
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_Play);

    // The reset leaves any other mode alone.
    gGameMode = eGameMode_Pause;
    xTRCReset();
    EXPECT_EQ(gGameMode, eGameMode_Pause);
}

TEST_F(zGameModeTest, ALostLifeResetsTheSceneAndPlaysOn) {
    testScene sc({OTHER});
    gGameState = eGameState_LoseChance;
    zGameUpdateMode();
    EXPECT_EQ(gGameState, eGameState_Play);
    // The scene reset told every object the scene is finished.
    EXPECT_EQ(eventsOf(1).front(), 90u);
}

TEST_F(zGameModeTest, TheExitStopsTheCountdownAndShowsTheProgressBar) {
    static int shown;
    shown = -1;
    zGameShowProgressBar = [](int percent) { shown = percent; };
    sGameOverTimer = 3.0f;
    gGameState = eGameState_Exit;
    zGameUpdateMode();
    EXPECT_EQ(sGameOverTimer, 0.0f);
    EXPECT_EQ(shown, 10);
    // Outside the Game mode nothing happens.
    shown = -1;
    gGameMode = eGameMode_Pause;
    zGameUpdateMode();
    EXPECT_EQ(shown, -1);
}

TEST_F(zGameModeTest, GameOverLastsFiveSecondsThenExits) {
    onConsole([&] {
        testScene sc({OTHER});
        int endFrame = 0;
        gOnStep = [&](const std::string& s) {
            if (s == "mode update" && gSceneFrameCount == 0)
                gGameState = eGameState_GameOver;
            if (s == "autosave" && gGameState == eGameState_Exit && endFrame == 0)
                endFrame = static_cast<int>(gSceneFrameCount);
        };
        gGameState = eGameState_FirstTime;
        zGameLoop();
        // The first frame starts the countdown at 5 s; 300 frames of 1/60 s use it up.
        EXPECT_GE(endFrame, 301);
        EXPECT_LE(endFrame, 302);
        EXPECT_EQ(sGameOverTimer, 0.0f);
    });
}

TEST_F(zGameModeTest, ASceneSwitchWithoutAPortalRecordPlaysOn) {
    testScene sc({OTHER});
    gGameState = eGameState_SceneSwitch;
    zGameUpdateMode();
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_EQ(globals.sceneCur, &sc.scene);

    _zPortal portal{}; // no record
    sc.scene.pendingPortal = &portal;
    gGameState = eGameState_SceneSwitch;
    zGameUpdateMode();
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_EQ(globals.sceneCur, &sc.scene);
}

TEST_F(zGameModeTest, APortalLoadsItsDestinationAndPlaysOnInTheSameFrame) {
    qv27test::reportCapture capture;
    onConsole([&] {
        demoDisc disc;
        zGameInit(SCENE_DM01);
        ASSERT_NE(globals.sceneCur, nullptr);
        zGameSetup();
        xPortalAsset rec{};
        rec.base.id = 77;
        rec.base.baseType = 16;
        rec.assetCameraID = 0;
        rec.assetMarkerID = 0;
        rec.sceneID = SCENE_DM01;
        _zPortal portal{};
        portal.passet = &rec;

        int stateAfterSwitch = -1;
        float secondFrameTime = 0.0f;
        gOnStep = [&](const std::string& s) {
            if (s == "mode update" && gSceneFrameCount == 0) {
                globals.sceneCur->pendingPortal = &portal;
                gGameState = eGameState_SceneSwitch;
            }
            if (s == "autosave" && gSceneFrameCount == 1)
                stateAfterSwitch = gGameState;
            if (s == "cheats" && gSceneFrameCount == 1)
                secondFrameTime = globals.frameTime;
            if (s == "autosave" && gSceneFrameCount == 2)
                gGameState = eGameState_Exit;
        };
        gGameState = eGameState_FirstTime;
        zGameLoop();
        EXPECT_EQ(stateAfterSwitch, eGameState_Play);
        EXPECT_NEAR(secondFrameTime, 1.0f / 60.0f, 1e-5f);
        ASSERT_NE(globals.sceneCur, nullptr);
        EXPECT_EQ(globals.sceneCur->pendingPortal, nullptr);
        gOnStep = nullptr;
        zGameExit();
    });
    EXPECT_EQ(capture.text(), ZGAMETEST_DM01_TABLE_LINES
              "scene DM01 loaded\nscene DM01 left\n" ZGAMETEST_DM01_TABLE_LINES
              "scene DM01 loaded\nscene DM01 left\n");
}

} // namespace

// A portal to a scene whose pack is not on the disc says so and leaves the game where it
// was: the same scene, in play, the portal no longer pending, nothing counted as loaded.
TEST_F(zGameModeTest, APortalToASceneWithoutItsPackStaysInTheScene) {
    qv27test::reportCapture capture;
    onConsole([&] {
        demoDisc disc;
        zGameInit(SCENE_DM01);
        ASSERT_NE(globals.sceneCur, nullptr);
        zGameSetup();
        zScene* before = globals.sceneCur;
        const uint32_t loaded = zGameScenesLoaded();
        xPortalAsset rec{};
        rec.sceneID = xFourCC('D', 'M', '0', '9');
        _zPortal portal{};
        portal.passet = &rec;
        globals.sceneCur->pendingPortal = &portal;
        gGameMode = eGameMode_Game;
        gGameState = eGameState_SceneSwitch;
        zGameUpdateMode();
        EXPECT_EQ(gGameState, eGameState_Play);
        EXPECT_EQ(globals.sceneCur, before);
        EXPECT_EQ(globals.sceneCur->sceneID, SCENE_DM01);
        EXPECT_EQ(globals.sceneCur->pendingPortal, nullptr);
        EXPECT_EQ(zGameScenesLoaded(), loaded);
        zGameExit();
    });
    EXPECT_EQ(capture.text(), ZGAMETEST_DM01_TABLE_LINES
              "scene DM01 loaded\n"
              "scene DM09 not loaded: DM/DM09.VJP: no such pack file (nor "
              "DM09.VJP); the game stays in DM01\n"
              "scene DM01 left\n");
}

// The game's initialisation of a scene without its pack tells its caller and counts nothing
// (the boot path and a portal then halt, naming the file).
TEST_F(zGameModeTest, ASceneWithoutItsPackIsNotCountedAsLoaded) {
    demoDisc disc;
    qv27test::reportCapture capture;
    const uint32_t loaded = zGameScenesLoaded();
    EXPECT_FALSE(zGameInit(xFourCC('D', 'M', '0', '9')));
    EXPECT_EQ(zGameScenesLoaded(), loaded);
    EXPECT_TRUE(globals.sceneCur != nullptr) << "an empty scene the exit can leave";
    zGameExit();
    EXPECT_TRUE(zGameInit(SCENE_DM01));
    EXPECT_EQ(zGameScenesLoaded(), loaded + 1);
    zGameExit();
    EXPECT_EQ(capture.text(), "scene DM09 left\n" ZGAMETEST_DM01_TABLE_LINES
                              "scene DM01 loaded\nscene DM01 left\n");
}
