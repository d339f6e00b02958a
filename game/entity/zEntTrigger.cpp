#include "game/entity/zEntTrigger.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEntTriggerKind = {
    .name = "Trig",
    .baseType = BT_TRIGGER,
    .size = sizeof(zEntTrigger),
    .linksAt = 144,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTriggerInit>,
    .save = [](xBase* b, xSerial* s) { zEntTriggerSave(xKindRecord<zEntTrigger>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTriggerLoad(xKindRecord<zEntTrigger>(b), s); },
};
