// Screen warps.
#pragma once

#include <cstdint>

namespace xScreenWarp {
inline void scene_enter() {} // hook: until xScreenWarp
inline void scene_exit() {}  // hook: until xScreenWarp
inline void reset() {}       // hook: until xScreenWarp
} // namespace xScreenWarp

struct RwCamera;
struct xVec3;

namespace xScreenWarp {
void pre_render();
inline void update(float) {}     // hook: until xScreenWarp
inline void render(RwCamera*) {} // hook: until xScreenWarp
// Does nothing yet. Once built: starts a screen warp of a type at a position.
inline void emit(const xVec3&, float, float, int32_t, float, float, int32_t) {} // hook: until xScreenWarp
} // namespace xScreenWarp
