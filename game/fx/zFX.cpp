#include "game/fx/zFX.h"

#include "core/fx/xFX.h"

void zFX_SceneExit(RpWorld* world) {
    xFX_SceneExit(world);
}

void zFXUpdate(float dt) {
    xFXUpdate(dt);
}

void zFX_GameInit() {}
void zFX_SceneReset() {}
void zFXRibbonPool_SceneReset() {}

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];
void setup_entrails(zScene&) {}

void zFXGooEnable(const void*, int32_t) {} // hook: until zFX
