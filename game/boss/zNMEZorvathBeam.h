// The final boss's collision objects (bucket, defence, body, view), the point-of-view beam's
// ray test, drawing and reflection, the tail swipe, the knock-back, the pokes and the minions.
#pragma once

#include "core/math/xColor.h"
#include "core/math/xMath3.h"

#include <cstdint>

struct xBase;
struct xEnt;
class xFXRibbon;
struct RwTexture;
struct ZorvathLoopingSound;
class zNMECommon;

// Data of the collision objects, the beam's drawing and the tail swipe.
struct ZorvathBeamData {
    xEnt* bucket_collider = nullptr;
    xEnt* defend_collider = nullptr;
    xEnt* body_collider = nullptr;
    xEnt* pov_collider = nullptr;
    uint8_t bucket_placed = 0;
    int32_t bucket_bone = 0;
    xMat4x3 bucket_offset = {};
    int32_t defend_tracking = 0;
    xVec3 defend_prev_vec = {};
    xVec3 bucket_point = {};
    uint8_t bucket_point_valid = 0;
    RwTexture* beam_texture = nullptr;
    xFXRibbon* tail_ribbons[2] = {};
    float tail_bubble_accum = 0.0f;
};

namespace Zorvath {
// Pushes the player away from the boss. Today: nothing.
void PlayerKnockBack(float speed, float lift);
// The time a shot from `from` at `speed` meets a target at `target` moving at `velocity`.
// Today: 0.
float ComputeTargetFixedVel(const xVec3& from, float speed, const xVec3& target,
                            const xVec3& velocity);
// Today: false.
bool MinionAlive(zNMECommon* minion);
// Today: nothing.
void MinionKill(zNMECommon* minion);
void MinionSpawn(zNMECommon* minion);
// The bucket's event callback. Today: nothing.
void BucketCollideEventFunc(xBase* from, xBase* to, uint32_t event, const float* params,
                            xBase* widget, uint32_t widgetId);
// Bound-update callbacks of the body and view objects. Today: nothing.
void BodyCollideBoundUpdateCB(xEnt* ent, xVec3* pos);
void PovCollideBoundUpdateCB(xEnt* ent, xVec3* pos);
// The stun loops' callbacks. Today: false (the sound ends).
bool SndBucketStun(ZorvathLoopingSound* slot);
bool SndBeamStun(ZorvathLoopingSound* slot);
} // namespace Zorvath
