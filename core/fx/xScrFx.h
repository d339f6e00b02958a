// Screen effects: fades, letterbox, glare.
#pragma once

void xScrFxInit();
