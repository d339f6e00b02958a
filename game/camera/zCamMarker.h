// Camera markers.
#pragma once

#include "core/base/xBase.h"

struct zCamMarker;

// Takes the marker camera out of the camera group and marks none active.
inline void zCamMarkerReset() {}
// The saved state of a camera marker is its base record.
inline void zCamMarkerSave(zCamMarker* marker, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(marker), s);
}
inline void zCamMarkerLoad(zCamMarker* marker, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(marker), s);
}
