// The front end's frame loop and its menu-side services.
#include "game/menu/zMenu.h"

#include "core/entity/xEnt.h"
#include "core/group/xGroup.h"
#include "core/fx/xScrFx.h"
#include "core/ini/xIni.h"
#include "core/logic/xCounter.h"
#include "core/logic/xTimer.h"
#include "core/pad/xPad.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/sound/zFMV.h"
#include "game/sound/zMusic.h"
#include "game/saveload/zSaveLoad.h"
#include "game/zGameExtras.h"
#include "game/zPortal.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/mem/iMemMgr.h"
#include "platform/save/iSaveGame.h"
#include "host/card/hostCard.h"
#include "host/os/hostOS.h"
#include "testUtil.h"
#include "../scene/zSceneLoadTestUtil.h"
#include "../zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace zgametest;

namespace {

constexpr uint8_t OTHER = 11;

void onConsole(std::function<void()> body, int frames = 40000) {
    hostRunResult r =
        qv27test::runConsole({"-frames=" + std::to_string(frames)}, [&](int, char**) { body(); });
    EXPECT_EQ(r.kind, HOST_STOP_NONE) << r.reason;
}

// Called with every named step; the menu frame being run is counted from 1.
std::function<void(const std::string&)> gOnStep;
int gFrame = 0;

void stepHook(const char* step) {
    if (std::strcmp(step, "menu frame") == 0)
        gFrame++;
    if (gOnStep)
        gOnStep(step);
}

// Movies asked for by number and played by name.
std::vector<int> gAsked;
std::vector<std::string> gPlayed;
std::vector<uint32_t> gButtons;
// Retraces a played movie lasts.
int gMovieRetraces = 0;

const char* movieName(uint32_t n) {
    static char names[64][8];
    gAsked.push_back(static_cast<int>(n));
    if (n >= 64)
        return nullptr;
    std::snprintf(names[n], sizeof(names[n]), "M%d", n);
    return names[n];
}
uint32_t playMovie(const char* name, uint32_t buttons, float, uint32_t, bool, bool) {
    gPlayed.push_back(name);
    gButtons.push_back(buttons);
    for (int i = 0; i < gMovieRetraces; i++)
        iVSync();
    return 0;
}
const zFMVFuncs kMovies = {movieName, playMovie};

struct zMenuTest : ::testing::Test {
    _tagxPad pad{};

    void SetUp() override {
        resetGame();
        zMenuStartup();
        gOnStep = nullptr;
        gFrame = 0;
        gAsked.clear();
        gPlayed.clear();
        gButtons.clear();
        gMovieRetraces = 0;
        xTraceSet(stepHook);
        globals.pad[0] = &pad;
        globals.padChosen = 1;
        std::memcpy(globals.bootScene, "DM01", 4);
        zFMVSetFuncs(&kMovies);
    }
    void TearDown() override {
        gOnStep = nullptr;
        zFMVSetFuncs(nullptr);
        zSaveLoadSetLoopFuncs(nullptr);
        hostCardClearFaults();
        for (xSndVoiceInfo& v : gSnd.voices)
            v.flags = 0;
        g_flg_chEnabled = 0;
        // The card a test's start-up check found bad, and its corrupt files, as at boot.
        zMenuStartup();
        resetGame();
    }

    // Runs the menu loop; `leaveAfter` ends it (as a load into a game would) at the end of
    // that frame.
    static uint32_t runMenu(int leaveAfter) {
        auto inner = gOnStep;
        gOnStep = [inner, leaveAfter](const std::string& s) {
            if (inner)
                inner(s);
            if (s == "file service" && gFrame >= leaveAfter)
                gGameMode = eGameMode_Game;
        };
        gFrame = 0;
        uint32_t r = zMenuLoop();
        gOnStep = inner;
        return r;
    }

    // The title's first attract state ends the first boot; the loop is left in that frame.
    static void endFirstBoot() {
        zFMVFuncs none = {[](uint32_t) -> const char* { return nullptr; }, nullptr};
        zFMVSetFuncs(&none);
        gGameMode = eGameMode_Title;
        gGameState = 1;
        runMenu(1);
        gGameMode = eGameMode_Title;
        gGameState = 0;
        zFMVSetFuncs(&kMovies);
        gAsked.clear();
        gPlayed.clear();
    }
};

bool contains(const std::vector<int>& v, int x) {
    for (int y : v)
        if (y == x)
            return true;
    return false;
}

} // namespace

// ---- Intro and title ----------------------------------------------------------------------

