#include "game/fx/zFX.h"

void zFX_GameInit() {}
void zFX_SceneReset() {}
void zFXRibbonPool_SceneReset() {}

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];
void setup_entrails(zScene&) {}

void zFXGooEnable(const void*, int32_t) {} // hook: until zFX
