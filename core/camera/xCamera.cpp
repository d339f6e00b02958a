#include "core/camera/xCamera.h"

#include "core/math/xMath.h"

#include <cmath>

float xcam_collis_radius = 0.4f;
float xcam_collis_stiffness = 0.3f;

namespace {

// The new distance and velocity of the spring.
float springStep(float& vel, float x0, float dt, float k) {
    const float e = std::exp(-k * dt);
    const float c = vel + k * x0;
    const float x = (x0 + c * dt) * e;
    vel = c * e - k * x;
    return x;
}

} // namespace

void xCam::spring_interp(float& out, float& vel, float cur, float goal, float dt, float k) {
    out = goal + springStep(vel, cur - goal, dt, k);
}

void xCam::spring_interp(xVec3& out, float& vel, const xVec3& cur, const xVec3& goal, float dt,
                         float k) {
    const xVec3 d = cur - goal;
    const float x0 = xsqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (x0 < 0.0001f) {
        out = goal;
        vel = 0.0f;
        return;
    }
    const float x = springStep(vel, x0, dt, k);
    if (vel > 0.0f)
        vel = 0.0f;
    if (x <= 0.0f)
        out = goal;
    else
        out = goal + d * (x / x0);
}

void xCam::spring_interp(xQuat& out, float& vel, const xQuat& cur, const xQuat& goal, float dt,
                         float k) {
    float dot = cur.v.x * goal.v.x + cur.v.y * goal.v.y + cur.v.z * goal.v.z + cur.s * goal.s;
    dot = std::fabs(dot);
    if (dot > 1.0f)
        dot = 1.0f;
    const float x0 = std::acos(dot);
    if (x0 < 0.0001f) {
        out = goal;
        vel = 0.0f;
        return;
    }
    const float x = springStep(vel, x0, dt, k);
    if (vel > 0.0f)
        vel = 0.0f;
    if (x <= 0.0f) {
        out = goal;
        return;
    }
    const xQuat from = cur;
    xQuatSlerp(&out, &goal, &from, x / x0);
}
