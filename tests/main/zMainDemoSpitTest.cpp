// The spit played through the program (HAZLAB.INI boots DM02; SPIT.PAD with the hazard script
// SPIT.HAZ): a fling blob bursts on the standing first character (slippery, a unit lost),
// three blobs land round him as puddles that spread and fade, one reaching his feet, the frogfish's
// blob leaves its puddle, an ice-cream splat grows beside him and spawn balls arc over the
// yard. Read frame by frame from the hazard pool and the player.
#include "core/fx/xFXRibbon.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

using namespace qv27test;

namespace {

struct spitLog {
    int healthBefore = 0; // at frame 59
    int healthAfter = 0;  // at frame 170
    int healthLater = 0;  // at frame 350, once the puddle beside him reached him
    float slipAfterHit = 0.0f;
    int wetImpacts = 0;         // frames with a wet impact live
    int mostPuddles = 0;        // visible fling puddles at once
    float biggestPuddle = 0.0f; // their largest radius
    bool reached = false;       // a puddle reached him as it spread
    bool frogSeen = false;
    bool frogPuddle = false; // a type-21 puddle after the frogfish blob flew
    float biggestSplat = 0.0f;
    int mostSpawnBalls = 0;
    uint32_t mostJoints = 0; // on one spawn ball's ribbon
    int lastHazardFrame = 0;
};

bool sArmed = false;
spitLog sLog;

int health() {
    const zPlayerGlobals& p = globals.player;
    return p.currentCharData != nullptr ? static_cast<int>(p.currentCharData->Health) : 0;
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2'))
        return;
    int puddles = 0, balls = 0;
    bool any = false;
    for (const zNMEHazard& h : GlobalData::hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0)
            continue;
        any = true;
        if (h.type == 3 && frame < 300)
            sLog.wetImpacts++;
        if (h.type >= 20 && h.type <= 22 && (h.flags & HAZ_FLAG_VISIBLE) && frame < 350) {
            puddles++;
            if (h.typdata.radius > sLog.biggestPuddle)
                sLog.biggestPuddle = h.typdata.radius;
            if ((h.flags & HAZ_FLAG_BLAST_TOLD) && frame < 350)
                sLog.reached = true;
        }
        if (h.type == 19)
            sLog.frogSeen = true;
        if (h.type == 21 && frame > 380 && sLog.frogSeen)
            sLog.frogPuddle = true;
        if (h.type == 23 && h.typdata.radius > sLog.biggestSplat)
            sLog.biggestSplat = h.typdata.radius;
        if (h.type >= 6 && h.type <= 9) {
            balls++;
            if (h.typdata.ribbons[0] != nullptr && h.typdata.ribbons[0]->joints() > sLog.mostJoints)
                sLog.mostJoints = h.typdata.ribbons[0]->joints();
        }
    }
    if (any)
        sLog.lastHazardFrame = frame;
    if (puddles > sLog.mostPuddles)
        sLog.mostPuddles = puddles;
    if (balls > sLog.mostSpawnBalls)
        sLog.mostSpawnBalls = balls;
    if (frame == 59)
        sLog.healthBefore = health();
    if (frame == 350)
        sLog.healthLater = health();
    if (frame == 170) {
        sLog.healthAfter = health();
        sLog.slipAfterHit = globals.player.slipTime;
    }
}

constexpr int kLastFrame = 600;

} // namespace

TEST(zMainDemoSpit, ABlobHitsHimPuddlesSpreadOneReachesHimASplatAndSpawnBallsArc) {
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    const std::string dir = scratchDir("spit_png");
    runConsole({"-data=" QV27_DEMO_DIR, "-ini=HAZLAB.INI", "-input=" QV27_DEMO_DIR "/SPIT.PAD",
                "-hazards=" QV27_DEMO_DIR "/SPIT.HAZ", "-frames=" + std::to_string(kLastFrame),
                "-png=131,285,430,520", "-pngdir=" + dir},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    // The first blob bursts on him: a unit lost, slippery, a wet splash.
    EXPECT_EQ(sLog.healthAfter, sLog.healthBefore - 1);
    EXPECT_GE(sLog.slipAfterHit, 3.0f);
    EXPECT_GT(sLog.wetImpacts, 0);
    // Three puddles ahead of him, spreading to about 1.25.
    EXPECT_EQ(sLog.mostPuddles, 3);
    EXPECT_GT(sLog.biggestPuddle, 1.2f);
    EXPECT_TRUE(sLog.reached) << "the third reaches his feet at its widest";
    EXPECT_EQ(sLog.healthLater, sLog.healthAfter - 1) << "one unit, not one a frame";
    EXPECT_TRUE(sLog.frogPuddle) << "the frogfish blob's puddle";
    EXPECT_NEAR(sLog.biggestSplat, 0.4f, 0.01f);
    EXPECT_GE(sLog.mostSpawnBalls, 3);
    EXPECT_GT(sLog.mostJoints, 20u) << "a ribbon joint a frame";
    EXPECT_LT(sLog.lastHazardFrame, kLastFrame - 1) << "everything is gone at the end";
    // The blob's splash on him (spit_hit.png, frame 131), the three puddles spread round him
    // (spit_puddles.png, frame 285), the splat and the spawn balls' ribbons over the yard
    // (spit_spawn.png, frame 520).
    expectSameAsGoldenFile("spit_hit.png", dir + "/frame000131.png");
    expectSameAsGoldenFile("spit_puddles.png", dir + "/frame000285.png");
    expectSameAsGoldenFile("spit_spawn.png", dir + "/frame000520.png");
}
