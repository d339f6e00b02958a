// Light objects.
#pragma once

#include "core/base/xBase.h"

struct _zLight;

// The saved state of a light is its base record.
inline void zLightSave(_zLight* light, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(light), s);
}
inline void zLightLoad(_zLight* light, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(light), s);
}
