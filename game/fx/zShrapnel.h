// Shrapnel: "SHRP" assets describe bursts of timed fragments set off from a model (pieces
// that fly and bounce, particle emission, lightning arcs, sounds, explosions, screen warps,
// fire and further bursts). Fragments come from one fixed pool of 150 records.
#pragma once

#include "core/collision/xCollide.h"
#include "core/math/xMath3.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "game/fx/zExplosion.h"

#include <cstdint>

struct zScene;
struct zFrag;
struct zFragAsset;
struct zFragSide;
struct zShrapnelSide;
struct xModelInstance;
struct xParEmitter;
struct xParEmitterCustomSettings;
struct zLightning;
struct RpAtomic;
struct RwMatrixTag;

// ---- File records (big-endian, read in place, never written) --------------------------------

// Where a fragment takes a point, a direction or a matrix from, relative to a parent model.
struct zFragLocation {
    be<uint32_t> kind; // bit 0 follow; the rest: 0 model offset, 2 bone offset, 4 model tag
    be<int32_t> bone;  // kinds 0 and 2; kind 4: the tag's model-space point starts here
    be<float> offset[3];
    uint8_t tagRest[16];
    be<float> spread; // random radius; 0 or less: none
};
static_assert(sizeof(zFragLocation) == 40);

// The common head of every fragment record.
struct zFragAsset {
    be<uint32_t> type;
    be<uint32_t> id;
    be<uint32_t> parentID[2]; // 0: the burst's model; else an earlier fragment's
    be<float> lifetime;
    be<float> delay;
};
static_assert(sizeof(zFragAsset) == 24);

enum : uint32_t {
    ZFRAG_SHRAPNEL = 2,
    ZFRAG_PARTICLE = 3,
    ZFRAG_PROJECTILE = 4,
    ZFRAG_LIGHTNING = 5,
    ZFRAG_SOUND = 6,
    ZFRAG_EXPLOSION = 8,
    ZFRAG_DISTORTION = 9,
    ZFRAG_FIRE = 10,
};

// The record length of a fragment type; 0 for a type that is no fragment (0, 1, 7, 11+).
uint32_t zFragRecordLength(uint32_t type);

struct zFragShrapnelAsset : zFragAsset {
    be<uint32_t> shrapnelID;
    be<uint32_t> runtime; // not used: the side record keeps the asset
};
static_assert(sizeof(zFragShrapnelAsset) == 32);

// The emission settings inside a particle fragment, laid out as the emitter properties (312
// bytes) followed by the custom part.
struct zFragParticleSettingsAsset {
    uint8_t props[312]; // as xParEmitterPropsAsset: rate, life, sizes, colours at 12..252
    be<uint32_t> flags;
    be<uint32_t> unused316;
    be<float> pos[3], posPrev[3], vel[3], velPrev[3];
    be<float> angle;
    be<float> radius;
    be<uint32_t> volumeID;
    uint8_t unused380[8];
};
static_assert(sizeof(zFragParticleSettingsAsset) == 388);

struct zFragParticleAsset : zFragAsset {
    zFragLocation source;
    zFragLocation vel;
    zFragParticleSettingsAsset settings;
    be<uint32_t> flags; // bit 0: evaluate both locations when the delay ends
    be<uint32_t> emitterID;
    be<uint32_t> runtime;
};
static_assert(sizeof(zFragParticleAsset) == 504);

struct zFragProjectileAsset : zFragAsset {
    be<uint32_t> modelInfoID;
    be<uint32_t> runtimeModel;
    zFragLocation launch;
    zFragLocation vel;
    zFragLocation velPlusMinus;
    zFragLocation rot;
    zFragLocation rotPlusMinus;
    be<float> bounce;
    be<int32_t> maxBounces; // negative: no limit
    be<uint32_t> flags;
    be<uint32_t> childID; // a SHRP asset set off where the projectile ends
    be<uint32_t> runtimeChild;
    be<float> minScale;
    be<float> maxScale;
    be<uint32_t> scaleCurveID;
    be<uint32_t> runtimeCurve;
    be<float> gravity;
};
static_assert(sizeof(zFragProjectileAsset) == 272);

