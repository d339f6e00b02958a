// Light objects.
#pragma once

#include "core/base/xBase.h"

#include <cstdint>

struct zVolume;

struct _zLight {
    xBase base;
    uint32_t flags;
    const void* asset;
};

// Scene creation of a "LITE" asset (68 bytes, then the links); one too short for its record
// keeps none.
inline void zLightInit(_zLight* light, xBaseAsset* asset, uint32_t assetSize) {
    xBaseInit(&light->base, asset);
    light->flags = 0;
    light->asset = assetSize >= 68 ? asset : nullptr;
    if (light->asset == nullptr)
        light->base.linkCount = 0;
    else
        xBaseSetLinks(&light->base, asset, assetSize, 68);
}
// Offers a volume as the lights' partition volume; null clears it.
inline void zLightSetVolume(zVolume*) {}
// Gives each light that follows an object that object.
inline void zLightResolveLinks() {}

// The saved state of a light is its base record.
inline void zLightSave(_zLight* light, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(light), s);
}
inline void zLightLoad(_zLight* light, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(light), s);
}

struct xEnt;
struct xScene;
inline void zLightUpdate(xBase*, xScene*, float) {}
// Queues an entity for local lights this frame.
inline void zLightAddLocal(xEnt*) {}
// Add the scene's enabled local lights to the world for the frame, and remove them again.
inline void zLightAddLocalEnv() {}
inline void zLightRemoveLocalEnv() {}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightKind;
