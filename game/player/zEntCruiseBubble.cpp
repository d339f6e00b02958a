#include "game/player/zEntCruiseBubble.h"

#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntModelInfo.h"

namespace cruise_bubble {

namespace {

constexpr float DEG_TO_RAD = 0.01745329238474369f;
constexpr float QUARTER_TURN = 1.5707963705062866f;

// The parameter list's readers take a 32-bit length; the list is never longer than its asset.
void register_tweaks(tweak_group& t, xModelAssetParam* list, uint32_t size) {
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
    auto_tweak::load_param(t.missle_crash_angle, DEG_TO_RAD, 0.0f, 60.0f, list, size,
                           "missle.crash_angle");
    t.missle_collide_twist = 0.025f;
    auto_tweak::load_param(t.missle_collide_twist, 1.0f, 0.0f, 1.0f, list, size,
                           "missle.collide_twist");
    t.missle_hit_tests = 4;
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
    auto_tweak::load_param(t.missle_fly_turn_ybound, QUARTER_TURN, 0.0f, 1.0f, list, size,
                           "missle.fly.turn.ybound");
    t.missle_fly_turn_roll_frac = 0.2f;
    auto_tweak::load_param(t.missle_fly_turn_roll_frac, 1.0f, -1.0f, 1.0f, list, size,
                           "missle.fly.turn.roll_frac");
    t.missle_explode_hit_radius = 1.0f;
    auto_tweak::load_param(t.missle_explode_hit_radius, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_radius");
    t.missle_explode_hit_radius_super = 4.0f;
    auto_tweak::load_param(t.missle_explode_hit_radius_super, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_radius_super");
    t.missle_explode_hit_duration = 0.25f;
    auto_tweak::load_param(t.missle_explode_hit_duration, 1.0f, 0.0f, 10.0f, list, size,
                           "missle.explode.hit_duration");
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
    t.dialog_freq = 1.0f;
    auto_tweak::load_param(t.dialog_freq, 1.0f, 0.0f, 1.0f, list, size, "dialog.freq");
    t.dialog_decay = 0.75f;
    auto_tweak::load_param(t.dialog_decay, 1.0f, 0.0f, 1.0f, list, size, "dialog.decay");
    t.dialog_min_freq = 0.1f;
    auto_tweak::load_param(t.dialog_min_freq, 1.0f, 0.0f, 1.0f, list, size, "dialog.min_freq");
}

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

tweak_group normal_tweak;
tweak_group cheat_tweak;
tweak_group* current_tweak = &normal_tweak;

void tweak_group::load(xModelAssetParam* list, uint32_t length) {
    if (list == nullptr)
        length = 0;
    register_tweaks(*this, length != 0 ? list : nullptr, length);
    env_texture = xStrHash("rainbowfilm_smooth32");
    fresnel_texture = xStrHash("gloss_edge");
}

xModelAssetParam* find_param_list(uint32_t* length) {
    *length = 0;
    uint32_t size = 0;
    void* data = xSTFindAsset(xStrHash("cruise_bubble_bind.MINF"), &size);
    const xAssetView view(data, size);
    const xModelAssetInfo* info = view.at<xModelAssetInfo>(0);
    if (info == nullptr || info->Magic != XMODEL_INFO_MAGIC)
        return nullptr;
    const uint64_t at =
        sizeof(xModelAssetInfo) + uint64_t(info->NumModelInst) * sizeof(xModelAssetInst);
    if (at >= view.size)
        return nullptr;
    *length = static_cast<uint32_t>(view.size - at);
    return reinterpret_cast<xModelAssetParam*>(view.data + at);
}

void CruiseBubble::load_groups(xModelAssetParam* list, uint32_t length) {
    normal_tweak.load(list, length);
    cheat_tweak = normal_tweak;
    cheat_overrides(cheat_tweak);
}

bool CruiseBubble::load_settings() {
    uint32_t length = 0;
    xModelAssetParam* list = find_param_list(&length);
    load_groups(list, length);
    return xSTFindAsset(xStrHash("cruise_bubble_bind.MINF"), nullptr) != nullptr;
}

void CruiseBubble::kill(bool, bool) {} // hook: until zEntCruiseBubble

void init() {
    CruiseBubble::load_settings();
}

} // namespace cruise_bubble
