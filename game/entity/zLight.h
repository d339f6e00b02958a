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
inline void zLightInit(_zLight* light, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&light->base, asset);
    light->flags = 0;
    light->asset = view.size >= 68 ? asset : nullptr;
    if (light->asset == nullptr)
        light->base.linkCount = 0;
    else
        xBaseSetLinks(&light->base, view, 68);
}
// Does nothing yet. Once built: offers a volume as the lights' partition volume; null clears it.
inline void zLightSetVolume(zVolume*) {} // hook: until zLight
// Does nothing yet. Once built: gives each light that follows an object that object.
inline void zLightResolveLinks() {} // hook: until zLight
// Does nothing yet. Once built: removes every light of the scene.
inline void zLightDestroyAll() {} // hook: until zLight

struct xEnv;
// Does nothing yet. Once built: resets every light object of the scene for the environment.
inline void zLightResetAll(xEnv*) {} // hook: until zLight

// The saved state of a light is its base record.
inline void zLightSave(_zLight* light, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(light), s);
}
inline void zLightLoad(_zLight* light, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(light), s);
}

struct xEnt;
struct xScene;
inline void zLightUpdate(xBase*, xScene*, float) {} // hook: until zLight
// Does nothing yet. Once built: queues an entity for local lights this frame.
inline void zLightAddLocal(xEnt*) {} // hook: until zLight
// Does nothing yet. Once built: add the scene's enabled local lights to the world for the frame,
// and remove them again.
inline void zLightAddLocalEnv() {}    // hook: until zLight
inline void zLightRemoveLocalEnv() {} // hook: until zLight

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightKind;
