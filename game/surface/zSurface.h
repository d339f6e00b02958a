// The game's surfaces: the scene's "SURF" assets turned into surface objects.
#pragma once

// Builds one surface per "SURF" asset of the loaded packs; at every scene initialisation.
void zSurfaceInit();

struct xBase;
struct xScene;

// Does nothing yet. Once built: the per-frame texture animation of one surface.
inline void zSurfaceUpdate(xBase*, xScene*, float) {} // hook: until zSurface

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zSurfaceKind;

struct xSurface;
// True when the surface's asset marks it grabbable (movement flags bit 0x40). Until the
// surfaces' game properties are read, no surface is.
bool zSurfaceIsGrabbable(const xSurface* surface);
