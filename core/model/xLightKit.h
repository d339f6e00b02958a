// Light kits: the sets of lights that light models.
#pragma once

struct RpWorld;
struct xLightKit;

// The world that lighting applies to; the scene render records it each frame.
inline RpWorld* gLightWorld = nullptr;

// Makes the kit the active one for the world; null removes the active kit's lights.
inline void xLightKit_Enable(xLightKit*, RpWorld*) {}
