

#include "game/camera/zCameraFly.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

float gSkipTimeFlythrough = 1.0f;

bool zCameraIsFlyCamRunning() {
    return false;
}

const xBaseKind zCameraFlyKind = {
    .name = "game_object:Flythrough",
    .baseType = BT_FLY_THROUGH,
    .size = sizeof(zCameraFly),
    .init = xKindInit<zCameraFly_Init>,
    .setup = [](xBase* b, xScene*) { zCameraFly_Setup(xKindRecord<zCameraFly>(b)); },
    .save = [](xBase* b, xSerial* s) { zCameraFly_Save(xKindRecord<zCameraFly>(b), s); },
    .load = [](xBase* b, xSerial* s) { zCameraFly_Load(xKindRecord<zCameraFly>(b), s); },
    .update = zCameraFly_Update,
};
