// The ambush in the enemies' yard played with data/demo/AMBUSH.PAD (ENEMIES.INI boots
// NM01): the robot waiting hidden east of the start (packs/NM01/zambush.txt) leaps out onto
// its move point when the first character steps into the sphere ahead of the start; the
// wanderer, hurt by the sphere beside its point, yells, and the robots near it look about,
// the ambush slammer among them (some ten seconds: a slammer answers a cheer only when idle
// or on its round); back to idle, the sphere south-east of there cheers the ambush robot,
// which taunts three loops facing him. Read frame by frame from the robots' brains; the leap, the
// fright and the taunt are kept as golden pictures (tests/golden/ambush_leap.png,
// ambush_spooked.png, ambush_taunt.png), renewed on purpose with QV27_RENEW_GOLDEN=1 running this
// test alone.
#include "core/behave/xBehaviour.h"
#include "core/entity/xEnt.h"
#include "game/enemy/goals/zNMEGoalAmbush.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEStandard.h"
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

struct ambushLog {
    int frames = 0;
    int hiddenFrames = 0;  // frames in the scare-wait, before the leap
    int hiddenShown = 0;   // of those, frames it was visible
    int leapFrom = -1;     // first frame of the scare
    int leapTo = -1;       // first frame after it
    float highest = -1e9f; // its highest point while leaping
    float landX = 0, landZ = 0;
    int spookedAt = -1;    // first frame a robot was spooked
    int spookedRobots = 0; // the most spooked at once
    int tauntFrom = -1, tauntTo = -1;
    int tauntLoops = -1;    // the loop count on the taunt's first frame
    float tauntFacing = -2; // the facing's dot with the way to the player at the taunt's end
};

bool sArmed = false;
ambushLog sLog;
constexpr float kPointX = 0.5f, kPointZ = 4.0f;
const char* const kRobots[] = {"NM01 ROBOT WEST", "NM01 ROBOT EAST", "NM01 ROBOT WANDERER",
                               "NM01 ROBOT AMBUSH"};

zNMECommon* robot(const char* name) {
    xBase* b = zSceneFindObject(xStrHash(name));
    if (b == nullptr || b->kind != &zNMECommonKind)
        return nullptr;
    return zNMECommonFromEnt(xEntFromBase(b));
}

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    const zScene* sc = globals.sceneCur;
    const xEnt* player = globals.player.ent;
    if (!sArmed || sc == nullptr || sc->sceneID != xFourCC('N', 'M', '0', '1') ||
        player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return;
    zNMECommon* ambush = robot("NM01 ROBOT AMBUSH");
    if (ambush == nullptr || ambush->psyche == nullptr || ambush->ent.model == nullptr)
        return;
    sLog.frames++;
    const xVec3& pos = ambush->ent.model->Mat->pos;
    const xVec3& pp = player->model->Mat->pos;
    const int32_t gid = ambush->psyche->GIDOfActive();
    if (std::getenv("QV27_AMBUSH_TRACE") != nullptr && frame % 10 == 0)
        std::fprintf(stderr, "frame %d player %.2f %.2f robot %08x %.2f %.2f %.2f\n", frame, pp.x,
                     pp.z, gid, pos.x, pos.y, pos.z);
    if (gid == NME_GOAL_SCAREWAIT && sLog.leapFrom < 0) {
        sLog.hiddenFrames++;
        sLog.hiddenShown += xEntIsVisible(&ambush->ent);
    }
    if (gid == NME_GOAL_SCARE) {
        if (sLog.leapFrom < 0)
            sLog.leapFrom = frame;
        sLog.highest = std::fmax(sLog.highest, pos.y);
    } else if (sLog.leapFrom >= 0 && sLog.leapTo < 0) {
        sLog.leapTo = frame;
        sLog.landX = pos.x;
        sLog.landZ = pos.z;
    }
    int spooked = 0;
    for (const char* name : kRobots)
        if (zNMECommon* r = robot(name); r != nullptr && r->psyche != nullptr)
            spooked += r->psyche->GIDOfActive() == NME_GOAL_SPOOKED;
    if (spooked > 0 && sLog.spookedAt < 0)
        sLog.spookedAt = frame;
    sLog.spookedRobots = spooked > sLog.spookedRobots ? spooked : sLog.spookedRobots;
    if (gid == NME_GOAL_TAUNT) {
        if (sLog.tauntFrom < 0) {
            sLog.tauntFrom = frame;
            if (auto* t = dynamic_cast<zNMEGoalTaunt*>(ambush->psyche->GetCurGoal()))
                sLog.tauntLoops = t->cnt_loop;
        }
        const xVec3& at = ambush->ent.model->Mat->at;
        const float dx = pp.x - pos.x, dz = pp.z - pos.z;
        const float len = std::hypot(dx, dz);
        if (len > 0.001f)
            sLog.tauntFacing = (at.x * dx + at.z * dz) / len;
    } else if (sLog.tauntFrom >= 0 && sLog.tauntTo < 0) {
        sLog.tauntTo = frame;
    }
}

} // namespace

TEST(zMainDemoAmbush, TheRobotLeapsOutLooksAboutAndTaunts) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("ambush_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("ambush", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 350) << "NM01 never played";
    // Hidden until the sphere's event, never drawn meanwhile.
    EXPECT_GT(sLog.hiddenFrames, 50);
    EXPECT_EQ(sLog.hiddenShown, 0);
    // The leap: about 1.15 s (69 frames at 60 Hz), high over its point, landing on it.
    ASSERT_GT(sLog.leapFrom, 60) << "the robot never leapt";
    ASSERT_GT(sLog.leapTo, sLog.leapFrom);
    EXPECT_NEAR(sLog.leapTo - sLog.leapFrom, 69, 3);
    EXPECT_LT(sLog.leapFrom, row.frameOf("ambush_leap"));
    EXPECT_GT(sLog.leapTo, row.frameOf("ambush_leap"));
    EXPECT_GT(sLog.highest, 2.0f);
    EXPECT_NEAR(sLog.landX, kPointX, 0.01f);
    EXPECT_NEAR(sLog.landZ, kPointZ, 0.01f);
    // The wanderer's yell startles robots near it.
    ASSERT_GT(sLog.spookedAt, sLog.leapTo) << "no robot was spooked";
    EXPECT_LT(sLog.spookedAt, row.frameOf("ambush_spooked"));
    EXPECT_GE(sLog.spookedRobots, 1);
    // The cheer: three loops more, facing the player by the end.
    ASSERT_GT(sLog.tauntFrom, sLog.spookedAt) << "the robot never taunted";
    EXPECT_EQ(sLog.tauntLoops, 3);
    EXPECT_LT(sLog.tauntFrom, row.frameOf("ambush_taunt"));
    EXPECT_TRUE(sLog.tauntTo < 0 || sLog.tauntTo > row.frameOf("ambush_taunt"));
    EXPECT_GT(sLog.tauntFacing, 0.9f);

    row.expectGoldens(dir);
}
