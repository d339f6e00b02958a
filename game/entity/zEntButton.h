// Buttons.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;

struct _zEntButton {
    zEnt ent;
};

// Scene creation of a "BUTN" asset (its links begin at byte 164).
inline void zEntButton_Init(_zEntButton* button, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&button->ent, asset, xFourCC('B', 'U', 'T', 'N'));
    xBaseSetLinks(&button->ent.ent.base, view, 164);
}

inline void zEntButton_Setup(_zEntButton*, xScene*) {} // hook: until zEntButton
inline void zEntButton_Reset(_zEntButton*, xScene*) {} // hook: until zEntButton
inline void zEntButton_Save(_zEntButton*, xSerial*) {} // hook: until zEntButton
inline void zEntButton_Load(_zEntButton*, xSerial*) {} // hook: until zEntButton

// Does nothing yet. Once built: advances the colour pulse that all buttons share.
inline void zEntButton_SceneUpdate(float) {} // hook: until zEntButton

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntButtonKind;
