#include "game/enemy/zNMECentral.h"

void zNMECentral_Startup() {}
void zNMECentral_ScenePrepare() {}
void zNMECentral_SceneInit() {}
void zNMECentral_ScenePostInit() {}
void zNMECentral_SceneSetup() {}
void zNMECentral_ScenePostSetup() {}
void zNMECentral_SceneReset() {}
