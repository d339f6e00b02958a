#include "core/pad/xPad.h"
#include "core/trc/xTRC.h"
#include "host/pad/hostPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool sMenu = false;
bool sPaused = false;
uint32_t sScreenAdjust = 0;

constexpr float DT = 1.0f / 60.0f;

// Pad 0 enabled on an idle controller, with the game's state under the test's control.
struct padFixture {
    padFixture() {
        sMenu = false;
        sPaused = false;
        sScreenAdjust = 0;
        xPadSetGameHooks({[] { return sScreenAdjust; }, [] { return sMenu; },
                          [] { return sPaused; }, nullptr, 0});
        xPadInit();
        xTRCInit();
        hostPadSetStatus(0, hostPadStatus{});
        xPadEnable(0);
    }
    ~padFixture() {
        hostPadUseScript(0);
        hostPadPlugIn(0);
        xPadSetGameHooks({});
    }
    _tagxPad& pad() { return mPad[0]; }
    void frame(const hostPadStatus& s, float dt = DT) {
        hostPadSetStatus(0, s);
        EXPECT_EQ(xPadUpdate(0, dt), 1);
    }
};

hostPadStatus press(uint16_t buttons) {
    hostPadStatus s{};
    s.buttons = buttons;
    return s;
}

hostPadStatus stick(int8_t x, int8_t y) {
    hostPadStatus s{};
    s.stickX = x;
    s.stickY = y;
    return s;
}

int bitIndex(uint32_t bit) {
    int i = 0;
    while (!(bit & 1u)) {
        bit >>= 1;
        i++;
    }
    return i;
}

// The frames (from 0) on which `bit` was newly pressed while `s` is held for `frames`.
std::vector<int> pressFrames(padFixture& f, const hostPadStatus& s, uint32_t bit, int frames) {
    std::vector<int> at;
    for (int i = 0; i < frames; i++) {
        f.frame(s);
        if (f.pad().pressed & bit)
            at.push_back(i);
    }
    return at;
}

} // namespace

TEST(xPad, EnableOnlyPadZeroOnce) {
    padFixture f;
    EXPECT_EQ(f.pad().state, XPAD_STATE_ENABLED);
    EXPECT_EQ(gTrcPad[0].state, TRC_PadInserted);
    EXPECT_TRUE(f.pad().flags & XPAD_FLAG_RUMBLE_ON);

    EXPECT_EQ(xPadEnable(1), &mPad[1]);
    EXPECT_EQ(mPad[1].state, XPAD_STATE_OFF);
    EXPECT_EQ(xPadEnable(4), nullptr);
    EXPECT_EQ(xPadEnable(-1), nullptr);

    // A second enable leaves the record alone.
    f.pad().port = 3;
    EXPECT_EQ(xPadEnable(0), &mPad[0]);
    EXPECT_EQ(f.pad().port, 3);
    f.pad().port = 0;

    xPadRumbleEnable(0, 0);
    EXPECT_FALSE(f.pad().flags & XPAD_FLAG_RUMBLE_ON);
    xPadRumbleEnable(0, 1);
    EXPECT_TRUE(f.pad().flags & XPAD_FLAG_RUMBLE_ON);
    f.pad().flags &= ~XPAD_FLAG_HAS_MOTOR;
    xPadRumbleEnable(0, 0);
    xPadRumbleEnable(0, 1); // no motor: stays off
    EXPECT_FALSE(f.pad().flags & XPAD_FLAG_RUMBLE_ON);
    xPadRumbleEnable(1, 1); // not enabled
    EXPECT_FALSE(mPad[1].flags & XPAD_FLAG_RUMBLE_ON);
}

