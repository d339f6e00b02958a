// The enemies' yard played with data/demo/DEFEAT.PAD (DEFEAT.INI boots NM01): the first
// character walks west from the start to the slammer standing idle there (packs/NM01/
// defeat.txt) and spins beside it. His bubble spin finds it in the enemies' grid: the robot
// takes the blow and flies back away from him, one of its two hit points gone; it stands
// idle where it came down (no arena, no fight), he walks up to it and spins again: it flies
// back, bounces along the floor and is gone at its home; its reward pickups spring out and
// fly to him, the points total counts up by the slammer's 50, and its "Death" shows the crate
// beside its spot. He steps back into the trigger that
// sends the robot "Respawn" and the crate "Invisible": the robot grows back where it stood,
// whole, idle and collidable, the crate gone. While it stands near the camera the robot has
// its pooled shadows. The flight, the robot gone with the points counting, and the robot
// grown back are kept as golden pictures (tests/golden/defeat_flight.png, defeat_gone.png,
// defeat_regrown.png), renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/goals/zNMEGoalDefeat.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEStandard.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct defeatLog {
    int frames = 0;
    int wounds = 0;          // entries into the wound goal
    int firstHitPoints = -1; // left after the first, once it stood idle again
    bool wasWounded = false; // in the wound goal the frame before
    int hitFrame = -1;       // the first frame in the wound goal of the last blow
    float homeX = 0, homeZ = 0;
    float farthest = 0.0f; // the flight's farthest from home, flat
    float awayDot = 0.0f;  // that point's direction against the player's, at the hit
    float playerX = 0, playerZ = 0;
    int bounced = 0; // frames of the flight rising after it came down
    float lowestVelY = 0.0f;
    int goneFrame = -1; // first frame hidden after the hit
    int crateShownFrame = -1;
    int pickupsShown = 0; // most reward pickups shown at once
    uint32_t pointsAtHit = 0, pointsMost = 0;
    int regrownFrame = -1; // first frame shown again after it was gone
    int shadowFrames = 0;  // frames alive with a pooled shadow
    int aliveFrames = 0;
    int endHitPoints = -1;
    int endGoal = 0;
    bool endShown = false, endCrateShown = true;
    uint8_t endChkBy = 0;
};

bool sArmed = false;
defeatLog sLog;

zNMEStandard* robot() {
    xBase* b = zSceneFindObject(xStrHash("NM01 ROBOT DEFEAT"));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<zNMEStandard*>(zNMECommonFromEnt(xEntFromBase(b)));
}

