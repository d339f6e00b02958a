#include "game/camera/zCameraTweak.h"

#include "core/base/xBase.h"

void zCameraTweakGlobal_Init() {}

void zCameraTweakGlobal_Reset() {}

void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(tweak), s);
}

void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(tweak), s);
}
