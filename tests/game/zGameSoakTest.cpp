/*
 * Tests the soak test's scene picking, its countdown, the switch it asks for, and the hand-over
 * that gives a revisited scene its first visit's random draws and save progress back. Before each
 * test the fixture turns the soak on with the built-in list, restarts the walk, and reseeds the
 * random numbers. It also sends report output into a string, which linesStarting splits so tests
 * can check what was printed. PickNextSoak reads the current scene from a testScene, so tests move
 * that scene's id along to follow each pick. Teardown turns the soak off and restarts it, so no
 * walk carries into the next test.
 */
#include "core/math/xRand.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zPortal.h"
#include "host/os/hostOS.h"
#include "zGameTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zgametest;

namespace {

// The testScene kind for the dispatcher object. The switch test includes one to check that the
// switch sends it no event.
constexpr uint8_t DISPATCHER = 30;

// A function-local static, so the capture-free sink lambda can reach it and it outlives each test.
std::string& reportLog() {
    static std::string r;
    return r;
}

// Turns a four-character name such as "AM01" into its code for comparison with picks.
uint32_t code(const char* c) {
    return xFourCC(c[0], c[1], c[2], c[3]);
}

// Reads the four bytes from the top down and adds a terminator, so 0x41424344 reads as "ABCD".
std::string text(uint32_t id) {
    char s[5] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                 static_cast<char>(id >> 8), static_cast<char>(id), 0};
    return s;
}

// The lines of the report log that start with `prefix`.
std::vector<std::string> linesStarting(const char* prefix) {
    std::vector<std::string> r;
    size_t at = 0;
    const std::string& log = reportLog();
    // Walks the log line by line. A last line with no newline still counts, because end falls back
    // to the log's size. rfind(prefix, 0) only matches at position 0, which makes it a prefix
    // test.
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0)
            r.push_back(line);
        at = end + 1;
    }
    return r;
}

struct zGameSoakTest : ::testing::Test {
    void SetUp() override {
        resetGame();
        gSoak = 1;
        soaklevels = allsoaklevels;
        zGameSoakRestart();
        // Reseeding after the restart gives every test the same draws, which the fixed
        // expectations below rely on.
        xrand_RandomInit();
        reportLog().clear();
        // The lambda captures nothing, so it converts to a plain function pointer. It appends
        // every report to the log.
        hostSetReportSink([](const char* t) { reportLog() += t; });
    }
    void TearDown() override {
        hostSetReportSink(nullptr);
        gSoak = 0;
        soaklevels = nullptr;
        zGameSoakRestart();
        resetGame();
    }
};

TEST_F(zGameSoakTest, BuiltInListWalksForwardThenBackThenAtRandom) {
    testScene scene({}, code("AM01"));
    std::vector<std::string> picks;
    for (int i = 0; i < 100; i++) {
        // With 32 scenes starting from AM01, the forward walk takes 31 switches to reach the last
        // one, FB03. The backward walk takes 31 more and is back at AM01 at switch 62. Switch 63
        // is the first random pick, and with these draws it lands on AM01.
        const uint32_t next = PickNextSoak();
        picks.push_back(text(next));
        // The run moves to each scene picked.
        scene.scene.sceneID = next;
    }
    EXPECT_EQ(picks[0], "AM02");  // switch 1
    EXPECT_EQ(picks[1], "AM03");  // switch 2
    EXPECT_EQ(picks[30], "FB03"); // switch 31
    EXPECT_EQ(picks[31], "FB02"); // switch 32
    EXPECT_EQ(picks[32], "FB01");
    EXPECT_EQ(picks[60], "AM02"); // switch 61
    EXPECT_EQ(picks[61], "AM01"); // switch 62
    EXPECT_EQ(picks[62], "AM01"); // switch 63
    // Random choices from then on never repeat the scene the run is in, with 31 others
    // to be found.
    for (size_t i = 63; i < picks.size(); i++)
        EXPECT_NE(picks[i], picks[i - 1]) << "switch " << i + 1;

    // Each pick prints one SOAKTEST line naming the scene, the running switch count and the
    // direction.
    const std::vector<std::string> lines = linesStarting("SOAKTEST:");
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0], "SOAKTEST: Portal -> Next scene: AM02  Total switches: 1 (FORWARD)");
    EXPECT_EQ(lines[30], "SOAKTEST: Portal -> Next scene: FB03  Total switches: 31 (FORWARD)");
    EXPECT_EQ(lines[31], "SOAKTEST: Portal -> Next scene: FB02  Total switches: 32 (BACKWARD)");
    EXPECT_EQ(lines[32], "SOAKTEST: Portal -> Next scene: FB01  Total switches: 33 (BACKWARD)");
    EXPECT_EQ(lines[61], "SOAKTEST: Portal -> Next scene: AM01  Total switches: 62 (BACKWARD)");
    EXPECT_EQ(lines[62], "SOAKTEST: Portal -> Next scene: AM01  Total switches: 63 (RANDOM)");
    EXPECT_NE(lines[63].find("Total switches: 64 (RANDOM)"), std::string::npos);
}

