#include "core/pad/xPad.h"

void xPadInit() {}
_tagxPad* xPadEnable(int) {
    return nullptr;
}
void xPadRumbleEnable(int, int) {}
