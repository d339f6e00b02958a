#include "game/entity/zEntButton.h"

#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"

void zEntButton_Init(_zEntButton* button, xEntAsset* asset, uint32_t assetSize) {
    zEntInit(&button->ent, asset, xFourCC('B', 'U', 'T', 'N'));
    xBaseSetLinks(&button->ent.ent.base, asset, assetSize, ZBUTTON_ASSET_SIZE);
    xAssetView view(asset, assetSize);
    xEntMotionInit(&button->motion, &button->ent.ent,
                   view.at<xEntMotionAsset>(ZBUTTON_MOTION_OFFSET));
    button->ent.ent.move = zEntButton_Move;
}

void zEntButton_Setup(_zEntButton* button, xScene* sc) {
    xEntMotionSetup(&button->motion, sc);
}

void zEntButton_Reset(_zEntButton* button, xScene* sc) {
    // The asset the init found (null when the button's asset was too short for one).
    xEntMotionInit(&button->motion, &button->ent.ent, button->motion.asset);
    xEntMotionReset(&button->motion, sc);
}

void zEntButton_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame) {
    xEntMotionMove(&reinterpret_cast<_zEntButton*>(ent)->motion, sc, dt, frame);
}
