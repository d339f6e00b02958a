// Dangling antennas.
#pragma once

void xAntennaInit();

void xAntennaScenePostInit();
// Looks up the antenna texture and registers the antenna particle effect.
void xAntennaSceneInit();
// Clears the motion state of every antenna.
void xAntennaSceneReset();

// Per-frame update of the dangling antennas.
void xAntennaUpdate(float dt);
// Does nothing yet. Once built: draws every antenna.
inline void xAntennaRender() {} // hook: until xAntenna
