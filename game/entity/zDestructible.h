// Destructible objects: a simple object or a platform with hit points and a row of damage
// states. Hits its mask accepts add damage; each threshold passed breaks the object into
// its next state (model, sounds, rumble, effects), and past the last state it is destroyed:
// it vanishes or stays as debris, maybe launched into the air first, and may come back
// after a while. Driven by a "DSTR" asset used in place.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "game/fx/zShrapnel.h"

#include <cstdint>

struct xBase;
struct xEnt;
struct xModelInstance;
struct xParamWidget;
struct xScene;
struct xSndGroup;

// The "DSTR" asset (big-endian, used in place): this head, then the state records back to
// back.
struct zDestructibleAssetHead {
    be<uint32_t> unused0;
    be<uint32_t> stateCount;
    be<uint32_t> hitPoints;
    // Bit n accepts hit source n; bit 1 (GENERAL) accepts every source.
    be<uint32_t> hitSourceMask;
    be<uint32_t> launchWhenDestroyed;
    // 0x1 run the launch timer, 0x2 explode while launched, 0x8 spare the player early on.
    be<uint32_t> flags;
    be<uint32_t> unused24;
    be<uint32_t> ambientSound;
    be<float> respawnTime; // seconds; 0 never
    be<uint32_t> unused36;
};
static_assert(sizeof(zDestructibleAssetHead) == 40);

// One state record: 52 bytes, then `animCount` animation ids.
struct zDestructibleStateAsset {
    be<uint32_t> threshold; // damage percent that breaks it; 100: final debris that stays
    be<uint32_t> modelID;
    be<uint32_t> breakEffect;
    be<uint32_t> hitEffect;
    be<uint32_t> loopSound1;
    be<uint32_t> soundFX;
    be<uint32_t> loopSound2;
    be<uint32_t> breakSoundFX;
    be<uint32_t> breakSound;
    be<uint32_t> hitRumble;
    be<uint32_t> breakRumble;
    be<uint32_t> burnFlags; // bits 0-3: one burn emitter each
    be<uint32_t> animCount;
};
static_assert(sizeof(zDestructibleStateAsset) == 52);

// Hit sources: the bit number in the hit-source mask.
enum : uint32_t {
    ZHIT_SOURCE_EVENT = 0,
    ZHIT_SOURCE_GENERAL = 1,
    ZHIT_SOURCE_PROJECTILE = 2,
    ZHIT_SOURCE_EXPLOSION = 3,
    ZHIT_SOURCE_MELEE_MID = 9,
    ZHIT_SOURCE_THROW = 14
};

// A burn emitter a state prepares (its player is not here): time, flags 0x1|0x2, the
// "PAREMIT_FIRESMOKE" emitter and its rate.
struct zDestructibleBurn {
    float time;
    uint32_t flags;
    xBase* emitter;
    uint32_t (*rate)(float t);
};

struct zDestructibleState {
    const zDestructibleStateAsset* asset;
    xModelInstance* model; // null when its model asset is missing
    uint32_t breakEffect, hitEffect;
    zShrapnelLaunchCB breakLaunch, hitLaunch; // null: no effect
    uint32_t threshold;
    xSndGroup* loopSound[2];
    xSndGroup* breakSound;
    int32_t loopHandle[2];
    int32_t breakHandle;
    uint32_t soundFX, breakSoundFX;
    xBase* hitRumble;
    xBase* breakRumble;
    const be<uint32_t>* anims; // the state's animation ids, in the asset
    uint32_t animCount;
    zDestructibleBurn burn[4];
    uint32_t burnCount;
};

