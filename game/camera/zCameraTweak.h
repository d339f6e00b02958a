// Camera tweaks: scene objects that change the follow camera's pitch and distance while they
// run. Running tweaks sit on a short list ordered by priority; the top one is in force, and
// every change of the top blends from the values in force to the new top's over its time.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

class xSerial;

// A tweak's own data after the dynamic header (big-endian, used in place); links follow.
struct zCameraTweakAsset : xDynAsset {
    be<int32_t> priority;
    be<float> time;      // blend seconds
    be<float> pitch;     // degrees added to the view pitch
    be<float> dist_mult; // multiplies the view's swing radius
};
static_assert(sizeof(zCameraTweakAsset) == 32);

struct zCameraTweak {
    xBase base;
    // Null when the asset is too short for its record: such a tweak answers no events.
    const zCameraTweakAsset* asset;
};

// One view's swing: the camera turns about a pivot on the target's vertical axis at
// `pivot_height`, at `radius` from it, and looks through it at `pitch`. Kept in double so
// that the neutral blend gives back the configured distance, height and pitch exactly.
struct zCameraViewRow {
    double pivot_height;
    double radius;
    double pitch;
};
extern zCameraViewRow zcam_neartweak;
extern zCameraViewRow zcam_fartweak;

// One running tweak on the list.
struct zCameraTweakEntry {
    uint32_t owner; // the tweak object's id
    float priority;
    float time;      // at least 0.001
    float pitch;     // radians
    float dist_mult; // at least 0.001
};

constexpr int ZCAM_TWEAK_MAX = 8;

// The blended values in force.
extern float sCamTweakPitchCur;
extern float sCamTweakDistMultCur;

// Scene creation of a "game_object:Camera_Tweak" asset (its links begin at byte 32).
void zCameraTweak_Init(xBase& object, xAssetView view);
int32_t zCameraTweak_EventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                             xParamWidget widget, uint32_t widgetID);

// Builds the near and far rows from the follow camera's settings, then resets.
void zCameraTweakGlobal_Init();
// Empties the list and puts the values in force back to neutral (pitch 0, multiplier 1).
void zCameraTweakGlobal_Reset();
// Puts a tweak on the list (nothing when its owner is on it already). False when the list
// is full: the tweak is refused and nothing in force changes.
bool zCameraTweakGlobal_Add(uint32_t owner, float priority, float time, float pitchDegrees,
                            float distMult);
// Takes the owner's tweak off the list; blends to the next one when it was on top.
void zCameraTweakGlobal_Remove(uint32_t owner);
// Advances the blend by dt and returns the view of the row for the current values: the
// distance, height and pitch of the follow camera's base view.
void zCameraTweakGlobal_Update(float dt);
void zCameraTweakGlobal_View(const zCameraViewRow& row, float& d, float& h, float& pitch);
int zCameraTweakGlobal_Count();

// The saved state of a camera tweak is its base record.
void zCameraTweak_Save(zCameraTweak* tweak, xSerial* s);
void zCameraTweak_Load(zCameraTweak* tweak, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCameraTweakKind;