TEST_F(zMenuTest, FirstBootRunsTheIntroUnderBlackThenTheTitleWithoutAMovie) {
    onConsole([&] {
        testScene sc({OTHER});
        struct frame {
            int mode, state;
            bool black;
            int32_t ztest, zwrite, src, dst;
        };
        std::vector<frame> frames;
        gOnStep = [&](const std::string& s) {
            if (s == "menu frame")
                frames.push_back({gGameMode, gGameState, false, -1, -1, -1, -1});
            if (s == "black overlay")
                frames.back().black = true;
            if (s == "end render" && frames.back().black) {
                RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &frames.back().ztest);
                RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &frames.back().zwrite);
                RwRenderStateGet(rwRENDERSTATESRCBLEND, &frames.back().src);
                RwRenderStateGet(rwRENDERSTATEDESTBLEND, &frames.back().dst);
            }
        };
        gGameMode = eGameMode_Intro;
        gGameState = 0;
        ASSERT_TRUE(zMenuIsFirstBoot());
        runMenu(4);

        ASSERT_EQ(frames.size(), 4u);
        // Intro state 0, then state 3 in the next frame, both drawn black.
        EXPECT_EQ(frames[0].mode, eGameMode_Intro);
        EXPECT_EQ(frames[0].state, 0);
        EXPECT_EQ(frames[1].mode, eGameMode_Intro);
        EXPECT_EQ(frames[1].state, 3);
        for (int i = 0; i < 2; i++) {
            EXPECT_TRUE(frames[i].black) << i;
            EXPECT_EQ(frames[i].ztest, 0) << i;
            EXPECT_EQ(frames[i].zwrite, 0) << i;
            EXPECT_EQ(frames[i].src, rwBLENDZERO) << i;
            EXPECT_EQ(frames[i].dst, rwBLENDZERO) << i;
        }
        // The four intro movies, in order.
        EXPECT_EQ(gAsked, (std::vector<int>{4, 7, 5, 1}));
        EXPECT_EQ(gPlayed, (std::vector<std::string>{"M4", "M7", "M5", "M1"}));
        for (uint32_t b : gButtons)
            EXPECT_EQ(b, 0x10001u);
        // The movies end in the Title's attract state, whose handling follows in the same
        // frame: it ends the first boot without a movie and goes back to state 0.
        EXPECT_EQ(frames[2].mode, eGameMode_Title);
        EXPECT_EQ(frames[2].state, 0);
        EXPECT_FALSE(frames[2].black);
        EXPECT_FALSE(zMenuIsFirstBoot());
        EXPECT_EQ(gPlayed.size(), 4u);
    });
}

TEST_F(zMenuTest, TheFrontEndsFadesRunToTheirEnd) {
    onConsole([&] {
        demoDisc disc;
        // A game over left the screen black, held; then the menu scene is entered.
        auto enterAfterGameOver = [] {
            gGameMode = eGameMode_Game;
            xScrFxFade(&g_CLEAR, &g_BLACK, 0.0f, 1);
            xScrFxUpdate(nullptr, 1.0f / 60.0f);
            ASSERT_EQ(xScrFxFadeColor().a, 255);
            zMenuInit(xFourCC('M', 'N', 'U', 'S'));
            zMenuSetup();
        };
        enterAfterGameOver();
        ASSERT_EQ(gGameMode, eGameMode_Intro);
        std::vector<int> alpha;
        gOnStep = [&](const std::string& s) {
            if (s == "end render")
                alpha.push_back(xScrFxFadeColor().a);
        };
        runMenu(10);
        ASSERT_EQ(alpha.size(), 10u);
        // The intro turns black at once; after its movies the title comes out of the black
        // over 0.1 s (six frames), and stays clear, the fade held.
        EXPECT_EQ(alpha[0], 255);
        EXPECT_GT(alpha[1], 0);
        EXPECT_LT(alpha[1], 255);
        for (size_t i = 2; i < alpha.size(); i++)
            EXPECT_LE(alpha[i], alpha[i - 1]) << i;
        for (size_t i = 7; i < alpha.size(); i++)
            EXPECT_EQ(alpha[i], 0) << i;
        EXPECT_TRUE(xScrFxIsFading());
        zMenuExit();

        // Back from a game over, not the first boot: the loop's own fade from black to clear
        // ends in the first title frame.
        enterAfterGameOver();
        ASSERT_EQ(gGameMode, eGameMode_Title);
        alpha.clear();
        runMenu(1);
        ASSERT_EQ(alpha.size(), 1u);
        EXPECT_EQ(alpha[0], 0);
        zMenuExit();
        gOnStep = nullptr;
    });
}

TEST_F(zMenuTest, AttractComesAfter45QuietSecondsOnlyWhenAllowedWithMovies) {
    struct testCase {
        bool allowed;
        uint32_t noMovies;
        int pressAt;     // 0: no press
        int attractNear; // 0: never within the run
    };
    const testCase cases[] = {
        {true, 0, 0, 2700},
        {false, 0, 0, 0},
        {true, 1, 0, 0},
        {true, 0, 1000, 3700}, // a press restarts the 45 s
    };
    for (const testCase& c : cases) {
        onConsole([&] {
            testScene sc({OTHER});
            endFirstBoot();
            zMenuAllowAtract(c.allowed);
            globals.NoMovies = c.noMovies;
            int attractAt = 0;
            gOnStep = [&](const std::string& s) {
                if (s == "menu frame")
                    pad.pressed = gFrame == c.pressAt ? uint32_t{XPAD_START} : 0u;
                if (s == "file service" && attractAt == 0 && contains(gAsked, 6))
                    attractAt = gFrame;
            };
            runMenu(4000);
            if (c.attractNear == 0) {
                EXPECT_EQ(attractAt, 0) << c.allowed << c.noMovies;
            } else {
                EXPECT_NEAR(attractAt, c.attractNear, 3) << c.pressAt;
                EXPECT_EQ(gPlayed.front(), "M6");
                EXPECT_EQ(gButtons.front(), 0x3F3303u);
            }
        });
    }
}

