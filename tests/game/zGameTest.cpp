#include "game/sound/zMusic.h"
#include "game/saveload/zSaveLoad.h"
#include "game/zGame.h"

#include "core/base/xDynAsset.h"
#include "core/collision/xCollide.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/pad/xRumble.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/fx/zFX.h"
#include "game/zPortal.h"
#include "testUtil.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace zgametest;

namespace {

constexpr uint8_t DISPATCHER = 30;
constexpr uint8_t GROUP = 17;
constexpr uint8_t OTHER = 11;

// Runs a test body as the console's main thread (the loop waits for retraces).
void onConsole(std::function<void()> body, int frames = 20000) {
    hostRunResult r =
        qv27test::runConsole({"-frames=" + std::to_string(frames)}, [&](int, char**) { body(); });
    EXPECT_EQ(r.kind, HOST_STOP_NONE) << r.reason;
}

// Called with every step of the loop; a test decides there what the frame brings.
std::function<void(const std::string&)> gOnStep;

void stepHook(const char* step) {
    recordStep(step);
    if (gOnStep)
        gOnStep(step);
}

// Assets a test stands in with, by id, in type lists.
struct testAssets {
    std::map<uint32_t, std::vector<uint8_t>> byId;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> byType;
};
testAssets* gAssets = nullptr;

void* findAsset(uint32_t id, uint32_t* size) {
    auto it = gAssets->byId.find(id);
    if (it == gAssets->byId.end()) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(it->second.size());
    return it->second.data();
}
void* findAssetByType(uint32_t type, int index, uint32_t* size) {
    auto& list = gAssets->byType[type];
    if (index < 0 || index >= static_cast<int>(list.size())) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(list[index].size());
    return list[index].data();
}
int countByType(uint32_t type) {
    return static_cast<int>(gAssets->byType[type].size());
}

template <typename T> std::vector<uint8_t> bytesOf(const T& record) {
    std::vector<uint8_t> v(sizeof(T));
    std::memcpy(v.data(), &record, sizeof(T));
    return v;
}

struct pointerAsset : xDynAsset {
    be<float> pos[3];
    be<float> yaw;
};

pointerAsset makePointer(uint32_t id, float x, float y, float z, float yawDeg) {
    pointerAsset p{};
    p.id = id;
    p.baseType = 0;
    p.type = xStrHash("pointer");
    p.version = 1;
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = z;
    p.yaw = yawDeg;
    return p;
}

// A player entity with a motion frame and a model.
struct testPlayer {
    xEnt ent{};
    xEntFrame frame{};
    xModelInstance model{};
    xMat4x3 modelMat{};
    int updates = 0;
    static testPlayer* current;

    testPlayer() {
        ent.frame = &frame;
        ent.model = &model;
        model.Mat = &modelMat;
        ent.update = [](xEnt*, xScene* sc, float dt) {
            current->updates++;
            EXPECT_EQ(sc, g_xSceneCur);
            EXPECT_GT(dt, 0.0f);
        };
        frame.transform.pos = {7.0f, 8.0f, 9.0f};
        globals.player.ent = &ent;
        current = this;
    }
    ~testPlayer() {
        globals.player.ent = nullptr;
        current = nullptr;
    }
};
testPlayer* testPlayer::current = nullptr;

struct zGameTest : ::testing::Test {
    testAssets assets;
    _tagxPad pad{};

    void SetUp() override {
        resetGame();
        gOnStep = nullptr;
        gAssets = &assets;
        static const zGameAssetFuncs funcs = {findAsset, findAssetByType, countByType};
        zGameSetAssetFuncs(&funcs);
        xTraceSet(stepHook);
        globals.pad[0] = &pad;
    }
    void TearDown() override {
        gOnStep = nullptr;
        gAssets = nullptr;
        resetGame();
    }

    // Play: the Game mode, with the scene entered.
    static void enterPlay() {
        gGameMode = eGameMode_Game;
        gGameState = eGameState_FirstTime;
    }

