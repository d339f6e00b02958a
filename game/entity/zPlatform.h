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

// The platform's own part of its asset (bytes 80 to 139): the kind byte, the platform flags
// (0x1 shake when the player gets on or off, 0x2 a springboard launches only a player coming
// down from a jump) and the kind record; a springboard's is zSpringboardAsset.
struct zPlatformAsset {
    uint8_t type;
    uint8_t pad;
    be<uint16_t> flags;
    uint8_t kind[56];
};
static_assert(sizeof(zPlatformAsset) == 60);
struct zSpringboardAsset {
    be<float> jmph[3];  // launch heights; the launch takes the largest
    be<float> jmpbounce; // the height for a bounce-attack landing; 0: the heights above
    be<uint32_t> animID[2];
    uint8_t pad[4];
    be<float> jmpdir[3]; // the launch velocity is this times the launch speed
    be<uint32_t> springflags; // 0x1, 0x2 camera choice; 0x4 takes the pad during the launch
};
static_assert(sizeof(zSpringboardAsset) == 44);
enum : uint8_t { ZPLATFORM_BREAKAWAY = 9, ZPLATFORM_SPRINGBOARD = 10 };
enum : uint16_t { ZPLATFORM_ON = 0x1, ZPLATFORM_LAUNCHER = 0x2 };

struct zPlatform {
    zEnt ent;
    xEntMotion motion;
    // Riding another entity: turns with its driver's yaw.
    xEntDrive drv;
    // The platform's part of the asset; null when the asset is too short to hold it.
    const zPlatformAsset* passet;
    uint16_t state;  // per kind; breakaway and springboard: 0 idle, 1 ridden
    uint16_t pflags; // ZPLATFORM_ON, ZPLATFORM_LAUNCHER
    float tmr;       // springboard: the bounce cool-down
    int32_t ctr;     // springboard: the bounce count
};

// The kind byte (0 for a platform without its own asset part), and a springboard's record
// (null for another kind or a short asset).
uint8_t zPlatformType(const zPlatform* plat);
const zSpringboardAsset* zPlatformSpringboard(const zPlatform* plat);
// The player got on or off a breakaway or springboard platform (other kinds: nothing): on
// moves the state from 0 to 1, off moves it back to 0 (a springboard's also from 2).
void zPlatform_Mount(zPlatform* plat);
void zPlatform_Dismount(zPlatform* plat);
// Does nothing yet. Once built: shakes the platform.
void zPlatform_Shake(zPlatform* plat, float dt, float amplitude, float frequency);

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
