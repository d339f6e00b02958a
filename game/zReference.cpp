#include "game/zReference.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zReferenceKind = {
    .name = "logic:reference",
    .baseType = 72,
    .size = sizeof(zReference),
    .init = xDynObjectInit,
};
