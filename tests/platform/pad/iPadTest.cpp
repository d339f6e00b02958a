#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "platform/pad/iPad.h"
#include "testUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

int sTrcState[4];
std::vector<std::pair<int, int>> sTrcCalls;

void installTrcHooks() {
    for (int& s : sTrcState)
        s = 1;
    sTrcCalls.clear();
    iPadSetHooks({[](int port) { return sTrcState[port]; },
                  [](int port, int state) { sTrcState[port] = state; },
                  [](int port, int state) {
                      sTrcCalls.push_back({port, state});
                  }});
}

// A pad record enabled on port 0 with a fixed controller status.
struct padFixture {
    _tagxPad pad{};
    explicit padFixture(const hostPadStatus& atPowerOn = hostPadStatus{}) {
        iPadInit();
        installTrcHooks();
        hostPadSetStatus(0, atPowerOn);
        iPadEnable(&pad, 0);
    }
    ~padFixture() {
        hostPadUseScript(0);
        iPadSetHooks({});
    }
    uint32_t read(const hostPadStatus& s, bool* ok = nullptr) {
        hostPadSetStatus(0, s);
        unsigned int held = 0xDEADBEEF;
        bool r = iPadUpdate(&pad, &held);
        if (ok)
            *ok = r;
        return held;
    }
};

hostPadStatus buttons(uint16_t b, uint8_t lt = 0, uint8_t rt = 0) {
    hostPadStatus s{};
    s.buttons = b;
    s.triggerL = lt;
    s.triggerR = rt;
    return s;
}

} // namespace

TEST(iPad, EnableMarksThePadPresentAndTakesItsButtons) {
    iPadInit();
    installTrcHooks();
    hostPadSetStatus(0, buttons(HOST_PAD_A));
    _tagxPad pad{};
    pad.pressed = 5;
    pad.released = 7;
    iPadEnable(&pad, 0);
    EXPECT_EQ(pad.port, 0);
    EXPECT_EQ(pad.state, XPAD_STATE_ENABLED);
    EXPECT_EQ(pad.flags, XPAD_FLAG_STICK_REPEAT | XPAD_FLAG_CSTICK_REPEAT | XPAD_FLAG_HAS_MOTOR);
    EXPECT_EQ(pad.held, XPAD_A);
    EXPECT_EQ(pad.pressed, 0u);
    EXPECT_EQ(pad.released, 0u);
    EXPECT_EQ(sTrcState[0], 2);
    EXPECT_TRUE(sTrcCalls.empty()); // already present: the hook is not called
    hostPadUseScript(0);
}

TEST(iPad, ButtonMask) {
    padFixture f;
    struct maskCase {
        uint16_t buttons;
        uint8_t lt, rt;
        uint32_t mask;
    } cases[] = {
        {HOST_PAD_START, 0, 0, XPAD_START},
        {HOST_PAD_UP | HOST_PAD_RIGHT, 0, 0, XPAD_UP | XPAD_RIGHT},
        {HOST_PAD_DOWN | HOST_PAD_LEFT, 0, 0, XPAD_DOWN | XPAD_LEFT},
        {HOST_PAD_A | HOST_PAD_B | HOST_PAD_X | HOST_PAD_Y, 0, 0,
         XPAD_A | XPAD_B | XPAD_X | XPAD_Y},
        {HOST_PAD_L, 0, 0, XPAD_L},
        {0, 24, 0, XPAD_L},  // the analogue trigger pulled far enough
        {0, 23, 23, 0},      // not quite
        {0, 0, 200, XPAD_R}, // R without Z
        {HOST_PAD_R, 0, 0, XPAD_R},
        {HOST_PAD_Z, 0, 0, XPAD_Z},
        {HOST_PAD_Z, 0, 24, XPAD_Z | XPAD_ZR}, // Z held turns R into R-with-Z
        {HOST_PAD_Z | HOST_PAD_L, 0, 0, XPAD_Z | XPAD_ZL},
        {HOST_PAD_Z | HOST_PAD_L | HOST_PAD_R, 0, 0, XPAD_Z | XPAD_ZL | XPAD_ZR},
    };
    for (const maskCase& c : cases)
        EXPECT_EQ(f.read(buttons(c.buttons, c.lt, c.rt)), c.mask) << c.buttons << " " << +c.lt;
}

