#include "game/entity/zEntTeleportBox.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEntTeleportBoxKind = {
    .name = "game_object:Teleport",
    .baseType = BT_TELEPORT_BOX,
    .size = sizeof(_zEntTeleportBox),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTeleportBox_Init>,
    .setup = [](xBase* b, xScene*) { zEntTeleportBox_Setup(xKindRecord<_zEntTeleportBox>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntTeleportBox_Save(xKindRecord<_zEntTeleportBox>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTeleportBox_Load(xKindRecord<_zEntTeleportBox>(b), s); },
};
