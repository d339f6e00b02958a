// Camera tweaks.
#pragma once

void zCameraTweakGlobal_Init();

#include "core/base/xDynAsset.h"

class xSerial;

struct zCameraTweak {
    xBase base;
    const xDynAsset* asset;
};

// Scene creation of a "game_object:Camera_Tweak" asset (its links begin at byte 32).
inline void zCameraTweak_Init(xBase& object, xAssetView view) {
    xDynAsset& asset = *view.at<xDynAsset>(0);
    xDynAssetBaseInit(object, view, 32);
    reinterpret_cast<zCameraTweak&>(object).asset = &asset;
}

// Empties the stack of active tweaks and puts the tweak values back to neutral.
void zCameraTweakGlobal_Reset();
// The saved state of a camera tweak is its base record.
void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s);
void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCameraTweakKind;
