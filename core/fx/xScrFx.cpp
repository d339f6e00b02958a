#include "core/fx/xScrFx.h"

void xScrFxInit() {}

void xScrFxFade(const xColor_tag*, const xColor_tag*, float, int) {}
void xScrFxLetterboxReset() {}
void xScrFX_PulseGlaresReset() {}
