#include "core/fx/xScrFx.h"

#include "core/camera/xCameraFX.h"

void xScrFxInit() {
    xCameraFXInit();
}

void xScrFxLetterBoxSetSize(float) {}
void xScrFxLetterBoxSetAlpha(uint8_t) {}
void xScrFxFade(const xColor_tag*, const xColor_tag*, float, int) {}
namespace {
bool sLetterbox = false;
}

void xScrFxLetterboxReset() {
    sLetterbox = false;
}
void xScrFxLetterbox(int on) {
    sLetterbox = on != 0;
}
bool xScrFxLetterboxShown() {
    return sLetterbox;
}
void xScrFX_PulseGlaresReset() {}

void xScrFxUpdate(RwCamera*, float) {}
void xScrFxReset() {}
