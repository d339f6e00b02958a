#include "game/fx/zFX.h"

zFXGooInstance zFXGooInstances[ZFX_GOO_INSTANCES];

void zFX_GameInit() {}
void setup_entrails(zScene&) {}
