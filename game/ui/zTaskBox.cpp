#include "game/ui/zTaskBox.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zTaskBoxKind = {
    .name = "game_object:task_box",
    .baseType = BT_TASK_BOX,
    .size = sizeof(ztaskbox),
    .init = xKindInit<ztaskbox::load>,
    .save = [](xBase* b, xSerial* s) { xKindRecord<ztaskbox>(b)->write(*s); },
    .load = [](xBase* b, xSerial* s) { xKindRecord<ztaskbox>(b)->read(*s); },
};
