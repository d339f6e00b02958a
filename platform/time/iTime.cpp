#include "platform/time/iTime.h"

#include "host/os/hostOS.h"

namespace {
iTime sStartTime = 0;
float sGameTime = 0.0f;
} // namespace

void iTimeInit() {
    sStartTime = OSGetTime();
}

iTime iTimeGet() {
    return OSGetTime() - sStartTime;
}

// The bus clock is read again at each conversion, as the console reads it from the boot
// information; the division is done in single precision.
float iTimeDiffSec(iTime t) {
    return static_cast<float>(t) / static_cast<float>(OSGetBusClock() / 4);
}

float iTimeDiffSec(iTime t0, iTime t1) {
    return iTimeDiffSec(t1 - t0);
}

void iTimeSetGame(float t) {
    sGameTime = t;
}
void iTimeGameAdvance(float dt) {
    sGameTime += dt;
}
float iTimeGetGame() {
    return sGameTime;
}

void iFuncProfileFuncs(int, int, float) {}
void iFuncProfileDump() {}
void iProfileClear(unsigned int) {}
