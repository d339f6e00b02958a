/*
 * Exercises the dispatcher's world table, its numbered commands and the events it takes, all
 * through shared game globals. readIni feeds one parsed INI text to both the world-table reader
 * and the task-defaults reader. The dispatcher helper builds an enabled dispatcher and sends it
 * events, and cmd runs one command through ZDSP_doCommand. The fixture sets up identical state
 * before and after every test: an empty INI, full user volume and sound mode 2. This keeps a
 * table, volume or attract flag from leaking into the next test.
 */
#include "game/zDispatcher.h"

#include "core/base/xDynAsset.h"
#include "core/event/xEvent.h"
#include "core/ini/xIni.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/menu/zMenu.h"
#include "game/zPortal.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace zgametest;

namespace {

// Packs four characters big-endian into a scene code, so code("JK01") is 'J'<<24 | 'K'<<16 |
// '0'<<8 | '1'. Exactly four bytes are read, so a three-character string contributes its
// terminating zero as the low byte, which the short-token checks rely on.
uint32_t code(const char* s) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Parses the text as the main INI file and hands it to the world table and the task
// defaults, as start-up does.
void readIni(const std::string& text) {
    // xIniParse takes a writable char pointer, so the text is copied into a vector; the length is
    // passed explicitly and no terminator is added.
    std::vector<char> buf(text.begin(), text.end());
    xIniFile* ini = xIniParse(buf.data(), static_cast<int>(buf.size()));
    // Both readers take the same parsed file, which is destroyed only after the second has run.
    zDispatcherParseINI(ini);
    zMenuVQ_InitTaskDefaults(ini);
    xIniDestroy(ini);
}

// Bundles an enabled base asset with the dispatcher data it initialises, so a test can send events
// to a live dispatcher.
struct dispatcher {
    xBaseAsset asset{};
    st_ZDISPATCH_DATA d{};
    dispatcher() {
        asset.id = 0xD15;
        asset.baseType = BT_DISPATCHER;
        asset.baseFlags = XBASE_ENABLED;
        zDispatcher_Init(&d, xAssetView(&asset, sizeof asset));
    }
    void send(uint32_t event, const float* p = nullptr, xParamWidget w = xParamWidget::none(),
              uint32_t widgetID = 0) {
        // FORCE_EVENT_IF_ENABLED means a disabled dispatcher ignores these sends, which the
        // disable test depends on.
        zEntEvent(nullptr, 0, &d.base, event, p, w, widgetID, FORCE_EVENT_IF_ENABLED);
    }
    // Fills only the first of the four parameter slots; the rest stay zero.
    void send1(uint32_t event, float p0) {
        const float p[4] = {p0, 0, 0, 0};
        send(event, p);
    }
};

// out starts at -99 so a command that writes no output is visible as -99; every command used here
// is expected to return 1.
int32_t cmd(int32_t c, const int32_t* in) {
    int32_t out = -99;
    st_ZDISPATCH_CONTEXT ctx = {c, in, &out};
    EXPECT_EQ(ZDSP_doCommand(nullptr, &ctx), 1);
    return out;
}
int32_t cmd(int32_t c, int32_t in) {
    return cmd(c, &in);
}

// A "pointer" marker: place and facing in degrees.
struct pointerAsset : xDynAsset {
    be<float> pos[3];
    be<float> yaw;
};
// The four floats take 16 bytes, so the header must take the other 16; a 28-byte view therefore
// cuts off the yaw.
static_assert(sizeof(pointerAsset) == 32);

// The checkpoint event accepts this asset only with the "pointer" type hash and version 1, as set
// here.
pointerAsset makePointer(float x, float y, float z, float yaw) {
    pointerAsset p{};
    p.id = 0x9017;
    p.type = xStrHash("pointer");
    p.version = 1;
    p.pos[0] = x;
    p.pos[1] = y;
    p.pos[2] = z;
    p.yaw = yaw;
    return p;
}

struct zDispatcherTest : ::testing::Test {
    void SetUp() override {
        resetGame();
        readIni("");
        // Full user volume reads back as level 10 from the music and effects commands, which the
        // volume test starts from.
        xSndMgrSetUserVolume(-3, 1.0f);
        gSnd.soundMode = 2;
    }
    void TearDown() override {
        readIni("");
        xSndMgrSetUserVolume(-3, 1.0f);
        zMenuAllowAtract(false);
        resetGame();
    }
};

} // namespace