    // Ends the loop at the end of the given frame of this loop.
    static void exitAfterFrame(uint32_t frame) {
        gOnStep = [frame](const std::string& s) {
            if (s == "autosave" && gSceneFrameCount >= frame) {
                gGameMode = eGameMode_Game;
                gGameState = eGameState_Exit;
            }
        };
    }
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
    for (const std::string& x : v)
        if (x == s)
            return true;
    return false;
}

} // namespace

TEST_F(zGameTest, AFrameUpdatesTheGameAndShowsOnePicture) {
    onConsole([&] {
        testScene sc({OTHER});
        sc.scene.preRenderEffects = 1;
        static int bossPreRenders;
        bossPreRenders = 0;
        zQV27_BossPreRender = [] { bossPreRenders++; };
        testPlayer player;
        globals.camera.mat.pos = {1.0f, 2.0f, 3.0f};
        pad.analogRaw[0] = 100; // well past the dead zone
        gSceneUpdateTime = 0.0f;
        const uint32_t framesBefore = gFrameCount;
        const uint32_t shownBefore = hostFrameCount();
        enterPlay();
        exitAfterFrame(1);
        zGameLoop();

        // Play begins before the first frame with start marked; a frame without a new press of
        // Start clears the mark.
        EXPECT_EQ(startPressed, 0);
        // The frame's time reaches the scene, the player and the globals.
        EXPECT_NEAR(globals.frameTime, 1.0f / 60.0f, 1e-5f);
        EXPECT_EQ(gSceneUpdateTime, globals.frameTime);
        EXPECT_EQ(player.updates, 1);
        // The pad's stick is read as a normalised direction.
        EXPECT_GT(pad.analog[0].mag, 0.0f);
        // The listener follows the camera.
        EXPECT_EQ(gSnd.cameraMat.pos.x, 1.0f);
        EXPECT_EQ(gSnd.cameraMat.pos.z, 3.0f);
        // The scene asked for its pre-render effects.
        EXPECT_EQ(bossPreRenders, 1);
        // One frame counted and one picture shown, on its own retrace.
        EXPECT_EQ(gFrameCount - framesBefore, 1u);
        EXPECT_EQ(gSceneFrameCount, 1u);
        EXPECT_EQ(hostFrameCount() - shownBefore, 1u);
    });
}

TEST_F(zGameTest, FrozenFramesLeaveOutPlayerListenerAndCamera) {
    onConsole([&] {
        testScene sc({OTHER});
        testPlayer player;
        static int bossPreRenders;
        bossPreRenders = 0;
        zQV27_BossPreRender = [] { bossPreRenders++; };
        globals.camera.mat.pos = {1.0f, 2.0f, 3.0f};
        gSnd.cameraMat.pos = {0.0f, 0.0f, 0.0f};
        gSceneUpdateTime = 0.0f;
        gGameMode = eGameMode_Pause;
        exitAfterFrame(1);
        zGameLoop();
        // The scene still updates; the player, the listener and the camera do not.
        EXPECT_NEAR(gSceneUpdateTime, 1.0f / 60.0f, 1e-5f);
        EXPECT_EQ(player.updates, 0);
        EXPECT_EQ(gSnd.cameraMat.pos.x, 0.0f);
        EXPECT_FALSE(contains(steps(), "camera update"));
        // No pre-render effects without the scene's flag.
        EXPECT_EQ(bossPreRenders, 0);
    });
    steps().clear();
    onConsole([&] {
        testScene sc({OTHER});
        // A portal without its record: the switch it asks for plays on in this scene.
        _zPortal portal{};
        sc.scene.pendingPortal = &portal;
        enterPlay();
        exitAfterFrame(1);
        zGameLoop();
        // With a portal pending no picture is shown and the pads do not rumble.
        EXPECT_FALSE(contains(steps(), "show frame"));
        EXPECT_FALSE(contains(steps(), "rumble"));
    });
}

