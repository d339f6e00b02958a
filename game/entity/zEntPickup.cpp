#include "game/entity/zEntPickup.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEntPickupKind = {
    .name = "Pickup",
    .baseType = BT_PICKUP,
    .size = sizeof(zEntPickup),
    .linksAt = 88,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntPickupInit>,
    .setup =
        [](xBase* b, xScene*) {
            zEntPickup_Setup(xKindRecord<zEntPickup>(b));
            zEntPickup_Reset(xKindRecord<zEntPickup>(b));
        },
    .save = [](xBase* b, xSerial* s) { zEntPickup_Save(xKindRecord<zEntPickup>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntPickup_Load(xKindRecord<zEntPickup>(b), s); },
};
