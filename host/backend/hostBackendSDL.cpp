// The window back end: SDL2 shows the frame buffer in a resizable window at the console's
// 4:3 aspect, and reads the keyboard (port 0) and up to four game controllers.
#include "host/backend/hostBackend.h"

#ifdef QV27_HAVE_SDL2

#include "host/card/hostCard.h"
#include "host/dvd/hostDvd.h"
#include "host/pad/hostPad.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <dlfcn.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// SDL2 is loaded when a window first opens, not linked: it and the display, sound and input
// libraries it pulls in would cost every headless run (the tests, the benchmarks, CI) their
// loading time and resident pages. A machine without it runs headless only.
#define HOST_SDL_FUNCTIONS(X)                                                                      \
    X(SDL_UpperBlitScaled)                                                                         \
    X(SDL_UpperBlit)                                                                               \
    X(SDL_CloseAudioDevice)                                                                        \
    X(SDL_ConvertSurfaceFormat)                                                                    \
    X(SDL_CreateRGBSurfaceWithFormatFrom)                                                          \
    X(SDL_CreateWindow)                                                                            \
    X(SDL_DestroyWindow)                                                                           \
    X(SDL_FillRect)                                                                                \
    X(SDL_FreeSurface)                                                                             \
    X(SDL_GameControllerClose)                                                                     \
    X(SDL_GameControllerGetAxis)                                                                   \
    X(SDL_GameControllerGetButton)                                                                 \
    X(SDL_GameControllerOpen)                                                                      \
    X(SDL_GameControllerRumble)                                                                    \
    X(SDL_GetCurrentVideoDriver)                                                                   \
    X(SDL_GetDisplayBounds)                                                                        \
    X(SDL_GetError)                                                                                \
    X(SDL_GetWindowDisplayIndex)                                                                   \
    X(SDL_GetWindowPosition)                                                                       \
    X(SDL_GetWindowSize)                                                                           \
    X(SDL_GetWindowSurface)                                                                        \
    X(SDL_GetWindowWMInfo)                                                                         \
    X(SDL_Init)                                                                                    \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_IsGameController)                                                                        \
    X(SDL_JoystickGetDeviceInstanceID)                                                             \
    X(SDL_MapRGB)                                                                                  \
    X(SDL_OpenAudioDevice)                                                                         \
    X(SDL_PauseAudioDevice)                                                                        \
    X(SDL_PollEvent)                                                                               \
    X(SDL_Quit)                                                                                    \
    X(SDL_SetHint)                                                                                 \
    X(SDL_SetSurfaceBlendMode)                                                                     \
    X(SDL_SetWindowBordered)                                                                       \
    X(SDL_SetWindowFullscreen)                                                                     \
    X(SDL_SetWindowPosition)                                                                       \
    X(SDL_SetWindowSize)                                                                           \
    X(SDL_UpdateWindowSurface)                                                                     \
    X(SDL_getenv)                                                                                  \
    X(SDL_strcasecmp)                                                                              \
    X(SDL_strcmp)

struct sdlApi {
#define HOST_SDL_POINTER(name) decltype(&::name) name = nullptr;
    HOST_SDL_FUNCTIONS(HOST_SDL_POINTER)
#undef HOST_SDL_POINTER
};
sdlApi sdl;

constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

// Loads SDL once; it stays loaded (SDL_Quit puts it back to rest between windows). False
// with `err` saying what is missing.
bool loadSdl(char* err, size_t errSize) {
    static void* library = nullptr;
    if (library)
        return true;
    void* lib = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        std::snprintf(err, errSize,
                      "SDL2 will not load (%s; Debian's package libsdl2-2.0-0 has it)",
                      why ? why : SDL_LIBRARY);
        return false;
    }
    sdlApi found;
#define HOST_SDL_FIND(name)                                                                        \
    found.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                           \
    if (!found.name) {                                                                             \
        std::snprintf(err, errSize, "%s has no %s", SDL_LIBRARY, #name);                           \
        dlclose(lib);                                                                              \
        return false;                                                                              \
    }
    HOST_SDL_FUNCTIONS(HOST_SDL_FIND)
#undef HOST_SDL_FIND
    sdl = found;
    library = lib;
    return true;
}

