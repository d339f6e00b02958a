#include "core/fx/xFX.h"

void xFXInit() {}
void xFXHighDynamicRangeInit() {}

void xFX_SceneSetup() {}
void xFXHighDynamicRangeReset() {}

void xFXanimUV2PSetTexture(RwTexture*) {}
