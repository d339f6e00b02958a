#include "core/entity/xEntBoulder.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xEntBoulderKind = {
    .name = "Boulder",
    .baseType = BT_BOULDER,
    .size = sizeof(xEntBoulder),
    .flags = XKIND_ENTITY,
    .init = xKindInit<xEntBoulder_Init>,
    .setup = [](xBase* b, xScene*) { xEntBoulder_Setup(xKindRecord<xEntBoulder>(b)); },
};
