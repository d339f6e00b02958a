// Collision geometry: separate collision and camera-collision models for drawn models.
#pragma once

#include <cstdint>

struct xEnt;

// Gives the entity its collision and camera-collision models; 1 when a separate collision
// model was made. Until "COLL" assets are read no model has a separate one: the entity
// collides with its drawn model, and so does the camera for the kinds it collides with by
// default (simple objects, buttons, platforms).
int32_t zCollGeom_EntSetup(xEnt* ent);
// Does nothing yet. Once built: resolves the scene's "COLL" assets; at every scene load.
inline void zCollGeom_Init() {} // hook: until zCollGeom
