// The cruise bubble at DM01's start played through the program (data/demo/CRUISE.PAD): R
// launches it, the first character aims while the stick swings the camera round him, lets
// go and fires; the bubble passes a gate that shows a target beyond the far wall, the camera
// rides the bubble over the crates with the overlay marking the target, R detonates it more
// than 10 units from him, and the camera surveys the blast and its rings, then returns to him. Read
// frame by frame from the game state; the pictures of the aim, the ride and the survey are kept as
// golden ones, with the blast's rings (tests/golden/cruise_*.png); bash scripts/renew-golden.sh
// renews them on purpose.
#include "core/base/xBaseKind.h"
#include "core/entity/xEnt.h"
#include "core/str/xString.h"
#include "game/scene/zScene.h"
#include "core/math/xVec3.h"
#include "game/player/zEntCruiseBubble.h"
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

struct cruiseLog {
    int launched = -1;    // the first frame the ability was active
    int aiming = -1;      // the first frame of the player's aim
    int flying = -1;      // the first frame of the missile's flight
    int seizing = -1;     // the first frame the camera flew onto the missile
    int riding = -1;      // the first frame the camera sat in the missile
    int exploded = -1;    // the first frame of the blast
    int surveyed = -1;    // the first frame of the survey
    int restored = -1;    // the first frame of the camera's return
    int ended = -1;       // the first frame after the run
    int wandFrames = 0;   // frames with the wand shown
    int targetShown = -1; // the first frame the target beyond the wall was visible
    int marked = -1;      // the first frame the overlay held a target marker
    int timerFrames = 0;  // frames whose timer runs (the fly state with the overlay on)
    float blastDist = 0.0f;
    float playerMoved = 0.0f; // the farthest the player stood from his marker during the run
    xVec3 start = {};
};

bool sArmed = false;
cruiseLog sLog;

int32_t threadState(int32_t thread) {
    using namespace cruise_bubble;
    const CruiseBubble::state_type* s = CruiseBubble::shared.threads[thread];
    return s != nullptr ? s->type : -1;
}

void watch(uint32_t frame) {
    if (!sArmed || frame < 450)
        return;
    const xEnt* player = demoPlayerInDM01();
    if (player == nullptr)
        return;
    using namespace cruise_bubble;
    const int f = int(frame);
    const xVec3 pos = player->frame->transform.pos;
    if (sLog.targetShown < 0) {
        const xBase* t = zSceneFindObject(xStrHash("CRUISE TARGET"));
        if (t != nullptr && t->kind != nullptr && (t->kind->flags & XKIND_ENTITY) != 0 &&
            xEntIsVisible(reinterpret_cast<const xEnt*>(t)))
            sLog.targetShown = f;
    }
    if (active()) {
        if (sLog.launched < 0) {
            sLog.launched = f;
            sLog.start = pos;
        }
        const xVec3 d = pos - sLog.start;
        if (d.length() > sLog.playerMoved)
            sLog.playerMoved = d.length();
        if (sLog.aiming < 0 && threadState(THREAD_PLAYER) == STATE_PLAYER_AIM)
            sLog.aiming = f;
        if (sLog.flying < 0 && threadState(THREAD_MISSLE) == STATE_MISSLE_FLY)
            sLog.flying = f;
        if (sLog.seizing < 0 && threadState(THREAD_CAMERA) == STATE_CAMERA_SEIZE)
            sLog.seizing = f;
        if (sLog.riding < 0 && threadState(THREAD_CAMERA) == STATE_CAMERA_ATTACH)
            sLog.riding = f;
        if (sLog.exploded < 0 && threadState(THREAD_MISSLE) == STATE_MISSLE_EXPLODE) {
            sLog.exploded = f;
            sLog.blastDist = (CruiseBubble::shared.hit_loc - pos).length();
        }
        if (sLog.surveyed < 0 && threadState(THREAD_CAMERA) == STATE_CAMERA_SURVEY)
            sLog.surveyed = f;
        if (sLog.restored < 0 && threadState(THREAD_CAMERA) == STATE_CAMERA_RESTORE)
            sLog.restored = f;
        if (sLog.marked < 0 && hud.mark_count > 1)
            sLog.marked = f;
        if (hud.mark_count > 0 && flying() > 0.0f)
            sLog.timerFrames++;
        const xModelInstance* wand = globals.player.wandModel;
        if (wand != nullptr && (wand->Flags & 0x1) != 0)
            sLog.wandFrames++;
    } else if (sLog.launched >= 0 && sLog.ended < 0) {
        sLog.ended = f;
    }
}

} // namespace

TEST(zMainDemoCruise, TheBubbleIsAimedFlownDetonatedAndSurveyed) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("cruise_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("cruise", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    // The pad line of frame 780 is read in the frame after it: R in his idle launches then;
    // he is still, so halt aims on its second update.
    ASSERT_EQ(sLog.launched, 781) << "R never launched the cruise bubble";
    EXPECT_EQ(sLog.aiming, 782);
    // R let go at 870: the throw, the wand shown 1/15 s into it, then the bubble flies 0.3 s
    // after the throw began, and the camera rides it 0.25 + 1.5 s after that.
    ASSERT_GT(sLog.flying, 870);
    EXPECT_LE(sLog.flying, 870 + 20);
    EXPECT_GT(sLog.wandFrames, 20);
    EXPECT_NEAR(sLog.riding, sLog.flying + 105, 2);
    // R at 1010 detonates it more than 10 units away: surveyed for camera.survey.duration
    // (1.5 s from the bubble's tweaks), then 0.25 s of the camera's return end the run.
    EXPECT_EQ(sLog.exploded, 1011);
    EXPECT_GT(sLog.blastDist, 10.0f);
    EXPECT_EQ(sLog.surveyed, 1011);
    EXPECT_NEAR(sLog.restored, 1011 + 90, 1);
    EXPECT_NEAR(sLog.ended, sLog.restored + 15, 1);
    // The gate on the way shows the target beyond the far wall while the camera seizes the
    // bubble; riding, the overlay marks it. The overlay and its timer run from the seize
    // until the blast.
    EXPECT_GT(sLog.targetShown, sLog.flying);
    EXPECT_LT(sLog.targetShown, sLog.riding);
    EXPECT_GE(sLog.marked, sLog.riding);
    EXPECT_LT(sLog.marked, row.frameOf("cruise_ride"));
    EXPECT_NEAR(sLog.timerFrames, sLog.exploded - sLog.seizing, 2);
    // The player stood where he launched throughout.
    EXPECT_LT(sLog.playerMoved, 0.05f);

    row.expectGoldens(dir);
}
