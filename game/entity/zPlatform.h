// Platforms: solid entities moved by their own motion that the player stands on and rides,
// with one behaviour per kind on top of the motion (conveyors, breakaways, springboards,
// see-saws, paddles, platforms moved only by script events).
#pragma once

#include "core/entity/xEntDrive.h"
#include "core/entity/xEntMotion.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xAssetView.h"
#include "game/entity/zEnt.h"

#include <cstdint>

struct xScene;
struct zDestructible;

// The platform asset: the 80-byte entity head, the platform's own 60 bytes, the motion
// record at byte 140, then the links at byte 200.
constexpr uint32_t ZPLATFORM_MOTION_OFFSET = 140;
constexpr uint32_t ZPLATFORM_ASSET_SIZE = 200;

// The platform's own part of its asset (bytes 80 to 139): the kind byte, the platform flags
// (ZPLATFORM_ASSET_*) and the kind record; a springboard's is zSpringboardAsset.
struct zPlatformAsset {
    uint8_t type;
    uint8_t pad;
    be<uint16_t> flags;
    uint8_t kind[56];
};
static_assert(sizeof(zPlatformAsset) == 60);
enum : uint16_t {
    ZPLATFORM_ASSET_SHAKE = 0x1,    // shakes when the player gets on or off
    ZPLATFORM_ASSET_AIR_ONLY = 0x2, // a springboard launches only a player coming down a jump
    ZPLATFORM_ASSET_SOLID = 0x4     // collidable after reset and Collision Reset
};
struct zSpringboardAsset {
    be<float> jmph[3];   // launch heights; the launch takes the largest
    be<float> jmpbounce; // the height for a bounce-attack landing; 0: the heights above
    be<uint32_t> animID[2]; // the spring and the idle animation (0: none)
    uint8_t pad[4];
    be<float> jmpdir[3];      // the launch velocity is this times the launch speed
    be<uint32_t> springflags; // 0x1, 0x2 camera choice; 0x4 takes the pad during the launch
};
static_assert(sizeof(zSpringboardAsset) == 44);
struct zBreakawayAsset {
    be<float> ba_delay;   // landing to collapse, seconds
    be<float> reset_delay; // how long it stays gone before it comes back
    uint8_t pad[4];
    be<float> collapseTime; // seconds after the collapse at which it stops colliding
};
static_assert(sizeof(zBreakawayAsset) == 16);
struct zTeeterAsset {
    uint8_t pad[4];
    be<float> itilt;    // largest tilt, radians
    be<float> tiltspd; // degrees a second per unit of the rider's offset
};
static_assert(sizeof(zTeeterAsset) == 12);
struct zPaddleAsset {
    be<int32_t> startOrient;
    be<int32_t> countOrient; // 1 to 6
    be<float> orientLoop;    // orientation 0 one full turn on, degrees
    be<float> orient[6];     // degrees about the local y axis
    be<uint32_t> paddleFlags; // ZPADDLE_*
    be<float> rotateSpeed;    // degrees a second
    be<float> accelTime;
    be<float> decelTime;
};
static_assert(sizeof(zPaddleAsset) == 52);
enum : uint32_t { ZPADDLE_FORWARD = 0x1, ZPADDLE_BACKWARD = 0x2, ZPADDLE_WRAP = 0x4 };

enum : uint8_t {
    ZPLATFORM_ER = 0,
    ZPLATFORM_MECH = 4,
    ZPLATFORM_CONVEYOR = 6,
    ZPLATFORM_BREAKAWAY = 9,
    ZPLATFORM_SPRINGBOARD = 10,
    ZPLATFORM_TEETER = 11,
    ZPLATFORM_PADDLE = 12,
    ZPLATFORM_FM = 13
};
// zPlatform::pflags
enum : uint16_t {
    ZPLATFORM_ON = 0x1,
    ZPLATFORM_LAUNCHER = 0x2, // a throw target; a springboard with it never launches
    ZPLATFORM_FM_PAUSED = 0x4,
    ZPLATFORM_PARTIAL_CAMERA = 0x8
};

// A platform moved only by script events: 13 channels, each a move with a trapezoidal speed
// profile (0-2 along its own axes, 3-5 along the world's, 6-8 turns about its own axes, 9-11
// about the world's, 12 a uniform scale).
constexpr int ZPLATFM_CHANNELS = 13;
struct zPlatFMRunTime {
    uint32_t flags; // bit c: channel c runs
    float tmr[ZPLATFM_CHANNELS];  // time left
    float ttime[ZPLATFM_CHANNELS]; // total time
    float atime[ZPLATFM_CHANNELS]; // time left at which acceleration ends
    float dtime[ZPLATFM_CHANNELS]; // time left at which deceleration begins
    float vms[ZPLATFM_CHANNELS];   // peak speed
    float dss[ZPLATFM_CHANNELS];   // amount left
    float dsv[ZPLATFM_CHANNELS];   // total amount
};

