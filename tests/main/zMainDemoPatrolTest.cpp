// The enemies' yard watched (ENEMIES.INI boots NM01; data/demo/PATROL.PAD stands the first
// character at the start): two slammers patrol the square of move points A -> B -> C -> D ->
// A, rounding its corners and stopping two seconds at C (wait 2, radius 0); a third wanders
// round its wander point (wait 4, radius 1.5, leading nowhere); the plain standard robot
// idles. The slammers walk to "Move" and wait to "Idle"; the east one, set up on C, has
// already chosen its arena round the path's next point and walks on from the first frame.
// Read frame by frame from the scene; a robot rounding a corner, one waiting at C and the
// wanderer away from its point are kept as golden pictures (tests/golden/patrol_*.png,
// renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone).
#include "core/anim/xAnim.h"
#include "core/str/xString.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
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

constexpr uint32_t kIdleGoal = 0x4E474E00u, kPatrolGoal = 0x4E474E01u, kWanderGoal = 0x4E474E02u;

struct robotLog {
    const char* name;
    int seen = 0;       // frames the robot was found
    int inGoal[3] = {}; // frames with idle, patrol, wander the active goal
    int inIdle = 0;     // frames playing the state "Idle"
    int inMove = 0;     // frames playing the state "Move"
    float lastX = 0, lastZ = 0;
    bool hasLast = false;
    float maxStep = 0; // the longest horizontal step between two frames
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    float nearest[4] = {1e9f, 1e9f, 1e9f, 1e9f}; // the closest it came to A, B, C, D
    int still = 0, longestStillAtC = 0;          // frames standing on C in a row, the longest run
    float farthestFromHome = 0;                  // the wanderer: its furthest from its point
};

// The square's corners (x, z) and the wander point.
constexpr float kCorners[4][2] = {{-2, 8}, {2, 8}, {2, 12}, {-2, 12}};
constexpr float kWanderX = 5, kWanderZ = 4;

bool sArmed = false;
robotLog sLogs[4] = {
    {"NM01 ROBOT WEST"}, {"NM01 ROBOT EAST"}, {"NM01 ROBOT WANDERER"}, {"NM01 ROBOT STANDARD"}};

void watch(uint32_t frame) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') || g_mod_enemy == nullptr ||
        g_mod_enemy->enemies.cnt == 0)
        return;
    const uint32_t idle = xStrHash("Idle"), move = xStrHash("Move");
    for (robotLog& log : sLogs) {
        xBase* b = zSceneFindObject(xStrHash(log.name));
        if (b == nullptr || b->kind != &zNMECommonKind)
            continue;
        zNMECommon* nme = zNMECommonFromEnt(xEntFromBase(b));
        const xEnt& e = nme->ent;
        if (e.model == nullptr || e.model->Mat == nullptr)
            continue;
        log.seen++;
        const uint32_t gid = nme->GIDOfActive();
        log.inGoal[0] += gid == kIdleGoal;
        log.inGoal[1] += gid == kPatrolGoal;
        log.inGoal[2] += gid == kWanderGoal;
        const xAnimSingle* s = nme->AnimCurSingle();
        log.inIdle += s != nullptr && s->State != nullptr && s->State->ID == idle;
        log.inMove += s != nullptr && s->State != nullptr && s->State->ID == move;
        const float x = e.model->Mat->pos.x, z = e.model->Mat->pos.z;
        if (std::getenv("QV27_PATROL_TRACE") != nullptr && frame % 10 == 0)
            std::fprintf(stderr, "frame %u %s goal %08x %.3f %.3f %.3f state %08x\n", frame,
                         log.name, static_cast<unsigned>(gid), x, e.model->Mat->pos.y, z,
                         s != nullptr && s->State != nullptr ? s->State->ID : 0u);
        float step = 0;
        if (log.hasLast) {
            step = std::hypot(x - log.lastX, z - log.lastZ);
            log.maxStep = std::fmax(log.maxStep, step);
        }
        log.minX = std::fmin(log.minX, x);
        log.maxX = std::fmax(log.maxX, x);
        log.minZ = std::fmin(log.minZ, z);
        log.maxZ = std::fmax(log.maxZ, z);
        for (int c = 0; c < 4; c++)
            log.nearest[c] =
                std::fmin(log.nearest[c], std::hypot(x - kCorners[c][0], z - kCorners[c][1]));
        const bool onC = std::hypot(x - kCorners[2][0], z - kCorners[2][1]) < 0.01f;
        log.still = log.hasLast && onC && step < 1e-5f ? log.still + 1 : 0;
        log.longestStillAtC = std::max(log.longestStillAtC, log.still);
        log.farthestFromHome =
            std::fmax(log.farthestFromHome, std::hypot(x - kWanderX, z - kWanderZ));
        log.lastX = x;
        log.lastZ = z;
        log.hasLast = true;
    }
}

} // namespace