TEST_F(zMenuTest, APressDrawsANewIdleVoiceDelayBetween46And90Seconds) {
    onConsole([&] {
        testScene sc({OTHER});
        endFirstBoot();
        int voiceAt = 0;
        gOnStep = [&](const std::string& s) {
            if (s == "menu frame")
                pad.pressed = gFrame == 100 || gFrame == 2000 ? uint32_t{XPAD_A} : 0u;
            if (s == "idle voice" && voiceAt == 0)
                voiceAt = gFrame;
        };
        runMenu(2000 + 90 * 60 + 10);
        // Each press restarts the delay: the first idle line comes 46 to 90 s after the last.
        EXPECT_GE(voiceAt, 2000 + 46 * 60 - 1);
        EXPECT_LT(voiceAt, 2000 + 90 * 60 + 1);
    });
}

TEST_F(zMenuTest, FrameTimeIsUnclampedAndLeavesOutMoviesAndTheLoadScreen) {
    onConsole([&] {
        testScene sc({OTHER});
        endFirstBoot();
        std::vector<float> dts;
        gOnStep = [&](const std::string& s) {
            if (s == "disc check") // after the scene took the frame time
                dts.push_back(gSceneUpdateTime);
            // The third frame is slow: half a second goes by after it is drawn.
            if (s == "file service" && gFrame == 3)
                for (int i = 0; i < 30; i++)
                    iVSync();
        };
        runMenu(5);
        ASSERT_EQ(dts.size(), 5u);
        EXPECT_NEAR(dts[0], 1.0f / 60.0f, 1e-4f);
        EXPECT_NEAR(dts[1], 1.0f / 60.0f, 1e-4f);
        // No upper limit in the menu.
        EXPECT_NEAR(dts[3], 31.0f / 60.0f, 1e-3f);
        EXPECT_NEAR(dts[4], 1.0f / 60.0f, 1e-4f);

        // Ten seconds of attract movie are no frame's time.
        dts.clear();
        gMovieRetraces = 600;
        zMenuAllowAtract(true);
        gGameMode = eGameMode_Title;
        gGameState = 1;
        runMenu(3);
        ASSERT_EQ(gPlayed.size(), 1u);
        ASSERT_EQ(dts.size(), 3u);
        EXPECT_NEAR(dts[1], 1.0f / 60.0f, 1e-4f);

        // Nor are ten seconds in the load screen.
        dts.clear();
        static const zSaveLoadLoopFuncs slowLoad = {nullptr, [] {
                                                        for (int i = 0; i < 600; i++)
                                                            iVSync();
                                                        zGameModeSwitch(eGameMode_Title);
                                                        return 0u;
                                                    }};
        zSaveLoadSetLoopFuncs(&slowLoad);
        gOnStep = [&](const std::string& s) {
            if (s == "disc check") // after the scene took the frame time
                dts.push_back(gSceneUpdateTime);
            if (s == "end render" && gFrame == 1)
                gGameMode = eGameMode_Load;
        };
        gGameMode = eGameMode_Title;
        gGameState = 0;
        runMenu(3);
        ASSERT_EQ(dts.size(), 3u);
        EXPECT_NEAR(dts[1], 1.0f / 60.0f, 1e-4f);
    });
}

TEST_F(zMenuTest, TheMenuSceneIsEnteredInTheIntroAndLeftWithThePlayerShownAndSoundsStopped) {
    demoDisc disc;
    qv27test::reportCapture capture;
    xEnt player{};
    player.base.id = 0x99;
    player.base.baseFlags = XBASE_ENABLED;
    player.base.eventFunc = recordEvent;
    sMusicTrack[0] = zMusicTrack{.handle = 5, .songId = 77, .reason = 1};
    sMusicTrack[1] = zMusicTrack{.handle = -1, .songId = 78, .reason = 1};

    zMenuInit(xFourCC('M', 'N', 'U', 'S'));
    ASSERT_NE(globals.sceneCur, nullptr);
    EXPECT_TRUE(zMenuRunning());
    // The first boot starts with the intro; the music is chosen as the game chooses it.
    EXPECT_EQ(gGameMode, eGameMode_Intro);
    EXPECT_EQ(gGameState, 0);
    EXPECT_EQ(sMusicTrack[0].handle, -1);

    sMusicTrack[0] = zMusicTrack{.handle = 5, .songId = 77, .reason = 1};
    // The player the menu scene made stands in for a test one.
    globals.player.ent = &player;
    std::vector<std::string> steps;
    gOnStep = [&](const std::string& s) { steps.push_back(s); };
    zMenuExit();
    EXPECT_EQ(eventsOf(0x99), (std::vector<uint32_t>{3})); // Visible
    EXPECT_EQ(sMusicTrack[0].songId, 0u);
    EXPECT_EQ(sMusicTrack[1].songId, 0u);
    EXPECT_EQ(globals.sceneCur, nullptr);
    EXPECT_FALSE(zMenuRunning());
    std::vector<std::string> order;
    for (const std::string& s : steps)
        if (s == "music stop" || s == "sounds stop" || s == "camera exit" || s == "scene exit")
            order.push_back(s);
    EXPECT_EQ(order,
              (std::vector<std::string>{"music stop", "sounds stop", "camera exit", "scene exit"}));
    EXPECT_EQ(qv27test::reportCapture::text(), "scene MNUS loaded\nscene MNUS left\n");
    globals.player.ent = nullptr;
}

