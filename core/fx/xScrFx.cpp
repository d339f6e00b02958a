#include "core/fx/xScrFx.h"

void xScrFxInit() {}
