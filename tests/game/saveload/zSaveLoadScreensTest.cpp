// The save and load screens on host cards: the tick's clock, the dispatcher's events, the
// card pick, the slot screen, the card checks with their prompts, and what each loop leaves.
// The screens' UI objects are plain objects of a test scene that record their events; a
// script standing in for the tick's frame answers as the player would.
#include "game/saveload/zSaveLoad.h"

#include "core/pad/xPad.h"
#include "core/save/xSaveGame.h"
#include "core/save/xSerial.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/menu/zMenu.h"
#include "game/scene/zScene.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/card/hostCard.h"
#include "host/os/hostOS.h"
#include "platform/save/iSaveGame.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"
#include "testCards.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One logged event: the name of the test object that heard it, the event number, and the frame
// count at that moment, so tests can check both order and timing.
struct heard {
    std::string to;
    uint32_t event;
    int tick;
};

// Filled by record and read by of, count, firstTick and showing. SetUp clears it, and so do tests
// before each phase, so those queries see only the current phase.
std::vector<heard> gHeard;
// Names in kObjects order. record compares each name's hash with the receiver's id, so an object
// whose id is not one of these hashes leaves no entry.
std::vector<std::string> gNames;
// The number of frames scriptedFrame has run since the last reset. SetUp zeroes it, and tests that
// bound a delay in frames zero it again first.
int gTick = 0;
// The player's answer for one frame, given the new frame number. When it is null the frame passes
// with no input.
std::function<void(int)> gScript;

// Installed as eventFunc on every object in SetUp, and always returns 1. It scans every name, so
// two names with equal hashes would both log the event.
int32_t record(xBase*, xBase* to, uint32_t event, const float*, xParamWidget, uint32_t) {
    for (const std::string& n : gNames)
        if (xStrHash(n.c_str()) == to->id)
            gHeard.push_back({n, event, gTick});
    return 1;
}

// The player: one script call a frame, on a clock that moves one video frame a tick.
void scriptedFrame(bool, float) {
    // The clock moves one video frame before the script runs. Code that counts real time, such as
    // the dontPoll countdown, then sees time pass on every frame even though the test itself runs
    // fast.
    hostClockAdvanceTo(hostClockNow() + hostFrameTicks());
    gTick++;
    // After 20000 frames the whole test process aborts, so a screen loop that never returns fails
    // the run instead of hanging it.
    if (gTick > 20000) {
        std::fprintf(stderr, "the screens never returned\n");
        std::abort();
    }
    // The script sees the frame number after the increment: 1 on the first frame.
    if (gScript)
        gScript(gTick);
}

// The UI objects the screens address by name. SetUp makes each into a plain enabled xBase whose id
// is xStrHash of the name.
const char* const kObjects[] = {
    "ld gameslot group", "sv memcards group", "mnu4 ld mc1", "sv mc missing", "ld nogames",
    "ld nogame", "start group", "sv gameslot group", "sv gameslot 0", "sv format prompt",
    "sv overwrite", "sv overwrite damaged", "sv nospace", "ld mc dontremove", "sv mc dontremove",
    "ld damagedsave", "sv damaged save", "sv badformat", "sv badformatnocard", "mnu4 disk free",
    "sv damaged card", "sv badsavenocard", "ld damaged card", "sv cardwrongdevice", "ld badload",
    "CREATE NEW GAME UIF", "_RETURN_FROM SAVE MGR", "SV COMPLETED", "_LOAD GAME MGR",
    "LD LOAD GAME UIF", "AUTO_SAVE", "AUTO_SAVE_FAILED"};

// Each test starts with card A in slot 0, slot B empty, no card or game chosen, the autosave
// unarmed, and the game in save mode in scene DM01.
class zSaveLoadScreensTest : public ::testing::Test {
  protected:
    std::string cardA, cardB;
    zScene scene{};
    std::vector<std::unique_ptr<xBase>> objects;
    std::vector<xBase*> list;
    // 128 hashtable slots for the objects of kObjects.
    std::vector<zSceneObjSlot> slots = std::vector<zSceneObjSlot>(128);
    _tagxPad pad{}; // the stall stops its rumble