// ---- World table ----

TEST_F(zDispatcherTest, AWorldLineGivesItsEntriesAndPlaceholdersFillTheRest) {
    // Menu03 fills row 2: the row index is the key number minus one. "01.START" gives JK01 with
    // pointer START, "02" has no pointer, and the seven unused slots get JK00.
    readIni("Menu03 = JK 01.START 02 JK03.TOP\n");
    const zDispatcherWorld& w = gDispatcherWorlds[2];
    EXPECT_EQ(w.letters[0], 'J');
    EXPECT_EQ(w.letters[1], 'K');
    EXPECT_EQ(w.task[0].sceneCode, code("JK01"));
    EXPECT_EQ(w.task[0].pointerHash, xStrHash("START"));
    EXPECT_EQ(w.task[1].sceneCode, code("JK02"));
    EXPECT_EQ(w.task[1].pointerHash, 0u);
    EXPECT_EQ(w.task[2].sceneCode, code("JK03"));
    EXPECT_EQ(w.task[2].pointerHash, xStrHash("TOP"));
    for (int i = 3; i < 10; i++) {
        EXPECT_EQ(w.task[i].sceneCode, code("JK00")) << i;
        EXPECT_EQ(w.task[i].pointerHash, 0u) << i;
    }
    // A missing key: the placeholder world.
    EXPECT_EQ(gDispatcherWorlds[0].letters[0], 'X');
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(gDispatcherWorlds[0].task[i].sceneCode, code("XX00"));

    // World and task come back one-based: JK02 is in row 2 at slot 1, giving world 3 and task 2. A
    // miss writes 0 to both.
    int32_t world = -1, task = -1;
    EXPECT_TRUE(zDispatcher_FindWorldTask(code("JK02"), &world, &task));
    EXPECT_EQ(world, 3);
    EXPECT_EQ(task, 2);
    EXPECT_FALSE(zDispatcher_FindWorldTask(code("QQ01"), &world, &task));
    EXPECT_EQ(world, 0);
    EXPECT_EQ(task, 0);
    // Looks up JK02's world, then its task 3, which is JK03.TOP.
    EXPECT_EQ(zDispatcher_FindTaskPointer(code("JK02"), 3), xStrHash("TOP"));
    EXPECT_EQ(zDispatcher_FindTaskPointer(code("QQ01"), 1), 0u);
}

TEST_F(zDispatcherTest, EntriesPastTheTenthAreDroppedAndShortTokensAreNotReadPast) {
    readIni("Menu01 = AB 01 02 03 04 05 06 07 08 09 10 11 12\n"
            "Menu02 = CD 1 AB7 2.\n");
    // Only ten entries per row are kept, so 11 and 12 are neither stored nor found.
    EXPECT_EQ(gDispatcherWorlds[0].task[9].sceneCode, code("AB10"));
    int32_t world = 0, task = 0;
    EXPECT_FALSE(zDispatcher_FindWorldTask(code("AB11"), &world, &task));
    // The next world's row is untouched by the extra entries.
    EXPECT_EQ(gDispatcherWorlds[1].letters[0], 'C');
    // What a short token lacks is the end of its text: a zero byte.
    EXPECT_EQ(gDispatcherWorlds[1].task[0].sceneCode, code("CD1") & 0xFFFFFF00u);
    EXPECT_EQ(gDispatcherWorlds[1].task[1].sceneCode, code("AB7") & 0xFFFFFF00u);
    // "2." names the empty pointer.
    EXPECT_EQ(gDispatcherWorlds[1].task[2].sceneCode, code("CD2."));
}

