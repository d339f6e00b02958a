// Screen warps.
#pragma once

namespace xScreenWarp {
inline void reset() {}
} // namespace xScreenWarp
