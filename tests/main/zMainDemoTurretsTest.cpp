// The turrets' corner played with data/demo/TURRETS.PAD (TURRETS.INI boots TU01): the first
// character stands while the barrel turret ahead sweeps its arc firing turret balls, one of
// which reaches him (his health drops); he runs to the barrel, where a sphere sends it the
// bubble bash's blow as an event ("Hit Bubble Bash"): it dies with the death that gives its
// reward, whose pickups come out where it stood and reach him (the points total counts up by
// the barrel's 20); he runs into the spiral turret's steam, which knocks him back and hurts
// him; and the turner, sent the same blow, dies. Balls in flight
// and the barrel's death are kept as golden pictures (tests/golden/turrets_balls.png,
// turrets_dead.png), renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMETurret.h"
#include "game/entity/zEntPickup.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qv27test;

namespace {

struct turretLog {
    int frames = 0;
    int maxBalls = 0; // turret balls (type 39) alive at once, the most
    int ballsAtBallsFrame = 0;
    int firstHurt = -1;     // the frame his health first dropped
    int ballNearAtHurt = 0; // a ball within 2 of him in the frame before
    int barrelDead = -1;    // the frame the barrel's brain went to its dead goal
    int turnerDead = -1;
    int rewardShown = 0; // reward pickups shown at once after the barrel's death, the most
    uint32_t pointsAtBarrelDead = 0, pointsMost = 0; // the points total then, and its most after
    int steamHurt = -1; // a drop of health near the spiral, after the barrel died
    float nearestSpiral = 1e9f;
    int lastHealth = -1;
    float px = 0, pz = 0;
    int nearBall = 0;
};

bool sArmed = false;
turretLog sLog;

constexpr int kBallsFrame = 300, kDeadFrame = 524, kEndFrame = 960;
constexpr float kSpiralX = 12.0f, kSpiralZ = 6.0f;

zNMECommon* turret(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return zNMECommonFromEnt(xEntFromBase(b));
}

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('T', 'U', '0', '1') || player == nullptr ||
        hostIsPoisoned(player) || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMECommon* barrel = turret("TU01 BARREL");
    zNMECommon* turner = turret("TU01 TURNER");
    if (barrel == nullptr || turner == nullptr)
        return;
    sLog.frames++;
    const xVec3 p = player->model->Mat->pos;
    sLog.px = p.x;
    sLog.pz = p.z;
    if (std::getenv("QV27_TURRETS_TRACE") != nullptr && frame % 20 == 0)
        std::fprintf(stderr, "frame %u player %.2f %.2f health %d barrel goal %08X points %u\n",
                     frame, p.x, p.z, zEntPlayerHealth(), unsigned(barrel->GIDOfActive()),
                     globals.player.shinyPoints);

    int balls = 0, near = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        if (h.flags != 0 && h.type == 39) {
            balls++;
            if ((h.pos - p).length() < 2.5f)
                near = 1;
        }
    sLog.maxBalls = std::max(sLog.maxBalls, balls);
    if (int(frame) == kBallsFrame)
        sLog.ballsAtBallsFrame = balls;

    const int health = zEntPlayerHealth();
    if (sLog.lastHealth >= 0 && health < sLog.lastHealth) {
        if (sLog.firstHurt < 0) {
            sLog.firstHurt = int(frame);
            sLog.ballNearAtHurt = sLog.nearBall || near;
        } else if (sLog.barrelDead >= 0 && sLog.steamHurt < 0 &&
                   std::hypot(p.x - kSpiralX, p.z - kSpiralZ) < 16.0f) {
            sLog.steamHurt = int(frame);
        }
    }
    sLog.lastHealth = health;
    sLog.nearBall = near;

    if (sLog.barrelDead < 0 && barrel->GIDOfActive() == uint32_t(NME_GOAL_TURR_DEAD)) {
        sLog.barrelDead = int(frame);
        sLog.pointsAtBarrelDead = globals.player.shinyPoints;
    }
    if (sLog.barrelDead >= 0)
        sLog.pointsMost = std::max(sLog.pointsMost, globals.player.shinyPoints);
    if (sLog.barrelDead >= 0 && globals.player.rewardsMgr != nullptr) {
        int shown = 0;
        for (auto& group : globals.player.rewardsMgr->pickups)
            for (xBase* b : group)
                if (b != nullptr && b->kind == &zEntPickupKind &&
                    xEntIsVisible(&reinterpret_cast<zEntPickup*>(b)->ent.ent))
                    shown++;
        sLog.rewardShown = std::max(sLog.rewardShown, shown);
    }
    if (sLog.turnerDead < 0 && turner->GIDOfActive() == uint32_t(NME_GOAL_TURR_DEAD))
        sLog.turnerDead = int(frame);
    if (sLog.barrelDead >= 0)
        sLog.nearestSpiral =
            std::fmin(sLog.nearestSpiral, std::hypot(p.x - kSpiralX, p.z - kSpiralZ));
}

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoTurrets, ABallHitsTheBashKillsTheBarrelTheSteamKnocksAndTheTurnerDies) {
    const std::string dir = scratchDir("turrets_png");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = {"-data=" QV27_DEMO_DIR,
                                     "-ini=TURRETS.INI",
                                     "-input=" QV27_DEMO_DIR "/TURRETS.PAD",
                                     "-frames=" + std::to_string(kEndFrame),
                                     "-png=" + std::to_string(kBallsFrame) + "," +
                                         std::to_string(kDeadFrame),
                                     "-pngdir=" + dir};
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 800) << "TU01 never played";
    EXPECT_GE(sLog.ballsAtBallsFrame, 1) << "no turret ball in flight at frame " << kBallsFrame;
    ASSERT_GE(sLog.firstHurt, 0) << "no ball ever hurt him";
    EXPECT_EQ(sLog.ballNearAtHurt, 1) << "his first hurt was no ball's";
    EXPECT_LT(sLog.firstHurt, 420) << "hurt while standing at the start";
    ASSERT_GE(sLog.barrelDead, 0) << "the barrel never died";
    EXPECT_LT(sLog.barrelDead, kDeadFrame);
    EXPECT_GE(sLog.rewardShown, 1) << "no reward pickup came out of the barrel";
    // A barrel turret of the first variant pays 20 points.
    EXPECT_GE(sLog.pointsMost, sLog.pointsAtBarrelDead + 20) << "the barrel's reward never counted";
    EXPECT_GE(sLog.steamHurt, 0) << "the spiral's steam never hurt him (nearest "
                                 << sLog.nearestSpiral << ")";
    ASSERT_GE(sLog.turnerDead, 0) << "the turner never died";
    EXPECT_GT(sLog.turnerDead, sLog.barrelDead);

    expectSameAsGoldenFile("turrets_balls.png", frameFile(dir, kBallsFrame));
    expectSameAsGoldenFile("turrets_dead.png", frameFile(dir, kDeadFrame));
}