TEST_F(zGameTest, FrameTimeIsMeasuredLimitedAndFixedAfterADiscError) {
    std::vector<float> dts;
    auto run = [&](std::function<void(uint32_t frame, const std::string& step)> inFrame,
                   uint32_t frames) {
        dts.clear();
        gOnStep = [&, inFrame, frames](const std::string& s) {
            // The frame counter moves on just before the autosave step.
            const bool counted = s == "autosave" || s == "save loop";
            const uint32_t frame = counted ? gSceneFrameCount : gSceneFrameCount + 1;
            if (s == "pad")
                dts.push_back(gRealTimeElapsed);
            if (s == "cheats") {
                EXPECT_EQ(globals.frameTime, gRealTimeElapsed);
            }
            inFrame(frame, s);
            if (s == "autosave" && frame >= frames)
                gGameState = eGameState_Exit;
        };
        enterPlay();
        zGameLoop();
    };

    onConsole([&] {
        testScene sc({OTHER});
        // A long load before the loop does not count.
        for (int i = 0; i < 100; i++)
            iVSync();
        run(
            [](uint32_t frame, const std::string& s) {
                // Frame 2 lasts half a second; during frame 4 the disc reports an error.
                if (frame == 2 && s == "scene render")
                    for (int i = 0; i < 30; i++)
                        iVSync();
                if (frame == 4 && s == "scene render")
                    gWasDiskError = true;
            },
            6);
        ASSERT_EQ(dts.size(), 6u);
        EXPECT_NEAR(dts[0], 1.0f / 60.0f, 1e-5f);
        EXPECT_NEAR(dts[1], 1.0f / 60.0f, 1e-5f);
        EXPECT_EQ(dts[2], 0.1f);
        EXPECT_NEAR(dts[3], 1.0f / 60.0f, 1e-5f);
        EXPECT_EQ(dts[4], 1.0f / 30.0f);
        EXPECT_FALSE(gWasDiskError);
        EXPECT_NEAR(dts[5], 1.0f / 60.0f, 1e-5f);
    });

    // With PAL the first frame is 1/50 s.
    onConsole([&] {
        testScene sc({OTHER});
        VBLANKS_PER_SEC = 50.0f;
        SECS_PER_VBLANK = 1.0f / 50.0f;
        run([](uint32_t, const std::string&) {}, 1);
        ASSERT_EQ(dts.size(), 1u);
        EXPECT_NEAR(dts[0], 1.0f / 50.0f, 1e-5f);
    });

    // Two seconds on the save screen give the next frame a normal frame time.
    onConsole([&] {
        testScene sc({OTHER});
        // The step before the save screens stands in for them.
        static const zSaveLoadLoopFuncs noScreens = {[] {}, nullptr};
        zSaveLoadSetLoopFuncs(&noScreens);
        run(
            [](uint32_t frame, const std::string& s) {
                if (frame == 2 && s == "mode update")
                    gGameMode = eGameMode_Save;
                if (s == "save loop") {
                    for (int i = 0; i < 120; i++)
                        iVSync();
                    gGameMode = eGameMode_Game;
                }
            },
            4);
        ASSERT_EQ(dts.size(), 4u);
        // Timed from the end of saving, so the frame counts as short, not as 0.1 s.
        EXPECT_LT(dts[2], 1.0f / 60.0f);
        EXPECT_NEAR(dts[3], 1.0f / 60.0f, 1e-5f);
        zSaveLoadSetLoopFuncs(nullptr);
    });
}

TEST_F(zGameTest, LoopReturnsWhenPlayEnds) {
    struct row {
        eGameMode mode;
        int state;
        bool returns;
    };
    const row rows[] = {
        // A lost life (2) and a scene switch (5) are handled in the frame and play on.
        {eGameMode_Game, 0, true},   {eGameMode_Game, 1, false},    {eGameMode_Game, 2, false},
        {eGameMode_Game, 3, false},  {eGameMode_Game, 4, false},    {eGameMode_Game, 5, false},
        {eGameMode_Game, 6, true},   {eGameMode_Game, 7, true},     {eGameMode_Pause, 0, false},
        {eGameMode_Stall, 0, false}, {eGameMode_Options, 0, false},
    };
    onConsole([&] {
        testScene sc({OTHER});
        for (const row& r : rows) {
            gOnStep = [&r](const std::string& s) {
                if (s != "mode update")
                    return;
                if (gSceneFrameCount == 0) {
                    gGameMode = r.mode;
                    gGameState = r.state;
                } else if (gSceneFrameCount == 2) {
                    gGameMode = eGameMode_Game;
                    gGameState = eGameState_Dead;
                }
            };
            enterPlay();
            zGameLoop();
            EXPECT_EQ(gSceneFrameCount, r.returns ? 1u : 3u) << r.mode << "/" << r.state;
        }
    });
}