// ---- What the loop returns ------------------------------------------------------------------

TEST_F(zMenuTest, TheLoadScreensAnswerBecomesTheSceneToPlay) {
    struct testCase {
        uint32_t loaded;
        uint32_t expected;
    };
    SCENE_ID_MNU_START = xFourCC('M', 'N', 'U', 'S');
    const testCase cases[] = {
        {0x30303030, 0},                                            // "0000": a new game
        {xFourCC('M', 'N', 'U', 'S'), xFourCC('D', 'M', '0', '1')}, // the INI boot scene
        {xFourCC('J', 'K', '0', '1'), xFourCC('J', 'K', '0', '1')},
    };
    static uint32_t sLoaded;
    for (const testCase& c : cases) {
        onConsole([&] {
            testScene sc({OTHER});
            sLoaded = c.loaded;
            static const zSaveLoadLoopFuncs load = {nullptr, [] {
                                                        zGameModeSwitch(eGameMode_Game);
                                                        zGameStateSwitch(0);
                                                        return sLoaded;
                                                    }};
            zSaveLoadSetLoopFuncs(&load);
            gGameMode = eGameMode_Load;
            gGameState = 0;
            gFrame = 0;
            EXPECT_EQ(zMenuLoop(), c.expected) << std::hex << c.loaded;
            EXPECT_EQ(gGameMode, eGameMode_Game);
        });
    }
    // The save screen's way out starts the boot scene.
    onConsole([&] {
        testScene sc({OTHER});
        static const zSaveLoadLoopFuncs save = {[] { zGameModeSwitch(eGameMode_Game); }, nullptr};
        zSaveLoadSetLoopFuncs(&save);
        gGameMode = eGameMode_Save;
        EXPECT_EQ(zMenuLoop(), xFourCC('D', 'M', '0', '1'));
    });
}

TEST_F(zMenuTest, APortalTakenInTheMenuStartsItsSceneAndLeavingClearsTheCheats) {
    onConsole([&] {
        testScene sc({OTHER});
        endFirstBoot();
        xPortalAsset asset{};
        asset.sceneID = xFourCC('D', 'M', '0', '1');
        _zPortal portal{};
        portal.passet = &asset;
        gOnStep = [&](const std::string& s) {
            // Cheats entered on the title, and the player walks into a portal.
            if (s == "scene update" && gFrame == 3) {
                g_flg_chEnabled = 0x5;
                sc.scene.pendingPortal = &portal;
            }
        };
        gFrame = 0;
        EXPECT_EQ(zMenuLoop(), xFourCC('D', 'M', '0', '1'));
        EXPECT_EQ(gFrame, 3);
        EXPECT_EQ(gGameMode, eGameMode_Game);
        EXPECT_EQ(gGameState, 0);
        EXPECT_EQ(g_flg_chEnabled, 0u);
    });
}

// ---- Default task states ----------------------------------------------------------------------

namespace {

void readTaskStatus(const std::string& text) {
    static std::string buffer;
    buffer = text;
    xIniFile* ini = xIniParse(buffer.data(), static_cast<int>(buffer.size()));
    zMenuVQ_InitTaskDefaults(ini);
    xIniDestroy(ini);
}

constexpr uint32_t code(const char* c) {
    return xFourCC(c[0], c[1], c[2], c[3]);
}

} // namespace

TEST_F(zMenuTest, TaskStatusValuesGiveEachWorldItsStatuses) {
    readTaskStatus("TaskStatus = JK01 1 1 0 0\nTaskStatus = BB01 0 2\nTaskStatus = XX00 1 1\n");
    struct testCase {
        const char* world;
        uint32_t task;
        bool unlocked;
    };
    const testCase cases[] = {
        {"JK01", 0, true},  {"JK01", 1, true},     {"JK01", 2, false}, {"JK01", 3, false},
        {"BB01", 0, false}, {"BB01", 1, true},     {"XX00", 0, false}, // the empty world
        {"GG02", 0, false},                                            // no row holds it
        {"JK01", 4, false}, {"JK01", 1000, false},                     // past the statuses
    };
    for (const testCase& c : cases)
        EXPECT_EQ(zMenuVQ_IsTaskUnlocked(code(c.world), c.task), c.unlocked)
            << c.world << " " << c.task;
}

