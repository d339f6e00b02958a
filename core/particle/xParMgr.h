// The particle manager.
#pragma once

// Start-up: hands the platform's particle drawing what it needs of the engine.
void xParMgrInit();
// Does nothing yet. Once built: draws the particle manager's particles.
inline void xParMgrRender() {} // hook: until xParMgr
