#include "host/video/hostVideo.h"

#include "host/os/hostOS.h"

namespace {
bool sBlack = true;
} // namespace

void VIInit() {
    sBlack = true;
    hostSetRetraceRate(60);
}

void VISetBlack(bool black) {
    sBlack = black;
}
bool VIGetBlack() {
    return sBlack;
}
void VIWaitForRetrace() {
    hostRetrace();
}
uint32_t VIGetRetraceCount() {
    return hostFrameCount();
}
VITVFormat VIGetTvFormat() {
    return VI_NTSC;
}
void VISetRefreshRate(int hz) {
    hostSetRetraceRate(hz);
}
