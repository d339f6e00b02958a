// Camera effects: shakes that disturb the view for one frame at a time without touching the
// camera's own state. Before drawing the game remembers the camera matrix, lets every running
// effect displace it, draws, and puts the remembered matrix back afterwards.
//
// A shake moves the view back and forth along the camera's right (or up) axis and rolls it a
// little; its strength fades over its duration and, with an epicentre, with the distance
// from it. The table's zoom kind is not here: nothing in the game starts one.
#pragma once

#include "core/math/xMath3.h"
#include <cstdint>

// `cameraFX::fx_flags`
enum : uint32_t {
    CAMERAFX_RUNNING = 0x1,
    CAMERAFX_KILL = 0x2, // ended, unapplied, at the next update
};

// One camera effect. Rumble writes a running shake's magnitude and roll and its decay step.
struct cameraFX {
    int32_t kind;      // 2: shake
    uint32_t fx_flags; // CAMERAFX_RUNNING, CAMERAFX_KILL
    float elapsed;     // seconds since the start, or since it was ended
    float duration;    // seconds until it ends; CAMERAFX_FOREVER for an endless shake
    float magnitude;   // peak displacement
    float dir_x;       // factors along the camera's right and up axes; both change sign
    float dir_y;       // every cycle
    float cycle_time;  // seconds into the current cycle
    float cycle_len;   // seconds per cycle
    float inv_duration;
    float roll;             // roll amount
    float radius;           // reach around the epicentre; 0: no fall-off
    const xVec3* epicentre; // given at the start; null: no fall-off
    xVec3 epicentre_pos;    // its position then
    const xVec3* listener;  // whose distance counts; null: the unshaken camera position
    float decayStep;        // per-frame lowering of magnitude and roll, written by rumble
};

constexpr int CAMERAFX_POOL = 10;
constexpr int32_t CAMERAFX_KIND_SHAKE = 2;
constexpr float CAMERAFX_FOREVER = 3.40282347e+38f;

// Clears the pool (screen-effect start-up).
void xCameraFXInit();

// A shake from the first free record, or null when all ten run or when it could not move
// the view sensibly: a duration that is not above 0 (or too small to invert), a magnitude or
// roll that is not a finite number. Vertical shakes move along the camera's up axis, others along
// its right.
cameraFX* xCameraFXShake(float duration, float magnitude, float cycleLen, float roll, float radius,
                         const xVec3* epicentre, const xVec3* listener, bool vertical);
// The same, endless: full strength until xCameraFXShakeEnd or xCameraFXKill.
cameraFX* xCameraFXShakeForever(float magnitude, float cycleLen, float roll, float radius,
                                const xVec3* epicentre, const xVec3* listener, bool vertical);
// The shake fades out over the next `seconds`; with no time (0 or less) it is over at the
// next update, unapplied.
void xCameraFXShakeEnd(cameraFX* fx, float seconds);
// Marks every running effect: the next update frees it without applying it.
void xCameraFXKill();

// The game tells the effects whether it is paused; while it is, the update does nothing.
void xCameraFXSetPausedQuery(bool (*paused)());

struct RwCamera;

// Remembers the camera matrix of the frame.
void xCameraFXBegin(const xMat4x3& camera);
// Ages every running effect by dt, frees the timed-out and marked ones and lets the others
// displace `camera`; then places `rwCamera` (when given) from it.
void xCameraFXUpdate(xMat4x3& camera, RwCamera* rwCamera, float dt);
// Puts the remembered matrix back and places `rwCamera` (when given) from it.
void xCameraFXEnd(xMat4x3& camera, RwCamera* rwCamera);
// Whether an effect ran during the last update.
bool xCameraFXAnyActive();
