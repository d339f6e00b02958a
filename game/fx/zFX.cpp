#include "game/fx/zFX.h"

void zFX_GameInit() {}
void zFX_SceneReset() {}
void zFXRibbonPool_SceneReset() {}

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];
void setup_entrails(zScene&) {}
