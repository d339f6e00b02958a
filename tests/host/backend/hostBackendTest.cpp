#include "host/backend/hostBackend.h"
#include "host/os/hostOS.h"
#include "host/pad/hostPad.h"
#include "host/video/hostVideo.h"
#include "testUtil.h"
#include "testXvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef QV27_HAVE_SDL2
#include <SDL2/SDL.h>
#endif

using namespace qv27test;

TEST(hostBackend, HeadlessIsTheDefault) {
    EXPECT_STREQ(hostBackendCurrent()->name, "headless");
    char err[256] = {};
    EXPECT_FALSE(hostBackendOpen("television", err, sizeof(err)));
    EXPECT_STREQ(err, "no back end called 'television'");
    EXPECT_STREQ(hostBackendCurrent()->name, "headless");
}

TEST(hostBackend, PictureKeepsItsAspectWithBorders) {
    struct {
        int w, h;
        hostRect want;
    } const cases[] = {
        {640, 480, {0, 0, 640, 480}},      {1280, 480, {320, 0, 640, 480}},
        {640, 960, {0, 240, 640, 480}},    {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 1000, {0, 125, 1000, 750}}, {0, 100, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        hostRect r = hostWindowPictureRect(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

#ifdef QV27_HAVE_SDL2

namespace {

// The window back end on SDL's offscreen driver, open for one test.
class windowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The offscreen window never has the focus; SDL would ignore controllers then.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        char err[256] = {};
        ASSERT_TRUE(hostBackendOpen("window", err, sizeof(err))) << err;
        PADInit();
    }
    void TearDown() override {
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            if (SDL_JoystickIsVirtual(i))
                SDL_JoystickDetachVirtual(i);
        hostBackendClose();
        hostPadClearLive();
    }

    static void poll() { hostBackendCurrent()->pollInput(); }

    static hostPadStatus port(int p) {
        hostPadStatus st[HOST_PAD_PORTS];
        PADRead(st);
        return st[p];
    }

    static void pushKey(SDL_Scancode sc, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
};

// A picture whose every pixel differs from its neighbours.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 255;
        }
    return px;
}

} // namespace

TEST_F(windowTest, ShowsTheSamePixelsAsTheHeadlessFrameBuffer) {
    ASSERT_TRUE(hostWindowResize(640, 480));
    std::vector<uint8_t> pixels = pattern(640, 480);
    VIFrameBuffer fb{640, 480, pixels.data()};
    hostRunResult r = runConsole({"-frames=4"}, [&](int, char**) {
        VIInit();
        VISetBlack(false);
        VISetNextFrameBuffer(&fb);
        VIFlush();
        for (;;)
            VIWaitForRetrace();
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    ASSERT_EQ(hostVideoShownFrameBuffer(), &fb);
    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(hostWindowGrab(shown, &w, &h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (shown[i] != pixels[i] || shown[i + 1] != pixels[i + 1] || shown[i + 2] != pixels[i + 2])
            differing++;
    EXPECT_EQ(differing, 0u);
}

TEST_F(windowTest, AWideWindowShowsThePictureBetweenBlackBorders) {
    ASSERT_TRUE(hostWindowResize(1280, 480));
    std::vector<uint8_t> pixels(640 * 480 * 4, 200);
    hostBackendCurrent()->present(hostFrame{pixels.data(), 640, 480, 1});
    std::vector<uint8_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(hostWindowGrab(shown, &w, &h));
    ASSERT_EQ(w, 1280);
    auto at = [&](int x, int y) { return shown[(static_cast<size_t>(y) * w + x) * 4]; };
    EXPECT_EQ(at(10, 240), 0);    // left border
    EXPECT_EQ(at(1270, 240), 0);  // right border
    EXPECT_EQ(at(640, 240), 200); // the picture
    EXPECT_EQ(at(330, 10), 200);
}

TEST_F(windowTest, KeysDrivePortZero) {
    poll();
    EXPECT_EQ(port(0).err, HOST_PAD_ERR_NONE);
    EXPECT_EQ(port(0).buttons, 0);
    EXPECT_EQ(port(1).err, HOST_PAD_ERR_NO_CONTROLLER);

    // The stick keys push the stick to the pad's full travel (40), the C-stick keys too.
    pushKey(SDL_SCANCODE_RIGHT, true);
    pushKey(SDL_SCANCODE_W, true);
    pushKey(SDL_SCANCODE_J, true);
    pushKey(SDL_SCANCODE_SPACE, true);
    pushKey(SDL_SCANCODE_U, true);
    pushKey(SDL_SCANCODE_RETURN, true);
    poll();
    hostPadStatus s = port(0);
    EXPECT_EQ(s.stickX, 40);
    EXPECT_EQ(s.stickY, 40);
    EXPECT_EQ(s.substickX, -40);
    EXPECT_EQ(s.substickY, 0);
    EXPECT_EQ(s.buttons, HOST_PAD_A | HOST_PAD_L | HOST_PAD_START);
    EXPECT_EQ(s.triggerL, 255);
    EXPECT_EQ(s.triggerR, 0);

    pushKey(SDL_SCANCODE_RIGHT, false);
    pushKey(SDL_SCANCODE_W, false);
    pushKey(SDL_SCANCODE_J, false);
    pushKey(SDL_SCANCODE_SPACE, false);
    pushKey(SDL_SCANCODE_U, false);
    pushKey(SDL_SCANCODE_RETURN, false);
    pushKey(SDL_SCANCODE_O, true);
    poll();
    s = port(0);
    EXPECT_EQ(s.stickX, 0);
    EXPECT_EQ(s.buttons, HOST_PAD_R);
    EXPECT_EQ(s.triggerR, 255);
    pushKey(SDL_SCANCODE_O, false);
    poll();
}

// Shift held halves the main stick (a walk); the C-stick keys stay at full travel; C is the
// camera button L as U is.
TEST_F(windowTest, ShiftWalksTheStickHalfWay) {
    struct {
        const char* name;
        SDL_Scancode shift;
        int8_t stick;
    } const cases[] = {
        {"no shift", SDL_SCANCODE_UNKNOWN, 40},
        {"left shift", SDL_SCANCODE_LSHIFT, 20},
        {"right shift", SDL_SCANCODE_RSHIFT, 20},
    };
    for (const auto& c : cases) {
        if (c.shift != SDL_SCANCODE_UNKNOWN)
            pushKey(c.shift, true);
        pushKey(SDL_SCANCODE_A, true);
        pushKey(SDL_SCANCODE_DOWN, true);
        pushKey(SDL_SCANCODE_I, true);
        pushKey(SDL_SCANCODE_C, true);
        poll();
        hostPadStatus s = port(0);
        EXPECT_EQ(s.stickX, -c.stick) << c.name;
        EXPECT_EQ(s.stickY, -c.stick) << c.name;
        EXPECT_EQ(s.substickY, 40) << c.name;
        EXPECT_EQ(s.buttons, HOST_PAD_L) << c.name;
        if (c.shift != SDL_SCANCODE_UNKNOWN)
            pushKey(c.shift, false);
        pushKey(SDL_SCANCODE_A, false);
        pushKey(SDL_SCANCODE_DOWN, false);
        pushKey(SDL_SCANCODE_I, false);
        pushKey(SDL_SCANCODE_C, false);
        poll();
        s = port(0);
        EXPECT_EQ(s.stickX, 0) << c.name;
        EXPECT_EQ(s.buttons, 0) << c.name;
    }
}

TEST_F(windowTest, F11AndAltEnterToggleFullscreenWithoutPressingStart) {
    EXPECT_FALSE(hostWindowIsFullscreen());
    pushKey(SDL_SCANCODE_F11, true);
    poll();
    EXPECT_TRUE(hostWindowIsFullscreen());
    pushKey(SDL_SCANCODE_F11, false);
    pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    poll();
    EXPECT_FALSE(hostWindowIsFullscreen());
    EXPECT_EQ(port(0).buttons, 0);
    pushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    poll();
}

TEST_F(windowTest, ClosingTheWindowSwitchesTheConsoleOff) {
    int frames = 0;
    hostRunResult r = runConsole({"-frames=50"}, [&](int, char**) {
        for (;;) {
            if (++frames == 3) {
                SDL_Event e{};
                e.type = SDL_QUIT;
                SDL_PushEvent(&e);
            }
            poll();
            hostRetrace();
        }
    });
    EXPECT_EQ(r.kind, HOST_STOP_POWER_OFF);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(frames, 3);
}

namespace {

struct rumbleLog {
    Uint16 low = 0, high = 0;
    int calls = 0;
};
rumbleLog gRumble;

// A game controller of SDL's own, driven by the test.
int attachController() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "test pad";
    d.Rumble = [](void*, Uint16 low, Uint16 high) {
        gRumble.low = low;
        gRumble.high = high;
        gRumble.calls++;
        return 0;
    };
    return SDL_JoystickAttachVirtualEx(&d);
}

} // namespace

TEST_F(windowTest, ControllersFillPortsAndComeAndGo) {
    int first = attachController();
    int second = attachController();
    ASSERT_GE(first, 0) << SDL_GetError();
    ASSERT_GE(second, 0) << SDL_GetError();
    poll();
    ASSERT_EQ(port(1).err, HOST_PAD_ERR_NONE) << "the second controller takes port 1";
    EXPECT_EQ(port(2).err, HOST_PAD_ERR_NO_CONTROLLER);

    SDL_Joystick* js = SDL_JoystickOpen(second);
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_X, 1);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
    SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // A trigger half pressed (a joystick axis at rest is a trigger half way).
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    poll();
    hostPadStatus s = port(1);
    EXPECT_EQ(s.buttons, HOST_PAD_A | HOST_PAD_B | HOST_PAD_Z | HOST_PAD_LEFT | HOST_PAD_L);
    // Full travel either way is the pad's full travel, 40.
    EXPECT_EQ(s.stickX, 40);
    EXPECT_EQ(s.stickY, 40);
    EXPECT_EQ(s.substickX, -40);
    EXPECT_EQ(s.triggerL, 255);
    EXPECT_NEAR(s.triggerR, 128, 1);
    // Half way is half the travel, a quarter a quarter.
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, -16384);
    SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, 8192); // pulled down
    poll();
    s = port(1);
    EXPECT_EQ(s.stickX, -20);
    EXPECT_EQ(s.stickY, -10);

    // The rumble motor of port 1 shakes the second controller, and stops it.
    gRumble = {};
    PADControlMotor(1, 1);
    poll();
    EXPECT_EQ(gRumble.low, 0xffff);
    EXPECT_EQ(gRumble.high, 0xffff);
    PADControlMotor(1, 0);
    poll();
    EXPECT_EQ(gRumble.low, 0);
    PADControlMotor(1, 0);

    // Pulled out: the port has no controller; plugged in again, it has one.
    SDL_JoystickClose(js);
    SDL_JoystickDetachVirtual(second);
    poll();
    EXPECT_EQ(port(1).err, HOST_PAD_ERR_NO_CONTROLLER);
    int again = attachController();
    poll();
    EXPECT_EQ(port(1).err, HOST_PAD_ERR_NONE);

    // The first controller's port 0 shows no controller once it is pulled out, until a key
    // is pressed. (Device indices move down as devices go.)
    SDL_JoystickDetachVirtual(first);
    poll();
    EXPECT_EQ(port(0).err, HOST_PAD_ERR_NO_CONTROLLER);
    pushKey(SDL_SCANCODE_Z, true);
    poll();
    EXPECT_EQ(port(0).err, HOST_PAD_ERR_NONE);
    EXPECT_EQ(port(0).buttons, HOST_PAD_Z);
    pushKey(SDL_SCANCODE_Z, false);
    poll();
    (void)again;
}

// On an X server with no window manager (nobody grants full screen there), F11 and Alt+Enter
// still make the window cover its display, the picture growing with it, and put it back.
TEST(hostWindowX11, FullscreenTogglesBackToTheOriginalSizeWithoutAWindowManager) {
    if (!haveCommand("Xvfb"))
        GTEST_SKIP() << "no Xvfb to give the window a display of its own";
    xvfbServer x(1280, 1024);
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    char err[256] = {};
    // A server just started on a busy machine (other tests start theirs beside it) can turn
    // the first connection away; the test is about the window, so it asks again, for as long
    // as a hang detector allows.
    const auto openStart = std::chrono::steady_clock::now();
    bool opened = false;
    for (int attempt = 0; !opened; attempt++) {
        if (attempt > 0) {
            if (std::chrono::steady_clock::now() - openStart > std::chrono::seconds(30))
                break;
            usleep(200 * 1000);
        }
        opened = hostBackendOpen("window", err, sizeof(err));
    }
    ASSERT_TRUE(opened) << err;
    PADInit();

    std::vector<uint8_t> pixels(640 * 480 * 4, 200);
    auto present = [&] { hostBackendCurrent()->present(hostFrame{pixels.data(), 640, 480, 1}); };
    auto size = [](int* w, int* h) {
        std::vector<uint8_t> shown;
        return hostWindowGrab(shown, w, h);
    };
    // The window's size once the X server has answered (a resize takes a round trip).
    // The bound only catches a window that never takes the size.
    auto settledSize = [&](int wantW, int wantH, int* w, int* h) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            hostBackendCurrent()->pollInput();
            present();
            if (size(w, h) && *w == wantW && *h == wantH)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    auto pushKey = [](SDL_Scancode sc, bool down, Uint16 mod) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };

    int w0 = 0, h0 = 0;
    present();
    ASSERT_TRUE(size(&w0, &h0));
    ASSERT_LT(w0, 1280);
    struct {
        const char* name;
        SDL_Scancode key;
        Uint16 mod;
    } const toggles[] = {{"F11", SDL_SCANCODE_F11, KMOD_NONE},
                         {"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT}};
    for (const auto& t : toggles) {
        int w = 0, h = 0;
        pushKey(t.key, true, t.mod);
        pushKey(t.key, false, t.mod);
        settledSize(1280, 1024, &w, &h);
        EXPECT_TRUE(hostWindowIsFullscreen()) << t.name;
        EXPECT_EQ(w, 1280) << t.name;
        EXPECT_EQ(h, 1024) << t.name;
        // The picture fills the display's width, between borders above and below. (The
        // frame that showed the new size may have been drawn before the resize reached the
        // window: one more is drawn at the size now known.)
        hostBackendCurrent()->pollInput();
        present();
        std::vector<uint8_t> shown;
        ASSERT_TRUE(hostWindowGrab(shown, &w, &h));
        auto at = [&](int px, int py) { return shown[(static_cast<size_t>(py) * w + px) * 4]; };
        EXPECT_EQ(at(5, 512), 200) << t.name;
        EXPECT_EQ(at(1275, 512), 200) << t.name;
        EXPECT_EQ(at(640, 10), 0) << t.name;

        pushKey(t.key, true, t.mod);
        pushKey(t.key, false, t.mod);
        settledSize(w0, h0, &w, &h);
        EXPECT_FALSE(hostWindowIsFullscreen()) << t.name;
        EXPECT_EQ(w, w0) << t.name;
        EXPECT_EQ(h, h0) << t.name;
    }
    hostBackendClose();
    hostPadClearLive();
    unsetenv("DISPLAY");
}

#else
// Built without SDL2: there is no window to test.
TEST(windowTest, NeedsSDL2) {
    GTEST_SKIP() << "built without SDL2 (libsdl2-dev)";
}
#endif
