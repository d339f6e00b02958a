#include "core/logic/xFunctionGenerator.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind xFunctionGeneratorKind = {
    .name = "logic:Function Generator",
    .baseType = BT_FUNCTION_GENERATOR,
    .size = sizeof(xFunctionGenerator),
    .linksAt = 52,
    .init = xKindInit<xFunctionGenerator_Init>,
    .update = [](xBase* b, xScene*, float dt) { xKindRecord<xFunctionGenerator>(b)->Update(dt); },
};
