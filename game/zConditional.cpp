#include "game/zConditional.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zConditionalKind = {
    .name = "Conditional",
    .baseType = BT_CONDITIONAL,
    .size = sizeof(_zConditional),
    .init = xKindInit<zConditionalInit>,
    .save = [](xBase* b, xSerial* s) { zConditionalSave(xKindRecord<_zConditional>(b), s); },
    .load = [](xBase* b, xSerial* s) { zConditionalLoad(xKindRecord<_zConditional>(b), s); },
};
