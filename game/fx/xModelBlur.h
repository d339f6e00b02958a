// Model blur.
#pragma once

namespace xModelBlur {
inline void reset_all() {}
} // namespace xModelBlur

namespace xModelBlur {
inline void scene_enter() {}
} // namespace xModelBlur
