// The cruise bubble: the steerable missile.
#pragma once

namespace cruise_bubble {
// Draws the cruise-bubble display while the missile is fully active.
inline void render_screen() {}
} // namespace cruise_bubble

// Draws the cruise bubble's target rings.
inline void zEntCruiseBubbleRenderFX() {}
