// Particle emitters.
#pragma once

struct xParEmitter;

inline void xParEmitterSetup(xParEmitter*) {}
