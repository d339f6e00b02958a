// Reactive animation.
#pragma once

#include <cstdint>

struct xSphere;
struct zEntSimpleObj;
enum zHitSource : int32_t;

inline void zReactiveSceneEnter() {} // hook: until zReactive
inline void zReactiveReset() {}      // hook: until zReactive

inline void zReactiveUpdate(float) {} // hook: until zReactive
inline void zReactiveRender() {}      // hook: until zReactive

// Finds no object yet (result 0, `out` untouched). Once built: writes up to `max` reactive
// objects touching the sphere into `out` and gives how many.
int zReactiveHitTestSphere(zEntSimpleObj** out, int max, const xSphere& sphere);
// Does nothing yet. Once built: applies a hit of the source and amount to the object.
void zReactiveDamage(zEntSimpleObj& object, zHitSource source, float amount);
