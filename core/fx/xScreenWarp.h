// Screen warps.
#pragma once

namespace xScreenWarp {
inline void scene_enter() {}
inline void reset() {}
} // namespace xScreenWarp

namespace xScreenWarp {
void pre_render();
}
