// The out-of-bounds pit beyond DM01's south edge played through the program (data/demo/
// OOB.PAD): the player runs off the yard into the pit, whose floor is out of bounds with a
// 1-second delay; a second after he lands the rescue grabs him, the hand carries him off as
// the screen fades to black, the scene resets for the lost chance, and the hand sets him down
// at the check point as the screen fades in. Read frame by frame from the game state; the
// pictures of the hand holding him over the half-black screen and of him set down at the
// check point are kept as golden ones (tests/golden/oob_*.png, renewed on purpose by copying
// the run's frames of those numbers).
#include "core/entity/xEnt.h"
#include "core/surface/xSurface.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct oobLog {
    uint32_t landFrame = 0; // first frame on the out-of-bounds floor
    uint32_t grabFrame = 0; // first frame of the grab
    uint32_t dropFrame = 0; // first frame of the drop
    uint32_t endFrame = 0;  // first frame back in the in state after the drop
    float minFade = 1.0f;
    float rootShift = 0.0f; // the largest carry of the held model's root bone in the grab
    xVec3 endPos = {};
    xVec3 checkpoint = {};
    uint32_t endOwners = 0;
    float endFade = 0.0f;
};

bool sArmed = false;
oobLog sLog;

void watch(uint32_t frame) {
    using namespace oob_state::OOBState;
    if (!sArmed || frame < 800 || shared.current == nullptr)
        return;
    const zPlayerGlobals& p = globals.player;
    if (sLog.landFrame == 0 && p.floorSurface != nullptr && zSurfaceOutOfBounds(p.floorSurface))
        sLog.landFrame = frame;
    const int32_t state = shared.current->type;
    if (sLog.grabFrame == 0 && state == oob_state::OOBState::STATE_GRAB)
        sLog.grabFrame = frame;
    if (sLog.dropFrame == 0 && state == oob_state::OOBState::STATE_DROP)
        sLog.dropFrame = frame;
    if (state == oob_state::OOBState::STATE_GRAB && p.ent != nullptr && p.ent->model != nullptr &&
        p.ent->model->Mat != nullptr && p.ent->model->BoneCount > 0) {
        const xVec3& root = p.ent->model->Mat[1].pos;
        const float shift = std::sqrt(root.x * root.x + root.y * root.y + root.z * root.z);
        if (shift > sLog.rootShift)
            sLog.rootShift = shift;
    }
    if (shared.fade < sLog.minFade)
        sLog.minFade = shared.fade;
    if (sLog.dropFrame != 0 && sLog.endFrame == 0 && state == oob_state::OOBState::STATE_IN) {
        sLog.endFrame = frame;
        sLog.endPos = p.ent != nullptr ? p.ent->frame->transform.pos : xVec3{};
        sLog.checkpoint = p.checkpointPos;
        sLog.endOwners = p.controlOwner;
        sLog.endFade = shared.fade;
    }
}

} // namespace

TEST(zMainDemoOOB, TheHandLiftsThePlayerOutOfThePitAndSetsHimDownAtTheCheckPoint) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("oob_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("oob", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_NE(sLog.landFrame, 0u) << "never on the pit's floor";
    // The pit's delay of 1 s: the grab comes 60 frames after the landing.
    EXPECT_GE(sLog.grabFrame, sLog.landFrame + 59);
    EXPECT_LE(sLog.grabFrame, sLog.landFrame + 61);
    // The hand carries him off: his root bone moves out with it, units away.
    EXPECT_GT(sLog.rootShift, 1.0f);
    // The fade reaches black; the drop comes after the grab's 2 s fade and the lost chance.
    EXPECT_EQ(sLog.minFade, 0.0f);
    EXPECT_GT(sLog.dropFrame, sLog.grabFrame + 120);
    ASSERT_NE(sLog.endFrame, 0u) << "the drop never ended";
    // Set down at the check point, the control and the picture back.
    EXPECT_NEAR(sLog.endPos.x, sLog.checkpoint.x, 1e-3f);
    EXPECT_NEAR(sLog.endPos.z, sLog.checkpoint.z, 1e-3f);
    EXPECT_EQ(sLog.endOwners & ZCONTROL_OWNER_OOB, 0u);
    EXPECT_EQ(sLog.endFade, 1.0f);

    row.expectGoldens(dir);
}
