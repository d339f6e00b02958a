// Transient effects.
#pragma once

namespace xTransient {
inline void reset() {}
} // namespace xTransient
