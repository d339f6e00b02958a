// The busy yard played with data/demo/BUSY.PAD (BUSY.INI boots NB01): the first character
// walks in among 32 robots (8 zappers, 6 quorvins, 6 spinners, 8 slammers, 4 barrel turrets)
// that fight him, the scene the busy frame's benchmark measures. Every robot is made; the
// zappers, quorvins and spinners take to their fights (zaps and spins), the turrets' balls fly
// at him and burst, and he is hurt. The run and its golden pictures are the demo table's row
// "busy" (tests/golden/busy_walk_in.png, busy_thick.png), renewed on purpose with
// QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMESpinner.h"
#include "game/enemy/zNMETurret.h"
#include "game/enemy/zNMEZapper.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

using namespace qv27test;

namespace {

constexpr int kZappers = 8, kQuorvins = 6, kSpinners = 6, kSlammers = 8, kTurrets = 4;
static_assert(kZappers + kQuorvins + kSpinners + kSlammers + kTurrets == 32);

struct busyLog {
    int frames = 0;
    int mostRobots = 0;          // robots of the scene found in one frame
    int mostHazards = 0;         // live hazards in one frame
    std::set<int> zapping;       // zappers seen in their zap goal
    std::set<int> quorvinFights; // quorvins seen in a fight goal (battle, zap, bomb, bowl)
    std::set<int> spinning;      // spinners seen in their battle goal
    int healthStart = -1, healthLowest = 99;
    int mostTurretBalls = 0; // turret balls in flight in one frame
    int turretBlasts = 0;    // frames with a turret ball's blast
};

// The turret balls (a keg) and the blast a ball bursts into when it meets something.
constexpr int32_t kTurretBall = 39, kTurretBlast = 42;

struct hazardCount {
    int live = 0, balls = 0, blasts = 0;
};

bool sArmed = false;
busyLog sLog;

template <typename T> T* robot(const char* kind, int n) {
    char name[48];
    std::snprintf(name, sizeof name, "NB01 %s %d", kind, n);
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return dynamic_cast<T*>(zNMECommonFromEnt(xEntFromBase(b)));
}

int32_t goalOf(zNMECommon* e) {
    return e != nullptr && e->psyche != nullptr ? e->psyche->GIDOfActive() : 0;
}

void watch(uint32_t) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'B', '0', '1') || player == nullptr ||
        hostIsPoisoned(player))
        return;
    sLog.frames++;
    int found = 0;
    for (int i = 1; i <= kZappers; i++)
        if (zNMEZapper* z = robot<zNMEZapper>("ZAPPER", i)) {
            found++;
            if (goalOf(z) == NME_GOAL_ZAP_ZAP)
                sLog.zapping.insert(i);
        }
    for (int i = 1; i <= kQuorvins; i++)
        if (zNMEQuorvin* q = robot<zNMEQuorvin>("QUORVIN", i)) {
            found++;
            const int32_t g = goalOf(q);
            if (g == NME_GOAL_QUORV_BATTLE || g == NME_GOAL_QUORV_ZAP || g == NME_GOAL_QUORV_BOMB ||
                g == NME_GOAL_QUORV_BOWL)
                sLog.quorvinFights.insert(i);
        }
    for (int i = 1; i <= kSpinners; i++)
        if (zNMESpinner* s = robot<zNMESpinner>("SPINNER", i)) {
            found++;
            if (goalOf(s) == NME_GOAL_SPINBATTLE)
                sLog.spinning.insert(i);
        }
    for (int i = 1; i <= kSlammers; i++)
        if (robot<zNMECommon>("SLAMMER", i) != nullptr)
            found++;
    for (int i = 1; i <= kTurrets; i++)
        if (robot<zNMETurBarrel>("TURRET", i) != nullptr)
            found++;
    sLog.mostRobots = std::max(sLog.mostRobots, found);
    hazardCount count;
    HAZ_Iterate(
        [](zNMEHazard& h, void* c) {
            auto* n = static_cast<hazardCount*>(c);
            n->live++;
            n->balls += h.type == kTurretBall;
            n->blasts += h.type == kTurretBlast;
            return true;
        },
        &count, 0);
    sLog.mostHazards = std::max(sLog.mostHazards, count.live);
    sLog.mostTurretBalls = std::max(sLog.mostTurretBalls, count.balls);
    sLog.turretBlasts += count.blasts > 0;
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0)
        sLog.healthStart = health;
    sLog.healthLowest = std::min(sLog.healthLowest, health);
}

} // namespace

TEST(zMainDemoBusy, ThirtyTwoRobotsFightThePlayerWalkingAmongThem) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("busy_png");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("busy", row));
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 600) << "NB01 never played";
    EXPECT_EQ(sLog.mostRobots, kZappers + kQuorvins + kSpinners + kSlammers + kTurrets);
    // The spinners and quorvins near his way take to their fights as he walks among them; the
    // zappers on the flanks zap him where he comes within their reach.
    EXPECT_GE(sLog.zapping.size(), 1u);
    EXPECT_GE(sLog.quorvinFights.size(), 3u);
    EXPECT_GE(sLog.spinning.size(), 3u);
    // The barrel turrets in the far corners fire at him across the yard: several balls in
    // flight at once, and their blasts where they meet him or the ground.
    EXPECT_GE(sLog.mostTurretBalls, 2);
    EXPECT_GT(sLog.turretBlasts, 0);
    std::printf("busy yard: %zu zappers zapped, %zu quorvins fought, %zu spinners spun, at most %d "
                "hazards live (%d turret balls), %d frames with a turret blast, health %d down "
                "to %d\n",
                sLog.zapping.size(), sLog.quorvinFights.size(), sLog.spinning.size(),
                sLog.mostHazards, sLog.mostTurretBalls, sLog.turretBlasts, sLog.healthStart,
                sLog.healthLowest);
    EXPECT_LT(sLog.healthLowest, sLog.healthStart) << "nothing hurt him";

    row.expectGoldens(dir);
}
