/*
 * Tests the mode and state switches: the sound pause and resume a mode change asks for, the event
 * each state announces, the refusal of modes and states outside their tables, switching by
 * set-state event id, the first entry into play, and which modes count as frozen. The fixture
 * resets the game and routes trace output to recordStep, so steps() lists what the switches asked
 * of other systems. place sets mode and state directly and clears that record and the event log,
 * so each check sees only the switch under test. eventsOf(n) gives the events that scene object n
 * received, counting from 1.
 */
#include "game/zGameState.h"

#include "core/debug/xTrace.h"
#include "core/pad/xPad.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zgametest;

namespace {

// Dispatcher objects receive the announcements; OTHER objects must receive none.
constexpr uint8_t DISPATCHER = 30;
constexpr uint8_t OTHER = 11;

struct zGameStateTest : ::testing::Test {
    void SetUp() override {
        resetGame();
        xTraceSet(recordStep);
    }
    void TearDown() override { resetGame(); }

    // Puts mode and state in place without the switches' side effects.
    static void place(eGameMode mode, int state = 0) {
        gGameMode = mode;
        gGameState = state;
        steps().clear();
        eventLog().clear();
    }

    // What the switches asked of the sound manager and the texture manager, which keep no
    // state to look at yet.
    static std::vector<std::string> soundSteps() {
        std::vector<std::string> r;
        for (const std::string& s : steps())
            if (s.rfind("pause ", 0) == 0 || s.rfind("resume ", 0) == 0 ||
                s == "free texture memory")
                r.push_back(s);
        return r;
    }
};

// Entering a pausing mode frees texture memory first, then pauses groups 0 and 1 with a flag and
// group 2 without. kResume resumes the same groups in the same order and frees nothing.
const std::vector<std::string> kPause = {
    "free texture memory",
    "pause sound group 0 with flag",
    "pause sound group 1 with flag",
    "pause sound group 2",
};
const std::vector<std::string> kResume = {
    "resume sound group 0 with flag",
    "resume sound group 1 with flag",
    "resume sound group 2",
};
const std::vector<std::string> kNone = {};

} // namespace

TEST_F(zGameStateTest, ModeSwitchPausesAndResumesSoundGroups) {
    struct row {
        eGameMode from, to;
        bool portal;
        const std::vector<std::string>& sound;
    };
    // Each row gives the source mode, the target mode, whether a portal is pending, and the sound
    // steps expected.
    const row rows[] = {
        {eGameMode_Game, eGameMode_Pause, false, kPause},
        {eGameMode_Game, eGameMode_Save, false, kPause},
        {eGameMode_Game, eGameMode_Stall, false, kPause},
        {eGameMode_Game, eGameMode_Pause, true, kPause},
        {eGameMode_Pause, eGameMode_Game, false, kResume},
        {eGameMode_Save, eGameMode_Game, false, kResume},
        {eGameMode_Stall, eGameMode_Game, false, kResume},
        // Load is not among the modes that pause, but leaving it for play resumes.
        {eGameMode_Game, eGameMode_Load, false, kNone},
        {eGameMode_Load, eGameMode_Game, false, kResume},
        // The next scene starts its own sound.
        {eGameMode_Pause, eGameMode_Game, true, kNone},
        {eGameMode_Pause, eGameMode_Save, false, kNone},
        {eGameMode_Save, eGameMode_Pause, false, kNone},
        {eGameMode_Title, eGameMode_Game, false, kNone},
        {eGameMode_None, eGameMode_Game, false, kNone},
        {eGameMode_Intro, eGameMode_Title, false, kNone},
    };
    int portal = 0;
    for (const row& r : rows) {
        // A fresh scene for each row, so events from earlier rows do not mix in.
        testScene sc({DISPATCHER, OTHER});
        // A non-null pendingPortal is what marks the portal rows.
        sc.scene.pendingPortal = r.portal ? reinterpret_cast<_zPortal*>(&portal) : nullptr;
        place(r.from);
        zGameModeSwitch(r.to);
        EXPECT_EQ(gGameMode, r.to);
        EXPECT_EQ(soundSteps(), r.sound) << r.from << " -> " << r.to << " portal " << r.portal;
        // Every mode change is announced to the dispatchers, with the mode table's event 0.
        EXPECT_EQ(eventsOf(1), std::vector<uint32_t>{0});
        EXPECT_TRUE(eventsOf(2).empty());
    }
}

