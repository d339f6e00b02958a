// The scene's entity grids and which one each entity is filed in: collidable entities in
// the main grid (cells of 10), those too big for it in the oversize grid (cells of 60),
// enemies in their own grid (cells of 20), and non-colliding entities with a grabbable
// surface in the grabbable grid (cells of 60). The grids themselves are core/collision's.
#pragma once

struct xEnt;
struct zScene;

// Set while the grids exist (zGridInit to zGridExit).
extern bool zGridInitted;

// Builds the four grids over the box of all entities and files every entity of the scene
// (not triggers, not the player) that has a model.
void zGridInit(zScene* sc);
// Files every such entity again; nothing without grids.
void zGridReset(zScene* sc);
// Empties the four grids; afterwards every call here does nothing until the next init.
void zGridExit(zScene* sc);
// Files one entity in the right grid after its bound moved; nothing without grids.
void zGridUpdateEnt(xEnt* ent);
