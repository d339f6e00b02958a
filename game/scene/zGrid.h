// The scene's entity grids.
#pragma once

struct zScene;

inline void zGridReset(zScene*) {}
