// The waterfall over DM01's far wall played through the program (data/demo/WATERFALL.PAD):
// its three generators pour sheets, mist and splashes until the player steps into the trigger
// before the fall, which switches them Off; the particles already out live their lives and
// are gone; stepping out switches them On again. Read frame by frame from the game state;
// the fall and the empty wall are kept as golden pictures (tests/golden/waterfall_*.png,
// renewed on purpose by copying the run's frames of those numbers).
#include "core/particle/xParticleBatch.h"
#include "core/str/xString.h"
#include "game/fx/zParticleGenerator.h"
#include "game/fx/zParticleSystemWaterfall.h"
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

const char* const kNames[3] = {"WATERFALL SHEETS", "WATERFALL MIST", "WATERFALL SPLASH"};

struct waterfallLog {
    bool seen = false;
    uint32_t offFrame[3] = {}; // each generator first seen off
    uint32_t onAgainFrame[3] = {};
    uint32_t emptyFrame = 0;        // every system's particles gone after the Off
    uint32_t liveBeforeOff[3] = {}; // the most particles a system had before the Off
    uint32_t liveAfterOn[3] = {};
    uint32_t offWhileLive = 0; // frames off with particles still out
};

bool sArmed = false;
waterfallLog sLog;

zParticleGeneratorWaterfallBase* generator(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    return b != nullptr && b->kind == &zParticleGeneratorKind
               ? static_cast<zParticleGeneratorWaterfallBase*>(static_cast<zParticleGenerator*>(b))
               : nullptr;
}

void watch(uint32_t frame) {
    if (!sArmed || demoPlayerInDM01() == nullptr)
        return;
    zParticleGeneratorWaterfallBase* g[3];
    for (int i = 0; i < 3; i++)
        if ((g[i] = generator(kNames[i])) == nullptr)
            return;
    sLog.seen = true;
    uint32_t total = 0;
    for (int i = 0; i < 3; i++) {
        const bool on = (g[i]->flags & ZPARTICLE_GENERATOR_ON) != 0;
        const uint32_t n = static_cast<uint32_t>(xParticleBatchParticleCount(g[i]->batch_system));
        total += n;
        if (!on && sLog.offFrame[i] == 0)
            sLog.offFrame[i] = frame;
        if (on && sLog.offFrame[i] != 0 && sLog.onAgainFrame[i] == 0)
            sLog.onAgainFrame[i] = frame;
        if (sLog.offFrame[i] == 0 && n > sLog.liveBeforeOff[i])
            sLog.liveBeforeOff[i] = n;
        if (sLog.onAgainFrame[i] != 0 && n > sLog.liveAfterOn[i])
            sLog.liveAfterOn[i] = n;
    }
    if (sLog.offFrame[0] != 0 && sLog.onAgainFrame[0] == 0) {
        if (total == 0 && sLog.emptyFrame == 0)
            sLog.emptyFrame = frame;
        if (total != 0)
            sLog.offWhileLive++;
    }
}

} // namespace

TEST(zMainDemoWaterfall, TheTriggerSwitchesTheFallOffAndOnAgain) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("waterfall_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("waterfall", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no waterfall in DM01";
    for (int i = 0; i < 3; i++) {
        EXPECT_GT(sLog.liveBeforeOff[i], 5u) << kNames[i];
        ASSERT_NE(sLog.offFrame[i], 0u) << kNames[i];
        EXPECT_EQ(sLog.offFrame[i], sLog.offFrame[0]) << "one trigger, one frame";
        EXPECT_EQ(sLog.onAgainFrame[i], sLog.onAgainFrame[0]);
        EXPECT_GT(sLog.liveAfterOn[i], 0u) << kNames[i];
    }
    // Particles out live their lives: the longest, mist, 2.5 s at most.
    ASSERT_NE(sLog.emptyFrame, 0u);
    EXPECT_GT(sLog.offWhileLive, 10u);
    EXPECT_LE(sLog.emptyFrame, sLog.offFrame[0] + 151);
    EXPECT_GT(static_cast<int>(sLog.onAgainFrame[0]), row.frameOf("waterfall_off"));
    EXPECT_LT(static_cast<int>(sLog.offFrame[0]), row.frameOf("waterfall_off"));

    row.expectGoldens(dir);
}
