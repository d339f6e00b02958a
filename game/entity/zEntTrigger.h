// Triggers.
#pragma once

#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;

struct xSphere;

// `zEntTrigger::occupancy`
enum : uint32_t { ZTRIG_CAMERA_INSIDE = 0x4 };

struct zEntTrigger {
    zEnt ent;
    xAssetView asset; // the whole record; shorter than 144 bytes it has no shape
    uint32_t occupancy;
};

// Scene creation of a "TRIG" asset (its links begin at byte 144).
inline void zEntTriggerInit(zEntTrigger* trig, xAssetView view) {
    xEntAsset* asset = view.at<xEntAsset>(0);
    zEntInit(&trig->ent, asset, xFourCC('T', 'R', 'I', 'G'));
    xBaseSetLinks(&trig->ent.ent.base, view, 144);
    trig->asset = view;
    trig->occupancy = 0;
}

// The asset's flag bit 0: the trigger only counts what moves along its direction.
bool zEntTriggerIsDirectional(const zEntTrigger& trig);
// Whether the sphere touches the trigger's shape (oriented box, sphere, vertical cylinder or
// vertical circle). A disabled trigger, a directional one the sphere does not move along
// (velocity . direction > 0), another shape or a record too short for its shape never hits.
bool zEntTriggerHitsSphere(const zEntTrigger& trig, const xSphere& sphere, const xVec3& velocity);

inline void zEntTriggerSave(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger
inline void zEntTriggerLoad(zEntTrigger*, xSerial*) {} // hook: until zEntTrigger

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTriggerKind;