    // Order matters here: faults are cleared before the scratch cards are mounted, save-game and
    // serial startup come before any save, and the hashtable is initialised before objects are
    // added to it.
    void SetUp() override {
        hostCardClearFaults();
        cardA = qv27test::scratchDir("screensA");
        cardB = qv27test::scratchDir("screensB");
        hostCardSetSlot(0, cardA.c_str());
        hostCardSetSlot(1, nullptr);
        xSGStartup();
        static const st_SERIAL_PERCID_SIZE sizes[] = {{xFourCC('P', 'L', 'Y', 'R'), 328}, {0, 0}};
        // The serial store is started with 128 and a size table whose only nonzero entry is the
        // PLYR record of 328.
        xSerialStartup(128, sizes);
        zSceneObjHashtableInit(slots.data(), static_cast<int32_t>(slots.size()));
        gNames.clear();
        for (const char* n : kObjects) {
            auto b = std::make_unique<xBase>();
            b->id = xStrHash(n);
            b->baseType = 0;
            b->baseFlags = XBASE_ENABLED;
            b->eventFunc = record;
            zSceneObjHashtableAdd(b->id, b.get());
            list.push_back(b.get());
            objects.push_back(std::move(b));
            gNames.push_back(n);
        }
        // A scene other than SCENE_ID_MNU_START, so that leaving the save screens goes to the
        // pause menu rather than the title.
        scene.sceneID = xFourCC('D', 'M', '0', '1');
        scene.numObjects = static_cast<int32_t>(list.size());
        scene.objects = list.data();
        scene.ready = 1;
        globals.sceneCur = &scene;
        globals.pad[0] = &pad;
        SCENE_ID_MNU_START = xFourCC('M', 'N', 'U', 'S');
        globals.autoSaveArmed = 0;
        // -1 means nothing chosen; pick and several scripts test for exactly this value.
        currentCard = currentGame = -1;
        gHeard.clear();
        gTick = 0;
        gScript = nullptr;
        // The screens' loops call scriptedFrame once a frame from here until TearDown unsets it.
        zSaveLoadSetTickFrame(scriptedFrame);
        gGameMode = eGameMode_Save;
        gGameState = 0;
    }
    // The frame hook goes first so no script runs during cleanup. zSaveLoadPreAutoSave(false) puts
    // the reset button back on, and the hashtable closes before the serial and save-game systems
    // shut down.
    void TearDown() override {
        zSaveLoadSetTickFrame(nullptr);
        gScript = nullptr;
        globals.sceneCur = nullptr;
        globals.pad[0] = nullptr;
        zSaveLoadPreAutoSave(false);
        zSceneObjHashtableExit();
        xSerialShutdown();
        xSGShutdown();
        hostCardClearFaults();
        hostCardSetSlot(0, nullptr);
        hostCardSetSlot(1, nullptr);
        currentCard = currentGame = -1;
    }
    // The value goes in the first of four parameter floats; zSaveLoad_DispatchCB is called
    // directly, with no frame passing.
    static void send(uint32_t event, float p = 0.0f) {
        const float param[4] = {p, 0, 0, 0};
        zSaveLoad_DispatchCB(event, param);
    }
    // The events an object heard, in order.
    static std::vector<uint32_t> of(const std::string& name) {
        std::vector<uint32_t> r;
        for (const heard& h : gHeard)
            if (h.to == name)
                r.push_back(h.event);
        return r;
    }
    // Adds one for each entry where both the name and the event match.
    static int count(const std::string& name, uint32_t event) {
        int n = 0;
        for (const heard& h : gHeard)
            n += h.to == name && h.event == event;
        return n;
    }
    // The tick at which an object first heard an event, -1 never.
    static int firstTick(const std::string& name, uint32_t event) {
        for (const heard& h : gHeard)
            if (h.to == name && h.event == event)
                return h.tick;
        return -1;
    }
    // Whether the object's last event of Visible or Invisible made it visible, or its last
    // focus event focused it.
    static bool showing(const std::string& name) {
        // A name that heard neither kind of event counts as not showing. The last matching event
        // wins, so show, hide, show reads as showing.
        bool on = false;
        for (const heard& h : gHeard)
            if (h.to == name) {
                if (h.event == 3 || h.event == 81 || h.event == 94)
                    on = true;
                if (h.event == 4 || h.event == 82 || h.event == 95)
                    on = false;
            }
        return on;
    }
    // The player picks card `card` at the card pick and game slot `game` at the slot screen.
    static std::function<void(int)> pick(int card, int game) {
        return [=](int) {
            if (currentCard == -1 && showing("sv memcards group"))
                send(171, float(card));
            else if (currentGame == -1 &&
                     (showing("sv gameslot group") || showing("ld gameslot group")))
                send(172, float(game));
        };
    }
};

} // namespace

TEST_F(zSaveLoadScreensTest, TheTickCountsOddTimesAsOneFieldAndRunsDownThePoll) {
    struct row {
        float now;
        float elapsed;
        float last = 1.0f;
    } rows[] = {{1.05f, 0.05f}, {0.95f, SECS_PER_VBLANK}, {1.5f, SECS_PER_VBLANK},
                {1.09f, 0.09f}, {1.0f, 0.0f},
                // The limit of 0.1 s itself, and either side of it.
                {0.0999f, 0.0999f, 0.0f}, {0.1f, 0.1f, 0.0f}, {0.1001f, SECS_PER_VBLANK, 0.0f},
                {0.15f, SECS_PER_VBLANK, 0.0f}};
    for (const row& r : rows) {
        saveload_time_last = r.last;
        dontPoll = 1.0f;
        EXPECT_NEAR(zSaveLoad_TickClock(r.now), r.elapsed, 1e-5f) << r.now;
        EXPECT_NEAR(dontPoll, 1.0f - r.elapsed, 1e-5f) << r.now;
        EXPECT_FLOAT_EQ(saveload_time_last, r.now);
    }
}