TEST(zMainDemoPatrol, TheYardsRobotsPatrolTheSquareWanderAndIdle) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("patrol_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("patrol", row));
    for (robotLog& log : sLogs)
        log = robotLog{log.name};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    const robotLog &west = sLogs[0], &east = sLogs[1], &wanderer = sLogs[2], &plain = sLogs[3];
    for (const robotLog& log : sLogs) {
        SCOPED_TRACE(log.name);
        ASSERT_GT(log.seen, 800) << "NM01 never played";
        // A patrol walks at three quarters of the top speed (1.0) at most; so does a wander.
        EXPECT_LE(log.maxStep, 0.75f / 60.0f + 1e-4f);
    }

    // The slammers walk to "Move" and stand to "Idle", nothing else.
    for (const robotLog* log : {&west, &east, &wanderer}) {
        SCOPED_TRACE(log->name);
        EXPECT_EQ(log->inIdle + log->inMove, log->seen);
        EXPECT_GT(log->inMove, log->seen / 2);
    }
    for (const robotLog* log : {&west, &east}) {
        SCOPED_TRACE(log->name);
        // The path's first point pushes the patrol from the first frame.
        EXPECT_GE(log->inGoal[1], log->seen - 2);
        // Each walks on round the square: past B, C and D from A, past D, A and B from C.
        EXPECT_GT(log->maxStep, 0.5f / 60.0f) << "it walked";
        // The smoothed legs bow out past the square's sides at its corners, never far.
        EXPECT_GT(log->maxX - log->minX, 4.05f);
        EXPECT_LT(log->maxX - log->minX, 5.5f);
    }
    // C holds the west robot two seconds, standing to "Idle": 120 frames. The east one walks
    // off C from the first frame and is not back within the run.
    EXPECT_GE(west.longestStillAtC, 118);
    EXPECT_LE(west.longestStillAtC, 122);
    EXPECT_GE(west.inIdle, west.longestStillAtC);
    EXPECT_EQ(east.longestStillAtC, 0);
    // The west robot from A round B to C; the east one from C round D to A.
    EXPECT_LT(west.nearest[1], 0.02f);
    EXPECT_LT(west.nearest[2], 0.02f);
    EXPECT_LT(east.nearest[3], 0.02f);
    EXPECT_LT(east.nearest[0], 0.02f);

    // The wanderer walks to its point, then wanders round it on and on.
    EXPECT_GT(wanderer.inGoal[2], wanderer.seen / 2);
    EXPECT_GT(wanderer.farthestFromHome, 0.5f);
    EXPECT_LT(wanderer.farthestFromHome, 3.0f);

    // The plain robot has no move point: it idles where it stands, to "Idle".
    EXPECT_EQ(plain.inGoal[0], plain.seen);
    EXPECT_EQ(plain.inIdle, plain.seen);
    EXPECT_EQ(plain.maxStep, 0.0f);

    row.expectGoldens(dir);
}
