// Decals.
#pragma once

namespace xDecal {
inline void reset() {}
} // namespace xDecal