// Events 168, 169, 170 and 173 only set the prompt answer (4, 2, 3, 3). 171 takes card 0 or 1, and
// 172 takes game 0 to 2; out-of-range, negative and NaN parameters leave the choice at -1. 758 and
// 799 change nothing.
TEST_F(zSaveLoadScreensTest, TheDispatchedEventsAnswerAndChooseWithinTheirRanges) {
    struct row {
        uint32_t event;
        float param;
        int32_t answer, card, game;
    } rows[] = {
        {168, 0, 4, -1, -1},  {169, 0, 2, -1, -1},  {170, 0, 3, -1, -1},
        {173, 0, 3, -1, -1},  {171, 1, -1, 1, -1},  {171, 0, -1, 0, -1},
        {171, 2, -1, -1, -1}, {171, -1, -1, -1, -1}, {171, NAN, -1, -1, -1},
        {171, 1e10f, -1, -1, -1}, {172, 2, -1, -1, 2}, {172, 0, -1, -1, 0},
        {172, 3, -1, -1, -1}, {172, -1, -1, -1, -1}, {172, NAN, -1, -1, -1},
        {758, 0, -1, -1, -1}, {799, 0, -1, -1, -1},
    };
    for (const row& r : rows) {
        // Everything is reset before each row, so each row's effect is seen alone and -1 means
        // untouched.
        saveLoadPromptSel = -1;
        currentCard = currentGame = -1;
        send(r.event, r.param);
        EXPECT_EQ(saveLoadPromptSel, r.answer) << r.event << " " << r.param;
        EXPECT_EQ(currentCard, r.card) << r.event << " " << r.param;
        EXPECT_EQ(currentGame, r.game) << r.event << " " << r.param;
    }
    // Choosing a card measures the room on it for the screens to print.
    sNeeded = sAvailable = -7;
    // Choosing card 0 replaces the -7 markers with the room the save needs and the larger room
    // card A has.
    send(171, 0);
    EXPECT_GT(sNeeded, 0);
    EXPECT_GT(sAvailable, sNeeded);
    // With one card, in slot B, its room is measured all the same (target 0).
    hostCardSetSlot(0, nullptr);
    hostCardSetSlot(1, cardB.c_str());
    sNeeded = sAvailable = -7;
    send(171, 1);
    EXPECT_EQ(currentCard, 1);
    EXPECT_GT(sAvailable, 0);
}

// zSaveLoad_SaveLoop returns 0 when nothing is saved. Where it goes next depends on the current
// scene: the title from the start menu, the pause menu otherwise.
TEST_F(zSaveLoadScreensTest, LeavingTheSaveScreensAtTheCardPick) {
    // Back in the start menu: the title, focus on the new-game button.
    scene.sceneID = SCENE_ID_MNU_START;
    // Back (168) as soon as the card pick shows.
    gScript = [](int) {
        if (showing("sv memcards group"))
            send(168);
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 0);
    EXPECT_EQ(gGameMode, eGameMode_Title);
    EXPECT_EQ(of("CREATE NEW GAME UIF"), (std::vector<uint32_t>{94}));
    EXPECT_EQ(sAccessType, 0);

    // Back in a game: the pause menu, its save manager hidden.
    scene.sceneID = xFourCC('D', 'M', '0', '1');
    gHeard.clear();
    gGameMode = eGameMode_Save;
    EXPECT_EQ(zSaveLoad_SaveLoop(), 0);
    EXPECT_EQ(gGameMode, eGameMode_Pause);
    EXPECT_EQ(of("_RETURN_FROM SAVE MGR"), (std::vector<uint32_t>{4}));
    EXPECT_TRUE(of("CREATE NEW GAME UIF").empty());

    // Cancel: play resumes, nothing saved.
    gGameMode = eGameMode_Save;
    // Cancel (169) at the card pick goes straight back to play instead of to the pause menu.
    gScript = [](int) {
        if (showing("sv memcards group"))
            send(169);
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 0);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_TRUE(qv27test::gameSlotPayload(0).empty());
    EXPECT_TRUE(of("SV COMPLETED").empty());
}

