#include "core/fx/xScrFx.h"

void xScrFxInit() {}

void xScrFxLetterBoxSetSize(float) {}
void xScrFxLetterBoxSetAlpha(uint8_t) {}
void xScrFxFade(const xColor_tag*, const xColor_tag*, float, int) {}
void xScrFxLetterboxReset() {}
void xScrFX_PulseGlaresReset() {}

void xScrFxUpdate(RwCamera*, float) {}
void xScrFxReset() {}
