// The turrets' corner played as the demo table's row "turrets" says (TURRETS.INI boots TU01,
// TURRETS.PAD): the first character stands while the barrel turret ahead sweeps its arc
// firing turret balls, one of which reaches him (his health drops); he runs up to the barrel
// and his bubble spin kills it with the death that gives its reward, whose pickups come out
// where it stood and reach him (the points total counts up by the barrel's 20); he runs into
// the spiral turret's steam, which knocks him back and hurts him; and his spin kills the
// turner. No trigger sends a blow: each turret dies while he spins beside it. The row's
// golden pictures (the balls in flight, the barrel's death) are renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMETurret.h"
#include "game/entity/zEntPickup.h"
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
#include <cstring>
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
    // At each death: was he in his bubble spin, and how far (horizontally) from the turret.
    bool spinAtBarrelDead = false, spinAtTurnerDead = false;
    float barrelDistAtDead = 1e9f, turnerDistAtDead = 1e9f;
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

int sBallsFrame = 0; // the row's picture of the balls in flight
constexpr float kSpiralX = 12.0f, kSpiralZ = 6.0f;

zNMECommon* turret(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return zNMECommonFromEnt(xEntFromBase(b));
}

// The horizontal distance from p to the turret's model.
float horizontal(const xVec3& p, const zNMECommon* t) {
    const xVec3 q = t->ent.model->Mat->pos;
    return std::hypot(p.x - q.x, p.z - q.z);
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
    if (std::getenv("QV27_TURRETS_TRACE") != nullptr &&
        frame % std::max(1, std::atoi(std::getenv("QV27_TURRETS_TRACE"))) == 0)
        std::fprintf(stderr,
                     "frame %u player %.2f %.2f %.2f %s health %d barrel %08X turner %08X "
                     "points %u\n",
                     frame, p.x, p.y, p.z, demoStateName(player), zEntPlayerHealth(),
                     unsigned(barrel->GIDOfActive()), unsigned(turner->GIDOfActive()),
                     globals.player.shinyPoints);

    int balls = 0, near = 0;
    for (const zNMEHazard& h : GlobalData::hazards)
        if (h.flags != 0 && h.type == 39) {
            balls++;
            if ((h.pos - p).length() < 2.5f)
                near = 1;
        }
    sLog.maxBalls = std::max(sLog.maxBalls, balls);
    if (int(frame) == sBallsFrame)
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

    const bool spinning = std::strncmp(demoStateName(player), "Bspin", 5) == 0;
    if (sLog.barrelDead < 0 && barrel->GIDOfActive() == uint32_t(NME_GOAL_TURR_DEAD)) {
        sLog.barrelDead = int(frame);
        sLog.spinAtBarrelDead = spinning;
        sLog.barrelDistAtDead = horizontal(p, barrel);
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
    if (sLog.turnerDead < 0 && turner->GIDOfActive() == uint32_t(NME_GOAL_TURR_DEAD)) {
        sLog.turnerDead = int(frame);
        sLog.spinAtTurnerDead = spinning;
        sLog.turnerDistAtDead = horizontal(p, turner);
    }
    if (sLog.barrelDead >= 0)
        sLog.nearestSpiral =
            std::fmin(sLog.nearestSpiral, std::hypot(p.x - kSpiralX, p.z - kSpiralZ));
}

} // namespace

TEST(zMainDemoTurrets, ABallHitsTheSpinKillsTheBarrelTheSteamKnocksAndTheTurnerDies) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("turrets_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("turrets", row));
    sBallsFrame = row.frameOf("turrets_balls");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, row.frames - 100) << "TU01 never played";
    EXPECT_GE(sLog.ballsAtBallsFrame, 1) << "no turret ball in flight at frame " << sBallsFrame;
    ASSERT_GE(sLog.firstHurt, 0) << "no ball ever hurt him";
    EXPECT_EQ(sLog.ballNearAtHurt, 1) << "his first hurt was no ball's";
    EXPECT_LT(sLog.firstHurt, 420) << "hurt while standing at the start";
    ASSERT_GE(sLog.barrelDead, 0) << "the barrel never died";
    EXPECT_LT(sLog.barrelDead, row.frameOf("turrets_dead"));
    // Killed by his own blow: his bubble spin, within its reach of the barrel's bound (the
    // box reaches 1.1 in front of its centre, the spin 1.22 out from his).
    EXPECT_TRUE(sLog.spinAtBarrelDead) << "the barrel died while he was not spinning";
    EXPECT_LT(sLog.barrelDistAtDead, 2.6f);
    EXPECT_GE(sLog.rewardShown, 1) << "no reward pickup came out of the barrel";
    // A barrel turret of the first variant pays 20 points.
    EXPECT_GE(sLog.pointsMost, sLog.pointsAtBarrelDead + 20) << "the barrel's reward never counted";
    EXPECT_GE(sLog.steamHurt, 0) << "the spiral's steam never hurt him (nearest "
                                 << sLog.nearestSpiral << ")";
    ASSERT_GE(sLog.turnerDead, 0) << "the turner never died";
    EXPECT_GT(sLog.turnerDead, sLog.steamHurt);
    EXPECT_TRUE(sLog.spinAtTurnerDead) << "the turner died while he was not spinning";
    // His spin's reach (1.22) and the turner's bound (0.7).
    EXPECT_LT(sLog.turnerDistAtDead, 2.0f);

    row.expectGoldens(dir);
}
