// The cruise bubble: the steerable missile.
#pragma once

#include <cstdint>

struct xAnimSingle;
struct xAnimTransition;
struct xScene;
namespace cruise_bubble {
struct CruiseBubble {
    // The check of the first character's transition into the aiming stance: always 0, the
    // missile starts that transition itself.
    static uint32_t check_anim_aim(xAnimTransition*, xAnimSingle*, void*) { return 0; }
};
// Does nothing yet. Once built: prepares the missile for the first character's scene.
inline void init() {} // hook: until zEntCruiseBubble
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
// Null yet. Once built: the flying missile's life, while the current state is the flight
// (`missle_fly`); null otherwise.
inline float* missile_life() { // hook: until zEntCruiseBubble
    return nullptr;
}
// 0 yet. Once built: the missile's tuned maximum life.
inline float max_life() { // hook: until zEntCruiseBubble
    return 0.0f;
}
// Answers false: the missile never has the player yet. Once built: runs the missile, true
// while it has the player.
inline bool update(xScene*, float) { // hook: until zEntCruiseBubble
    return false;
}
} // namespace cruise_bubble

// Does nothing yet. Once built: draws the cruise bubble's target rings.
inline void zEntCruiseBubbleRenderFX() {} // hook: until zEntCruiseBubble
