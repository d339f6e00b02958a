// Screen effects: fades, letterbox, glare.
#pragma once

#include <cstdint>

void xScrFxInit();

// Size (in lines of a 480-line screen) and opacity of the letterbox bars.
void xScrFxLetterBoxSetSize(float size);
void xScrFxLetterBoxSetAlpha(uint8_t alpha);
