// The enemy central manager.
#pragma once

void zNMECentral_Startup();

// Each calls the same-named hook of every registered enemy module. Of the modules only the
// hazards' is built today: scene prepare, reset and finish empty its pool, and the timestep
// runs its per-frame pass unless the game is paused; the other calls do nothing yet.
void zNMECentral_ScenePrepare();
void zNMECentral_SceneInit();
void zNMECentral_ScenePostInit();
void zNMECentral_SceneSetup();
void zNMECentral_ScenePostSetup();
void zNMECentral_SceneReset();
void zNMECentral_SceneFinish();
// The modules' per-frame update and post-update, also while paused.
void zNMECentral_Timestep(float dt);
void zNMECentral_PostTimestep(float dt);
// The modules' render passes; the last one draws with the HUD camera.
void zNMECentral_Render();
void zNMECentral_RenderToBuckets();
void zNMECentral_PostRender();
void zNMECentral_HudRender();

#include "core/math/xVec3.h"

#include <cstdint>

struct xBase;

// A splash effect's request.
struct NMECSplashData {
    xBase* widget; // splash there, or null
    xVec3 pos;     // else here, facing up
    float setting[2];
    uint32_t type;
};
// Makes a splash effect. Does nothing yet.
void NMEC_MakeASplash(const NMECSplashData* splash);
