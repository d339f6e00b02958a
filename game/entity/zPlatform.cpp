#include "game/entity/zPlatform.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zPlatformKind = {
    .name = "Platform",
    .baseType = BT_PLATFORM,
    .size = sizeof(zPlatform),
    .linksAt = 200,
    .flags = XKIND_ENTITY,
    .init = xKindInit<zPlatform_Init>,
    .setup =
        [](xBase* b, xScene* sc) {
            zPlatform_Reset(xKindRecord<zPlatform>(b), sc);
            zEntSetup(&xKindRecord<zPlatform>(b)->ent);
        },
    .reset = [](xBase* b, xScene* sc) { zPlatform_Reset(xKindRecord<zPlatform>(b), sc); },
    .save = [](xBase* b, xSerial* s) { zEntSave(&xKindRecord<zPlatform>(b)->ent, s); },
    .load = [](xBase* b, xSerial* s) { zEntLoad(&xKindRecord<zPlatform>(b)->ent, s); },
};
