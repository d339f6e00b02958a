// Scene lights: point and spot lights placed in a level. A light that is on and marked for
// the environment lights the level geometry during the environment pass only; a light can
// follow an entity and run a colour effect (flickers, the cauldron). The module also picks
// the volume the lights' partition covers and sets the shadow light for an entity.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xPartition.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "platform/env/iLight.h"

#include <cstdint>

struct zVolume;
struct xEnt;
struct xEnv;
struct xScene;

// "LITE" asset record (big-endian, used in place): 68 bytes, then the links.
struct zLightAsset {
    xBaseAsset base;
    uint8_t lightType; // 1 spot; anything else a point light
    uint8_t lightEffect;
    uint8_t pad[2];
    be<uint32_t> lightFlags; // ZLIGHT_ASSET_*
    be<float> lightColor[4];
    uint8_t unused[12];
    be<float> lightConeAngle;
    be<float> lightPos[3];
    be<float> lightRadius;
    be<uint32_t> attachID; // the entity followed; 0 none
};
static_assert(sizeof(zLightAsset) == 68);

// Bits of zLightAsset::lightFlags.
enum : uint32_t {
    ZLIGHT_ASSET_ENV = 0x08, // lights the level geometry while on
    ZLIGHT_ASSET_ON = 0x20,  // on after init and reset
};

// Bits of _zLight::flags.
enum : uint32_t { ZLIGHT_ON = 0x1 };

// Effect kinds (zLightAsset::lightEffect).
enum : uint32_t {
    ZLIGHT_EFFECT_NONE = 0,
    ZLIGHT_EFFECT_FLICKER_SLOW = 2,
    ZLIGHT_EFFECT_FLICKER = 3,
    ZLIGHT_EFFECT_FLICKER_ERRATIC = 4,
    ZLIGHT_EFFECT_STROBE = 6,
    ZLIGHT_EFFECT_CAULDRON = 17,
    ZLIGHT_EFFECT_COUNT = 18,
};

// Most lights a scene registers, and most lights one environment pass adds.
constexpr uint32_t ZLIGHT_MAX = 32;

struct _zLight {
    xBase base;
    uint32_t flags;           // ZLIGHT_ON
    const zLightAsset* asset; // null when the asset is too short for its record
    iLight light;             // hw is null when the platform light could not be made
    xEnt* attached;
    int32_t reg; // the light's cell in the partition
    // The effect's state (32 bytes, zero-filled): flickers keep the time to the next change
    // in word 0; the cauldron the time to the next target and the target red, green, blue.
    float* effect_data;
    uint32_t effect_idx;
};

// Scene creation of a "LITE" asset (base type 37): the platform light from the asset,
// registered among the scene's lights (at most 32), its effect set up, filed in the light
// partition. One too short for its record keeps no asset and no light.
void zLightInit(_zLight* light, xAssetView view);
// Reset (10), On (38), Off (39).
int32_t zLightEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                      xParamWidget widget, uint32_t widgetID);
// Per frame: a light that is on follows its entity (1 above its model); the effect runs,
// on or off.
void zLightUpdate(xBase* light, xScene* sc, float dt);

// The saved state of a light is its base record (not its on flag or colour).
void zLightSave(_zLight* light, xSerial* s);
void zLightLoad(_zLight* light, xSerial* s);

// Each light that names an entity to follow gets it (only an entity; anything else is none).
void zLightResolveLinks();
// Destroys every registered light's platform light; none are registered after, and the
// partition (in the scene's memory) is forgotten.
void zLightDestroyAll();
// At scene init: no lights registered and no partition, whatever an earlier scene or run
// left (a run switched off mid-scene never destroys its lights; their memory is gone).
void zLightForgetAll();
// At environment init, before the lights are made: no lights registered, and the partition
// built with 10 x 1 x 10 cells over the partition volume, or the environment's world.
void zLightResetAll(xEnv* env);
// Null forgets the partition volume; the volume named "LIGHT_PARTITION" becomes it; any
// other is ignored.
void zLightSetVolume(zVolume* vol);

// Around the environment's drawing: the registered lights that are on and marked for the
// environment are switched to light the world only and appended to the light world's list
// (at most 32), then taken off its tail again.
void zLightAddLocalEnv();
void zLightRemoveLocalEnv();

// Before an entity's projected shadow: an entity without a shadow record gets one (1 above
// its model, pointing up), and the shadow light is set from the record.
void zLightAddLocal(xEnt* ent);

// The scene's registered lights (tests look at them).
uint32_t zLightCount();
_zLight* zLightGet(uint32_t index);
_tagPartition* zLightPartition();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLightKind;
