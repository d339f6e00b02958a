// Ribbon effects: trails of quads left behind moving points.
#pragma once

namespace xFXRibbon {
inline void scene_enter() {}
inline void render_all() {}
} // namespace xFXRibbon
