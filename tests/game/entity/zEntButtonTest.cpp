// Buttons: what presses them, the travel down and back that follows their mover, the timed
// release, and the pressure plate that stays down only while held.
#include "game/entity/zEntButton.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/save/xSerial.h"
#include "host/os/hostOS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr float kDt = 1.0f / 60.0f;

struct ButtonSetup {
    uint32_t mode = ZBUTTON_MODE_BUTTON;
    uint32_t timedRelease = 0;
    float releaseTime = 0.0f;
    uint32_t pressMask = 0x1;
};

// A button asset at height 1 whose mover slides it 0.3 down its up row in 0.25 s, a slide
// that returns (the button holds it at the bottom while down).
std::vector<uint8_t> buttonAsset(const ButtonSetup& s) {
    std::vector<uint8_t> bytes(ZBUTTON_ASSET_SIZE);
    xEntAsset* e = reinterpret_cast<xEntAsset*>(bytes.data());
    e->base.id = 500;
    e->base.baseType = BT_BUTTON;
    e->base.baseFlags = 1;
    e->flags = XENT_VISIBLE;
    e->pos[1] = 1.0f;
    for (int i = 0; i < 3; i++)
        e->scale[i] = 1.0f;
    *reinterpret_cast<be<uint32_t>*>(bytes.data() + 84) = s.mode;
    *reinterpret_cast<be<uint32_t>*>(bytes.data() + 92) = s.timedRelease;
    *reinterpret_cast<be<float>*>(bytes.data() + 96) = s.releaseTime;
    *reinterpret_cast<be<uint32_t>*>(bytes.data() + 100) = s.pressMask;
    xEntMotionAsset* m = reinterpret_cast<xEntMotionAsset*>(bytes.data() + ZBUTTON_MOTION_OFFSET);
    m->type = XENTMOTION_TYPE_MECH;
    m->mech.type = XENTMOTION_MECH_SLIDE;
    m->mech.flags = XENTMOTION_MECH_RETURN;
    m->mech.sldAxis = 1;
    m->mech.sldDist = -0.3f;
    m->mech.sldTime = 0.25f;
    return bytes;
}

class zEntButtonTest : public ::testing::Test {
  protected:
    int level = 0;
    std::vector<uint8_t> asset;
    _zEntButton button{};
    xModelInstance model{};
    xMat4x3 mat{};

    void SetUp() override {
        OSInit();
        xMemInit();
        level = xMemPushBase();
    }
    void TearDown() override { xMemPopBase(level); }

    void make(const ButtonSetup& s) {
        asset = buttonAsset(s);
        button = {};
        zEntButton_Init(&button, xAssetView(asset.data(), asset.size()));
        xEnt& e = button.ent.ent;
        e.base.kind = &zEntButtonKind;
        mat = g_I3;
        model = {};
        model.Mat = &mat;
        model.Scale = {1.0f, 1.0f, 1.0f};
        e.model = &model;
        xBoundMakeSphere(e.bound, {0.0f, 1.0f, 0.0f}, 0.5f);
        e.boundUpdate = nullptr;
        ASSERT_NE(e.frame, nullptr) << "a button moves, so it has a frame";
        zEntButton_Reset(&button, nullptr);
        zEntButton_Setup(&button, nullptr);
        e.frame->transform = mat;
    }
    void run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kDt)
            zEntButton_Update(&button.ent.ent, nullptr, kDt);
    }
    float height() const { return mat.pos.y; }
};

} // namespace

TEST_F(zEntButtonTest, OnlyAPresserItsMaskNamesPressesAnUpButton) {
    make({});
    ASSERT_FLOAT_EQ(height(), 1.0f) << "placed as its asset says";
    run(0.1f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP);
    EXPECT_FLOAT_EQ(height(), 1.0f) << "the mover waits at its start";

    zEntButton_Press(&button, 0x4 | 0x8);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP) << "no bit of its mask 0x1";
    zEntButton_Hold(&button, 0x400);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP);

    zEntButton_Press(&button, 0x1);
    EXPECT_EQ(button.state, ZBUTTON_STATE_GOING_DOWN);
    EXPECT_FLOAT_EQ(button.timePressed, 0.0f);

    // Disabled, a button is not moved by a press.
    make({});
    button.ent.ent.base.baseFlags &= static_cast<uint16_t>(~XBASE_ENABLED);
    zEntButton_Press(&button, 0x1);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP);
}

