// The animation layer.
#pragma once

// Starts the animation layer for a scene.
void xAnimInit();

#include <cstdint>

struct xAnimFile;

// An animation file made from an animation asset; null until the animation layer reads
// them.
xAnimFile* xAnimFileNew(void* rawData, const char* name, uint32_t flags, xAnimFile** out);
// Pools of temporary animation transitions and states for the scene.
void xAnimTempTransitionInit(uint32_t count);
void xAnimTempStateInit(uint32_t count);