SDL_Window* sWindow = nullptr;
bool sFullscreen = false;
// The keys as their events left them, latched between the game's reads (a tap between two
// frames still shows in one), and what the last read showed.
hostKeyLatch sKeyLatch[SDL_NUM_SCANCODES];
bool sKeys[SDL_NUM_SCANCODES];
// Port 0 is the keyboard's, and a controller's when one is plugged in there; after that
// controller is pulled out the port shows no controller until a key is pressed.
bool sKeyboardPresent = true;

struct padSlot {
    SDL_GameController* pad;
    SDL_JoystickID id;
    bool rumbling;
};
padSlot sPads[HOST_PAD_PORTS];

constexpr int START_WIDTH = 960;
constexpr int START_HEIGHT = 720;
constexpr int TRIGGER_CLICK = 230; // a trigger pressed this far also clicks

bool windowManagerRuns();

// Full screen is the window manager's to give (SDL asks it); with no window manager running
// (an X server on its own) nobody answers, so the window itself covers its display with no
// border, and goes back to where it was.
SDL_Rect sWindowedRect;
bool sCoveringDisplay = false;

void toggleFullscreen() {
    sFullscreen = !sFullscreen;
    if (sFullscreen && !windowManagerRuns()) {
        SDL_Rect display;
        if (sdl.SDL_GetDisplayBounds(sdl.SDL_GetWindowDisplayIndex(sWindow), &display) != 0) {
            sFullscreen = false;
            return;
        }
        sdl.SDL_GetWindowPosition(sWindow, &sWindowedRect.x, &sWindowedRect.y);
        sdl.SDL_GetWindowSize(sWindow, &sWindowedRect.w, &sWindowedRect.h);
        sdl.SDL_SetWindowBordered(sWindow, SDL_FALSE);
        sdl.SDL_SetWindowPosition(sWindow, display.x, display.y);
        sdl.SDL_SetWindowSize(sWindow, display.w, display.h);
        sCoveringDisplay = true;
    } else if (!sFullscreen && sCoveringDisplay) {
        sdl.SDL_SetWindowSize(sWindow, sWindowedRect.w, sWindowedRect.h);
        sdl.SDL_SetWindowPosition(sWindow, sWindowedRect.x, sWindowedRect.y);
        sdl.SDL_SetWindowBordered(sWindow, SDL_TRUE);
        sCoveringDisplay = false;
    } else {
        sdl.SDL_SetWindowFullscreen(sWindow, sFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

void addController(int deviceIndex) {
    if (!sdl.SDL_IsGameController(deviceIndex))
        return;
    SDL_JoystickID id = sdl.SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const padSlot& s : sPads)
        if (s.pad && s.id == id)
            return;
    for (padSlot& s : sPads) {
        if (!s.pad) {
            s.pad = sdl.SDL_GameControllerOpen(deviceIndex);
            s.id = id;
            s.rumbling = false;
            return;
        }
    }
}

void removeController(SDL_JoystickID id) {
    for (int p = 0; p < HOST_PAD_PORTS; p++) {
        padSlot& s = sPads[p];
        if (s.pad && s.id == id) {
            sdl.SDL_GameControllerClose(s.pad);
            s = padSlot{};
            if (p == 0)
                sKeyboardPresent = false;
        }
    }
}

bool isStartKey(SDL_Scancode sc) {
    return sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
}

void onKey(const SDL_KeyboardEvent& k, bool down) {
    SDL_Scancode sc = k.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES)
        return;
    if (down && !k.repeat &&
        (sc == SDL_SCANCODE_F11 || (isStartKey(sc) && (k.keysym.mod & KMOD_ALT)))) {
        toggleFullscreen();
        return;
    }
    // The console's own buttons: F9 opens and closes the disc cover, F12 is the reset button.
    if (sc == SDL_SCANCODE_F9) {
        if (down && !k.repeat)
            hostDvdSetCoverOpen(!hostDvdCoverOpen());
        return;
    }
    if (sc == SDL_SCANCODE_F12) {
        hostSetResetButton(HOST_RESET_WINDOW, down);
        return;
    }
    // F5 and F6 pull the memory card out of slot A or B, or put it back.
    if (sc == SDL_SCANCODE_F5 || sc == SDL_SCANCODE_F6) {
        if (down && !k.repeat)
            hostCardRequestToggle(sc == SDL_SCANCODE_F5 ? 0 : 1);
        return;
    }
    hostKeyLatchChange(&sKeyLatch[sc], down);
    if (down)
        sKeyboardPresent = true;
}

// Takes the keys' latched changes: what the game reads this frame.
void readKeys() {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
        sKeys[sc] = hostKeyLatchRead(&sKeyLatch[sc]);
}

bool key(SDL_Scancode a, SDL_Scancode b = SDL_SCANCODE_UNKNOWN) {
    return sKeys[a] || (b != SDL_SCANCODE_UNKNOWN && sKeys[b]);
}

// A pair of keys as one stick axis: `full` one way or the other, 0 for neither or both.
int8_t keyAxis(bool minus, bool plus, int full) {
    return static_cast<int8_t>((plus ? full : 0) - (minus ? full : 0));
}

// The keyboard as port 0's pad: the stick keys push the main stick all the way (a walk
// needs it only half way: Shift held), the C-stick keys the C-stick all the way.
hostPadStatus keyboardStatus() {
    hostPadStatus s{};
    const int full = HOST_PAD_STICK_FULL;
    const int stick = key(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT) ? full / 2 : full;
    s.stickX = keyAxis(key(SDL_SCANCODE_LEFT, SDL_SCANCODE_A),
                       key(SDL_SCANCODE_RIGHT, SDL_SCANCODE_D), stick);
    s.stickY = keyAxis(key(SDL_SCANCODE_DOWN, SDL_SCANCODE_S), key(SDL_SCANCODE_UP, SDL_SCANCODE_W),
                       stick);
    s.substickX = keyAxis(key(SDL_SCANCODE_J), key(SDL_SCANCODE_L), full);
    s.substickY = keyAxis(key(SDL_SCANCODE_K), key(SDL_SCANCODE_I), full);
    struct {
        SDL_Scancode sc;
        uint16_t button;
    } const map[] = {
        {SDL_SCANCODE_SPACE, HOST_PAD_A},
        {SDL_SCANCODE_E, HOST_PAD_B},
        {SDL_SCANCODE_Q, HOST_PAD_X},
        {SDL_SCANCODE_F, HOST_PAD_Y},
        {SDL_SCANCODE_Z, HOST_PAD_Z},
        {SDL_SCANCODE_U, HOST_PAD_L},
        {SDL_SCANCODE_C, HOST_PAD_L}, // the camera button, by its initial
        {SDL_SCANCODE_O, HOST_PAD_R},
        {SDL_SCANCODE_RETURN, HOST_PAD_START},
        {SDL_SCANCODE_KP_ENTER, HOST_PAD_START},
        {SDL_SCANCODE_ESCAPE, HOST_PAD_START}, // the pause, as on PC games
        {SDL_SCANCODE_KP_8, HOST_PAD_UP},
        {SDL_SCANCODE_KP_2, HOST_PAD_DOWN},
        {SDL_SCANCODE_KP_4, HOST_PAD_LEFT},
        {SDL_SCANCODE_KP_6, HOST_PAD_RIGHT},
    };
    for (const auto& m : map)
        if (sKeys[m.sc])
            s.buttons |= m.button;
    // The triggers' keys press them all the way, which also clicks them.
    if (s.buttons & HOST_PAD_L)
        s.triggerL = 255;
    if (s.buttons & HOST_PAD_R)
        s.triggerR = 255;
    return s;
}

// A controller's stick axis (-32768..32767) over the pad's full travel: pushed all the way
// it reads HOST_PAD_STICK_FULL, as the console pad's stick does, so the whole of the
// controller's travel steers (a walk half way, a run near the rim).
int8_t stickAxis(Sint16 v, bool flip) {
    int x = flip ? -static_cast<int>(v) - 1 : v; // SDL's y grows downwards
    x = x * HOST_PAD_STICK_FULL / 32767;
    return static_cast<int8_t>(x < -HOST_PAD_STICK_FULL  ? -HOST_PAD_STICK_FULL
                               : x > HOST_PAD_STICK_FULL ? HOST_PAD_STICK_FULL
                                                         : x);
}

uint8_t triggerAxis(Sint16 v) {
    return static_cast<uint8_t>(v <= 0 ? 0 : v >> 7);
}

// A game controller read as the console's pad: both sticks, analogue triggers (which
// click when pressed far), the D-pad, and the face buttons where the console pad has
// them: A at the bottom, B to its left, X to its right, Y on top; Z on the right shoulder.
hostPadStatus controllerStatus(SDL_GameController* c) {
    hostPadStatus s{};
    s.stickX = stickAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), false);
    s.stickY = stickAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), true);
    s.substickX = stickAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), false);
    s.substickY = stickAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), true);
    s.triggerL = triggerAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.triggerR = triggerAxis(sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    struct {
        SDL_GameControllerButton b;
        uint16_t button;
    } const map[] = {
        {SDL_CONTROLLER_BUTTON_A, HOST_PAD_A},
        {SDL_CONTROLLER_BUTTON_X, HOST_PAD_B},
        {SDL_CONTROLLER_BUTTON_B, HOST_PAD_X},
        {SDL_CONTROLLER_BUTTON_Y, HOST_PAD_Y},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HOST_PAD_Z},
        {SDL_CONTROLLER_BUTTON_START, HOST_PAD_START},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, HOST_PAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HOST_PAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HOST_PAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HOST_PAD_RIGHT},
    };
    for (const auto& m : map)
        if (sdl.SDL_GameControllerGetButton(c, m.b))
            s.buttons |= m.button;
    if (s.triggerL >= TRIGGER_CLICK)
        s.buttons |= HOST_PAD_L;
    if (s.triggerR >= TRIGGER_CLICK)
        s.buttons |= HOST_PAD_R;
    return s;
}