TEST_F(zGameStateTest, StatesAnnounceTheirEventsToDispatchersOnly) {
    struct row {
        eGameMode mode;
        // announce[state] is the event expected on entering that state of the mode.
        std::vector<uint32_t> announce; // by state; 0: nothing
    };
    const row rows[] = {
        {eGameMode_Intro, {110, 111, 112, 113}},
        {eGameMode_Title, {115, 116}},
        {eGameMode_Load, {118, 119, 120}},
        {eGameMode_Options, {122}},
        {eGameMode_Save, {124, 125, 126}},
        {eGameMode_Pause, {128, 129}},
        {eGameMode_Game, {131, 132, 133, 134, 135, 136, 0, 0}},
    };
    // Both dispatchers, at positions 2 and 3, get each announcement; the OTHER at position 1 gets
    // none.
    testScene sc({OTHER, DISPATCHER, DISPATCHER});
    for (const row& r : rows) {
        for (size_t state = 0; state < r.announce.size(); state++) {
            // The starting state differs from the target (1 for state 0, otherwise 0), so each
            // switch is a real change.
            place(r.mode, state == 0 ? 1 : 0);
            zGameStateSwitch(static_cast<int>(state));
            EXPECT_EQ(gGameState, static_cast<int32_t>(state));
            std::vector<uint32_t> expected;
            if (r.announce[state] != 0)
                expected.push_back(r.announce[state]);
            EXPECT_EQ(eventsOf(2), expected) << r.mode << "/" << state;
            EXPECT_EQ(eventsOf(3), expected) << r.mode << "/" << state;
            EXPECT_TRUE(eventsOf(1).empty());
        }
    }

    // Stall has no state table: a state is kept and nothing is announced.
    place(eGameMode_Stall);
    zGameStateSwitch(3);
    EXPECT_EQ(gGameState, 3);
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(zGameStateTest, ModeOrStateOutsideItsTableIsRefused) {
    testScene sc({DISPATCHER});
    // With eGameMode_Count at 13, as the frozen table's size shows, 13 is one past the last mode,
    // and -1 and 99 are outside too. None may change the mode, ask anything or announce anything.
    for (int mode : {-1, 13, 99}) {
        place(eGameMode_Game, 1);
        zGameModeSwitch(static_cast<eGameMode>(mode));
        EXPECT_EQ(gGameMode, eGameMode_Game) << mode;
        EXPECT_TRUE(steps().empty()) << mode;
        EXPECT_TRUE(eventLog().empty()) << mode;
    }
    struct row {
        eGameMode mode;
        int state;
    };
    // Game has states 0 to 7, so 8 and -1 are out. Options has one state, Intro four and Pause
    // two, so each of those rows takes the first state past the end.
    for (const row& r : {row{eGameMode_Game, 8}, row{eGameMode_Game, -1}, row{eGameMode_Options, 1},
                         row{eGameMode_Intro, 4}, row{eGameMode_Pause, 2}}) {
        place(r.mode, 0);
        zGameStateSwitch(r.state);
        EXPECT_EQ(gGameState, 0) << r.mode << "/" << r.state;
        EXPECT_TRUE(eventLog().empty()) << r.mode << "/" << r.state;
    }
}

TEST_F(zGameStateTest, SetStateEventsNameTheirModeAndState) {
    struct row {
        int event;
        eGameMode mode;
        int state;
    };
    // Each set-state id names one mode and state. 296 sets Game state 4, outside the run from 158
    // to 163 that covers the other early Game states.
    const row rows[] = {
        {158, eGameMode_Game, 0},  {159, eGameMode_Game, 1},    {160, eGameMode_Game, 2},
        {161, eGameMode_Game, 3},  {296, eGameMode_Game, 4},    {162, eGameMode_Game, 5},
        {163, eGameMode_Game, 6},  {166, eGameMode_Game, 7},    {155, eGameMode_Pause, 0},
        {156, eGameMode_Pause, 1}, {151, eGameMode_Save, 0},    {152, eGameMode_Save, 1},
        {153, eGameMode_Save, 2},  {149, eGameMode_Options, 0}, {145, eGameMode_Load, 0},
        {146, eGameMode_Load, 1},  {147, eGameMode_Load, 2},    {142, eGameMode_Title, 0},
        {143, eGameMode_Title, 1}, {137, eGameMode_Intro, 0},   {138, eGameMode_Intro, 1},
        {139, eGameMode_Intro, 2}, {140, eGameMode_Intro, 3},
    };
    for (const row& r : rows) {
        // Starting from Stall, so every row's mode differs from its target.
        place(eGameMode_Stall, 0);
        zGameStateSwitchEvent(r.event);
        EXPECT_EQ(gGameMode, r.mode) << r.event;
        EXPECT_EQ(gGameState, r.state) << r.event;
    }

    // Ids the dispatcher forwards that no table holds, and others, change nothing.
    testScene sc({DISPATCHER});
    // Most of these ids sit in the gaps between the tables' ranges. 131 is a Game announcement id,
    // not a set-state one.
    for (int event : {141, 144, 148, 150, 154, 157, 165, 0, 131, 999, -1}) {
        place(eGameMode_Pause, 1);
        zGameStateSwitchEvent(event);
        EXPECT_EQ(gGameMode, eGameMode_Pause) << event;
        EXPECT_EQ(gGameState, 1) << event;
        EXPECT_TRUE(steps().empty()) << event;
        EXPECT_TRUE(eventLog().empty()) << event;
    }
}

TEST_F(zGameStateTest, SetStateEventSwitchesOnlyWhatDiffers) {
    testScene sc({DISPATCHER});

    // Already there: no announcement is repeated.
    place(eGameMode_Game, 1);
    // 159 names Game state 1, which is already current, so nothing happens.
    zGameStateSwitchEvent(159);
    EXPECT_TRUE(eventLog().empty());
    EXPECT_TRUE(steps().empty());

    // From the pause back to play: the mode resumes sound, then play is announced. From
    // the pause's state 0 that counts as play entered from state 0 again.
    place(eGameMode_Pause, 0);
    zGameStateSwitchEvent(159);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, 1);
    std::vector<std::string> resumeAndFree = kResume;
    resumeAndFree.push_back("free texture memory");
    EXPECT_EQ(soundSteps(), resumeAndFree);
    EXPECT_EQ(startPressed, 1);
    // The dispatcher at position 1 hears the mode change (event 0), then play's entry event 132.
    EXPECT_EQ(eventsOf(1), (std::vector<uint32_t>{0, 132}));

    // The same state number in another mode still switches the state.
    place(eGameMode_Game, 0);
    // 155 is Pause state 0. The state number matches the current 0, but the mode differs, so the
    // mode switch announces 0 and Pause's state 0 announces 128.
    zGameStateSwitchEvent(155);
    EXPECT_EQ(gGameMode, eGameMode_Pause);
    EXPECT_EQ(eventsOf(1), (std::vector<uint32_t>{0, 128}));

    // The exit wipes the save data; an exit already under way leaves it.
    static const st_SERIAL_PERCID_SIZE kSizes[] = {{0, 0}};
    ASSERT_GE(xSerialStartup(128, kSizes), 1);
    auto progress = [](unsigned int value) {
        xSerial s;
        s.setClient(xFourCC('T', 'E', 'S', 'T'));
        s.Write(value);
    };
    auto progressNow = [] {
        xSerial s;
        s.setClient(xFourCC('T', 'E', 'S', 'T'));
        unsigned int v = 0;
        s.Read(&v);
        return v;
    };
    progress(0x1234);
    place(eGameMode_Game, 1);
    // 166 is Game state 7. Entering it from state 1 wipes the progress written for client TEST, so
    // it reads back 0.
    zGameStateSwitchEvent(166);
    EXPECT_EQ(gGameState, 7);
    EXPECT_EQ(progressNow(), 0u);
    progress(0x1234);
    place(eGameMode_Game, 7);
    // Already in state 7, the same event switches nothing, so 0x1234 survives.
    zGameStateSwitchEvent(166);
    EXPECT_EQ(progressNow(), 0x1234u);
    xSerialShutdown();
}

