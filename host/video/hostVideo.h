// The console's video interface: retrace waits, blanking and the TV format. The frame
// buffer and the software renderer live in host/gfx.
#pragma once

#include <cstdint>

enum VITVFormat { VI_NTSC = 0, VI_PAL = 1, VI_MPAL = 2, VI_EURGB60 = 5 };

void VIInit();
void VISetBlack(bool black);
bool VIGetBlack();
void VIWaitForRetrace();
uint32_t VIGetRetraceCount();
VITVFormat VIGetTvFormat();
// The refresh rate of the chosen video mode (60 NTSC, 50 PAL).
void VISetRefreshRate(int hz);