TEST_F(zGameTest, LoopRunsSafelyWithoutAScene) {
    onConsole([&] {
        enterPlay();
        exitAfterFrame(3);
        uint32_t before = hostFrameCount();
        zGameLoop();
        EXPECT_EQ(gSceneFrameCount, 3u);
        // Each frame still takes its retrace.
        EXPECT_EQ(hostFrameCount() - before, 3u);
    });
}

TEST_F(zGameTest, ControllerMessageAtTheEarliestInTheEleventhFrame) {
    struct row {
        uint8_t noPadCheck;
        _tagTRCState padState;
        uint32_t raisedIn; // 0: never
    };
    for (const row& r :
         {row{0, TRC_PadMissing, 11}, row{1, TRC_PadMissing, 0}, row{0, TRC_PadInserted, 0}}) {
        onConsole([&] {
            testScene sc({OTHER});
            gGameOstrich = eGameOstrich_Loading;
            globals.NoPadCheck = r.noPadCheck;
            globals.padMessage = 0;
            gTrcPad[0].state = r.padState;
            uint32_t raisedIn = 0;
            _GameOstrich ostrichIn10 = eGameOstrich_InScene, ostrichIn11 = eGameOstrich_Loading;
            gOnStep = [&](const std::string& s) {
                if (s != "autosave")
                    return;
                const uint32_t frame = gSceneFrameCount;
                if (globals.padMessage && raisedIn == 0)
                    raisedIn = frame;
                if (frame == 10)
                    ostrichIn10 = gGameOstrich;
                if (frame == 11)
                    ostrichIn11 = gGameOstrich;
                if (frame == 15)
                    gGameState = eGameState_Exit;
            };
            enterPlay();
            zGameLoop();
            EXPECT_EQ(raisedIn, r.raisedIn);
            EXPECT_EQ(ostrichIn10, eGameOstrich_Loading);
            EXPECT_EQ(ostrichIn11, eGameOstrich_InScene);
        });
    }
}

TEST_F(zGameTest, AttractModeLeavesPlayAfter45SecondsWithoutInput) {
    onConsole([&] {
        testScene sc({DISPATCHER});
        globals.player.AttractModeDuringGameplay = 1;
        // Thousands of frames: watch the steps without keeping them.
        xTraceSet([](const char* step) { gOnStep(step); });
        gOnStep = [](const std::string&) {};
        enterPlay();
        zGameLoop();
        // 45 s of 1/60 s frames; the exit request comes as a set-state event.
        EXPECT_NEAR(static_cast<double>(gSceneFrameCount), 2700.0, 5.0);
        EXPECT_EQ(gGameState, eGameState_Exit);

        // A press half-way restarts the 45 s.
        gOnStep = [this](const std::string& s) {
            if (s == "disc check")
                pad.pressed = gSceneFrameCount == 1000 ? uint32_t{XPAD_START} : 0u;
        };
        enterPlay();
        zGameLoop();
        EXPECT_NEAR(static_cast<double>(gSceneFrameCount), 3700.0, 5.0);

        // A stick held off centre counts as input too.
        pad.analogRaw[0] = 100; // well past the dead zone
        gOnStep = [](const std::string& s) {
            if (s == "autosave" && gSceneFrameCount == 3000)
                gGameState = eGameState_Dead;
        };
        enterPlay();
        zGameLoop();
        EXPECT_EQ(gSceneFrameCount, 3000u);
    });
}