TEST_F(zSaveLoadScreensTest, ASaveIntoTheChosenSlotAndOverTheGameThere) {
    // Card 0, slot 2, with no prompts expected on a fresh card. Success returns 1, shows SV
    // COMPLETED, arms the autosave and leaves slot 0 empty.
    gScript = pick(0, 2);
    EXPECT_EQ(zSaveLoad_SaveLoop(), 1);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_EQ(of("SV COMPLETED"), (std::vector<uint32_t>{3}));
    EXPECT_EQ(currentCard, 0);
    EXPECT_EQ(currentGame, 2);
    EXPECT_FALSE(qv27test::gameSlotPayload(2).empty());
    EXPECT_TRUE(qv27test::gameSlotPayload(0).empty());
    EXPECT_EQ(globals.autoSaveArmed, 1);
    EXPECT_EQ(sAccessType, 0);
    EXPECT_FALSE(showing("sv gameslot group"));
    EXPECT_FALSE(showing("sv memcards group"));

    // Saving over it asks first (its label "????" fails the label check: the damaged form);
    // OK saves.
    gHeard.clear();
    gGameMode = eGameMode_Save;
    std::function<void(int)> choose = pick(0, 2);
    // OK (173) at the damaged-overwrite prompt; the pick script runs on every other frame.
    gScript = [&](int t) {
        if (showing("sv overwrite damaged"))
            send(173);
        else
            choose(t);
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 1);
    // The prompt is shown once and hidden once, and the plain overwrite prompt never appears.
    EXPECT_EQ(of("sv overwrite damaged"), (std::vector<uint32_t>{3, 4}));
    EXPECT_TRUE(of("sv overwrite").empty());

    // Back at the overwrite prompt: nothing is written, the slot screen opens again.
    gHeard.clear();
    gGameMode = eGameMode_Save;
    const std::vector<uint8_t> before = qv27test::gameSlotPayload(2);
    int backs = 0;
    // With backs still 0, the pick script chooses slot 2 and reaches the prompt. After the one
    // Back there, Cancel at the slot screen and then at the card pick ends the loop with 0.
    gScript = [&](int t) {
        if (showing("sv overwrite damaged")) {
            send(168);
            backs++;
        } else if (backs == 1 && showing("sv gameslot group")) {
            send(169); // at the slot screen: leaves it; then Cancel at the card pick
        } else if (backs == 1 && showing("sv memcards group")) {
            send(169);
        } else {
            choose(t);
        }
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 0);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(qv27test::gameSlotPayload(2), before);
}

TEST_F(zSaveLoadScreensTest, TheOverwritePromptFollowsTheSlotsLabel) {
    // The comma expression chooses card 0, game 1 and saves, so slot 1 holds a game before the
    // labels are varied.
    ASSERT_EQ((currentCard = 0, currentGame = 1, zSaveLoad_SaveGame()), 1);
    struct row {
        const char* label;
        const char* prompt;
    } rows[] = {{"Jellyfish Fields", "sv overwrite"},
                {"Rock-Bottom's 2", "sv overwrite"},
                {"", "sv overwrite damaged"},
                {"Bad\x01name", "sv overwrite damaged"},
                {"50%", "sv overwrite damaged"}};
    for (const row& r : rows) {
        gHeard.clear();
        // Only the in-memory label changes; snprintf truncates it to the field's size, and the
        // card is untouched.
        std::snprintf(zSaveLoadGameTable[1].label, sizeof zSaveLoadGameTable[1].label, "%s",
                      r.label);
        // Every frame answers OK. Each row expects 1, its prompt shown then hidden, and the slot
        // group hidden once.
        gScript = [](int) { send(173); };
        EXPECT_EQ(zSaveLoad_CardCheckSlotOverwrite(0, 1), 1) << r.label;
        EXPECT_EQ(of(r.prompt), (std::vector<uint32_t>{3, 4})) << r.label;
        EXPECT_EQ(of("sv gameslot group"), (std::vector<uint32_t>{4})) << r.label;
    }
    // An empty slot is written without a question; Back and Cancel are the player's no.
    gHeard.clear();
    // Slot 0 was never saved, so the check returns 1 with no event at all.
    EXPECT_EQ(zSaveLoad_CardCheckSlotOverwrite(0, 0), 1);
    EXPECT_TRUE(gHeard.empty());
    for (uint32_t ev : {168u, 169u}) {
        gScript = [ev](int) { send(ev); };
        // Back gives 4, Cancel gives 2.
        EXPECT_EQ(zSaveLoad_CardCheckSlotOverwrite(0, 1), ev == 168 ? 4 : 2);
    }
    // The card pulled while the prompt waits: noticed within about a second.
    gHeard.clear();
    // The frame count is reset so the bound below counts from the start of this check. The card
    // goes at frame 10, the check returns 5 and sets currentGame to 0.
    gTick = 0;
    gScript = [](int t) {
        if (t == 10)
            hostCardPull(0);
    };
    // A full dontPoll, so the poll countdown starts from a known value.
    dontPoll = 1.0f;
    EXPECT_EQ(zSaveLoad_CardCheckSlotOverwrite(0, 1), 5);
    EXPECT_EQ(currentGame, 0);
    EXPECT_LE(gTick, 62);
}

TEST_F(zSaveLoadScreensTest, SaveFailuresShowTheirPrompts) {
    struct row {
        hostCardOp op;
        int32_t result;
        const char* prompt;
    } rows[] = {
        {HOST_CARD_OP_CREATE, CARD_RESULT_BROKEN, "sv damaged card"},
        {HOST_CARD_OP_WRITE, CARD_RESULT_IOERROR, "sv badsavenocard"},
        {HOST_CARD_OP_CREATE, CARD_RESULT_INSSPACE, "sv damaged save"},
    };
    for (const row& r : rows) {
        hostCardClearFaults();
        hostCardSetSlot(0, qv27test::scratchDir("screensFail").c_str());
        gHeard.clear();
        gGameMode = eGameMode_Save;
        bool failed = false;
        std::function<void(int)> choose = pick(0, 1);
        gScript = [&](int t) {
            if (showing(r.prompt)) {
                failed = true;
                send(169); // Cancel: back to the game
            } else if (currentGame == -1 && showing("sv gameslot group")) {
                // The fault is armed at the slot screen, in the same frame the slot is chosen, so
                // it falls on the save's own card operation and not on the earlier checks.
                hostCardFailNext(0, r.op, r.result);
                choose(t);
            } else {
                choose(t);
            }
        };
        EXPECT_EQ(zSaveLoad_SaveLoop(), 0) << r.prompt;
        EXPECT_TRUE(failed) << r.prompt;
        // Each failure shows its prompt (81) exactly once before the Cancel.
        EXPECT_EQ(count(r.prompt, 81), 1) << r.prompt;
        EXPECT_EQ(gGameMode, eGameMode_Game) << r.prompt;
        EXPECT_TRUE(of("SV COMPLETED").empty()) << r.prompt;
    }
}