TEST(iPad, SticksClampAndScaleIntoSignedBytes) {
    padFixture f;
    struct stickCase {
        int8_t raw;
        int8_t scaled;
    } cases[] = {{0, 0},    {12, 38},   {-12, -38},  {39, 124},    {40, 127},
                 {41, 127}, {127, 127}, {-40, -127}, {-128, -127}, {1, 3}};
    for (const stickCase& c : cases) {
        hostPadStatus s{};
        s.stickX = c.raw;
        s.stickY = c.raw;
        s.substickX = c.raw;
        s.substickY = c.raw;
        f.read(s);
        EXPECT_EQ(f.pad.analogRaw[0], c.scaled) << +c.raw;
        EXPECT_EQ(f.pad.analogRaw[2], c.scaled) << +c.raw;
        // y comes out negated: positive is down.
        EXPECT_EQ(f.pad.analogRaw[1], -c.scaled) << +c.raw;
        EXPECT_EQ(f.pad.analogRaw[3], -c.scaled) << +c.raw;
    }
}

TEST(iPad, MissingControllerAndFailedReads) {
    padFixture f;
    hostPadStatus s = buttons(HOST_PAD_A);
    s.stickX = 30;
    f.read(s);
    f.pad.held = XPAD_A;

    // A transient error changes nothing.
    hostPadFailReads(0, 1);
    unsigned int held = 0;
    EXPECT_FALSE(iPadUpdate(&f.pad, &held));
    EXPECT_EQ(f.pad.held, XPAD_A);
    EXPECT_EQ(f.pad.analogRaw[0], 96);
    EXPECT_TRUE(sTrcCalls.empty());

    // A missing controller: held buttons become released, sticks centre, the port is reset
    // and the system message hears of it.
    uint32_t resets = hostPadResetCount(0);
    hostPadPullOut(0);
    EXPECT_FALSE(iPadUpdate(&f.pad, &held));
    EXPECT_EQ(f.pad.held, 0u);
    EXPECT_EQ(f.pad.released, XPAD_A);
    EXPECT_EQ(f.pad.analogRaw[0], 0);
    EXPECT_EQ(hostPadResetCount(0), resets + 1);
    ASSERT_EQ(sTrcCalls.size(), 1u);
    EXPECT_EQ(sTrcCalls[0], std::make_pair(0, 1));

    // Back in: the hook hears "present" only while its record says otherwise.
    hostPadPlugIn(0);
    sTrcState[0] = 1;
    EXPECT_TRUE(iPadUpdate(&f.pad, &held));
    ASSERT_EQ(sTrcCalls.size(), 2u);
    EXPECT_EQ(sTrcCalls[1], std::make_pair(0, 2));
}

