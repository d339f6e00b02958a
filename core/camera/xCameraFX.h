// Camera effects: shakes that disturb the view for one frame at a time. Only what other
// modules start and end is in place yet: a pool of effect records, endless shakes, their
// ending and their return to the pool once ended.
#pragma once

#include "core/math/xMath3.h"
#include <cstdint>

// One camera effect. Rumble writes a running shake's two magnitudes and its decay step.
struct cameraFX {
    int32_t kind;    // 2: shake
    uint32_t flags;  // 0x1 running
    float elapsed;   // seconds since the start, or since it was ended
    float duration;  // seconds until it ends; CAMERAFX_FOREVER for an endless shake
    float magnitude; // peak displacement
    float cycleLen;  // seconds per cycle
    float roll;      // roll amount
    float radius;    // reach around the epicentre; 0: no fall-off
    float decayStep; // per-frame lowering of the magnitudes, written by rumble
    bool vertical;
};

constexpr int CAMERAFX_POOL = 10;
constexpr float CAMERAFX_FOREVER = 3.40282347e+38f;

// An endless shake from the first free record; null when every record runs.
cameraFX* xCameraFXShakeForever(float magnitude, float cycleLen, float roll, float radius,
                                const xVec3* epicentre, const xVec3* listener, bool vertical);
// Does nothing yet. Once built: starts a camera shake from the four numbers data gives, a
// fifth number, optional positions and a flag.
void xCameraFXShake(float a, float b, float c, float d, float e, const xVec3* p1, const xVec3* p2,
                    bool flag);
// The shake fades out over the next `seconds`.
void xCameraFXShakeEnd(cameraFX* fx, float seconds);
// Ends every camera effect.
void xCameraFXKill();

struct RwCamera;

void xCameraFXBegin(const xMat4x3& camera);
// Ages every running effect by dt; one whose duration has passed returns to the pool.
// Running shakes do not yet move the view.
void xCameraFXUpdate(xMat4x3& camera, RwCamera* rwCamera, float dt);
void xCameraFXEnd(xMat4x3& camera, RwCamera* rwCamera);
