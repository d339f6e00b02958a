// Throwable objects: crates, rocks, roof chunks, fruit and carried enemies that the player
// throws, and the fruit that stays in the controller's charge until its lifetime runs out and
// it grows back at home.
#pragma once

#include <cstdint>

struct xEnt;
struct xScene;
struct xVec3;
struct zScene;

// The objects in the controller's charge; the scene load and switch empty the list.
inline uint32_t zThrownCount = 0;
// The controller's list holds this many objects at once.
constexpr uint32_t ZTHROWN_MAX = 32;

// Scene set-up: the name hashes of the throwable models and the fruit lifetime from the
// carry tuning.
void zThrown_Setup(zScene* sc);
// Scene reset: every object is released (its own update back, colours 1, collidable) and the
// list emptied.
void zThrown_Reset();

// 1 when the entity's model is a throwable of the fruit class (its stack height is then
// stored when `height` is not null), else 0.
int32_t zThrown_IsFruit(xEnt* ent, float* height);
// Enters a fruit in the list as an idle fruit whose lifetime runs (other entities: nothing);
// a fruit already in it stops flying and rests where it is, its lifetime running on.
void zThrown_AddFruit(xEnt* ent);
// 1 when the entity is a fruit in the list, which then expires on its next update; 0 (and
// nothing changed) for anything else.
int32_t zThrown_KillFruit(xEnt* ent);
// 1 when another object of the list rests on the entity or the entity's own record rests on
// something, else 0.
int32_t zThrown_IsStacked(xEnt* ent);
// Releases the entity from the controller: its own update back (nothing when absent).
void zThrown_Remove(xEnt* ent);
// The update of an idle, stacked or regrowing fruit: its lifetime, its flashing as the end
// nears, its burst and return home, and its growing back once the player has moved away.
void zFruit_Update(xEnt* ent, xScene* sc, float dt);

// Does nothing yet. Once built: launches a carried object along the direction.
inline void zThrown_LaunchDir(xEnt*, const xVec3*) {} // hook: until thrown objects fly
// Answers 0 yet. Once built: launches a carried object to land at the point (1 when a
// path was found).
// hook: until thrown objects fly
inline int32_t zThrown_LaunchPos(xEnt*, const xVec3*, const xVec3*) {
    return 0;
}
// Does nothing yet. Once built: a carried fruit flies onto the stack of the target fruit.
inline void zThrown_LaunchStack(xEnt*, xEnt*) {} // hook: until thrown objects fly
// Does nothing yet. Once built: a carried object thrown at a launcher platform.
inline void zThrown_DorrelLauncher(xEnt*, xEnt*) {} // hook: until thrown objects fly
