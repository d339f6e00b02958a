// Hangables: objects hanging from a point above them (a chandelier, a lamp). A modelled
// entity the player collides with; its asset gives the pivot above its position and the
// rest point below the pivot. It answers visibility, a particle burst when something
// mounts it, update-distance culling and a light kit; it has no motion of its own.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;

// The hangable's own part of the "HANG" asset (bytes 80 to 111; the links follow at 112).
struct zEntHangableAsset {
    be<uint32_t> unused80;
    be<float> pivotHeight; // the pivot lies this far above the asset's position
    be<float> hangLength;  // the rest point lies this far below the pivot
    uint8_t unused92[20];
};
static_assert(sizeof(zEntHangableAsset) == 32);
constexpr uint32_t ZENTHANGABLE_ASSET_SIZE = 112;

struct zEntHangable {
    zEnt ent;
    // The hangable part of the asset; null when the asset is too short to hold it (the
    // pivot and rest point then stand at the asset's position).
    const zEntHangableAsset* hangInfo;
    xVec3 pivot;
    xVec3 endpos;     // the rest point
    xVec3 vel;        // swing velocity
    xVec3 swingplane; // the first row of the asset's rotation
};

// Scene creation of a "HANG" asset: a dynamic entity with a sphere bound and its model, no
// physics and no collision masks; pivot, rest point and facing from the asset.
void zEntHangable_Init(zEntHangable* hang, xAssetView view);
// xEntReset, then the pivot, rest point and facing again; at rest.
void zEntHangable_Reset(zEntHangable* hang);
// Does nothing: a hangable has no motion of its own.
void zEntHangable_Update(zEntHangable* hang, xScene* scene, float dt);
// Visible (3, 503, 85), Invisible (4, 504, 86), Reset (10); Mount (32) bursts ten particles
// of the scene's "PAREMIT_HANGABLE_MOUNT" emitter down from the pivot (nothing without it);
// Set Update Distance (377) updates always for param[0] <= 0, else only within param[0] of
// the camera; Set Lightkit (532) draws the model with the light kit given as the widget.
// A hangable that becomes visible is put back at rest. A Mount or Set Lightkit widget of the
// wrong kind, or asset data, is ignored.
int32_t zEntHangableEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                            xParamWidget widget, uint32_t widgetID);
// Saved state: the enabled and visible bits.
void zEntHangable_Save(zEntHangable* hang, xSerial* s);
void zEntHangable_Load(zEntHangable* hang, xSerial* s);
// At scene set-up: finds the mount burst's emitter.
void zEntHangable_SetupFX();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntHangableKind;
