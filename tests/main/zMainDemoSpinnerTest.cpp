// The spinner's arena played with data/demo/SPINNER.PAD (SPINNER.INI boots SP01, the first
// character with his bubble spin, bash and bowl): he steps into the spinner's arena; it
// notices him, grows aware, and its battle winds up and spins at him. Its spinning head
// knocks him back and costs him health, bats the bowling ball he rolls at it aside and breaks
// the crate inside the arena. He steps out: it spins home and winds down. He comes back and,
// between its spins, his bubble spins beat it: it takes the blows, is defeated and gone, its
// reward pickups spring out and the points count up. The spin, the batted ball and the
// defeat are kept as golden pictures, the run, its frames and the pictures read from the demo
// table's row "spinner" (renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone).
#include "core/entity/xEnt.h"
#include "core/entity/xEntBoulder.h"
#include "game/enemy/goals/zNMEGoalCommon.h"
#include "game/enemy/zNMESpinner.h"
#include "game/enemy/zNMEStandard.h"
#include "game/entity/zDestructible.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct spinnerLog {
    int frames = 0;
    int noticeFrame = -1, awareFrame = -1, battleFrame = -1;
    int prepFrame = -1, spinFrame = -1; // first wind-up and spin frames in the battle
    int healthStart = -1, healthLeast = 99;
    int hurtFrame = -1;      // first frame with less health than at the start
    float knockSpeed = 0.0f; // fastest flat speed of the player while hurt
    int ballKickFrame = -1;  // the ball's flat course turned by the spin
    float ballTurn = 0.0f;   // the largest turn of its course in a frame (cosine)
    int crateBrokenFrame = -1;
    int homeFrame = -1;     // the battle left for the aware goal after he stepped out
    float homeDist = 99.0f; // how far from home then
    int woundFrames = 0;    // frames of the spinner taking a blow
    int leastHitPoints = 99;
    int defeatFrame = -1; // hit points gone
    int goneFrame = -1;   // hidden after the defeat
    int pickupsShown = 0;
    uint32_t pointsStart = 0, pointsMost = 0;
    xVec3 lastBallVel = {};
    xVec3 lastPlayer = {};
    bool lastBallLive = false;
    int lastGoal = 0;
};

bool sArmed = false;
spinnerLog sLog;

