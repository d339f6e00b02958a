#include "game/entity/zEntButton.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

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
