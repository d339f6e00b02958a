// The second character carrying a robot in the enemies' yard, played with data/demo/CARRY.PAD
// (CARRY.INI boots NM01 with him): his belly flop's rings stun the wanderer, he walks to it,
// lifts it (the carry goal), turns as he walks with it (it leans), and throws it (the throw
// goal, turned away from him). Read frame by frame from the wanderer's brain; the carried and
// thrown robot are kept as golden pictures (tests/golden/carry_carried.png,
// carry_thrown.png), renewed on purpose with QV27_RENEW_GOLDEN=1 running this test alone.
#include "core/anim/xAnim.h"
#include "core/behave/xBehaviour.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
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
#include <string>

using namespace qv27test;

namespace {

struct carryLog {
    int frames = 0;
    int stunnedAt = -1, carriedAt = -1, thrownAt = -1;
    float lean = 0.0f;       // the largest departure of the blend weight from upright
    float awayFacing = 2.0f; // the thrown robot's facing toward the player on its first frame
};

bool sArmed = false;
carryLog sLog;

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
    zNMECommon* r = robot("NM01 ROBOT WANDERER");
    if (r == nullptr || r->psyche == nullptr || r->ent.model == nullptr)
        return;
    sLog.frames++;
    const int32_t gid = r->psyche->GIDOfActive();
    if (gid == NME_GOAL_STUNNED && sLog.stunnedAt < 0)
        sLog.stunnedAt = frame;
    if (gid == NME_GOAL_CARRY) {
        if (sLog.carriedAt < 0)
            sLog.carriedAt = frame;
        if (const xAnimSingle* s = r->AnimCurSingle())
            sLog.lean = std::fmax(sLog.lean, std::fabs(s->BilinearLerp[0] - 1.0f));
    }
    if (gid == NME_GOAL_THROW && sLog.thrownAt < 0) {
        sLog.thrownAt = frame;
        const xMat4x3& m = *r->ent.model->Mat;
        const float dx = player->model->Mat->pos.x - m.pos.x;
        const float dz = player->model->Mat->pos.z - m.pos.z;
        const float len = std::hypot(dx, dz);
        if (len > 0.001f)
            sLog.awayFacing = (m.at.x * dx + m.at.z * dz) / len;
    }
}

} // namespace

TEST(zMainDemoCarry, TheSecondCharacterLiftsAStunnedRobotTurnsAndThrowsIt) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("carry_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("carry", row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;

    ASSERT_GT(sLog.frames, 400) << "NM01 never played";
    ASSERT_GT(sLog.stunnedAt, 130) << "the rings never stunned the wanderer";
    ASSERT_GT(sLog.carriedAt, sLog.stunnedAt) << "never lifted";
    EXPECT_LT(sLog.carriedAt, 420);
    EXPECT_GT(sLog.lean, 0.05f) << "turning with it, it leans";
    ASSERT_GT(sLog.thrownAt, sLog.carriedAt) << "never thrown";
    EXPECT_LT(sLog.thrownAt, row.frameOf("carry_thrown"));
    EXPECT_LT(sLog.awayFacing, -0.9f) << "turned away from him at once";

    row.expectGoldens(dir);
}
