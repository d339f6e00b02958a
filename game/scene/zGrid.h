// The scene's entity grids.
#pragma once

struct zScene;

// Builds the scene's grids and files every entity.
inline void zGridInit(zScene*) {}
inline void zGridReset(zScene*) {}
