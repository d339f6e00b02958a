// The particle manager.
#pragma once

void xParMgrInit();
// Does nothing yet. Once built: draws the particle manager's particles.
inline void xParMgrRender() {} // hook: until xParMgr
