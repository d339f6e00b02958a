// The lobbed shots played through the program (HAZLAB.INI boots DM02; ARCS.PAD with the hazard
// script ARCS.HAZ): a knife lands short of the standing first character and flames, a second
// hits him, a golf ball's dust rings grow over him, junk rises, a bomb bursts above him into
// five bomblets and two zap balls burst. Read frame by frame from the hazard pool.
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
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

#include <iterator>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct arcsLog {
    int visibleKnifeBlastAt = 0; // a visible knife blast (a landing)
    int hiddenKnifeBlastAt = 0;  // an invisible one (a hit)
    int healthBefore = 0;        // his health before the second knife
    int healthAfterKnife = 0;    // and once it hit
    float biggestGolfBlast = 0;  // the golf blast's largest size
    int junkSeen = 0;
    int mostBomblets = 0;
    int bombletBlasts = 0; // explosions started after the bomb burst
    int zapBurstsSeen = 0; // bursts of either zap type (most at once)
};

bool sArmed = false;
arcsLog sLog;
// The hazard slots that held an explosion at the last frame seen.
std::vector<bool> sWasExplosion;

int health() {
    const zPlayerGlobals& p = globals.player;
    return p.currentCharData != nullptr ? static_cast<int>(p.currentCharData->Health) : 0;
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2'))
        return;
    int bomblets = 0, zaps = 0;
    sWasExplosion.resize(std::size(GlobalData::hazards));
    for (size_t i = 0; i < std::size(GlobalData::hazards); i++) {
        const zNMEHazard& h = GlobalData::hazards[i];
        const bool explosion = (h.flags & HAZ_FLAG_INUSE) != 0 && h.type == 1;
        if (explosion && !sWasExplosion[i] && frame > 300 && frame < 420)
            sLog.bombletBlasts++;
        sWasExplosion[i] = explosion;
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        if (h.type == 51 && (h.flags & HAZ_FLAG_VISIBLE) && sLog.visibleKnifeBlastAt == 0)
            sLog.visibleKnifeBlastAt = frame;
        if (h.type == 51 && !(h.flags & HAZ_FLAG_VISIBLE) && frame > 120 &&
            sLog.hiddenKnifeBlastAt == 0)
            sLog.hiddenKnifeBlastAt = frame;
        if (h.type == 44 && h.typdata.radius > sLog.biggestGolfBlast)
            sLog.biggestGolfBlast = h.typdata.radius;
        if (h.type >= 45 && h.type <= 49)
            sLog.junkSeen++;
        bomblets += h.type == 32 ? 1 : 0;
        zaps += h.type == 37 || h.type == 38 ? 1 : 0;
    }
    if (bomblets > sLog.mostBomblets)
        sLog.mostBomblets = bomblets;
    if (zaps > sLog.zapBurstsSeen)
        sLog.zapBurstsSeen = zaps;
    if (frame == 119)
        sLog.healthBefore = health();
    if (frame == 160)
        sLog.healthAfterKnife = health();
}

} // namespace

TEST(zMainDemoArcs, KnivesGolfDustJunkABombsBombletsAndZapBursts) {
    QV27_NEEDS_DEMO();
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("arcs", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    const std::string dir = scratchDir("arcs_png");
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    // The first knife lands short of him: a visible blast.
    EXPECT_GT(sLog.visibleKnifeBlastAt, 60);
    EXPECT_LT(sLog.visibleKnifeBlastAt, 120);
    // The second hits him: one unit of health and an invisible blast.
    EXPECT_GT(sLog.hiddenKnifeBlastAt, 120);
    EXPECT_LT(sLog.hiddenKnifeBlastAt, 160);
    EXPECT_EQ(sLog.healthAfterKnife, sLog.healthBefore - 1);
    // The golf blast beside him grows to nearly 5 units.
    EXPECT_GT(sLog.biggestGolfBlast, 4.5f);
    EXPECT_GT(sLog.junkSeen, 0);
    // The bomb bursts into five bomblets, which explode.
    EXPECT_EQ(sLog.mostBomblets, 5);
    EXPECT_GE(sLog.bombletBlasts, 3);
    EXPECT_GE(sLog.zapBurstsSeen, 1);
    // The flaming knife beside him (arcs_knife.png, frame 108). The table's later pictures
    // (scripts/run.sh writes them for a look) name no golden: from the golf ball on, two runs
    // of the program do not draw alike.
    row.expectGoldens(dir);
}
