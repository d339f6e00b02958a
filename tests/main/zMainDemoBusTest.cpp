// The bus stop played through the program (BUS.INI boots DM02 mapped to both characters;
// data/demo/BUS.PAD plays): the first character walks back to the stop, R takes the ride, and
// 1.5 s later the second character plays on. The frame after the switch is kept as a golden
// picture (tests/golden/bus_switch.png, renewed on purpose by copying the run's frame 220).
#include "game/entity/zBusStop.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct busLog {
    int firstFrames = 0;   // frames the first character played DM02
    int rideAt = 0;        // first frame a ride ran
    int switchedAt = 0;    // first frame the second character played
    int controlBackAt = 0; // first frame after the switch the player had control again
    int switches = 0;      // changes of the playing character
};

bool sArmed = false;
busLog sLog;
int sLastPlayer = 0;

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || ent == nullptr ||
        hostIsPoisoned(ent))
        return;
    if (gCurrentPlayer == 0)
        sLog.firstFrames++;
    if (gBusStopIsRunning && sLog.rideAt == 0)
        sLog.rideAt = frame;
    if (gCurrentPlayer != sLastPlayer) {
        sLog.switches++;
        sLastPlayer = gCurrentPlayer;
    }
    if (gCurrentPlayer == 1 && sLog.switchedAt == 0)
        sLog.switchedAt = frame;
    if (sLog.switchedAt != 0 && sLog.controlBackAt == 0 &&
        (globals.player.controlOwner & ZCONTROL_OWNER_BUS_STOP) == 0)
        sLog.controlBackAt = frame;
}

} // namespace

TEST(zMainDemoBus, TheRideSwitchesToTheSecondCharacterWhoPlaysOn) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("bus_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("bus", row));
    sLog = {};
    sLastPlayer = 0;
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    EXPECT_GT(sLog.firstFrames, 60) << "the first character played DM02 before the ride";
    // R at 120, at the stop, starts the ride; 1.5 s later the character switches, once.
    EXPECT_GE(sLog.rideAt, 120);
    EXPECT_LE(sLog.rideAt, 122);
    EXPECT_NEAR(sLog.switchedAt - sLog.rideAt, 90, 3);
    EXPECT_EQ(sLog.switches, 1);
    // The bus has no animation to wait for: control comes back straight after the switch.
    EXPECT_GE(sLog.controlBackAt, sLog.switchedAt);
    EXPECT_LE(sLog.controlBackAt, sLog.switchedAt + 3);
    EXPECT_EQ(gCurrentPlayer, 1) << "the second character played on to the end";

    row.expectGoldens(dir);
}
