#include "core/fx/xScrFx.h"

void xScrFxInit() {}

void xScrFxLetterBoxSetSize(float) {}
void xScrFxLetterBoxSetAlpha(uint8_t) {}
