// The cruise bubble: the steerable missile.
#pragma once

namespace cruise_bubble {
// Does nothing yet. Once built: draws the cruise-bubble display while the missile is fully active.
inline void render_screen() {} // hook: until zEntCruiseBubble
// Does nothing yet. Once built: the missile leaves with the scene.
inline void deinit() {} // hook: until zEntCruiseBubble
// Does nothing yet (false). Once built: whether the missile can be launched now.
inline bool can_launch() {
    return false;
} // hook: until zEntCruiseBubble
// Does nothing yet. Once built: launches the missile.
inline void launch() {} // hook: until zEntCruiseBubble
} // namespace cruise_bubble

// Does nothing yet. Once built: draws the cruise bubble's target rings.
inline void zEntCruiseBubbleRenderFX() {} // hook: until zEntCruiseBubble
