#include "game/entity/zPendulum.h"

#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"

void zPendulum_Init(zPendulum* pend, xEntAsset* asset, uint32_t assetSize) {
    zEntInit(&pend->ent, asset, xFourCC('P', 'E', 'N', 'D'));
    xBaseSetLinks(&pend->ent.ent.base, asset, assetSize, ZPENDULUM_ASSET_SIZE);
    xAssetView view(asset, assetSize);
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
