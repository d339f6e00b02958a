// The straight shots in the hazard lab played through the program (data/demo/SHOTS.PAD with
// HAZLAB.INI and the hazard script SHOTS.HAZ): a keg from 12 units ahead meets the first
// character's spin and flies back as a reflection trailing rings, bursting in rings where it
// ends; the second bursts on him (a unit lost); popper rocks of the three variants burst on the
// floor and on him. Read frame by frame from the hazard pool; the pictures of a keg in
// flight, of the reflection and of a rock's burst are kept as golden ones
// (tests/golden/shots_*.png, renewed on purpose by copying the run's frames of those numbers).
#include "game/enemy/zNMEHazard.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct shotsLog {
    int frames = 0;         // frames seen in DM02
    int health0 = -1;       // at the first keg's launch
    std::vector<int> hurts; // the frames health went down
    int lastHealth = -1;
    int kegFrames = 0;     // frames with a keg in flight
    int blasts = 0;        // turret blasts begun (first frames seen)
    int reflectFirst = -1; // the first frame of a reflection
    int reflectLast = -1;  // its last frame
    int rockFrames = 0;    // frames with a rock in flight
    int rockTypes = 0;     // bit per variant seen
    int impacts = 0;       // impacts begun
};

bool sArmed = false;
shotsLog sLog;

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') ||
        globals.player.ent == nullptr)
        return;
    const int f = int(frame);
    sLog.frames++;
    const int health = zEntPlayerHealth();
    if (sLog.lastHealth >= 0 && health < sLog.lastHealth)
        sLog.hurts.push_back(f);
    sLog.lastHealth = health;
    if (f == 100)
        sLog.health0 = health;
    bool keg = false, rock = false, reflect = false;
    for (const zNMEHazard& h : GlobalData::hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        keg = keg || h.type == 39;
        if (h.type >= 26 && h.type <= 28) {
            rock = true;
            sLog.rockTypes |= 1 << (h.type - 26);
        }
        reflect = reflect || h.type == HAZ_TYPE_REFLECTED;
        // Taken up during the module's pass, a new record waits for the next frame's update.
        if ((h.flags & HAZ_FLAG_FIRSTFRAME) && h.type == 42)
            sLog.blasts++;
        if ((h.flags & HAZ_FLAG_FIRSTFRAME) && h.type == 2)
            sLog.impacts++;
    }
    sLog.kegFrames += keg ? 1 : 0;
    sLog.rockFrames += rock ? 1 : 0;
    if (reflect) {
        if (sLog.reflectFirst < 0)
            sLog.reflectFirst = f;
        sLog.reflectLast = f;
    }
}

} // namespace

TEST(zMainDemoShots, KegsBurstOnThePlayerOrFlyBackFromHisSpinAndRocksBurst) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("shots_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("shots", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 400) << "DM02 never played";
    // The first keg (launched at 120, 1.5 s to reach him) meets his spin (192) and flies
    // back; the reflection lives its 0.35 s, or less where it meets the level.
    EXPECT_GE(sLog.reflectFirst, 192);
    EXPECT_LT(sLog.reflectFirst, 210);
    EXPECT_GT(sLog.reflectLast, sLog.reflectFirst + 3);
    EXPECT_LE(sLog.reflectLast, sLog.reflectFirst + 23);
    // The second keg (230) bursts on him: one unit, and its turret blast.
    ASSERT_GE(sLog.hurts.size(), 1u);
    EXPECT_GT(sLog.hurts[0], 290);
    EXPECT_LT(sLog.hurts[0], 330);
    EXPECT_GT(sLog.kegFrames, 120) << "two kegs in flight";
    EXPECT_EQ(sLog.blasts, 1) << "the second keg's turret blast; the first flew back";
    // Three rocks, each bursting into an impact; the last on him.
    EXPECT_EQ(sLog.rockTypes, 7);
    EXPECT_EQ(sLog.impacts, 3);
    ASSERT_EQ(sLog.hurts.size(), 2u) << "the keg and the last rock, nothing from the reflection";
    EXPECT_GT(sLog.hurts[1], 400);
    EXPECT_EQ(sLog.lastHealth, sLog.health0 - 2);

    row.expectGoldens(dir);
}