int8_t pick(int8_t keyboard, int8_t pad) {
    return keyboard != 0 ? keyboard : pad;
}

void updateRumble(int port, bool on) {
    padSlot& s = sPads[port];
    if (!s.pad || (!on && !s.rumbling))
        return;
    // While on, renewed every frame for a little longer than one: a run that stops
    // leaves no controller shaking.
    sdl.SDL_GameControllerRumble(s.pad, on ? 0xffff : 0, on ? 0xffff : 0, on ? 100 : 0);
    s.rumbling = on;
}

// ---------------------------------------------------------------------------------------
// Sound. The console thread puts each retrace's share of the mix into a ring; SDL's audio
// callback only takes from it, and plays silence (counted) when the ring runs dry. The card
// starts once two retraces' worth wait, so that a run does not begin with a gap.

constexpr uint32_t RING_FRAMES = 16384; // a power of two: about a third of a second
constexpr uint32_t START_FRAMES = 1600;

struct audioRing {
    int16_t frames[2 * RING_FRAMES];
    std::atomic<uint64_t> written{0}, read{0};
    std::atomic<uint64_t> underruns{0}, dropped{0};
};
audioRing sRing;
SDL_AudioDeviceID sAudio = 0;
bool sAudioStarted = false;

void audioCallback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    uint64_t want = static_cast<uint64_t>(len) / 4;
    uint64_t r = sRing.read.load(std::memory_order_relaxed);
    uint64_t w = sRing.written.load(std::memory_order_acquire);
    uint64_t have = w - r < want ? w - r : want;
    for (uint64_t i = 0; i < have; i++) {
        uint64_t at = (r + i) & (RING_FRAMES - 1);
        out[2 * i] = sRing.frames[2 * at];
        out[2 * i + 1] = sRing.frames[2 * at + 1];
    }
    sRing.read.store(r + have, std::memory_order_release);
    if (have < want) {
        std::memset(out + 2 * have, 0, static_cast<size_t>(want - have) * 4);
        sRing.underruns.fetch_add(1, std::memory_order_relaxed);
    }
}