TEST_F(zGameSoakTest, RandomChoicesReachEveryScene) {
    testScene scene({}, code("AM01"));
    std::vector<int> seen(32);
    // Skips the 62 walk switches and the first random pick, so only random picks are counted.
    for (int i = 0; i < 63; i++)
        PickNextSoak();
    for (int i = 0; i < 2000; i++) {
        const uint32_t next = PickNextSoak();
        for (int s = 0; s < 32; s++)
            if (code(allsoaklevels[s]) == next)
                seen[s]++;
        scene.scene.sceneID = next;
    }
    // 2000 picks spread over 31 candidates average about 64 each; a floor of 20 leaves room for
    // chance.
    for (int s = 0; s < 32; s++)
        EXPECT_GT(seen[s], 20) << allsoaklevels[s];
}

TEST_F(zGameSoakTest, TwoScenes) {
    const char* list[] = {"DM01", "DM02", nullptr};
    soaklevels = list;
    // The scene stays DM01 for all three picks. The walk goes forward to DM02 and back to DM01,
    // and with the seeded draws the first random pick is DM01.
    testScene scene({}, code("DM01"));
    std::vector<std::string> picks;
    for (int i = 0; i < 3; i++)
        picks.push_back(text(PickNextSoak()));
    EXPECT_EQ(picks, (std::vector<std::string>{"DM02", "DM01", "DM01"}));
    const std::vector<std::string> lines = linesStarting("SOAKTEST:");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("(FORWARD)"), std::string::npos);
    EXPECT_NE(lines[1].find("(BACKWARD)"), std::string::npos);
    EXPECT_NE(lines[2].find("(RANDOM)"), std::string::npos);
    // Then random: only scenes of the list.
    for (int i = 0; i < 20; i++) {
        const std::string next = text(PickNextSoak());
        EXPECT_TRUE(next == "DM01" || next == "DM02") << next;
    }
}

TEST_F(zGameSoakTest, OneSceneStaysOnIt) {
    const char* list[] = {"DM01", nullptr};
    soaklevels = list;
    testScene scene({}, code("DM01"));
    // With one scene, every pick names it and each prints a line, whatever the direction.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(text(PickNextSoak()), "DM01") << i;
    EXPECT_EQ(linesStarting("SOAKTEST:").size(), 6u);
}

TEST_F(zGameSoakTest, EmptyListGoesNowhere) {
    const char* list[] = {nullptr};
    soaklevels = list;
    testScene scene({}, code("DM01"));
    // An empty list yields 0 and prints nothing.
    EXPECT_EQ(PickNextSoak(), 0u);
    EXPECT_TRUE(linesStarting("SOAKTEST:").empty());

    // The soak step then plays on: no switch, a new delay.
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    // 0.01 minus one step's 2/60 goes below zero, so the step tries to switch. With nothing to
    // pick it stays in play, sets no portal, and still draws a new delay of at least 2 s.
    soaktime = 0.01f;
    zGameSoakStep(1.0f / 60.0f);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_EQ(scene.scene.pendingPortal, nullptr);
    EXPECT_GE(soaktime, 2.0f);
}

