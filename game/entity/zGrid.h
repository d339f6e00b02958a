// The scene's entity grids: which grid each entity is filed in.
#pragma once

struct xEnt;
struct zScene;

// Does nothing yet. Once built: builds the scene's grids and files every entity.
inline void zGridInit(zScene*) {}  // hook: until zGrid
inline void zGridReset(zScene*) {} // hook: until zGrid
// Does nothing yet. Once built: forgets the scene's grids.
inline void zGridExit(zScene*) {} // hook: until zGrid

// Files one entity in the right grid after its bound moved; nothing while the scene has no
// grids (the grids are not built yet in this build, so always nothing).
void zGridUpdateEnt(xEnt* ent);
