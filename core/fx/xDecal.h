// Decals.
#pragma once

// Empties the list of active decal emitters.
inline void xDecalInit() {}

namespace xDecal {
inline void scene_enter() {}
inline void reset() {}
inline void update(float) {}
inline void render_all() {}
} // namespace xDecal

// Updates every active decal emitter.
inline void xDecalUpdate(float) {}