TEST_F(zSaveLoadScreensTest, AnUnformattedCardIsFormattedOnOk) {
    const std::string raw = qv27test::scratchDir("screensRaw");
    // hostCardMake builds these cards unformatted.
    hostCardDesc blank;
    blank.formatted = false;
    // From the card pick: the format prompt, OK, and on to the room check and the slots.
    ASSERT_TRUE(hostCardMake((raw + "/a").c_str(), false, blank));
    hostCardSetSlot(0, (raw + "/a").c_str());
    std::function<void(int)> choose = pick(0, 1);
    gScript = [&](int t) {
        if (showing("sv format prompt"))
            send(173);
        else
            choose(t);
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 1);
    EXPECT_EQ(of("sv format prompt"), (std::vector<uint32_t>{3, 4}));
    // The first event the "do not remove" object hears is the visible event.
    EXPECT_EQ(of("sv mc dontremove").front(), 3u);
    EXPECT_FALSE(qv27test::gameSlotPayload(1).empty());

    // The check itself: 11 when formatted just now; declined: 2 or 4, the card untouched.
    ASSERT_TRUE(hostCardMake((raw + "/b").c_str(), false, blank));
    hostCardSetSlot(0, (raw + "/b").c_str());
    gScript = [](int) { send(168); };
    // Back declines with 4 and the card stays unformatted (Single gives 0). OK then formats it,
    // returning 11, after which Single gives 1 and sAccessType is 2.
    EXPECT_EQ(zSaveLoad_CardCheckFormatted(0, 0), 4);
    EXPECT_EQ(zSaveLoad_CardCheckFormattedSingle(0), 0);
    gScript = [](int) { send(173); };
    EXPECT_EQ(zSaveLoad_CardCheckFormatted(0, 0), 11);
    EXPECT_EQ(zSaveLoad_CardCheckFormattedSingle(0), 1);
    EXPECT_EQ(sAccessType, 2);

    // A failed format.
    ASSERT_TRUE(hostCardMake((raw + "/c").c_str(), false, blank));
    hostCardSetSlot(0, (raw + "/c").c_str());
    gHeard.clear();
    gScript = [](int) { send(173); };
    // OK, but the format itself fails: 0, and sv badformat is shown and hidden.
    hostCardFailNext(0, HOST_CARD_OP_FORMAT, CARD_RESULT_IOERROR);
    EXPECT_EQ(zSaveLoad_CardCheckFormatted(0, 0), 0);
    EXPECT_EQ(of("sv badformat"), (std::vector<uint32_t>{81, 82}));

    // The card pulled while the prompt waits: 5, currentGame 0.
    gScript = [](int t) {
        // The pull falls on frame 30 after the reset below. The card is first put back, because
        // the previous part left it in.
        if (t % 1000 == 30)
            hostCardPull(0);
    };
    hostCardInsert(0);
    dontPoll = 1.0f;
    gTick = 0;
    EXPECT_EQ(zSaveLoad_CardCheckFormatted(0, 0), 5);
    EXPECT_EQ(currentGame, 0);
    // The check must end within 62 frames of the pull at frame 30.
    EXPECT_LE(gTick, 30 + 62);
}

TEST_F(zSaveLoadScreensTest, FormattingFromTheSlotScreenSavesIntoTheFirstSlot) {
    const std::string raw = qv27test::scratchDir("screensSwap");
    hostCardDesc blank;
    blank.formatted = false;
    ASSERT_TRUE(hostCardMake((raw + "/blank").c_str(), false, blank));
    std::function<void(int)> choose = pick(0, 2);
    bool swapped = false;
    gScript = [&](int t) {
        if (showing("sv format prompt")) {
            send(173);
        } else if (!swapped && currentGame == -1 && showing("sv gameslot group")) {
            // The player swaps the card for an unformatted one before choosing.
            hostCardSetSlot(0, (raw + "/blank").c_str());
            swapped = true;
            choose(t);
        } else {
            choose(t);
        }
    };
    EXPECT_EQ(zSaveLoad_SaveLoop(), 1);
    EXPECT_TRUE(swapped);
    // After the swapped-in card is formatted, the save goes to slot 0, not to the slot 2 the
    // player chose.
    EXPECT_EQ(currentGame, 0);
    EXPECT_FALSE(qv27test::gameSlotPayload(0).empty());
    EXPECT_TRUE(qv27test::gameSlotPayload(2).empty());
}

