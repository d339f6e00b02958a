// Ribbon effects: trails of quads left behind moving points.
#pragma once

namespace xFXRibbon {
inline void scene_enter() {} // hook: until xFXRibbon
inline void render_all() {}  // hook: until xFXRibbon
} // namespace xFXRibbon