zNMESpinner* spinner() {
    xBase* b = zSceneFindObject(xStrHash("SP01 SPINNER"));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<zNMESpinner*>(zNMECommonFromEnt(xEntFromBase(b)));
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

const char* animName(zNMECommon* r) {
    const xAnimSingle* s = r->AnimCurSingle();
    return s != nullptr && s->State != nullptr && s->State->Name != nullptr ? s->State->Name : "-";
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('S', 'P', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMESpinner* r = spinner();
    const xEnt* crate = demoEntity("SP01 CRATE", nullptr);
    if (r == nullptr || r->psyche == nullptr || crate == nullptr || r->ent.model == nullptr ||
        r->ent.model->Mat == nullptr)
        return;
    if (sLog.frames++ == 0) {
        sLog.healthStart = int(zEntPlayerHealth());
        sLog.pointsStart = globals.player.shinyPoints;
    }
    const xVec3 pos = r->ent.model->Mat->pos;
    const xVec3 pp = player->model->Mat->pos;
    const bool shown = xEntIsVisible(&r->ent);
    const int32_t goal = r->psyche->GIDOfActive();
    const std::string anim = animName(r);
    const int health = int(zEntPlayerHealth());
    const xEntBoulder* ball = zEntPlayerGetBBowl();
    const bool ballLive = ball != nullptr && (ball->ent.flags & 0x85) == 1 &&
                          ball->ent.model != nullptr && ball->ent.model->Mat != nullptr;
    const zDestructible* d = zDestructibleGetFromEntity(const_cast<xEnt*>(crate));
    if (std::getenv("QV27_SPINNER_TRACE") != nullptr &&
        (frame % 5 == 0 || std::getenv("QV27_SPINNER_TRACE")[0] == 'a'))
        std::fprintf(
            stderr,
            "frame %u player %.2f %.2f %.2f health %d spinner %.2f %.2f %.2f goal "
            "%08x %s hp %d %s crate %s state %d ball %s %.2f %.2f v %.2f %.2f "
            "points %u pstate %s\n",
            frame, pp.x, pp.y, pp.z, health, pos.x, pos.y, pos.z, static_cast<unsigned>(goal),
            anim.c_str(), r->hitPoints, shown ? "shown" : "hidden",
            xEntIsVisible(crate) ? "shown" : "hidden", d != nullptr ? int(d->state) : -1,
            ballLive ? "live" : "-", ballLive ? ball->ent.model->Mat->pos.x : 0.0f,
            ballLive ? ball->ent.model->Mat->pos.z : 0.0f, ballLive ? ball->vel.x : 0.0f,
            ballLive ? ball->vel.z : 0.0f, globals.player.shinyPoints, demoStateName(player));

    if (goal == NME_GOAL_NOTICE && sLog.noticeFrame < 0)
        sLog.noticeFrame = int(frame);
    if (goal == NME_GOAL_SPINAWARE && sLog.awareFrame < 0)
        sLog.awareFrame = int(frame);
    if (goal == NME_GOAL_SPINBATTLE) {
        if (sLog.battleFrame < 0)
            sLog.battleFrame = int(frame);
        if (anim == "Attack_Prep" && sLog.prepFrame < 0)
            sLog.prepFrame = int(frame);
        if (anim == "Attack_Loop" && sLog.spinFrame < 0)
            sLog.spinFrame = int(frame);
    }
    // The battle left for the aware goal once he stepped out after its spin had hurt him:
    // where it wound down.
    if (sLog.lastGoal == NME_GOAL_SPINBATTLE && goal == NME_GOAL_SPINAWARE && sLog.hurtFrame >= 0 &&
        sLog.homeFrame < 0) {
        sLog.homeFrame = int(frame);
        const xVec3 home = {0.0f, 0.0f, 8.0f};
        sLog.homeDist = std::hypot(pos.x - home.x, pos.z - home.z);
    }
    sLog.lastGoal = goal;

    if (health < sLog.healthStart && sLog.hurtFrame < 0)
        sLog.hurtFrame = int(frame);
    sLog.healthLeast = std::min(sLog.healthLeast, health);
    // Knocked back: his flat speed (units a second) while the blow lasts.
    if (sLog.hurtFrame >= 0 && int(frame) < sLog.hurtFrame + 20 && sLog.frames > 1)
        sLog.knockSpeed = std::max(sLog.knockSpeed, 60.0f * std::hypot(pp.x - sLog.lastPlayer.x,
                                                                       pp.z - sLog.lastPlayer.z));
    sLog.lastPlayer = pp;

    // The ball: a sharp turn of its flat course near the spinning spinner.
    if (ballLive && sLog.lastBallLive) {
        const float a = std::hypot(sLog.lastBallVel.x, sLog.lastBallVel.z);
        const float b = std::hypot(ball->vel.x, ball->vel.z);
        const xVec3 bp = ball->ent.model->Mat->pos;
        if (a > 1.0f && b > 1.0f && std::hypot(bp.x - pos.x, bp.z - pos.z) < 3.0f) {
            const float c =
                (sLog.lastBallVel.x * ball->vel.x + sLog.lastBallVel.z * ball->vel.z) / (a * b);
            if (c < 0.7f && sLog.ballKickFrame < 0)
                sLog.ballKickFrame = int(frame);
            if (sLog.ballKickFrame < 0 || sLog.ballKickFrame == int(frame))
                sLog.ballTurn = std::min(sLog.ballTurn == 0.0f ? 1.0f : sLog.ballTurn, c);
        }
    }
    sLog.lastBallLive = ballLive;
    if (ballLive)
        sLog.lastBallVel = ball->vel;

    if (sLog.crateBrokenFrame < 0 && !xEntIsVisible(crate) && !xBaseIsEnabled(&crate->base))
        sLog.crateBrokenFrame = int(frame);

    if (goal == NME_GOAL_WOUND)
        sLog.woundFrames++;
    sLog.leastHitPoints = std::min(sLog.leastHitPoints, int(r->hitPoints));
    if (r->hitPoints <= 0 && sLog.defeatFrame < 0)
        sLog.defeatFrame = int(frame);
    if (sLog.defeatFrame >= 0 && !shown && sLog.goneFrame < 0)
        sLog.goneFrame = int(frame);
    if (sLog.defeatFrame >= 0)
        sLog.pickupsShown = std::max(sLog.pickupsShown, shownPickups());
    sLog.pointsMost = std::max(sLog.pointsMost, globals.player.shinyPoints);
}

} // namespace

TEST(zMainDemoSpinner, TheSpinnerFightsInItsArenaAndIsBeaten) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("spinner_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("spinner", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 100) << "SP01 never played";
    if (std::getenv("QV27_SPINNER_TRACE") != nullptr)
        std::fprintf(
            stderr,
            "notice %d aware %d battle %d prep %d spin %d hurt %d health %d..%d knock %.2f "
            "ball %d turn %.2f crate %d home %d dist %.2f wound %d hp %d defeat %d gone %d "
            "pickups %d points %u..%u\n",
            sLog.noticeFrame, sLog.awareFrame, sLog.battleFrame, sLog.prepFrame, sLog.spinFrame,
            sLog.hurtFrame, sLog.healthStart, sLog.healthLeast, sLog.knockSpeed, sLog.ballKickFrame,
            sLog.ballTurn, sLog.crateBrokenFrame, sLog.homeFrame, sLog.homeDist, sLog.woundFrames,
            sLog.leastHitPoints, sLog.defeatFrame, sLog.goneFrame, sLog.pickupsShown,
            sLog.pointsStart, sLog.pointsMost);

    // In its arena's sight from the start it notices him, then grows aware; his step into the
    // arena starts the battle: the wind-up, then the spin.
    ASSERT_GE(sLog.noticeFrame, 0) << "it never noticed him";
    ASSERT_GT(sLog.awareFrame, sLog.noticeFrame) << "it never grew aware";
    ASSERT_GT(sLog.battleFrame, sLog.awareFrame) << "it never fought";
    EXPECT_GE(sLog.prepFrame, sLog.battleFrame) << "no wind-up";
    EXPECT_GT(sLog.spinFrame, sLog.prepFrame) << "no spin after the wind-up";

    // The spin reached him: a unit of health lost and a knock-back away from it.
    ASSERT_GT(sLog.hurtFrame, sLog.spinFrame) << "the spin never hurt him";
    EXPECT_EQ(sLog.healthLeast, sLog.healthStart - 2) << "hurt once before and once after he left";
    EXPECT_GT(sLog.knockSpeed, 3.0f) << "he was not knocked back";

    // The ball he bowled at the spinning robot was batted aside, not met head on; the spin
    // broke the crate on its way to him, before it reached him.
    EXPECT_GE(sLog.ballKickFrame, sLog.spinFrame) << "the ball was never batted aside";
    EXPECT_LT(sLog.ballTurn, 0.7f);
    ASSERT_GE(sLog.crateBrokenFrame, sLog.spinFrame) << "the crate never broke";
    EXPECT_LT(sLog.crateBrokenFrame, sLog.hurtFrame);

    // Once he stepped out it spun home and wound down there.
    EXPECT_GT(sLog.homeFrame, sLog.hurtFrame) << "it never went home";
    EXPECT_LT(sLog.homeDist, 0.1f);

    // His spins between its own beat it: blows taken, its 4 hit points gone, then gone itself.
    EXPECT_GT(sLog.woundFrames, 0) << "no blow reached it";
    ASSERT_GT(sLog.defeatFrame, sLog.homeFrame) << "it was never beaten";
    EXPECT_EQ(sLog.leastHitPoints, 0);
    ASSERT_GT(sLog.goneFrame, sLog.defeatFrame) << "the beaten robot never vanished";
    EXPECT_GT(sLog.pickupsShown, 0) << "no reward pickups sprang out";
    EXPECT_GT(sLog.pointsMost, sLog.pointsStart) << "the points never counted up";

    row.expectGoldens(dir);
}
