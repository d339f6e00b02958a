/*
 * Drives a camera with a damped spring. Each update recomputes the look-at point above the target.
 * Once that point has moved away from the anchor, the position is pushed along the line from the
 * look-at point toward the rest distance. The orientation is then rebuilt to face the anchor.
 * start fixes the anchor and puts the position on it. update does nothing until target is set.
 */
#include "game/camera/zSlideCam.h"

#include "core/math/xMath.h"
#include "core/math/xQuat.h"

namespace {

float lengthOf(const xVec3& v) {
    return xsqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

xVec3 lookatOf(const xMat4x3& t, float h) {
    return t.pos + t.up * h;
}

} // namespace

void zSlideCam::create() {
    xCam::create();
    coord_type = XCAM_COORD_CARTESIAN;
    orient_type = XCAM_ORIENT_QUAT;
    priority = 128;
    blend_time = 1.0f;
    target = nullptr;
    rest_distance = 2.5f;
    stiffness = 3.5f;
    damping = 3.2f;
    lookat_height = 2.0f;
    lookat = anchor = position = {0.0f, 0.0f, 0.0f};
    lookat_set = false;
}

void zSlideCam::start() {
    xCam::start();
    // A camera never updated takes the look-at point its target gives now.
    if (!lookat_set && target != nullptr) {
        lookat = lookatOf(*target, lookat_height);
        lookat_set = true;
    }
    // The position starts on the anchor, so the spring has no line to work along until the look-at
    // point moves.
    anchor = lookat;
    position = lookat;
}

void zSlideCam::update(xScene&, float dt) {
    if (target == nullptr)
        return;
    lookat = lookatOf(*target, lookat_height);
    lookat_set = true;

    // The spring runs only after the look-at point has left the anchor by more than 0.001.
    if (lengthOf(lookat - anchor) > 0.001f) {
        const xVec3 v = position - lookat;
        const float l = lengthOf(v);
        // On the look-at point itself there is no line to move along.
        if (l > 0.0f) {
            const xVec3 n = v * (1.0f / l);
            const xVec3 w = (anchor - lookat) * dt;
            const float vw = v.x * w.x + v.y * w.y + v.z * w.z;
            // With l = 1, the default rest of 2.5 and stiffness of 3.5, vw = 0 and dt = 0.1, the
            // camera moves 0.525 outward along n.
            position += n * (dt * (stiffness * (rest_distance - l) + damping * vw / l));
        }
    }

    coord[0] = position.x;
    coord[1] = position.y;
    coord[2] = position.z;
    // The camera faces the anchor, not the current look-at point.
    xVec3 at = anchor - position;
    const float al = lengthOf(at);
    // Standing on the anchor the view keeps its orientation.
    if (al <= 0.0f)
        return;
    at = at * (1.0f / al);
    xMat4x3 m = {};
    xVec3 up = {0.0f, 1.0f, 0.0f};
    xVec3 right;
    // Right is world up crossed with at, and up is then rebuilt orthogonal to both, so the matrix
    // stays orthonormal.
    xVec3Cross(&right, &up, &at);
    xVec3Normalize(&right, &right);
    xVec3Cross(&up, &at, &right);
    xVec3Normalize(&up, &up);
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = position;
    xQuat q;
    xQuatFromMat(&q, &m);
    orient[0] = q.v.x;
    orient[1] = q.v.y;
    orient[2] = q.v.z;
    orient[3] = q.s;
    mat = m;
}