TEST_F(zSaveLoadScreensTest, TheLoadScreensWithoutACard) {
    gGameMode = eGameMode_Load;
    hostCardSetSlot(0, nullptr);
    // OK twice with no card: the prompt again each time; then Back: the title.
    int oks = 0;
    gScript = [&](int) {
        // OK on the first two prompts and Back on the third, so the prompt shows three times
        // before the loop returns to the title.
        if (showing("sv mc missing"))
            send(oks++ < 2 ? 173 : 168);
    };
    // With no game loaded, the loop returns xFourCC('0','0','0','0').
    EXPECT_EQ(zSaveLoad_LoadLoop(), xFourCC('0', '0', '0', '0'));
    EXPECT_EQ(count("sv mc missing", 3), 3);
    EXPECT_EQ(gGameMode, eGameMode_Title);
    EXPECT_EQ(gGameState, 0);
    EXPECT_EQ(of("_LOAD GAME MGR"), (std::vector<uint32_t>{4}));
    EXPECT_EQ(of("LD LOAD GAME UIF"), (std::vector<uint32_t>{4}));
    EXPECT_EQ(of("start group"), (std::vector<uint32_t>{4}));

    // A device that is no card: its prompt until Cancel.
    gHeard.clear();
    // A wrong device gets its own prompt, which repeats after OK until Cancel, without the
    // missing-card prompt.
    hostCardSetWrongDevice(0, true);
    int seen = 0;
    gScript = [&](int) {
        if (showing("sv cardwrongdevice"))
            send(++seen < 3 ? 173 : 169);
    };
    EXPECT_EQ(zSaveLoad_LoadLoop(), xFourCC('0', '0', '0', '0'));
    EXPECT_EQ(count("sv cardwrongdevice", 81), 3);
    EXPECT_TRUE(of("sv mc missing").empty());
    EXPECT_EQ(gGameMode, eGameMode_Title);
    hostCardSetWrongDevice(0, false);

    // A card comes: the screens go on to the card pick.
    gHeard.clear();
    // The card is put in while the missing-card prompt waits. OK then moves on to the card pick,
    // focuses mnu4 ld mc1 once, and Back there leaves.
    gScript = [&](int) {
        if (showing("sv mc missing")) {
            hostCardSetSlot(0, cardA.c_str());
            send(173);
        } else if (showing("sv memcards group")) {
            send(168);
        }
    };
    EXPECT_EQ(zSaveLoad_LoadLoop(), xFourCC('0', '0', '0', '0'));
    EXPECT_EQ(count("sv mc missing", 3), 1);
    EXPECT_EQ(count("mnu4 ld mc1", 94), 1);
}

TEST_F(zSaveLoadScreensTest, LoadingFromTheScreens) {
    gGameMode = eGameMode_Load;
    // A card without the game's files: "ld nogames" again after OK, until Back.
    int oks = 0;
    std::function<void(int)> choose = pick(0, 0);
    // Card A holds no game files, so choosing it shows "ld nogames". After the third answer, a
    // Back, Back at the card pick leaves the loop.
    gScript = [&](int t) {
        if (showing("ld nogames"))
            send(oks++ < 2 ? 173 : 168);
        else if (oks >= 3 && showing("sv memcards group"))
            send(168);
        else
            choose(t);
    };
    EXPECT_EQ(zSaveLoad_LoadLoop(), xFourCC('0', '0', '0', '0'));
    EXPECT_EQ(count("ld nogames", 3), 3);
    EXPECT_EQ(gGameMode, eGameMode_Title);

    // A saved game in slot 1: chosen, loaded, the scene it was saved in returned.
    currentCard = 0;
    currentGame = 1;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    // The autosave is disarmed after the set-up save, so the load's re-arming is what the check
    // below sees.
    globals.autoSaveArmed = 0;
    gHeard.clear();
    gGameMode = eGameMode_Load;
    std::function<void(int)> empty = pick(0, 0);
    std::function<void(int)> full = pick(0, 1);
    bool emptyTried = false;
    // Slot 0 first: it is empty and shows "ld nogame". Back returns to the card pick, after which
    // slot 1, the saved one, is chosen.
    gScript = [&](int t) {
        if (showing("ld nogame")) {
            emptyTried = true;
            send(168); // Back: to the card pick
        } else if (!emptyTried) {
            empty(t);
        } else {
            full(t);
        }
    };
    // The load returns the scene the game was saved in, DM01, and sets the game mode, first-time
    // state, armed autosave and sAccessType 1.
    EXPECT_EQ(zSaveLoad_LoadLoop(), xFourCC('D', 'M', '0', '1'));
    EXPECT_TRUE(emptyTried);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(gGameState, eGameState_FirstTime);
    EXPECT_EQ(globals.autoSaveArmed, 1);
    EXPECT_EQ(sAccessType, 1);
}

