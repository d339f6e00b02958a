// The cutscene effects in DM01 played through the program (data/demo/CINEFX.PAD): the player
// walks south from the start into two trigger boxes (packs/DM01/cinefx.txt), each of which
// plays a short cutscene of the figure whose effect table dresses it. While "cin_test"
// plays, its streak follows bone 7 of the figure (the right shin, which sweeps as the figure
// walks on the spot at (2.5, 0, -9)); while "marrowby_bottom" plays its first second, five
// bubbles a frame rise from the figure's root at (2.5, 0, -14). Both cutscenes' entries are
// in DM01's one table of contents. Read frame by frame from the game state; a picture of each
// is kept as a golden one (tests/golden/cinefx_*.png).
#include "core/cutscene/xCutscene.h"
#include "core/fx/xFX.h"
#include "core/str/xString.h"
#include "game/fx/zCineFX.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zWadCine.h"
#include "game/zCutsceneMgr.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRpPTank.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace qv27test;

namespace {

struct cinefxLog {
    uint32_t testFrames = 0;     // frames "cin_test" played
    uint32_t streakFrames = 0;   // of them, with the streak running at bone 7's place
    uint32_t streakAway = 0;     // its newest sample away from the shin
    uint32_t bottomFrames = 0;   // frames "marrowby_bottom" played
    uint32_t bubbleFrames = 0;   // of them, with its bubble entry active
    uint32_t bubbleMiscount = 0; // active frames that asked for fewer than five bubbles
    uint32_t nearRootMost = 0;   // most bubbles in the tank round the figure's root
    uint32_t nearRootBefore = 0; // bubbles there in any frame before its cutscene
    uint32_t otherCutscenes = 0; // frames of any other cutscene after the start
    uint32_t lastBubbles = 0;
    bool lastBubbleActive = false;
};

// The bubble tank's bubbles within half a unit across of the root of the figure standing at
// (2.5, 0, -14) and at most 2.5 units above it.
uint32_t bubblesNearRoot() {
    if (sBubblePTank == nullptr || sBubblePTank->ptank == nullptr)
        return 0;
    RpPTankLockStruct pos{};
    if (!RpPTankAtomicLock(sBubblePTank->ptank, &pos, rpPTANKDFLAGPOSITION, rpPTANKLOCKREAD) ||
        pos.data == nullptr)
        return 0;
    uint32_t n = 0;
    for (uint32_t k = 0; k < sBubblePTank->num_particles; k++) {
        const RwV3d* p = reinterpret_cast<const RwV3d*>(pos.data + size_t(k) * pos.stride);
        const float dx = p->x - 2.5f, dz = p->z + 14.0f;
        if (dx * dx + dz * dz < 0.25f && p->y > -0.5f && p->y < 2.5f)
            n++;
    }
    RpPTankAtomicUnlock(sBubblePTank->ptank);
    return n;
}

bool sArmed = false;
cinefxLog sLog;

uint32_t playingID() {
    const zCutsceneMgr* mgr = globals.cmgr;
    if (mgr == nullptr || mgr->csn == nullptr || mgr->csn->ready == 0 ||
        mgr->csn->toc.info == nullptr)
        return 0;
    return mgr->csn->toc.info->assetID;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const uint32_t id = playingID();
    const uint32_t bubbles = zParPTankBubblesSpawned();
    const NCINEntry& bub = CineFXSceneBB02::g_cinfx_BB02_manager[0];
    const bool bubbleActive = (bub.flags & NCIN_FLAG_ACTIVE) != 0;
    if (id == xStrHash("cin_test")) {
        sLog.testFrames++;
        const NCINEntry& streak = CineFXTableTest::g_TR02_cin_test[1];
        if ((streak.flags & NCIN_FLAG_ACTIVE) && streak.held.streak < XFXSTREAK_MAX &&
            (sStreakList[streak.held.streak].flags & 0x1)) {
            const xFXStreak& s = sStreakList[streak.held.streak];
            const xFXStreakElem& e = s.sample[s.current];
            // Bone 7 of the figure standing at (2.5, 0, -9), its right thigh's joint: 0.12 to
            // its right (-x) at the hip, 0.9 up, bobbing with the walk.
            const float dx = e.a.x - 2.5f, dz = e.a.z + 9.0f;
            if (e.active && std::fabs(dx + 0.12f) < 0.05f && std::fabs(dz) < 0.05f &&
                e.a.y > 0.8f && e.a.y < 1.0f)
                sLog.streakFrames++;
            else
                sLog.streakAway++;
        }
    } else if (id == xStrHash("marrowby_bottom")) {
        sLog.bottomFrames++;
        // A frame's bubbles are asked for in its render pass, after its update set the entry
        // active or not; what was asked since the last frame is this frame's (other bubbles
        // of the scene are asked for beside them).
        if (bubbleActive && sLog.lastBubbleActive) {
            sLog.bubbleFrames++;
            if (bubbles - sLog.lastBubbles < 5)
                sLog.bubbleMiscount++;
        }
        sLog.nearRootMost = std::max(sLog.nearRootMost, bubblesNearRoot());
    } else {
        if (id != 0 && frame > 800)
            sLog.otherCutscenes++;
        if (demoPlayerInDM01() != nullptr && sLog.bottomFrames == 0)
            sLog.nearRootBefore = std::max(sLog.nearRootBefore, bubblesNearRoot());
    }
    sLog.lastBubbles = bubbles;
    sLog.lastBubbleActive = bubbleActive && id == xStrHash("marrowby_bottom");
}

} // namespace

TEST(zMainDemoCineFX, EachTriggeredCutsceneRunsItsEffectTable) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("cinefx_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("cinefx", row));
    sLog = {};
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);

    // "cin_test": two seconds of 60 video frames, the streak from bone 7 running from its
    // frame 1 (1/30 s) on.
    EXPECT_GE(sLog.testFrames, 118u);
    EXPECT_GE(sLog.streakFrames, 110u);
    EXPECT_EQ(sLog.streakAway, 0u);
    // "marrowby_bottom": a second and a half; five bubbles a frame from the root through
    // its first second (frames 0 to 30 of 1/30 s).
    EXPECT_GE(sLog.bottomFrames, 88u);
    EXPECT_GE(sLog.bubbleFrames, 58u);
    EXPECT_LE(sLog.bubbleFrames, 61u);
    EXPECT_EQ(sLog.bubbleMiscount, 0u);
    // They rise round the root: none there before, a second's worth (300, less those that
    // rose away or popped) there while it plays.
    EXPECT_EQ(sLog.nearRootBefore, 0u);
    EXPECT_GE(sLog.nearRootMost, 100u);
    EXPECT_EQ(sLog.otherCutscenes, 0u);

    row.expectGoldens(dir);
}
