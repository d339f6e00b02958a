// Triggers.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

struct zEntTrigger {
    zEnt ent;
};

// Scene creation of a "TRIG" asset (its links begin at byte 144).
inline void zEntTriggerInit(zEntTrigger* trig, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&trig->ent, asset, xFourCC('T', 'R', 'I', 'G'));
    xBaseSetLinks(&trig->ent.ent.base, view, 144);
}

inline void zEntTriggerSave(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger
inline void zEntTriggerLoad(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTriggerKind;