TEST(iPadRumble, MotorDutyFollowsTheStrength) {
    padFixture f;
    f.pad.flags |= XPAD_FLAG_RUMBLE_ON;
    struct dutyCase {
        float strength;
        int32_t step;
        const char* pattern; // motor after each of six reads
    } cases[] = {
        {0.5f, 1980, "010101"},  // on every second frame
        {1.0f, 3780, "111111"},  // always on
        {0.75f, 2880, "010101"}, // the level restarts from 0: every second frame too
        {0.95f, 3599, "010101"}, // 0.95f is a little below 0.95
        {std::nextafter(0.95f, 1.0f), 3600, "010101"}, // a full period is not enough
        {0.96f, 3635, "111111"},
        {0.49f, 0, "000000"}, // too weak: stopped
    };
    for (const dutyCase& c : cases) {
        iPadStartRumble(&f.pad, c.strength);
        EXPECT_EQ(sPadDeltaLevel[0], c.step) << c.strength;
        EXPECT_EQ(sPadCurrLevel[0], 0);
        EXPECT_EQ(hostPadMotorOn(0), c.step != 0);
        std::string pattern;
        for (int i = 0; i < 6; i++) {
            f.read(hostPadStatus{});
            pattern += hostPadMotorOn(0) ? '1' : '0';
            EXPECT_EQ(sPadMotor[0], hostPadMotorOn(0) ? 1 : 0);
        }
        EXPECT_EQ(pattern, c.pattern) << c.strength;
    }

    iPadStartRumble(&f.pad, 1.0f);
    iPadStopRumble(&f.pad);
    EXPECT_EQ(sPadDeltaLevel[0], 0);
    EXPECT_FALSE(hostPadMotorOn(0));

    // Without rumble enabled a start changes nothing; a stop works whatever the flags.
    f.pad.flags &= ~XPAD_FLAG_RUMBLE_ON;
    iPadStartRumble(&f.pad, 1.0f);
    EXPECT_EQ(sPadDeltaLevel[0], 0);
    EXPECT_FALSE(hostPadMotorOn(0));
    f.pad.flags |= XPAD_FLAG_RUMBLE_ON;
    iPadStartRumble(&f.pad, 1.0f);
    f.pad.flags &= ~XPAD_FLAG_RUMBLE_ON;
    iPadStopRumble(&f.pad);
    EXPECT_FALSE(hostPadMotorOn(0));
}

TEST(iPadRumble, StopWithoutAPadStopsTheActivePadOfTheTable) {
    padFixture f;
    f.pad.flags |= XPAD_FLAG_RUMBLE_ON;
    iPadStartRumble(&f.pad, 1.0f);
    iPadSetPadTable(nullptr, 0);
    iPadStopRumble(); // no table: nothing to stop
    EXPECT_TRUE(hostPadMotorOn(0));
    _tagxPad* table[2] = {&f.pad, nullptr};
    iPadSetPadTable(table, 2);
    EXPECT_EQ(iPadGetPadTableEntry(0), &f.pad);
    EXPECT_EQ(iPadGetPadTableEntry(2), nullptr);
    EXPECT_EQ(iPadGetPadTableEntry(-1), nullptr);
    iPadStopRumble();
    EXPECT_FALSE(hostPadMotorOn(0));
    EXPECT_EQ(sPadDeltaLevel[0], 0);
    iPadSetPadTable(nullptr, 0);
}

TEST(iPad, ResetCombinationNeedsAReleaseAndThenHalfASecond) {
    // The reset (the disc is in, the cover closed) restarts the game: the second boot ends
    // the run.
    static int framesHeld;
    static uint32_t callsBefore;
    framesHeld = -1;
    callsBefore = hostResetCallCount();
    hostRunResult r = runConsole({"-frames=0"}, [](int, char**) {
        if (hostRestartCount() > 0)
            hostPowerOff();
        hostPadStatus combo = buttons(HOST_PAD_B | HOST_PAD_X | HOST_PAD_START);
        padFixture f(combo);

        // Held from power-on: two seconds do nothing.
        for (int i = 0; i < 120; i++) {
            f.read(combo);
            hostRetrace();
        }
        EXPECT_EQ(hostResetCallCount(), callsBefore);

        // Released once, then held again: a reset after half a second, not before.
        f.read(buttons(HOST_PAD_B | HOST_PAD_X));
        framesHeld = 0;
        while (framesHeld < 100) {
            hostRetrace();
            framesHeld++;
            f.read(combo);
        }
        hostPowerOff();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(framesHeld, 30); // 0.5 s at 60 frames a second
    EXPECT_EQ(hostRestartCount(), 1u);
    EXPECT_EQ(hostResetCallCount(), callsBefore + 1);
    EXPECT_EQ(hostLastResetCall().reset, 0);
}