TEST_F(zGameTest, DpadSteersTheMainStick) {
    onConsole([&] {
        testScene sc({OTHER});
        globals.player.g.AnalogMax = 110;
        struct row {
            uint32_t held;
            int8_t x, y;
        };
        for (const row& r :
             {row{XPAD_LEFT | XPAD_RIGHT, -110, 5}, row{XPAD_RIGHT, 110, 5},
              row{XPAD_UP | XPAD_DOWN, 5, -110}, row{XPAD_DOWN, 5, 110}, row{0, 5, 5}}) {
            pad.held = r.held;
            pad.analogRaw[0] = pad.analogRaw[1] = 5;
            enterPlay();
            exitAfterFrame(1);
            zGameLoop();
            EXPECT_EQ(pad.analogRaw[0], r.x) << r.held;
            EXPECT_EQ(pad.analogRaw[1], r.y) << r.held;
        }
    });
}

TEST_F(zGameTest, ListenerVelocitiesStopAtTheSpeedOfSound) {
    onConsole([&] {
        testScene sc({OTHER});
        testPlayer player;
        player.frame.prevTransform.pos = {0.0f, 0.0f, 0.0f};
        player.frame.transform.pos = {1.0f, 0.0f, 0.0f}; // 60 units per second
        player.modelMat.pos = {3.0f, 4.0f, 5.0f};
        globals.camera.vel = {0.0f, 250.0f, 0.0f};
        enterPlay();
        exitAfterFrame(1);
        zGameLoop();
        EXPECT_NEAR(gSnd.playerVel.x, 1.0f / gRealTimeElapsed, 0.01f);
        // The player's matrix with its position raised by 0.6, to the ears.
        EXPECT_EQ(gSnd.playerMat.pos.x, 3.0f);
        EXPECT_FLOAT_EQ(gSnd.playerMat.pos.y, 4.6f);
        EXPECT_EQ(gSnd.playerMat.pos.z, 5.0f);
        EXPECT_EQ(gSnd.cameraVel.y, 0.0f);

        player.frame.transform.pos = {5.0f, 0.0f, 0.0f}; // 300 units per second
        gSnd.playerVel = {1.0f, 1.0f, 1.0f};
        enterPlay();
        exitAfterFrame(1);
        zGameLoop();
        EXPECT_EQ(gSnd.playerVel.x, 0.0f);
        EXPECT_EQ(gSnd.playerVel.y, 0.0f);
    });
}

TEST_F(zGameTest, APlayerWithoutAModelIsHeardWhereItsFrameStands) {
    onConsole([&] {
        testScene sc({OTHER});
        testPlayer player;
        player.ent.model = nullptr;
        player.frame.transform.pos = {-4.0f, 1.0f, 3.0f};
        gSnd.playerMat.pos = {999999.0f, 999999.0f, 999999.0f};
        xSndMgrSelectListenerMode(1); // the start-up's mode: the listener at the player
        enterPlay();
        exitAfterFrame(1);
        zGameLoop();
        EXPECT_EQ(gSnd.playerMat.pos.x, -4.0f);
        EXPECT_FLOAT_EQ(gSnd.playerMat.pos.y, 1.6f); // the ears 0.6 above the feet
        EXPECT_EQ(gSnd.playerMat.pos.z, 3.0f);
        // The listener stands at the player in mode 1, so the update takes it from there.
        EXPECT_EQ(gSnd.listenerPos.x, -4.0f);
        EXPECT_FLOAT_EQ(gSnd.listenerPos.y, 1.6f);
    });
}

TEST_F(zGameTest, SetupSendsSceneEventsToAllObjectsButGroups) {
    for (bool levelChanged : {false, true}) {
        testScene sc({OTHER, GROUP, DISPATCHER});
        gLevelChanged = levelChanged;
        zGameSetup();
        std::vector<uint32_t> expected = {87, 89, 477};
        if (levelChanged)
            expected.push_back(475);
        EXPECT_EQ(eventsOf(1), expected);
        EXPECT_TRUE(eventsOf(2).empty());
        EXPECT_EQ(eventsOf(3), expected);
        // The goo instances start free.
        for (const zFXGooInstance& goo : zFXGooInstances)
            EXPECT_EQ(goo.state, ZFX_GOO_FREE);
        // The set-up ends by storing a check point.
        EXPECT_EQ(steps().back(), "check point");
    }
}

