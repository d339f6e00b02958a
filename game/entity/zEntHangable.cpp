#include "game/entity/zEntHangable.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEntHangableKind = {
    .name = "Hanger",
    .baseType = BT_HANGER,
    .size = sizeof(zEntHangable),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntHangable_Init>,
    .reset = [](xBase* b, xScene*) { zEntHangable_Reset(xKindRecord<zEntHangable>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntHangable_Save(xKindRecord<zEntHangable>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntHangable_Load(xKindRecord<zEntHangable>(b), s); },
};
