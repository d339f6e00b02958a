// Game effects.
#pragma once

#include <cstdint>

void zFX_GameInit();
// Makes `count` ribbon records, all free.
inline void zFXRibbonPoolInit(uint32_t) {}

// Clears the state of the goo effect instances in use.
void zFX_SceneReset();
// Marks every ribbon free.
void zFXRibbonPool_SceneReset();
