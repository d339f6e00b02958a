// Light objects.
#pragma once

#include "core/base/xBase.h"

struct _zLight;

// The saved state of a light is its base record.
inline void zLightSave(_zLight* light, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(light), s);
}
inline void zLightLoad(_zLight* light, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(light), s);
}

struct xEnt;
struct xScene;
inline void zLightUpdate(xBase*, xScene*, float) {}
// Queues an entity for local lights this frame.
inline void zLightAddLocal(xEnt*) {}
// Add the scene's enabled local lights to the world for the frame, and remove them again.
inline void zLightAddLocalEnv() {}
inline void zLightRemoveLocalEnv() {}
