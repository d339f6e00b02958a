#include "core/fx/xScrFx.h"

void xScrFxInit() {}
void xScrFxUpdate(RwCamera*, float) {}
void xScrFxReset() {}
