#include "game/enemy/zNMECentral.h"

void zNMECentral_Startup() {}
void zNMECentral_ScenePrepare() {}
void zNMECentral_SceneInit() {}
void zNMECentral_ScenePostInit() {}
void zNMECentral_SceneSetup() {}
void zNMECentral_ScenePostSetup() {}
void zNMECentral_SceneReset() {}
void zNMECentral_SceneFinish() {} // hook: until the enemy modules
void zNMECentral_Timestep(float) {}
void zNMECentral_PostTimestep(float) {}
void zNMECentral_Render() {}
void zNMECentral_RenderToBuckets() {}
void zNMECentral_PostRender() {}
void zNMECentral_HudRender() {}

void NMEC_MakeASplash(const NMECSplashData*) {} // hook: until the splash effects
