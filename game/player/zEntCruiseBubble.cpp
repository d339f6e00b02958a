/*
 * Runs the bubble-missile ability: the character halts and aims, fires a missile the player
 * steers, the camera rides it, and its blast damages entities in a growing sphere before the
 * camera surveys the flight and hands control back. Three threads (player, missile and camera)
 * each hold a pointer into one table of state objects. update calls each running state; when a
 * state's update returns another id, the old state is stopped and the new one started, and an
 * out-of-range id leaves the thread empty. States drive one another by starting or stopping other
 * threads, and the ability is killed once the player thread is empty. Tuning comes from the
 * parameter list of the missile's model-info asset, loaded into a normal group and a cheat copy
 * with overrides; launch picks one through current_tweak, and the flight is pushed into a ring
 * buffer that the survey camera walks. init must run after a scene loads before launch or update
 * do anything, and deinit drops what lived in the scene's memory.
 */
#include "game/player/zEntCruiseBubble.h"

#include "core/anim/xAnim.h"
#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/camera/xCam.h"
#include "core/camera/xCamera.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/fx/xScreenWarp.h"
#include "core/math/xMath.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamera.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntModelInfo.h"
#include "game/entity/zRing.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMEHazard.h"
#include "game/enemy/zNMEParFX.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerFX.h"
#include "game/player/zEntPlayerLasso.h"
#include "game/player/zEntPlayerMinimal.h"
#include "game/player/zEntPlayerSound.h"
#include "game/scene/zScene.h"
#include "game/ui/zTalkBox.h"
#include "game/zGameExtras.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <initializer_list>

