// The crate's shrapnel played through the program (data/demo/PROPS.PAD): the bubble spin at
// 1150 cracks the breakable crate, whose break bursts into "PROPS CRATE SHRAPNEL"
// (packs/DM01/shrapnel.txt): four pieces fly, spin and bounce on the floor, a thud, the crate
// boom, a shockwave, an arc between the first two pieces and a puff from the fountain's
// emitter. Read frame by frame from the fragment pool; the run, played on until every piece is
// gone, is the demo table's row "shrapnel", whose pictures of frames 1160 and 1180 are golden
// ones (tests/golden/props_shrapnel_*.png, renewed on purpose with QV27_RENEW_GOLDEN=1
// running this test alone).
#include "core/model/xModel.h"
#include "game/fx/zShrapnel.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct shrapnelLog {
    uint32_t burstFrame = 0;
    int mostPieces = 0;
    int mostBounces = 0;
    bool arc = false, puff = false, sound = false;
    float highest = -1e9f, lowest = 1e9f;
    float fadeSeen = 1.0f;
    uint32_t emptyFrame = 0;
};

bool sArmed = false;
shrapnelLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 1100)
        return;
    int pieces = 0;
    for (zFrag* f = zShrapnel_Projectiles(); f != nullptr; f = f->next) {
        if (f->proj.model == nullptr || f->proj.model->Mat == nullptr)
            continue;
        pieces++;
        const float y = f->proj.model->Mat->pos.y;
        if (y > sLog.highest)
            sLog.highest = y;
        if (y < sLog.lowest)
            sLog.lowest = y;
        if (f->proj.bounces > sLog.mostBounces)
            sLog.mostBounces = f->proj.bounces;
        if (f->life < sLog.fadeSeen)
            sLog.fadeSeen = f->life;
    }
    if (pieces > 0 && sLog.burstFrame == 0)
        sLog.burstFrame = frame;
    if (pieces > sLog.mostPieces)
        sLog.mostPieces = pieces;
    sLog.arc = sLog.arc || zShrapnel_Running(ZFRAG_LIGHTNING) != nullptr;
    sLog.puff = sLog.puff || zShrapnel_Running(ZFRAG_PARTICLE) != nullptr;
    sLog.sound = sLog.sound || zShrapnel_Running(ZFRAG_SOUND) != nullptr;
    if (sLog.burstFrame != 0 && sLog.emptyFrame == 0 && zShrapnel_NumActive() == 0)
        sLog.emptyFrame = frame;
}

} // namespace

TEST(zMainDemoShrapnel, TheCratesBreakBurstsIntoPiecesThatBounceAndFade) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("shrapnel_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("shrapnel", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    // The spin at 1150 cracks the crate about nine frames later: the burst.
    EXPECT_GT(sLog.burstFrame, 1150u);
    EXPECT_LE(sLog.burstFrame, 1160u);
    EXPECT_EQ(sLog.mostPieces, 4);
    EXPECT_TRUE(sLog.arc);
    EXPECT_TRUE(sLog.puff);
    EXPECT_TRUE(sLog.sound);
    // Up from the crate (0.5 high) and down to the floor, bouncing on it.
    EXPECT_GT(sLog.highest, 1.2f);
    EXPECT_LT(sLog.lowest, 0.4f);
    EXPECT_GE(sLog.mostBounces, 1);
    // Their last second fades; 2.5 s after the burst every fragment is gone.
    EXPECT_LT(sLog.fadeSeen, 0.1f);
    EXPECT_GT(sLog.emptyFrame, sLog.burstFrame + 140u);
    EXPECT_LT(sLog.emptyFrame, sLog.burstFrame + 160u);

    row.expectGoldens(dir);
}
