// Falls out of two fights' ground, played through the program: off Korvish's pier into the
// sea (row korvish2/sea, SEA.PAD: the sea floor of DK02, packs/DK02/oob.txt) and off the zap-gun
// robots' yard into the pit south of it (row zappers/pit, PIT.PAD: the pit of the first scene's
// level in ZP01, packs/ZP01/oob.txt). Both floors are out of bounds with a 1-second delay: a
// second after he lands the rescue grabs him, the hand carries him off as the screen fades to
// black, the game loses its chance (the scene resets), and the hand sets him down at the check
// point, his start, as the screen fades in; he plays on there on solid ground. Read frame by
// frame from the game state; the pictures of the hand holding him and of him set down are the
// rows' golden ones (tests/golden/korvish2_sea_*.png, zappers_pit_*.png).
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/surface/xSurface.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace qv27test;

namespace {

struct fallCase {
    const char* row;
    uint32_t scene;
    xVec3 start; // the player's start in the scene, the check point stored as it begins
};

struct fallLog {
    int frames = 0;
    bool startSeen = false;
    xVec3 startCheckpoint = {};
    uint32_t landFrame = 0; // first frame on the out-of-bounds floor
    float landY = 0.0f;
    uint32_t grabFrame = 0; // first frame of the grab
    uint32_t dropFrame = 0; // first frame of the drop
    uint32_t endFrame = 0;  // first frame back in the in state after the drop
    int grabs = 0;
    bool wasGrab = false;
    float minFade = 1.0f;
    float rootShift = 0.0f; // the largest carry of the held model's root bone in the grab
    int resetsAtGrab = -1, resetsAtDrop = -1;
    xVec3 endPos = {};
    xVec3 endCheckpoint = {};
    uint32_t endOwners = 0;
    float endFade = 0.0f;
    // The run's last frame.
    xVec3 lastPos = {};
    bool lastOnSolidGround = false;
    int32_t lastState = -1;
};

uint32_t sScene = 0;
bool sArmed = false;
fallLog sLog;
int sResets = 0; // scene resets announced on the program's step trace: chances lost

void onStep(const char* step) {
    if (std::strcmp(step, "scene reset") == 0)
        sResets++;
}

void watch(uint32_t frame) {
    using namespace oob_state::OOBState;
    const zScene* sc = globals.sceneCur;
    const xEnt* ent = globals.player.ent;
    if (!sArmed || sc == nullptr || hostIsPoisoned(sc) || sc->sceneID != sScene || ent == nullptr ||
        hostIsPoisoned(ent) || ent->frame == nullptr || shared.current == nullptr)
        return;
    const zPlayerGlobals& p = globals.player;
    sLog.frames++;
    if (!sLog.startSeen) {
        sLog.startSeen = true;
        sLog.startCheckpoint = p.checkpointPos;
    }
    const bool onOOB = p.floorSurface != nullptr && zSurfaceOutOfBounds(p.floorSurface);
    if (sLog.landFrame == 0 && onOOB) {
        sLog.landFrame = frame;
        sLog.landY = ent->frame->transform.pos.y;
    }
    const int32_t state = shared.current->type;
    if (state == STATE_GRAB && !sLog.wasGrab)
        sLog.grabs++;
    sLog.wasGrab = state == STATE_GRAB;
    if (sLog.grabFrame == 0 && state == STATE_GRAB) {
        sLog.grabFrame = frame;
        sLog.resetsAtGrab = sResets;
    }
    if (sLog.dropFrame == 0 && state == STATE_DROP) {
        sLog.dropFrame = frame;
        sLog.resetsAtDrop = sResets;
    }
    if (state == STATE_GRAB && ent->model != nullptr && ent->model->Mat != nullptr &&
        ent->model->BoneCount > 0) {
        const xVec3& root = ent->model->Mat[1].pos;
        const float shift = std::sqrt(root.x * root.x + root.y * root.y + root.z * root.z);
        if (shift > sLog.rootShift)
            sLog.rootShift = shift;
    }
    if (shared.fade < sLog.minFade)
        sLog.minFade = shared.fade;
    if (sLog.dropFrame != 0 && sLog.endFrame == 0 && state == STATE_IN) {
        sLog.endFrame = frame;
        sLog.endPos = ent->frame->transform.pos;
        sLog.endCheckpoint = p.checkpointPos;
        sLog.endOwners = p.controlOwner;
        sLog.endFade = shared.fade;
    }
    sLog.lastPos = ent->frame->transform.pos;
    sLog.lastOnSolidGround = p.floorSurface != nullptr && !onOOB;
    sLog.lastState = state;
}

class zMainDemoFallRescue : public ::testing::TestWithParam<fallCase> {};

TEST_P(zMainDemoFallRescue, TheHandLiftsHimOutAndSetsHimDownAtTheCheckPoint) {
    QV27_NEEDS_DEMO();
    const fallCase& c = GetParam();
    std::string folder = c.row;
    for (char& ch : folder)
        if (ch == '/')
            ch = '_';
    const std::string dir = scratchDir(folder + "_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow(c.row, row));
    sLog = {};
    sResets = 0;
    sScene = c.scene;
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    zMainRunWatch();
    hostAddFrameObserver(watch);
    xTraceSet(onStep);
    sArmed = true;
    runConsole(row.args(dir), [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    xTraceSet(nullptr);

    ASSERT_GT(sLog.frames, row.frames / 2) << "the scene never played";
    // The check point stored as the scene began: his start.
    EXPECT_NEAR(sLog.startCheckpoint.x, c.start.x, 1e-3f);
    EXPECT_NEAR(sLog.startCheckpoint.y, c.start.y, 1e-3f);
    EXPECT_NEAR(sLog.startCheckpoint.z, c.start.z, 1e-3f);
    // He falls onto the out-of-bounds floor below the ground he left.
    ASSERT_NE(sLog.landFrame, 0u) << "never on an out-of-bounds floor";
    EXPECT_LT(sLog.landY, c.start.y - 1.5f);
    // Its delay of 1 s: the grab comes 60 frames after the landing, with no chance lost yet.
    EXPECT_GE(sLog.grabFrame, sLog.landFrame + 59);
    EXPECT_LE(sLog.grabFrame, sLog.landFrame + 61);
    EXPECT_EQ(sLog.resetsAtGrab, 0);
    // The hand carries him off: his root bone moves out with it, units away.
    EXPECT_GT(sLog.rootShift, 1.0f);
    // The fade reaches black; the drop comes after the grab's 2 s fade and the lost chance:
    // the scene reset once.
    EXPECT_EQ(sLog.minFade, 0.0f);
    EXPECT_GT(sLog.dropFrame, sLog.grabFrame + 120);
    EXPECT_EQ(sLog.resetsAtDrop, 1);
    ASSERT_NE(sLog.endFrame, 0u) << "the drop never ended";
    // Set down at the check point, the control and the picture back.
    EXPECT_NEAR(sLog.endPos.x, sLog.endCheckpoint.x, 1e-3f);
    EXPECT_NEAR(sLog.endPos.z, sLog.endCheckpoint.z, 1e-3f);
    EXPECT_NEAR(sLog.endCheckpoint.x, c.start.x, 1e-3f);
    EXPECT_NEAR(sLog.endCheckpoint.z, c.start.z, 1e-3f);
    EXPECT_EQ(sLog.endOwners & ZCONTROL_OWNER_OOB, 0u);
    EXPECT_EQ(sLog.endFade, 1.0f);
    // And he plays on there: at the run's end on solid ground near his start, one rescue and
    // one chance lost in all.
    EXPECT_TRUE(sLog.lastOnSolidGround);
    EXPECT_NEAR(sLog.lastPos.y, c.start.y, 0.05f);
    EXPECT_LT(std::hypot(sLog.lastPos.x - c.start.x, sLog.lastPos.z - c.start.z), 1.0f);
    EXPECT_EQ(sLog.lastState, oob_state::OOBState::STATE_IN);
    EXPECT_EQ(sLog.grabs, 1);
    EXPECT_EQ(sResets, 1);

    row.expectGoldens(dir);
}

// DK02 and ZP01 start the player at (0, 0, 0) (their "PLAYER" assets).
const fallCase kCases[] = {
    {"korvish2/sea", xFourCC('D', 'K', '0', '2'), {0.0f, 0.0f, 0.0f}},
    {"zappers/pit", xFourCC('Z', 'P', '0', '1'), {0.0f, 0.0f, 0.0f}},
};

std::string caseName(const ::testing::TestParamInfo<fallCase>& info) {
    std::string s = info.param.row;
    for (char& ch : s)
        if (ch == '/')
            ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Rows, zMainDemoFallRescue, ::testing::ValuesIn(kCases), caseName);

} // namespace
