// The cruise bubble at DM01's start played through the program (data/demo/CRUISE.PAD): R
// launches it, the first character aims while the stick swings the camera round him, lets
// go and fires; the camera rides the bubble over the crates, R detonates it more than 10
// units from him, and the camera surveys the blast, then returns to him. Read frame by frame
// from the game state; the pictures of the aim, the ride and the survey are kept as golden
// ones (tests/golden/cruise_*.png); bash scripts/renew-golden.sh renews them on purpose.
#include "core/entity/xEnt.h"
#include "core/math/xVec3.h"
#include "game/player/zEntCruiseBubble.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct cruiseLog {
    int launched = -1;  // the first frame the ability was active
    int aiming = -1;    // the first frame of the player's aim
    int flying = -1;    // the first frame of the missile's flight
    int riding = -1;    // the first frame the camera sat in the missile
    int exploded = -1;  // the first frame of the blast
    int surveyed = -1;  // the first frame of the survey
    int restored = -1;  // the first frame of the camera's return
    int ended = -1;     // the first frame after the run
    int wandFrames = 0; // frames with the wand shown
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
        const xModelInstance* wand = globals.player.wandModel;
        if (wand != nullptr && (wand->Flags & 0x1) != 0)
            sLog.wandFrames++;
    } else if (sLog.launched >= 0 && sLog.ended < 0) {
        sLog.ended = f;
    }
}

constexpr int kAimFrame = 850, kRideFrame = 1000, kSurveyFrame = 1040, kEndFrame = 1150;

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoCruise, TheBubbleIsAimedFlownDetonatedAndSurveyed) {
    const std::string dir = scratchDir("cruise_png");
    sLog = {};
    drawFrom(kAimFrame - kDrawLead, kSurveyFrame);
    playDemoPad("CRUISE.PAD", kEndFrame,
                std::to_string(kAimFrame) + "," + std::to_string(kRideFrame) + "," +
                    std::to_string(kSurveyFrame),
                dir, watch, &sArmed);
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
    // The player stood where he launched throughout.
    EXPECT_LT(sLog.playerMoved, 0.05f);

    expectSameAsGoldenFile("cruise_aim.png", frameFile(dir, kAimFrame));
    expectSameAsGoldenFile("cruise_ride.png", frameFile(dir, kRideFrame));
    expectSameAsGoldenFile("cruise_survey.png", frameFile(dir, kSurveyFrame));
}
