// Fly-through cameras.
#pragma once

#include "core/base/xDynAsset.h"

// Seconds of playback before the player may skip a fly-through (never negative).
extern float gSkipTimeFlythrough;

struct zCameraFly {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "game_object:Flythrough" asset (its links begin at byte 20).
inline void zCameraFly_Init(xBase& object, xAssetView view) {
    xDynAsset& asset = *view.at<xDynAsset>(0);
    xDynAssetBaseInit(object, view, 20);
    reinterpret_cast<zCameraFly&>(object).asset = &asset;
}

// Marks the object as one that is saved.
inline void zCameraFly_Setup(zCameraFly* fly) {
    reinterpret_cast<xBase*>(fly)->baseFlags |= 0x2;
}
// The saved state of a fly-through is its base record.
inline void zCameraFly_Save(zCameraFly* fly, xSerial* s) {
    xBaseSave(reinterpret_cast<xBase*>(fly), s);
}
inline void zCameraFly_Load(zCameraFly* fly, xSerial* s) {
    xBaseLoad(reinterpret_cast<xBase*>(fly), s);
}

// True while a fly-through camera runs.
bool zCameraIsFlyCamRunning();

struct xScene;
struct xCamera;
// Copies a saved camera's motion state back into the game camera: its matrices, basis,
// flags, move and rotation times, current values, goals, rates, view angles and springs;
// not the render camera, targets, translation, field of view or collision distance.
void zCameraFlyRestoreBackup(const xCamera* saved);
// Does nothing yet. Once built: a fly-through is driven by its camera, not by the scene update.
inline void zCameraFly_Update(xBase*, xScene*, float) {} // hook: until zCameraFly

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCameraFlyKind;
