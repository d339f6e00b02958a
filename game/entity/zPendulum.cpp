#include "game/entity/zPendulum.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"

void zPendulum_Init(zPendulum* pend, xAssetView view) {
    zEntInit(&pend->ent, view.at<xEntAsset>(0), xFourCC('P', 'E', 'N', 'D'));
    xBaseSetLinks(&pend->ent.ent.base, view, ZPENDULUM_ASSET_SIZE);
    xEntMotionInit(&pend->mover, &pend->ent.ent, view.at<xEntMotionAsset>(ZPENDULUM_MOTION_OFFSET));
    pend->ent.ent.move = zPendulum_Move;
    pend->ent.ent.translate = zPendulumTranslate;
}

void zPendulum_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    xEntMotionMove(&reinterpret_cast<zPendulum*>(ent)->mover, sc, dt, frame);
}

void zPendulumTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat) {
    xEntDefaultTranslate(ent, dpos, dmat);
    xEntMotionTranslate(&reinterpret_cast<zPendulum*>(ent)->mover, dpos, dmat);
}

namespace {

float swingWrap(float v) {
    if (v <= 0.0f)
        v += 1.0f;
    if (v > 1.0f)
        v -= 1.0f;
    return v;
}

// The two times in a period at which the pendulum passes the middle of its swing.
void pendulumTimes(zPendulum* pend) {
    pend->lastMoverTime = 0.0f;
    const xEntMotionAsset* asset = pend->mover.asset;
    if (asset == nullptr)
        return;
    const float period = asset->pen.period;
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
    xEntMotionReset(&pend->mover, sc);
    pendulumTimes(pend);
}

} // namespace

const xBaseKind zPendulumKind = {
    .name = "Pendulum",
    .baseType = BT_PENDULUM,
    .size = sizeof(zPendulum),
    .linksAt = ZPENDULUM_ASSET_SIZE,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zPendulum_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zPendulum* pend = xKindRecord<zPendulum>(b);
            resetPendulum(pend, sc);
            zEntSetup(&pend->ent);
            xEntMotionSetup(&pend->mover, sc);
        },
    .reset = [](xBase* b, xScene* sc) { resetPendulum(xKindRecord<zPendulum>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEntSave(&xKindRecord<zPendulum>(b)->ent, s); },
    .load = [](xBase* b, xSerial* s) { zEntLoad(&xKindRecord<zPendulum>(b)->ent, s); },
};
