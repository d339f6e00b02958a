/*
 * Carries an enemy on a moving object. VroomVroom keeps or drops the carrier by a grace timer, and
 * WheelTurnsYou_C moves the enemy's matrix by the carrier's change since mat_last, which it then
 * refreshes.
 */
#include "game/enemy/zNMEDriver.h"

#include "core/entity/xEnt.h"
#include "core/model/xModel.h"

namespace {

constexpr float kGrace = 0.4f;

} // namespace

void zNMEDriver::VroomVroom(float dt, xMat4x3* mat) {
    if (driver == nullptr)
        return;
    if ((flags & NME_DRIVE_TOUCHING) == 0) {
        tmr_grace -= dt;
        if (tmr_grace < -1.0f)
            tmr_grace = -1.0f;
    } else {
        tmr_grace = kGrace;
    }
    // Touching reloads 0.4 s, so the carrier is dropped only after 0.4 s without touching.
    if (tmr_grace < 0.0f) {
        driver = nullptr;
        tmr_grace = -1.0f;
        return;
    }
    WheelTurnsYou_C(mat);
}

void zNMEDriver::WheelTurnsYou_C(xMat4x3* mat) {
    if (driver == nullptr || driver->model == nullptr || driver->model->Mat == nullptr ||
        mat == nullptr)
        return;
    const xMat4x3& now = *driver->model->Mat;
    xVec3 angLast, angNow;
    xMat3x3GetEuler(&mat_last, &angLast);
    xMat3x3GetEuler(&now, &angNow);
    xMat3x3 turn;
    // Only the change in the first Euler angle turns the enemy.
    xMat3x3Euler(&turn, angNow.x - angLast.x, 0.0f, 0.0f);

    const xVec3 offset = mat->pos - now.pos;
    // Points are row vectors: the offset turned is offset * turn.
    const xVec3 swung = turn.right * offset.x + turn.up * offset.y + turn.at * offset.z;
    mat->pos += (swung - offset) + (now.pos - mat_last.pos);
    if (flags & NME_DRIVE_TURN) {
        xMat3x3 rot;
        xMat3x3Mul(&rot, mat, &turn);
        mat->right = rot.right;
        mat->up = rot.up;
        mat->at = rot.at;
    }
    // Remembered so each frame applies only that frame's change.
    mat_last = now;
}
