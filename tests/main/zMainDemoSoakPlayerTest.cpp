// The soak run's two scenes (SOAK.INI: DM01, then DM02 and back) are played by the same
// player: in each of them the first character stands upright on the floor, with his table
// and his costume's body, and turned the way the scene's start says.
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace qv27test;

namespace {

struct sceneSample {
    int frames = 0;       // frames seen with the player in the scene
    int upright = 0;      // of them, with the model's up row pointing up
    int onFloor = 0;      // standing at floor height
    std::string table;    // the animation table's name
    uint32_t bones = 0;   // of the body
    float facingX = 0.0f; // the model's at row when first seen
    float facingZ = 0.0f;
};

std::map<uint32_t, sceneSample> sSeen;
bool sArmed = false;

void watch(uint32_t) {
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || ent == nullptr || hostIsPoisoned(ent) || ent->model == nullptr ||
        hostIsPoisoned(ent->model) || ent->model->Mat == nullptr || ent->model->Anim == nullptr)
        return;
    if (sc->sceneID != xFourCC('D', 'M', '0', '1') && sc->sceneID != xFourCC('D', 'M', '0', '2'))
        return;
    sceneSample& s = sSeen[sc->sceneID];
    const xMat4x3& m = ent->model->Mat[0];
    if (s.frames == 0) {
        s.table = ent->model->Anim->Table->Name;
        s.bones = ent->model->BoneCount;
        s.facingX = m.at.x;
        s.facingZ = m.at.z;
    }
    s.frames++;
    s.upright += m.up.y > 0.99f ? 1 : 0;
    s.onFloor += globals.player.jumpState == 0 && std::fabs(m.pos.y) < 0.05f ? 1 : 0;
}

} // namespace

TEST(zMainDemoSoakPlayer, BothScenesHaveTheSamePlayerStandingUpright) {
    QV27_NEEDS_DEMO();
    hostAddFrameEndObserver(watch);
    sSeen.clear();
    sArmed = true;
    const hostRunResult r =
        runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-ini=SOAK.INI", "-frames=720"},
                   [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    ASSERT_EQ(sSeen.size(), 2u) << "the soak run did not reach both scenes";
    const sceneSample& dm01 = sSeen[xFourCC('D', 'M', '0', '1')];
    const sceneSample& dm02 = sSeen[xFourCC('D', 'M', '0', '2')];
    for (const sceneSample* s : {&dm01, &dm02}) {
        SCOPED_TRACE(s == &dm01 ? "DM01" : "DM02");
        EXPECT_GT(s->frames, 60);
        EXPECT_EQ(s->upright, s->frames);
        EXPECT_GT(s->onFloor, s->frames / 2);
        EXPECT_EQ(s->table, "VQ");
    }
    EXPECT_EQ(dm02.bones, dm01.bones);
    EXPECT_GT(dm02.bones, 1u);
    // DM02's start turns him half round: he faces -z.
    EXPECT_NEAR(dm02.facingX, 0.0f, 0.01f);
    EXPECT_NEAR(dm02.facingZ, -1.0f, 0.01f);
}
