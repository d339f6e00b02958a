// The menus played in a window from the keyboard, on an X server of the test's own (Xvfb)
// with SDL's dummy sound driver: on the title the arrows move the focus between "Start a
// game" and "Options", Space on "Start a game" sends the player into DM01, and there Enter
// pauses (the pause menu shows, "Resume" focused) and Enter again plays on.
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/ui/zUI.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testXvfb.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace qv27test;

#ifdef QV27_HAVE_SDL2
#include <SDL2/SDL.h>

namespace {

// STARTING counts the player as on this marker when he is within 0.1 of it on both x and z.
constexpr float kMarkerX = 4.0f, kMarkerZ = 3.0f; // DM01's arrival marker
// releaseHeld sends the key-up at the first frame end at or after heldAt + kHold: a key pressed at
// frame 200 goes up at 203.
constexpr uint32_t kHold = 3;                     // frames a key stays down
// DOWN and UP read the focus exactly kSettle frames after their press. PAUSING and RESUMING wait
// at least that long.
constexpr uint32_t kSettle = 12;                  // frames after a press before looking
// onFrameEnd powers off at this frame, and the console is given 10 frames more, so a stuck script
// still ends by power-off.
constexpr uint32_t kLastFrame = 2400;

// The script's steps in order. Each case in onFrameEnd moves on with next(), and the test's
// assertions read the phase the run stopped in.
enum phase { TITLE, DOWN, UP, STARTING, PAUSING, RESUMING, DONE };

struct menuLog {
    phase now = TITLE;
    // since is the frame the current phase began; steady counts frames in a row that a condition
    // held and drops to 0 when it fails.
    uint32_t since = 0;
    uint32_t steady = 0;
    // Only one key is tracked. Presses here come at least kSettle frames apart, after releaseHeld
    // has let the earlier key go.
    SDL_Scancode held = SDL_SCANCODE_UNKNOWN;
    uint32_t heldAt = 0;
    bool optionsFocused = false;    // after Down
    bool startFocusedAgain = false; // after Up
    bool pauseMenuShown = false;    // "Resume" visible and focused while paused
    bool pauseMenuHidden = false;   // after the resume
};

menuLog sLog;
bool sPlaying = false;

const zUI* element(const char* name) {
    return zUIOf(zSceneFindObject(xStrHash(name)));
}
// Returns false when the scene has no object of that name, so a missing element never counts as
// focused.
bool focused(const char* name) {
    const zUI* e = element(name);
    return e != nullptr && e->visible && e->focus;
}

// Queues a key-down for the program to read as keyboard input, and records the key and frame so
// releaseHeld can send the key-up later.
void press(SDL_Scancode sc, uint32_t frame) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
    sLog.held = sc;
    sLog.heldAt = frame;
}

void releaseHeld(uint32_t frame) {
    if (sLog.held == SDL_SCANCODE_UNKNOWN || frame < sLog.heldAt + kHold)
        return;
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.scancode = sLog.held;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sLog.held);
    SDL_PushEvent(&e);
    sLog.held = SDL_SCANCODE_UNKNOWN;
}

void next(phase p, uint32_t frame) {
    sLog.now = p;
    sLog.since = frame;
}

