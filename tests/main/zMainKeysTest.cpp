// The demo played from the keyboard: in a window on SDL's offscreen video driver, with its
// dummy sound driver, key presses pushed as the window's events reach the game's pad record
// (the stick keys at full travel and at half with Shift, Space as A, C as the camera button,
// Escape as Start), a tap between two frames included.
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/util/xUtil.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"
#include "main/zMain.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>

#ifdef QV27_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

using namespace qv27test;

#ifdef QV27_HAVE_SDL2

namespace {

struct padSample {
    uint32_t sceneID;
    uint32_t held;
    int8_t rawX, rawY;
    float mag;
    xVec3 playerPos;
};

// What the keys do, by frame: pressed (true) or let go, in the order given.
struct keyStep {
    uint32_t frame;
    SDL_Scancode key;
    bool down;
};

// The demo scene plays from about frame 250 on.
const keyStep kSteps[] = {
    {320, SDL_SCANCODE_UP, true},      // full forward
    {340, SDL_SCANCODE_LSHIFT, true},  // half: a walk
    {360, SDL_SCANCODE_LSHIFT, false}, //
    {360, SDL_SCANCODE_UP, false},     //
    {370, SDL_SCANCODE_SPACE, true},   // A: jump
    {376, SDL_SCANCODE_SPACE, false},  //
    {380, SDL_SCANCODE_C, true},       // the camera button
    {386, SDL_SCANCODE_C, false},
    {398, SDL_SCANCODE_SPACE, true},  // a tap: pressed and let go between two frames
    {398, SDL_SCANCODE_SPACE, false}, //
    {410, SDL_SCANCODE_ESCAPE, true}, // Escape: Start
    {414, SDL_SCANCODE_ESCAPE, false},
};
// From this frame on the buttons held are kept for every frame.
const uint32_t kHeldFrom = 395;
const uint32_t kLastFrame = 424;
// A key pushed at the end of a frame is taken in at the next retrace and read by the game in
// the frame after it: the samples come a few frames after the keys.
const uint32_t kSampleFrames[] = {315, 330, 350, 365, 374, 384, 392};

bool sPlaying = false;
std::map<uint32_t, padSample> sSamples;
std::map<uint32_t, uint32_t> sHeld; // frame -> buttons held, from kHeldFrom on

void pushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
}

// At the end of each frame: sample what the game saw this frame, then push the keys that
// the next frames take in.
void onFrameEnd(uint32_t frame) {
    if (!sPlaying)
        return;
    if (frame >= kHeldFrom && globals.pad[0])
        sHeld[frame] = globals.pad[0]->held;
    for (uint32_t f : kSampleFrames) {
        if (f != frame)
            continue;
        padSample s{};
        s.sceneID = globals.sceneCur ? globals.sceneCur->sceneID : 0;
        if (const _tagxPad* pad = globals.pad[0]) {
            s.held = pad->held;
            s.rawX = pad->analogRaw[0];
            s.rawY = pad->analogRaw[1];
            s.mag = pad->analog[0].mag;
        }
        if (const xEnt* ent = globals.player.ent; ent && ent->model && ent->model->Mat)
            s.playerPos = ent->model->Mat[0].pos;
        sSamples[frame] = s;
    }
    for (const keyStep& k : kSteps)
        if (k.frame == frame)
            pushKey(k.key, k.down);
}

} // namespace

TEST(zMainKeys, KeysInTheWindowReachTheGamesPad) {
    QV27_NEEDS_DEMO();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char err[256] = {};
    ASSERT_TRUE(hostBackendOpen("window", err, sizeof(err))) << err;
    static bool observing = false;
    if (!observing) {
        hostAddFrameEndObserver(onFrameEnd);
        observing = true;
    }
    sSamples.clear();
    sHeld.clear();
    sPlaying = true;
    const std::string frames = "-frames=" + std::to_string(kLastFrame);
    const hostRunResult r = runConsole({"-nodraw", "-data=" QV27_DEMO_DIR, frames.c_str()},
                                       [](int argc, char** argv) { zMain(argc, argv); });
    sPlaying = false;
    hostBackendClose();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF) << r.reason;
    ASSERT_EQ(sSamples.size(), std::size(kSampleFrames));

    for (const auto& [frame, s] : sSamples)
        EXPECT_EQ(s.sceneID, xFourCC('D', 'M', '0', '1')) << "frame " << frame;

    // Nothing pressed: the stick rests.
    EXPECT_EQ(sSamples[315].rawX, 0);
    EXPECT_EQ(sSamples[315].rawY, 0);
    EXPECT_EQ(sSamples[315].held, 0u);
    // Up: the stick all the way forward (the platform layer's bytes: y negative forward).
    EXPECT_EQ(sSamples[330].rawX, 0);
    EXPECT_EQ(sSamples[330].rawY, -127);
    EXPECT_FLOAT_EQ(sSamples[330].mag, 1.0f);
    // With Shift half way (20 of 40 -> 64 of 127), past the dead zone.
    EXPECT_EQ(sSamples[350].rawY, -64);
    EXPECT_GT(sSamples[350].mag, 0.0f);
    EXPECT_LT(sSamples[350].mag, 0.5f);
    // Let go.
    EXPECT_EQ(sSamples[365].rawY, 0);
    // Space is A, C the camera button L.
    EXPECT_EQ(sSamples[374].held & XPAD_A, XPAD_A);
    EXPECT_EQ(sSamples[384].held & XPAD_L, XPAD_L);
    EXPECT_EQ(sSamples[392].held, 0u);

    // The tap shows in at least one frame, and is over a few frames later; Escape is Start.
    auto framesWith = [](uint32_t button, uint32_t from, uint32_t to) {
        int n = 0;
        for (uint32_t f = from; f <= to; f++)
            if (sHeld.count(f) && (sHeld[f] & button))
                n++;
        return n;
    };
    EXPECT_EQ(framesWith(XPAD_A, kHeldFrom, 398), 0);
    EXPECT_GE(framesWith(XPAD_A, 399, 402), 1);
    EXPECT_EQ(framesWith(XPAD_A, 403, 408), 0);
    EXPECT_EQ(framesWith(XPAD_START, kHeldFrom, 410), 0);
    EXPECT_GE(framesWith(XPAD_START, 411, 416), 3);
    EXPECT_EQ(framesWith(XPAD_START, 418, kLastFrame), 0);
}

#else
// Built without SDL2: there is no window to test.
TEST(zMainKeys, KeysInTheWindowReachTheGamesPad) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
