#include "game/render/zJSPExtraData.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

void zJSPExtraData::ShowAllAssociatedGroups(bool) {}

const xBaseKind zJSPExtraDataKind = {
    .name = "JSP Extra Data",
    .baseType = 125,
    .size = sizeof(zJSPExtraData),
    .init = xDynObjectInit,
};
