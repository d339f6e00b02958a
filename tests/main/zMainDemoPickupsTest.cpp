// The pickups of DM01's west half played through the program (data/demo/PICKUPS.PAD): the
// first character runs west over the plate, which drops a shiny, through the five shinies
// (1 + 5 + 10 + 25 + 100 points), the chest and the token. Read frame by frame from the game
// state; the pictures of the shinies in flight and of the token rising with the crate shown
// are kept as golden ones (tests/golden/pickups_*.png, renewed on purpose by copying the
// run's frames of those numbers).
#include "core/entity/xEnt.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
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

struct pickupsLog {
    bool seen = false;
    uint32_t points = 0;
    uint32_t crateShownFrame = 0;
    uint32_t dropFrame = 0;
    uint32_t tokenFrame = 0;
    int32_t tokens = 0;
    uint32_t tokenState = 0;
};

bool sArmed = false;
pickupsLog sLog;

const zEntPickup* pickup(const char* name) {
    return reinterpret_cast<const zEntPickup*>(demoEntity(name, &zEntPickupKind));
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 300)
        return;
    const zEntPickup* dropped = pickup("PICKUPS DROPPED SHINY");
    const zEntPickup* token = pickup("PICKUPS TOKEN");
    const xEnt* crate = demoEntity("PICKUPS CRATE", &zEntSimpleObjKind);
    if (dropped == nullptr || token == nullptr || crate == nullptr)
        return;
    sLog.seen = true;
    sLog.points = globals.player.shinyPoints;
    sLog.tokens = globals.player.virarovCount;
    if (sLog.crateShownFrame == 0 && xEntIsVisible(crate))
        sLog.crateShownFrame = frame;
    if (sLog.dropFrame == 0 && (dropped->state & ZPICKUP_STATE_MASK) == ZPICKUP_DROPPING)
        sLog.dropFrame = frame;
    if (sLog.tokenFrame == 0 && (token->state & ZPICKUP_STATE_MASK) == ZPICKUP_COLLECTING)
        sLog.tokenFrame = frame;
    sLog.tokenState = token->state & ZPICKUP_STATE_MASK;
}

// The row "pickups" played past its 1,082 frames (its own end frame): it plays on to see
// the token stay taken for 300 frames.
constexpr int kEndFrame = 1400;

} // namespace

TEST(zMainDemoPickups, TheShiniesGiveTheirPointsThePlateDropsOneAndTheTokenRuns) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("pickups_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("pickups", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, kEndFrame, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no pickups in DM01";
    EXPECT_EQ(sLog.points, 141u);
    // The plate dropped its shiny on the way, before the fifth shiny's count showed the
    // crate, and the crate stood before the token was reached.
    EXPECT_GT(sLog.dropFrame, 900u);
    EXPECT_GT(sLog.crateShownFrame, sLog.dropFrame);
    EXPECT_GT(sLog.tokenFrame, sLog.crateShownFrame);
    // The token counted once and hid when its presentation ended, five seconds later.
    EXPECT_EQ(sLog.tokens, 1);
    EXPECT_LT(sLog.tokenFrame + 300u, uint32_t(kEndFrame));
    EXPECT_EQ(sLog.tokenState, ZPICKUP_COLLECTED);

    row.expectGoldens(dir);
}
