// The enemy central manager.
#pragma once

void zNMECentral_Startup();

// Each calls the same-named hook of every registered enemy module.
void zNMECentral_ScenePrepare();
void zNMECentral_SceneInit();
void zNMECentral_ScenePostInit();
void zNMECentral_SceneSetup();
void zNMECentral_ScenePostSetup();
void zNMECentral_SceneReset();
