// Screen warps.
#pragma once

namespace xScreenWarp {
inline void reset() {}
} // namespace xScreenWarp

namespace xScreenWarp {
void pre_render();
}
