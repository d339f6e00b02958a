#include "game/camera/zCamMarker.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

const xBaseKind zCamMarkerKind = {
    .name = "Camera",
    .baseType = BT_CAMERA_MARKER,
    .size = sizeof(zCamMarker),
    .init = xKindInit<zCamMarkerInit>,
    .save = xBaseSave,
    .load = xBaseLoad,
};
