// Fog objects: level data switches the camera's distance fog on and off through events. The
// fog itself (render states, far clip, the timed fade) is the camera's (platform/camera).
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct _xFog {
    xBase base;
    // The "FOG " record, 36 bytes or more; null when the asset was too short for it.
    const void* asset;
};

// No fog, at once: the scene's initialisation clears what an earlier scene left.
void xFogClearFog();

// Scene creation of a "FOG " asset (36 bytes, then the links); one too short for its record
// keeps none, and its events then only reset it.
void xFogInit(_xFog* fog, xAssetView view);

// Events: On (38) hands the asset's setting to the camera, fading to it over the asset's
// transition time (or switching at once); Off (39) removes fog at once; Reset (10) resets the
// base object. Every other event is ignored.
int32_t xFogEventCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID);

// The saved state of a fog object is its base record.
inline void xFogSave(_xFog* fog, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(fog), s);
}
inline void xFogLoad(_xFog* fog, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(fog), s);
}

struct xScene;
// Fog objects have nothing to do per frame: the camera runs the fade.
inline void xFogUpdate(xBase*, xScene*, float) {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xFogKind;
