// The busy yard played with data/demo/BUSY.PAD (BUSY.INI boots NB01): the first character
// walks in among 32 robots (8 zappers, 6 quorvins, 6 spinners, 12 slammers) that fight him,
// the scene the busy frame's benchmark measures. Every robot is made; the zappers, quorvins
// and spinners take to their fights (zaps and spins) and he is hurt. Two
// pictures are kept as golden pictures (tests/golden/busy_walk_in.png, busy_thick.png),
// renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/entity/xEnt.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEQuorvin.h"
#include "game/enemy/zNMESpinner.h"
#include "game/enemy/zNMEZapper.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

using namespace qv27test;

namespace {

constexpr int kZappers = 8, kQuorvins = 6, kSpinners = 6, kSlammers = 12;
constexpr int kWalkInFrame = 120, kThickFrame = 320, kEndFrame = 720;

struct busyLog {
    int frames = 0;
    int mostRobots = 0;        // robots of the scene found in one frame
    int mostHazards = 0;       // live hazards in one frame
    std::set<int> zapping;     // zappers seen in their zap goal
    std::set<int> quorvinFights; // quorvins seen in a fight goal (battle, zap, bomb, bowl)
    std::set<int> spinning;    // spinners seen in their battle goal
    int healthStart = -1, healthLowest = 99;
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
            if (g == NME_GOAL_QUORV_BATTLE || g == NME_GOAL_QUORV_ZAP ||
                g == NME_GOAL_QUORV_BOMB || g == NME_GOAL_QUORV_BOWL)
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
    sLog.mostRobots = std::max(sLog.mostRobots, found);
    int live = 0;
    HAZ_Iterate([](zNMEHazard&, void* n) { return ++*static_cast<int*>(n) > 0; }, &live, 0);
    sLog.mostHazards = std::max(sLog.mostHazards, live);
    const int health = globals.player.tamblorData.Health;
    if (sLog.healthStart < 0)
        sLog.healthStart = health;
    sLog.healthLowest = std::min(sLog.healthLowest, health);
}

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%06d.png", frame);
    return dir + name;
}

} // namespace

TEST(zMainDemoBusy, ThirtyTwoRobotsFightThePlayerWalkingAmongThem) {
    const std::string dir = scratchDir("busy_png");
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    std::vector<std::string> args = {
        "-data=" QV27_DEMO_DIR, "-ini=BUSY.INI", "-input=" QV27_DEMO_DIR "/BUSY.PAD",
        "-frames=" + std::to_string(kEndFrame),
        "-png=" + std::to_string(kWalkInFrame) + "," + std::to_string(kThickFrame),
        "-pngdir=" + dir};
    sArmed = true;
    runConsole(args, [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 600) << "NB01 never played";
    EXPECT_EQ(sLog.mostRobots, kZappers + kQuorvins + kSpinners + kSlammers);
    // The spinners and quorvins near his way take to their fights as he walks among them; the
    // zappers on the flanks zap him where he comes within their reach.
    EXPECT_GE(sLog.zapping.size(), 1u);
    EXPECT_GE(sLog.quorvinFights.size(), 3u);
    EXPECT_GE(sLog.spinning.size(), 3u);
    std::printf("busy yard: %zu zappers zapped, %zu quorvins fought, %zu spinners spun, at most %d "
                "hazards live, health %d down to %d\n",
                sLog.zapping.size(), sLog.quorvinFights.size(), sLog.spinning.size(),
                sLog.mostHazards, sLog.healthStart, sLog.healthLowest);
    EXPECT_LT(sLog.healthLowest, sLog.healthStart) << "nothing hurt him";

    expectSameAsGoldenFile("busy_walk_in.png", frameFile(dir, kWalkInFrame));
    expectSameAsGoldenFile("busy_thick.png", frameFile(dir, kThickFrame));
}
