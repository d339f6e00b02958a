// The lasso played through the program (LASSO.INI boots DM02 with the second character in
// his first costume, whose pack holds his tongue's tip; LASSOROPE.INI with his second, which
// has none; data/demo/LASSO.PAD plays both): he runs south under the trailer hitch hanging
// at (0.5, 5, -14), throws his lasso at it with Y, swings out under it toward the yard's
// south edge and back, and lets go with A on the way back. Read frame by frame from the
// scene; the tongue at the hitch and the rope to it are kept as golden pictures
// (tests/golden/lasso_*.png, renewed on purpose by copying the runs' frames of that number).
#include "game/player/zEntPlayer.h"
#include "game/player/zLasso.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct lassoLog {
    int frames = 0;   // frames the second character was seen in DM02
    int hitches = -1; // the hitch list as first seen
    bool hitchIsTheScenes = false;
    int targetAt = 0;           // first frame the swing record held the hitch
    int swingFrames = 0;        // frames with the rope taut and the swing running
    float lowestSwingY = 99.0f; // his lowest height while swinging
    float farthestSouth = 0.0f; // his smallest z while on the rope
    int tongueMode = -1;        // the rope's drawing mode while it was out
    int releasedAt = 0;         // first frame after the swing with no target
    int landedAt = 0;           // first frame on the ground after that
    float landedZ = 0.0f;
};

bool sArmed = false;
lassoLog sLog;

constexpr uint32_t ROPE_SWINGING = 0xC21;

void watch(uint32_t f) {
    const int frame = static_cast<int>(f);
    if (!sArmed)
        return;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (sc == nullptr || sc->sceneID != xFourCC('D', 'M', '0', '2') || ent == nullptr ||
        hostIsPoisoned(ent) || gCurrentPlayer != 1 || ent->model == nullptr ||
        ent->model->Mat == nullptr)
        return;
    sLog.frames++;
    if (sLog.hitches < 0) {
        sLog.hitches = sNumHitches;
        sLog.hitchIsTheScenes = sNumHitches > 0 && sHitch[0] != nullptr &&
                                sHitch[0]->base.id == xStrHash("LASSO HITCH");
    }
    const xVec3 pos = ent->model->Mat->pos;
    const zPlayerGlobals& p = globals.player;
    if (p.lassoTarget != nullptr) {
        if (sLog.targetAt == 0 && sNumHitches > 0 && p.lassoTarget == sHitch[0])
            sLog.targetAt = frame;
        if (globals.lasso.flags == ROPE_SWINGING) {
            sLog.swingFrames++;
            if (pos.y < sLog.lowestSwingY)
                sLog.lowestSwingY = pos.y;
            sLog.tongueMode = static_cast<int>(globals.lasso.tongueMode);
        }
        if (pos.z < sLog.farthestSouth)
            sLog.farthestSouth = pos.z;
    } else if (sLog.swingFrames > 0 && sLog.releasedAt == 0) {
        sLog.releasedAt = frame;
    } else if (sLog.releasedAt != 0 && sLog.landedAt == 0 && p.jumpState == 0) {
        sLog.landedAt = frame;
        sLog.landedZ = pos.z;
    }
}

// Plays the demo table's row `name` into dir and compares its golden picture.
void play(const char* name, const std::string& dir) {
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow(name, row));
    sLog = {};
    zMainRunWatch();
    hostAddFrameObserver(watch);
    sArmed = true;
    drawFrom(row.firstGoldenFrame() - kDrawLead, row.lastGoldenFrame());
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    row.expectGoldens(dir);
}

// What both runs share: the hitch found by his own set-up, caught after the Y press at 160,
// a swing that carries him off the floor out past the hitch, and a landing after A at 340.
void expectTheSwing() {
    ASSERT_GT(sLog.frames, 380) << "the second character never played DM02";
    EXPECT_EQ(sLog.hitches, 1);
    EXPECT_TRUE(sLog.hitchIsTheScenes);
    EXPECT_GE(sLog.targetAt, 160);
    EXPECT_LT(sLog.targetAt, 170);
    EXPECT_GT(sLog.swingFrames, 120) << "he hung on the rope for over two seconds";
    EXPECT_GT(sLog.lowestSwingY, 0.1f) << "the swing kept him off the floor";
    EXPECT_LT(sLog.farthestSouth, -16.0f) << "he swung out past the hitch at z -14";
    EXPECT_GT(sLog.releasedAt, 340);
    EXPECT_LT(sLog.releasedAt, 350);
    EXPECT_GT(sLog.landedAt, sLog.releasedAt);
    EXPECT_GT(sLog.landedZ, -14.0f) << "let go on the way back, he lands north of the hitch";
}

} // namespace

TEST(zMainDemoLasso, WithHisTongueTipTheSecondCharacterSwingsOnHisTongue) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("lasso_png");
    ASSERT_NO_FATAL_FAILURE(play("lasso/tongue", dir));
    expectTheSwing();
    EXPECT_EQ(sLog.tongueMode, 1);
}

TEST(zMainDemoLasso, WithoutTheTipTheSameSwingShowsTheRopeAndLoop) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("lasso_rope_png");
    ASSERT_NO_FATAL_FAILURE(play("lasso/rope", dir));
    expectTheSwing();
    EXPECT_EQ(sLog.tongueMode, 0);
}
