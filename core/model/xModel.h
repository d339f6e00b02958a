// Model instances.
#pragma once

#include <cstdint>

void xModelInitOnce();
// Starts the model layer for a scene.
void xModelInit();
// Adds a pool of `count` model instances carrying `matrices` bone matrices each.
void xModelPoolInit(uint32_t count, uint32_t matrices);

// While set, new model instances come from static (level) memory.
extern int32_t xModelInstStaticAlloc;
