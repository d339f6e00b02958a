// Surfaces: the game properties of ground (friction, sliding, damage, texture animation).
#pragma once

struct xBase;
struct xScene;

// The per-frame texture animation of one surface.
inline void zSurfaceUpdate(xBase*, xScene*, float) {}