TEST_F(zEntButtonTest, APressedButtonGoesDownStaysDownAndComesBackAfterItsReleaseTime) {
    make({ZBUTTON_MODE_BUTTON, 1, 2.0f, 0x1});
    run(0.05f);
    zEntButton_Press(&button, 0x1);
    run(0.4f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN);
    EXPECT_NEAR(height(), 0.7f, 1e-5f) << "0.3 down";
    EXPECT_TRUE(xEntMotionIsStopped(&button.motion)) << "held at the bottom";
    zEntButton_Press(&button, 0x1);
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN) << "a press while down does nothing";

    run(1.0f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN) << "1.4 s after the press";
    run(0.7f);
    EXPECT_NE(button.state, ZBUTTON_STATE_DOWN) << "2.1 s after the press";
    run(0.5f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP);
    EXPECT_NEAR(height(), 1.0f, 1e-5f);
    EXPECT_TRUE(xEntMotionIsStopped(&button.motion));

    // Without a timed release it stays down.
    make({ZBUTTON_MODE_BUTTON, 0, 2.0f, 0x1});
    zEntButton_Press(&button, 0x1);
    run(5.0f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN);
}

TEST_F(zEntButtonTest, APlateStaysDownOnlyWhileItIsHeld) {
    make({ZBUTTON_MODE_PLATE, 0, 0.0f, ZBUTTON_HOLD_STAND});
    run(0.05f);
    zEntButton_Hold(&button, ZBUTTON_HOLD_STAND); // a sphere bound: no footprint test
    EXPECT_EQ(button.state, ZBUTTON_STATE_GOING_DOWN);
    for (int i = 0; i < 40; i++) {
        zEntButton_Update(&button.ent.ent, nullptr, kDt);
        zEntButton_Hold(&button, ZBUTTON_HOLD_STAND);
    }
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN) << "held all the way down";
    EXPECT_NEAR(height(), 0.7f, 1e-5f);

    run(0.3f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_DOWN) << "inside the half-second window";
    run(0.5f);
    EXPECT_NE(button.state, ZBUTTON_STATE_DOWN) << "the window ran out without a Hold";
    run(0.5f);
    EXPECT_EQ(button.state, ZBUTTON_STATE_UP);
    EXPECT_NEAR(height(), 1.0f, 1e-5f);
}

// The pulse all buttons share: 2.5 a second in the multiplier, turning at 0 and 1, falling
// first; each channel is 0.6 + 0.4 times the multiplier, so a cycle 1.0 -> 0.6 -> 1.0 takes
// 0.8 s.
TEST_F(zEntButtonTest, ThePulseFallsFirstAndRunsBetweenSixTenthsAndOne) {
    sColorMultiplier = 1.0f;
    sColorMultiplierSign = 1;
    // Steps of 0.1 s: the first step turns at 1, then four fall to 0, four rise to 1.
    const float channel[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 0.9f};
    for (size_t i = 0; i < sizeof(channel) / sizeof(channel[0]); i++) {
        SCOPED_TRACE(i);
        zEntButton_SceneUpdate(0.1f);
        EXPECT_NEAR(sRedMultiplier, channel[i], 1e-5f);
        EXPECT_FLOAT_EQ(sGreenMultiplier, sRedMultiplier);
        EXPECT_FLOAT_EQ(sBlueMultiplier, sRedMultiplier);
    }

    // Mode-0 buttons take it when drawn; a plate keeps its model's colour. (Hidden, so that
    // nothing is drawn here.)
    const float c = sRedMultiplier;
    make({ZBUTTON_MODE_BUTTON});
    button.ent.ent.flags = 0;
    model.RedMultiplier = model.GreenMultiplier = model.BlueMultiplier = 1.0f;
    zEntButton_Render(&button.ent.ent);
    EXPECT_FLOAT_EQ(model.RedMultiplier, c);
    EXPECT_FLOAT_EQ(model.BlueMultiplier, c);
    make({ZBUTTON_MODE_PLATE});
    button.ent.ent.flags = 0;
    model.RedMultiplier = model.GreenMultiplier = model.BlueMultiplier = 1.0f;
    zEntButton_Render(&button.ent.ent);
    EXPECT_FLOAT_EQ(model.RedMultiplier, 1.0f);
    sColorMultiplier = 1.0f;
    sColorMultiplierSign = 1;
}

