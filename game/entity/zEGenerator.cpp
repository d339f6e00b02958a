#include "game/entity/zEGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEGeneratorKind = {
    .name = "EGenerator",
    .baseType = BT_GENERATOR,
    .size = sizeof(zEGenerator),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEGenerator_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zEGenerator_Setup(xKindRecord<zEGenerator>(b), sc);
            zEGenerator_Reset(xKindRecord<zEGenerator>(b), sc);
        },
    .reset = [](xBase* b, xScene* sc) { zEGenerator_Reset(xKindRecord<zEGenerator>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEGenerator_Save(xKindRecord<zEGenerator>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEGenerator_Load(xKindRecord<zEGenerator>(b), s); },
};
