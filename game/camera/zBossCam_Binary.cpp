/*
 * Drives a camera that sits behind the first target at a heading chosen to keep a circle of radius
 * target_b_radius around the second target in view. The right stick adds a yaw offset, and its
 * tilt blends between the rest, low and high distance profiles. start and move_to_rest seed
 * position and orientation and mirror them into coord, orient and the matrix. update reads the
 * current matrix position, picks a goal heading and caps how fast it turns. It then eases position
 * and orientation toward the goal and finally calls override_cb if one is set.
 */
#include "game/camera/zBossCam_Binary.h"

#include "core/camera/xCamera.h"
#include "core/math/xMath.h"
#include "game/zGlobals.h"
#include "platform/camera/iCamera.h"
#include "platform/pad/iPad.h"

#include <algorithm>
#include <cmath>

namespace {

// Yaw from atan2(dx, dz): zero faces +z, and q lying +x of p gives pi/2 before clamping.
float heading(const xVec3& p, const xVec3& q) {
    return xAngleClampFast(std::atan2(q.x - p.x, q.z - p.z));
}

// An angle difference into [-pi, pi).
float wrapPi(float x) {
    // Shifting by pi and taking the fractional turn wraps the value. For 3pi/2, a = 5pi/2 and f =
    // 1.25, so a becomes pi/2 and the result is -pi/2.
    float a = x + xPI;
    const float f = a / x2PI;
    if (f < 0.0f)
        a = x2PI * (1.0f + f - std::ceil(f));
    else if (f >= 1.0f)
        a = x2PI * (f - std::floor(f));
    return a - xPI;
}

// The field of view the screen shows, in radians.
float screenFov() {
    const xCamScreen* screen = gCameraScreen;
    // Falls back to 75 degrees without a screen, and converts iCameraGetFOV from degrees, while
    // screen->fov is returned unconverted.
    if (screen == nullptr)
        return 75.0f * xPI / 180.0f;
    if (screen->camera != nullptr)
        return iCameraGetFOV(screen->camera) * xPI / 180.0f;
    return screen->fov;
}

// Looking along the vector from `from` to `to`.
xQuat lookQuat(const xVec3& from, const xVec3& to) {
    const xVec3 back = from - to;
    xMat3x3 m;
    xMat3x3LookVec(&m, &back);
    xQuat q;
    xQuatFromMat(&q, &m);
    return q;
}

} // namespace

void zBossCam_Binary::create() {
    xCam::create();
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    priority = 128;
    blend_time = 1.0f;
    target_a = target_b = nullptr;
}

void zBossCam_Binary::start() {
    // Stick state is cleared so a restarted camera carries no leftover yaw or tilt.
    yaw_offset = tilt = 0.0f;
    xCam::start();
    coord[0] = position.x;
    coord[1] = position.y;
    coord[2] = position.z;
    orient[0] = orientation.v.x;
    orient[1] = orientation.v.y;
    orient[2] = orientation.v.z;
    orient[3] = orientation.s;
    refresh_mat();
}

void zBossCam_Binary::move_to_rest() {
    if (target_a == nullptr || target_b == nullptr)
        return;
    const xVec3& A = *target_a;
    const xVec3& B = *target_b;
    xVec3 d = {B.x - A.x, 0.0f, B.z - A.z};
    xVec3Normalize(&d, &d);
    // Places the camera rest_distance behind A on the side away from B, looking at a point
    // rest_lookat_height above A.
    position = {A.x - d.x * rest_distance, A.y + rest_height, A.z - d.z * rest_distance};
    orientation = lookQuat(position, {A.x, A.y + rest_lookat_height, A.z});
    coord[0] = position.x;
    coord[1] = position.y;
    coord[2] = position.z;
    orient[0] = orientation.v.x;
    orient[1] = orientation.v.y;
    orient[2] = orientation.v.z;
    orient[3] = orientation.s;
    refresh_mat();
}

