/*
 * Runs a swinging pendulum entity whose motion comes from an entity-motion mover built from the
 * asset at fixed offsets. Reset restores the pose and motion and then works out two swing-through
 * times within one period from the motion asset's period and phase. Each update compares the
 * mover's time from the previous frame and from this one against those two times, and sends Swoosh
 * to the pendulum when either time was crossed. The event callback handles show, hide, reset, run,
 * stop, collision toggles and animation events. The kind record runs reset first at set-up, then
 * the entity set-up, then the motion set-up.
 */
#include "game/entity/zPendulum.h"

#include "core/event/xEvent.h"
#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/util/xUtil.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

#include <cstring>

// The swing times and last mover time start at 0. They get real values only when resetPendulum
// runs, which the kind's set-up does before the first update.
void zPendulum_Init(zPendulum* pend, xAssetView view) {
    zEntInit(&pend->ent, view.at<xEntAsset>(0), xFourCC('P', 'E', 'N', 'D'));
    xBaseSetLinks(&pend->ent.ent.base, view, ZPENDULUM_ASSET_SIZE);
    xEntMotionInit(&pend->mover, &pend->ent.ent, view.at<xEntMotionAsset>(ZPENDULUM_MOTION_OFFSET));
    pend->ent.ent.update = zPendulum_Update;
    pend->ent.ent.move = zPendulum_Move;
    pend->ent.ent.base.eventFunc = zPendulumEventCB;
    pend->ent.ent.translate = zPendulumTranslate;
    pend->lastMoverTime = 0.0f;
    pend->swingThrough1 = 0.0f;
    pend->swingThrough2 = 0.0f;
}

void zPendulum_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    // The cast relies on the xEnt sitting at the start of zPendulum, through its zEnt.
    xEntMotionMove(&reinterpret_cast<zPendulum*>(ent)->mover, sc, dt, frame);
}

void zPendulumTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat) {
    xEntDefaultTranslate(ent, dpos, dmat);
    xEntMotionTranslate(&reinterpret_cast<zPendulum*>(ent)->mover, dpos, dmat);
}

namespace {

// Wraps once into (0, 1], so only inputs in (-1, 2] land in range. For example -0.25 gives 0.75, 0
// gives 1 and 1.25 gives 0.25.
float swingWrap(float v) {
    if (v <= 0.0f)
        v += 1.0f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}

// The two times in a period at which the pendulum passes the middle of its swing.
void pendulumTimes(zPendulum* pend) {
    // Starting from 0 means the first update after a reset measures crossings from the start of
    // the period.
    pend->lastMoverTime = 0.0f;
    const xEntMotionAsset* asset = pend->mover.asset;
    if (asset == nullptr)
        return;
    const float period = asset->pen.period;
    // This turns the phase in radians into a fraction of a turn. With period 4 and phase pi/2,
    // turn is 0.25, so the swing times are 4 * 0.75 = 3 and 4 * swingWrap(0.25) = 1. A phase of 0
    // gives the period itself and half of it.
    const float turn = asset->pen.phase / 6.2831855f;
    pend->swingThrough1 = period * swingWrap(1.0f - turn);
    pend->swingThrough2 = period * swingWrap(0.5f - turn);
}

void resetPendulum(zPendulum* pend, xScene* sc) {
    zEntReset(&pend->ent);
    // Without a model the swing starts from the asset's pose.
    xEnt& ent = pend->ent.ent;
    if (ent.model == nullptr && ent.frame != nullptr && ent.asset != nullptr)
        xEntAssetMatrix(ent.asset, &ent.frame->transform);
    // The mover is reset before the times are recomputed, so the next update compares against a
    // fresh mover time.
    xEntMotionReset(&pend->mover, sc);
    pendulumTimes(pend);
}

// Event numbers that this callback tests for, plus Swoosh, which the update sends.
constexpr uint32_t EV_VISIBLE = 3, EV_INVISIBLE = 4, EV_RESET = 10, EV_RUN = 18, EV_STOP = 19,
                   EV_COLLISION_ON = 83, EV_COLLISION_OFF = 84, EV_COLLISION_VISIBLE_ON = 85,
                   EV_COLLISION_VISIBLE_OFF = 86, EV_ANIM_FIRST = 195, EV_ANIM_LAST = 202,
                   EV_SWOOSH = 228, EV_FAST_VISIBLE = 503, EV_FAST_INVISIBLE = 504;
constexpr uint8_t COLLIDED_BY_PLAYER_AND_ENEMY = 0x18;

} // namespace