// SDL's ALSA driver leaves ALSA's own error handler in place, which prints some eight lines of
// its configuration's complaints on stderr when there is no sound card; the program says it
// once, in its own words. ALSA's handler is silenced while the card is opened. (The library
// is SDL's own copy: a second load of it gives the same one, kept loaded from then on.)
using alsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
// Swallows ALSA's message: the run says in its own line that it plays no sound.
void alsaQuiet(const char*, int, const char*, int, const char*, ...) {}

void alsaErrorsQuiet(bool quiet) {
    static int (*setHandler)(alsaErrorHandler) = [] {
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<int (*)(alsaErrorHandler)>(
                         dlsym(lib, "snd_lib_error_set_handler"))
                   : nullptr;
    }();
    if (setHandler)
        setHandler(quiet ? alsaQuiet : nullptr);
}

void openAudio() {
    sRing.written = 0;
    sRing.read = 0;
    sRing.underruns = 0;
    sRing.dropped = 0;
    sAudioStarted = false;
    sAudio = 0;
    alsaErrorsQuiet(true);
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = audioCallback;
        sAudio = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    alsaErrorsQuiet(false);
    if (sAudio == 0)
        std::fprintf(stderr, "qv27: the window plays no sound (%s)\n", sdl.SDL_GetError());
}

