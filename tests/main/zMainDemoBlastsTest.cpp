// The hazard lab played through the program (HAZLAB.INI boots DM02 with the first character;
// data/demo/BLASTS.PAD with the hazard script BLASTS.HAZ, -hazards=): the script launches an
// explosion, a turret shell's blast and a rurade-z-azod's blast ahead of him, the slam dust of
// the medium and large waves, splash rings of four liquids, the plain splash, a droplet and a
// bow wave, each at its frame and with its model; then a short explosion at his feet costs him
// one unit of health, once. Read frame by frame from the game state; the pictures
// of the blasts, the slam dust, the splashes and the health after the hit are kept as golden
// ones (tests/golden/blasts_*.png, renewed on purpose by copying the run's frames of those
// numbers).
#include "core/str/xString.h"
#include "game/enemy/zNMEHazard.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

struct seen {
    uint32_t first = 0; // the frame it was first live
    uint32_t last = 0;  // the last frame it was live
    bool model = true;  // every record of the type had its model
};

struct blastsLog {
    uint32_t frames = 0; // frames seen in DM02 with the player
    std::map<int32_t, seen> types;
    int32_t startHealth = -1;
    std::vector<uint32_t> losses; // the frames a unit of health went, one entry a unit
    int32_t lastHealth = -1;
};

bool sArmed = false;
blastsLog sLog;

void watch(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const xEnt* p = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || p == nullptr ||
        hostIsPoisoned(p) || p->frame == nullptr)
        return;
    sLog.frames++;
    for (const zNMEHazard& h : GlobalData::hazards) {
        if ((h.flags & HAZ_FLAG_INUSE) == 0 || (h.flags & HAZ_FLAG_STARTED) == 0)
            continue;
        seen& s = sLog.types[h.type];
        if (s.first == 0)
            s.first = frame;
        s.last = frame;
        s.model = s.model && h.model != nullptr;
    }
    const int32_t health = zEntPlayerHealth();
    if (sLog.startHealth < 0)
        sLog.startHealth = health;
    for (int32_t h = health; sLog.lastHealth >= 0 && h < sLog.lastHealth; h++)
        sLog.losses.push_back(frame);
    sLog.lastHealth = health;
}

// The pictures: the explosion and the turret blast growing, the rurade-z-azod's blast, the
// slam dust rising, the splash rings up with the droplet's and bow wave's drips, and the
// health after the explosion at his feet.

} // namespace

TEST(zMainDemoBlasts, TheScriptLaunchesEachHazardAtItsFrameAndTheExplosionAtHisFeetCostsAUnit) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("blasts_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("blasts", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 300u) << "no player in DM02";
    // Each launch of the script, live from its frame (the pad counts from the run's start,
    // the watch sees the frame just played) and with its model.
    struct launch {
        int32_t type;
        uint32_t frame;
        const char* name;
    };
    const launch launches[] = {
        {1, 120, "explode"},      {42, 130, "turboom"},     {11, 140, "buckoboom"},
        {14, 160, "slamwave_v2"}, {15, 160, "slamwave_v3"}, {62, 180, "viswater"},
        {63, 180, "vischoc"},     {64, 180, "vislava"},     {68, 180, "vistoxic"},
        {58, 190, "splash"},      {59, 190, "splish"},      {57, 190, "bowwave"},
    };
    for (const launch& l : launches) {
        SCOPED_TRACE(l.name);
        auto found = sLog.types.find(l.type);
        ASSERT_NE(found, sLog.types.end());
        EXPECT_GE(found->second.first, l.frame);
        EXPECT_LE(found->second.first, l.frame + 2);
        EXPECT_TRUE(found->second.model);
    }
    EXPECT_EQ(sLog.types.size(), std::size(launches)) << "nothing else is launched";
    // The blasts live their lives: the turret blast 0.5 s, the second explosion (launched at
    // 250) the script's 0.4 s.
    EXPECT_LE(sLog.types[42].last, 130u + 32u);
    EXPECT_GE(sLog.types[1].last, 272u);
    EXPECT_LE(sLog.types[1].last, 276u);
    // One unit lost, to the explosion at his feet, and no other: the blasts ahead of him stay
    // out of his reach.
    ASSERT_GT(sLog.startHealth, 1);
    ASSERT_EQ(sLog.losses.size(), 1u)
        << testing::PrintToString(sLog.losses) << " of " << sLog.startHealth;
    EXPECT_GE(sLog.losses[0], 250u);
    EXPECT_LE(sLog.losses[0], 256u);
    EXPECT_EQ(sLog.lastHealth, sLog.startHealth - 1);

    row.expectGoldens(dir);
}
