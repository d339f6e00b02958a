// Fog objects.
#pragma once

#include "core/base/xBase.h"

struct _xFog;

// The saved state of a fog object is its base record.
inline void xFogSave(_xFog* fog, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(fog), s);
}
inline void xFogLoad(_xFog* fog, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(fog), s);
}
