// Fire.
#pragma once

namespace zFire {
inline void scene_enter() {} // hook: until zFire
inline void scene_exit() {}  // hook: until zFire
// Does nothing yet. Once built: finds the smoke emitter and explosion type fire uses.
inline void setup() {} // hook: until zFire
// Does nothing yet. Once built: marks no flame in use.
inline void reset() {} // hook: until zFire
} // namespace zFire

namespace zFire {
void pre_render();
inline void update(float) {} // hook: until zFire
inline void render() {}      // hook: until zFire
} // namespace zFire