TEST_F(zDispatcherTest, APortalIntoALockedWorldGoesToTheNextUnlockedWorld) {
    readIni("Menu01 = AA 01 02\n"
            "Menu02 = BB 01.GATE 02\n"
            "Menu03 = CC 01.DOOR\n"
            "TaskStatus = AA01 1 1\n"
            "TaskStatus = BB01 0 1\n"
            "TaskStatus = CC01 1\n");
    // BB's TaskStatus starts with 0 while AA's and CC's start with 1, so BB02 is sent on to CC's
    // first entry, CC01. A code in no world passes through unchanged.
    EXPECT_EQ(zDispatcher_FindNextValidWorld(code("AA02")), code("AA02"));
    EXPECT_EQ(zDispatcher_FindNextValidWorld(code("BB02")), code("CC01"));
    EXPECT_EQ(zDispatcher_FindNextValidWorld(code("ZZ01")), code("ZZ01"));

    testScene s({}, code("AA01"));
    xPortalAsset a{};
    a.base.id = 0x9041;
    a.base.baseType = BT_PORTAL;
    a.assetMarkerID = 0x1234;
    a.sceneID = code("BB02");
    _zPortal portal{};
    zPortalInit(&portal, xAssetView(&a, sizeof a));
    // The switch rewrites the portal's asset in place: the new scene is CC01 and the marker is the
    // hash of CC01's pointer, DOOR.
    zSceneSwitch(&portal, 1);
    ASSERT_EQ(s.scene.pendingPortal, &portal);
    EXPECT_EQ(portal.passet->sceneID, code("CC01"));
    EXPECT_EQ(portal.passet->assetMarkerID, xStrHash("DOOR"));
}

TEST_F(zDispatcherTest, AScenesLevelIndexFollowsItsWorld) {
    readIni("Menu01 = AA 01\nMenu04 = JK 01 02 03\n");
    {
        testScene s({}, code("JK03"));
        // JK sits in row 3 (Menu04), and the index is 3; an unknown world gives 0.
        EXPECT_EQ(zSceneGetLevelIndex(), 3u);
    }
    {
        testScene s({}, code("QQ01"));
        EXPECT_EQ(zSceneGetLevelIndex(), 0u);
    }
    // No text tables are loaded: the name falls back.
    EXPECT_STREQ(zSceneGetLevelName(code("JK01")), "????");
}

// ---- Commands ----

TEST_F(zDispatcherTest, VolumeLevelsStepClampAndReadBackFromTheSoundManager) {
    // Level is user volume times ten. 12 reads music, 13 sets it clamped to 0..10, 14 steps up and
    // 15 steps down: by 1 without input, and by 3 when given 3 (10 → 7, volume 0.7).
    EXPECT_EQ(cmd(12, nullptr), 10);
    EXPECT_EQ(cmd(14, nullptr), 10); // at 10 already
    EXPECT_EQ(cmd(15, 3), 7);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(XSND_CAT_MUSIC), 0.7f);
    EXPECT_EQ(cmd(13, -4), 0);
    EXPECT_EQ(cmd(15, nullptr), 0); // at 0 already
    EXPECT_EQ(cmd(14, nullptr), 1);
    EXPECT_EQ(cmd(13, 25), 10);

    // Effects: every category but music, read back from category 0.
    EXPECT_EQ(cmd(17, 4), 4);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(0), 0.4f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(5), 0.4f);
    EXPECT_FLOAT_EQ(xSndMgrGetUserVolume(XSND_CAT_MUSIC), 1.0f);
    EXPECT_EQ(cmd(18, 2), 6);
    EXPECT_EQ(cmd(19, nullptr), 5);
    EXPECT_EQ(cmd(16, nullptr), 5);
    EXPECT_EQ(zDispatcher_GetSfxLevel(), 5);

    // The events step by one.
    dispatcher d;
    // Each 107 lowers music by one (10 → 8), and 109 lowers effects by one (5 → 4).
    d.send(107);
    d.send(107);
    d.send(109);
    EXPECT_EQ(zDispatcher_GetMusicLevel(), 8);
    EXPECT_EQ(zDispatcher_GetSfxLevel(), 4);
}