struct zPlatform {
    zEnt ent;
    xEntMotion motion;
    // Riding another entity: turns with its driver's yaw.
    xEntDrive drv;
    // The platform's part of the asset; null when the asset is too short to hold it.
    const zPlatformAsset* passet;
    // Per kind: extend/retract phase, mechanism state, breakaway state (0 waiting, 1 landed
    // on, 2 warning, 3 collapsing, 4 gone, 5 coming back), springboard (0 idle, 1 ridden),
    // paddle (0 still, 1/2 turning backward/forward, 3/4 bumping backward/forward).
    uint16_t state;
    uint16_t pflags; // ZPLATFORM_ON ...
    float tmr;       // breakaway, springboard and paddle timer
    int32_t ctr;     // paddle: orientation index; springboard: the bounce count
    xBase* lastMovePoint; // the move point last told Arrive
    xModelInstance* keptModel; // breakaway: the model every reset puts back
    int32_t moving;            // moved in the last update
    zPlatFMRunTime* fmrt;      // full-motion only
    zDestructible* destructible;
    float fallTime; // breakaway: seconds since the collapse
    xEntOpacity fade;
    iSndHandle warnSound; // the breakaway's warning, -1 when none
};

// The kind byte (0 for a platform without its own asset part; 1, plain, for a paddle whose
// count of orientations is outside 1..6), and a kind's record (null for another kind or a
// short asset).
uint8_t zPlatformType(const zPlatform* plat);
const zSpringboardAsset* zPlatformSpringboard(const zPlatform* plat);
const zBreakawayAsset* zPlatformBreakaway(const zPlatform* plat);
const zTeeterAsset* zPlatformTeeter(const zPlatform* plat);
const zPaddleAsset* zPlatformPaddle(const zPlatform* plat);

// Scene creation of a "PLAT" asset: the entity, its links, its motion (none when the asset
// is too short to hold it), its drive record, its callbacks and its kind's records (a
// breakaway's empty collision record, a springboard's animation table, the full-motion
// channels). A paddle asking for no orientation or more than six is a plain platform.
void zPlatform_Init(zPlatform* plat, xAssetView view);
// Scene set-up of the motion; a paddle stands again at its start; then the platform sends
// itself Run unless its motion starts stopped.
void zPlatform_Setup(zPlatform* plat, xScene* sc);
// Back to the asset's state: the entity, its motion, the on flag, the kind's start state,
// the collided-by mask from the asset's solid flag.
void zPlatform_Reset(zPlatform* plat, xScene* sc);
// The update callback: fade, entity update (which moves it), the kind's step, the Arrive
// events of its motion, StartMoving (226) and StopMoving (227) when that changes.
void zPlatform_Update(xEnt* ent, xScene* sc, float dt);
// The move callback: one frame of the motion, then the carry of a driver the platform
// rides, added to the motion's own move.
void zPlatform_Move(xEnt* ent, xScene* sc, float dt, xEntFrame* frame);
// The translate callback: the entity, then the motion's world-space data.
void zPlatformTranslate(xEnt* ent, xVec3* dpos, xMat4x3* dmat);
int32_t zPlatformEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                         xParamWidget widget, uint32_t widgetID);
// Draws the model of a visible platform.
void genericPlatRender(xEnt* ent);

// Forgets the scene's breakaway dust and collapse rumble, which lie in the scene's memory.
void zPlatform_SceneExit();
// The player got on a breakaway or springboard platform (other kinds: nothing): state 0
// becomes 1; the collapse rumble starts and a breakaway plays "CollapseWarn".
void zPlatform_Mount(zPlatform* plat);
// The player left it: state 1 (a springboard's 2 too) goes back to 0; the rumble and the
// warning stop.
void zPlatform_Dismount(zPlatform* plat);
// Bobs the platform by -a sin(w t) e^(-7t) along y, ending at the first zero after 1 s;
// nothing when the effect pools are empty.
void zPlatform_Shake(zPlatform* plat, float ignored, float amplitude, float frequency);
// Nonzero when the camera is to test the platform's bound and model before sweeping against
// it (Camera Collide Partial).
int zPlatform_UsePartialCameraCollision(zPlatform* plat);

// Starts a full-motion channel: param is amount, duration, acceleration and deceleration
// time; a duration of 0 or less does nothing.
void zPlatFM_EventSetup(zPlatform* plat, const float* param, int channel, uint32_t bit);
// Advances every running channel.
void zPlatFM_Update(zPlatform* plat, xScene* sc, float dt);
// One step of the breakaway's states.
void zPlatformBreakaway_Update(zPlatform* plat, xScene* sc, float dt);

struct xCollis;
// A pusher touched a paddle (coll's hit object): a still paddle turns one step, or bumps
// where it may not turn; 1 when a turn or bump started.
uint32_t zPlatform_PaddleCollide(xCollis* coll, const xVec3* hitPos, const xVec3* hitDir,
                                 uint32_t normalIsWorld);
// Starts a step (bumpOnly 0) or a bump in the direction's sign.
void zPlatform_PaddleStartRotate(xEnt* paddle, int direction, int bumpOnly);
// The turn's three phase durations; for t >= 0 the paddle's angle in degrees with t seconds
// of the turn left.
float SolvePaddleMotion(zPlatform* plat, float* phases, float t);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zPlatformKind;
// True when the object was made by the platform kind.
bool zPlatform_Is(const xBase* object);