TEST_F(zMenuTest, TaskStatusValuesPastTheTableAreNeitherWrittenNorRead) {
    std::string text;
    for (int i = 1; i <= 21; i++) {
        char line[64];
        std::snprintf(line, sizeof(line), "TaskStatus = W%03d 1\n", i);
        text += line;
    }
    text += "TaskStatus = AB\n"; // shorter than a world code
    readTaskStatus("TaskStatus = NN01 0 0 0 0 0 0 0 0 1\nTaskStatus = AB\n" + text);
    // Nine statuses: the ninth has no place in the row.
    EXPECT_FALSE(zMenuVQ_IsTaskUnlocked(code("NN01"), 8));
    // The short value took no row: the first 19 of the 21 fill the table.
    EXPECT_TRUE(zMenuVQ_IsTaskUnlocked(code("W019"), 0));
    EXPECT_FALSE(zMenuVQ_IsTaskUnlocked(code("W020"), 0));
    EXPECT_FALSE(zMenuVQ_IsTaskUnlocked(code("W021"), 0));
}

namespace {

// Counters and groups of a test scene, found by the hash of their names.
struct namedObjects {
    std::vector<std::unique_ptr<_xCounter>> counters;
    std::vector<std::unique_ptr<xGroup>> groups;

    _xCounter* counter(const char* name, int16_t count = 0) {
        auto c = std::make_unique<_xCounter>();
        c->base.id = xStrHash(name);
        c->base.baseType = BT_COUNTER;
        c->base.kind = &xCounterKind;
        c->base.baseFlags = XBASE_ENABLED;
        c->base.eventFunc = recordEvent;
        c->count = count;
        zSceneObjHashtableAdd(c->base.id, &c->base);
        counters.push_back(std::move(c));
        return counters.back().get();
    }
    xGroup* group(const char* name) {
        auto g = std::make_unique<xGroup>();
        g->base.id = xStrHash(name);
        g->base.baseType = BT_GROUP;
        g->base.kind = &xGroupKind;
        g->base.baseFlags = XBASE_ENABLED;
        g->base.eventFunc = recordEvent;
        zSceneObjHashtableAdd(g->base.id, &g->base);
        groups.push_back(std::move(g));
        return groups.back().get();
    }
};

} // namespace

TEST_F(zMenuTest, DefaultStatusesReachTheTaskCountersByName) {
    testScene sc({});
    namedObjects o;
    _xCounter* jk11 = o.counter("COUNTER_01_01_JK01", 7);
    _xCounter* jk13 = o.counter("COUNTER_01_03_JK01", 7);
    _xCounter* bb22 = o.counter("COUNTER_02_02_BB01", 7);
    _xCounter* other = o.counter("COUNTER_02_05_BB01", 7);
    readTaskStatus("TaskStatus = JK01 1 1 0 0\nTaskStatus = BB01 0 3\n");
    zMenuVQ_LoadTaskDefaults();
    EXPECT_EQ(jk11->count, 1);
    EXPECT_EQ(jk13->count, 0);
    EXPECT_EQ(bb22->count, 3);
    EXPECT_EQ(other->count, 7); // BB01 has two tasks
}

// ---- Power-up counters ----------------------------------------------------------------------

TEST_F(zMenuTest, PowerUpCountersShowTheLevelsAndPointsAndThePausePageEvaluates) {
    onConsole([&] {
        testScene sc({});
        namedObjects o;
        _xCounter* ks = o.counter("POWERUP_COUNTER_KS");
        _xCounter* hp = o.counter("POWERUP_COUNTER_HP");
        _xCounter* pa = o.counter("POWERUP_COUNTER_PA");
        _xCounter* page = o.counter("PAUSESTATE MENU OR POWERUP COUNTER", 2);
        xGroup* texts = o.group("PU SET TEXT ALL GROUP");
        globals.player.powerUp[0] = 3;
        globals.player.powerUp[9] = 2;
        globals.player.skillPointsLeft = 1234;

        gGameMode = eGameMode_Game;
        zMenuVQ_InitPowerUpMenu();
        EXPECT_EQ(ks->count, 3);
        EXPECT_EQ(hp->count, 2);
        EXPECT_EQ(pa->count, 1234);
        // Not frozen: the texts are left alone.
        EXPECT_TRUE(eventsOf(texts->base.id).empty());

        globals.player.powerUp[0] = 4;
        gGameMode = eGameMode_Pause;
        zMenuVQ_UpdatePowerUpMenu();
        EXPECT_EQ(ks->count, 4);
        EXPECT_EQ(eventsOf(texts->base.id), (std::vector<uint32_t>{60}));

        // Another pause page: no evaluation.
        eventLog().clear();
        page->count = 1;
        zMenuVQ_UpdatePowerUpMenu();
        EXPECT_TRUE(eventsOf(texts->base.id).empty());
    });
}

TEST_F(zMenuTest, AResetInTheNextSceneFillsOnlyThatScenesCounters) {
    {
        testScene first({});
        namedObjects o;
        o.counter("POWERUP_COUNTER_KS");
        gGameMode = eGameMode_Game;
        zMenuVQ_InitPowerUpMenu();
    }
    // The first scene and its counters are gone; the next scene is reset before any set-up
    // in the Game mode found its counters.
    testScene next({});
    namedObjects o;
    _xCounter* ba = o.counter("POWERUP_COUNTER_BA", 9);
    globals.player.powerUp[1] = 5;
    gGameMode = eGameMode_Title;
    zMenuVQ_UpdatePowerUpMenu();
    EXPECT_EQ(ba->count, 5);
}

