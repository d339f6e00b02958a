// The scene: loading, set-up, update, render and exit.
#pragma once

// Loads a pack (and, unless `packOnly`, its localised companion) synchronously into the
// current memory level.
void zSceneLoadPackFile(const char* name, int kind, bool packOnly, void* unused);

// Called on every level push and pop; does no work.
void zSceneMemLvlChkCB();