TEST_F(zGameTest, SetupPlacesThePlayerAtTheStartMarker) {
    constexpr uint32_t MARKER = 0x12345678;
    testScene sc({OTHER});
    testPlayer player;

    // A "pointer": place and facing.
    assets.byId[MARKER] = bytesOf(makePointer(MARKER, 10.0f, 20.0f, 30.0f, 90.0f));
    sPlayerMarkerStartID = MARKER;
    zGameSetup();
    const xEntFrame& f = player.frame;
    EXPECT_EQ(f.transform.pos.x, 10.0f);
    EXPECT_EQ(f.transform.pos.y, 20.0f);
    EXPECT_EQ(f.transform.pos.z, 30.0f);
    EXPECT_EQ(f.rotation.axis.y, 1.0f);
    EXPECT_NEAR(f.rotation.angle, 3.14159265f / 2.0f, 1e-4f);
    // Facing +X after a quarter turn about +Y.
    EXPECT_NEAR(f.transform.at.x, 1.0f, 1e-4f);
    EXPECT_NEAR(f.transform.at.z, 0.0f, 1e-4f);
    EXPECT_EQ(std::memcmp(&player.modelMat, &f.transform, sizeof(xMat4x3)), 0);
    EXPECT_TRUE(contains(steps(), "camera at start marker"));
    EXPECT_EQ(sPlayerMarkerStartID, 0u);

    // Any other asset gives only the place.
    struct plain {
        be<float> pos[3];
        be<uint32_t> more;
    } marker{};
    marker.pos[0] = -1.0f;
    marker.pos[1] = -2.0f;
    marker.pos[2] = -3.0f;
    assets.byId[MARKER] = bytesOf(marker);
    sPlayerMarkerStartID = MARKER;
    player.frame.rotation.angle = 0.25f;
    steps().clear();
    zGameSetup();
    EXPECT_EQ(f.transform.pos.x, -1.0f);
    EXPECT_EQ(f.transform.pos.z, -3.0f);
    EXPECT_EQ(f.rotation.angle, 0.25f);
    EXPECT_FALSE(contains(steps(), "camera at start marker"));
    EXPECT_EQ(sPlayerMarkerStartID, 0u);
}

TEST_F(zGameTest, BadOrMissingStartMarkersLeaveThePlayer) {
    constexpr uint32_t MARKER = 0x0BADF00D;
    testScene sc({OTHER});
    testPlayer player;
    struct row {
        const char* what;
        std::vector<uint8_t> bytes; // empty: no asset
        int32_t currentPlayer;
        bool cleared;
    };
    std::vector<uint8_t> cut = bytesOf(makePointer(MARKER, 1.0f, 2.0f, 3.0f, 0.0f));
    cut.resize(24);
    const row rows[] = {
        {"no asset", {}, 0, true},
        {"too small for a place", {1, 2, 3, 4, 5, 6, 7, 8}, 0, true},
        {"pointer cut short", cut, 0, true},
        {"the car starts where its scene puts it",
         bytesOf(makePointer(MARKER, 1.0f, 2.0f, 3.0f, 0.0f)), 2, false},
    };
    for (const row& r : rows) {
        assets.byId.erase(MARKER);
        if (!r.bytes.empty())
            assets.byId[MARKER] = r.bytes;
        gCurrentPlayer = r.currentPlayer;
        sPlayerMarkerStartID = MARKER;
        player.frame.transform.pos = {7.0f, 8.0f, 9.0f};
        zGameSetup();
        EXPECT_EQ(player.frame.transform.pos.x, 7.0f) << r.what;
        EXPECT_EQ(player.frame.transform.pos.z, 9.0f) << r.what;
        EXPECT_EQ(sPlayerMarkerStartID == 0, r.cleared) << r.what;
    }
}

