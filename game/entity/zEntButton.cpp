#include "game/entity/zEntButton.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"
#include "core/util/xUtil.h"

void zEntButton_Init(_zEntButton* button, xAssetView view) {
    zEntInit(&button->ent, view.at<xEntAsset>(0), xFourCC('B', 'U', 'T', 'N'));
    xBaseSetLinks(&button->ent.ent.base, view, ZBUTTON_ASSET_SIZE);
    xEntMotionInit(&button->motion, &button->ent.ent,
                   view.at<xEntMotionAsset>(ZBUTTON_MOTION_OFFSET));
    button->ent.ent.move = zEntButton_Move;
    button->pressMode = view.u32(84, 0);
    button->pressMask = view.u32(100, 0);
    button->state = 0;
    button->heldByPlayer = 0;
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

const xBaseKind zEntButtonKind = {
    .name = "Button",
    .baseType = BT_BUTTON,
    .size = sizeof(_zEntButton),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntButton_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zEntButton_Reset(xKindRecord<_zEntButton>(b), sc);
            zEntButton_Setup(xKindRecord<_zEntButton>(b), sc);
        },
    .save = [](xBase* b, xSerial* s) { zEntButton_Save(xKindRecord<_zEntButton>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntButton_Load(xKindRecord<_zEntButton>(b), s); },
};
