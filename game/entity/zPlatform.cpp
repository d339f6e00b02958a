#include "game/entity/zPlatform.h"

#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"

void zPlatform_Init(zPlatform* plat, xEntAsset* asset, uint32_t assetSize) {
    zEntInit(&plat->ent, asset, xFourCC('P', 'L', 'A', 'T'));
    xBaseSetLinks(&plat->ent.ent.base, asset, assetSize, ZPLATFORM_ASSET_SIZE);
    xAssetView view(asset, assetSize);
    xEntMotionInit(&plat->motion, &plat->ent.ent,
                   view.at<xEntMotionAsset>(ZPLATFORM_MOTION_OFFSET));
    plat->ent.ent.move = zPlatform_Move;
    plat->ent.ent.translate = zPlatformTranslate;
}

void zPlatform_Setup(zPlatform* plat, xScene* sc) {
    xEntMotionSetup(&plat->motion, sc);
}

void zPlatform_Reset(zPlatform* plat, xScene* sc) {
    zEntReset(&plat->ent);
    xEntMotionReset(&plat->motion, sc);
}

void zPlatform_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    xEntMotionMove(&reinterpret_cast<zPlatform*>(ent)->motion, sc, dt, frame);
}

void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat) {
    xEntDefaultTranslate(ent, dpos, dmat);
    xEntMotionTranslate(&reinterpret_cast<zPlatform*>(ent)->motion, dpos, dmat);
}
