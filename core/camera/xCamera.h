// The engine camera.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xQuat.h"

// Camera collision settings from the main INI file; stored for the camera's use.
extern float xcam_collis_radius;
extern float xcam_collis_stiffness;

struct RwCamera;

// The game camera's screen: its field of view in degrees.
struct xCamScreen {
    float fov;
    void set_fov(float f) { fov = f; }
};

struct xCamera {
    // Null while no scene camera exists.
    RwCamera* rwCamera;
    xMat4x3 mat;
    xVec3 vel;
    xCamScreen screen;
};

// Camera behaviours. Today only the spring helpers that behaviours and entity movers share.
struct xCam {
    // One step of a critically damped spring with constant k over dt, solved exactly: the
    // distance x0 between `cur` and `goal` becomes (x0 + (v + k x0) dt) e^(-k dt) and the
    // spring velocity v becomes (v + k x0) e^(-k dt) - k x(dt). `out` may be `cur`.
    //
    // Scalar: x0 is cur - goal, signed; the velocity is kept as it comes.
    static void spring_interp(float& out, float& vel, float cur, float goal, float dt, float k);
    // Vector: x0 is the length of cur - goal and out lies on that line. Closer than 0.0001
    // snaps to the goal with no velocity; the velocity never turns positive, and a spring
    // that would pass the goal stops on it.
    static void spring_interp(xVec3& out, float& vel, const xVec3& cur, const xVec3& goal, float dt,
                              float k);
    // Orientation: x0 is the angle between the two (acos of the absolute dot product),
    // with the vector variant's snap, clamp and stop rules.
    static void spring_interp(xQuat& out, float& vel, const xQuat& cur, const xQuat& goal, float dt,
                              float k);

    // Does nothing yet (false). Once built: true while the camera is a member of a camera
    // group.
    bool active() const { return false; } // hook: until the camera group
};
