#include "core/entity/xBoulderGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xBoulderGeneratorKind = {
    .name = "game_object:BoulderGenerator",
    .baseType = 54,
    .size = sizeof(xBoulderGenerator),
    .init = xDynObjectInit,
};
