// Decals.
#pragma once

// Does nothing yet. Once built: empties the list of active decal emitters.
inline void xDecalInit() {} // hook: until xDecal

namespace xDecal {
inline void scene_enter() {} // hook: until xDecal
inline void scene_exit() {}  // hook: until xDecal
inline void reset() {}       // hook: until xDecal
inline void update(float) {} // hook: until xDecal
inline void render_all() {}  // hook: until xDecal
} // namespace xDecal

// Does nothing yet. Once built: updates every active decal emitter.
inline void xDecalUpdate(float) {} // hook: until xDecal