void zBossCam_Binary::update(xScene&, float dt) {
    if (target_a == nullptr || target_b == nullptr)
        return;
    const xVec3& A = *target_a;
    const xVec3& B = *target_b;
    const float r = target_b_radius;
    const xVec3 c = mat.pos;

    // 1. The horizontal direction from the second target to the camera.
    xVec3 u = {c.x - B.x, 0.0f, c.z - B.z};
    float L = std::sqrt(u.x * u.x + u.z * u.z);
    // When the camera is almost over B, it uses the direction from A, or +x if that is degenerate
    // too, and floors L at 0.01.
    if (L < 0.01f) {
        u = {c.x - A.x, 0.0f, c.z - A.z};
        const float la = std::sqrt(u.x * u.x + u.z * u.z);
        u = la < 0.00001f ? xVec3{1.0f, 0.0f, 0.0f} : xVec3{u.x / la, 0.0f, u.z / la};
        L = 0.01f;
    } else {
        u = {u.x / L, 0.0f, u.z / L};
    }

    // 2, 3. The heading that keeps the second target's circle in view.
    const float hA = heading(c, A);
    float g;
    // Inside B's circle no tangent exists, so the goal faces from A toward B.
    if (L <= r) {
        g = heading(A, B);
    } else {
        // Tangent points of B's circle seen from the camera. With L=5 and r=3, t=4, the chord lies
        // k2=1.8 from B, and its half-width is k1=2.4.
        const float t = std::sqrt(L * L - r * r);
        const float k1 = t * r / L;
        const float k2 = r * r / L;
        const xVec3 side = {u.z, 0.0f, -u.x};
        const xVec3 P1 = B + u * k2 + side * k1;
        const xVec3 P2 = B + u * k2 - side * k1;
        const float d1 = wrapPi(heading(c, P1) - hA);
        const float d2 = wrapPi(heading(c, P2) - hA);
        const float v = std::clamp(0.5f * screenFov() + view_margin, 0.0f, xPI);
        // If the circle is wider than the view, or the edges are inverted, the goal faces A to B.
        // Otherwise it turns just enough to bring the outlying edge to the view limit v.
        if (0.5f * std::fabs(d2 - d1) > v || d1 >= d2)
            g = heading(A, B);
        else if (d1 < -v)
            g = hA + d1 + v;
        else if (d2 > v)
            g = hA + d2 - v;
        else
            g = hA;
    }

    // 4. The stick swings the heading.
    const float e = 1.0f - std::exp(-stick_rate * dt);
    float sx = 0.0f, sy = 0.0f;
    // Without pad 0 the stick reads zero, so the offset and tilt decay back to rest.
    if (const _tagxPad* pad = globals.pad[0]) {
        sx = pad->analog[1].x;
        sy = pad->analog[1].y;
    }
    yaw_offset += e * (dt * stick_yaw_scale * sx - yaw_offset);
    float h = g + yaw_offset;

    // 5. No faster than max_yaw_speed.
    const float delta = wrapPi(h - hA);
    const float limit = max_yaw_speed * dt;
    if (std::fabs(delta) > limit)
        h = hA + (delta < 0.0f ? -limit : limit);

    // 6, 7. Tilt and the profile it picks.
    tilt += e * (sy - tilt);
    float dist, height, lookH;
    // Negative tilt blends rest toward low, positive tilt toward high.
    if (tilt <= 0.0f) {
        const float s = -tilt;
        dist = rest_distance + s * (low_distance - rest_distance);
        height = rest_height + s * (low_height - rest_height);
        lookH = rest_lookat_height + s * (low_lookat_height - rest_lookat_height);
    } else {
        const float s = tilt;
        dist = rest_distance + s * (high_distance - rest_distance);
        height = rest_height + s * (high_height - rest_height);
        lookH = rest_lookat_height + s * (high_lookat_height - rest_lookat_height);
    }

    // 8, 9. The goal position and the smoothed move toward it.
    const xVec3 P = {A.x - dist * std::sin(h), A.y + height, A.z - dist * std::cos(h)};
    position = c + (P - c) * (1.0f - std::exp(-pos_rate * dt));

    // 10. The smoothed turn toward the goal's view.
    const xVec3 look = {A.x, A.y + lookH, A.z};
    const xVec3 lv = look - P;
    // Skips turning when the goal's look vector is near zero length.
    if (lv.x * lv.x + lv.y * lv.y + lv.z * lv.z >= 0.001f) {
        const xQuat goal = lookQuat(P, look);
        const xQuat cur = orientation;
        xQuatSlerp(&orientation, &cur, &goal, 1.0f - std::exp(-orient_rate * dt));
    }

    // 11.
    orient[0] = orientation.v.x;
    orient[1] = orientation.v.y;
    orient[2] = orientation.v.z;
    orient[3] = orientation.s;
    xQuatToMat(&orientation, &mat);
    coord[0] = position.x;
    coord[1] = position.y;
    coord[2] = position.z;
    mat.pos = position;

    // 12.
    if (override_cb != nullptr)
        override_cb(this, dt, override_context);
}