TEST_F(zDispatcherTest, SoundModeCommandsTakeOnlyMonoOrStereo) {
    EXPECT_EQ(cmd(7, 2), 2); // unchanged
    EXPECT_EQ(gSnd.soundMode, 2);
    EXPECT_EQ(cmd(7, 0), 0);
    EXPECT_EQ(cmd(6, nullptr), 0);
    // Mode 2 is refused once the mode is 0: the mode stays 0.
    EXPECT_EQ(cmd(7, 2), 0);
    EXPECT_EQ(gSnd.soundMode, 0);
    EXPECT_EQ(cmd(7, 1), 2);
    EXPECT_EQ(cmd(6, nullptr), 1);
}

TEST_F(zDispatcherTest, StateAndModeCommandsPassThroughTheSwitches) {
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    // 21 sets the state through the Game mode's table (3 gives GameOver); 99 lies outside the
    // table and changes nothing. 23 ignores modes out of range, such as 40 and -1.
    EXPECT_EQ(cmd(21, 3), eGameState_GameOver);
    EXPECT_EQ(cmd(21, 99), eGameState_GameOver); // outside the Game mode's table
    EXPECT_EQ(cmd(20, nullptr), eGameState_GameOver);
    EXPECT_EQ(cmd(23, 40), eGameMode_Game); // no such mode
    EXPECT_EQ(cmd(23, -1), eGameMode_Game);
    EXPECT_EQ(cmd(22, nullptr), eGameMode_Game);
}

TEST_F(zDispatcherTest, VibrationSubtitlesAndPadConfig) {
    // Command 3 with input 1 sets vibration on without writing the output; command 2 reads it
    // back.
    EXPECT_EQ(cmd(3, 1), -99); // a setting without output leaves it alone
    EXPECT_EQ(globals.option_vibration, 1);
    EXPECT_EQ(cmd(2, nullptr), 1);
    EXPECT_EQ(cmd(0, nullptr), 0);
    EXPECT_EQ(cmd(1, 3), 0);
    dispatcher d;
    // 792 and 793 turn subtitles on and off; 101 turns vibration off.
    d.send(792);
    EXPECT_EQ(globals.option_subtitles, 1);
    d.send(793);
    EXPECT_EQ(globals.option_subtitles, 0);
    d.send(101);
    EXPECT_EQ(globals.option_vibration, 0);
}

// ---- Events ----

TEST_F(zDispatcherTest, PadVibrateOnStartsRumbleOnlyWhenItWasOff) {
    testScene s({11});
    xBase* target = s.list[0];
    globals.currentActivePad = 1;
    dispatcher d;
    // Event 100 sends the rumble start to the widget's object and turns vibration on, but only if
    // it was off: the repeat sends nothing.
    d.send(100, nullptr, xParamWidget::fromObject(target));
    EXPECT_EQ(eventsOf(target->id), std::vector<uint32_t>{XEVENT_START_RUMBLE_EFFECT});
    EXPECT_EQ(globals.option_vibration, 1);
    eventLog().clear();
    d.send(100, nullptr, xParamWidget::fromObject(target));
    EXPECT_TRUE(eventLog().empty());
    // Asset bytes are no object to send to.
    d.send(101);
    const uint8_t bytes[16] = {};
    // With an asset widget no rumble is sent, yet vibration is still set to 1.
    d.send(100, nullptr, xParamWidget::fromAsset(bytes, sizeof bytes));
    EXPECT_TRUE(eventLog().empty());
    EXPECT_EQ(globals.option_vibration, 1);
}

TEST_F(zDispatcherTest, WarpSetWorldAndTaskFallBackToTheFirst) {
    dispatcher d;
    struct {
        uint32_t event;
        float p;
        int32_t expect;
    } cases[] = {
        {538, 2.5f, 1},   {538, 10.0f, 9}, {538, 11.0f, 0}, {538, 0.0f, 0},
        {537, 20.0f, 19}, {537, 21.0f, 0}, {537, 3.0f, 2},  {537, -4.0f, 0},
    };
    for (const auto& c : cases) {
        d.send1(c.event, c.p);
        const int32_t got =
            c.event == 538 ? zDispatcher_GetCurrentTask() : zDispatcher_GetCurrentWorld();
        EXPECT_EQ(got, c.expect) << c.event << " " << c.p;
    }
}

