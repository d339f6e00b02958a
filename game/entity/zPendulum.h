// Pendulums.
#pragma once

#include "core/entity/xEntMotion.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct zPendulum {
    zEnt ent;
    xEntMotion mover;
    // The mover's time at the end of the previous update.
    float lastMoverTime;
    // The two times within one period at which the pendulum passes the middle of its swing.
    float swingThrough1;
    float swingThrough2;
};

// Scene creation of a "PEND" asset (140 bytes, then the links).
inline void zPendulum_Init(zPendulum* pend, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&pend->ent, asset, xFourCC('P', 'E', 'N', 'D'));
    xBaseSetLinks(&pend->ent.ent.base, view, 140);
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPendulumKind;
