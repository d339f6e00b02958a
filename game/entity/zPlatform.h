// Platforms: entities moved by their own motion.
#pragma once

#include "core/entity/xEntDrive.h"
#include "core/entity/xEntMotion.h"
#include "core/util/xAssetView.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xScene;

// The platform asset: the 80-byte entity head, the platform's own 60 bytes, the motion
// record at byte 140, then the links at byte 200.
constexpr uint32_t ZPLATFORM_MOTION_OFFSET = 140;
constexpr uint32_t ZPLATFORM_ASSET_SIZE = 200;

struct zPlatform {
    zEnt ent;
    xEntMotion motion;
    // Riding another entity: turns with its driver's yaw.
    xEntDrive drv;
    // The platform kind (9 breakaway, 10 springboard); 0 until the platform kinds are built.
    uint8_t kind;
    // Breakaway and springboard platforms: 0 free, 1 the player is on it (a springboard also 2).
    int32_t state;
};

// Scene creation of a "PLAT" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), its drive record, and its move and translate callbacks.
void zPlatform_Init(zPlatform* plat, xAssetView view);
// Scene set-up of the motion.
void zPlatform_Setup(zPlatform* plat, xScene* sc);
// The entity, then its motion from the entity's pose. A platform without a model starts
// its motion frame from the asset's pose.
void zPlatform_Reset(zPlatform* plat, xScene* sc);
// The move callback: one frame of the motion, then the carry of a driver the platform
// rides, added to the motion's own move.
void zPlatform_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
// The translate callback: the entity, then the motion's world-space data.
void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPlatformKind;

// Does nothing yet. Once built: nonzero when the platform wants the camera to test its bound
// and model before sweeping against it. Answers 0.
int zPlatform_UsePartialCameraCollision(zPlatform* plat);

struct xCollis;
struct xVec3;
// Answers 0 yet. Once built: turns a paddle platform that an attack hit; nonzero when it
// turned.
uint32_t zPlatform_PaddleCollide(xCollis* coll, const xVec3* centre, const xVec3* dir,
                                 uint32_t sphereHit);
// True when the object was made by the platform kind.
bool zPlatform_Is(const xBase* object);
// The player got on a breakaway or springboard platform: state 0 becomes 1 (other kinds:
// nothing). Until the platform kinds are built no rumble or warning sound goes with it.
void zPlatform_Mount(zPlatform* plat);
// The player left it: state 1 (a springboard's 2 too) goes back to 0.
void zPlatform_Dismount(zPlatform* plat);
