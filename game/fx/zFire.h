// Fire.
#pragma once

namespace zFire {
inline void scene_enter() {}
// Finds the smoke emitter and explosion type fire uses.
inline void setup() {}
// Marks no flame in use.
inline void reset() {}
} // namespace zFire

namespace zFire {
void pre_render();
inline void update(float) {}
inline void render() {}
} // namespace zFire