// Projectile flags.
enum : uint32_t {
    ZFRAG_PROJ_BOUNCE = 0x1,
    ZFRAG_PROJ_SCALE_BY_LIFE = 0x4,
    ZFRAG_PROJ_VEL_FROM_LOC = 0x8,
    ZFRAG_PROJ_SETUP_AT_START = 0x10,
    ZFRAG_PROJ_FACE = 0x20,
    ZFRAG_PROJ_NO_BURST_VEL = 0x40,
    ZFRAG_PROJ_FROZEN = 0x80,
    ZFRAG_PROJ_SPIN_FROM_LOC = 0x100,
    ZFRAG_PROJ_SPIN_RANDOM = 0x200,
    ZFRAG_PROJ_VEL_RANDOM = 0x400,
    ZFRAG_PROJ_HIDDEN = 0x800,
    ZFRAG_PROJ_OWN_SCALE = 0x1000,
    ZFRAG_PROJ_SHRINK = 0x2000,
};

struct zFragLightningAsset : zFragAsset {
    zFragLocation start;
    zFragLocation end;
    uint8_t unused[8];
};
static_assert(sizeof(zFragLightningAsset) == 112);

struct zFragSoundAsset : zFragAsset {
    be<uint32_t> soundGroupID;
    zFragLocation source;
};
static_assert(sizeof(zFragSoundAsset) == 68);

struct zFragExplosionAsset : zFragAsset {
    be<uint32_t> type;  // explosion type name hash
    zFragLocation loc;  // follow bit: a trail that follows
    be<uint32_t> flags; // bit 0: evaluate the location when the delay ends
};
static_assert(sizeof(zFragExplosionAsset) == 72);

struct zFragDistortionAsset : zFragAsset {
    be<uint32_t> type; // screen-warp type name hash
    zFragLocation loc;
    be<uint32_t> flags; // bit 0 with the follow bit: one warp that follows, no repeats
    be<float> value[4]; // two before the type, two after it
    be<float> interval; // seconds between repeats; 0 none
};
static_assert(sizeof(zFragDistortionAsset) == 92);

struct zFragFireAsset : zFragAsset {
    zFragLocation loc;
    be<uint32_t> flags; // bit 0: the flames sit on the ground
    be<float> radius;
    be<float> size;
    be<float> life;
    be<float> strength;
    uint8_t soundSource[8]; // not read: no sound source reaches the fire from asset bytes
};
static_assert(sizeof(zFragFireAsset) == 92);

// The asset's head; the fragment records follow back to back.
struct zShrapnelAsset {
    be<uint32_t> fassetCount;
    be<uint32_t> shrapnelID;
    be<uint32_t> runtimeInit; // not used: the side table keeps the init
};
static_assert(sizeof(zShrapnelAsset) == 12);

// ---- Run time -------------------------------------------------------------------------------

typedef void (*zFragCB)(zFrag* frag, const zFragAsset* record);
// Sets off the shrapnel asset with that id from a parent model, with an initial velocity
// (null: none) and a callback for every fragment placed (null: none).
typedef void (*zShrapnelLaunchCB)(uint32_t assetId, xModelInstance* parent, const xVec3* vel,
                                  zFragCB cb);

// What the scene set-up resolved for one fragment record: the record and its run-time links,
// kept out of the asset's bytes.
struct zFragSide {
    const uint8_t* rec; // the record (its whole length lies inside the asset)
    uint32_t type;
    uint32_t id;
    const zShrapnelSide* shrapnel;       // shrapnel: the chained asset; projectile: the end burst
    xParEmitter* emitter;                // particle
    xParEmitterCustomSettings* settings; // particle: a native copy shared by its fragments
    RpAtomic* model;                     // projectile
    xAssetView curve;                    // projectile's scale curve
    float interval;                      // distortion: repeat interval (native copy)
};

struct zShrapnelSide {
    uint32_t id;
    zShrapnelLaunchCB init;
    const zFragSide* frags;
    uint32_t count; // records that could be walked
};