TEST_F(zGameSoakTest, CountdownTakesTwoVideoFramesPerCall) {
    testScene scene({}, code("DM01"));
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    gRealTimeElapsed = 0.1f; // the frame time plays no part
    soaktime = 4.0f;
    zGameUpdateMode();
    // Each call takes two vertical blanks, whatever gRealTimeElapsed or dt says: 4 - 2/60 ≈ 3.9667
    // at 60 Hz, then a further 2/50 = 0.04 once SECS_PER_VBLANK is set for 50 Hz.
    EXPECT_FLOAT_EQ(soaktime, 4.0f - 2.0f / 60.0f);
    SECS_PER_VBLANK = 1.0f / 50.0f;
    zGameUpdateMode();
    EXPECT_FLOAT_EQ(soaktime, 4.0f - 2.0f / 60.0f - 2.0f / 50.0f);
    // A long frame counts the same.
    soaktime = 1.0f;
    zGameSoakStep(0.1f);
    EXPECT_FLOAT_EQ(soaktime, 1.0f - 2.0f / 50.0f);
}

TEST_F(zGameSoakTest, CountdownRunsOnlyInPlayWithoutACutscene) {
    testScene scene({}, code("DM01"));
    struct row {
        eGameMode mode;
        int state;
        bool cutscene;
        int soak;
        bool counts;
    };
    // Each row gives mode, state, whether a cutscene manager is set, gSoak, and whether the
    // countdown should move. Only Game mode, Play state, no manager and soak on count down.
    const row rows[] = {
        {eGameMode_Game, eGameState_Play, false, 1, true},
        {eGameMode_Game, eGameState_Play, true, 1, false},
        {eGameMode_Game, eGameState_Play, false, 0, false},
        {eGameMode_Game, eGameState_Idle, false, 1, false},
        {eGameMode_Game, eGameState_GameOver, false, 1, false},
        {eGameMode_Pause, eGameState_Play, false, 1, false},
        {eGameMode_Stall, eGameState_Play, false, 1, false},
    };
    zCutsceneMgr cutscene{};
    for (const row& r : rows) {
        gGameMode = r.mode;
        gGameState = r.state;
        gSoak = r.soak;
        // A set cutscene manager alone is enough to stop the countdown.
        globals.cmgr = r.cutscene ? &cutscene : nullptr;
        soaktime = 3.0f;
        zGameUpdateMode();
        EXPECT_EQ(soaktime < 3.0f, r.counts)
            << r.mode << " " << r.state << " " << r.cutscene << " " << r.soak;
    }
    // Cleared so the local manager's address does not stay in globals after the test.
    globals.cmgr = nullptr;
}

TEST_F(zGameSoakTest, BelowZeroAsksForASwitchThroughTheDummyPortal) {
    testScene scene({DISPATCHER}, code("AM01"));
    gGameMode = eGameMode_Game;
    gGameState = eGameState_Play;
    // Non-zero camera, marker and angle, so the checks below show that the switch clears them.
    dummyPortalAsset.assetCameraID = 7;
    dummyPortalAsset.assetMarkerID = 8;
    dummyPortalAsset.ang = 9.0f;
    // 0.05 - 2/60 ≈ 0.0167 stays above zero, so the first step only counts down. The second step
    // takes it to about -0.0167 and asks for the switch.
    soaktime = 0.05f;
    zGameSoakStep(1.0f / 60.0f);
    EXPECT_EQ(gGameState, eGameState_Play);
    EXPECT_EQ(scene.scene.pendingPortal, nullptr);
    zGameSoakStep(1.0f / 60.0f);

    EXPECT_EQ(gGameState, eGameState_SceneSwitch);
    // Not announced: the dispatcher heard nothing.
    EXPECT_TRUE(eventLog().empty());
    // The switch is a pending portal set to the shared dummy portal and its asset. The asset's
    // scene id is the next pick, AM02 after AM01.
    ASSERT_EQ(scene.scene.pendingPortal, &dummyPortal);
    ASSERT_EQ(dummyPortal.passet, &dummyPortalAsset);
    EXPECT_EQ(text(dummyPortalAsset.sceneID), "AM02");
    EXPECT_EQ(dummyPortalAsset.assetCameraID, 0u);
    EXPECT_EQ(dummyPortalAsset.assetMarkerID, 0u);
    EXPECT_EQ(dummyPortalAsset.ang, 0.0f);
    // The new delay falls in the range 2 to 6 s.
    EXPECT_GE(soaktime, 2.0f);
    EXPECT_LE(soaktime, 6.0f);
    // The free memory is logged before the switch is printed.
    const size_t mem = reportLog().find("MEM FREE = ");
    const size_t soak = reportLog().find("SOAKTEST: Portal -> Next scene: AM02");
    ASSERT_NE(mem, std::string::npos);
    ASSERT_NE(soak, std::string::npos);
    EXPECT_LT(mem, soak);
}

