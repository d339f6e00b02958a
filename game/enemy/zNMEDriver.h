// Riding: an enemy standing on a moving, turning object is carried and turned with it. The
// enemy's collision code names the carrier and its matrix when the enemy lands on it.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;

enum : uint8_t {
    NME_DRIVE_TOUCHING = 0x80, // the enemy touches the carrier this frame
    NME_DRIVE_TURN = 0x40,     // turn the enemy with the carrier
};

struct zNMEDriver {
    xEnt* driver = nullptr;  // the carrier; null when none
    float tmr_grace = -1.0f; // seconds left before the carrier is dropped
    xMat4x3 mat_last = {};   // the carrier model's matrix as of the last update
    uint8_t flags = 0;       // NME_DRIVE_*

    // One frame for an enemy whose matrix is mat: touching the carrier keeps it 0.4 s
    // more; once that has run out the carrier is dropped. With a carrier, it carries mat.
    void VroomVroom(float dt, xMat4x3* mat);
    // Moves mat with the carrier and swings it round the carrier's position by the
    // carrier's turn about the up axis; with NME_DRIVE_TURN turns mat's rotation too.
    void WheelTurnsYou_C(xMat4x3* mat);
};