TEST_F(zGameStateTest, FirstEntryIntoPlayMarksHeldAttackButtons) {
    _tagxPad pad{};
    globals.pad[0] = &pad;
    struct row {
        uint32_t held;
        uint32_t controlOwner;
        int oldState;
        int bash, bowl, cartwheel, start;
    };
    // Expected marks after switching to play state 1: Y marks bash, and X marks both bowl and
    // cartwheel. Start is marked on a first entry even while a cutscene holds control.
    const row rows[] = {
        {XPAD_Y, 0, 0, 1, 0, 0, 1},
        {XPAD_X, 0, 0, 0, 1, 1, 1},
        {XPAD_X | XPAD_Y, 0, 0, 1, 1, 1, 1},
        // Control taken by a cutscene: the buttons are not looked at.
        {XPAD_X | XPAD_Y, 0x8000, 0, 0, 0, 0, 1},
        // Back to play after a lost life is no first entry.
        {XPAD_X | XPAD_Y, 0, 2, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        place(eGameMode_Game, r.oldState);
        pad.held = r.held;
        globals.player.controlOwner = r.controlOwner;
        // All four marks are cleared before each row, so a row sees only what its own switch set.
        gBashButton = gBowlButton = gCartwheelButton = startPressed = 0;
        zGameStateSwitch(1);
        EXPECT_EQ(gBashButton, r.bash) << r.held;
        EXPECT_EQ(gBowlButton, r.bowl) << r.held;
        EXPECT_EQ(gCartwheelButton, r.cartwheel) << r.held;
        EXPECT_EQ(startPressed, r.start) << r.held;
        // Texture memory is freed, as the first step, only when play is entered from state 0.
        const bool freed = !steps().empty() && steps()[0] == "free texture memory";
        EXPECT_EQ(freed, r.oldState == 0);
    }
    // Without a pad record nothing is read.
    globals.pad[0] = nullptr;
    place(eGameMode_Game, 0);
    // With no pad record the switch still lands in state 1.
    zGameStateSwitch(1);
    EXPECT_EQ(gGameState, 1);
}

TEST_F(zGameStateTest, FrozenModesAndMovieSound) {
    // Indexed by mode number: modes 3, 5 and 9 to 12 are not frozen, and all the others are.
    const bool frozen[eGameMode_Count] = {true, true, true,  false, true,  false, true,
                                          true, true, false, false, false, false};
    for (int mode = 0; mode < eGameMode_Count; mode++) {
        place(static_cast<eGameMode>(mode));
        EXPECT_EQ(zGameIsPaused(), frozen[mode]) << mode;
    }

    place(eGameMode_Pause);
    // The movie sound callback asks for its own group: a pause of group 3 with a flag in Pause,
    // and a resume of group -3 with a flag in Game.
    QV27FMVPauseSoundCB(true);
    EXPECT_EQ(steps(), std::vector<std::string>{"pause sound group 3 with flag"});
    place(eGameMode_Game);
    QV27FMVPauseSoundCB(false);
    EXPECT_EQ(steps(), std::vector<std::string>{"resume sound group -3 with flag"});
}
