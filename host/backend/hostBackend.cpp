/*
 * Keeps one current back end, which starts as a headless table whose calls do nothing but pace by
 * sleeping, and switches to the window table on request. Also sleeps until a real-clock time and
 * fits a 4:3 picture inside a window.
 */
#include "host/backend/hostBackend.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

bool headlessOpen(char*, size_t) {
    return true;
}
void headlessClose() {}
void headlessPresent(const hostFrame&) {}
void headlessPoll() {}
// Headless runs have no sound card: the mix goes only to -wav=, which the sound output
// writes itself.
void headlessAudio(const int16_t*, uint32_t) {}

const hostBackend kHeadless = {"headless",   headlessOpen,          headlessClose, headlessPresent,
                               headlessPoll, hostBackendSleepUntil, headlessAudio};

const hostBackend* sCurrent = &kHeadless;

} // namespace

void hostBackendSleepUntil(OSTime until) {
    OSTime now = hostClockNow();
    if (now >= until)
        return;
    // Converts the remaining ticks to microseconds at OSGetBusClock()/4 ticks a second.
    OSTime perSecond = OSGetBusClock() / 4;
    std::this_thread::sleep_for(std::chrono::microseconds((until - now) * 1000000 / perSecond));
}

const hostBackend* hostBackendHeadless() {
    return &kHeadless;
}

const hostBackend* hostBackendCurrent() {
    return sCurrent;
}

bool hostBackendOpen(const char* name, char* err, size_t errSize) {
    const hostBackend* b = nullptr;
    if (std::strcmp(name, "headless") == 0) {
        b = &kHeadless;
    } else if (std::strcmp(name, "window") == 0) {
        b = hostBackendWindow();
        if (!b) {
            std::snprintf(err, errSize, "this build has no window (it was built without SDL2)");
            return false;
        }
    } else {
        std::snprintf(err, errSize, "no back end called '%s'", name);
        return false;
    }
    // Reopening the current back end does nothing. The new one is opened before the old is closed,
    // so a failed open leaves the old one current.
    if (b == sCurrent)
        return true;
    if (!b->open(err, errSize))
        return false;
    hostBackendClose();
    sCurrent = b;
    return true;
}

void hostBackendClose() {
    if (sCurrent != &kHeadless)
        sCurrent->close();
    sCurrent = &kHeadless;
}

hostRect hostWindowPictureRect(int windowWidth, int windowHeight) {
    hostRect r{0, 0, windowWidth, windowHeight};
    if (windowWidth <= 0 || windowHeight <= 0)
        return hostRect{0, 0, 0, 0};
    // Compares 3w with 4h in 64 bits: a window wider than 4:3 gets a narrower box, otherwise a
    // shorter one. Example: 1920x1080 gives a 1440x1080 box at x=240, y=0.
    if (static_cast<int64_t>(windowWidth) * 3 > static_cast<int64_t>(windowHeight) * 4)
        r.w = static_cast<int>(static_cast<int64_t>(windowHeight) * 4 / 3);
    else
        r.h = static_cast<int>(static_cast<int64_t>(windowWidth) * 3 / 4);
    r.x = (windowWidth - r.w) / 2;
    r.y = (windowHeight - r.h) / 2;
    return r;
}