TEST_F(zSaveLoadScreensTest, LoadFailuresShowTheirPrompts) {
    currentCard = 0;
    currentGame = 0;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    struct row {
        const char* what;
        hostCardOp op;
        int32_t result;
        const char* prompt;
    } rows[] = {
        {"read failed", HOST_CARD_OP_READ, CARD_RESULT_NOPERM, "ld badload"},
        {"other failure", HOST_CARD_OP_MOUNT, CARD_RESULT_BROKEN, "ld damagedsave"},
    };
    for (const row& r : rows) {
        gHeard.clear();
        gGameMode = eGameMode_Load;
        bool shown = false, armed = false;
        std::function<void(int)> choose = pick(0, 0);
        gScript = [&](int t) {
            // Faults are cleared as soon as the prompt shows, so the steps after OK meet a working
            // card.
            if (showing(r.prompt)) {
                shown = true;
                hostCardClearFaults();
                send(173);
            } else if (shown && showing("sv memcards group")) {
                send(168);
            } else if (!armed && showing("ld mc dontremove")) {
                // The checks passed; the load itself meets the fault.
                hostCardFailNext(0, r.op, r.result, 1000);
                armed = true;
            } else {
                choose(t);
            }
        };
        // The loop's result is not checked; only that each prompt showed exactly once.
        zSaveLoad_LoadLoop();
        hostCardClearFaults();
        EXPECT_TRUE(shown) << r.what;
        EXPECT_EQ(count(r.prompt, 81), 1) << r.what;
    }
}

TEST_F(zSaveLoadScreensTest, ACardPulledAtTheSlotScreenIsNoticedWithinASecond) {
    int pulledAt = -1;
    std::function<void(int)> choose = pick(0, 0);
    gScript = [&](int t) {
        if (showing("sv mc missing")) {
            send(169);
        } else if (pulledAt < 0 && currentCard == 0 && showing("sv gameslot group")) {
            hostCardPull(0);
            pulledAt = t;
        } else if (pulledAt < 0) {
            choose(t);
        } else if (showing("sv memcards group")) {
            send(169);
        }
    };
    dontPoll = 1.0f;
    EXPECT_EQ(zSaveLoad_SaveLoop(), 0);
    ASSERT_GE(pulledAt, 0);
    const int noticed = firstTick("sv mc missing", 3);
    ASSERT_GE(noticed, 0);
    // From the pull to the first showing of the missing-card prompt, at most 62 frames.
    EXPECT_LE(noticed - pulledAt, 62);
    hostCardInsert(0);
}

// ---- The autosave ----------------------------------------------------------------------------

namespace {

// The progress the leader of game slot `game` of the card in slot `card` holds.
int32_t progressOf(int32_t card, int32_t game) {
    // Leaves currentCard at `card` as a side effect, and reads the table that zSaveLoad_ListSlots
    // fills.
    currentCard = card;
    zSaveLoad_ListSlots();
    return zSaveLoadGameTable[game].progress;
}

} // namespace

TEST_F(zSaveLoadScreensTest, AnArmedAutosaveWritesTheCachedSlotAgain) {
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    // Never saved: neither the watch nor the trigger does anything, armed or not.
    zSaveLoadPreAutoSave(true);
    EXPECT_FALSE(ResetButton::IsResetEnabled());
    zSaveLoadAutoSaveUpdate();
    EXPECT_TRUE(gHeard.empty());
    zSaveLoadPreAutoSave(false);
    EXPECT_TRUE(ResetButton::IsResetEnabled());
    zSaveLoad_TriggerAutoSave();
    EXPECT_TRUE(gHeard.empty());

    // Saved into slot 2 at 34 spatulas (50 %); a spatula (68: 100 %) arms the autosave.
    globals.player.virarovCount = 34;
    currentCard = 0;
    currentGame = 2;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    ASSERT_EQ(globals.autoSaveArmed, 1);
    gHeard.clear();
    globals.player.virarovCount = 68;
    zSaveLoadPreAutoSave(true);
    EXPECT_FALSE(ResetButton::IsResetEnabled());
    // A new spatula while armed: the update shows AUTO_SAVE. A card that answers busy once to the
    // probe still leads to the show.
    zSaveLoadAutoSaveUpdate();
    EXPECT_EQ(of("AUTO_SAVE"), (std::vector<uint32_t>{3}));
    // A busy card is there too.
    hostCardBusyNext(0, HOST_CARD_OP_PROBE, 1);
    zSaveLoadAutoSaveUpdate();
    EXPECT_EQ(of("AUTO_SAVE"), (std::vector<uint32_t>{3, 3}));

    // The trigger rewrites cached slot 2 on card 0 and hides AUTO_SAVE. It ends pre-autosave,
    // turns reset back on and keeps the autosave armed; slot 2 now holds 100 and slot 0 stays
    // empty.
    zSaveLoad_TriggerAutoSave();
    EXPECT_EQ(of("AUTO_SAVE"), (std::vector<uint32_t>{3, 3, 4}));
    EXPECT_TRUE(of("AUTO_SAVE_FAILED").empty());
    EXPECT_FALSE(preAutoSaving);
    EXPECT_TRUE(ResetButton::IsResetEnabled());
    EXPECT_EQ(globals.autoSaveArmed, 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->IsValid(), 1);
    EXPECT_EQ(xSGAutoSave_GetCache()->gameSlot, 2);
    EXPECT_EQ(gGameMode, eGameMode_Game);
    EXPECT_EQ(progressOf(0, 2), 100);
    EXPECT_TRUE(qv27test::gameSlotPayload(0).empty());
}

