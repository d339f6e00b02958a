// The environment object: the scene's handle on its level geometry and lighting.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"
#include <cstdint>

// Environment asset "ENV " (big-endian, used in place); links follow the record.
struct xEnvAsset {
    xBaseAsset base;
    uint8_t settings0[20];
    be<uint32_t> lightKitID;
    be<uint32_t> objectLightKitID;
    be<uint32_t> flags;
    uint8_t settings1[24];
    // Raises the lower y of the level's box by this much for the player's out-of-bounds
    // test, so a level can end above the floor of a pit or sea below it.
    be<float> bottomOffset;
    be<float> boxLower[3];
    be<float> boxUpper[3];
};
static_assert(sizeof(xEnvAsset) == 92);

struct _zEnv {
    xBase base;
    const xEnvAsset* easset;
};

// Scene creation of an "ENV " asset (92 bytes, then the links); it becomes the scene's
// environment object and loads the scene's level geometry into the scene's environment
// (xEnvLoadJSPList), which creates the scene's main world; then registers every "MAPR"
// asset as a surface mapper, resets the lights for a loaded world and grows the entity
// world box by the asset's two corners (with flag bit 0, by every node box of the level
// geometry too). One too short for its record is left out of the scene's record and does
// none of this.
void zEnvInit(_zEnv* env, xAssetView view);
// Reset; On and Off and the visibility counts of a level-geometry piece (the widget must be
// a "JSP " asset); rain and snow; the light kit of gCurXEnv (the widget must be a "LKIT"
// asset).
int32_t zEnvEventCB(xBase* from, xBase* to, uint32_t event, const float* param, xParamWidget widget,
                    uint32_t widgetID);

// The environment set up last.
inline _zEnv* gCurEnv = nullptr;

// The base set-up and the platform's lighting set-up.
void zEnvSetup(_zEnv* env);
// The saved state of the environment is its base record.
inline void zEnvSave(_zEnv* env, xSerial* s) {
    xBaseSave(&env->base, s);
}
inline void zEnvLoad(_zEnv* env, xSerial* s) {
    xBaseLoad(&env->base, s);
}

struct _zEnv;

// Puts the camera where the environment says play starts.
void zEnvStartingCamera(_zEnv* env);

struct xEnv;
// Draws the level geometry, first giving each world material whose surface runs its first
// flip-book over a group the texture of the flip-book's current frame.
void zEnvRender(xEnv* env);
// The texture asset id a world material takes from its surface's first flip-book; 0 when
// the surface has none running.
uint32_t zEnvMaterialTextureID(uint32_t materialIndex);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEnvKind;
