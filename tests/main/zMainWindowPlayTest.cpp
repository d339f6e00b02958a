// The demo played in a window from the keyboard, on SDL's offscreen video driver with its
// dummy sound driver: once the portal has put the player on DM01's marker, Space makes him
// jump and come down again, then the Up key held runs him forward, away from the camera.
#include "core/entity/xEnt.h"
#include "core/util/xUtil.h"
#include "game/player/zEntPlayer.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "zMainDemoWatch.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#ifdef QV27_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

using namespace qv27test;

#ifdef QV27_HAVE_SDL2

namespace {

// The portal's arrival marker in DM01 (data/demo/packs/DM01/portals.txt), on the floor.
constexpr float kMarkerX = 4.0f, kMarkerZ = 3.0f;
constexpr uint32_t kRunFrames = 45;   // Up held
constexpr uint32_t kJumpHold = 10;    // Space held
constexpr uint32_t kJumpFrames = 100; // from the press until he must stand again
constexpr uint32_t kLastFrame = 2400; // a run that never reaches the marker ends here

enum phase { WAITING, JUMPING, RUNNING, DONE };

struct playLog {
    phase now = WAITING;
    uint32_t since = 0; // frame the phase began
    uint32_t standing = 0;
    xVec3 runFrom{}, runTo{};
    xVec3 cameraAt{}; // the camera's view direction as the run starts
    float groundY = 0.0f;
    float highestY = -1e9f;
    uint32_t firstAirborne = 0; // frame the player first left the ground after Space
    int32_t jumpStateAtEnd = -1;
};

playLog sLog;
bool sPlaying = false;

void pushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
}

void onFrameEnd(uint32_t frame) {
    if (!sPlaying)
        return;
    if (frame >= kLastFrame) {
        hostRequestPowerOff();
        return;
    }
    const xEnt* ent = demoPlayerInDM01();
    if (ent == nullptr)
        return;
    const xVec3 pos = ent->frame->transform.pos;
    playLog& l = sLog;
    switch (l.now) {
    case WAITING:
        // Half a second standing on the marker.
        if (std::fabs(pos.x - kMarkerX) < 0.1f && std::fabs(pos.z - kMarkerZ) < 0.1f &&
            globals.player.jumpState == 0)
            l.standing++;
        else
            l.standing = 0;
        if (l.standing == 30) {
            // The jump first, on the marker: the bungee hook east of it catches anyone who
            // jumps at the end of the run.
            l.groundY = pos.y;
            pushKey(SDL_SCANCODE_SPACE, true);
            l.now = JUMPING;
            l.since = frame;
        }
        break;
    case JUMPING:
        if (pos.y > l.highestY)
            l.highestY = pos.y;
        if (l.firstAirborne == 0 && globals.player.jumpState == 2)
            l.firstAirborne = frame;
        if (frame == l.since + kJumpHold)
            pushKey(SDL_SCANCODE_SPACE, false);
        if (frame == l.since + kJumpFrames) {
            l.jumpStateAtEnd = globals.player.jumpState;
            l.runFrom = pos;
            l.cameraAt = globals.camera.mat.at;
            pushKey(SDL_SCANCODE_UP, true);
            l.now = RUNNING;
            l.since = frame;
        }
        break;
    case RUNNING:
        if (frame == l.since + kRunFrames) {
            l.runTo = pos;
            pushKey(SDL_SCANCODE_UP, false);
            l.now = DONE;
            hostRequestPowerOff();
        }
        break;
    case DONE:
        break;
    }
}

} // namespace

TEST(zMainWindowPlay, TheKeyboardRunsThePlayerForwardAndMakesHimJump) {
    QV27_NEEDS_DEMO();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char err[256] = {};
    ASSERT_TRUE(hostBackendOpen("window", err, sizeof(err))) << err;
    hostAddFrameEndObserver(onFrameEnd);
    sLog = {};
    sPlaying = true;
    const hostRunResult r = runConsole(
        {"-nodraw", "-data=" QV27_DEMO_DIR, "-frames=" + std::to_string(kLastFrame + 10)},
        [](int argc, char** argv) { zMain(argc, argv); });
    sPlaying = false;
    hostBackendClose();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    ASSERT_EQ(sLog.now, DONE) << "the player never stood on the marker";

    // Running: several units in 3/4 of a second (a run is about 7 units a second), away
    // from the camera (the stick's up is the camera's forward, on the ground).
    const float dx = sLog.runTo.x - sLog.runFrom.x, dz = sLog.runTo.z - sLog.runFrom.z;
    const float moved = std::sqrt(dx * dx + dz * dz);
    EXPECT_GT(moved, 2.0f);
    const float ax = sLog.cameraAt.x, az = sLog.cameraAt.z;
    const float along = (dx * ax + dz * az) / std::sqrt(ax * ax + az * az);
    EXPECT_GT(along, 0.8f * moved) << "he ran (" << dx << ", " << dz << ") with the camera "
                                   << "looking (" << ax << ", " << az << ")";

    // Jumping: off the ground within two frames of the key (taken in at the next retrace and
    // read in the frame after it), well up, and back on the ground.
    ASSERT_NE(sLog.firstAirborne, 0u) << "Space never made him jump";
    EXPECT_LE(sLog.firstAirborne, sLog.since + 3);
    EXPECT_GT(sLog.highestY, sLog.groundY + 0.5f);
    EXPECT_EQ(sLog.jumpStateAtEnd, 0);
}

#else
// Built without SDL2: there is no window to test.
TEST(zMainWindowPlay, TheKeyboardRunsThePlayerForwardAndMakesHimJump) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
