#include "core/fx/xShadow.h"

void xShadowInit() {}
