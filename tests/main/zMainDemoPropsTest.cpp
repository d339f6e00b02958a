// The props west of the start played through the program (data/demo/PROPS.PAD): the sign
// turns to face the camera about the vertical while the player walks to the button, and the
// bubble spin presses the button, which goes down and draws its pressed model; walking on,
// the player enters the trigger that makes the figure stand, and his spin cracks the crate,
// then breaks it, and the crate drops a shiny. Read frame by frame from the game state; the
// pictures of the sign, of the button down, of the cracked crate and of the shiny dropping
// are kept as golden ones (tests/golden/props_*.png, renewed on purpose by copying the run's frames
// of those numbers).
#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/str/xString.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/zGlobals.h"
#include "testDemoTable.h"
#include "testGolden.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "zMainDrawFrom.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace qv27test;

namespace {

struct propsLog {
    bool seen = false;
    uint32_t downFrame = 0;
    bool pressedModel = false;
    // The worst agreement seen, after the walk began, between the sign's facing and the
    // horizontal direction to the camera (1: straight at it), and the sign's largest tilt.
    float worstFacing = 1.0f;
    float largestTilt = 0.0f;
    // The crate: the first frame drawn cracked, the frame it vanished, and whether it was
    // still whole then; the highest the dropped shiny rose above its place; the figure's
    // state once the player entered the trigger.
    uint32_t crackedFrame = 0;
    uint32_t goneFrame = 0;
    float shinyRise = 0.0f;
    std::string figureState;
};

bool sArmed = false;
propsLog sLog;

void watch(uint32_t frame) {
    if (!sArmed || frame < 880)
        return;
    const xEnt* b = demoEntity("PROPS BUTTON", &zEntButtonKind);
    const xEnt* sign = demoEntity("PROPS SIGN", &zEntSimpleObjKind);
    if (b == nullptr || sign == nullptr || sign->model == nullptr)
        return;
    sLog.seen = true;
    const _zEntButton* button = reinterpret_cast<const _zEntButton*>(b);
    if (sLog.downFrame == 0 && button->state == ZBUTTON_STATE_DOWN) {
        sLog.downFrame = frame;
        sLog.pressedModel = button->pressedModel != nullptr;
    }
    const xMat4x3& m = *sign->model->Mat;
    const xVec3 cam = globals.camera.mat.pos;
    float dx = cam.x - m.pos.x, dz = cam.z - m.pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float a = std::sqrt(m.at.x * m.at.x + m.at.z * m.at.z);
    if (d > 0.0f && a > 0.0f) {
        const float facing = (dx * m.at.x + dz * m.at.z) / (d * a);
        if (facing < sLog.worstFacing)
            sLog.worstFacing = facing;
    }
    const float tilt = std::fabs(m.at.y);
    if (tilt > sLog.largestTilt)
        sLog.largestTilt = tilt;

    const xEnt* crate = demoEntity("PROPS CRATE", &zEntSimpleObjKind);
    if (crate != nullptr && crate->model != nullptr) {
        const zDestructible* d = zDestructibleGetFromEntity(const_cast<xEnt*>(crate));
        if (sLog.crackedFrame == 0 && d != nullptr && d->state == 1 &&
            crate->model->ModelID == xStrHash("PROPS CRATE CRACKED MODEL"))
            sLog.crackedFrame = frame;
        if (sLog.goneFrame == 0 && !xEntIsVisible(crate) && !xBaseIsEnabled(&crate->base))
            sLog.goneFrame = frame;
    }
    if (const xEnt* shiny = demoEntity("PROPS DROPPED SHINY", &zEntPickupKind))
        if (shiny->model != nullptr && shiny->model->Mat != nullptr) {
            const float rise = shiny->model->Mat->pos.y - 0.5f;
            if (rise > sLog.shinyRise)
                sLog.shinyRise = rise;
        }
    if (const xEnt* figure = demoEntity("DM01 FIGURE", &zEntSimpleObjKind))
        if (figure->model != nullptr && figure->model->Anim != nullptr &&
            figure->model->Anim->Single != nullptr &&
            figure->model->Anim->Single[0].State != nullptr)
            sLog.figureState = figure->model->Anim->Single[0].State->Name;
}

} // namespace

TEST(zMainDemoProps, TheSignFacesTheCameraAndTheSpinPressesTheButtonDown) {
    QV27_NEEDS_DEMO();
    const std::string dir = scratchDir("props_png");
    demoRow row;
    ASSERT_NO_FATAL_FAILURE(readDemoRow("props", row));
    sLog = {};
    drawFrom(row.firstGoldenFrame() - kDrawLead);
    playDemoPad(row.pad, row.frames, row.goldenFrames(), dir, watch, &sArmed);
    ASSERT_TRUE(sLog.seen) << "no props in DM01";
    // The spin at frame 1000 presses it; a quarter of a second later it rests down.
    EXPECT_GT(sLog.downFrame, 1000u);
    EXPECT_LT(sLog.downFrame, 1040u);
    EXPECT_TRUE(sLog.pressedModel);
    // Turned about the vertical only, toward the camera (the camera it faced was the one of
    // the frame before, so allow a little).
    EXPECT_GT(sLog.worstFacing, 0.99f);
    EXPECT_LT(sLog.largestTilt, 1e-4f);

    // The spin at 1150 hits the crate as his hands sweep over it: its 6th hit of 20 hit points
    // (30 percent) cracks it, its 18th (90 percent) breaks it; it vanishes, disabled, and its
    // Destroy throws the shiny up and over to its place.
    EXPECT_GT(sLog.crackedFrame, 1150u);
    EXPECT_LT(sLog.crackedFrame, 1180u);
    EXPECT_GT(sLog.goneFrame, sLog.crackedFrame);
    EXPECT_LT(sLog.goneFrame, 1200u);
    EXPECT_GT(sLog.shinyRise, 1.0f);
    // The trigger by the crate set the figure's list entry 2 looping: it stands.
    EXPECT_EQ(sLog.figureState, "loop1");

    row.expectGoldens(dir);
}