TEST_F(zDispatcherTest, WarpGoSwitchesThroughItsPortalAndStopsDrawing) {
    readIni("Menu02 = JK 01.START 02\nTaskStatus = JK01 1 1\n");
    testScene s({}, code("DM01"));
    s.scene.enableDraw = 1;
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    dispatcher d;
    // World 2, task 1 selects JK01.START; 539 then builds a portal with camera "Start" and marker
    // START, stops drawing and sets gLevelChanged. Parameter 0 leaves the state at Play.
    d.send1(537, 2.0f);
    d.send1(538, 1.0f);
    d.send1(539, 0.0f);
    ASSERT_NE(s.scene.pendingPortal, nullptr);
    const xPortalAsset* a = s.scene.pendingPortal->passet;
    EXPECT_EQ(a->base.baseType, BT_PORTAL);
    EXPECT_EQ(a->assetCameraID, xStrHash("Start"));
    EXPECT_EQ(a->assetMarkerID, xStrHash("START"));
    EXPECT_EQ(a->sceneID, code("JK01"));
    EXPECT_EQ(s.scene.enableDraw, 0);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_TRUE(gLevelChanged);

    // An entry without a pointer arrives at the warp marker; a non-zero parameter announces
    // the first-time state.
    s.scene.pendingPortal = nullptr;
    d.send1(538, 2.0f);
    d.send1(539, 1.0f);
    ASSERT_NE(s.scene.pendingPortal, nullptr);
    EXPECT_EQ(s.scene.pendingPortal->passet->assetMarkerID, xStrHash("WARP MARKER"));
    EXPECT_EQ(s.scene.pendingPortal->passet->sceneID, code("JK02"));
    EXPECT_EQ(gGameState, eGameState_FirstTime);
    s.scene.pendingPortal = nullptr;
}

TEST_F(zDispatcherTest, SceneDrawingIsSetAndCleared) {
    testScene s({});
    dispatcher d;
    // 586 clears drawing and 585 sets it again.
    d.send(586);
    EXPECT_EQ(s.scene.enableDraw, 0);
    d.send(585);
    EXPECT_EQ(s.scene.enableDraw, 1);
}

TEST_F(zDispatcherTest, SetCheckPointActsOnlyOnAPointer) {
    dispatcher d;
    pointerAsset p = makePointer(4.0f, 1.0f, -2.0f, 90.0f);
    globals.player.checkpointId = 77;
    // Position is copied, yaw 90° becomes π/2 radians, and the checkpoint id 77 is reset to 0.
    d.send(194, nullptr, xParamWidget::fromAsset(&p, sizeof p));
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.x, 4.0f);
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.z, -2.0f);
    EXPECT_NEAR(globals.player.checkpointYaw, 3.14159265f / 2.0f, 1e-6f);
    EXPECT_EQ(globals.player.checkpointId, 0u);

    // Not a pointer, or one cut short, or an object: nothing.
    globals.player.checkpointPos = {9, 9, 9};
    pointerAsset other = makePointer(1, 1, 1, 0);
    other.type = xStrHash("marker");
    pointerAsset v2 = makePointer(1, 1, 1, 0);
    v2.version = 2;
    // Each of these is refused: a wrong type hash, version 2, a view shorter than 32 bytes, or no
    // widget at all.
    const xParamWidget refused[] = {
        xParamWidget::fromAsset(&other, sizeof other),
        xParamWidget::fromAsset(&v2, sizeof v2),
        xParamWidget::fromAsset(&p, 28),
        xParamWidget::none(),
    };
    for (const xParamWidget& w : refused)
        d.send(194, nullptr, w);
    EXPECT_FLOAT_EQ(globals.player.checkpointPos.x, 9.0f);
}