TEST_F(zGameSoakTest, DelaysSpreadBetweenTwoAndSixSeconds) {
    testScene scene({}, code("AM01"));
    gGameMode = eGameMode_Game;
    float low = 10.0f, high = 0.0f;
    for (int i = 0; i < 400; i++) {
        gGameState = eGameState_Play;
        // Each round starts below zero, so every step switches and draws a fresh delay. Clearing
        // pendingPortal after the round lets the next one switch again.
        soaktime = -1.0f;
        zGameSoakStep(1.0f / 60.0f);
        low = std::min(low, soaktime);
        high = std::max(high, soaktime);
        scene.scene.pendingPortal = nullptr;
    }
    // Over 400 draws the lowest lands within 0.2 of 2 s and the highest within 0.2 of 6 s, which
    // shows the draws cover the range.
    EXPECT_GE(low, 2.0f);
    EXPECT_LT(low, 2.2f);
    EXPECT_LE(high, 6.0f);
    EXPECT_GT(high, 5.8f);
}

} // namespace

namespace {
unsigned int readProgress(uint32_t client) {
    // Each helper uses a fresh xSerial set to one client, so a read and a write aimed at the same
    // client meet the same progress.
    xSerial s;
    s.setClient(client);
    unsigned int v = 0;
    s.Read(&v);
    return v;
}
void writeProgress(uint32_t client, unsigned int v) {
    xSerial s;
    s.setClient(client);
    s.Write(v);
}
} // namespace

// A switch into a scene the soak has switched into before gives it the random draws and the
// saved progress of its first such switch: the next draws and the scene's save client are
// the first visit's again, and a scene that had saved nothing then reads as never saved.
TEST_F(zGameSoakTest, AReturnStartsFromTheFirstVisitsDrawsAndProgress) {
    const uint32_t first = code("SKA1"), second = code("SKA2");
    static const st_SERIAL_PERCID_SIZE kSizes[] = {{0, 0}};
    // Save data must be started, with a result of at least 1, before any progress is written.
    ASSERT_GE(xSerialStartup(128, kSizes), 1);
    writeProgress(first, 0x1111); // saved by a visit before the soak's switches

    // The first switch into SKA1 takes the random state and SKA1's progress as they stand, 0x1111
    // here.
    zGameSoakHandOver(first);
    // The three draws a return to SKA1 must repeat.
    const float draws[3] = {xrand_GenRandFloat(), xrand_GenRandFloat(), xrand_GenRandFloat()};
    writeProgress(first, 0x2222); // its exit saves on
    zGameSoakHandOver(second);
    EXPECT_EQ(readProgress(first), 0x2222u); // another scene's switch leaves it
    writeProgress(second, 0x3333);
    // One more draw moves the generator on, so matching draws after the return come from the
    // restore and not from an untouched generator.
    xrand_GenRandFloat();

    zGameSoakHandOver(first);
    EXPECT_EQ(xrand_GenRandFloat(), draws[0]);
    EXPECT_EQ(xrand_GenRandFloat(), draws[1]);
    EXPECT_EQ(xrand_GenRandFloat(), draws[2]);
    // SKA1's progress goes back to 0x1111, its value at the first switch. SKA2's later save is
    // left alone.
    EXPECT_EQ(readProgress(first), 0x1111u);
    EXPECT_EQ(readProgress(second), 0x3333u);

    zGameSoakHandOver(second);
    // SKA2 had saved nothing at its first switch, so its return reads as never saved.
    EXPECT_EQ(readProgress(second), 0u);
    // Wiped and shut down so the next test starts without save data.
    xSerialWipeMainBuffer();
    xSerialShutdown();
}

// The soak test is the main INI file's choice: a run switched off mid-soak leaves the next
// power-on, which reads a file without "BOOT", an ordinary game.
TEST_F(zGameSoakTest, APowerOnForgetsTheSoakTheRunBeforeChose) {
    // Both flags are set as a run before might leave them. OSInit must clear them, the soak flag
    // and the list.
    enableSuperSoaker = 1;
    enableMuttonMasher = 1;
    OSInit();
    EXPECT_EQ(gSoak, 0);
    EXPECT_EQ(enableSuperSoaker, 0);
    EXPECT_EQ(enableMuttonMasher, 0);
    EXPECT_EQ(soaklevels, nullptr);
}
