// Particle systems.
#pragma once

struct xParSys;

inline void xParSysSetup(xParSys*) {}

struct xBase;
struct xScene;
inline void xParSysUpdate(xBase*, xScene*, float) {}
// Draws one particle system.
inline void xParSysRender(xBase*) {}