TEST_F(zGameTest, SetupPlaysEveryCutsceneInTurnWhenForced) {
    // Three cutscene managers with the ids of the scene's objects 1 to 3.
    testScene sc({OTHER, OTHER, OTHER});
    for (uint32_t id = 1; id <= 3; id++) {
        xBaseAsset a{};
        a.id = id;
        assets.byType[xFourCC('C', 'S', 'N', 'M')].push_back(bytesOf(a));
    }
    globals.ForceAllCinematics = 1;
    zGameSetup();
    EXPECT_EQ(globals.forcedCutscene, 1);
    EXPECT_EQ(eventsOf(1).front(), 190u);
    EXPECT_EQ(eventsOf(2).front(), 2u);
    EXPECT_EQ(eventsOf(3).front(), 2u);

    globals.ForceAllCinematics = 0;
    struct row {
        int16_t before, after;
        int preloaded; // object id, 0: none
    };
    for (const row& r : {row{2, 2, 2}, row{3, 3, 3}, row{4, 0, 0}, row{-1, 1, 0}, row{0, 0, 0}}) {
        for (auto& o : sc.objects)
            o->baseFlags = XBASE_ENABLED;
        eventLog().clear();
        globals.forcedCutscene = r.before;
        zGameSetup();
        EXPECT_EQ(globals.forcedCutscene, r.after) << r.before;
        for (uint32_t id = 1; id <= 3; id++) {
            std::vector<uint32_t> ev = eventsOf(id);
            const uint32_t first = ev.empty() ? 0 : ev.front();
            if (r.preloaded == 0)
                EXPECT_EQ(first, 87u) << r.before << " object " << id;
            else
                EXPECT_EQ(first, id == static_cast<uint32_t>(r.preloaded) ? 190u : 2u)
                    << r.before << " object " << id;
        }
    }
}

TEST_F(zGameTest, InitAndExitNameTheSceneAndResetTheMusic) {
    demoDisc disc;
    qv27test::reportCapture capture;
    sMusicTrack[0] = zMusicTrack{.handle = 5, .songId = 77, .reason = 1};
    sMusicTrack[1] = zMusicTrack{.handle = -1, .songId = 78, .reason = 1};
    // The last player asset becomes the player object's.
    xEntAsset plyr[2] = {};
    assets.byType[xFourCC('P', 'L', 'Y', 'R')] = {bytesOf(plyr[0]), bytesOf(plyr[1])};

    zGameInit(xFourCC('d', 'm', '0', '1'));
    ASSERT_NE(globals.sceneCur, nullptr);
    EXPECT_EQ(globals.sceneCur->sceneID, xFourCC('D', 'M', '0', '1'));
    EXPECT_EQ(sMusicTrack[0].handle, -1);
    EXPECT_EQ(sMusicTrack[1].handle, -1);
    EXPECT_EQ(globals.sceneLoading, 0);
    EXPECT_EQ(assets.byType[xFourCC('P', 'L', 'Y', 'R')][1][4], 3);
    EXPECT_EQ(assets.byType[xFourCC('P', 'L', 'Y', 'R')][0][4], 0);

    sMusicTrack[0] = zMusicTrack{.handle = 5, .songId = 77, .reason = 1};
    sMusicTrack[1] = zMusicTrack{.handle = -1, .songId = 78, .reason = 1};
    steps().clear();
    zGameExit();
    EXPECT_EQ(globals.sceneCur, nullptr);
    EXPECT_EQ(sMusicTrack[0].songId, 0u);
    EXPECT_EQ(sMusicTrack[1].songId, 0u);
    // Only the track that plays is stopped, before all sounds are.
    // (The sound manager keeps no state to look at yet: the exit's steps say what it asked.)
    std::vector<std::string> sound;
    for (const std::string& s : steps())
        if ((s.find("sound") != std::string::npos || s.find("music") != std::string::npos) &&
            s.rfind("exit ", 0) != 0) // the scene exit's own steps aside
            sound.push_back(s);
    EXPECT_EQ(sound, (std::vector<std::string>{"music stop", "sounds stop", "sound"}));
    EXPECT_EQ(qv27test::reportCapture::text(),
              ZGAMETEST_DM01_TABLE_LINES "scene DM01 loaded\nscene DM01 left\n");
}