TEST_F(zSaveLoadScreensTest, AnAutosaveThatCannotBeWrittenStallsTheGame) {
    struct row {
        const char* what;
        bool pull;  // the card pulled while armed (else swapped before the trigger)
        bool pause; // the game paused when the card goes
    } rows[] = {{"pulled", true, false}, {"pulled while paused", true, true},
                {"swapped", false, false}};
    for (const row& r : rows) {
        // Every row clears faults? No: every row remounts the scratch card in slot 0 and saves to
        // slot 1 before arming.
        hostCardSetSlot(0, qv27test::scratchDir("autoFail").c_str());
        currentCard = 0;
        currentGame = 1;
        ASSERT_EQ(zSaveLoad_SaveGame(), 1) << r.what;
        gGameMode = r.pause ? eGameMode_Pause : eGameMode_Game;
        gGameState = eGameState_Play;
        gHeard.clear();
        zSaveLoadPreAutoSave(true);
        if (r.pull) {
            hostCardPull(0);
            zSaveLoadAutoSaveUpdate();
            // While paused, a missing card gives no event and the autosave stays armed; the next
            // update after the pause shows the failure.
            if (r.pause) {
                // Nothing until the pause ends.
                EXPECT_TRUE(gHeard.empty()) << r.what;
                EXPECT_EQ(globals.autoSaveArmed, 1) << r.what;
                gGameMode = eGameMode_Game;
                zSaveLoadAutoSaveUpdate();
            }
            EXPECT_EQ(of("AUTO_SAVE"), (std::vector<uint32_t>{4})) << r.what;
            hostCardInsert(0);
        } else {
            // The card is swapped for another between arming and the trigger: the cache's
            // watch sees it go.
            auto swap = [](const char* dir) {
                hostCardPull(0);
                xSGAutoSave_GetCache()->IsValid();
                hostCardSetSlot(0, qv27test::scratchDir(dir).c_str());
                hostCardInsert(0);
            };
            swap("autoOther");
            // Straight after a swap, DoAutoSave gives -1 and disarms. The test then re-arms and
            // saves to the new card, swaps again, and triggers; slot 1 on the third card stays
            // empty.
            EXPECT_EQ(zSaveLoad_DoAutoSave(), -1) << r.what;
            EXPECT_EQ(globals.autoSaveArmed, 0) << r.what;
            globals.autoSaveArmed = 1;
            ASSERT_EQ(zSaveLoad_SaveGame(), 1);
            swap("autoThird");
            zSaveLoad_TriggerAutoSave();
            EXPECT_TRUE(qv27test::gameSlotPayload(1).empty()) << r.what;
        }
        // Every row ends the same way: AUTO_SAVE_FAILED shown, the autosave disarmed, pre-autosave
        // off, reset on, and the game stalled.
        EXPECT_EQ(of("AUTO_SAVE_FAILED"), (std::vector<uint32_t>{3})) << r.what;
        EXPECT_EQ(globals.autoSaveArmed, 0) << r.what;
        EXPECT_FALSE(preAutoSaving) << r.what;
        EXPECT_TRUE(ResetButton::IsResetEnabled()) << r.what;
        EXPECT_EQ(gGameMode, eGameMode_Stall) << r.what;
    }
}

TEST_F(zSaveLoadScreensTest, TheAutosaveCardAloneInSlotBIsTargetZero) {
    hostCardSetSlot(0, nullptr);
    hostCardSetSlot(1, cardB.c_str());
    globals.player.virarovCount = 0;
    currentCard = 1;
    currentGame = 0;
    ASSERT_EQ(zSaveLoad_SaveGame(), 1);
    // A lone card in slot B is cached as target 0, with its physical slot 1 kept apart.
    EXPECT_EQ(xSGAutoSave_GetCache()->target, 0);
    EXPECT_EQ(xSGAutoSave_GetCache()->physSlot, 1);
    gGameMode = eGameMode_Game;
    globals.player.virarovCount = 34;
    zSaveLoadPreAutoSave(true);
    zSaveLoadAutoSaveUpdate();
    EXPECT_EQ(of("AUTO_SAVE"), (std::vector<uint32_t>{3}));
    // The update records card 1 as the autosave card, and the autosave writes 50 into slot 0 of
    // that card.
    EXPECT_EQ(autoSaveCard, 1);
    EXPECT_EQ(zSaveLoad_DoAutoSave(), 1);
    EXPECT_EQ(progressOf(1, 0), 50);
    EXPECT_EQ(xSGAutoSave_GetCache()->target, 0);
    zSaveLoadPreAutoSave(false);
}
