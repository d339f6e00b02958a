// The game's side of volumes: the scene's volume array and the volumes' events.
#pragma once

#include "core/base/xBase.h"
#include "core/volume/xVolume.h"

#include <cstdint>

struct zVolume : xVolume {};

// Every volume of the scene, made by the scene's creation function for volumes.
inline zVolume* vols = nullptr;
inline int32_t nvols = 0;

// The volumes' event callback: Reset restores the volume from its asset; a volume answers no
// other event.
int32_t zVolumeEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                       xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zVolumeKind;
