// Surfaces.
#pragma once

#include "core/base/xBase.h"

struct xSurface;

// The saved state of a surface is its base record.
inline void xSurfaceSave(xSurface* surf, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(surf), s);
}
inline void xSurfaceLoad(xSurface* surf, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(surf), s);
}
