// Particle systems.
#pragma once

struct xParSys;

inline void xParSysSetup(xParSys*) {}