void zPendulum_Update(xEnt* ent, xScene* sc, float dt) {
    zPendulum* pend = reinterpret_cast<zPendulum*>(ent);
    xEntUpdate(ent, sc, dt);
    const xEntMotionAsset* asset = pend->mover.asset;
    if (asset == nullptr)
        return;
    const float now = pend->mover.t;
    float t = now;
    // The time wrapped past the period this frame.
    if (t < pend->lastMoverTime)
        t += asset->pen.period;
    const float last = pend->lastMoverTime;
    // The two tests are joined by OR, so a frame that crosses both times still sends a single
    // Swoosh.
    if ((last <= pend->swingThrough1 && t > pend->swingThrough1) ||
        (last <= pend->swingThrough2 && t > pend->swingThrough2))
        zEntEvent(nullptr, 0, &ent->base, EV_SWOOSH, nullptr, xParamWidget::none(), 0,
                  FORCE_EVENT_IF_ENABLED);
    // The unwrapped time is kept, so the next frame's wrap test compares like with like.
    pend->lastMoverTime = now;
}

int32_t zPendulumEventCB(xBase*, xBase* to, uint32_t event, const float* param,
                         xParamWidget, uint32_t widgetID) {
    zPendulum* pend = xKindRecord<zPendulum>(to);
    xEnt& e = pend->ent.ent;
    switch (event) {
    case EV_VISIBLE:
    case EV_FAST_VISIBLE:
        xEntShow(&e);
        break;
    case EV_INVISIBLE:
    case EV_FAST_INVISIBLE:
        xEntHide(&e);
        break;
    case EV_RESET:
        resetPendulum(pend, globals.sceneCur);
        break;
    case EV_RUN:
        xEntMotionRun(&pend->mover);
        break;
    case EV_STOP:
        xEntMotionStop(&pend->mover);
        break;
    case EV_COLLISION_VISIBLE_ON:
        xEntShow(&e);
        [[fallthrough]];
    case EV_COLLISION_ON:
        e.collCheckMask = COLLIDED_BY_PLAYER_AND_ENEMY;
        zEntBoundUpdate(&e);
        break;
    case EV_COLLISION_VISIBLE_OFF:
        xEntHide(&e);
        [[fallthrough]];
    case EV_COLLISION_OFF:
        e.collCheckMask = 0;
        break;
    case XEVENT_SET_UPDATE_DISTANCE:
    case XEVENT_LAUNCH_SHRAPNEL:
    case XEVENT_CAMERA_COLLIDE_OFF:
    case XEVENT_CAMERA_COLLIDE_ON:
    case XEVENT_CAMERA_COLLIDE_PARTIAL:
    case XEVENT_SET_LIGHTKIT:
        zEntEventCommon(&e, event, param, widgetID);
        break;
    default:
        if (event >= EV_ANIM_FIRST && event <= EV_ANIM_LAST)
            zEntAnimEvent(&pend->ent, event, param);
        break;
    }
    // Every event is reported as handled, including ones that no case matches.
    return 1;
}

const xBaseKind zPendulumKind = {
    .name = "Pendulum",
    .baseType = BT_PENDULUM,
    .size = sizeof(zPendulum),
    .linksAt = ZPENDULUM_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zPendulum_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            // Reset runs before zEntSetup and the motion set-up, so both see the asset's pose and
            // a reset mover.
            zPendulum* pend = xKindRecord<zPendulum>(b);
            resetPendulum(pend, sc);
            zEntSetup(&pend->ent);
            xEntMotionSetup(&pend->mover, sc);
        },
    .reset = [](xBase* b, xScene* sc) { resetPendulum(xKindRecord<zPendulum>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEntSave(&xKindRecord<zPendulum>(b)->ent, s); },
    .load = [](xBase* b, xSerial* s) { zEntLoad(&xKindRecord<zPendulum>(b)->ent, s); },
};