// The pulse runs on across scenes, but a console switched on again starts it at its top,
// falling, wherever the run before it was switched off.
TEST(zEntButtonPulse, APowerOnStartsThePulseAtItsTop) {
    OSInit();
    zEntButton_SceneUpdate(0.1f);
    zEntButton_SceneUpdate(0.1f); // turned at the top, then a quarter of the way down
    ASSERT_NEAR(sRedMultiplier, 0.9f, 1e-5f);
    OSInit();
    EXPECT_FLOAT_EQ(sRedMultiplier, 1.0f);
    const float channel[] = {1.0f, 0.9f, 0.8f};
    for (size_t i = 0; i < sizeof(channel) / sizeof(channel[0]); i++) {
        SCOPED_TRACE(i);
        zEntButton_SceneUpdate(0.1f);
        EXPECT_NEAR(sRedMultiplier, channel[i], 1e-5f);
    }
    OSInit();
}

// Down, a button with a pressed model draws that model in its main model's place, with the
// main model's light kit; the entity keeps its main model.
TEST_F(zEntButtonTest, ADownButtonDrawsItsPressedModelWithTheMainKit) {
    make({ZBUTTON_MODE_BUTTON, 0, 0.0f, 0x1});
    xModelInstance pressed{};
    pressed.RedMultiplier = pressed.GreenMultiplier = pressed.BlueMultiplier = 1.0f;
    button.pressedModel = &pressed;
    xLightKit* kit = reinterpret_cast<xLightKit*>(&level); // only compared
    model.LightKit = kit;
    model.RedMultiplier = 1.0f;
    zEntButton_Press(&button, 0x1);
    run(0.5f);
    ASSERT_EQ(button.state, ZBUTTON_STATE_DOWN);
    EXPECT_EQ(pressed.Mat, model.Mat) << "the two share their placement";
    button.ent.ent.flags = 0;
    sColorMultiplier = 0.0f;
    sRedMultiplier = 0.6f;
    zEntButton_Render(&button.ent.ent);
    EXPECT_EQ(pressed.LightKit, kit);
    EXPECT_EQ(button.ent.ent.model, &model);
    EXPECT_FLOAT_EQ(model.RedMultiplier, 1.0f) << "the pulse is not drawn while down";
    button.pressedModel = nullptr;
    sColorMultiplier = sRedMultiplier = 1.0f;
}

// Saved down or going down, a button loads going down, without telling its links.
TEST_F(zEntButtonTest, ASavedDownButtonLoadsGoingDown) {
    st_SERIAL_PERCID_SIZE tableIds[1] = {};
    xSerialStartup(128, tableIds);
    const struct {
        uint32_t saved, loaded;
    } cases[] = {{ZBUTTON_STATE_UP, ZBUTTON_STATE_UP},
                 {ZBUTTON_STATE_GOING_DOWN, ZBUTTON_STATE_GOING_DOWN},
                 {ZBUTTON_STATE_DOWN, ZBUTTON_STATE_GOING_DOWN},
                 {ZBUTTON_STATE_COMING_UP, ZBUTTON_STATE_UP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        make({});
        button.state = c.saved;
        xSerial s;
        s.setClient(button.ent.ent.base.id);
        zEntButton_Save(&button, &s);
        make({});
        s.setClient(button.ent.ent.base.id);
        zEntButton_Load(&button, &s);
        EXPECT_EQ(button.state, c.loaded);
    }
    xSerialShutdown();
}
