// Particle emitters.
#pragma once

struct xParEmitter;

inline void xParEmitterSetup(xParEmitter*) {}

struct xBase;
struct xScene;
inline void xParEmitterUpdate(xBase*, xScene*, float) {}
