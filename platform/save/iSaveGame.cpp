#include "platform/save/iSaveGame.h"

namespace {

// hook: until the card device layer
int32_t noWrongDevice() {
    return -1;
}

int32_t (*sWrongDevice)() = noWrongDevice;

} // namespace

void iSGSetWrongDeviceFunc(int32_t (*fn)()) {
    sWrongDevice = fn != nullptr ? fn : noWrongDevice;
}

int32_t iSGCheckForWrongDevice() {
    return sWrongDevice();
}