TEST(xPad, EdgesAndButtonTimes) {
    padFixture f;
    const int a = bitIndex(XPAD_A);
    const int b = bitIndex(XPAD_B);
    struct step {
        uint16_t buttons;
        uint32_t held, pressed, released;
    } steps[] = {
        {HOST_PAD_A, XPAD_A, XPAD_A, 0},
        {HOST_PAD_A | HOST_PAD_B, XPAD_A | XPAD_B, XPAD_B, 0},
        {HOST_PAD_B, XPAD_B, 0, XPAD_A},
        {0, 0, 0, XPAD_B},
        {0, 0, 0, 0},
    };
    for (const step& s : steps) {
        f.frame(press(s.buttons), 0.25f);
        EXPECT_EQ(f.pad().held, s.held);
        EXPECT_EQ(f.pad().pressed, s.pressed);
        EXPECT_EQ(f.pad().released, s.released);
    }
    // A was held for two frames and has been up for three; B likewise, one frame later.
    EXPECT_FLOAT_EQ(f.pad().heldTime[a], 0.5f);
    EXPECT_FLOAT_EQ(f.pad().releasedTime[a], 0.75f);
    EXPECT_FLOAT_EQ(f.pad().heldTime[b], 0.5f);
    EXPECT_FLOAT_EQ(f.pad().releasedTime[b], 0.5f);

    // Pressed again: its held time starts over.
    f.frame(press(HOST_PAD_A), 0.25f);
    EXPECT_FLOAT_EQ(f.pad().heldTime[a], 0.25f);
    EXPECT_FLOAT_EQ(f.pad().releasedTime[a], 0.75f);
}

TEST(xPad, OnlyPadZeroIsRead) {
    padFixture f;
    hostPadSetStatus(1, press(HOST_PAD_A));
    _tagxPad before = mPad[1];
    EXPECT_EQ(xPadUpdate(1, DT), 0);
    EXPECT_EQ(xPadUpdate(3, DT), 0);
    EXPECT_EQ(std::memcmp(&before, &mPad[1], sizeof(before)), 0);
    hostPadUseScript(1);
}

TEST(xPad, MissingControllerGivesNoEdges) {
    padFixture f;
    f.frame(press(HOST_PAD_A));
    hostPadPullOut(0);
    f.frame(press(HOST_PAD_A));
    EXPECT_EQ(f.pad().held, 0u);
    EXPECT_EQ(f.pad().pressed, 0u);
    EXPECT_EQ(f.pad().released, 0u);
    hostPadPlugIn(0);
    f.frame(press(HOST_PAD_A));
    EXPECT_EQ(f.pad().pressed, XPAD_A);

    // A failed read keeps what was held, with no edges.
    hostPadFailReads(0, 1);
    f.frame(press(0));
    EXPECT_EQ(f.pad().held, XPAD_A);
    EXPECT_EQ(f.pad().released, 0u);
}