void closeAudio() {
    if (sAudio != 0)
        sdl.SDL_CloseAudioDevice(sAudio);
    sAudio = 0;
}

// ---------------------------------------------------------------------------------------
// Everything SDL does happens on one thread of the window's own: the console's retraces
// come on whichever console thread runs, and a window wants one thread for its drawing
// and its events. Between retraces (a long load) that thread keeps taking in the window's
// events, so the window never stops answering.

struct windowThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    uint64_t queued = 0, done = 0;
    bool stop = false;
    // The display went away under the window thread, which can never come back from the
    // library call it was in: nothing more is handed to it, and nobody waits for it.
    bool lost = false;
};
windowThread sThread;

// ---------------------------------------------------------------------------------------
// X11's error handling. By default Xlib ends the process from inside the failed call, on the
// window thread, when the window was destroyed from outside (an error about it) or the
// connection to the display broke, while the console waits for that thread: the run neither
// ends properly nor, at times, at all. Here an error about our window counts as the window
// being closed, any other one is left alone, and a lost display ends the run with status 1.

#if defined(SDL_VIDEO_DRIVER_X11)

Window sXWindow = 0; // the window's X id, 0 when it is not an X window
Display* sXDisplay = nullptr;
int (*sXSync)(Display*, int) = nullptr;
Atom (*sXInternAtom)(Display*, const char*, int) = nullptr;
Window (*sXGetSelectionOwner)(Display*, Atom) = nullptr;

int onXError(Display*, XErrorEvent* e) {
    if (sXWindow != 0 && e->resourceid == sXWindow &&
        (e->error_code == BadWindow || e->error_code == BadDrawable))
        hostRequestPowerOff();
    return 0;
}

// Xlib does not let the thread that met the broken connection go back: it is parked, and
// the console is told to stop.
int onXIOError(Display*) {
    {
        std::lock_guard<std::mutex> l(sThread.lock);
        sThread.lost = true;
        sThread.changed.notify_all();
    }
    hostRequestStop(1, "lost the connection to the display");
    for (;;)
        pause();
}

