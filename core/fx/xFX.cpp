#include "core/fx/xFX.h"

void xFXHighDynamicRangeInit() {}
void xFXanimUV2PSetTexture(RwTexture*) {}
