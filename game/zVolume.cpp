#include "game/zVolume.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zVolumeKind = {
    .name = "Volume",
    .baseType = BT_VOLUME,
    .size = sizeof(zVolume),
    .save = xBaseSave,
    .load = xBaseLoad,
};
