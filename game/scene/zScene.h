// The scene: loading, set-up, update, render and exit.
#pragma once

#include <cstdint>

// Loads a pack (and, unless `packOnly`, its localised companion) synchronously into the
// current memory level.
void zSceneLoadPackFile(const char* name, int kind, bool packOnly, void* unused);

// Non-zero while the screen-position adjustment mode runs.
uint32_t zScene_ScreenAdjustMode();

// Called on every level push and pop; does no work.
void zSceneMemLvlChkCB();