TEST_F(zMenuTest, TaskCountersSaveAndLoadInGroupOrder) {
    const st_SERIAL_PERCID_SIZE table[] = {{0, 0}};
    ASSERT_EQ(xSerialStartup(128, table), 1);
    testScene sc({});
    namedObjects o;
    _xCounter* a = o.counter("COUNTER_01_01_JK01", 4);
    _xCounter* b = o.counter("COUNTER_01_02_JK01", 9);
    xGroup* group = o.group("TASK COUNTER GROUP");
    xGroupAsset asset{};
    asset.itemCount = 2;
    xParamWidget items[2] = {xParamWidget::fromObject(&a->base),
                             xParamWidget::fromObject(&b->base)};
    group->asset = &asset;
    group->item = items;
    group->flg_group = XGROUP_RESOLVED | XGROUP_HAS_OBJECT;

    const uint32_t client = xFourCC('C', 'N', 'T', 'R');
    xSerial out;
    out.setClient(client);
    zMenuVQ_SaveMenuCounters(&out);

    // Read back into the group with its members the other way round: the first value saved
    // goes to whichever counter is first in the group now.
    a->count = 0;
    b->count = 0;
    std::swap(items[0], items[1]);
    xSerial in;
    in.setClient(client);
    zMenuVQ_LoadMenuCounters(&in);
    EXPECT_EQ(b->count, 4);
    EXPECT_EQ(a->count, 9);
    EXPECT_EQ(xSerialShutdown(), 0);
}

namespace {

class zMenuSceneTest : public zscenetest::sceneLoadTest {};

std::vector<uint8_t> recordBytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

} // namespace

TEST_F(zMenuSceneTest, OnlyCountersAndGroupsAreTakenForCountersAndGroups) {
    using zscenetest::asset;
    using zscenetest::code;
    using zscenetest::rec;
    // A portal whose asset says counter (22), under a power-up counter's name and in the task
    // counter group beside a real counter; a timer that says group (17) under the name of
    // the power-up texts' group.
    const uint32_t portalId = xStrHash("POWERUP_COUNTER_KS");
    const uint32_t counterId = xStrHash("POWERUP_COUNTER_HP");
    scenePack(
        "MK01",
        {
            asset("POWERUP_COUNTER_KS", code("PORT"),
                  rec().base("POWERUP_COUNTER_KS", 22).u32(0).u32(0).f32(0).u32(0)),
            asset("POWERUP_COUNTER_HP", code("CNTR"),
                  rec().base("POWERUP_COUNTER_HP", 22).u16(0).u16(0)),
            asset("PAUSESTATE MENU OR POWERUP COUNTER", code("CNTR"),
                  rec().base("PAUSESTATE MENU OR POWERUP COUNTER", 22).u16(2).u16(0)),
            asset("PU SET TEXT ALL GROUP", code("TIMR"),
                  rec().base("PU SET TEXT ALL GROUP", 17).f32(1).f32(0)),
            asset("TASK COUNTER GROUP", code("GRUP"),
                  rec().base("TASK COUNTER GROUP", 17).u16(2).u16(0).u32(portalId).u32(counterId)),
        });
    zSceneInit(code("MK01"), 0);
    xBase* portal = find("POWERUP_COUNTER_KS");
    xBase* timer = find("PU SET TEXT ALL GROUP");
    auto* counter = reinterpret_cast<_xCounter*>(find("POWERUP_COUNTER_HP"));
    ASSERT_NE(portal, nullptr);
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(portal->kind, &zPortalKind);
    ASSERT_EQ(portal->baseType, BT_COUNTER);
    const std::vector<uint8_t> portalBefore = recordBytes(portal, sizeof(_zPortal));
    const std::vector<uint8_t> timerBefore = recordBytes(timer, sizeof(xTimer));

    globals.player.powerUp[0] = 3;
    globals.player.powerUp[9] = 2;
    gGameMode = eGameMode_Pause;
    zMenuVQ_UpdatePowerUpMenu();
    gGameMode = eGameMode_Title;
    EXPECT_EQ(counter->count, 2);
    EXPECT_EQ(recordBytes(portal, sizeof(_zPortal)), portalBefore);
    EXPECT_EQ(recordBytes(timer, sizeof(xTimer)), timerBefore);

    // Saved and loaded again, the group's counter comes back and the portal stays as it was.
    const st_SERIAL_PERCID_SIZE table[] = {{0, 0}};
    ASSERT_EQ(xSerialStartup(128, table), 1);
    const uint32_t client = xFourCC('C', 'N', 'T', 'R');
    xSerial out;
    out.setClient(client);
    zMenuVQ_SaveMenuCounters(&out);
    counter->count = 0;
    xSerial in;
    in.setClient(client);
    zMenuVQ_LoadMenuCounters(&in);
    EXPECT_EQ(counter->count, 2);
    EXPECT_EQ(recordBytes(portal, sizeof(_zPortal)), portalBefore);
    EXPECT_EQ(xSerialShutdown(), 0);
}

