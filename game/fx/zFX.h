// Game effects.
#pragma once

void zFX_GameInit();

// Clears the state of the goo effect instances in use.
void zFX_SceneReset();
// Marks every ribbon free.
void zFXRibbonPool_SceneReset();