// Runs after each frame as a frame-end observer. The sPlaying guard keeps it doing nothing when no
// test is playing.
void onFrameEnd(uint32_t frame) {
    if (!sPlaying)
        return;
    if (frame >= kLastFrame) {
        hostRequestPowerOff();
        return;
    }
    // Releasing first lets a key pressed in an earlier frame go up before this frame's step can
    // press another.
    releaseHeld(frame);
    menuLog& l = sLog;
    switch (l.now) {
    case TITLE:
        // Down is pressed only after ten frames in a row with "Start a game" focused in Title
        // mode.
        l.steady = focused("TITLE START") && gGameMode == eGameMode_Title ? l.steady + 1 : 0;
        if (l.steady == 10) {
            press(SDL_SCANCODE_DOWN, frame);
            next(DOWN, frame);
        }
        break;
    case DOWN:
        if (frame == l.since + kSettle) {
            // Both halves are checked, so a focus shown on both items does not count as having
            // moved.
            l.optionsFocused = focused("TITLE OPTIONS") && !focused("TITLE START");
            press(SDL_SCANCODE_UP, frame);
            next(UP, frame);
        }
        break;
    case UP:
        if (frame == l.since + kSettle) {
            l.startFocusedAgain = focused("TITLE START") && !focused("TITLE OPTIONS");
            press(SDL_SCANCODE_SPACE, frame);
            next(STARTING, frame);
            // steady restarts so that STARTING counts its own 30 frames on the marker.
            l.steady = 0;
        }
        break;
    case STARTING: {
        const xEnt* ent = demoPlayerInDM01();
        // Before the player is in DM01 there is nothing to check, and steady is left as it is.
        if (ent == nullptr)
            break;
        const xVec3 pos = ent->frame->transform.pos;
        const bool onMarker = std::fabs(pos.x - kMarkerX) < 0.1f &&
                              std::fabs(pos.z - kMarkerZ) < 0.1f && gGameMode == eGameMode_Game;
        l.steady = onMarker ? l.steady + 1 : 0;
        if (l.steady == 30) {
            press(SDL_SCANCODE_RETURN, frame);
            next(PAUSING, frame);
        }
        break;
    }
    case PAUSING:
        if (gGameMode == eGameMode_Pause && frame >= l.since + kSettle) {
            l.pauseMenuShown = focused("PAUSE RESUME");
            press(SDL_SCANCODE_RETURN, frame);
            next(RESUMING, frame);
        } else if (frame > l.since + 120) {
            next(DONE, frame); // never paused
            hostRequestPowerOff();
        }
        break;
    case RESUMING:
        if (gGameMode == eGameMode_Game && frame >= l.since + kSettle) {
            const zUI* resume = element("PAUSE RESUME");
            l.pauseMenuHidden = resume != nullptr && !resume->visible && !resume->focus;
            next(DONE, frame);
            hostRequestPowerOff();
        } else if (frame > l.since + 120) {
            hostRequestPowerOff();
        }
        break;
    case DONE:
        break;
    }
}

} // namespace

TEST(zMainWindowMenu, ArrowsMoveTheFocusSpaceStartsTheGameEnterPausesAndResumes) {
    QV27_NEEDS_DEMO();
    if (!haveCommand("Xvfb"))
        GTEST_SKIP() << "no Xvfb to give the window a display of its own";
    // The window gets an X server of its own at 640 by 480, so it does not depend on any display
    // the tests run under.
    xvfbServer x(640, 480);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // The driver and display are saved so they can be put back after the run. An empty saved value
    // is treated as unset.
    const char* oldDriver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = oldDriver != nullptr ? oldDriver : "";
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay != nullptr ? oldDisplay : "";
    setenv("DISPLAY", x.display().c_str(), 1);
    // With the variable unset, SDL chooses its video driver itself, using the Xvfb display just
    // put in DISPLAY.
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char err[256] = {};
    ASSERT_TRUE(hostBackendOpen("window", err, sizeof(err))) << err;
    hostAddFrameEndObserver(onFrameEnd);
    // Clears any state left from an earlier run in this process.
    sLog = {};
    sPlaying = true;
    const hostRunResult r = runConsole(
        {"-nodraw", "-data=" QV27_DEMO_DIR, "-frames=" + std::to_string(kLastFrame + 10)},
        [](int argc, char** argv) { zMain(argc, argv); });
    sPlaying = false;
    hostBackendClose();
    unsetenv("SDL_AUDIODRIVER");
    if (!savedDriver.empty())
        setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    if (!savedDisplay.empty())
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;

    EXPECT_TRUE(sLog.optionsFocused) << "Down did not move the focus to \"Options\"";
    EXPECT_TRUE(sLog.startFocusedAgain) << "Up did not bring it back";
    // The phase checks follow the script's order, so the first one that fails names the step the
    // run never got past.
    ASSERT_NE(sLog.now, STARTING) << "Space on \"Start a game\" never brought the player to DM01";
    ASSERT_NE(sLog.now, PAUSING) << "Enter never paused the game";
    EXPECT_TRUE(sLog.pauseMenuShown);
    ASSERT_EQ(sLog.now, DONE) << "Enter on \"Resume\" never let play go on";
    EXPECT_TRUE(sLog.pauseMenuHidden);
}

#else
// Built without SDL2: there is no window to test.
TEST(zMainWindowMenu, ArrowsMoveTheFocusSpaceStartsTheGameEnterPausesAndResumes) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
