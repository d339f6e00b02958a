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
    uint8_t settings1[28];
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
// (xEnvLoadJSPList), which creates the scene's main world. One too short for its record
// is left out of the scene's record and loads nothing.
void zEnvInit(_zEnv* env, xAssetView view);

// The environment set up last.
inline _zEnv* gCurEnv = nullptr;

inline void zEnvSetup(_zEnv*) {} // hook: until zEnv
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
// Draws the level geometry (xEnvRender, not skipped). The animated surface textures are
// not applied to its materials yet.
void zEnvRender(xEnv* env);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEnvKind;
