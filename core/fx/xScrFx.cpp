#include "core/fx/xScrFx.h"

void xScrFxInit() {}

void xScrFxLetterBoxSetSize(float) {}
void xScrFxLetterBoxSetAlpha(uint8_t) {}
void xScrFxFade(const xColor_tag*, const xColor_tag*, float, int) {}
void xScrFxLetterboxReset() {}
// hook: until xScrFx
void xScrFxLetterbox(int32_t) {}
void xScrFX_PulseGlaresReset() {}

void xScrFxUpdate(RwCamera*, float) {}
void xScrFxReset() {}
