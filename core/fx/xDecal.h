// Decals.
#pragma once

namespace xDecal {
inline void reset() {}
inline void update(float) {}
inline void render_all() {}
} // namespace xDecal

// Updates every active decal emitter.
inline void xDecalUpdate(float) {}
