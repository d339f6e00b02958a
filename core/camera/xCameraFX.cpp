#include "core/camera/xCameraFX.h"

#include <cstring>

namespace {
cameraFX sCameraFX[CAMERAFX_POOL];

// The displacement of the view by one running shake.
void shakeDisplace(cameraFX&, float) {} // hook: until the camera shake effects are built
} // namespace

cameraFX* xCameraFXShakeForever(float magnitude, float cycleLen, float roll, float radius,
                                const xVec3*, const xVec3*, bool vertical) {
    for (cameraFX& fx : sCameraFX) {
        if (fx.flags != 0)
            continue;
        fx = cameraFX{};
        fx.kind = 2;
        fx.flags = 0x1;
        fx.duration = CAMERAFX_FOREVER;
        fx.magnitude = magnitude;
        fx.cycleLen = cycleLen;
        fx.roll = roll;
        fx.radius = radius;
        fx.vertical = vertical;
        return &fx;
    }
    return nullptr;
}

void xCameraFXShakeEnd(cameraFX* fx, float seconds) {
    if (!fx)
        return;
    fx->duration = seconds;
    fx->elapsed = 0.0f;
}

// Nothing updates the effects yet, so ending them frees their records at once.
void xCameraFXKill() {
    std::memset(sCameraFX, 0, sizeof(sCameraFX));
}

void xCameraFXBegin(const xMat4x3&) {}

// Ages the running effects; one whose time is up goes back to the pool.
void xCameraFXUpdate(xMat4x3&, RwCamera*, float dt) {
    for (cameraFX& fx : sCameraFX) {
        if (!(fx.flags & 0x1))
            continue;
        fx.elapsed += dt;
        if (fx.duration > 0.0f && fx.elapsed > fx.duration)
            fx = cameraFX{};
        else
            shakeDisplace(fx, dt);
    }
}
void xCameraFXEnd(xMat4x3&, RwCamera*) {}

void xCameraFXShake(float, float, float, float, float, const xVec3*, const xVec3*, bool) {
} // hook: until the camera effects
