// Level heaps: memory is allocated in levels; a level is pushed before a pack or a scene
// is loaded and popped when it is dropped.
#pragma once

#include <cstdint>

void xMemInit();
void xMemExit();

// Pushes a level; returns the new depth.
int xMemPushBase();
// Pops back to the given depth.
int xMemPopBase(int depth);
int xMemGetBase();

typedef void (*xMemBaseNotifyFunc)();
void xMemRegisterBaseNotifyFunc(xMemBaseNotifyFunc func);
