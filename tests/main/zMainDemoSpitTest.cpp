// The spit played through the program (HAZLAB.INI boots DM02; SPIT.PAD with the hazard script
// SPIT.HAZ): a fling blob bursts on the standing first character (slippery, a unit lost) and
// into its gobs, three blobs land round him as puddles that spread and fade, he runs into the
// one ahead of him (a unit lost) and, once up again, on across it, the frogfish's blob leaves
// its puddle and its phlegm, an ice-cream splat grows beside him and spawn balls arc over the
// yard. Read frame by frame from the hazard pool, the fragments and the player; the run, its
// frames and its golden pictures are the demo table's row "spit".
#include "core/entity/xEnt.h"
#include "core/fx/xFXRibbon.h"
#include "core/model/xModel.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMEHazard.h"
#include "game/fx/zShrapnel.h"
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

#include <cmath>
#include <iterator>
#include <string>

using namespace qv27test;

namespace {

struct spitLog {
    int healthBefore = 0; // at frame 59
    int healthAfter = 0;  // at frame 170
    int healthLater = 0;  // at frame 550, after his run through the puddle ahead
    float slipAfterHit = 0.0f;
    int wetImpacts = 0;         // frames with a wet impact live
    int mostPuddles = 0;        // visible fling puddles at once
    float biggestPuddle = 0.0f; // their largest radius
    bool reached = false;       // a puddle told of his touch
    int framesInPuddle = 0;     // frames his feet stood inside a puddle's radius
    float xAt470 = 0.0f;        // where his run took him
    float zAt470 = 0.0f;
    int hitGobs = 0;           // most fragments at once after the blob burst on him
    float hitGobsStart = 0.0f; // their highest point in the frame they burst
    float hitGobsHighest = -1e9f;
    int phlegm = 0;              // most fragments at once after the frogfish blob landed
    bool fragmentsFound = false; // the four fragment assets were found for the scene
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
    const xEnt* player = globals.player.ent;
    const xVec3 feet = player != nullptr && player->frame != nullptr ? player->frame->transform.pos
                                                                     : xVec3{0.0f, -100.0f, 0.0f};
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
        }
        if (h.type >= 20 && h.type <= 22) {
            if (h.flags & HAZ_FLAG_BLAST_TOLD)
                sLog.reached = true;
            const float dx = feet.x - h.pos.x, dz = feet.z - h.pos.z;
            if (dx * dx + dz * dz < h.typdata.radius * h.typdata.radius &&
                std::fabs(feet.y - h.pos.y) < 0.5f)
                sLog.framesInPuddle++;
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
    int gobs = 0;
    float highest = -1e9f;
    for (zFrag* g = zShrapnel_Projectiles(); g != nullptr; g = g->next) {
        if (g->proj.model == nullptr || g->proj.model->Mat == nullptr)
            continue;
        gobs++;
        highest = std::fmax(highest, g->proj.model->Mat->pos.y);
    }
    if (frame > 125 && frame < 180 && gobs > 0 && sLog.hitGobs == 0)
        sLog.hitGobsStart = highest;
    if (frame > 125 && frame < 180 && gobs > sLog.hitGobs)
        sLog.hitGobs = gobs;
    if (frame > 125 && frame < 180)
        sLog.hitGobsHighest = std::fmax(sLog.hitGobsHighest, highest);
    if (frame > 415 && frame < 460 && gobs > sLog.phlegm)
        sLog.phlegm = gobs;
    if (frame == 100)
        sLog.fragmentsFound = HAZ_ShrapnelId(2) != 0 && HAZ_ShrapnelId(3) != 0 &&
                              HAZ_ShrapnelId(4) != 0 && HAZ_ShrapnelId(5) != 0;
    if (frame == 470) {
        sLog.xAt470 = feet.x;
        sLog.zAt470 = feet.z;
    }
    if (puddles > sLog.mostPuddles)
        sLog.mostPuddles = puddles;
    if (balls > sLog.mostSpawnBalls)
        sLog.mostSpawnBalls = balls;
    if (frame == 59)
        sLog.healthBefore = health();
    if (frame == 550)
        sLog.healthLater = health();
    if (frame == 170) {
        sLog.healthAfter = health();
        sLog.slipAfterHit = globals.player.slipTime;
    }
}

} // namespace

TEST(zMainDemoSpit, ABlobHitsHimPuddlesSpreadOneReachesHimASplatAndSpawnBallsArc) {
    QV27_NEEDS_DEMO();
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("spit", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    const std::string dir = scratchDir("spit_png");
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    // The first blob bursts on him: a unit lost, slippery, a wet splash.
    EXPECT_EQ(sLog.healthAfter, sLog.healthBefore - 1);
    EXPECT_GE(sLog.slipAfterHit, 3.0f);
    EXPECT_GT(sLog.wetImpacts, 0);
    // Three puddles ahead of him, spreading to about 1.25.
    EXPECT_EQ(sLog.mostPuddles, 3);
    EXPECT_GT(sLog.biggestPuddle, 1.2f);
    // He runs into the third puddle as it dries up: told once, a unit lost (the hurt timer
    // outlasts the puddle), and once up again he runs on across it, past its middle (4, -5).
    EXPECT_TRUE(sLog.reached);
    EXPECT_GT(sLog.framesInPuddle, 5);
    EXPECT_EQ(sLog.healthLater, sLog.healthAfter - 1) << "one unit, not one a frame";
    EXPECT_GT(sLog.xAt470, 4.5f);
    EXPECT_LT(sLog.zAt470, -5.0f);
    // The fragments: the blob bursting on him throws its four sand gobs up (0.1 of its end
    // speed reversed, on their own spray), the frogfish blob its four drops of phlegm.
    EXPECT_TRUE(sLog.fragmentsFound);
    EXPECT_EQ(sLog.hitGobs, 4);
    EXPECT_GT(sLog.hitGobsHighest, sLog.hitGobsStart + 0.3f) << "they fly up off him";
    EXPECT_GE(sLog.phlegm, 4);
    EXPECT_TRUE(sLog.frogPuddle) << "the frogfish blob's puddle";
    EXPECT_NEAR(sLog.biggestSplat, 0.4f, 0.01f);
    EXPECT_GE(sLog.mostSpawnBalls, 3);
    EXPECT_GT(sLog.mostJoints, 20u) << "a ribbon joint a frame";
    EXPECT_LT(sLog.lastHazardFrame, row.frames - 1) << "everything is gone at the end";
    // The blob's splash and gobs on him, the three puddles spread round him, the splat, his
    // run on past the dried puddle and the spawn balls' ribbons over the yard.
    row.expectGoldens(dir);
}
