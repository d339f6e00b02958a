// Screen warps.
#pragma once

namespace xScreenWarp {
inline void reset() {}
} // namespace xScreenWarp

struct RwCamera;

namespace xScreenWarp {
void pre_render();
inline void update(float) {}
inline void render(RwCamera*) {}
} // namespace xScreenWarp
