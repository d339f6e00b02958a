#include "core/fx/xShadowSimple.h"

void xShadowSimple_Init() {}