// ---- Audio-stream guard -----------------------------------------------------------------------

TEST_F(zMenuTest, TheStreamGuardStopsTheFirstTrackOnlyWhileTheSecondPlays) {
    // Every real voice busy: no voice of any priority is to be had.
    // Whole records as at power-on: a voice an earlier test played keeps its category after
    // it stopped, and the guard's stop of the speech category would free it.
    for (int i = 0; i < XSND_REAL_VOICES; i++) {
        std::memset(static_cast<void*>(&gSnd.voices[i]), 0, sizeof(xSndVoiceInfo));
        gSnd.voices[i].flags = XSND_VOICE_IN_USE;
    }
    struct testCase {
        iSndHandle h0, h1;
        int32_t state1;
        bool mayStop;
        bool stops;
    };
    const testCase cases[] = {
        {5, 6, 2, true, true},   {5, 6, 1, true, false},  {-1, 6, 2, true, false},
        {5, -1, 2, true, false}, {5, 6, 2, false, false},
    };
    for (const testCase& c : cases) {
        sMusic = zMusicState{};
        sMusicTrack[0] = zMusicTrack{.handle = c.h0, .songId = 77, .reason = 1};
        sMusicTrack[1] = zMusicTrack{.handle = c.h1, .songId = 78, .reason = c.state1};
        EXPECT_FALSE(zMenuVQ_EnsureFreeAudioStream(c.mayStop));
        EXPECT_EQ(sMusicTrack[0].songId, c.stops ? 0u : 77u) << c.h0 << c.h1 << c.state1;
        EXPECT_EQ(sMusic.resumeSong, c.stops ? 77u : 0u);
        EXPECT_EQ(sMusicTrack[1].songId, 78u);
    }
    // With a stream voice free nothing of the music is touched.
    for (xSndVoiceInfo& v : gSnd.voices)
        v.flags = 0;
    sMusic = zMusicState{};
    sMusicTrack[0] = zMusicTrack{.handle = 5, .songId = 77, .reason = 1};
    sMusicTrack[1] = zMusicTrack{.handle = 6, .songId = 78, .reason = 2};
    EXPECT_TRUE(zMenuVQ_EnsureFreeAudioStream(true));
    EXPECT_EQ(sMusicTrack[0].songId, 77u);
}

// ---- Start-up card check ----------------------------------------------------------------------

namespace {

// The cards of one case, made on the host: slot A and slot B hold a formatted card, an
// unformatted one, one of few blocks, a device that is no memory card, or nothing.
enum cardKind { NONE, FINE, UNFORMATTED, SMALL, WRONG_DEVICE, DAMAGED, CORRUPT };

// Puts a card of the kind in the slot, on a powered-on console.
void makeCard(int32_t chan, cardKind kind, const std::string& dir) {
    if (kind == NONE || kind == WRONG_DEVICE) {
        hostCardSetSlot(chan, nullptr);
        hostCardSetWrongDevice(chan, kind == WRONG_DEVICE);
        return;
    }
    hostCardSetWrongDevice(chan, false);
    hostCardDesc desc;
    desc.formatted = kind != UNFORMATTED;
    if (kind == SMALL)
        desc.blocks = 5;
    ASSERT_TRUE(hostCardMake(dir.c_str(), false, desc));
    ASSERT_TRUE(hostCardSetSlot(chan, dir.c_str()));
    if (kind == CORRUPT) {
        // The three game files, written without the file's header: each fails the file check.
        static uint8_t work[CARD_WORKAREA_SIZE];
        ASSERT_EQ(CARDProbeEx(chan, nullptr, nullptr), 0);
        ASSERT_EQ(CARDMount(chan, work, nullptr), 0);
        for (int g = 0; g < 3; g++) {
            CARDFileInfo fi;
            ASSERT_EQ(CARDCreateAsync(chan, iSGMakeName(ISG_NGTYP_GAMEFILE, nullptr, g), 16384, &fi,
                                      nullptr),
                      0);
            ASSERT_EQ(CARDGetResultCode(chan), 0);
            CARDClose(&fi);
        }
        CARDUnmount(chan);
    }
}

struct cardTest {
    cardTest() {
        hostCardClearFaults();
        xSGStartup();
    }
    ~cardTest() {
        xSGShutdown();
        hostCardClearFaults();
        hostResetOptions();
    }
};

} // namespace

