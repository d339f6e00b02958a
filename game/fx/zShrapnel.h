// Fragments and shrapnel.
#pragma once

struct zScene;

void zShrapnel_GameInit();
// Prepares the shrapnel effects of the scene's objects.
inline void zShrapnel_SceneInit(zScene*) {}