int shownPickups() {
    const zRewardsMgr* mgr = globals.player.rewardsMgr;
    if (mgr == nullptr)
        return 0;
    int n = 0;
    for (const auto& colour : mgr->pickups)
        for (xBase* b : colour)
            if (b != nullptr && xBaseIsEntity(b) && xEntIsVisible(xEntFromBase(b)))
                n++;
    return n;
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMEStandard* r = robot();
    const xEnt* crate = demoEntity("NM01 DEFEAT CRATE", nullptr);
    if (r == nullptr || r->psyche == nullptr || crate == nullptr || r->ent.model == nullptr)
        return;
    sLog.frames++;
    const xVec3 pos = r->ent.model->Mat->pos;
    const bool shown = xEntIsVisible(&r->ent);
    const int32_t goal = r->psyche->GIDOfActive();
    if (std::getenv("QV27_DEFEAT_TRACE") != nullptr && frame % 5 == 0)
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f r %.2f robot %.2f %.2f %.2f r %.2f c %.2f "
                     "goal %08x %s points %u\n",
                     frame, player->model->Mat->pos.x, player->model->Mat->pos.y,
                     player->model->Mat->pos.z, player->bound.sph.r, pos.x, pos.y, pos.z,
                     r->ent.bound.sph.r, r->ent.bound.sph.center.y, static_cast<unsigned>(goal),
                     shown ? "shown" : "hidden", globals.player.shinyPoints);
    if (std::getenv("QV27_DEFEAT_TRACE") != nullptr && frame % 5 == 0 &&
        globals.player.rewardsMgr != nullptr)
        for (const auto& colour : globals.player.rewardsMgr->pickups)
            for (xBase* b : colour)
                if (b != nullptr && xBaseIsEntity(b) && xEntIsVisible(xEntFromBase(b)))
                    std::fprintf(
                        stderr, "  pickup %.2f %.2f %.2f model %d\n",
                        xEntFromBase(b)->bound.sph.center.x, xEntFromBase(b)->bound.sph.center.y,
                        xEntFromBase(b)->bound.sph.center.z, xEntFromBase(b)->model != nullptr);

    if (goal == NME_GOAL_WOUND && !sLog.wasWounded) {
        // A blow: the flight's record starts afresh, the last blow's is kept.
        sLog.wounds++;
        sLog.farthest = 0.0f;
        sLog.bounced = 0;
        sLog.lowestVelY = 0.0f;
        sLog.hitFrame = int(frame);
        sLog.homeX = pos.x;
        sLog.homeZ = pos.z;
        sLog.playerX = player->model->Mat->pos.x;
        sLog.playerZ = player->model->Mat->pos.z;
        sLog.pointsAtHit = globals.player.shinyPoints;
    }
    if (goal == NME_GOAL_WOUND) {
        const float dx = pos.x - sLog.homeX, dz = pos.z - sLog.homeZ;
        const float d = std::hypot(dx, dz);
        if (d > sLog.farthest) {
            sLog.farthest = d;
            const float px = sLog.homeX - sLog.playerX, pz = sLog.homeZ - sLog.playerZ;
            const float pl = std::hypot(px, pz);
            sLog.awayDot = pl > 0.0f ? (dx * px + dz * pz) / (d * pl) : 0.0f;
        }
        if (auto* w = dynamic_cast<zNMEGoalWound*>(r->psyche->FindGoal(NME_GOAL_WOUND))) {
            if (w->vel.y > 0.0f && sLog.lowestVelY < 0.0f)
                sLog.bounced++;
            sLog.lowestVelY = std::fmin(sLog.lowestVelY, w->vel.y);
        }
    }
    if (sLog.wasWounded && goal == NME_GOAL_IDLE && sLog.wounds == 1)
        sLog.firstHitPoints = r->hitPoints;
    sLog.wasWounded = goal == NME_GOAL_WOUND;
    if (sLog.hitFrame >= 0 && !shown && sLog.goneFrame < 0)
        sLog.goneFrame = int(frame);
    if (sLog.goneFrame >= 0 && xEntIsVisible(crate) && sLog.crateShownFrame < 0)
        sLog.crateShownFrame = int(frame);
    if (sLog.hitFrame >= 0) {
        sLog.pickupsShown = std::max(sLog.pickupsShown, shownPickups());
        sLog.pointsMost = std::max(sLog.pointsMost, globals.player.shinyPoints);
    }
    if (sLog.goneFrame >= 0 && shown && sLog.regrownFrame < 0)
        sLog.regrownFrame = int(frame);
    if (shown && r->IsAlive() != 0 && sLog.hitFrame < 0) {
        sLog.aliveFrames++;
        sLog.shadowFrames += r->ent.simpShadow != nullptr && r->ent.shadow != nullptr;
    }
    sLog.endHitPoints = r->hitPoints;
    sLog.endGoal = goal;
    sLog.endShown = shown;
    sLog.endCrateShown = xEntIsVisible(crate);
    sLog.endChkBy = r->ent.collCheckMask;
}

} // namespace

TEST(zMainDemoDefeat, TheSpunRobotFliesDiesWithItsRewardAndGrowsBack) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("defeat_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("defeat", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = row.args(dir);
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 100) << "NM01 never played";
    // Standing near the camera, the robot took its pooled shadows.
    ASSERT_GT(sLog.aliveFrames, 0);
    EXPECT_GT(sLog.shadowFrames, sLog.aliveFrames / 2);

    // The first spin took one of the slammer's two hit points: it stood idle again.
    ASSERT_GE(sLog.hitFrame, 0) << "the spin never reached the robot";
    EXPECT_EQ(sLog.firstHitPoints, 1);
    // The second reached it too: a flight away from the player, coming down and bouncing up.
    ASSERT_EQ(sLog.wounds, 2);
    EXPECT_GT(sLog.farthest, 1.0f);
    EXPECT_GT(sLog.awayDot, 0.7f) << "it flew back, away from him";
    EXPECT_GT(sLog.bounced, 0) << "it never bounced";

    // Gone when the flight (0.7 s at most) ended; its death showed the crate and the reward.
    ASSERT_GT(sLog.goneFrame, sLog.hitFrame) << "the robot never vanished";
    EXPECT_LE(sLog.goneFrame - sLog.hitFrame, 45);
    EXPECT_GE(sLog.crateShownFrame, sLog.goneFrame);
    EXPECT_LE(sLog.crateShownFrame - sLog.goneFrame, 1);
    EXPECT_GT(sLog.pickupsShown, 0) << "no reward pickups sprang out";
    // A slammer of the first variant pays 50 points.
    EXPECT_GE(sLog.pointsMost, sLog.pointsAtHit + 50) << "the points never counted up";

    // The respawn: grown back where it stood, whole, idle, collidable again; the crate hidden.
    ASSERT_GT(sLog.regrownFrame, sLog.goneFrame) << "the robot never grew back";
    EXPECT_LT(sLog.regrownFrame, row.frameOf("defeat_regrown"));
    EXPECT_TRUE(sLog.endShown);
    EXPECT_EQ(sLog.endHitPoints, 2);
    EXPECT_EQ(sLog.endGoal, NMEGoalID('N', 0));
    EXPECT_EQ(sLog.endChkBy, 0x18);
    EXPECT_FALSE(sLog.endCrateShown);

    row.expectGoldens(dir);
}
