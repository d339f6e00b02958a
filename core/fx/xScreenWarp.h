// Screen warps.
#pragma once

namespace xScreenWarp {
inline void scene_enter() {} // hook: until xScreenWarp
inline void scene_exit() {}  // hook: until xScreenWarp
inline void reset() {}       // hook: until xScreenWarp
} // namespace xScreenWarp

struct RwCamera;

namespace xScreenWarp {
void pre_render();
inline void update(float) {}     // hook: until xScreenWarp
inline void render(RwCamera*) {} // hook: until xScreenWarp
} // namespace xScreenWarp