struct zFragProjectile {
    xModelInstance* model;
    xParabola path;
    float spin;
    float time;
    float hitTime; // 1e38: none
    int32_t bounces;
    float scale;
    float fade;
    float reflect;   // -(1 + restitution)
    float velFactor; // after a bounce
    xVec3 hitNorm;
    xVec3 axis; // the spin axis, or the facing direction in face mode
    uint32_t flags;
    uint32_t childID; // the end burst's id, 0 none
    uint8_t hasPath;  // 0: no parent model, so the projectile stays where its owner puts it
};

struct zFrag {
    uint32_t type; // 0: free
    const zFragSide* asset;
    float delay;
    float age;
    float life;
    void (*update)(zFrag* frag, float dt);
    void (*release)(zFrag* frag);
    // A parent freed while the fragment still needs it (a projectile that ended) is replaced
    // by a stand-in that keeps its last root matrix.
    xModelInstance* parent[2];
    zFrag* prev;
    zFrag* next;

    zFragProjectile proj;
    zLightning* lightning;
    int32_t sound; // -1 none
    zExplosion::trail_emitter trail;
    xVec3 pos; // explosion, distortion
    int32_t warpType;
    float warpTimer;
};

constexpr int32_t ZSHRAPNEL_POOL_SIZE = 150;

// Start-up: the (empty) per-asset init table, the lightning request and the cinematic
// carrier's record.
void zShrapnel_GameInit();
// Scene set-up: empties the pool and resolves every "SHRP" asset of the scene into the side
// table (an asset whose records cannot be walked keeps the records before the bad one).
// Past 128 assets, 1,024 fragment records or 128 particle records the rest is left out, and
// each cap reached says so once a scene, naming the asset.
void zShrapnel_SceneInit(zScene* sc);
// The same for the given asset bytes (what the scene set-up does with its "SHRP" assets).
void zShrapnel_SetAssets(const xAssetView* assets, int count);
// Every frame: starts fragments whose delay ran out and runs the kind lists.
void zShrapnel_Update(float dt);
// Scene reset: releases every fragment in use, waiting ones too.
void zShrapnel_SceneReset();
// Scene exit: the same, and the side table is forgotten (the next scene's objects that ask
// for a launch before its set-up have it built from their packs).
void zShrapnel_SceneExit();
// The launch kept for the shrapnel asset with that id; null when the scene has none.
zShrapnelLaunchCB zShrapnel_FindLaunchCB(uint32_t id);
// The side record of the scene's shrapnel asset with that id; null when none.
const zShrapnelSide* zShrapnel_Find(uint32_t id);
// The init of every asset: sets the burst off.
void zShrapnel_DefaultInit(const zShrapnelSide* asset, xModelInstance* model, const xVec3* vel,
                           zFragCB cb);
// A burst from a cutscene model given by its atomic and bone matrices (entry 0 the root).
void zShrapnel_CinematicInit(const zShrapnelSide* asset, RpAtomic* atomic, RwMatrixTag* matrices,
                             const xVec3* vel, zFragCB cb);

// Locations on a model (null: the world origin with no rotation).
void zFragLoc_InitVec(const zFragLocation* loc, xVec3* out, xModelInstance* model);
void zFragLoc_InitDir(const zFragLocation* loc, xVec3* out, xModelInstance* model);
void zFragLoc_InitMat(const zFragLocation* loc, xMat4x3* out, xModelInstance* model);

// Inspection for the scene's drawing and for tests.
int32_t zShrapnel_NumActive();
// The first running projectile; the list goes on through next.
zFrag* zShrapnel_Projectiles();
// The first fragment waiting out its delay.
zFrag* zShrapnel_Waiting();
// The first running fragment of a kind with a list (3, 4, 5, 6, 8, 9).
zFrag* zShrapnel_Running(uint32_t type);
// The sweep of a bouncing projectile against the scene's level (tests replace it).
extern uint32_t (*zShrapnelHitsEnv)(xParabola* path, zScene* sc, xCollis* coll);
// The carrier's model when the burst comes from zShrapnel_CinematicInit (tests).
extern RpAtomic* sCinModel;
// Puts a caller's own record at the front of the running projectiles (tests of the drawing);
// the next scene set-up forgets it.
void zShrapnel_LinkProjectile(zFrag* frag);
