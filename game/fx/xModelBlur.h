// Model blur.
#pragma once

namespace xModelBlur {
inline void reset_all() {}
} // namespace xModelBlur
