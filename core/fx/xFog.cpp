#include "core/fx/xFog.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xFogKind = {
    .name = "Fog",
    .baseType = BT_FOG,
    .size = sizeof(_xFog),
    .init = xKindInit<xFogInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
    .update = xFogUpdate,
};
