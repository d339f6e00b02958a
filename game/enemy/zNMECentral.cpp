#include "game/enemy/zNMECentral.h"

#include "game/enemy/zNMEHazard.h"
#include "game/zGameState.h"

// Of the enemy modules only the hazards' ("NHAZ") is built, and of it only the pool's
// emptying and the per-frame pass; the others come with the enemy framework.

void zNMECentral_Startup() {}
void zNMECentral_ScenePrepare() {
    HAZ_Reset();
}
void zNMECentral_SceneInit() {}
void zNMECentral_ScenePostInit() {}
void zNMECentral_SceneSetup() {}
void zNMECentral_ScenePostSetup() {}
void zNMECentral_SceneReset() {
    HAZ_Reset();
}
void zNMECentral_SceneFinish() {
    HAZ_Reset();
}
void zNMECentral_Timestep(float dt) {
    // The hazards run during cutscenes but not while the game is paused.
    if (!zGameIsPaused())
        zMODHazard_Timestep(dt);
}
void zNMECentral_PostTimestep(float) {}
void zNMECentral_Render() {}
void zNMECentral_RenderToBuckets() {}
void zNMECentral_PostRender() {}
void zNMECentral_HudRender() {}

void NMEC_MakeASplash(const NMECSplashData*) {} // hook: until the splash effects