void catchXErrors() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    sXWindow = 0;
    sXDisplay = nullptr;
    sXSync = nullptr;
    if (!sdl.SDL_GetWindowWMInfo(sWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    sXWindow = info.info.x11.window;
    sXDisplay = info.info.x11.display;
    // SDL loads Xlib itself; only the handlers are set here.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using errorHandler = int (*)(Display*, XErrorEvent*);
    using ioErrorHandler = int (*)(Display*);
    auto setError =
        reinterpret_cast<errorHandler (*)(errorHandler)>(dlsym(xlib, "XSetErrorHandler"));
    auto setIOError =
        reinterpret_cast<ioErrorHandler (*)(ioErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
    if (setError != nullptr)
        setError(onXError);
    if (setIOError != nullptr)
        setIOError(onXIOError);
    sXSync = reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XSync"));
    sXInternAtom =
        reinterpret_cast<Atom (*)(Display*, const char*, int)>(dlsym(xlib, "XInternAtom"));
    sXGetSelectionOwner =
        reinterpret_cast<Window (*)(Display*, Atom)>(dlsym(xlib, "XGetSelectionOwner"));
    dlclose(xlib);
}

// A window manager that keeps to the conventions owns the selection WM_S<screen>.
bool windowManagerRuns() {
    if (sXDisplay == nullptr || sXInternAtom == nullptr || sXGetSelectionOwner == nullptr)
        return true; // not X: the desktop's own fullscreen works
    char name[32];
    std::snprintf(name, sizeof(name), "WM_S%d", DefaultScreen(sXDisplay));
    Atom selection = sXInternAtom(sXDisplay, name, 0);
    return selection != 0 && sXGetSelectionOwner(sXDisplay, selection) != 0;
}

// Errors come back from the display some time after the request that caused them. Those of
// the window's last requests (destroying a window that is already gone) are taken in here,
// before SDL gives Xlib its default handler back when it shuts down.
void takeXErrors() {
    if (sXSync != nullptr && sXDisplay != nullptr)
        sXSync(sXDisplay, 0);
    sXWindow = 0;
}

#else

// Without the X11 driver there are no X errors to catch.
void catchXErrors() {}
void takeXErrors() {}

bool windowManagerRuns() {
    return true;
}

#endif

constexpr auto EVENT_PUMP_EVERY = std::chrono::milliseconds(10);

void takeEvents() {
    SDL_Event e;
    while (sdl.SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            hostRequestPowerOff();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                hostRequestPowerOff();
            break;
        case SDL_KEYDOWN:
            onKey(e.key, true);
            break;
        case SDL_KEYUP:
            onKey(e.key, false);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            addController(e.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            removeController(e.cdevice.which);
            break;
        default:
            break;
        }
    }
}

void threadLoop() {
    std::unique_lock<std::mutex> l(sThread.lock);
    for (;;) {
        sThread.changed.wait_for(l, EVENT_PUMP_EVERY,
                                 [] { return !sThread.jobs.empty() || sThread.stop; });
        if (sThread.jobs.empty()) {
            if (sThread.stop)
                return;
            if (sWindow) {
                l.unlock();
                takeEvents();
                l.lock();
            }
            continue;
        }
        std::function<void()> job = std::move(sThread.jobs.front());
        sThread.jobs.pop_front();
        l.unlock();
        job();
        l.lock();
        sThread.done++;
        sThread.changed.notify_all();
    }
}

// Runs `fn` on the window's thread, after everything queued before it; `wait` waits until
// it has run. False when it will not run (or did not finish): the display was lost.
bool onWindowThread(std::function<void()> fn, bool wait) {
    std::unique_lock<std::mutex> l(sThread.lock);
    if (sThread.lost)
        return false;
    sThread.jobs.push_back(std::move(fn));
    uint64_t ticket = ++sThread.queued;
    sThread.changed.notify_all();
    if (wait)
        sThread.changed.wait(l, [ticket] { return sThread.done >= ticket || sThread.lost; });
    return sThread.done >= ticket || (!wait && !sThread.lost);
}

bool openOnThread(char* err, size_t errSize) {
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is drawn in software; the window's own surface takes it as it is, with no
    // rendering library (and its threads) between them.
    sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display SDL would try every driver it has, and some print their own
    // complaints on stderr; the program says it once, in its own words. With only an X
    // display, only the X driver is tried.
    const char* asked = sdl.SDL_getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || asked[0] == '\0') {
        const char* x = sdl.SDL_getenv("DISPLAY");
        const char* wayland = sdl.SDL_getenv("WAYLAND_DISPLAY");
        bool hasX = x != nullptr && x[0] != '\0';
        bool hasWayland = wayland != nullptr && wayland[0] != '\0';
        if (!hasX && !hasWayland) {
            std::snprintf(err, errSize, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
            return false;
        }
        if (!hasWayland)
            sdl.SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0 &&
        sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::snprintf(err, errSize, "no display (%s)", sdl.SDL_GetError());
        return false;
    }
    // SDL falls back on a driver without a screen when there is no display; those count
    // only when asked for by name (SDL_VIDEODRIVER=offscreen, as the tests do).
    const char* driver = sdl.SDL_GetCurrentVideoDriver();
    bool screenless = driver && (sdl.SDL_strcmp(driver, "offscreen") == 0 ||
                                 sdl.SDL_strcmp(driver, "dummy") == 0);
    if (screenless && !(asked && sdl.SDL_strcasecmp(asked, driver) == 0)) {
        std::snprintf(err, errSize,
                      "no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");
        sdl.SDL_Quit();
        return false;
    }
    sWindow = sdl.SDL_CreateWindow("QV27", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   START_WIDTH, START_HEIGHT, SDL_WINDOW_RESIZABLE);
    if (!sWindow) {
        std::snprintf(err, errSize, "no display (%s)", sdl.SDL_GetError());
        sdl.SDL_Quit();
        return false;
    }
    catchXErrors();
    openAudio();
    sFullscreen = false;
    sCoveringDisplay = false;
    std::memset(sKeys, 0, sizeof(sKeys));
    std::memset(sKeyLatch, 0, sizeof(sKeyLatch));
    sKeyboardPresent = true;
    for (padSlot& s : sPads)
        s = padSlot{};
    return true;
}

void closeOnThread() {
    closeAudio();
    for (padSlot& s : sPads) {
        if (s.pad)
            sdl.SDL_GameControllerClose(s.pad);
        s = padSlot{};
    }
    if (sWindow)
        sdl.SDL_DestroyWindow(sWindow);
    sWindow = nullptr;
    takeXErrors();
    sdl.SDL_Quit();
}

void presentOnThread(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    SDL_Surface* screen = sWindow ? sdl.SDL_GetWindowSurface(sWindow) : nullptr;
    if (!screen)
        return;
    SDL_Surface* picture = sdl.SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba.data()), static_cast<int>(width), static_cast<int>(height), 32,
        static_cast<int>(width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!picture)
        return;
    sdl.SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    hostRect box = hostWindowPictureRect(screen->w, screen->h);
    SDL_Rect r{box.x, box.y, box.w, box.h};
    sdl.SDL_FillRect(screen, nullptr, sdl.SDL_MapRGB(screen->format, 0, 0, 0));
    if (r.w == picture->w && r.h == picture->h)
        sdl.SDL_BlitSurface(picture, nullptr, screen, &r);
    else
        sdl.SDL_BlitScaled(picture, nullptr, screen, &r);
    sdl.SDL_FreeSurface(picture);
    sdl.SDL_UpdateWindowSurface(sWindow);
}

hostPadStatus portStatus(int p) {
    hostPadStatus s{};
    s.err = HOST_PAD_ERR_NO_CONTROLLER;
    if (sPads[p].pad)
        s = controllerStatus(sPads[p].pad);
    if (p == 0 && sKeyboardPresent) {
        hostPadStatus k = keyboardStatus();
        if (!sPads[0].pad)
            s = k;
        s.buttons |= k.buttons;
        s.stickX = pick(k.stickX, s.stickX);
        s.stickY = pick(k.stickY, s.stickY);
        s.substickX = pick(k.substickX, s.substickX);
        s.substickY = pick(k.substickY, s.substickY);
        s.triggerL = k.triggerL > s.triggerL ? k.triggerL : s.triggerL;
        s.triggerR = k.triggerR > s.triggerR ? k.triggerR : s.triggerR;
        s.err = HOST_PAD_ERR_NONE;
    }
    return s;
}

// ---------------------------------------------------------------------------------------
// The back end's table, called from the console.

bool windowOpen(char* err, size_t errSize) {
    if (!loadSdl(err, errSize))
        return false;
    {
        std::lock_guard<std::mutex> l(sThread.lock);
        sThread.jobs.clear();
        sThread.queued = sThread.done = 0;
        sThread.stop = false;
        sThread.lost = false;
    }
    sThread.thread = std::thread(threadLoop);
    bool ok = false;
    onWindowThread([&] { ok = openOnThread(err, errSize); }, true);
    if (!ok) {
        {
            std::lock_guard<std::mutex> l(sThread.lock);
            sThread.stop = true;
            sThread.changed.notify_all();
        }
        sThread.thread.join();
    }
    return ok;
}

void windowClose() {
    if (!onWindowThread(closeOnThread, true)) {
        // The window thread is parked for good inside the broken display connection.
        sThread.thread.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> l(sThread.lock);
        sThread.stop = true;
        sThread.changed.notify_all();
    }
    sThread.thread.join();
}

// The frame is copied: the console goes on drawing while the window shows it.
void windowPresent(const hostFrame& frame) {
    if (!frame.rgba || frame.width == 0 || frame.height == 0)
        return;
    size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
    auto pixels = std::make_shared<std::vector<uint8_t>>(frame.rgba, frame.rgba + bytes);
    uint32_t w = frame.width, h = frame.height;
    onWindowThread([pixels, w, h] { presentOnThread(*pixels, w, h); }, false);
}

void windowPoll() {
    bool motor[HOST_PAD_PORTS];
    for (int p = 0; p < HOST_PAD_PORTS; p++)
        motor[p] = hostPadMotorOn(p);
    hostPadStatus status[HOST_PAD_PORTS];
    bool ran = onWindowThread(
        [&] {
            takeEvents();
            readKeys();
            for (int p = 0; p < HOST_PAD_PORTS; p++) {
                status[p] = portStatus(p);
                updateRumble(p, motor[p]);
            }
        },
        true);
    if (!ran)
        return;
    for (int p = 0; p < HOST_PAD_PORTS; p++)
        hostPadSetLive(p, status[p]);
}

void windowQueueAudio(const int16_t* frames, uint32_t count) {
    if (sAudio == 0)
        return;
    uint64_t w = sRing.written.load(std::memory_order_relaxed);
    uint64_t r = sRing.read.load(std::memory_order_acquire);
    if (w - r + count > RING_FRAMES) {
        sRing.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint64_t at = (w + i) & (RING_FRAMES - 1);
        sRing.frames[2 * at] = frames[2 * i];
        sRing.frames[2 * at + 1] = frames[2 * i + 1];
    }
    sRing.written.store(w + count, std::memory_order_release);
    if (!sAudioStarted && w + count - r >= START_FRAMES) {
        sAudioStarted = true;
        onWindowThread([] { sdl.SDL_PauseAudioDevice(sAudio, 0); }, false);
    }
}

const hostBackend kWindow = {"window",        windowOpen, windowClose,
                             windowPresent,   windowPoll, hostBackendSleepUntil,
                             windowQueueAudio};

bool windowIsOpen() {
    return hostBackendCurrent() == &kWindow;
}

} // namespace

