// Screen warps.
#pragma once

namespace xScreenWarp {
inline void scene_enter() {}
inline void reset() {}
} // namespace xScreenWarp

struct RwCamera;

namespace xScreenWarp {
void pre_render();
inline void update(float) {}
inline void render(RwCamera*) {}
} // namespace xScreenWarp
