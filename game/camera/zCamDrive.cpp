/*
 * Drives the chase camera each frame. update measures the followed frame's velocity, reads the
 * steering stick to enter or leave the hard turn, and springs the turn stiffness, sideways shift,
 * field of view and look-at point. It then swings the orbit orientation toward the view behind the
 * frame, faded in over follow_ramp_time after start. The shown pose is built from the orbit pose
 * plus height, pulled in by collide through the replaceable sweep, and copied into mat by
 * refresh_mat; coord and orient are then set back to the orbit pose so the next frame carries on
 * from it. Without a frame, start only resets the springs and update does nothing.
 */
#include "game/camera/zCamDrive.h"

#include "core/collision/xSweptSphere.h"
#include "core/entity/xEnt.h"
#include "core/math/xQuat.h"
#include "core/scene/xScene.h"
#include "game/zGlobals.h"
#include "platform/pad/iPad.h"

#include <cmath>

namespace {

// The scene between the look-at point and the camera: level geometry and entities, the
// player left out.
bool sceneSweep(const xVec3& from, const xVec3& to, float radius, float& dist) {
    xScene* scene = g_xSceneCur;
    if (scene == nullptr)
        return false;
    xSweptSphere sws;
    xSweptSpherePrepare(&sws, &from, &to, radius);
    xSweptSphereToScene(&sws, scene, globals.player.ent, 0x10, 0);
    xSweptSphereGetResults(&sws);
    if (!sws.hit)
        return false;
    dist = sws.best_dist;
    return true;
}

// The sweep collide uses. zCamDriveSetSweep replaces it, and a null argument puts sceneSweep back.
zCamDriveSweep sSweep = sceneSweep;

float len(const xVec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The orientation whose at axis points along d.
xQuat lookAlong(const xVec3& d) {
    // xMat3x3LookVec is given the reversed direction, so the resulting at axis comes out along d.
    const xVec3 back = {-d.x, -d.y, -d.z};
    xMat3x3 m;
    xMat3x3LookVec(&m, &back);
    xQuat q;
    xQuatFromMat(&q, &m);
    return q;
}

// Looking from `from` at `to`; `fallback` when the two are closer than 0.00001.
xQuat lookAt(const xVec3& from, const xVec3& to, const xVec3& fallback) {
    xVec3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float l = len(d);
    // The fallback is used as given, without normalizing; callers pass the frame's or the orbit's
    // at axis.
    if (l < 0.00001f)
        d = fallback;
    else
        d = {d.x / l, d.y / l, d.z / l};
    return lookAlong(d);
}

xVec3 atOf(const xQuat& q) {
    xMat3x3 m;
    xQuatToMat(&q, &m);
    return m.at;
}

xQuat getQuat(const xCam& c) {
    return {{c.orient[0], c.orient[1], c.orient[2]}, c.orient[3]};
}
void setQuat(xCam& c, const xQuat& q) {
    c.orient[0] = q.v.x;
    c.orient[1] = q.v.y;
    c.orient[2] = q.v.z;
    c.orient[3] = q.s;
}
void setCoord(xCam& c, const xVec3& p) {
    c.coord[0] = p.x;
    c.coord[1] = p.y;
    c.coord[2] = p.z;
}

} // namespace

void zCamDriveSetSweep(zCamDriveSweep sweep) {
    sSweep = sweep != nullptr ? sweep : sceneSweep;
}

void zCamDrive::create() {
    xCam::create();
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    priority = 64;
    blend_time = 1.0f;
    follow_ramp_time = 2.0f;
    responsiveness_k = 15.0f;
    responsiveness = 0.01f;
    base_height = 2.0f;
    base_distance = 7.0f;
    collide_radius = 0.5f;
    collide_k = 25.0f;
    turn_k = 15.0f;
    follow_k = 20.0f;
    lookat_height = 1.5f;
    hard_turn = true;
    hard_turn_delay = 0.1f;
    hard_turn_timer = 0.0f;
    hard_turn_exit_timer = 0.0f;
    hard_turn_threshold = 0.15f;
    hard_turn_scale = 3.0f;
    turn_spring_k = 1.5f;
    turn_k_current = turn_k;
    side_offset_max = 2.5f;
    side_offset = 0.0f;
    fov_goal = 1.65806f;
    fov_vel = 0.0f;
    fov_k = 4.0f;
    frame = nullptr;
}

void zCamDrive::start() {
    xCam::start();
    orient_vel = lookat_vel = target_vel_vel = 0.0f;
    follow_stiffness_vel = responsiveness_vel = 0.0f;
    target_vel = {0.0f, 0.0f, 0.0f};
    follow_ramp_timer = 0.0f;
    follow_stiffness = responsiveness;
    // distance still holds the value from the previous activation (0 before the first), so the
    // collision spring starts there and, the first time, springs out from the look-at point.
    collide_distance = distance; // of the previous activation
    collide_distance_vel = 0.0f;
    if (frame == nullptr)
        return;
    const xMat4x3& f = frame->transform;
    last_target_pos = f.pos;
    distance = base_distance;
    height = base_height;
    lookat = f.pos + f.up * lookat_height;
    // The start orientation looks from distance behind the frame to the look-at point; the
    // position lies distance back along that axis and is raised by height.
    const xVec3 p = f.pos - f.at * distance;
    const xQuat q = lookAt(p, lookat, f.at);
    setQuat(*this, q);
    const xVec3 at = atOf(q);
    setCoord(*this, lookat - at * distance + f.up * height);
}

void zCamDrive::update(xScene&, float dt) {
    if (dt < 0.00001f || frame == nullptr)
        return;
    const xMat4x3& f = frame->transform;

    // 1. The followed frame's velocity.
    const xVec3 m = f.pos - last_target_pos;
    const float m2 = m.x * m.x + m.y * m.y + m.z * m.z;
    last_target_pos = f.pos;
    // The goal velocity is the move since last frame over dt: 0.5 units in a 1/60 s frame gives 30
    // a second. m2, the squared move per frame, is what the hard-turn tests use.
    spring_interp(target_vel, target_vel_vel, target_vel, m * (1.0f / dt), dt, follow_k);

    // 2. Steering from the main stick, outside the dead zone.
    float s = 0.0f;
    if (const _tagxPad* pad = globals.pad[0]) {
        const int x = pad->analogRaw[0];
        const int dead = globals.player.g.AnalogMin;
        // Outside the dead zone s = -x/127, so full right (127) gives -1: the sign is reversed.
        if (!(x > -dead && x < dead))
            s = -float(x) / 127.0f;
    }

    // 3. Into and out of the hard turn.
    const bool steering = std::fabs(s) >= hard_turn_threshold;
    bool entered = false;
    if (steering) {
        hard_turn_timer += dt;
        // Entered only after the stick has been past the threshold for hard_turn_delay and while
        // the frame moves at least about 0.224 units a frame (0.224² ≈ 0.05). Each entry restarts
        // the exit timer.
        if (hard_turn_timer >= hard_turn_delay && m2 >= 0.05f) {
            hard_turn = true;
            hard_turn_exit_timer = 0.0f;
            entered = true;
        }
    }
    if (!entered) {
        // Steering while nearly still pulls responsiveness toward full follow (1); otherwise it
        // goes toward 0.2. This overwrites the value create set.
        const float goal =
            steering && m2 < 0.05f ? MIN_RESPONSIVENESS_SMALL_VEL : MIN_RESPONSIVENESS_NORMAL;
        spring_interp(responsiveness, responsiveness_vel, responsiveness, goal, dt,
                      responsiveness_k);
        if (hard_turn) {
            hard_turn_exit_timer += dt;
            // The turn ends 0.1 s after the last entry. hard_turn_timer is cleared only when the
            // stick is released, so a stick held while slow re-enters at once when speed returns.
            if (hard_turn_exit_timer > TIME_TO_COME_OUT_OF_HARD_TURN) {
                hard_turn = false;
                hard_turn_exit_timer = 0.0f;
                if (!steering)
                    hard_turn_timer = 0.0f;
            }
        }
    }

    // 4. The turn's stiffness and sideways shift.
    if (hard_turn) {
        // At full deflection with turn_k 15 and scale 3, the goal stiffness is 45. The shift goes
        // to the side given by the sign of s.
        spring_interp(turn_k_current, turn_k_vel, turn_k_current,
                      turn_k * hard_turn_scale * std::fabs(s), dt, turn_spring_k);
        spring_interp(side_offset, side_offset_vel, side_offset,
                      s >= 0.0f ? side_offset_max : -side_offset_max, dt, turn_spring_k);
    } else {
        turn_k_current = turn_k;
        spring_interp(side_offset, side_offset_vel, side_offset, 0.0f, dt, turn_spring_k);
    }

    // 5, 6. Field of view and look-at point.
    spring_interp(fov, fov_vel, fov, fov_goal, dt, fov_k);
    spring_interp(lookat, lookat_vel, lookat, f.pos + f.up * lookat_height + f.right * side_offset,
                  dt, follow_k);

    // 7. The automatic follow swings the orbit behind the frame.
    distance = base_distance;
    height = base_height;
    const xQuat goal = lookAt(f.pos - f.at * distance, lookat, f.at);
    const float v = len(target_vel);
    const float r = responsiveness;
    // Follow strength grows with speed: r = 0.01 at speed 10 gives sg = 0.01 + 0.99 * 0.5 = 0.505,
    // squared ≈ 0.255. Above speed 20, sg passes 1.
    const float sg = r + (1.0f - r) * v / 20.0f;
    spring_interp(follow_stiffness, follow_stiffness_vel, follow_stiffness, sg * sg, dt,
                  responsiveness_k);
    const xQuat before = getQuat(*this);
    xQuat q = before;
    float vel = orient_vel;
    // Below 0.05 the orbit gets no pull this frame, and q stays as before.
    if (follow_stiffness > 0.05f)
        spring_interp(q, vel, before, goal, dt, turn_k_current * follow_stiffness);
    follow_ramp_timer += dt;
    // The fade is squared: 1 s into a 2 s ramp gives w = 0.25, so only a quarter of the spring's
    // step and of its velocity change is taken.
    const float ramp = std::fmin(follow_ramp_timer / follow_ramp_time, 1.0f);
    const float w = ramp * ramp;
    xQuat orbit;
    xQuatSlerp(&orbit, &before, &q, w);
    orient_vel = orient_vel + w * (vel - orient_vel);

    // 8. The shown pose: raised above the orbit point, looking at the look-at point.
    const xVec3 c = lookat - atOf(orbit) * distance;
    const xVec3 raised = c + f.up * height;
    setCoord(*this, raised);
    setQuat(*this, lookAt(raised, lookat, atOf(orbit)));

    // 9, 10.
    collide(dt);
    refresh_mat();
    setCoord(*this, c);
    setQuat(*this, orbit);
}

void zCamDrive::collide(float dt) {
    const xVec3 cam = {coord[0], coord[1], coord[2]};
    // The goal is the full distance when the sweep hits nothing. Springing with collide_k eases
    // the camera in behind obstacles and back out after them.
    float goal = distance;
    float hit = 0.0f;
    if (sSweep(lookat, cam, collide_radius, hit))
        goal = hit;
    spring_interp(collide_distance, collide_distance_vel, collide_distance, goal, dt, collide_k);
    const xVec3 at = atOf(getQuat(*this));
    // The camera sits collide_distance back from the look-at point along the shown line of sight,
    // so its view direction is kept while it moves in.
    const xVec3 p = lookat - at * collide_distance;
    setCoord(*this, p);
    setQuat(*this, lookAt(p, lookat, at));
}
