// The particle manager.
#pragma once

void xParMgrInit();
// Draws the particle manager's particles.
inline void xParMgrRender() {}