namespace cruise_bubble {

namespace {

// One asset name serves two lookups: the tuning parameters come from it and the missile model is
// built from it.
constexpr const char* MISSLE_MODEL_INFO = "cruise_bubble_bind.MINF";

// Passed to load_param as the scale for angle tweaks, which the list gives in degrees and the code
// keeps in radians.
constexpr float DEG_TO_RAD = 0.01745329238474369f;
// The scale for missle.fly.turn.ybound, given in the list as a fraction of this angle.
constexpr float QUARTER_TURN = 1.5707963705062866f;

// The parameter list's readers take a 32-bit length; the list is never longer than its asset.
void register_tweaks(tweak_group& t, xModelAssetParam* list, uint32_t size) {
    // Each field is given its default before load_param gets the chance to read it from the list
    // under the quoted name. The second argument is the scale (DEG_TO_RAD for angles given in
    // degrees, 1 otherwise) and the next two are the bounds.
    t.aim_delay = 0.2f;
    auto_tweak::load_param(t.aim_delay, 1.0f, 0.0f, 1.0f, list, size, "aim_delay");
    t.player_halt_time = 0.5f;
    auto_tweak::load_param(t.player_halt_time, 1.0f, 0.0f, 1.0f, list, size, "player.halt_time");
    t.player_aim_turn_speed = 0.05f;
    auto_tweak::load_param(t.player_aim_turn_speed, 1.0f, 0.01f, 1e9f, list, size,
                           "player.aim.turn_speed");
    t.player_aim_anim_delta = 0.5f;
    auto_tweak::load_param(t.player_aim_anim_delta, 1.0f, 0.0f, 1e9f, list, size,
                           "player.aim.anim_delta");
    t.player_fire_delay_wand = 0.06666667f;
    auto_tweak::load_param(t.player_fire_delay_wand, 1.0f, 0.0f, 100.0f, list, size,
                           "player.fire.delay_wand");
    t.missle_life = 6.0f;
    auto_tweak::load_param(t.missle_life, 1.0f, 0.01f, 1e9f, list, size, "missle.life");
    t.missle_hit_dist = 0.3f;
    auto_tweak::load_param(t.missle_hit_dist, 1.0f, 0.0f, 1.0f, list, size, "missle.hit_dist");
    t.missle_crash_angle = 30.0f;
    // An angle: stored in radians after DEG_TO_RAD scaling. collide crashes the missile when it
    // meets a surface more steeply than this.
    auto_tweak::load_param(t.missle_crash_angle, DEG_TO_RAD, 0.0f, 60.0f, list, size,
                           "missle.crash_angle");
    t.missle_collide_twist = 0.025f;
    auto_tweak::load_param(t.missle_collide_twist, 1.0f, 0.0f, 1.0f, list, size,
                           "missle.collide_twist");
    t.missle_hit_tests = 4;
    // An integer tweak: the number of slide-and-retry sweeps collide makes each frame before its
    // final check.
    auto_tweak::load_param(t.missle_hit_tests, 1, 1, 100, list, size, "missle.hit_tests");
    t.missle_appear_delay_show = 0.3f;
    auto_tweak::load_param(t.missle_appear_delay_show, 1.0f, 0.0f, 100.0f, list, size,
                           "missle.appear.delay_show");
    t.missle_appear_delay_show_super = 0.45f;
    auto_tweak::load_param(t.missle_appear_delay_show_super, 1.0f, 0.0f, 100.0f, list, size,
                           "missle.appear.delay_show_super");
    t.missle_appear_delay_fly = 0.3f;
    auto_tweak::load_param(t.missle_appear_delay_fly, 1.0f, 0.0f, 100.0f, list, size,
                           "missle.appear.delay_fly");
    t.missle_appear_delay_fly_super = 0.45f;
    auto_tweak::load_param(t.missle_appear_delay_fly_super, 1.0f, 0.0f, 100.0f, list, size,
                           "missle.appear.delay_fly_super");
    // A vector tweak, with zeros in place of scale and bounds; place_missle adds it along the
    // right, up and at rows of the hand matrix.
    t.missle_appear_offset = {-0.049f, 1.75f, 1.922f};
    auto_tweak::load_param(t.missle_appear_offset, 0, 0, 0, list, size, "missle.appear.offset");
    t.missle_fly_accel = 6.0f;
    auto_tweak::load_param(t.missle_fly_accel, 1.0f, 0.01f, 1e9f, list, size, "missle.fly.accel");
    t.missle_fly_max_vel = 12.0f;
    auto_tweak::load_param(t.missle_fly_max_vel, 1.0f, 0.01f, 1e9f, list, size,
                           "missle.fly.max_vel");
    t.missle_fly_engine_pitch_max = 10.0f;
    auto_tweak::load_param(t.missle_fly_engine_pitch_max, 1.0f, 0.01f, 1e9f, list, size,
                           "missle.fly.engine_pitch_max");
    t.missle_fly_engine_pitch_sensitivity = 0.005f;
    auto_tweak::load_param(t.missle_fly_engine_pitch_sensitivity, 1.0f, 0.0f, 1.0f, list, size,
                           "missle.fly.engine_pitch_sensitivity");
    t.missle_fly_flash_interval = 2.0f;
    auto_tweak::load_param(t.missle_fly_flash_interval, 1.0f, 0.0f, 1e9f, list, size,
                           "missle.fly.flash_interval");
    t.missle_fly_turn_xdelta = 5.0f;
    auto_tweak::load_param(t.missle_fly_turn_xdelta, 1.0f, 0.01f, 1e9f, list, size,
                           "missle.fly.turn.xdelta");
    t.missle_fly_turn_ydelta = 4.0f;
    auto_tweak::load_param(t.missle_fly_turn_ydelta, 1.0f, 0.01f, 1e9f, list, size,
                           "missle.fly.turn.ydelta");
    t.missle_fly_turn_xdecay = 0.99f;
    auto_tweak::load_param(t.missle_fly_turn_xdecay, 1.0f, 0.0f, 1.0f, list, size,
                           "missle.fly.turn.xdecay");
    t.missle_fly_turn_ydecay = 0.99f;
    auto_tweak::load_param(t.missle_fly_turn_ydecay, 1.0f, 0.0f, 1.0f, list, size,
                           "missle.fly.turn.ydecay");
    t.missle_fly_turn_ybound = 0.6f;
    // Scaled by QUARTER_TURN, so the default 0.6 is stored as 0.6 × π/2 ≈ 0.94 radians.
    auto_tweak::load_param(t.missle_fly_turn_ybound, QUARTER_TURN, 0.0f, 1.0f, list, size,
                           "missle.fly.turn.ybound");
    t.missle_fly_turn_roll_frac = 0.2f;
    auto_tweak::load_param(t.missle_fly_turn_roll_frac, 1.0f, -1.0f, 1.0f, list, size,
                           "missle.fly.turn.roll_frac");
    t.missle_explode_hit_radius = 1.0f;
    // The normal blast radius; explode_radius picks the _super value below when the wave guitar is
    // upgraded.
    auto_tweak::load_param(t.missle_explode_hit_radius, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_radius");
    t.missle_explode_hit_radius_super = 4.0f;
    auto_tweak::load_param(t.missle_explode_hit_radius_super, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_radius_super");
    t.missle_explode_hit_duration = 0.25f;
    auto_tweak::load_param(t.missle_explode_hit_duration, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_duration");
    // camera_aim eases its distance and height around the character toward these two values while
    // the player aims.
    t.camera_aim_dist = 2.0f;
    auto_tweak::load_param(t.camera_aim_dist, 1.0f, 0.0f, 100.0f, list, size, "camera.aim.dist");
    t.camera_aim_height = 1.5f;
    auto_tweak::load_param(t.camera_aim_height, 1.0f, -10.0f, 10.0f, list, size,
                           "camera.aim.height");
    t.camera_aim_pitch = 0.0f;
    auto_tweak::load_param(t.camera_aim_pitch, DEG_TO_RAD, -90.0f, 90.0f, list, size,
                           "camera.aim.pitch");
    t.camera_aim_accel = 10.0f;
    auto_tweak::load_param(t.camera_aim_accel, 1.0f, 0.01f, 1e9f, list, size, "camera.aim.accel");
    t.camera_aim_max_vel = 5.0f;
    auto_tweak::load_param(t.camera_aim_max_vel, 1.0f, 0.01f, 1e9f, list, size,
                           "camera.aim.max_vel");
    t.camera_aim_stick_decel = 720.0f;
    auto_tweak::load_param(t.camera_aim_stick_decel, DEG_TO_RAD, 0.01f, 1e9f, list, size,
                           "camera.aim.stick_decel");
    t.camera_aim_stick_accel = 360.0f;
    auto_tweak::load_param(t.camera_aim_stick_accel, DEG_TO_RAD, 0.01f, 1e9f, list, size,
                           "camera.aim.stick_accel");
    t.camera_aim_stick_max_vel = 135.0f;
    auto_tweak::load_param(t.camera_aim_stick_max_vel, DEG_TO_RAD, 0.01f, 1e9f, list, size,
                           "camera.aim.stick_max_vel");
    t.camera_aim_turn_speed = 0.2f;
    auto_tweak::load_param(t.camera_aim_turn_speed, 1.0f, 0.001f, 1e9f, list, size,
                           "camera.aim.turn_speed");
    // Time after the missile starts flying before camera_aim hands over to camera_seize.
    t.camera_seize_delay = 0.25f;
    auto_tweak::load_param(t.camera_seize_delay, 1.0f, 0.0f, 1e9f, list, size,
                           "camera.seize.delay");
    t.camera_seize_delay_super = 0.4f;
    auto_tweak::load_param(t.camera_seize_delay_super, 1.0f, 0.0f, 1e9f, list, size,
                           "camera.seize.delay_super");
    t.camera_seize_blend_time = 1.5f;
    auto_tweak::load_param(t.camera_seize_blend_time, 1.0f, 0.0f, 1e9f, list, size,
                           "camera.seize.blend_time");
    t.camera_seize_fade_dist = 2.0f;
    auto_tweak::load_param(t.camera_seize_fade_dist, 1.0f, 0.0f, 10.0f, list, size,
                           "camera.seize.fade_dist");
    t.camera_seize_hide_dist = 1.0f;
    auto_tweak::load_param(t.camera_seize_hide_dist, 1.0f, 0.0f, 10.0f, list, size,
                           "camera.seize.hide_dist");
    t.camera_seize_fov = 95.0f;
    auto_tweak::load_param(t.camera_seize_fov, 1.0f, 10.0f, 180.0f, list, size, "camera.seize.fov");
    t.camera_survey_duration = 2.0f;
    auto_tweak::load_param(t.camera_survey_duration, 1.0f, 0.0f, 10.0f, list, size,
                           "camera.survey.duration");
    t.camera_survey_min_duration = 0.25f;
    auto_tweak::load_param(t.camera_survey_min_duration, 1.0f, 0.0f, 10.0f, list, size,
                           "camera.survey.min_duration");
    // Blasts farther than this from the player get the survey camera; nearer ones go straight to
    // restore.
    t.camera_survey_min_dist = 10.0f;
    auto_tweak::load_param(t.camera_survey_min_dist, 1.0f, 0.0f, 100.0f, list, size,
                           "camera.survey.min_dist");
    t.camera_survey_cut_dist = 6.0f;
    auto_tweak::load_param(t.camera_survey_cut_dist, 1.0f, 0.0f, 100.0f, list, size,
                           "camera.survey.cut_dist");
    t.camera_survey_drift_dist = 8.0f;
    auto_tweak::load_param(t.camera_survey_drift_dist, 1.0f, 0.0f, 100.0f, list, size,
                           "camera.survey.drift_dist");
    t.camera_survey_drift_softness = 0.1f;
    auto_tweak::load_param(t.camera_survey_drift_softness, 1.0f, 0.0f, 0.5f, list, size,
                           "camera.survey.drift_softness");
    t.camera_survey_jerk_offset = 0.8f;
    auto_tweak::load_param(t.camera_survey_jerk_offset, 1.0f, 0.0f, 2.0f, list, size,
                           "camera.survey.jerk_offset");
    t.camera_survey_jerk_deflect = 0.6f;
    auto_tweak::load_param(t.camera_survey_jerk_deflect, 1.0f, 0.0f, 1.0f, list, size,
                           "camera.survey.jerk_deflect");
    t.camera_restore_control_delay = 0.25f;
    auto_tweak::load_param(t.camera_restore_control_delay, 1.0f, 0.0f, 1.0f, list, size,
                           "camera.restore.control_delay");
    t.material_env_alpha = 0.5f;
    auto_tweak::load_param(t.material_env_alpha, 1.0f, 0.0f, 1.0f, list, size,
                           "material.env_alpha");
    t.material_env_coeff = 0.5f;
    auto_tweak::load_param(t.material_env_coeff, 1.0f, 0.0f, 1.0f, list, size,
                           "material.env_coeff");
    t.material_fresnel_alpha = 0.0f;
    auto_tweak::load_param(t.material_fresnel_alpha, 1.0f, 0.0f, 1.0f, list, size,
                           "material.fresnel_alpha");
    t.material_fresnel_coeff = 0.75f;
    auto_tweak::load_param(t.material_fresnel_coeff, 1.0f, 0.0f, 1.0f, list, size,
                           "material.fresnel_coeff");
    // The lock-on cone runs from dist_min to dist_max ahead of the camera, widening by the sine of
    // ang_hide.
    t.reticle_dist_min = 3.0f;
    auto_tweak::load_param(t.reticle_dist_min, 1.0f, 1.0f, 10.0f, list, size, "reticle.dist_min");
    t.reticle_dist_max = 40.0f;
    auto_tweak::load_param(t.reticle_dist_max, 1.0f, 1.0f, 10000.0f, list, size,
                           "reticle.dist_max");
    t.reticle_ang_show = 4.0f;
    auto_tweak::load_param(t.reticle_ang_show, DEG_TO_RAD, 0.0f, 90.0f, list, size,
                           "reticle.ang_show");
    t.reticle_ang_hide = 22.5f;
    auto_tweak::load_param(t.reticle_ang_hide, DEG_TO_RAD, 0.0f, 90.0f, list, size,
                           "reticle.ang_hide");
    t.reticle_ang_show_super = 20.0f;
    auto_tweak::load_param(t.reticle_ang_show_super, DEG_TO_RAD, 0.0f, 90.0f, list, size,
                           "reticle.ang_show_super");
    t.reticle_ang_hide_super = 45.5f;
    auto_tweak::load_param(t.reticle_ang_hide_super, DEG_TO_RAD, 0.0f, 90.0f, list, size,
                           "reticle.ang_hide_super");
    t.reticle_delay_retarget = 0.25f;
    auto_tweak::load_param(t.reticle_delay_retarget, 1.0f, 0.0f, 5.0f, list, size,
                           "reticle.delay_retarget");
    t.trail_sample_rate = 60.0f;
    auto_tweak::load_param(t.trail_sample_rate, 1.0f, 0.0f, 10000.0f, list, size,
                           "trail.sample_rate");
    t.trail_bubble_rate = 0.0f;
    auto_tweak::load_param(t.trail_bubble_rate, 1.0f, 0.0f, 10000.0f, list, size,
                           "trail.bubble_rate");
    t.trail_bubble_emit_radius = 0.5f;
    auto_tweak::load_param(t.trail_bubble_emit_radius, 1.0f, 0.0f, 10.0f, list, size,
                           "trail.bubble_emit_radius");
    t.trail_wake_emit_radius = 0.1f;
    auto_tweak::load_param(t.trail_wake_emit_radius, 1.0f, 0.0f, 10.0f, list, size,
                           "trail.wake_emit_radius");
    t.blast_emit = 300;
    auto_tweak::load_param(t.blast_emit, 1, 0, 1000, list, size, "blast.emit");
    t.blast_radius = 0.0f;
    auto_tweak::load_param(t.blast_radius, 1.0f, 0.0f, 10.0f, list, size, "blast.radius");
    t.blast_vel = 5.0f;
    auto_tweak::load_param(t.blast_vel, 1.0f, -1e5f, 1e5f, list, size, "blast.vel");
    t.blast_rand_vel = 0.5f;
    auto_tweak::load_param(t.blast_rand_vel, 1.0f, -1e5f, 1e5f, list, size, "blast.rand_vel");
    t.droplet_dist_min = 1.0f;
    auto_tweak::load_param(t.droplet_dist_min, 1.0f, 0.0f, 10.0f, list, size, "droplet.dist_min");
    t.droplet_dist_max = 2.0f;
    auto_tweak::load_param(t.droplet_dist_max, 1.0f, 0.0f, 10.0f, list, size, "droplet.dist_max");
    t.droplet_emit_min = 10;
    auto_tweak::load_param(t.droplet_emit_min, 1, 0, 30, list, size, "droplet.emit_min");
    t.droplet_emit_max = 20;
    auto_tweak::load_param(t.droplet_emit_max, 1, 0, 30, list, size, "droplet.emit_max");
    t.droplet_vel_min = 2.0f;
    auto_tweak::load_param(t.droplet_vel_min, 1.0f, 0.0f, 1e5f, list, size, "droplet.vel_min");
    t.droplet_vel_max = 6.0f;
    auto_tweak::load_param(t.droplet_vel_max, 1.0f, 0.0f, 1e5f, list, size, "droplet.vel_max");
    t.droplet_vel_perturb = 0.25f;
    auto_tweak::load_param(t.droplet_vel_perturb, 1.0f, 0.0f, 1e5f, list, size,
                           "droplet.vel_perturb");
    t.droplet_vel_angle = 60.0f;
    auto_tweak::load_param(t.droplet_vel_angle, DEG_TO_RAD, 0.0f, 1e5f, list, size,
                           "droplet.vel_angle");
    t.droplet_rot_vel_max = 360.0f;
    auto_tweak::load_param(t.droplet_rot_vel_max, DEG_TO_RAD, 0.0f, 1e5f, list, size,
                           "droplet.rot_vel_max");
    t.hud_glow_size = 0.05f;
    auto_tweak::load_param(t.hud_glow_size, 1.0f, 0.001f, 10.0f, list, size, "hud.glow_size");
    t.hud_time_fade = 0.25f;
    auto_tweak::load_param(t.hud_time_fade, 1.0f, 0.001f, 10.0f, list, size, "hud.time_fade");
    t.hud_time_glow = 0.5f;
    auto_tweak::load_param(t.hud_time_glow, 1.0f, 0.001f, 10.0f, list, size, "hud.time_glow");
    t.hud_wind_size = 0.75f;
    auto_tweak::load_param(t.hud_wind_size, 1.0f, 0.0f, 100.0f, list, size, "hud.wind.size");
    t.hud_wind_du = 0.0f;
    auto_tweak::load_param(t.hud_wind_du, 1.0f, -1e9f, 1e9f, list, size, "hud.wind.du");
    t.hud_wind_dv = 4.0f;
    auto_tweak::load_param(t.hud_wind_dv, 1.0f, -1e9f, 1e9f, list, size, "hud.wind.dv");
    t.hud_reticle_size = 0.1f;
    auto_tweak::load_param(t.hud_reticle_size, 1.0f, 0.0f, 100.0f, list, size, "hud.reticle.size");
    t.hud_target_size = 0.1f;
    auto_tweak::load_param(t.hud_target_size, 1.0f, 0.0f, 100.0f, list, size, "hud.target.size");
    t.hud_timer_font = 2;
    auto_tweak::load_param(t.hud_timer_font, 1, 0, 4, list, size, "hud.timer.font");
    t.hud_timer_font_width = 0.0275f;
    auto_tweak::load_param(t.hud_timer_font_width, 1.0f, 0.001f, 1.0f, list, size,
                           "hud.timer.font_width");
    t.hud_timer_font_height = 0.047f;
    auto_tweak::load_param(t.hud_timer_font_height, 1.0f, 0.001f, 1.0f, list, size,
                           "hud.timer.font_height");
    t.hud_timer_x = 0.78f;
    auto_tweak::load_param(t.hud_timer_x, 1.0f, 0.0f, 1.0f, list, size, "hud.timer.x");
    t.hud_timer_y = 0.86f;
    auto_tweak::load_param(t.hud_timer_y, 1.0f, 0.0f, 1.0f, list, size, "hud.timer.y");
    t.hud_timer_glow_size = 0.01f;
    auto_tweak::load_param(t.hud_timer_glow_size, 1.0f, 0.0f, 10.0f, list, size,
                           "hud.timer.glow_size");
    // dialog_chance starts at freq, is multiplied by decay each time the comment plays, and never
    // drops below min_freq.
    t.dialog_freq = 1.0f;
    auto_tweak::load_param(t.dialog_freq, 1.0f, 0.0f, 1.0f, list, size, "dialog.freq");
    t.dialog_decay = 0.75f;
    auto_tweak::load_param(t.dialog_decay, 1.0f, 0.0f, 1.0f, list, size, "dialog.decay");
    t.dialog_min_freq = 0.1f;
    auto_tweak::load_param(t.dialog_min_freq, 1.0f, 0.0f, 1.0f, list, size, "dialog.min_freq");
}

// The cheat look's differences from the normal group. Values are written as stored, with no
// load_param scaling, so angle fields hold radians here. The two texture hashes replace the ones
// tweak_group::load sets, because load_groups copies the normal group before calling this.
void cheat_overrides(tweak_group& c) {
    c.missle_crash_angle = 0.7536f;
    c.missle_collide_twist = 0.05f;
    c.missle_appear_delay_fly = 0.0f;
    c.missle_fly_accel = 12.0f;
    c.missle_fly_turn_xdelta = 7.0f;
    c.missle_fly_turn_ydelta = 5.0f;
    c.missle_fly_turn_xdecay = 0.985f;
    c.missle_fly_turn_ydecay = 0.985f;
    c.missle_fly_turn_ybound = 1.2424800395965576f;
    c.missle_fly_turn_roll_frac = 0.1f;
    c.missle_explode_hit_radius = 2.0f;
    c.missle_explode_hit_radius_super = 4.0f;
    c.camera_seize_blend_time = 0.75f;
    c.camera_survey_duration = 1.0f;
    c.camera_survey_min_duration = 0.1f;
    c.camera_survey_drift_dist = 10.0f;
    c.material_env_alpha = 0.2f;
    c.material_fresnel_alpha = 0.1f;
    c.material_fresnel_coeff = 1.0f;
    c.trail_bubble_rate = 90.0f;
    c.trail_bubble_emit_radius = 0.75f;
    c.trail_wake_emit_radius = 0.3f;
    c.blast_emit = 400;
    c.blast_vel = 7.5f;
    c.droplet_emit_min = 15;
    c.droplet_vel_min = 4.0f;
    c.droplet_vel_max = 8.0f;
    c.env_texture = xStrHash("aura2");
    c.fresnel_texture = xStrHash("par_cruise_explode");
}

} // namespace

// normal_tweak holds the loaded values and cheat_tweak the same with cheat_overrides applied;
// current_tweak points at one of them, and launch repoints it on each launch.
tweak_group normal_tweak;
tweak_group cheat_tweak;
tweak_group* current_tweak = &normal_tweak;

// Fills every field: a null list is treated as empty, and an empty list is passed as null, so
// register_tweaks sees either both or neither.
void tweak_group::load(xModelAssetParam* list, uint32_t length) {
    if (list == nullptr)
        length = 0;
    register_tweaks(*this, length != 0 ? list : nullptr, length);
    // Set after the parameter pass, so the list cannot change these; only cheat_overrides does.
    env_texture = xStrHash("rainbowfilm_smooth32");
    fresnel_texture = xStrHash("gloss_edge");
}

// Finds the parameter list inside a model-info asset. The list is whatever follows the header and
// its instance array. Returns null with *length 0 when the data is missing, the magic does not
// match, or nothing follows the instances; otherwise *length is the byte count left in the asset.
xModelAssetParam* find_param_list(void* data, uint32_t size, uint32_t* length) {
    *length = 0;
    const xAssetView view(data, size);
    const xModelAssetInfo* info = view.at<xModelAssetInfo>(0);
    if (info == nullptr || info->Magic != XMODEL_INFO_MAGIC)
        return nullptr;
    // Computed in 64 bits so that a huge NumModelInst cannot wrap the offset back inside the
    // asset.
    const uint64_t at =
        sizeof(xModelAssetInfo) + uint64_t(info->NumModelInst) * sizeof(xModelAssetInst);
    // An offset equal to the size also counts as no list. Example: a 100-byte asset whose header
    // and instances fill exactly 100 bytes yields null.
    if (at >= view.size)
        return nullptr;
    *length = static_cast<uint32_t>(view.size - at);
    return reinterpret_cast<xModelAssetParam*>(view.data + at);
}

// Looks up the missile's model-info asset by name; a missing asset gives null data and size 0,
// which the overload above turns into no list.
xModelAssetParam* find_param_list(uint32_t* length) {
    uint32_t size = 0;
    void* data = xSTFindAsset(xStrHash(MISSLE_MODEL_INFO), &size);
    return find_param_list(data, size, length);
}

// The order matters: the cheat group is copied only after the normal group is fully loaded, so it
// inherits every loaded value before its overrides are applied.
void CruiseBubble::load_groups(xModelAssetParam* list, uint32_t length) {
    normal_tweak.load(list, length);
    cheat_tweak = normal_tweak;
    cheat_overrides(cheat_tweak);
}

// Both groups are loaded even without the asset, so they hold their defaults. The return value
// tells init whether the missile can be built at all.
bool CruiseBubble::load_settings() {
    uint32_t length = 0;
    xModelAssetParam* list = find_param_list(&length);
    load_groups(list, length);
    return xSTFindAsset(xStrHash(MISSLE_MODEL_INFO), nullptr) != nullptr;
}

// ---- The record -----------------------------------------------------------------------------

CruiseBubble CruiseBubble::shared = [] {
    // The single shared record starts zeroed, with only FLAG_AVAILABLE set; kill later restores
    // that bit.
    CruiseBubble s = {};
    s.flags = FLAG_AVAILABLE;
    return s;
}();

// update launches only when the player's current animation state has one of these names, compared
// without regard to case.
const char* const CruiseBubble::start_anim_states[17] = {
    "Idle01", "SlipIdle01", "Inactive01", "Inactive02", "Walk01",     "Run01",
    "Run02",  "Run03",      "Land01",     "LandRun01",  "LandHigh01", "WallLand01",
    "Hit01",  "Hit02",      "Hit03",      "Hit04",      "Hit05"};

// Rows 0 to 3 are the basic set and rows 4 to 7 the upgraded set, so that level_row can add 4. A
// row without a group name gets id 0 in init, so play_sound falls back to its one-liner or
// player-sound branch. Handles start at -1 and hold a playing group sound until stop_sound clears
// them.
sound_row CruiseBubble::sounds[8] = {
    {"VQ_cruise_start_grp", 0.7f, 0, "RUMBLE_CRUISE_BUBBLE_LAUNCH", 0, 0, -1, nullptr},
    {"VQ_cruise_hit_grp", 1.0f, 0, "RUMBLE_CRUISE_BUBBLE_EXPLODE", 0, 0, -1, nullptr},
    {"VQ_cruise_nav_loop_grp", 0.5f, 0, nullptr, 0, 0, -1, nullptr},
    {nullptr, 1.0f, 1, nullptr, 11, 0, -1, nullptr},
    {"VQ_GUITAR2_LAUNCH_GRP", 0.7f, 0, "RUMBLE_CRUISE_BUBBLE_LAUNCH", 0, 0, -1, nullptr},
    {"VQ_GUITAR2_HIT_GRP", 0.9f, 0, "RUMBLE_CRUISE_BUBBLE_EXPLODE", 0, 0, -1, nullptr},
    {"VQ_GUITAR2_LOOP_GRP", 0.5f, 0, nullptr, 0, 0, -1, nullptr},
    {"VQ_GUITAR2_LOCK_GRP", 0.4f, 0, nullptr, 0, 0, -1, nullptr},
};

// The flight path, newest samples pushed at head; state_camera_survey reads it after the blast.
missle_record_type CruiseBubble::missle_record = {};
xBase CruiseBubble::base = {};
// Set by state_camera_aim::start: the camera's rotation, with its position kept relative to the
// player, so restore can put the view back beside wherever the character now stands.
xMat4x3 CruiseBubble::start_cam_mat = {};
// The guitar amplifier placed beside the character during the fire animation; kill and deinit
// clear it.
xEnt* CruiseBubble::curSourceSimpObj = nullptr;

// Hooks a boss scene may set: launch calls Cam_Launch when it is set, and deinit clears all three.
void (*Cam_Launch)() = nullptr;
void (*Cam_Return)() = nullptr;
xCam* xCamLaunchCam = nullptr;

// Moves head one slot down with wrap-around before writing to it, because (head + 127) & 127 is
// head − 1 modulo 128. Example: head 0 becomes 127, and head 5 becomes 4.
void missle_record_type::push(const xVec3& loc, float roll) {
    head = (head + 127) & 127;
    samples[head] = {loc, roll};
}

// Moves tail down one slot the same way, discarding the oldest sample once 127 are held.
// state_missle_fly calls this before each push, so the 128 index values are never all used.
void missle_record_type::drop_oldest_when_full() {
    if (size() >= 127)
        tail = (tail + 127) & 127;
}

namespace {

// A short alias for the shared record, which every state and helper below reads and writes.
CruiseBubble& S = CruiseBubble::shared;

// One object per state. Their fields therefore survive from one run to the next, and other code
// reads them directly, such as missle_fly.locked and missle_fly.life.
CruiseBubble::state_player_halt player_halt;
CruiseBubble::state_player_aim player_aim;
CruiseBubble::state_player_fire player_fire;
CruiseBubble::state_player_wait player_wait;
CruiseBubble::state_missle_appear missle_appear;
CruiseBubble::state_missle_fly missle_fly;
CruiseBubble::state_missle_explode missle_explode;
CruiseBubble::state_camera_aim camera_aim;
CruiseBubble::state_camera_seize camera_seize;
CruiseBubble::state_camera_attach camera_attach;
CruiseBubble::state_camera_survey camera_survey;
CruiseBubble::state_camera_restore camera_return;

void init_states() {
    // The array's order must match the STATE_ ids, because start_state and update index S.states
    // by those ids.
    CruiseBubble::state_type* all[STATE_COUNT] = {&player_halt,    &player_aim,    &player_fire,
                                                  &player_wait,    &missle_appear, &missle_fly,
                                                  &missle_explode, &camera_aim,    &camera_seize,
                                                  &camera_attach,  &camera_survey, &camera_return};
    for (int32_t i = 0; i < STATE_COUNT; i++)
        S.states[i] = all[i];
}

// The group chosen at the latest launch. Before any launch it is the normal group.
const tweak_group& T() {
    return *current_tweak;
}

xEnt* player() {
    return globals.player.ent;
}

// Null unless the player entity has a model with matrices, so callers may use Mat[0] directly.
xModelInstance* player_model() {
    xEnt* ent = player();
    return ent != nullptr && ent->model != nullptr && ent->model->Mat != nullptr ? ent->model
                                                                                 : nullptr;
}

xVec3 player_pos() {
    const xModelInstance* m = player_model();
    // The player's model position, or the origin when there is no model.
    return m != nullptr ? m->Mat[0].pos : xVec3{};
}

// The wave guitar power-up level: 0 means no ability, 1 is the basic missile, and above 1 is
// upgraded.
uint32_t power_level() {
    return globals.player.powerUp[ZPLAYER_POWERUP_WAVEGUITAR];
}

bool upgraded() {
    return power_level() > 1;
}

// The missile's matrix; null before set-up or without its model.
xMat4x3* missle_mat() {
    xModelInstance* m = S.missle_model;
    return m != nullptr && m->Mat != nullptr ? &m->Mat[0] : nullptr;
}

// The model's first animation single, or null when the model, its animation or its singles are
// missing.
xAnimSingle* model_single(xModelInstance* m) {
    if (m == nullptr || m->Anim == nullptr || m->Anim->Single == nullptr || m->Anim->NumSingle == 0)
        return nullptr;
    return &m->Anim->Single[0];
}

// Null when the player has no animation state. update then refuses to launch.
const char* player_state_name() {
    const xAnimSingle* s = model_single(player_model());
    return s != nullptr && s->State != nullptr ? s->State->Name : nullptr;
}

void start_player_transition(xAnimTransition* tran) {
    xModelInstance* m = player_model();
    if (tran != nullptr && m != nullptr && m->Anim != nullptr)
        xAnimPlayStartTransition(m->Anim, tran);
}

const _tagxPad* pad() {
    return globals.pad[0];
}

// Uses the pad's pressed mask. The aim state instead reads held, which stays set for as long as
// the button is down.
bool pressed(uint32_t mask) {
    return pad() != nullptr && (pad()->pressed & mask) != 0;
}

// The camera is the ability's: the follow camera's input and tracking (owner 2) and the
// camera's own collision are off.
void take_camera() {
    zCameraDisableInput();
    zCameraDisableTracking(CAMERA_OWNER);
    xCameraDoCollisions(0, 1);
}

void give_camera() {
    zCameraEnableInput();
    zCameraEnableTracking(CAMERA_OWNER);
    xCameraDoCollisions(1, 1);
}

// Someone else has the camera: a conversation, or tracking held by an owner other than ours.
bool camera_taken_by_others() {
    // Our own two owners are masked out, so tracking that we disabled ourselves does not count as
    // being taken.
    return zCameraGetConvers() != 0 ||
           (zCameraIsTrackingDisabled() & ~(CAMERA_OWNER | LAUNCH_CAMERA_OWNER)) != 0;
}

// The launch hook's priority on the default camera is taken back.
void undo_launch_camera() {
    // Acts only when the default camera still has the priority xCamLaunch gave it, so a priority
    // set by anyone else is left alone. The forced cut makes the camera group switch without
    // blending.
    xCam* def = zCamGetDefault();
    if (def != nullptr && def->priority == LAUNCH_CAMERA_PRIORITY) {
        def->priority = 0;
        if (gCameraGroup != nullptr)
            gCameraGroup->priority_force_cut();
    }
}

void camera_move(const xVec3& pos) {
    xCameraMove(&globals.camera, pos);
}

void camera_rotate(const xMat3x3& m) {
    xCameraRotate(&globals.camera, m, 0.0f, 0.0f, 0.0f);
}

void rumble(xBase* obj) {
    if (obj == nullptr)
        return;
    // The start-rumble event gets the active pad's index as its first parameter.
    const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
    zEntEvent(nullptr, 0, obj, EVENT_START_RUMBLE, param, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

void play_one_liner(uint32_t row) {
    // gCurrentPlayer indexes sPlayerOneLiners, which is read only for indices 0 to 3; a row past
    // the list's count plays nothing.
    if (gCurrentPlayer < 0 || gCurrentPlayer > 3)
        return;
    zStreamedSoundList& list = sPlayerOneLiners[gCurrentPlayer];
    if (row < list.count && list.sounds != nullptr)
        list.sounds[row].PlaySound();
}

// Plays row `row` of the sound table: its group at `pos` with its volume, else the one-liner
// or the player sound it names; then its rumble.
void play_sound(int32_t row, const xVec3* pos) {
    // Only the group branch records a handle, so only group sounds can be stopped with stop_sound.
    // A row whose index is at or past ePlayerSnd_Total, with no group and no one-liner, plays
    // nothing but still rumbles.
    sound_row& r = CruiseBubble::sounds[row];
    if (r.id != 0) {
        r.handle =
            xSndMgrPlay(xSndMgrGetSoundGroup(r.id), 0, pos, nullptr, nullptr, &r.volume, nullptr);
    } else if (r.one_liner != 0) {
        play_one_liner(r.index);
    } else if (r.index < ePlayerSnd_Total) {
        zEntPlayer_SNDPlay(static_cast<_tagePlayerSnd>(r.index), false);
    }
    rumble(r.rumble);
}

void stop_sound(int32_t row) {
    sound_row& r = CruiseBubble::sounds[row];
    // The handle is reset to -1 in any case, so stopping a row twice does nothing the second time.
    if (r.handle != -1)
        xSndMgrStop(r.handle);
    r.handle = -1;
}

// Row n of the set of the power level.
int32_t level_row(int32_t n) {
    // Example: the upgraded wave guitar turns row n of the basic set into row n + 4, the same
    // sound in the upgraded set.
    return upgraded() ? n + 4 : n;
}

const xVec3* missle_pos() {
    const xMat4x3* m = missle_mat();
    return m != nullptr ? &m->pos : nullptr;
}

// The wand: shown with the bubble burst when it was hidden (once models have been updated).
xModelInstance* wand() {
    return globals.player.modelTamblor != nullptr ? globals.player.wandModel : nullptr;
}

void show_wand() {
    xModelInstance* w = wand();
    if (w == nullptr)
        return;
    // The pop-off effect plays only when visibility actually changes, and only once models have
    // been updated, so a wand that is already shown stays quiet.
    if ((w->Flags & XMODEL_BOUNDED) == 0 && sModelUpdatedOnce)
        zEntPlayerPopOffOnAtomic(w, 200.0f);
    w->Flags |= XMODEL_BOUNDED | XMODEL_EVAL;
}

void hide_wand() {
    xModelInstance* w = wand();
    if (w == nullptr)
        return;
    if ((w->Flags & XMODEL_BOUNDED) != 0 && sModelUpdatedOnce)
        zEntPlayerPopOffOnAtomic(w, 200.0f);
    // Clearing both flags stops the wand from being drawn and from being evaluated.
    w->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
}

void clear_reticle_target() {
    // The fade is reset only when a target was present, so the next target fades in from nothing.
    if (gReticleTarget[0] != nullptr)
        sReticleAlpha[0] = 0.0f;
    gReticleTarget[0] = nullptr;
    sTypeOfTarget[0] = 4;
}

// Maps any angle into [0, 2π) by removing whole turns. Example: −1 gives h ≈ −0.159 and 2π(1 −
// 0.159) ≈ 5.283; 7 gives h ≈ 1.114 and 2π × 0.114 ≈ 0.717.
float wrap_2pi(float a) {
    const float h = a / x2PI;
    if (h < 0.0f)
        return x2PI * (1.0f + h - std::ceil(h));
    if (h >= 1.0f)
        return x2PI * (h - std::floor(h));
    return a;
}

// Corrects by a single turn only, which is enough for differences of two angles that are already
// in [0, 2π). Example: 5 becomes 5 − 2π ≈ −1.283.
float wrap_pi(float d) {
    if (d > xPI)
        d -= x2PI;
    else if (d < -xPI)
        d += x2PI;
    return d;
}

float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// An entity the missile and its blast may damage: player attacks may damage it and, for an
// enemy, it is healthy.
bool damageable(xEnt* ent) {
    // Entities that are not enemies need only this flag; enemies must also be NPCs that are
    // healthy.
    if ((ent->extraFlags & 0x10) == 0)
        return false;
    if (ent->base.baseType == BT_ENEMY) {
        if (ent->base.kind == nullptr || (ent->base.kind->flags & XKIND_NPC) == 0)
            return false;
        return zNMECommonFromEnt(ent)->IsHealthy() != 0;
    }
    return true;
}

// The missile sphere and every grid walk take the scene being played.
xScene* scene() {
    return globals.sceneCur;
}

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The guitar amplifier of that name: an entity of the scene, else none.
xEnt* find_amp(uint32_t id) {
    xBase* b = zSceneFindObject(id);
    if (b == nullptr || b->kind == nullptr || (b->kind->flags & XKIND_ENTITY) == 0)
        return nullptr;
    return xEntFromBase(b);
}

// The amplifier beside the character, turned as he is, and shown.
void place_amp() {
    // Needs both the amplifier found by state_player_fire and the player's model; otherwise
    // nothing happens.
    xEnt* amp = CruiseBubble::curSourceSimpObj;
    const xModelInstance* pm = player_model();
    if (amp == nullptr || pm == nullptr)
        return;
    const xMat4x3& m = pm->Mat[0];
    xMat4x3 placed = m;
    // The amplifier keeps the character's rotation and sits 1.12 to his left, 0.25 up and 0.40
    // ahead along his own axes. Both the model matrix and the frame transform are set, so drawing
    // and the entity's frame agree.
    placed.pos = m.pos + m.right * -1.12f + m.up * 0.25f + m.at * 0.40f;
    if (amp->model != nullptr && amp->model->Mat != nullptr)
        amp->model->Mat[0] = placed;
    if (amp->frame != nullptr)
        amp->frame->transform = placed;
    zEntEvent(&amp->base, EVENT_VISIBLE);
}

} // namespace

// Stops whatever state the thread runs and empties its slot. An empty thread is left as it is.
void CruiseBubble::stop_thread(int32_t thread) {
    if (state_type* s = S.threads[thread]) {
        s->stop();
        S.threads[thread] = nullptr;
    }
}

// The running state is stopped first, even when the new id is invalid, so an invalid id leaves the
// thread empty. Asking for the state already running restarts it.
void CruiseBubble::start_state(int32_t thread, int32_t id) {
    stop_thread(thread);
    if (id < 0 || id >= STATE_COUNT || S.states[id] == nullptr)
        return;
    S.threads[thread] = S.states[id];
    S.threads[thread]->start();
}

// A missing pad reads as a centred stick.
void read_stick(float out[2]) {
    const _tagxPad* p = pad();
    out[0] = p != nullptr ? p->analog[0].x : 0.0f;
    out[1] = p != nullptr ? p->analog[0].y : 0.0f;
}

// ---- Set-up, launch, kill -------------------------------------------------------------------

void init() {
    // The base record is reset before the availability check, so it is valid even when the ability
    // is unavailable.
    CruiseBubble::base = {};
    CruiseBubble::base.baseType = 0x30;
    // A lock-on of a run the last scene ended in would hide the HUD until the next missile.
    missle_fly.locked = 0;
    // Clearing the lock above still happens for an unavailable ability; everything below needs
    // FLAG_AVAILABLE.
    if ((S.flags & FLAG_AVAILABLE) == 0)
        return;
    // Resolves each sound row's group hash, playing handle and rumble object for the scene just
    // loaded.
    for (sound_row& r : CruiseBubble::sounds) {
        r.id = r.name != nullptr ? xStrHash(r.name) : 0;
        r.handle = -1;
        r.rumble = r.rumble_name != nullptr ? zSceneFindObject(xStrHash(r.rumble_name)) : nullptr;
    }
    // Without its model-info asset the scene has no missile: nothing launches.
    const bool found = CruiseBubble::load_settings();
    // The state table is filled even when the asset is missing; without FLAG_INITED, launch and
    // update never use it.
    init_states();
    S.missle_model = nullptr;
    if (!found)
        return;
    uint32_t size = 0;
    void* data = xSTFindAsset(xStrHash(MISSLE_MODEL_INFO), &size);
    // Static allocation is switched on only for building the missile model, and the previous mode
    // is restored right after.
    const int32_t wasStatic = xModelInstStaticAlloc;
    xModelInstStaticAlloc = 1;
    S.missle_model = zEntRecurseModelInfo(data, size, nullptr);
    xModelInstStaticAlloc = wasStatic;
    // A model without matrices is unusable, because missle_mat and every caller depend on Mat[0].
    if (S.missle_model == nullptr || S.missle_model->Mat == nullptr) {
        S.missle_model = nullptr;
        return;
    }
    // The missile starts hidden and unevaluated; the appear state shows it.
    S.missle_model->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
    // The fire and fly states are looked up by name in the model's own table; they stay null if
    // the model has no animation.
    if (S.missle_model->Anim != nullptr && S.missle_model->Anim->Table != nullptr) {
        S.missle_states[0] = xAnimTableGetState(S.missle_model->Anim->Table, "fire");
        S.missle_states[1] = xAnimTableGetState(S.missle_model->Anim->Table, "fly");
    }
    // Set only once the model exists. launch and update require this bit.
    S.flags |= FLAG_INITED;
    init_effects();
    S.droplet_asset = xSTFindAsset(xStrHash("cruise_bubble_droplet_shrapnel"), nullptr);
    init_hud();
    S.saved_fov = globals.camera.fov;
    // The comment chance restarts at its full frequency with each scene.
    S.dialog_chance = T().dialog_freq;
    for (int32_t kind : {35, 37, 36, 15, 16, 17, 18, 19, 20})
        zNMEParFX_PartyInvite(kind, nullptr, 0);
}

void deinit() {
    // With FLAG_INITED cleared, launch and update do nothing until init runs again.
    S.flags &= ~FLAG_INITED;
    // The models and the missile's animation states leave with the scene's memory.
    S.missle_model = nullptr;
    S.missle_states[0] = S.missle_states[1] = nullptr;
    S.missle_fly_transition = nullptr;
    renderRing = 0;
    CruiseBubble::curSourceSimpObj = nullptr;
    hud.reticle_model = hud.target_model = hud.frame_model = nullptr;
    hud.frame_atomic = nullptr;
    hud.frame_uvs = nullptr;
    hud.frame_uv_count = 0;
    hud.mark_count = 0;
    CBFXtra_Forget();
    // A boss's launch camera lay in the scene too: the next scene's boss hands over its own.
    Cam_Launch = nullptr;
    Cam_Return = nullptr;
    xCamLaunchCam = nullptr;
}

namespace {
// A run switched off in a scene never left it: what deinit drops lay in that run's memory.
const bool sPowerOnHooked = hostAddPowerOnHook(deinit);
} // namespace

bool CheckAbilityToLaunch() {
    // The player's free-move mode belongs to the car, which is not the first character.
    const zPlayerGlobals& p = globals.player;
    // Launch needs the player to have control, the wave guitar power-up, a player entity, the
    // first character, and no bubble bowl in play.
    return p.controlOwner == 0 && power_level() != 0 && p.ent != nullptr && gCurrentPlayer == 0 &&
           sShouldBubbleBowl == 0;
}

void launch() {
    // Refuses unless the ability is available and set up and is not already running.
    if ((S.flags & (FLAG_AVAILABLE | FLAG_INITED | FLAG_ACTIVE)) != (FLAG_AVAILABLE | FLAG_INITED))
        return;
    // A boss scene's hook runs before anything else, so its camera is in place when aiming starts.
    if (Cam_Launch != nullptr)
        Cam_Launch();
    // The cheat flag picks the cheat group and cheat look for this launch; otherwise the normal
    // group is chosen again, undoing any earlier cheat launch.
    if (zGameExtras_CheatFlags() & 0x20000000) {
        S.flags |= FLAG_CHEAT_LOOK;
        current_tweak = &cheat_tweak;
    } else {
        current_tweak = &normal_tweak;
    }
    // Runs after current_tweak is chosen, so anything it reads through T() sees this launch's
    // group.
    configure_effects();
    S.flags |= FLAG_OVERLAY | FLAG_ACTIVE;
    // last_stick is set to the same reading, so the first frame's turn integration sees no change
    // of stick.
    read_stick(S.stick);
    S.last_stick[0] = S.stick[0];
    S.last_stick[1] = S.stick[1];
    S.player_drift = {};
    const int32_t health = zEntPlayerHealth();
    // A negative health value is stored as 0. update kills the ability once health falls below
    // this value.
    S.start_health = health > 0 ? static_cast<uint32_t>(health) : 0;
    S.saved_fov = globals.camera.fov;
    // kill reverses this call with the two arguments swapped.
    ztalkbox::permit(0, ~0u);
    CruiseBubble::start_state(THREAD_PLAYER, STATE_PLAYER_HALT);
    // The basic power level plays one-liner 54 when the current character's list is long enough to
    // hold it.
    if (power_level() == 1 && gCurrentPlayer >= 0 && gCurrentPlayer <= 3 &&
        sPlayerOneLiners[gCurrentPlayer].count > 54)
        play_one_liner(54);
    zEntPlayer_SNDStop(ePlayerSnd_Sneak);
    // Rumble is stopped on launch except in the scene whose ID is MNU3.
    if (globals.sceneCur == nullptr || globals.sceneCur->sceneID != xFourCC('M', 'N', 'U', '3'))
        xRumble::Manager::Get().StopRumbling();
}

void CruiseBubble::kill(bool restore_camera, bool abort) {
    // abort lets a state skip the cleanup its stop would do; state_missle_fly uses this to keep
    // the model's flags untouched. Every slot is emptied either way.
    for (state_type*& t : S.threads) {
        if (t == nullptr)
            continue;
        if (abort)
            t->abort();
        else
            t->stop();
        t = nullptr;
    }
    // Before set-up, or in another character's scene, the set-up bit stays as it was.
    S.flags = FLAG_AVAILABLE | (S.flags & FLAG_INITED);
    // Collisions and our tracking are always handed back. Input and field of view are restored
    // only when restore_camera is set.
    xCameraDoCollisions(1, 1);
    zCameraEnableTracking(CAMERA_OWNER);
    ztalkbox::permit(~0u, 0);
    if (restore_camera) {
        zCameraEnableInput();
        // saved_fov is only meaningful after init, so without FLAG_INITED the field of view is
        // left alone.
        if ((S.flags & FLAG_INITED) != 0)
            globals.camera.fov = S.saved_fov;
    }
    hide_wand();
    if ((S.flags & FLAG_INITED) != 0 && S.missle_model != nullptr)
        S.missle_model->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
    show_hud(false);
    xSndMgrSelectListenerMode(1);
    // The idle transition plays only while the player is in one of the ability's own animation
    // states, so an animation started by something else is not cut.
    if (const xAnimSingle* s = model_single(player_model()))
        for (xAnimState* st : S.player_states)
            if (st != nullptr && s->State == st) {
                start_player_transition(S.idle_transition);
                break;
            }
    clear_trigger_marks();
    undo_launch_camera();
    zCameraEnableTracking(LAUNCH_CAMERA_OWNER);
    // The amplifier is hidden with an event sent through the forced-if-enabled path, then
    // forgotten.
    if (curSourceSimpObj != nullptr) {
        zEntEvent(nullptr, 0, &curSourceSimpObj->base, EVENT_INVISIBLE, nullptr,
                  xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
        curSourceSimpObj = nullptr;
    }
    clear_reticle_target();
}

bool update(xScene* sc, float dt) {
    // Returns false whenever the ability is not running this frame; true means it ran and updated
    // the player.
    if ((S.flags & (FLAG_AVAILABLE | FLAG_INITED)) != (FLAG_AVAILABLE | FLAG_INITED))
        return false;
    if ((S.flags & FLAG_ACTIVE) == 0) {
        // A launch needs the launch button pressed this frame while CheckAbilityToLaunch passes
        // and the player's animation state is in start_anim_states.
        if (!CheckAbilityToLaunch() || !pressed(PAD_LAUNCH))
            return false;
        const char* name = player_state_name();
        bool start = false;
        for (const char* st : CruiseBubble::start_anim_states)
            if (name != nullptr && xStricmp(name, st) == 0)
                start = true;
        if (!start)
            return false;
        launch();
    }
    // Anything that takes player control ends the ability at once, with the camera restored.
    if (globals.player.controlOwner != 0) {
        CruiseBubble::kill(true, false);
        return false;
    }
    // While locked on, the stick is not read, so stick and last_stick keep their values from the
    // moment of lock-on.
    if (missle_fly.locked == 0) {
        S.last_stick[0] = S.stick[0];
        S.last_stick[1] = S.stick[1];
        read_stick(S.stick);
    }
    // Each thread's slot is read fresh, so a state started by an earlier thread in this loop gets
    // its first update in the same pass if its thread comes later.
    for (int32_t t = 0; t < THREAD_COUNT; t++) {
        CruiseBubble::state_type* s = S.threads[t];
        if (s == nullptr)
            continue;
        // A state's update may itself stop threads, including its own, so the slot is read again
        // before acting on the returned id.
        const int32_t next = s->update(dt);
        CruiseBubble::state_type* cur = S.threads[t];
        // Returning the state's own id keeps it running.
        if (cur == nullptr || next == cur->type)
            continue;
        cur->stop();
        S.threads[t] = nullptr;
        // Any id outside the table empties the thread. Example: state_player_halt returning -1
        // leaves the player thread empty, and the check below then kills the ability.
        if (next >= 0 && next < STATE_COUNT) {
            S.threads[t] = S.states[next];
            S.threads[t]->start();
        }
    }
    // The player thread ends the ability. state_camera_restore stops it when its delay runs out,
    // and state_player_halt returns -1 when the player does not stop moving.
    if (S.threads[THREAD_PLAYER] == nullptr)
        CruiseBubble::kill(true, false);
    if ((S.flags & FLAG_ACTIVE) == 0)
        return false;

    if (xEnt* ent = player()) {
        const xVec3 before = player_pos();
        xVec3 drive = {};
        const bool end = zEntPlayer_MinimalUpdate(ent, sc, dt, drive) != 0;
        // The ability ends if the minimal update reports an end or the player has lost health
        // since the launch.
        if (end || zEntPlayerHealth() < static_cast<int32_t>(S.start_health)) {
            CruiseBubble::kill(true, false);
        } else {
            // Drift accumulates movement that the drive vector does not explain. Once its squared
            // length passes 0.25, which is 0.5 units, the player has been moved from outside and
            // the ability ends.
            S.player_drift += player_pos() - before - drive;
            if (S.player_drift.length2() > 0.25f)
                CruiseBubble::kill(true, false);
        }
    }
    // The missile model is updated, evaluated and trailed only while XMODEL_EVAL is set; the
    // states toggle that flag as the missile appears and disappears.
    if (S.missle_model != nullptr && (S.missle_model->Flags & XMODEL_EVAL) != 0) {
        xModelUpdate(S.missle_model, dt);
        xModelEval(S.missle_model);
        update_trail(dt);
    }
    update_hud(dt);
    CBFXtra_SceneTimestep(dt);
    return true;
}

bool active() {
    return (S.flags & FLAG_ACTIVE) != 0;
}

// The life counter exists only while the fly state runs on the missile thread; otherwise it is
// null, and flying() reads it as 0.
float* missile_life() {
    return S.threads[THREAD_MISSLE] == &missle_fly ? &missle_fly.life : nullptr;
}

float flying() {
    const float* life = missile_life();
    return life != nullptr ? *life : 0.0f;
}

float max_life() {
    return T().missle_life;
}

const xVec3* location() {
    return missle_pos();
}

xMat4x3* GetMissileMat() {
    return missle_mat();
}

void reset_life() {
    if (float* life = missile_life())
        *life = T().missle_life;
}

xAnimTable* anim_table() {
    // Builds a new table holding the fire and fly states and the transition between them, and
    // records them in the shared record, replacing any states init looked up.
    xAnimTable* t = xAnimTableNew("Cruise Bubble", 0);
    S.missle_states[0] =
        xAnimTableNewState(t, "fire", 0x20, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    S.missle_states[1] =
        xAnimTableNewState(t, "fly", 0x10, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr,
                           xAnimDefaultBeforeEnter, nullptr, nullptr);
    S.missle_fly_transition = xAnimTableNewTransition(t, "fire", "fly", nullptr, nullptr, 0x10, 0,
                                                      0.0f, 0.0f, 0, 0, 0.15f, nullptr);
    return t;
}

void xCamLaunch() {
    xCam* boss = xCamLaunchCam;
    if (boss == nullptr)
        return;
    // The boss camera's field of view is multiplied by 180/π, radians to degrees, before being
    // copied.
    globals.camera.fov = 57.2957763671875f * boss->fov;
    camera_move(boss->mat.pos);
    camera_rotate(boss->mat);
    // Our launch owner disables tracking here; undo_launch_camera and kill re-enable it.
    zCameraDisableTracking(LAUNCH_CAMERA_OWNER);
    if (xCam* def = zCamGetDefault()) {
        // The default camera gets a recognisable priority so undo_launch_camera can tell it was
        // ours and revert it.
        def->priority = LAUNCH_CAMERA_PRIORITY;
        if (gCameraGroup != nullptr)
            gCameraGroup->priority_force_cut();
    }
}

// Left empty. It can be installed as Cam_Return so the hook has something to call.
void xCamReturn() {}

// ---- The player thread ----------------------------------------------------------------------

void CruiseBubble::state_player_halt::start() {
    // The first update only records the drift baseline, so a halt always lasts at least two
    // frames.
    first_update = 1;
    time = 0.0f;
}

int32_t CruiseBubble::state_player_halt::update(float dt) {
    time += dt;
    if (first_update != 0) {
        first_update = 0;
        last_drift = S.player_drift;
        return type;
    }
    // The player counts as stopped when drift has changed by less than 0.01 units since the
    // previous frame; aiming then starts.
    if ((S.player_drift - last_drift).length2() < 0.0001f)
        return STATE_PLAYER_AIM;
    // A player who does not stop within player_halt_time cancels the launch: -1 empties the player
    // thread.
    if (time > T().player_halt_time)
        return -1;
    return type;
}

void CruiseBubble::state_player_halt::stop() {
    S.flags &= ~FLAG_AIMING;
}

void CruiseBubble::state_player_aim::start() {
    S.flags |= FLAG_AIMING;
    const xModelInstance* m = player_model();
    // Starts from the character's facing, measured as the heading of its at row about the vertical
    // axis.
    yaw = m != nullptr ? xAngleClampFast(std::atan2(m->Mat[0].at.x, m->Mat[0].at.z)) : 0.0f;
    yaw_vel = 0.0f;
    time = 0.0f;
    start_player_transition(S.aim_transition);
    // The camera thread starts with aiming, so state_camera_aim reads FLAG_AIMING, which was set
    // just above.
    start_state(THREAD_CAMERA, STATE_CAMERA_AIM);
}

int32_t CruiseBubble::state_player_aim::update(float dt) {
    time += dt;
    const tweak_group& t = T();
    // The character turns only after aim_delay, the same delay camera_aim waits before steering.
    if (time >= t.aim_delay) {
        const xVec3& c = globals.camera.mat.at;
        float target = yaw;
        // A camera looking straight up or down has no heading, so the current yaw is kept.
        if (std::fabs(c.x) > 0.00001f || std::fabs(c.z) > 0.00001f)
            target = xAngleClampFast(std::atan2(c.x, c.z));
        // wrap_pi picks the shorter way round. Example: yaw 6.0 and target 0.2 give d ≈ 0.483, not
        // −5.8.
        const float d = wrap_pi(target - yaw);
        // A fraction of the remaining angle is closed each frame. Example: turn speed 0.05 at dt =
        // 1/60 gives 0.05 × e^(1/60) ≈ 0.0508.
        float f = t.player_aim_turn_speed * std::exp(dt);
        if (f > 1.0f)
            f = 1.0f;
        const float step = d * f;
        yaw_vel = dt > 0.0f ? step / dt : 0.0f;
        yaw = wrap_2pi(yaw + step);
    }
    if (xModelInstance* m = player_model()) {
        const float s = std::sin(yaw), c = std::cos(yaw);
        // The facing is rebuilt flat, as a pure rotation about the vertical axis, so aiming also
        // levels any tilt.
        m->Mat[0].right = {c, 0.0f, -s};
        m->Mat[0].up = {0.0f, 1.0f, 0.0f};
        m->Mat[0].at = {s, 0.0f, c};
    }
    if (xAnimSingle* s = model_single(player_model())) {
        const float r = clampf(yaw_vel * t.player_aim_anim_delta, -1.0f, 1.0f);
        // Half the old value plus half of (1 + r), where r is the turn rate scaled by anim_delta
        // and clamped to ±1. Example: old 0.5 and r = 0 give 0.75.
        s->BilinearLerp[0] = 0.5f * (1.0f + s->BilinearLerp[0] + r);
    }
    const _tagxPad* p = pad();
    // Aiming lasts while launch is held; releasing the button fires.
    if (p != nullptr && (p->held & PAD_LAUNCH) != 0)
        return type;
    return STATE_PLAYER_FIRE;
}

void CruiseBubble::state_player_aim::stop() {
    S.flags &= ~FLAG_AIMING;
}

void CruiseBubble::state_player_fire::start() {
    wand_shown = 0;
    // The launch sound is placed at the missile before the missile thread has positioned it for
    // this flight.
    play_sound(level_row(SOUND_LAUNCH), missle_pos());
    start_player_transition(upgraded() ? S.fire2_transition : S.fire_transition);
    start_state(THREAD_MISSLE, STATE_MISSLE_APPEAR);
    static uint32_t hash_uber = xStrHash("SIMP_GUITAR_AMP2");
    static uint32_t hash_mini = xStrHash("SIMP_GUITAR_AMP1");
    // The hashes are computed once. The upgraded guitar uses the second amplifier and the basic
    // one the first; either may be absent from the scene.
    curSourceSimpObj = find_amp(upgraded() ? hash_uber : hash_mini);
    // The upgraded launch runs concert actions 0, 1 and 2 at 0.15, 0.35 and 0.55 s. The basic one
    // marks 0 and 1 done already, leaving only action 2 at 0.15 s.
    if (upgraded()) {
        concert_time[0] = 0.15f;
        concert_time[1] = 0.35f;
        concert_time[2] = 0.55f;
        concert_done = 0;
    } else {
        concert_time[0] = -1.0f;
        concert_time[1] = -1.0f;
        concert_time[2] = 0.15f;
        concert_done = 0x80 | 0x40;
    }
    // A random 32-bit value divided by 2^32 lies in [0, 1). With dialog_freq 1.0 the first launch
    // therefore always comments.
    const float chance = static_cast<float>(xrand_GenRandInt32() * (1.0 / 4294967296.0));
    if (chance <= S.dialog_chance) {
        play_sound(SOUND_COMMENT, nullptr);
        const tweak_group& t = T();
        // Example with decay 0.75 and minimum 0.1: 1.0, then 0.75, then 0.5625, and so on, never
        // below 0.1.
        S.dialog_chance *= t.dialog_decay;
        if (S.dialog_chance < t.dialog_min_freq)
            S.dialog_chance = t.dialog_min_freq;
    }
}

int32_t CruiseBubble::state_player_fire::update(float dt) {
    // Runs every frame, even before the fire animation starts.
    ConcertStuff_Update(dt);
    const xAnimSingle* s = model_single(player_model());
    // Waits until the player is actually in one of the two fire animation states before timing
    // anything.
    if (s == nullptr || s->State == nullptr ||
        (s->State != S.player_states[1] && s->State != S.player_states[2]))
        return type;
    const float t = s->Time + dt;
    // The wand appears once the animation passes player_fire_delay_wand, and only for a character
    // with that model.
    if (wand_shown == 0 && t >= T().player_fire_delay_wand &&
        globals.player.modelTamblor != nullptr) {
        show_wand();
        wand_shown = 1;
    }
    const float duration = s->State->Data != nullptr ? s->State->Data->Duration : 0.0f;
    // When the animation ends, the player waits; the player thread then lasts until
    // state_camera_restore stops it.
    return t >= duration ? STATE_PLAYER_WAIT : type;
}

void CruiseBubble::state_player_fire::stop() {
    hide_wand();
}

void CruiseBubble::state_player_fire::ConcertStuff_Update(float dt) {
    // Each action fires once, on the first frame its timer is below zero, and its bit records it.
    // Because the check comes before this frame's countdown, an action runs one frame after its
    // timer crosses zero.
    if ((concert_done & 0x80) == 0 && concert_time[0] < 0.0f) {
        concert_done |= 0x80;
        RockStar_Action(0, 0);
    }
    if ((concert_done & 0x40) == 0 && concert_time[1] < 0.0f) {
        concert_done |= 0x40;
        RockStar_Action(1, 0);
    }
    if ((concert_done & 0x20) == 0 && concert_time[2] < 0.0f) {
        concert_done |= 0x20;
        place_amp();
        RockStar_Action(2, 0);
    }
    // Timers stop at −1, so the sub-zero values preset for the basic guitar stay below zero.
    for (float& c : concert_time) {
        c -= dt;
        if (c < -1.0f)
            c = -1.0f;
    }
}

void CruiseBubble::state_player_wait::start() {
    hide_wand();
}

int32_t CruiseBubble::state_player_wait::update(float) {
    // Holds the player thread open for the rest of the flight and the camera's return.
    return type;
}

// ---- The missile thread ---------------------------------------------------------------------

namespace {

// The missile at the player's hand: the player's matrix made a pure rotation, moved by the
// appear offset along its rows.
void place_missle() {
    // Needs both the missile's and the player's matrices; otherwise the missile stays where it
    // was.
    xMat4x3* m = missle_mat();
    const xModelInstance* pm = player_model();
    if (m == nullptr || pm == nullptr)
        return;
    *m = pm->Mat[0];
    xVec3 euler;
    // Converting to Euler angles and back makes the matrix a pure rotation, dropping any scale
    // carried by the player's matrix.
    xMat3x3GetEuler(m, &euler);
    xMat3x3Euler(m, &euler);
    const xVec3& o = T().missle_appear_offset;
    // With the default offset, the missile sits 0.049 left, 1.75 up and 1.922 ahead in the
    // character's frame.
    m->pos += m->right * o.x + m->up * o.y + m->at * o.z;
}

void first_show() {
    // Runs once per flight: fly stop clears FLAG_MISSLE_SHOWN, but the appear and fly states both
    // call this.
    if ((S.flags & FLAG_MISSLE_SHOWN) != 0)
        return;
    S.flags |= FLAG_MISSLE_SHOWN | FLAG_TRAIL_STARTED;
    S.trail_time = 0.0f;
    S.bubble_time = 0.0f;
    // The trail starts from bone 8, so models with 8 or fewer bones leave the trail matrix
    // unchanged.
    if (S.missle_model != nullptr && S.missle_model->BoneCount > 8) {
        xModelGetBoneMat(S.trail_mat, *S.missle_model, 8);
        xQuatFromMat(&S.trail_quat, &S.trail_mat);
    }
}

void set_missle_visible(bool visible) {
    if (S.missle_model == nullptr)
        return;
    if (visible)
        S.missle_model->Flags |= XMODEL_BOUNDED | XMODEL_EVAL;
    else
        S.missle_model->Flags &= static_cast<uint16_t>(~(XMODEL_BOUNDED | XMODEL_EVAL));
}

// Every trigger that holds the missile sees it leave.
void notify_far_away() {
    // A point far from anything, so each trigger holding the missile sees it leave.
    const xVec3 far = {1e38f, 1e38f, 1e38f};
    notify_triggers(scene(), far, 0.0f, xVec3{});
}

void send_to_player(uint32_t event) {
    if (xEnt* ent = player())
        zEntEvent(&ent->base, event);
}

float explode_radius() {
    return upgraded() ? T().missle_explode_hit_radius_super : T().missle_explode_hit_radius;
}

struct hazard_hit {
    zNMEHazard* haz;
};

// The blast's walk over the entity grids: each damageable entity its sphere touches, once a
// launch.
struct damage_walk {
    // The blast sphere at S.hit_loc, with the quick-cull data prepared for it.
    xSphere sphere;
    xQCData qcd;
    bool operator()(xEnt* ent) {
        if (ent == nullptr || (ent->collCheckMask & 0x10) == 0 || !damageable(ent))
            return true;
        if (!xSphereHitsBound(sphere.center, sphere.r, ent->bound))
            return true;
        // Only the first 32 recorded hits are checked, and an entity found there is skipped. This
        // entity list is what makes damage happen once per launch as the radius grows.
        for (uint32_t i = 0; i < S.hit_count && i < 32; i++)
            if (S.hit_ents[i] == ent)
                return true;
        // Entities of collision type 5 also need the sphere to touch their model, not just their
        // bound.
        if (ent->collisionType == 5) {
            xCollis coll = {};
            if (ent->model == nullptr || xSphereHitsModel(&sphere, ent->model, &coll) == 0)
                return true;
        }
        const xMat4x3* m = missle_mat();
        // The push direction is the missile's heading, or zero without a missile matrix.
        damage_entity(ent, S.hit_loc, m != nullptr ? m->at : xVec3{}, S.hit_norm, sphere.r, true);
        return true;
    }
};

void damage_in_radius(float r) {
    xScene* sc = scene();
    damage_walk walk;
    walk.sphere = {S.hit_loc, r};
    // The cull data is prepared even without a scene; it is also handed to the hazard pass below.
    xQuickCullForSphere(&xqc_def_ctrl, &walk.qcd, &walk.sphere);
    if (sc != nullptr) {
        xBound b = {};
        b.type = XBOUND_TYPE_SPHERE;
        b.sph.center = S.hit_loc;
        b.sph.r = r;
        b.qcd = walk.qcd;
        // The same walk goes over the three entity grids.
        xGridCheckBound(colls_grid, b, walk.qcd, walk);
        xGridCheckBound(colls_oso_grid, b, walk.qcd, walk);
        xGridCheckBound(npcs_grid, b, walk.qcd, walk);
    }
    // Hazards are checked against the same radius, passed by address as the context.
    HAZ_Iterate(CruiseBubble::state_missle_explode::hazard_check, &r, 0x208000);
}

} // namespace

void CruiseBubble::state_missle_appear::start() {
    if (S.missle_model != nullptr) {
        // Setting then clearing XMODEL_BOUNDED leaves the missile evaluated but hidden:
        // set_missle_visible ties being shown to that flag, and the update shows it after the
        // delay.
        S.missle_model->Flags |= XMODEL_BOUNDED | XMODEL_EVAL;
        S.missle_model->Flags &= static_cast<uint16_t>(~XMODEL_BOUNDED);
        S.missle_model->Alpha = 1.0f;
        if (xAnimSingle* s = model_single(S.missle_model))
            if (S.missle_states[0] != nullptr)
                xAnimPlaySetState(s, S.missle_states[0], 0.0f);
    }
    place_missle();
}

int32_t CruiseBubble::state_missle_appear::update(float dt) {
    // Timing follows the missile's fire animation, so the show and fly delays start with it.
    const xAnimSingle* s = model_single(S.missle_model);
    const float t = (s != nullptr ? s->Time : 0.0f) + dt;
    const tweak_group& tw = T();
    // Once past the delay, the missile is shown and set up for the trail each frame; first_show
    // does its work only the first time.
    if (t >= tw.missle_appear_delay_show) {
        set_missle_visible(true);
        first_show();
    }
    place_missle();
    // The upgraded missile waits the longer delay and runs concert action 3 as it leaves.
    if (upgraded()) {
        if (t >= tw.missle_appear_delay_fly_super) {
            RockStar_Action(3, 0);
            return STATE_MISSLE_FLY;
        }
    } else if (t >= tw.missle_appear_delay_fly) {
        return STATE_MISSLE_FLY;
    }
    return type;
}

void CruiseBubble::state_missle_appear::stop() {
    // Hides the missile on every exit; fly start shows it again straight away.
    set_missle_visible(false);
}

void CruiseBubble::state_missle_fly::start() {
    S.flags |= FLAG_MISSLE_FLYING;
    // The missile has missle_life seconds of flight. Lock-on pauses the countdown.
    life = T().missle_life;
    set_missle_visible(true);
    first_show();
    S.hit_count = 0;
    speed = 0.0f;
    const xMat4x3* m = missle_mat();
    // The flight angles start from the missile's hand orientation, so steering continues from
    // where the appear state left it.
    euler = {};
    if (m != nullptr)
        xMat3x3GetEuler(m, &euler);
    yaw_rate = pitch_rate = 0.0f;
    engine_pitch = 0.0f;
    flash_time = 0.0f;
    locked = 0;
    // collide sweeps from last_loc, so the first sweep runs from the player's centre out to the
    // missile.
    last_loc = player() != nullptr ? xBoundCenter(player()->bound) : xVec3{};
    // The path starts with two samples, the player's centre and the missile, so the survey has a
    // segment even after a short flight.
    missle_record.reset();
    missle_record.push(last_loc, euler.z);
    missle_record.push(m != nullptr ? m->pos : last_loc, euler.z);
    // The loop sound of the current power set.
    play_sound(level_row(SOUND_LOOP), missle_pos());
    send_to_player(EVENT_CRUISE_FIRED);
}

int32_t CruiseBubble::state_missle_fly::update(float dt) {
    xMat4x3* m = missle_mat();
    if (m == nullptr)
        return type;
    const tweak_group& t = T();
    // Launch during flight: the basic missile detonates. The upgraded one locks onto the reticle's
    // target, or detonates when there is none, and further presses while locked do nothing.
    if (pressed(PAD_LAUNCH) && globals.player.controlOwner == 0) {
        if (!upgraded()) {
            life = 0.0f;
        } else if (locked == 0) {
            xEnt* target = gReticleTarget[0];
            if (target != nullptr) {
                locked = 1;
                target_loc = xBoundCenter(target->bound);
                S.target_dist = (target_loc - m->pos).length();
                play_sound(4 + SOUND_LOCK, nullptr);
                if (gCurrentPlayer >= 0 && gCurrentPlayer <= 3 &&
                    sPlayerOneLiners[gCurrentPlayer].count > 55)
                    play_one_liner(55);
            } else {
                life = 0.0f;
            }
        }
    }
    // Locked on, it explodes when the target is within r or more than r behind the missile's
    // facing, and is also getting farther away or is nearer than 1. Example: r = 3.9, distance 3.5
    // after 3.6 keeps flying; 3.7 next frame explodes.
    if (upgraded() && locked != 0) {
        const xVec3 off = target_loc - m->pos;
        const float d = off.length();
        const float r = t.missle_explode_hit_radius_super - 0.1f;
        xVec3 local;
        xMat3x3Tolocal(&local, m, &off);
        if ((d < r || -local.z > r) && (d > S.target_dist || d < 1.0f))
            life = 0.0f;
        S.target_dist = d;
    }
    if (locked == 0)
        life -= dt;
    // An explosion caused by running out of life or by the player happens where the missile is and
    // faces its heading.
    if (life <= 0.0f) {
        S.hit_loc = m->pos;
        S.hit_norm = m->at;
        return STATE_MISSLE_EXPLODE;
    }
    update_turn(dt);
    float dist = 0.0f;
    // Lock-on triples acceleration and top speed: the defaults 6 and 12 become 18 and 36.
    const float boost = locked != 0 ? 3.0f : 1.0f;
    xAccelMove(dist, speed, t.missle_fly_accel * boost, dt, t.missle_fly_max_vel * boost);
    m->pos += m->at * dist;
    // The oldest sample is dropped before the collision and hazard checks, so whichever path
    // pushes next fits in the buffer.
    missle_record.drop_oldest_when_full();
    // The contact point is recorded, so the survey path ends on the wall rather than inside it.
    if (collide()) {
        missle_record.push(S.hit_loc, euler.z);
        return STATE_MISSLE_EXPLODE;
    }
    hazard_hit hit = {nullptr};
    // The hazard walk stops at the first hazard in reach, which is also struck by the blast.
    HAZ_Iterate(hazard_check, &hit, 0xA000);
    if (hit.haz != nullptr) {
        if ((hit.haz->flags & 0x200000) != 0)
            hit.haz->flags |= 0x4;
        S.hit_loc = m->pos;
        missle_record.push(S.hit_loc, euler.z);
        return STATE_MISSLE_EXPLODE;
    }
    missle_record.push(m->pos, euler.z);
    last_loc = m->pos;
    // Eases the pitch toward pitch_max × (|x| + |y|) of the stick, closing pitch_sensitivity of
    // the gap each frame. Example: full stick x with max 10 moves an idle pitch to 0.05.
    engine_pitch +=
        t.missle_fly_engine_pitch_sensitivity *
        (t.missle_fly_engine_pitch_max * (std::fabs(S.last_stick[0]) + std::fabs(S.last_stick[1])) -
         engine_pitch);
    if (CruiseBubble::sounds[SOUND_LOOP].handle != -1)
        xSndMgrSetPitch(CruiseBubble::sounds[SOUND_LOOP].handle, engine_pitch);
    flash_time += dt;
    // Flashes come faster as life runs down. Example: interval 2 with life 3 of 6 gives one flash
    // per second.
    const float interval = t.missle_fly_flash_interval * life / t.missle_life;
    if (interval > 0.0f && flash_time > interval) {
        flash_hud();
        // Whole intervals are removed, so a long frame does not queue extra flashes.
        flash_time -= std::floor(flash_time / interval) * interval;
    }
    // Triggers see the missile as a sphere of missle_hit_dist moving along its heading.
    notify_triggers(scene(), m->pos, t.missle_hit_dist, m->at);
    return type;
}

void CruiseBubble::state_missle_fly::update_turn(float dt) {
    static const float steerFactor = 0.4f;
    static const float clampMaxAdd = 2.0f;
    xMat4x3* m = missle_mat();
    if (m == nullptr)
        return;
    const tweak_group& t = T();
    float sx = S.stick[0], sy = S.stick[1];
    // Lock-on steers in place of the stick: the target's offset in the missile's frame, scaled by
    // 0.4 and clamped to a bound that grows as the target nears. Example: target 20 ahead with
    // dist_max 40 gives a bound of 2 + 2 × 0.5 = 3.
    if (locked != 0) {
        const xVec3 off = target_loc - m->pos;
        xVec3 local;
        xMat3x3Tolocal(&local, m, &off);
        const float bound =
            2.0f + clampMaxAdd * (t.reticle_dist_max - local.z) / t.reticle_dist_max;
        sx = clampf(-steerFactor * local.x, -bound, bound);
        sy = clampf(steerFactor * local.y, -bound, bound);
    }
    // The turn gains are negated and tripled while locked.
    float kx = -t.missle_fly_turn_xdelta, ky = -t.missle_fly_turn_ydelta;
    if (locked != 0) {
        kx *= 3.0f;
        ky *= 3.0f;
    }
    // Turn rates decay by (1 − decay)^dt. Example: decay 0.99 at dt = 1/60 leaves 0.01^(1/60) ≈
    // 0.926 of the rate each frame.
    const float yr = yaw_rate * std::pow(1.0f - t.missle_fly_turn_xdecay, dt);
    const float pr = pitch_rate * std::pow(1.0f - t.missle_fly_turn_ydecay, dt);
    float f = 1.0f;
    // Pushing pitch further the way it already leans is scaled by 1 − |pitch| / ybound, fading to
    // nothing at the bound; pulling back is not scaled.
    if (euler.y * ky * sy > 0.0f && t.missle_fly_turn_ybound > 0.0f)
        f = 1.0f - std::fabs(euler.y) / t.missle_fly_turn_ybound;
    const float a0x = kx * S.last_stick[0], a1x = kx * sx;
    const float a0y = f * ky * S.last_stick[1], a1y = f * ky * sy;
    // The angles integrate an acceleration that changes linearly from last frame's stick (a0) to
    // this frame's (a1), adding dt × rate + dt² (a1 + 2a0) / 6; the rates then gain the average
    // acceleration times dt.
    euler.x += dt * yr + dt * dt * (a1x + 2.0f * a0x) / 6.0f;
    euler.y += dt * pr + dt * dt * (a1y + 2.0f * a0y) / 6.0f;
    yaw_rate = yr + dt * (a0x + a1x) * 0.5f;
    pitch_rate = pr + dt * (a0y + a1y) * 0.5f;
    if (locked == 0)
        euler.z = -t.missle_fly_turn_roll_frac * yaw_rate * std::fabs(yaw_rate);
    xMat3x3Euler(m, euler.x, euler.y, euler.z);
}

bool CruiseBubble::state_missle_fly::collide() {
    xMat4x3* m = missle_mat();
    xScene* sc = scene();
    if (m == nullptr || sc == nullptr)
        return false;
    const tweak_group& t = T();
    // Each pass sweeps the missile's sphere from last_loc to its current position. A miss ends the
    // frame with no collision; a glancing hit slides the missile along the surface and tries
    // again.
    const int32_t passes = t.missle_hit_tests;
    xVec3 slide = {};
    for (int32_t pass = 0; pass < passes; pass++) {
        xSweptSphere sws;
        xSweptSpherePrepare(&sws, &last_loc, &m->pos, t.missle_hit_dist);
        if (!xSweptSphereToScene(&sws, sc, nullptr, 0x10, 0))
            return false;
        xSweptSphereGetResults(&sws);
        if (!sws.hit)
            return false;
        const xVec3 c = sws.hit_pos;
        const xVec3 n = sws.hit_norm;
        const xVec3 tan = sws.hit_tangent;
        // The contact is projected onto the hit tangent, giving the nearest point on the surface
        // line; slide moves the missile there.
        const xVec3 h = c + tan * dot(m->pos - c, tan);
        slide = h - m->pos;
        S.hit_loc = h;
        S.hit_norm = n;
        xEnt* e = sws.hit_ent;
        // Any damageable entity struck ends the flight at once, and the blast follows.
        if (e != nullptr && damageable(e)) {
            damage_entity(e, S.hit_loc, m->at, S.hit_norm, 0.0f, false);
            return true;
        }
        // A dive steeper than missle_crash_angle into the surface crashes. Example at 30°: at·n =
        // −0.6 gives about −37° and crashes, while −0.3 gives about −17.5° and slides.
        if (std::asin(clampf(dot(m->at, n), -1.0f, 1.0f)) < -t.missle_crash_angle)
            return true;
        m->pos += slide;
        const xVec3 motion = m->pos - last_loc;
        // Barely any motion left after sliding means the missile stopped against the surface
        // without crashing.
        if (motion.length2() < 0.001f)
            return false;
        xVec3 u;
        xVec3Normalize(&u, &motion);
        // The pitch of the slid motion. Sliding steeper than (π/2) × ybound crashes.
        const float p = -std::asin(clampf(u.y, -1.0f, 1.0f));
        if (std::fabs(p) > xPI * 0.5f * t.missle_fly_turn_ybound)
            return true;
        // The heading and pitch turn toward the slid motion by collide_twist of the difference, so
        // the missile follows the wall.
        euler.x +=
            t.missle_collide_twist * wrap_pi(xAngleClampFast(std::atan2(u.x, u.z)) - euler.x);
        euler.y += t.missle_collide_twist * (p - euler.y);
        xMat3x3Euler(m, euler.x, euler.y, euler.z);
        // Once the slide is negligible, the missile is clear.
        if (slide.length2() < 0.000001f)
            return false;
    }
    // Every pass still had to slide: one last sweep decides, and slides below 10% of the hit
    // radius are let go.
    const float small = 0.1f * t.missle_hit_dist;
    if (slide.length2() < small * small)
        return false;
    // Any hit on this final sweep counts as a collision at the projected point.
    xSweptSphere sws;
    xSweptSpherePrepare(&sws, &last_loc, &m->pos, t.missle_hit_dist);
    if (!xSweptSphereToScene(&sws, sc, nullptr, 0x10, 0))
        return false;
    xSweptSphereGetResults(&sws);
    if (!sws.hit)
        return false;
    const xVec3 c = sws.hit_pos;
    const xVec3& tan = sws.hit_tangent;
    S.hit_loc = c + tan * dot(m->pos - c, tan);
    S.hit_norm = sws.hit_norm;
    return true;
}

bool CruiseBubble::state_missle_fly::hazard_check(zNMEHazard& haz, void* context) {
    const xVec3* pos = missle_pos();
    if (pos == nullptr)
        return true;
    // A hazard is hit when the centres are closer than the missile's hit radius plus the hazard's
    // radius.
    const float reach = T().missle_hit_dist + haz.typdata.radius;
    if ((haz.pos - *pos).length2() < reach * reach) {
        static_cast<hazard_hit*>(context)->haz = &haz;
        // false stops the walk, so the first hazard found is the one hit.
        return false;
    }
    return true;
}

void CruiseBubble::state_missle_fly::stop() {
    // Clears the flight flags, hides the missile, stops both loop rows and sends every holding
    // trigger the missile's departure.
    S.flags &= ~(FLAG_MISSLE_FLYING | FLAG_MISSLE_SHOWN);
    set_missle_visible(false);
    stop_sound(SOUND_LOOP);
    stop_sound(4 + SOUND_LOOP);
    send_to_player(EVENT_CRUISE_DIED);
    notify_far_away();
}

void CruiseBubble::state_missle_fly::abort() {
    // The same notices as stop, without touching the flags or the model; kill resets the flags
    // anyway.
    stop_sound(SOUND_LOOP);
    stop_sound(4 + SOUND_LOOP);
    send_to_player(EVENT_CRUISE_DIED);
    notify_far_away();
}

void CruiseBubble::state_missle_explode::start() {
    S.flags |= FLAG_EXPLODING;
    time = 0.0f;
    const tweak_group& t = T();
    const float r = explode_radius();
    // With a zero duration, update never grows the radius, so the full blast damage happens here
    // at once. The upgraded guitar also starts a thrown hazard at the missile.
    if (t.missle_explode_hit_duration <= 0.0f) {
        damage_in_radius(r);
        if (upgraded())
            if (zNMEHazard* haz = HAZ_Acquire()) {
                if (haz->ConfigHelper(HAZ_TYPE_THROWN) == 0)
                    haz->Discard();
                else
                    haz->Start(missle_pos(), -1.0f);
            }
    }
    stop_thread(THREAD_CAMERA);
    const float near = t.camera_survey_min_dist;
    // Blasts farther than survey_min_dist from the player get the survey; near ones restore at
    // once. Example: with 10, a blast 8 away restores.
    start_state(THREAD_CAMERA, (S.hit_loc - player_pos()).length2() > near * near
                                   ? STATE_CAMERA_SURVEY
                                   : STATE_CAMERA_RESTORE);
    stop_sound(SOUND_LAUNCH);
    stop_sound(4 + SOUND_LAUNCH);
    stop_sound(4 + SOUND_LOCK);
    play_sound(level_row(SOUND_HIT), missle_pos());
    start_effects();
    clear_reticle_target();
    // Turns the ring on; update grows and fades it and turns it off.
    renderRing = 1;
    // A missing ring texture draws no rings.
    ringTex = xSTFindAssetOfType(xStrHash("fx_ring"), xFourCC('R', 'W', 'T', 'X'), nullptr);
    // The warp's radius is the blast radius, and its times are four times the hit duration, the
    // whole length of the ring's life.
    xScreenWarp::emit(S.hit_loc, r, 4.0f * t.missle_explode_hit_duration, 3, 1.5f,
                      4.0f * t.missle_explode_hit_duration, 0);
}

void CruiseBubble::state_missle_explode::start_effects() {
    const tweak_group& t = T();
    // Falls back to the hit location when the missile has no matrix.
    const xVec3 at = missle_pos() != nullptr ? *missle_pos() : S.hit_loc;
    zFX_SpawnBubbleBlast(&at, t.blast_emit, t.blast_radius, t.blast_vel, t.blast_rand_vel);
    RockStar_Action(5, 0);
}

int32_t CruiseBubble::state_missle_explode::update(float dt) {
    time += dt;
    const float d = T().missle_explode_hit_duration;
    const float r = explode_radius();
    // The ring runs in four phases. Example with d = 0.25 and r = 1: until 0.25 s the damage
    // radius grows to 1 and the ring to 0.5; until 0.5 s the ring grows to 1; until 1.0 s it fades
    // out, so at 0.75 s its alpha is 255 × 0.25 / 0.5 = 127; after that it is off.
    if (time <= d) {
        const float grown = (time / d) * r;
        damage_in_radius(grown);
        ringPos = S.hit_loc;
        ringAlpha = 255;
        ringRadius = 0.5f * (time / d) * r;
    } else if (time <= 2.0f * d) {
        ringAlpha = 255;
        ringRadius = r * (0.5f + 0.5f * (time - d) / d);
    } else if (time <= 4.0f * d) {
        ringRadius = r;
        ringAlpha = static_cast<int32_t>(255.0f * (4.0f * d - time) / (2.0f * d));
    } else {
        renderRing = 0;
    }
    // The explode state never ends itself; it runs until kill stops the threads.
    return type;
}

bool CruiseBubble::state_missle_explode::hazard_check(zNMEHazard& haz, void* context) {
    const float r = *static_cast<const float*>(context) + haz.typdata.radius;
    // Gauntlet and thrown hazards are exempt, so a thrown hazard started by this blast survives
    // it.
    if ((haz.pos - S.hit_loc).length2() < r * r && haz.type != HAZ_TYPE_GAUNTLET &&
        haz.type != HAZ_TYPE_THROWN)
        haz.flags |= 0x4;
    // true keeps the walk going, so every hazard in reach is marked.
    return true;
}

void CruiseBubble::state_missle_explode::stop() {
    renderRing = 0;
    S.flags &= ~FLAG_EXPLODING;
}

// ---- The camera thread ----------------------------------------------------------------------

void CruiseBubble::state_camera_aim::start() {
    take_camera();
    // Listener mode 0 for the flight; restore and kill select mode 1 again.
    xSndMgrSelectListenerMode(0);
    xCamera& cam = globals.camera;
    // A tiny update makes the camera matrix current before it is read.
    xCameraUpdate(&cam, 0.001f);
    phi_vel = height_vel = dist_vel = 0.0f;
    const xVec3 c = cam.mat.pos;
    const xVec3 p = player_pos();
    // The camera's place around the player, as heading, height and horizontal distance. Example: a
    // camera 3 behind and 2 above gives distance 3 and height 2.
    phi = xAngleClampFast(std::atan2(c.x - p.x, c.z - p.z));
    height = c.y - p.y;
    dist = std::sqrt((c.x - p.x) * (c.x - p.x) + (c.z - p.z) * (c.z - p.z));
    control_time = 0.0f;
    seize_time = 0.0f;
    xQuatFromMat(&facing, &cam.mat);
    // The rotation is kept with its position relative to the player, for state_camera_restore.
    start_cam_mat = cam.mat;
    start_cam_mat.pos = c - p;
}

int32_t CruiseBubble::state_camera_aim::update(float dt) {
    control_time += dt;
    const tweak_group& t = T();
    // Steering waits for aiming and aim_delay, the same delay the character waits before turning.
    const bool steer = (S.flags & FLAG_AIMING) != 0 && control_time >= t.aim_delay;
    if (steer) {
        xAccelMove(height, height_vel, t.camera_aim_accel, dt, t.camera_aim_height,
                   t.camera_aim_max_vel);
        xAccelMove(dist, dist_vel, t.camera_aim_accel, dt, t.camera_aim_dist, t.camera_aim_max_vel);
        const float s = -S.stick[0];
        const float as = std::fabs(s);
        // The stick's magnitude blends deceleration into acceleration, and its sign sets the
        // direction. Example: stick 0.5 gives 0.5 × 720° + 0.5 × 360° per second².
        float accel = (1.0f - as) * t.camera_aim_stick_decel + as * t.camera_aim_stick_accel;
        if (s < 0.0f)
            accel = -accel;
        xAccelMove(phi, phi_vel, accel, dt, as * t.camera_aim_stick_max_vel);
    } else {
        // Without steering, each motion brakes to rest where it is.
        xAccelStop(height, height_vel, t.camera_aim_accel, dt);
        xAccelStop(dist, dist_vel, t.camera_aim_accel, dt);
        xAccelStop(phi, phi_vel, t.camera_aim_stick_decel, dt);
    }
    phi = wrap_2pi(phi);
    const xVec3 p = player_pos();
    xVec3 pos = p + xVec3{dist * std::sin(phi), height, dist * std::cos(phi)};
    camera_move(pos);

    // The camera stays on the character's side of walls, never nearer than 0.5 to its aim.
    const xVec3 aim = p + xVec3{0.0f, t.camera_aim_height, 0.0f};
    if (xScene* sc = scene()) {
        xSweptSphere sws;
        xSweptSpherePrepare(&sws, &aim, &pos, 0.07f);
        if (sc->env != nullptr)
            xSweptSphereToEnv(&sws, sc->env);
        xRay3 ray = {};
        ray.origin = sws.start;
        ray.dir = sws.dir;
        ray.min_t = 0.0f;
        ray.max_t = sws.length;
        ray.flags = XRAY3_USE_MIN | XRAY3_USE_MAX;
        xRayHitsGrid(&colls_grid, sc, &ray, SweptSphereHitsCameraEnt, &sws.qcd, &sws);
        xRayHitsGrid(&colls_oso_grid, sc, &ray, SweptSphereHitsCameraEnt, &sws.qcd, &sws);
        if (sws.best_dist < sws.length) {
            // A wall between the aim point and the camera pulls the camera in front of it.
            pos = aim + sws.dir * std::fmax(0.5f, sws.best_dist);
            camera_move(pos);
        }
    }

    // While a boss camera holds the view before steering starts, the camera is not rotated.
    if (steer || xCamLaunchCam == nullptr) {
        // The frame's at points away from the vector given: from the aim point to the camera.
        xMat3x3 look;
        const xVec3 back = pos - aim;
        xMat3x3LookVec(&look, &back);
        xQuatFromMat(&target_facing, &look);
        // A fraction of the turn toward the target rotation each frame, jumping straight there
        // once the fraction reaches 1.
        const float f = t.camera_aim_turn_speed * std::exp(dt);
        if (f >= 1.0f)
            facing = target_facing;
        else
            xQuatSlerp(&facing, &facing, &target_facing, f);
        xMat3x3 rot;
        xQuatToMat(&facing, &rot);
        camera_rotate(rot);
    }

    // The seize delay counts only the time the missile has spent flying.
    if ((S.flags & FLAG_MISSLE_FLYING) != 0) {
        seize_time += dt;
        if (seize_time >= (upgraded() ? t.camera_seize_delay_super : t.camera_seize_delay))
            return STATE_CAMERA_SEIZE;
    }
    return type;
}

void CruiseBubble::state_camera_aim::stop() {
    give_camera();
}

void CruiseBubble::state_camera_seize::start() {
    take_camera();
    time = 0.0f;
    // The blend starts from wherever the aim camera left the view.
    start_loc = globals.camera.mat.pos;
    xQuatFromMat(&start_dir, &globals.camera.mat);
    cur_dir = start_dir;
    last_s = 0.0f;
    // The HUD shows from the seize onward and stays until attach stops or the camera is restored.
    show_hud(true);
}

int32_t CruiseBubble::state_camera_seize::update(float dt) {
    time += dt;
    const tweak_group& t = T();
    // Attach takes over once the blend time is over, from the next state's first frame.
    if (time >= t.camera_seize_blend_time)
        return STATE_CAMERA_ATTACH;
    xMat4x3* m = missle_mat();
    if (m == nullptr)
        return type;
    const float u = time / t.camera_seize_blend_time;
    // An ease in and out: 2u² to halfway, then 1 − 2(1 − u)². Example with blend 1.5: at 0.375 s,
    // s = 0.125; at 1.125 s, s = 0.875.
    const float s = u <= 0.5f ? 2.0f * u * u : 1.0f - 2.0f * (1.0f - u) * (1.0f - u);
    const xVec3 cam = start_loc + (m->pos - start_loc) * s;
    camera_move(cam);
    if (std::fabs(s - 1.0f) > 0.0001f) {
        xQuatFromMat(&end_dir, m);
        // Each frame slerps by the fraction still left to go, so the view reaches the moving
        // missile's rotation exactly at s = 1. Example: last_s 0.5 and s 0.75 cover half of the
        // remainder.
        xQuatSlerp(&cur_dir, &cur_dir, &end_dir, (s - last_s) / (1.0f - last_s));
        last_s = s;
        xMat3x3 rot;
        xQuatToMat(&cur_dir, &rot);
        camera_rotate(rot);
    } else {
        camera_rotate(*m);
    }
    const float d = (m->pos - cam).length();
    // The missile fades as the camera closes in. Example with hide 1 and fade 2: at 1.5 its alpha
    // is (1 − 1.5) / (1 − 2) = 0.5.
    if (d >= t.camera_seize_fade_dist) {
        S.missle_model->Flags |= XMODEL_BOUNDED | XMODEL_EVAL;
        S.missle_model->Alpha = 1.0f;
    } else if (d <= t.camera_seize_hide_dist) {
        S.missle_model->Flags &= static_cast<uint16_t>(~XMODEL_BOUNDED);
        S.missle_model->Flags |= XMODEL_EVAL;
    } else {
        S.missle_model->Alpha =
            (t.camera_seize_hide_dist - d) / (t.camera_seize_hide_dist - t.camera_seize_fade_dist);
    }
    // The field of view follows the same curve from the saved value toward camera_seize_fov.
    globals.camera.fov = S.saved_fov + s * (t.camera_seize_fov - S.saved_fov);
    return type;
}

void CruiseBubble::state_camera_seize::stop() {
    give_camera();
    // Attach takes the camera and sets the field of view again on its start.
    globals.camera.fov = S.saved_fov;
}

void CruiseBubble::state_camera_attach::start() {
    take_camera();
    // Snaps onto the missile at once, as the blend has just ended there.
    if (const xMat4x3* m = missle_mat()) {
        camera_move(m->pos);
        camera_rotate(*m);
    }
    RockStar_Action(2, 1);
    if (curSourceSimpObj != nullptr)
        zEntEvent(&curSourceSimpObj->base, EVENT_INVISIBLE);
    // The field of view stays at the seize value for the whole ride.
    globals.camera.fov = T().camera_seize_fov;
}

namespace {

// The lock-on walk: damageable entities in the cone's box go to the marker check, which
// keeps the best of them.
struct lock_walk {
    CruiseBubble::state_camera_attach* state;
    bool operator()(xEnt* ent) {
        if (ent == nullptr || (ent->collCheckMask & 0x10) == 0 || !damageable(ent))
            return true;
        if (check_lock_target(ent, state->reticle_angle))
            state->reticle_target = ent;
        return true;
    }
};

} // namespace

int32_t CruiseBubble::state_camera_attach::update(float) {
    const xMat4x3* m = missle_mat();
    // Once locked on, the camera stops following and watches from where the lock began.
    if (missle_fly.locked == 0 && m != nullptr) {
        camera_move(m->pos);
        camera_rotate(*m);
    }
    // During a ring challenge nothing is targeted.
    if (zRingControl::IsRingChallengeActive())
        return type;
    const tweak_group& t = T();
    const xMat4x3& cam = globals.camera.mat;
    // The cone starts dist_min ahead and reaches dist_max, widening by the sine of ang_hide.
    // Example with the defaults: radius ≈ 1.15 at 3 and ≈ 15.3 at 40, over a length of 37.
    const xVec3 apex = cam.pos + cam.at * t.reticle_dist_min;
    const float sn = std::sin(t.reticle_ang_hide);
    xBound b = {};
    b.type = XBOUND_TYPE_BOX;
    xBoxFromCone(b.box.box, apex, cam.at, t.reticle_dist_max - t.reticle_dist_min,
                 sn * t.reticle_dist_min, sn * t.reticle_dist_max);
    b.box.center = (b.box.box.lower + b.box.box.upper) * 0.5f;
    xQuickCullForBox(&b.qcd, &b.box.box);
    // The target is chosen again every frame; an angle of 1.0 is the starting limit that
    // check_lock_target compares against.
    reticle_target = nullptr;
    reticle_angle = 1.0f;
    lock_walk walk = {this};
    if (scene() != nullptr) {
        xGridCheckBound(colls_grid, b, b.qcd, walk);
        xGridCheckBound(colls_oso_grid, b, b.qcd, walk);
        xGridCheckBound(npcs_grid, b, b.qcd, walk);
    }
    // Only the upgraded guitar publishes a reticle target; a change of target restarts its fade.
    if (upgraded()) {
        if (gReticleTarget[0] != reticle_target)
            sReticleAlpha[0] = 0.0f;
        gReticleTarget[0] = reticle_target;
        sTypeOfTarget[0] = 4;
    }
    return type;
}

void CruiseBubble::state_camera_attach::stop() {
    // The field of view goes back before the camera is handed over.
    globals.camera.fov = S.saved_fov;
    give_camera();
    show_hud(false);
}

void CruiseBubble::state_camera_survey::start() {
    const tweak_group& t = T();
    // When someone else has the camera, the survey hands it over and sets its time to the full
    // duration, so its first update restores.
    if (camera_taken_by_others()) {
        give_camera();
        time = t.camera_survey_duration;
        return;
    }
    take_camera();
    time = 0.0f;
    const uint32_t n = missle_record.size();
    // Cumulative path length over up to 127 samples; move searches it for a distance along the
    // flight.
    path_distance[0] = 0.0f;
    for (uint32_t i = 1; i < n && i < 127; i++)
        path_distance[i] =
            path_distance[i - 1] + (missle_record.at(i).loc - missle_record.at(i - 1).loc).length();
    move();
    // The stick as the survey starts; update ends the survey only on a clear move away from it.
    start_stick[0] = S.stick[0];
    start_stick[1] = S.stick[1];
}

void CruiseBubble::state_camera_survey::move() {
    const tweak_group& t = T();
    const uint32_t n = missle_record.size() < 127 ? missle_record.size() : 127;
    if (n == 0)
        return;
    // A survey of no length is over; it shows where the blast is.
    const float u = t.camera_survey_duration > 0.0f ? time / t.camera_survey_duration : 1.0f;
    // The softness k eases in over [0, k] and out over [1 − k, 1], and is linear in between, with
    // matching slopes. Example with k = 0.1: u = 0.05 gives 0.0139, and u = 0.5 gives 0.5.
    const float k = t.camera_survey_drift_softness;
    float s;
    if (k <= 0.0f)
        s = u;
    else if (u < k)
        s = 0.5f * u * u / (k * (1.0f - k));
    else if (u <= 1.0f - k)
        s = (u - 0.5f * k) / (1.0f - k);
    else
        s = 1.0f - 0.5f * (1.0f - u) * (1.0f - u) / (k * (1.0f - k));
    // The camera drifts along the path from cut_dist to drift_dist, 6 to 8 with the defaults.
    const float want =
        t.camera_survey_cut_dist + s * (t.camera_survey_drift_dist - t.camera_survey_cut_dist);
    // Binary search for the first sample whose path distance reaches the wanted distance.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (path_distance[mid] >= want)
            hi = mid;
        else
            lo = mid + 1;
    }
    // The index is kept within [1, n − 1], so a segment (i − 1, i) always exists when n ≥ 2.
    uint32_t i = lo < 1 ? 1 : lo;
    if (n >= 2 && i > n - 1)
        i = n - 1;
    xVec3 at;
    float roll;
    // A single sample has no segment, so its point and roll are used as they are.
    if (n < 2) {
        at = missle_record.at(0).loc;
        roll = missle_record.at(0).roll;
    } else if (path_distance[i] - path_distance[i - 1] > 0.0001f) {
        // Interpolates the point and roll along the segment. A segment shorter than 0.0001 uses
        // its first sample.
        const float f = (want - path_distance[i - 1]) / (path_distance[i] - path_distance[i - 1]);
        const missle_record_data& a = missle_record.at(i - 1);
        const missle_record_data& b = missle_record.at(i);
        at = a.loc + (b.loc - a.loc) * f;
        roll = a.roll + (b.roll - a.roll) * f;
    } else {
        at = missle_record.at(i - 1).loc;
        roll = missle_record.at(i - 1).roll;
    }
    // The camera looks at the blast; at the blast itself, it looks up instead.
    xVec3 dir = S.hit_loc - at;
    if (dir.length2() < 0.00001f * 0.00001f)
        dir = {0.0f, 1.0f, 0.0f};
    else
        xVec3Normalize(&dir, &dir);
    camera_move(at);
    // The flight's roll fades out as the survey ends.
    xCameraRotate(&globals.camera, dir, roll * (1.0f - s), 0.0f, 0.0f, 0.0f);
}

int32_t CruiseBubble::state_camera_survey::update(float dt) {
    time += dt;
    const tweak_group& t = T();
    // Another owner taking the camera ends the survey at once, as does reaching its full duration.
    if (camera_taken_by_others() || time >= t.camera_survey_duration)
        return STATE_CAMERA_RESTORE;
    // After min_duration, the skip button or a stick jerk ends it. Example with offset 0.8 and
    // deflection 0.6: moving from (0, 0) to (0.7, 0.5) gives 0.74 ≥ 0.64 and 0.74 ≥ 0.36, and the
    // survey ends.
    if (time >= t.camera_survey_min_duration) {
        if (pressed(PAD_SKIP_SURVEY))
            return STATE_CAMERA_RESTORE;
        const float dx = S.stick[0] - start_stick[0], dy = S.stick[1] - start_stick[1];
        const float defl = S.stick[0] * S.stick[0] + S.stick[1] * S.stick[1];
        if (dx * dx + dy * dy >= t.camera_survey_jerk_offset * t.camera_survey_jerk_offset &&
            defl >= t.camera_survey_jerk_deflect * t.camera_survey_jerk_deflect)
            return STATE_CAMERA_RESTORE;
    }
    move();
    return type;
}

void CruiseBubble::state_camera_survey::stop() {
    give_camera();
}

void CruiseBubble::state_camera_restore::start() {
    // Undoes the boss launch priority and tracking before placing the view.
    undo_launch_camera();
    zCameraEnableTracking(LAUNCH_CAMERA_OWNER);
    time = 0.0f;
    show_hud(false);
    // Outside a conversation, the view goes back to its pre-aim rotation and offset, moved to
    // wherever the player now stands.
    if (zCameraGetConvers() == 0) {
        camera_move(player_pos() + start_cam_mat.pos);
        camera_rotate(start_cam_mat);
    }
    // The camera is held through the control delay, unless another owner already has it.
    if (camera_taken_by_others())
        give_camera();
    else
        take_camera();
    xSndMgrSelectListenerMode(1);
}

int32_t CruiseBubble::state_camera_restore::update(float dt) {
    time += dt;
    // -1 empties the camera thread once the delay is over, and stop then ends the player thread.
    return time >= T().camera_restore_control_delay ? -1 : type;
}

void CruiseBubble::state_camera_restore::stop() {
    // Stopping the player thread makes update kill the ability at the end of this frame.
    stop_thread(THREAD_PLAYER);
    give_camera();
}

// The fly state's current speed, which keeps its last value after the flight.
float missle_speed() {
    return missle_fly.speed;
}

bool missle_locked() {
    return missle_fly.locked != 0;
}

} // namespace cruise_bubble

// Ring state for the explosion, written by state_missle_explode and cleared by deinit.
uint32_t renderRing = 0;
xVec3 ringPos = {};
float ringRadius = 0.0f;
int32_t ringAlpha = 0;
void* ringTex = nullptr;
