#include "core/fx/xFX.h"

void xFXHighDynamicRangeInit() {}
