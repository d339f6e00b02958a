// Goo: the deadly liquid of some levels. The registry lists the scene's goo entities with a
// sink depth; around collision passes they are lowered by it, so characters sink in before
// touching the bottom. Close to a frozen spot of its goo effect the goo counts as solid.
#pragma once

#include <cstdint>

struct xEnt;

struct zGooParams {
    float depth_cur; // the depth in force for this collision pass
    float depth;
    xEnt* goo_ent;
};

// Makes an empty registry of `count` entries in the level heap (none for count <= 0).
void zGooInit(int32_t count);
// Forgets the registry; the memory goes with the level.
void zGooExit();
// Registers an entity as goo with a sink depth and enables the goo effect on its model with
// `freezeGroup`. 1 when registered (also when it was already), 0 when the registry is full.
int32_t zGooAdd(xEnt* ent, float depth, int32_t freezeGroup);
// 1 when the entity is goo and not solid where the player stands, with its depth given out;
// 0 with depth 0 when frozen solid there; 0 with `depth` untouched when it is not goo.
int32_t zGooIs(xEnt* ent, float& depth, uint32_t playerCheck);
// Lower every goo entity by its current depth (0 where frozen solid), and raise it back.
void zGooCollsBegin();
void zGooCollsEnd();
// Sends Platform Pause to every goo entity.
void zGooStopTide();
// Entries in use.
int32_t zGooCount();
// The entity of a registry entry (null past the count).
xEnt* zGooEntity(int32_t index);