TEST_F(zDispatcherTest, SetStateEventsOutsideTheTablesChangeNothing) {
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    dispatcher d;
    // These set-state events lie outside the tables, while 632 moves Play to LoseChance.
    for (uint32_t e : {141u, 144u, 157u, 164u, 165u})
        d.send(e);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_Play);
    d.send(632);
    EXPECT_EQ(gGameState, eGameState_LoseChance);
}

TEST_F(zDispatcherTest, StoreThenRestoreOptionsRoundTrips) {
    dispatcher d;
    globals.option_vibration = 1;
    gSnd.soundMode = 0;
    cmd(13, 6);
    cmd(17, 3);
    // 552 stores vibration, sound mode and both levels; 553 restores all four after each one has
    // been changed.
    d.send(552);
    globals.option_vibration = 0;
    cmd(7, 1);
    cmd(13, 9);
    cmd(17, 10);
    d.send(553);
    EXPECT_EQ(globals.option_vibration, 1);
    EXPECT_EQ(gSnd.soundMode, 0);
    EXPECT_EQ(zDispatcher_GetMusicLevel(), 6);
    EXPECT_EQ(zDispatcher_GetSfxLevel(), 3);
}

TEST_F(zDispatcherTest, AttractModeIsAllowedAndDisallowed) {
    dispatcher d;
    // 744 allows attract mode and 745 disallows it.
    d.send(744);
    EXPECT_TRUE(zMenuIsAttractAllowed());
    d.send(745);
    EXPECT_FALSE(zMenuIsAttractAllowed());
}

TEST_F(zDispatcherTest, ADisabledDispatcherDoesNothingAndResetRestoresIt) {
    dispatcher d;
    xBaseDisable(&d.d.base);
    d.send(744);
    EXPECT_FALSE(zMenuIsAttractAllowed());
    // FORCE_EVENT_ALWAYS lets the reset reach the disabled base, which re-enables it.
    zEntEvent(nullptr, 0, &d.d.base, XEVENT_RESET, nullptr, xParamWidget::none(), 0,
              FORCE_EVENT_ALWAYS);
    EXPECT_TRUE(xBaseIsEnabled(&d.d.base));
    d.send(744);
    EXPECT_TRUE(zMenuIsAttractAllowed());
}

TEST_F(zDispatcherTest, FirstTimeDisarmsTheAutosave) {
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    globals.autoSaveArmed = 1;
    dispatcher d;
    // 158 sets the FirstTime state and disarms the autosave.
    d.send(158);
    EXPECT_EQ(globals.autoSaveArmed, 0);
    EXPECT_EQ(gGameState, eGameState_FirstTime);
}

// Events whose services are still to come take absent or odd parameters without harm.
TEST_F(zDispatcherTest, EventsWithoutParametersOrWithOddOnesAreSafe) {
    dispatcher d;
    for (uint32_t e : {168u, 259u, 260u, 286u, 288u, 294u, 297u, 509u, 528u, 534u, 537u,
                       538u, 592u, 616u, 670u, 743u, 748u, 753u, 771u, 785u, 799u})
        d.send(e);
    // Negative, huge and NaN parameters all leave world and task at their first entries.
    for (float p : {-1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()})
        for (uint32_t e : {294u, 534u, 537u, 538u})
            d.send1(e, p);
    EXPECT_EQ(zDispatcher_GetCurrentWorld(), 0);
    EXPECT_EQ(zDispatcher_GetCurrentTask(), 0);
}

TEST_F(zDispatcherTest, TaskDefaultsTellWhichTasksAreUnlocked) {
    // Each number after the code is the flag for the next task index; tasks past the list count as
    // locked. Spaces after '=' are accepted, and worlds with no line, including the placeholder,
    // count as locked.
    readIni("TaskStatus = JK01 1 0 1\nTaskStatus =   AB01 0\n");
    struct {
        const char* world;
        uint32_t task;
        bool unlocked;
    } cases[] = {
        {"JK01", 0, true},  {"JK01", 1, false}, {"JK01", 2, true},  {"JK01", 3, false},
        {"AB01", 0, false}, {"XX00", 0, false}, {"QQ01", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zMenuVQ_IsTaskUnlocked(code(c.world), c.task), c.unlocked)
            << c.world << " " << c.task;
}
