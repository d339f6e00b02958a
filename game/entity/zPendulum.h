// Pendulums.
#pragma once

#include "core/entity/xEntMotion.h"
#include "core/util/xAssetView.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xScene;

// The pendulum asset: the 80-byte entity head, the motion record at byte 80, then the
// links at byte 140.
constexpr uint32_t ZPENDULUM_MOTION_OFFSET = 80;
constexpr uint32_t ZPENDULUM_ASSET_SIZE = 140;

struct zPendulum {
    zEnt ent;
    xEntMotion mover;
    // The mover's time at the end of the previous update.
    float lastMoverTime;
    // The two times within one period at which the pendulum passes the middle of its swing.
    float swingThrough1;
    float swingThrough2;
};

// Scene creation of a "PEND" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), and its update, move, event and translate callbacks.
void zPendulum_Init(zPendulum* pend, xAssetView view);
// The update callback: the entity update (which swings it), then Swoosh (228) when the
// swing passed through its middle this frame; at most one a frame, none while stopped.
void zPendulum_Update(xEnt* ent, xScene* sc, float dt);
int32_t zPendulumEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                         xParamWidget widget, uint32_t widgetID);
// The move callback: one frame of the motion.
void zPendulum_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
// The translate callback: the entity, then the motion's world-space data.
void zPendulumTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPendulumKind;