const hostBackend* hostBackendWindow() {
    return &kWindow;
}

bool hostWindowResize(int width, int height) {
    if (!windowIsOpen())
        return false;
    onWindowThread([=] { sdl.SDL_SetWindowSize(sWindow, width, height); }, true);
    return true;
}

bool hostWindowIsFullscreen() {
    if (!windowIsOpen())
        return false;
    bool full = false;
    onWindowThread([&] { full = sFullscreen; }, true);
    return full;
}

bool hostWindowGrab(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (!windowIsOpen())
        return false;
    bool ok = false;
    onWindowThread(
        [&] {
            SDL_Surface* screen = sdl.SDL_GetWindowSurface(sWindow);
            SDL_Surface* copy =
                screen ? sdl.SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
            if (!copy)
                return;
            *width = copy->w;
            *height = copy->h;
            rgba.resize(static_cast<size_t>(copy->w) * copy->h * 4);
            for (int y = 0; y < copy->h; y++)
                std::memcpy(rgba.data() + static_cast<size_t>(y) * copy->w * 4,
                            static_cast<const uint8_t*>(copy->pixels) +
                                static_cast<size_t>(y) * copy->pitch,
                            static_cast<size_t>(copy->w) * 4);
            sdl.SDL_FreeSurface(copy);
            ok = true;
        },
        true);
    return ok;
}

hostAudioStats hostWindowAudioStats() {
    hostAudioStats st{};
    st.open = windowIsOpen() && sAudio != 0;
    st.framesPlayed = sRing.read.load();
    st.underruns = sRing.underruns.load();
    st.dropped = sRing.dropped.load();
    return st;
}

#else

const hostBackend* hostBackendWindow() {
    return nullptr;
}
hostAudioStats hostWindowAudioStats() {
    return hostAudioStats{};
}
bool hostWindowResize(int, int) {
    return false;
}
bool hostWindowIsFullscreen() {
    return false;
}
bool hostWindowGrab(std::vector<uint8_t>&, int*, int*) {
    return false;
}

#endif
