// The game's particle tanks.
#pragma once

// Creates the particle tanks of the scene's particle effects.
inline void zParPTankInit() {}
