// Decals.
#pragma once

// Empties the list of active decal emitters.
inline void xDecalInit() {}

namespace xDecal {
inline void scene_enter() {}
inline void reset() {}
} // namespace xDecal
