// The second character's stun rings played through the program (STUN.INI boots DM02 with
// the belly flop at its second level; data/demo/STUN.PAD plays): he runs east into the snow
// box, whose trigger sets the climate snowing, jumps, belly-flops and lands in the three
// expanding rings. Read frame by frame from the engine's rings and the snow tank.
#include "core/fx/xFX.h"
#include "core/util/xUtil.h"
#include "game/fx/zParPTank.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace qv27test;

namespace {

struct stunLog {
    int ringsAt = 0;       // first frame three rings were alive
    float ringY = 0;       // their height then
    int mostRings = 0;     // the most alive at once
    int snowAt = 0;        // first frame a flake was in the snow tank
    uint32_t mostSnow = 0; // the most flakes at once
};

bool sArmed = false;
stunLog sLog;

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2'))
        return;
    int rings = 0;
    float y = 0;
    for (const xFXRing& r : ringlist)
        if (r.time > 0.0f && r.texture == xStrHash("rainbowfilm_smooth32")) {
            rings++;
            y = r.pos.y;
        }
    if (rings > sLog.mostRings)
        sLog.mostRings = rings;
    if (rings == 3 && sLog.ringsAt == 0) {
        sLog.ringsAt = frame;
        sLog.ringY = y;
    }
    if (sSnowPTank != nullptr && sSnowPTank->num_particles > 0) {
        if (sLog.snowAt == 0)
            sLog.snowAt = frame;
        if (sSnowPTank->num_particles > sLog.mostSnow)
            sLog.mostSnow = sSnowPTank->num_particles;
    }
}

} // namespace

TEST(zMainDemoStun, TheBellyFlopThrowsThreeRingsAndTheSnowBoxSnows) {
    QV27_NEEDS_DEMO();
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("stun", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    const std::string dir = scratchDir("stun_png");
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    // The snow starts once he is in the box and keeps adding a flake a frame.
    EXPECT_GT(sLog.snowAt, 100);
    EXPECT_LT(sLog.snowAt, 200);
    EXPECT_GT(sLog.mostSnow, 50u);
    // The three rings at once after the landing, on the floor.
    EXPECT_EQ(sLog.mostRings, 3);
    EXPECT_GT(sLog.ringsAt, 210);
    EXPECT_LT(sLog.ringsAt, 300);
    EXPECT_NEAR(sLog.ringY, 0.2f, 0.3f);
    // The rainbow rings spreading over the floor beside the crate, bubbles rising from the
    // landing (tests/golden/stun_rings.png, the run's frame 280).
    row.expectGoldens(dir);
}
