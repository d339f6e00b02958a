// Throwable objects.
#pragma once

#include <cstdint>

struct xEnt;
struct xVec3;
struct zScene;

// The throwable objects found by the set-up; the scene load clears it.
inline uint32_t zThrownCount = 0;

// Does nothing yet. Once built: collects the throwable objects of the scene.
inline void zThrown_Setup(zScene*) {} // hook: until zThrown

// Does nothing yet (0). Once built: 1 when the entity is a thrown fruit, which is then made
// to expire.
// hook: until zThrown
inline int32_t zThrown_KillFruit(xEnt*) {
    return 0;
}
// Does nothing yet. Once built: launches a carried object along the direction.
inline void zThrown_LaunchDir(xEnt*, const xVec3*) {} // hook: until zThrown

// Answers 0 yet. Once built: 1 when the entity's model is a throwable of the fruit class (its
// height is then stored when `height` is not null).
// hook: until zThrown
inline int32_t zThrown_IsFruit(xEnt*, float*) {
    return 0;
}
// Answers 0 yet. Once built: whether the entity is part of a thrown stack.
// hook: until zThrown
inline int32_t zThrown_IsStacked(xEnt*) {
    return 0;
}
// Answers 0 yet. Once built: launches a carried object to land at the point (1 when a
// path was found).
// hook: until zThrown
inline int32_t zThrown_LaunchPos(xEnt*, const xVec3*, const xVec3*) {
    return 0;
}
// Does nothing yet. Once built: a carried fruit flies onto the stack of the target fruit.
inline void zThrown_LaunchStack(xEnt*, xEnt*) {} // hook: until zThrown
// Does nothing yet. Once built: a carried object thrown at a launcher platform.
inline void zThrown_DorrelLauncher(xEnt*, xEnt*) {} // hook: until zThrown
// Does nothing yet. Once built: enters the entity in the thrown-object list.
inline void zThrown_AddFruit(xEnt*) {} // hook: until zThrown
