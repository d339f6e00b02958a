// Light kits: the lights of a "LKIT" asset.
#pragma once

struct RpWorld;
struct xLightKit;

// Does nothing yet. Once built: turns a "LKIT" asset into a usable light kit; the lights come with
// the lighting layer.
inline void xLightKit_Prepare(void*) {} // hook: until xLightKit

// The world that lighting applies to; the scene render records it each frame.
inline RpWorld* gLightWorld = nullptr;

// Does nothing yet. Once built: makes the kit the active one for the world; null removes the active
// kit's lights.
inline void xLightKit_Enable(xLightKit*, RpWorld*) {} // hook: until xLightKit
