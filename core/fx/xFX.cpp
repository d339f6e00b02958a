#include "core/fx/xFX.h"

void xFXInit() {}
void xFXHighDynamicRangeInit() {}