TEST(xPad, NormalisedSticks) {
    padFixture f;
    struct axisCase {
        int8_t raw;
        float value;
    } cases[] = {
        {0, 0.0f},   {40, 0.0f},  {41, 1.0f / 87.0f},    {83, 43.0f / 87.0f}, {126, 86.0f / 87.0f},
        {127, 1.0f}, {-40, 0.0f}, {-83, -43.0f / 87.0f}, {-127, -1.0f},       {-128, -1.0f}};
    for (const axisCase& c : cases) {
        f.pad().analogRaw[0] = c.raw;
        f.pad().analogRaw[1] = 0;
        f.pad().analogRaw[2] = 0;
        f.pad().analogRaw[3] = c.raw;
        xPadNormalizeAnalog(f.pad(), 40, 127);
        EXPECT_FLOAT_EQ(f.pad().analog[0].x, c.value) << +c.raw;
        EXPECT_FLOAT_EQ(f.pad().analog[1].y, c.value) << +c.raw;
    }
    EXPECT_NEAR(43.0f / 87.0f, 0.494f, 0.0005f);

    // Centred: magnitude 0, direction (1, 0), angle 0.
    f.pad().analogRaw[0] = 20;
    f.pad().analogRaw[1] = -20;
    xPadNormalizeAnalog(f.pad(), 40, 127);
    const xPadAnalog& m = f.pad().analog[0];
    EXPECT_EQ(m.mag, 0.0f);
    EXPECT_EQ(m.dirX, 1.0f);
    EXPECT_EQ(m.dirY, 0.0f);
    EXPECT_EQ(m.ang, 0.0f);

    // A full diagonal is longer than 1; angles lie in 0..2 pi.
    f.pad().analogRaw[0] = 127;
    f.pad().analogRaw[1] = 127;
    xPadNormalizeAnalog(f.pad(), 40, 127);
    EXPECT_FLOAT_EQ(m.mag, std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(m.dirX, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(m.ang, 0.78539816f);
    f.pad().analogRaw[0] = 0;
    f.pad().analogRaw[1] = -127;
    xPadNormalizeAnalog(f.pad(), 40, 127);
    EXPECT_FLOAT_EQ(m.mag, 1.0f);
    EXPECT_FLOAT_EQ(m.ang, 4.712389f);

    // Through the controller read: a raw 40 is full scale, a raw 12 stays in the dead zone.
    f.frame(stick(40, 12));
    xPadNormalizeAnalog(f.pad(), 40, 127);
    EXPECT_EQ(f.pad().analogRaw[0], 127);
    EXPECT_EQ(f.pad().analogRaw[1], -38);
    EXPECT_EQ(m.x, 1.0f);
    EXPECT_EQ(m.y, 0.0f);
}

TEST(xPadRepeat, HeldDirectionRepeatsInPauseAndPressesOnceInPlay) {
    for (int mode = 0; mode < 3; mode++) {
        padFixture f;
        sPaused = mode == 1;
        sMenu = mode == 2;
        std::vector<int> at = pressFrames(f, press(HOST_PAD_DOWN), XPAD_DOWN, 120);
        if (mode == 0) {
            EXPECT_EQ(at, std::vector<int>{0}) << "play";
            EXPECT_FALSE(f.pad().flags & XPAD_FLAG_AUTO_REPEAT);
            continue;
        }
        EXPECT_TRUE(f.pad().flags & XPAD_FLAG_AUTO_REPEAT);
        // At once, then every 0.35 s.
        ASSERT_GE(at.size(), 5u) << mode;
        EXPECT_EQ(at[0], 0);
        for (size_t i = 1; i < at.size(); i++) {
            float gap = static_cast<float>(at[i] - at[i - 1]) * DT;
            EXPECT_GE(gap, 0.35f - 1e-4f);
            EXPECT_LT(gap, 0.35f + DT);
        }
    }
}

TEST(xPadRepeat, StickActsAsDirectionPadOnlyInAutoRepeat) {
    padFixture f;
    // Raw 20 right and 20 up scale to 64 and -64: right and up.
    hostPadStatus s = stick(20, 20);
    EXPECT_TRUE(pressFrames(f, s, XPAD_RIGHT | XPAD_UP, 60).empty());
    f.frame(hostPadStatus{});

    sPaused = true;
    std::vector<int> at = pressFrames(f, s, XPAD_RIGHT, 60);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0], 0);
    // Centring the stick restarts the repeat: the next deflection presses at once.
    pressFrames(f, s, XPAD_RIGHT, 10);
    f.frame(hostPadStatus{});
    EXPECT_EQ(pressFrames(f, s, XPAD_RIGHT, 1), std::vector<int>{0});
    f.frame(hostPadStatus{});

    // The C-stick likewise; a deflection below 50 after scaling is no direction.
    hostPadStatus c{};
    c.substickY = -20; // down
    EXPECT_EQ(pressFrames(f, c, XPAD_DOWN, 60).size(), 3u);
    f.frame(hostPadStatus{});
    c.substickY = -15; // scales to 48
    EXPECT_TRUE(pressFrames(f, c, XPAD_DOWN, 60).empty());

    // The screen-adjustment mode turns auto-repeat off even in pause.
    f.frame(hostPadStatus{});
    sScreenAdjust = 1;
    EXPECT_TRUE(pressFrames(f, s, XPAD_RIGHT, 60).empty());
    EXPECT_EQ(pressFrames(f, press(HOST_PAD_UP), XPAD_UP, 60), std::vector<int>{0});
}

TEST(xPadRepeat, DiagonalRepeatsBothDirectionsAndNothingElse) {
    padFixture f;
    sMenu = true;
    f.frame(press(HOST_PAD_LEFT | HOST_PAD_DOWN));
    int repeats = 0;
    for (int i = 0; i < 30; i++) {
        f.frame(press(HOST_PAD_LEFT | HOST_PAD_DOWN));
        if (f.pad().pressed) {
            EXPECT_EQ(f.pad().pressed, XPAD_LEFT | XPAD_DOWN);
            repeats++;
        }
    }
    EXPECT_EQ(repeats, 1);
    // Left alone repeats left only.
    f.frame(hostPadStatus{});
    repeats = 0;
    for (int i = 0; i < 30; i++) {
        f.frame(press(HOST_PAD_LEFT));
        if (f.pad().pressed) {
            EXPECT_EQ(f.pad().pressed, XPAD_LEFT);
            repeats++;
        }
    }
    EXPECT_EQ(repeats, 2); // at once and after 0.35 s
}