// A grounded-only rumble emitter is felt while the player stands on something (the first
// record of its collision results was hit), and only then.
TEST_F(zGameTest, GroundedOnlyRumbleFollowsThePlayersFooting) {
    qv27test::reportCapture capture;
    xEntAsset plyr = {};
    assets.byType[xFourCC('P', 'L', 'Y', 'R')] = {bytesOf(plyr)};
    zGameInit(xFourCC('d', 'm', '0', '1'));

    xRumble::effectAsset fx = {};
    fx.intensity = 0.7f;
    std::vector<uint8_t> bytes(sizeof(xRumble::boxEmitterAsset), 0);
    auto& box = *reinterpret_cast<xRumble::boxEmitterAsset*>(bytes.data());
    for (int i = 0; i < 3; i++) {
        box.lower[i] = -1.0f;
        box.upper[i] = 1.0f;
    }
    box.groundedOnly = 1;
    alignas(xRumble::boxEmitter) unsigned char mem[sizeof(xRumble::boxEmitter)] = {};
    xRumble::boxEmitter::Init(reinterpret_cast<xBase*>(mem),
                              xAssetView(&box, uint32_t(bytes.size())));
    auto& emitter = *reinterpret_cast<xRumble::boxEmitter*>(mem);
    emitter.record = &fx;

    xEnt* saved = globals.player.ent;
    xEnt player = {};
    xEntCollis collis = {};
    player.collis = &collis;
    globals.player.ent = &player;
    float out = 0.0f;
    collis.colls[0].flags = XCOLLIS_HIT;
    EXPECT_TRUE(emitter.GetIntensity(xVec3{0.0f, 0.0f, 0.0f}, out));
    EXPECT_FLOAT_EQ(out, 0.7f);
    collis.colls[0].flags = 0;
    EXPECT_FALSE(emitter.GetIntensity(xVec3{0.0f, 0.0f, 0.0f}, out));
    globals.player.ent = saved;
    zGameExit();
}

TEST_F(zGameTest, CalendarItemsRunWhileExtrasAreEnabled) {
    static int inits, updates, dones;
    inits = updates = dones = 0;
    static EGGItemFuncs funcs = {[](float, EGGItem*) { updates++; }, [](EGGItem*) { inits++; },
                                 nullptr, [](EGGItem*) { dones++; }};
    const EGGItem saved = g_eggBasket[0];
    qv27test::reportCapture capture;
    g_eggBasket[0] = {[](EGGItem*) { return 1; }, &funcs, 0, 0};

    onConsole([&] {
        testScene sc({OTHER});
        zGameSetup();
        EXPECT_TRUE(g_enableGameExtras);
        EXPECT_EQ(inits, 1);
        enterPlay();
        exitAfterFrame(3);
        zGameLoop();
        EXPECT_EQ(updates, 3);
        // No update while frozen.
        gGameMode = eGameMode_Pause;
        exitAfterFrame(2);
        zGameLoop();
        EXPECT_EQ(updates, 3);

        gGameMode = eGameMode_Game;
        zGameExit();
        EXPECT_EQ(dones, 1);
        EXPECT_FALSE(g_enableGameExtras);
        EXPECT_EQ(g_eggBasket[0].enabled, 0);
    });
    g_eggBasket[0] = saved;
}

// The set-up reads the date from the host calendar: 22 March marks bit 0x100 and leaves
// extras off; a later set-up on 4 July adds bit 0x002 to it.
TEST_F(zGameTest, SetupMarksTheHostCalendarsDate) {
    g_gameExtraFlags = 0;
    {
        testScene sc({OTHER});
        hostSetCalendar(2026, 3, 22, 9, 0, 0);
        zGameSetup();
    }
    int32_t month = 0, day = 0;
    zGameExtras_MoDay(&month, &day);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 22);
    EXPECT_EQ(zGameExtras_ExtrasFlags(), 0x100u);
    EXPECT_FALSE(g_enableGameExtras);
    {
        testScene sc({OTHER});
        hostSetCalendar(2026, 7, 4, 9, 0, 0);
        zGameSetup();
    }
    EXPECT_EQ(zGameExtras_ExtrasFlags(), 0x102u);
    g_gameExtraFlags = 0;
    g_currMonth = g_currDay = 0;
}
