// The drive camera: a chase camera for a fast-moving entity. It follows an entity frame from
// behind with critically damped springs, swings sideways and stiffens while the player steers
// hard, eases its field of view, and pulls in along its line of sight when the level is in
// the way.
//
// It keeps two poses: the orbit pose in `coord` and `orient` (behind the look-at point,
// without the height, with the automatic follow's orientation), which carries from frame to
// frame, and the shown pose in `mat`, built each frame from the orbit pose plus height, look
// direction and collision.
#pragma once

#include "core/camera/xCam.h"

struct xEntFrame;

class zCamDrive : public xCam {
  public:
    float follow_ramp_time;  // seconds over which the automatic follow fades in after start
    float follow_ramp_timer; // seconds since start
    float follow_stiffness;  // current strength of the automatic follow
    float follow_stiffness_vel;
    float responsiveness_k; // spring constant of responsiveness and follow_stiffness
    float responsiveness;   // minimum follow strength
    float responsiveness_vel;
    float base_height;   // camera height above the followed frame
    float base_distance; // camera distance behind the look-at point
    float collide_radius;
    float collide_distance; // distance after collision, sprung
    float collide_distance_vel;
    float collide_k;
    float distance = 0.0f; // in use this frame
    float height;          // in use this frame
    float turn_k;          // base spring constant of the automatic follow
    float follow_k;        // spring constant of the target velocity and of the look-at point
    float lookat_height;
    xVec3 lookat; // the look-at point, sprung
    float orient_vel;
    float lookat_vel;
    float target_vel_vel;
    xVec3 target_vel; // the followed frame's velocity, sprung
    xVec3 last_target_pos;
    bool hard_turn; // the player is steering hard
    float hard_turn_delay;
    float hard_turn_timer;
    float hard_turn_exit_timer;
    float turn_k_vel;
    float hard_turn_threshold; // stick deflection that counts as hard steering
    float hard_turn_scale;     // factor on turn_k at full deflection during a hard turn
    float turn_spring_k;       // spring constant of turn_k_current and side_offset
    float turn_k_current;
    float side_offset_max; // sideways shift of the look-at point during a hard turn
    float side_offset_vel;
    float side_offset;
    float fov_goal; // radians
    float fov_vel;
    float fov_k;
    xEntFrame* frame; // the followed frame; set before the camera starts

    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;
    void set_frame(xEntFrame* f) { frame = f; }

  protected:
    void collide(float dt);
};

constexpr float MIN_RESPONSIVENESS_NORMAL = 0.2f;
constexpr float MIN_RESPONSIVENESS_SMALL_VEL = 1.0f;
constexpr float TIME_TO_COME_OUT_OF_HARD_TURN = 0.1f;

// How far a sphere of `radius` swept from `from` to `to` gets before the scene stops it;
// false when nothing is in the way. The scene sweep by default; tests put in their own walls.
using zCamDriveSweep = bool (*)(const xVec3& from, const xVec3& to, float radius, float& dist);
void zCamDriveSetSweep(zCamDriveSweep sweep);