struct zDestructible {
    const zDestructibleAssetHead* asset;
    uint32_t damage;
    uint32_t state;
    uint32_t stateCount, hitPoints, hitSourceMask, launchWhenDestroyed, flags;
    uint32_t startModelID;
    xSndGroup* ambientSound;
    int32_t ambientHandle;
    xModelInstance* model;     // the owner's, recorded by it
    xModelInstance* collModel; // the owner's, recorded by it
    // The owner's starting model, kept so that a destroyed or reset object looks whole again.
    xModelInstance* startModel;
    zDestructibleState* states;
    float launchTimer;  // 0: not launched
    float respawnTimer; // 0: not counting
    float respawnTime;
    // Called when the object is destroyed; the stacked-entity code sets it to drop what rests
    // on the object.
    void (*destroyedCB)(zDestructible* d, void* context);
    void* destroyedContext;
    xBase* lastHitter;
    uint8_t animControl; // the destructible picks the owner's animation
    uint8_t active;      // hits count
};

// Creates the destructible of `owner` from the DSTR asset with that id (nothing for id 0 or
// a missing asset) and resets it. The record is checked against the asset's bytes: a head
// that does not fit, a state count of 0, or a state (52 + 4N bytes) that runs past the end
// leaves the owner without one (d stays null, with a message).
void zDestructibleAsset_Init(uint32_t assetID, zDestructible*& d, xEnt* owner,
                             uint32_t modelInfoID);
// The same from the asset's bytes.
void zDestructibleAsset_Create(xAssetView asset, zDestructible*& d, xEnt* owner);
// Back to state 0 with no damage, active, every state's models, effects, sounds and rumble
// emitters looked up again. Nothing when d or its asset is null.
void zDestructibleAsset_Reset(zDestructible*& d, xEnt* owner);
// The owner's model looks like the starting model again, where it stands, with its bound
// refitted: what an owner's reset does before the destructible's. Nothing without a starting
// model, or when the model is the starting one already.
void zDestructibleAsset_RestoreStartModel(xEnt* owner, zDestructible* d);
// Looks each state's two rumble emitters up again by id, once every scene object exists.
void zDestructibleAsset_ReReset(zDestructible*& d, xEnt* owner);
// The events other objects send the owner: hits (58, 355, 357-360, 455, 643; 356 is no hit:
// without parameters 1 from GENERAL, else amount param[0] from source param[1]), Destroy
// (22), the launch (557), the respawn (558), Scene Prepare (87) and AnimPlay, AnimPlayLoop
// (1..N of the current state's list) and AnimPlayRandom (195, 196, 201).
void zDestructibleAsset_EventCB(xEnt* owner, xBase* from, zDestructible* d, uint32_t event,
                                const float* param, uint32_t widgetID);
// The launch timer (and the explosion of an exploding one) and the respawn timer.
void zDestructibleAsset_Update(xEnt* owner, zDestructible* d, xScene* scene, float dt);
// Adds `amount` damage in `state`: breaks through every threshold the damage percent (the
// whole part of 100 * damage / hit points; 0 hit points break at once) reaches, the first
// break alone playing its effects, and enters the state reached; past the last state the
// object is launched or destroyed.
void zDestructible_StateProcess(xEnt* owner, zDestructible* d, uint32_t amount, uint32_t state,
                                const float* param, const xVec3* dir, bool silent);
// Copies the owner model's two level-of-detail distances to every state model.
void zDestructibleAsset_CopyLODDistances(xEnt* owner, zDestructible* d);
// The owner's model takes the state's model (atomic, id, bound, buckets), keeping its own
// matrices, place, scale, colours and light kit; its bound is refitted.
void SwapModelThroughState(xEnt* owner, zDestructibleState* state, zDestructible* d);
// The bound-update callback of an exploding object in flight: a sphere of radius 0.5, that
// far above the model's position.
void DOBJ_alwaysUseSphere(xEnt* ent, xVec3* pos);
// 500 sin(pi t / 6): a burn rate rising and falling over 6 s.
uint32_t BurnSinRateCallback(float t);

// The destructible attached to a simple object or a platform, else null.
zDestructible* zDestructibleGetFromEntity(xEnt* ent);

// Sets the destroyed callback of the destructible attached to an entity; false when the
// entity has none.
bool zDestructibleSetDestroyedCB(xEnt* ent, void (*cb)(zDestructible*, void*), void* context);
