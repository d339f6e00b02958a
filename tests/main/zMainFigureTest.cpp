// The demo run's walking figure: the README's run plays the figure's walk, frame by frame,
// and the picture of frame 300 catches it mid-stride.
#include "core/anim/xAnim.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/zAnimList.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qv27test;

namespace {

constexpr int kBones = 8; // the root on the ground, hips, torso, head, two legs
constexpr int kLeftThigh = 4;
constexpr int kRightThigh = 6;

// What the figure was like when the console was switched off: the state of the last
// frame shown.
struct figureState {
    bool found;
    bool playsTheWalk; // its player runs the list's "idle" state, whose file is the walk
    float time;
    float speed;
    uint8_t bones;
    xMat4x3 mat[1 + kBones];
};

bool sArmed = false;
figureState sFigure;

void captureFigure() {
    if (!sArmed)
        return;
    sArmed = false;
    sFigure = {};
    xBase* b = zSceneFindObject(xStrHash("DM01 FIGURE"));
    if (b == nullptr)
        return;
    zEntSimpleObj* obj = reinterpret_cast<zEntSimpleObj*>(b);
    xModelInstance* model = obj->ent.ent.model;
    if (model == nullptr || model->Anim == nullptr || model->Anim->NumSingle == 0)
        return;
    sFigure.found = true;
    const xAnimSingle& s = model->Anim->Single[0];
    xAnimTable* table = zAnimListGetTable(xStrHash("DM01 FIGURE ANIMS"));
    sFigure.playsTheWalk =
        obj->ent.atbl == table && table != nullptr &&
        s.State == xAnimTableGetState(table, "idle") && s.State->Data != nullptr &&
        s.State->Data->RawData[0] == xSTFindAsset(xStrHash("FIGURE WALK"), nullptr);
    sFigure.time = s.Time;
    sFigure.speed = s.CurrentSpeed;
    sFigure.bones = model->BoneCount;
    for (int i = 0; i <= kBones && i <= model->BoneCount; i++)
        sFigure.mat[i] = model->Mat[i];
}

// Plays the README's run (the demo data and its pad script) for `frames` frames.
figureState playDemo(int frames) {
    hostAddShutdownHook(captureFigure);
    sArmed = true;
    sFigure = {};
    runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, "-input=" QV27_DEMO_DIR "/DEMO.PAD",
                "-frames=" + std::to_string(frames)},
               [](int argc, char** argv) { zMain(argc, argv); });
    sArmed = false;
    return sFigure;
}

// The angle in degrees between the two thighs' long axes (their up rows).
float legSpread(const figureState& f) {
    const xVec3& a = f.mat[1 + kLeftThigh].up;
    const xVec3& b = f.mat[1 + kRightThigh].up;
    const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    const float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / 3.14159265f;
}

TEST(zMainFigure, TheDemoRunWalksTheFigureAndFrame300CatchesItMidStride) {
    QV27_NEEDS_DEMO();
    const figureState before = playDemo(299);
    const figureState shown = playDemo(300);
    ASSERT_TRUE(before.found);
    ASSERT_TRUE(shown.found);
    EXPECT_TRUE(shown.playsTheWalk);
    EXPECT_EQ(shown.bones, kBones);
    EXPECT_EQ(shown.speed, 1.0f);

    // One frame later the walk is one video frame further on (a one-second loop).
    const float step = std::fmod(shown.time - before.time + 1.0f, 1.0f);
    EXPECT_NEAR(step, 1.0f / 60.0f, 1e-4f);
    // ... and the bones have moved: the thighs swing.
    for (int bone : {kLeftThigh, kRightThigh}) {
        const xMat4x3& a = before.mat[1 + bone];
        const xMat4x3& b = shown.mat[1 + bone];
        const float moved = std::fabs(a.up.z - b.up.z) + std::fabs(a.at.y - b.at.y);
        EXPECT_GT(moved, 1e-3f) << bone;
    }

    // At the picture's frame the legs are far apart: each thigh swings up to 30 degrees to
    // either side, so mid-stride they are well over 40 degrees apart (0 as they pass).
    EXPECT_GT(legSpread(shown), 40.0f) << shown.time;
    // The figure stands on the floor: its root is where the asset puts it, at y = 0, and
    // its hips are above it at about their resting height.
    EXPECT_NEAR(shown.mat[0].pos.y, 0.0f, 1e-4f);
    EXPECT_NEAR(shown.mat[0].pos.x, -1.2f, 1e-4f);
    EXPECT_NEAR(shown.mat[0].pos.z, 1.0f, 1e-4f);
    EXPECT_NEAR(shown.mat[1].pos.y, 0.0f, 1e-4f); // the root bone, on the ground
    EXPECT_NEAR(shown.mat[2].pos.y, 0.95f, 0.05f);
}

} // namespace
