// The boss camera: stays near a first target (the player) and turns around it just far
// enough that a second target (the boss, a circle of given radius in the ground plane) stays
// in view; the camera stick swings it sideways and tilts it. Position and orientation follow
// their goals by exponential smoothing, and the boss may adjust the result each frame.
//
// The bosses fill in the profile and rates, attach the player, point the targets, set their
// own priority and add the camera to the group; `move_to_rest` places it at once.
#pragma once

#include "core/camera/xCam.h"
#include "core/math/xQuat.h"

class zPlayer;
class zBossCam_Binary;

using zBossCamOverride = void (*)(zBossCam_Binary* cam, float dt, void* context);

class zBossCam_Binary : public xCam {
  public:
    zPlayer* player = nullptr;
    xVec3 position;
    xQuat orientation;
    zBossCamOverride override_cb = nullptr; // called at the end of every update when set
    void* override_context = nullptr;
    // The profile at zero, full negative and full positive tilt: horizontal distance from
    // the first target, height above it, height above it of the point looked at. Then the
    // rates. The fifteen values lie together in this order; the bosses copy them.
    float rest_distance, rest_height, rest_lookat_height;
    float low_distance, low_height, low_lookat_height;
    float high_distance, high_height, high_lookat_height;
    float pos_rate;        // per second
    float orient_rate;     // per second
    float stick_rate;      // smoothing of the stick values
    float stick_yaw_scale; // stick x to yaw offset
    float max_yaw_speed;   // greatest turn of the heading, radians a second
    float view_margin;     // added to half the field of view: the angle the second target keeps
                           // within (radians; may be negative)
    const xVec3* target_a; // the first target (the player)
    const xVec3* target_b; // the second target (the boss)
    float target_b_radius;
    float yaw_offset; // smoothed, from the stick
    float tilt;       // smoothed, from the stick (-1..1)

    void create() override;
    void start() override;
    void update(xScene& scene, float dt) override;

    void attach(zPlayer* p) { player = p; }
    // Puts the camera at its rest pose at once: behind the first target, away from the
    // second, looking at the rest look-at point.
    void move_to_rest();
};
