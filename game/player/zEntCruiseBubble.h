// The cruise bubble: the steerable missile.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xAnimSingle;
struct xModelAssetParam;
struct xAnimTransition;
struct xScene;
namespace cruise_bubble {

// Every number that shapes the cruise bubble, in the order of its parameter list: floats in
// the units the code uses (angles in radians), the two texture ids after their coefficients.
struct tweak_group {
    float aim_delay;
    float player_halt_time;
    float player_aim_turn_speed;
    float player_aim_anim_delta;
    float player_fire_delay_wand;
    float missle_life;
    float missle_hit_dist;
    float missle_crash_angle;
    float missle_collide_twist;
    int32_t missle_hit_tests;
    float missle_appear_delay_show;
    float missle_appear_delay_show_super;
    float missle_appear_delay_fly;
    float missle_appear_delay_fly_super;
    xVec3 missle_appear_offset;
    float missle_fly_accel;
    float missle_fly_max_vel;
    float missle_fly_engine_pitch_max;
    float missle_fly_engine_pitch_sensitivity;
    float missle_fly_flash_interval;
    float missle_fly_turn_xdelta;
    float missle_fly_turn_ydelta;
    float missle_fly_turn_xdecay;
    float missle_fly_turn_ydecay;
    float missle_fly_turn_ybound;
    float missle_fly_turn_roll_frac;
    float missle_explode_hit_radius;
    float missle_explode_hit_radius_super;
    float missle_explode_hit_duration;
    float camera_aim_dist;
    float camera_aim_height;
    float camera_aim_pitch;
    float camera_aim_accel;
    float camera_aim_max_vel;
    float camera_aim_stick_decel;
    float camera_aim_stick_accel;
    float camera_aim_stick_max_vel;
    float camera_aim_turn_speed;
    float camera_seize_delay;
    float camera_seize_delay_super;
    float camera_seize_blend_time;
    float camera_seize_fade_dist;
    float camera_seize_hide_dist;
    float camera_seize_fov;
    float camera_survey_duration;
    float camera_survey_min_duration;
    float camera_survey_min_dist;
    float camera_survey_cut_dist;
    float camera_survey_drift_dist;
    float camera_survey_drift_softness;
    float camera_survey_jerk_offset;
    float camera_survey_jerk_deflect;
    float camera_restore_control_delay;
    float material_env_alpha;
    float material_env_coeff;
    uint32_t env_texture; // 0: no layer
    float material_fresnel_alpha;
    float material_fresnel_coeff;
    uint32_t fresnel_texture; // 0: no layer
    float reticle_dist_min;
    float reticle_dist_max;
    float reticle_ang_show;
    float reticle_ang_hide;
    float reticle_ang_show_super;
    float reticle_ang_hide_super;
    float reticle_delay_retarget;
    float trail_sample_rate;
    float trail_bubble_rate;
    float trail_bubble_emit_radius;
    float trail_wake_emit_radius;
    uint32_t blast_emit;
    float blast_radius;
    float blast_vel;
    float blast_rand_vel;
    float droplet_dist_min;
    float droplet_dist_max;
    uint32_t droplet_emit_min;
    uint32_t droplet_emit_max;
    float droplet_vel_min;
    float droplet_vel_max;
    float droplet_vel_perturb;
    float droplet_vel_angle;
    float droplet_rot_vel_max;
    float hud_glow_size;
    float hud_time_fade;
    float hud_time_glow;
    float hud_wind_size;
    float hud_wind_du;
    float hud_wind_dv;
    float hud_reticle_size;
    float hud_target_size;
    int32_t hud_timer_font;
    float hud_timer_font_width;
    float hud_timer_font_height;
    float hud_timer_x;
    float hud_timer_y;
    float hud_timer_glow_size;
    float dialog_freq;
    float dialog_decay;
    float dialog_min_freq;

    // Defaults, then the values the list gives, clamped to their bounds and scaled. A null
    // list or a length of 0 keeps the defaults (clamped and scaled).
    void load(xModelAssetParam* list, uint32_t length);
};

// The group read from "cruise_bubble_bind.MINF" at scene set-up, and its copy with the
// cheat's look and handling.
extern tweak_group normal_tweak;
extern tweak_group cheat_tweak;
// The group in use: `normal_tweak` from start-up on; a launch chooses it.
extern tweak_group* current_tweak;

// The parameter list of "cruise_bubble_bind.MINF" and its length in bytes: null when the
// asset is missing, is not a model-info asset or ends with its entries. The length is the
// bytes really there (a list of 64 KiB or more is not cut short).
xModelAssetParam* find_param_list(uint32_t* length);

struct CruiseBubble {
    // Loads both tweak groups; false when the scene has no "cruise_bubble_bind.MINF" (the
    // groups then hold their defaults, and nothing launches once launching is built).
    static bool load_settings();
    // The groups from a list: `normal_tweak` reads it, `cheat_tweak` is its copy with the
    // cheat's overrides.
    static void load_groups(xModelAssetParam* list, uint32_t length);
    // The check of the first character's transition into the aiming stance: always 0, the
    // missile starts that transition itself.
    static uint32_t check_anim_aim(xAnimTransition*, xAnimSingle*, void*) { return 0; }
    // Does nothing yet. Once built: ends the ability when it is set up (its effect words
    // cleared with it), the camera restored when `restore_camera` is set.
    static void kill(bool restore_camera, bool abort);
};
// At the first character's scene set-up: loads the tweaks (the models, states and sounds of
// the missile are not built yet).
void init();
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
// False yet. Once built: whether the cruise bubble is active (aiming, flying or exploding).
inline bool active() { // hook: until zEntCruiseBubble
    return false;
}
// Null yet. Once built: the flying missile's matrix, null when no missile flies.
inline const xMat4x3* GetMissileMat() { // hook: until zEntCruiseBubble
    return nullptr;
}
// Does nothing yet. Once built: the missile's flight time starts again.
inline void reset_life() {} // hook: until zEntCruiseBubble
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
