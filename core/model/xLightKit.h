// Light kits: the lights of a "LKIT" asset.
#pragma once

// Turns a "LKIT" asset into a usable light kit; the lights come with the lighting layer.
inline void xLightKit_Prepare(void*) {}