TEST_F(zMenuTest, TheStartupCardCheckNamesEachProblem) {
    cardTest console;
    struct testCase {
        const char* what;
        cardKind a, b;
        int32_t result, code, badCard;
        int32_t freeBlocks; // when the card was measured
    };
    const testCase cases[] = {
        {"fine", FINE, NONE, 1, 9, 0, 59},
        {"not formatted", NONE, UNFORMATTED, 0, -1, 2, 0},
        {"wrong device beside", WRONG_DEVICE, FINE, 0, -2, 1, 0},
        {"no card", NONE, NONE, 0, -3, 0, 0},
        {"no card, wrong device", NONE, WRONG_DEVICE, 0, -2, 2, 0},
        {"corrupt", CORRUPT, NONE, 0, -4, 1, 0},
        {"damaged", DAMAGED, NONE, 0, -5, 1, 0},
        {"no room", NONE, SMALL, 0, 9, 2, 5},
        {"two cards, first fine", FINE, SMALL, 1, 9, 0, 59},
    };
    for (const testCase& c : cases) {
        zMenuStartup();
        hostCardClearFaults();
        makeCard(0, c.a, qv27test::scratchDir("a"));
        makeCard(1, c.b, qv27test::scratchDir("b"));
        hostCardForget();
        // A card whose checks report I/O errors is taken as damaged.
        if (c.a == DAMAGED)
            hostCardFailNext(0, HOST_CARD_OP_CHECK, CARD_RESULT_IOERROR, 1000);
        int32_t a = 99, b = 99, cc = 99;
        EXPECT_EQ(zMenuCardCheckStartup(&a, &b, &cc), c.result) << c.what;
        EXPECT_EQ(a, c.code) << c.what;
        if (c.code < 0) {
            EXPECT_EQ(b, c.code) << c.what;
            EXPECT_EQ(cc, c.code) << c.what;
        } else {
            // Blocks needed for 52224 bytes and the file header, blocks free, one file.
            EXPECT_EQ(b, c.freeBlocks) << c.what;
            EXPECT_EQ(cc, 1) << c.what;
        }
        EXPECT_EQ(zMenuGetBadCard(), c.badCard) << c.what;
        // The check's session was ended: a new one opens.
        st_XSAVEGAME_DATA* after = xSGInit(XSG_MODE_LOAD);
        EXPECT_NE(after, nullptr) << c.what;
        xSGDone(after);
    }
}

TEST_F(zMenuTest, EveryCorruptGameFileIsNamed) {
    cardTest console;
    makeCard(0, CORRUPT, qv27test::scratchDir("a"));
    makeCard(1, NONE, "");
    hostCardForget();
    int32_t a, b, c;
    EXPECT_EQ(zMenuCardCheckStartup(&a, &b, &c), 0);
    EXPECT_EQ(a, -4);
    char names[3][64] = {};
    EXPECT_EQ(zMenuGetCorruptFile(names), 3);
    EXPECT_STREQ(names[0], "TamblorMovie01");
    EXPECT_STREQ(names[2], "TamblorMovie03");
}

// ---- Pickup table -------------------------------------------------------------------------------

namespace {

std::vector<uint8_t> pickAsset(uint32_t count, const std::vector<const char*>& names) {
    std::vector<uint8_t> b(8 + 20 * names.size(), 0xEE);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, 1);
    put32(4, count);
    for (size_t i = 0; i < names.size(); i++)
        put32(8 + 20 * i, xStrHash(names[i]));
    return b;
}

} // namespace

TEST_F(zMenuTest, ThePickupTableGetsKindAndIndexOfTheNamedPickups) {
    std::vector<uint8_t> pick =
        pickAsset(4, {"ManlinessBlue", "Spatula", "TreasureChest", "Nitro"});
    globals.pickupTable = pick.data();
    globals.pickupTableSize = static_cast<uint32_t>(pick.size());
    zPickupTableInit();
    auto kindIndex = [&](int row) {
        return std::pair<int, int>(pick[8 + 20 * row + 4], pick[8 + 20 * row + 5]);
    };
    EXPECT_EQ(kindIndex(0), std::make_pair(1, 3));
    EXPECT_EQ(kindIndex(1), std::make_pair(0xEE, 0xEE)); // not a translated name
    EXPECT_EQ(kindIndex(2), std::make_pair(0, 4));
    EXPECT_EQ(kindIndex(3), std::make_pair(0, 0));
    // The rest of each row belongs to the pickup code.
    EXPECT_EQ(pick[8 + 6], 0xEE);
}

TEST_F(zMenuTest, ThePickupTablesRowCountIsCheckedAgainstItsSize) {
    // The count claims far more rows than the asset holds: only the rows there are filled.
    std::vector<uint8_t> pick = pickAsset(100000, {"Nitro", "WumbbyRoviz"});
    globals.pickupTable = pick.data();
    globals.pickupTableSize = static_cast<uint32_t>(pick.size());
    zPickupTableInit();
    EXPECT_EQ(pick[8 + 20 + 4], 0);
    EXPECT_EQ(pick[8 + 20 + 5], 3);
    // A count of one leaves the second row alone.
    pick = pickAsset(1, {"Nitro", "WumbbyRoviz"});
    globals.pickupTable = pick.data();
    globals.pickupTableSize = static_cast<uint32_t>(pick.size());
    zPickupTableInit();
    EXPECT_EQ(pick[8 + 4], 0);
    EXPECT_EQ(pick[8 + 20 + 5], 0xEE);
    // An asset too short for its header.
    globals.pickupTableSize = 6;
    zPickupTableInit();
    globals.pickupTable = nullptr;
    globals.pickupTableSize = 0;
    zPickupTableInit();
}
