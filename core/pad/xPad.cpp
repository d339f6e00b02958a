#include "core/pad/xPad.h"

_tagxPad mPad[4];

void xPadInit() {}
_tagxPad* xPadEnable(int) {
    return nullptr;
}
void xPadRumbleEnable(int, int) {}
int xPadUpdate(int, float) {
    return 0;
}
void xPadNormalizeAnalog(_tagxPad&, int, int) {}
