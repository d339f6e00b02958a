// The platform side of the save game: devices in the card slots.
#pragma once

#include <cstdint>

// The slot (0 or 1) of a device that is not a memory card, or -1. No device layer is built
// yet: -1. Tests install a stand-in with iSGSetWrongDeviceFunc (null puts it back).
int32_t iSGCheckForWrongDevice();
void iSGSetWrongDeviceFunc(int32_t (*fn)());
