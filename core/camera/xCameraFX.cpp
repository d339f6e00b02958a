#include "core/camera/xCameraFX.h"

#include "core/math/xRand.h"
#include "platform/camera/iCamera.h"

#include <cmath>

namespace {

cameraFX sCameraFX[CAMERAFX_POOL];
xMat4x3 sCameraFXMatOld = {};
bool anycameraFXActive = false;
bool (*sPaused)() = nullptr;

constexpr float PI = 3.14159265358979f;

// -0.05 .. 0.05, so no two cycles of a shake peak alike.
float jitter() {
    return (float(xrand_GenRandInt32()) * (1.0f / 4294967296.0f) - 0.5f) * 0.1f;
}

void xCameraFXShakeUpdate(cameraFX& fx, float dt, const xMat4x3& remembered, xMat4x3& m) {
    fx.cycle_time += dt;
    if (fx.cycle_len > 0.0f && fx.cycle_time / fx.cycle_len > 16.0f) {
        // A cycle far shorter than the frame (level data may ask for one): the side after
        // that many cycles, found without counting them out one by one.
        const float cycles = std::floor(fx.cycle_time / fx.cycle_len);
        if (std::fmod(cycles, 2.0f) != 0.0f) {
            fx.dir_x = -fx.dir_x;
            fx.dir_y = -fx.dir_y;
        }
        fx.cycle_time = std::fmod(fx.cycle_time, fx.cycle_len);
    }
    while (fx.cycle_time > fx.cycle_len && fx.cycle_len > 0.0f) {
        fx.dir_x = -fx.dir_x;
        fx.dir_y = -fx.dir_y;
        fx.cycle_time -= fx.cycle_len;
    }
    float f = fx.duration == CAMERAFX_FOREVER ? 1.0f : fx.inv_duration * (fx.duration - fx.elapsed);
    if (fx.radius > 0.0f && fx.epicentre != nullptr) {
        const xVec3& p = fx.listener != nullptr ? *fx.listener : remembered.pos;
        const float dx = p.x - fx.epicentre_pos.x, dy = p.y - fx.epicentre_pos.y,
                    dz = p.z - fx.epicentre_pos.z;
        const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (r > fx.radius) {
            f = 0.0f;
        } else {
            const float k = 1.0f - r / fx.radius;
            f *= k * k;
        }
    }
    // The strength stays within 0..1 whatever the positions: a listener or an epicentre that
    // is not a number leaves the view alone.
    if (!(f > 0.0f))
        f = 0.0f;
    else if (f > 1.0f)
        f = 1.0f;
    // A zero-length cycle has no phase: it holds still.
    const float u = fx.cycle_len > 0.0f ? fx.cycle_time / fx.cycle_len : 0.0f;
    const float s = std::sin(PI * u);
    const float j1 = jitter();
    const float j2 = jitter();
    xMat4x3MoveLocalRight(&m, u * f * fx.dir_x * (fx.magnitude + j1) * s);
    xMat4x3MoveLocalUp(&m, u * f * fx.dir_y * (fx.magnitude + j2) * s);
    xVec3 euler;
    xMat3x3GetEuler(&m, &euler);
    euler.z += fx.roll * f * 0.1f * (2.0f / PI) * u;
    xMat3x3Euler(&m, &euler);
}

cameraFX* startShake(float duration, float magnitude, float cycleLen, float roll, float radius,
                     const xVec3* epicentre, const xVec3* listener, bool vertical) {
    // The dispatcher's shake takes its numbers from level data: a shake with no time to run,
    // or one that would move the view by something not a number, is over before it starts.
    if (!(duration > 0.0f) || !std::isfinite(1.0f / duration) || !std::isfinite(magnitude) ||
        !std::isfinite(roll))
        return nullptr;
    for (cameraFX& fx : sCameraFX) {
        if (fx.fx_flags != 0)
            continue;
        fx = cameraFX{};
        fx.kind = CAMERAFX_KIND_SHAKE;
        fx.fx_flags = CAMERAFX_RUNNING;
        fx.duration = duration;
        fx.inv_duration = 1.0f / duration;
        fx.magnitude = magnitude;
        fx.cycle_len = cycleLen;
        fx.roll = roll;
        fx.radius = radius;
        fx.dir_x = vertical ? 0.0f : 1.0f;
        fx.dir_y = vertical ? 1.0f : 0.0f;
        fx.epicentre = epicentre;
        if (epicentre != nullptr)
            fx.epicentre_pos = *epicentre;
        fx.listener = listener;
        return &fx;
    }
    return nullptr;
}

} // namespace

void xCameraFXInit() {
    for (cameraFX& fx : sCameraFX)
        fx = cameraFX{};
    anycameraFXActive = false;
}

cameraFX* xCameraFXShake(float duration, float magnitude, float cycleLen, float roll, float radius,
                         const xVec3* epicentre, const xVec3* listener, bool vertical) {
    return startShake(duration, magnitude, cycleLen, roll, radius, epicentre, listener, vertical);
}

cameraFX* xCameraFXShakeForever(float magnitude, float cycleLen, float roll, float radius,
                                const xVec3* epicentre, const xVec3* listener, bool vertical) {
    return startShake(CAMERAFX_FOREVER, magnitude, cycleLen, roll, radius, epicentre, listener,
                      vertical);
}

void xCameraFXShakeEnd(cameraFX* fx, float seconds) {
    if (fx == nullptr)
        return;
    if (!(seconds > 0.0f) || !std::isfinite(1.0f / seconds)) {
        fx->fx_flags |= CAMERAFX_KILL; // no time left to fade: over at the next update
        return;
    }
    fx->duration = seconds;
    fx->elapsed = 0.0f;
    fx->inv_duration = 1.0f / seconds;
}

void xCameraFXKill() {
    for (cameraFX& fx : sCameraFX)
        if (fx.fx_flags & CAMERAFX_RUNNING)
            fx.fx_flags |= CAMERAFX_KILL;
}

void xCameraFXSetPausedQuery(bool (*paused)()) {
    sPaused = paused;
}

void xCameraFXBegin(const xMat4x3& camera) {
    sCameraFXMatOld = camera;
}

void xCameraFXUpdate(xMat4x3& camera, RwCamera* rwCamera, float dt) {
    if (sPaused != nullptr && sPaused())
        return;
    anycameraFXActive = false;
    for (cameraFX& fx : sCameraFX) {
        if (!(fx.fx_flags & CAMERAFX_RUNNING))
            continue;
        anycameraFXActive = true;
        fx.elapsed += dt;
        if ((fx.duration > 0.0f && fx.elapsed > fx.duration) || (fx.fx_flags & CAMERAFX_KILL)) {
            // No kind has anything to do at its end.
            fx = cameraFX{};
            continue;
        }
        if (fx.kind == CAMERAFX_KIND_SHAKE)
            xCameraFXShakeUpdate(fx, dt, sCameraFXMatOld, camera);
    }
    if (rwCamera != nullptr)
        iCameraUpdatePos(rwCamera, &camera);
}

void xCameraFXEnd(xMat4x3& camera, RwCamera* rwCamera) {
    camera = sCameraFXMatOld;
    if (rwCamera != nullptr)
        iCameraUpdatePos(rwCamera, &camera);
}

bool xCameraFXAnyActive() {
    return anycameraFXActive;
}
