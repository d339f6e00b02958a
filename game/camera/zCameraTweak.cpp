#include "game/camera/zCameraTweak.h"

#include "core/base/xBaseKind.h"
#include "core/save/xSerial.h"

#include "core/base/xBase.h"

void zCameraTweakGlobal_Init() {}

void zCameraTweakGlobal_Reset() {}

void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(tweak), s);
}

void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(tweak), s);
}

const xBaseKind zCameraTweakKind = {
    .name = "game_object:Camera_Tweak",
    .baseType = BT_CAMERA_TWEAK,
    .size = sizeof(zCameraTweak),
    .init = xKindInit<zCameraTweak_Init>,
    .save = [](xBase* b, xSerial* s) { zCameraTweak_Save(xKindRecord<zCameraTweak>(b), s); },
    .load = [](xBase* b, xSerial* s) { zCameraTweak_Load(xKindRecord<zCameraTweak>(b), s); },
};
