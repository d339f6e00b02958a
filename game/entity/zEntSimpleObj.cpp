#include "game/entity/zEntSimpleObj.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zEntSimpleObjKind = {
    .name = "Simple",
    .baseType = BT_SIMPLE_OBJECT,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 92,
    .flags = XKIND_ENTITY,
    .init =
        [](xBase* b, xAssetView a, const xBaseKind&) {
            zEntSimpleObj_Init(xKindRecord<zEntSimpleObj>(b), a, false, true);
        },
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntSimpleObj_Save(xKindRecord<zEntSimpleObj>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntSimpleObj_Load(xKindRecord<zEntSimpleObj>(b), s); },
};

const xBaseKind zEntTrackKind = {
    .name = "Track",
    .baseType = BT_TRACK,
    .size = sizeof(zEntSimpleObj),
    .linksAt = 152,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTrackPhysics_Init>,
    .setup = [](xBase* b, xScene*) { zEntSimpleObj_Setup(xKindRecord<zEntSimpleObj>(b)); },
};
