// Screen effects: fades, letterbox, glare.
#pragma once

void xScrFxInit();

struct RwCamera;
void xScrFxUpdate(RwCamera* camera, float dt);
void xScrFxReset();
