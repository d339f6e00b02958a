// Hangers.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

struct zEntHangable {
    zEnt ent;
};

// Scene creation of a "HANG" asset (its links begin at byte 112).
inline void zEntHangable_Init(zEntHangable* hang, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&hang->ent, asset, xFourCC('H', 'A', 'N', 'G'));
    xBaseSetLinks(&hang->ent.ent.base, view, 112);
}

inline void zEntHangable_SetupFX() {}                     // hook: until zEntHangable
inline void zEntHangable_Reset(zEntHangable*) {}          // hook: until zEntHangable
inline void zEntHangable_Save(zEntHangable*, xSerial*) {} // hook: until zEntHangable
inline void zEntHangable_Load(zEntHangable*, xSerial*) {} // hook: until zEntHangable

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntHangableKind;
