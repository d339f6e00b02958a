/*
 * Gives simple objects and platforms a damage model read from a destructible asset: a head, then
 * the states, each a state record followed by its animation ids. zDestructibleAsset_Create checks
 * that every state fits the asset, allocates the runtime object and its states from the active
 * heap, and calls zDestructibleAsset_Reset, which resolves each state's models, effects, sounds,
 * rumble emitters and burn entries. Hit events add damage, and zDestructible_StateProcess steps
 * through the states by percent of hit points against each threshold; running past the last state
 * launches or destroys the owner. zDestructibleAsset_Update, called once per frame, times a
 * launch, an explosion's collision checks and the respawn. The owner's own model instance is
 * reshaped in place by copying the look of the current state's model.
 */
#include "game/entity/zDestructible.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xCollide.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/snd/xSndMgr.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zPlatform.h"
#include "game/event/zEvent.h"
#include "game/entity/zGrid.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t EV_VISIBLE = 3;
constexpr uint32_t EV_INVISIBLE = 4;
constexpr uint32_t EV_DISABLE = 2;
constexpr uint32_t EV_RESET = 10;
constexpr uint32_t EV_STOP = 19;
constexpr uint32_t EV_DESTROY = 22;
constexpr uint32_t EV_PLAY = 24;
constexpr uint32_t EV_HIT = 58;
constexpr uint32_t EV_COLLISION_ON = 83;
constexpr uint32_t EV_COLLISION_OFF = 84;
constexpr uint32_t EV_SCENE_PREPARE = 87;
constexpr uint32_t EV_ANIM_PLAY = 195;
constexpr uint32_t EV_ANIM_PLAY_LOOP = 196;
constexpr uint32_t EV_ANIM_PLAY_RANDOM = 201;
constexpr uint32_t EV_START_RUMBLE = 231;
constexpr uint32_t EV_LAUNCH = 557;
constexpr uint32_t EV_RESPAWN = 558;

// zDestructibleAsset_Update runs the launch timer only while LAUNCH_TIMER or SPARE_PLAYER is set.
// EXPLODE makes a launched object run zDestructible_AffectAll, and SPARE_PLAYER keeps the player
// from being hit until the grace period has passed.
constexpr uint32_t FLAG_LAUNCH_TIMER = 0x1;
constexpr uint32_t FLAG_EXPLODE = 0x2;
constexpr uint32_t FLAG_SPARE_PLAYER = 0x8;

// A non-zero starting value for the respawn timer: zDestructibleAsset_Update only counts a timer
// that is non-zero, so setting this value starts the count.
constexpr float RESPAWN_THRESHOLD = 1e-5f;
// Seconds from a launch to the destruction, the launch's angle above the ground (degrees,
// turned by DEG_TO_RAD with pi taken as 22/7) and speed, the explosion's radius, the longest
// flight of an exploding object, the player's grace after a launch.
constexpr float HIT_TO_DESTROY_TIME = 0.5f;
constexpr float DEG_TO_RAD = 0.0174603f;
constexpr float LAUNCH_ANGLE = 70.0f;
constexpr float LAUNCH_VEL = 10.0f;
constexpr float DAMAGE_RADIUS = 1.0f;
constexpr float MAX_TIME_NO_COLLISIONS = 0.5f;
constexpr float PLAYER_SPARE_TIME = 0.3f;
// Likewise a non-zero launchTimer marks a launch in flight, and 0 means no launch.
constexpr float LAUNCH_STARTED = 1e-6f;
constexpr float DOBJ_STD_BOUND_VAR = 0.5f;
// A state whose threshold is exactly 100 stays visible as debris when it is destroyed, instead of
// the owner being hidden.
constexpr uint32_t FINAL_THRESHOLD = 100;

const uint32_t MODL = xFourCC('M', 'O', 'D', 'L');

bool isHit(uint32_t event) {
    switch (event) {
    case EV_HIT:
    case 355: // Hit Melee
    case 357: // Hit Bubble Bash
    case 358: // Hit Bubble Bowl
    case 359: // Hit Dorrel Slam
    case 360: // Hit By Throwable
    case 455: // Hit Cruise Bubble
    case 643: // Hit Dorrel Cartwheel
        return true;
    default:
        return false; // 356, Hit Bubble Bounce, among them
    }
}

// The model's matrix is preferred, then the motion frame; an owner with neither reports the
// origin.
xVec3 ownerPos(const xEnt* owner) {
    if (owner->model != nullptr && owner->model->Mat != nullptr)
        return owner->model->Mat->pos;
    if (owner->frame != nullptr)
        return owner->frame->transform.pos;
    return {0.0f, 0.0f, 0.0f};
}

// The owner tells itself: its own handler and its links react, and the destructible does
// not hear it again.
void tellSelf(xEnt* owner, uint32_t event, ForceEvent force = FORCE_EVENT_IF_ENABLED) {
    zEntEvent(&owner->base, 0, &owner->base, event, nullptr, xParamWidget::none(), 0, force);
}

// The model of a state: the id as it stands, else with ".dff" appended.
RpAtomic* findModel(uint32_t id, uint32_t* found) {
    if (id == 0)
        return nullptr;
    if (void* a = xSTFindAssetOfType(id, MODL, nullptr)) {
        *found = id;
        return static_cast<RpAtomic*>(a);
    }
    const uint32_t dff = xStrHashCat(id, ".dff");
    if (void* a = xSTFindAssetOfType(dff, MODL, nullptr)) {
        *found = dff;
        return static_cast<RpAtomic*>(a);
    }
    return nullptr;
}

// The id that found the atomic is stored in ModelID, which SwapModelThroughState and
// zDestructibleAsset_RestoreStartModel compare.
xModelInstance* loadModel(uint32_t id) {
    uint32_t found = 0;
    RpAtomic* atomic = findModel(id, &found);
    if (atomic == nullptr)
        return nullptr;
    xModelInstance* m = xEntLoadModel(nullptr, atomic, nullptr);
    if (m != nullptr)
        m->ModelID = found;
    return m;
}

zShrapnelLaunchCB findEffect(uint32_t id) {
    return id != 0 ? zShrapnel_FindLaunchCB(id) : nullptr;
}

void spawnEffect(zShrapnelLaunchCB cb, uint32_t id, xModelInstance* model, const xVec3* dir) {
    if (cb != nullptr)
        cb(id, model, dir, nullptr);
}

xSndGroup* soundGroup(uint32_t id) {
    return id != 0 ? xSndMgrGetSoundGroup(id) : nullptr;
}

void playSound(xSndGroup* group, int32_t& handle, xEnt* owner) {
    if (group == nullptr)
        return;
    const xVec3 pos = ownerPos(owner);
    handle = xSndMgrPlay(group, 0, &pos, nullptr, nullptr, nullptr, nullptr);
}

// The handle always ends at -1, the value that means nothing is playing.
void stopSound(int32_t& handle) {
    if (handle != -1)
        xSndMgrStop(handle);
    handle = -1;
}

// Play (24) and Stop (19) go to sound-effect objects only.
void tellSoundFX(uint32_t id, uint32_t event) {
    if (id == 0)
        return;
    xBase* b = zSceneFindObject(id);
    if (b != nullptr && b->kind == &xSoundFXKind)
        zEntEvent(b, event);
}

xBase* findRumble(uint32_t id) {
    if (id == 0)
        return nullptr;
    xBase* b = zSceneFindObject(id);
    return b != nullptr && b->kind == &xRumbleSphericalEmitterKind ? b : nullptr;
}

// The emitter moves to the owner and starts for the player's pad.
void startRumble(xBase* emitter, xEnt* owner) {
    if (emitter == nullptr || emitter->kind != &xRumbleSphericalEmitterKind)
        return;
    reinterpret_cast<xRumble::sphericalEmitter*>(emitter)->UpdatePosition(ownerPos(owner));
    // The first parameter carries the index of the active pad.
    const float param[4] = {static_cast<float>(globals.currentActivePad), 0.0f, 0.0f, 0.0f};
    zEntEvent(emitter, EV_START_RUMBLE, param);
}

// The animation the destructible picks for a simple object; platforms leave it alone.
void playAnim(xEnt* owner, zDestructible* d, uint32_t index) {
    // Nothing plays unless animControl is set, and an index past the state's list plays id 0.
    if (!d->animControl || d->state >= d->stateCount)
        return;
    const zDestructibleState& s = d->states[d->state];
    const uint32_t id = index < s.animCount ? static_cast<uint32_t>(s.anims[index]) : 0;
    if (owner->base.kind == &zEntSimpleObjKind || owner->base.kind == &zEntTrackKind)
        zEntSimpleObj_SetOwnAnimation(reinterpret_cast<zEntSimpleObj*>(owner), id);
}

// What the owner's model takes from a state model: how it looks, not where it is, its
// matrices or its place in the model pools.
void copyLook(xModelInstance* to, const xModelInstance* from) {
    to->Atomic = from->Atomic;
    to->PipeFlags = from->PipeFlags;
    to->Layer = from->Layer;
    to->AlphaDiscard = from->AlphaDiscard;
    to->PipeExtra = from->PipeExtra;
    to->SortBias = from->SortBias;
    to->FadeStart = from->FadeStart;
    to->FadeEnd = from->FadeEnd;
    to->Bucket = from->Bucket;
    to->Bound = from->Bound;
    to->ModelID = from->ModelID;
    to->ShadowRaster = from->ShadowRaster;
    to->ShadowRasterKnown = from->ShadowRasterKnown;
    // The hidden bit is cleared, so a copied look is always shown.
    to->Flags = static_cast<uint16_t>(from->Flags & ~XMODEL_HIDDEN);
}

void refitBound(xEnt* owner) {
    // The box is fitted to the separate collision model when there is one; bound types other than
    // OBB and BOX are left to zEntBoundUpdate alone.
    xModelInstance* m = owner->collModel != nullptr ? owner->collModel : owner->model;
    if (m == nullptr)
        return;
    if (owner->bound.type == XBOUND_TYPE_OBB)
        xBoxForModelLocal(owner->bound.box.box, m, false);
    else if (owner->bound.type == XBOUND_TYPE_BOX)
        xBoxForModel(owner->bound.box.box, m, false);
    zEntBoundUpdate(owner);
}

// The owner's model turns back into its starting model, where it stands.
void restoreStartModel(xEnt* owner, zDestructible* d) {
    xModelInstance* m = owner->model;
    if (m == nullptr || d->startModel == nullptr)
        return;
    copyLook(m, d->startModel);
    m->ModelID = d->startModelID;
    // A separate collision model is restored too, but only when a distinct starting collision
    // model exists.
    if (owner->collModel != nullptr && owner->collModel != m && d->collModel != nullptr &&
        d->collModel != owner->collModel)
        copyLook(owner->collModel, d->collModel);
    refitBound(owner);
}

void destroy(xEnt* owner, zDestructible* d);
void launch(xEnt* owner, zDestructible* d, const float* param);

// The hit a record states: amount and source from the parameters, or 1 from GENERAL.
void hit(xEnt* owner, xBase* from, zDestructible* d, const float* param) {
    if (!d->active)
        return;
    d->lastHitter = from;
    uint32_t amount = 1, source = ZHIT_SOURCE_GENERAL;
    if (param != nullptr) {
        // Values outside 0..2^32 become amount 0 and source 0xFFFFFFFF, which only the GENERAL bit
        // accepts. For example, param {2, 3, …} hits for 2 from source 3 and is accepted when the
        // mask has bit 3 or GENERAL. A non-null param must hold at least four floats.
        amount = param[0] >= 0.0f && param[0] < 4294967296.0f ? static_cast<uint32_t>(param[0]) : 0;
        source = param[1] >= 0.0f && param[1] < 4294967296.0f ? static_cast<uint32_t>(param[1])
                                                              : 0xFFFFFFFFu;
    }
    // A source past the mask's 32 bits is heard only through GENERAL.
    const bool accepted = (d->hitSourceMask & (1u << ZHIT_SOURCE_GENERAL)) ||
                          (source < 32 && (d->hitSourceMask & (1u << source)));
    if (!accepted)
        return;
    // The horizontal part comes from param[2] and param[3], and the upward part is always 3.
    const xVec3 dir = param != nullptr ? xVec3{param[2], 3.0f, param[3]} : xVec3{0.0f, 3.0f, 0.0f};
    // The ambient loop stops at the first accepted hit and is started again only by Scene Prepare.
    stopSound(d->ambientHandle);
    // Damage is processed from the current state, so states already passed are not tested again.
    zDestructible_StateProcess(owner, d, amount, d->state, param, &dir, false);
    tellSelf(owner, EV_HIT);
}

// Past the last state: the last hitter launches the object or destroys it.
void pastTheLast(xEnt* owner, zDestructible* d, const float* param) {
    // The state is held at the last index so later lookups stay inside the array.
    d->state = d->stateCount - 1;
    if (d->launchWhenDestroyed)
        launch(owner, d, param);
    else
        destroy(owner, d);
}

// Sets up the state at d->state. The previous state's loop sounds stop; this state's loops,
// sound-effect object, model, first animation and hit rumble start; the hit effect spawns only
// when silent is false.
void enterState(xEnt* owner, zDestructible* d, const xVec3* dir, bool silent) {
    zDestructibleState& s = d->states[d->state];
    if (d->state > 0) {
        zDestructibleState& prev = d->states[d->state - 1];
        stopSound(prev.loopHandle[0]);
        stopSound(prev.loopHandle[1]);
        if (prev.soundFX != 0)
            tellSoundFX(s.soundFX, EV_STOP);
    }
    playSound(s.loopSound[0], s.loopHandle[0], owner);
    playSound(s.loopSound[1], s.loopHandle[1], owner);
    tellSoundFX(s.soundFX, EV_PLAY);
    SwapModelThroughState(owner, &s, d);
    playAnim(owner, d, 0);
    startRumble(s.hitRumble, owner);
    if (!silent && s.model != nullptr)
        spawnEffect(s.hitLaunch, s.hitEffect, s.model, dir);
}

void destroy(xEnt* owner, zDestructible* d) {
    // The callback runs first, even when there are no states.
    if (d->destroyedCB != nullptr)
        d->destroyedCB(d, d->destroyedContext);
    if (d->stateCount == 0)
        return;
    if (d->state >= d->stateCount)
        d->state = d->stateCount - 1;
    zDestructibleState& s = d->states[d->state];
    if (d->state > 0) {
        zDestructibleState& prev = d->states[d->state - 1];
        stopSound(prev.loopHandle[0]);
        stopSound(prev.loopHandle[1]);
        if (prev.soundFX != 0)
            tellSoundFX(s.soundFX, EV_STOP);
    }
    SwapModelThroughState(owner, &s, d);
    playAnim(owner, d, 0);
    startRumble(s.hitRumble, owner);
    if (s.model != nullptr)
        spawnEffect(s.hitLaunch, s.hitEffect, s.model,
                    owner->frame != nullptr ? &owner->frame->velocity : nullptr);
    // A debris state keeps its model visible and its loops playing. Any other state puts the
    // starting model back and turns the owner invisible, with no collision.
    const bool debris = s.threshold == FINAL_THRESHOLD;
    if (!debris) {
        restoreStartModel(owner, d);
        tellSelf(owner, EV_COLLISION_OFF);
        tellSelf(owner, EV_INVISIBLE);
    } else {
        playSound(s.loopSound[0], s.loopHandle[0], owner);
        playSound(s.loopSound[1], s.loopHandle[1], owner);
        tellSoundFX(s.soundFX, EV_PLAY);
    }
    // Once inactive, hit() ignores further hits until a Reset sets active again.
    d->active = 0;
    d->lastHitter = nullptr;
    tellSelf(owner, EV_DESTROY);
    // This starts the respawn count, which leads to a respawn only when the asset's respawnTime is
    // non-zero.
    d->respawnTimer = RESPAWN_THRESHOLD;
    if (!debris)
        tellSelf(owner, EV_DISABLE);
}

// The owner flies off 70 degrees above the horizontal direction of the hit (its own facing
// when the hit gave none), at the launch speed, under gravity.
void launch(xEnt* owner, zDestructible* d, const float* param) {
    d->launchTimer = LAUNCH_STARTED;
    owner->physFlags |= XENT_PHYS_VELOCITY | XENT_PHYS_GRAVITY;
    float hx = param != nullptr ? param[2] : 0.0f;
    float hz = param != nullptr ? param[3] : 0.0f;
    float len = std::sqrt(hx * hx + hz * hz);
    // A hit with no horizontal part (length not above 1e-6) falls back to the model's facing, then
    // to +z.
    if (!(len > 1e-6f) && owner->model != nullptr && owner->model->Mat != nullptr) {
        hx = owner->model->Mat->at.x;
        hz = owner->model->Mat->at.z;
        len = std::sqrt(hx * hx + hz * hz);
    }
    if (!(len > 1e-6f)) {
        hx = 0.0f;
        hz = 1.0f;
        len = 1.0f;
    }
    // For example, 70 × 0.0174603 is about 1.2222 rad, and dividing cos by len normalises the
    // direction, so a hit along +x gives a velocity of about (3.42, 9.40, 0).
    const float a = LAUNCH_ANGLE * DEG_TO_RAD;
    const float c = std::cos(a) / len, s = std::sin(a);
    if (owner->frame != nullptr)
        owner->frame->velocity = xVec3{hx * c, s, hz * c} * LAUNCH_VEL;
    tellSelf(owner, EV_COLLISION_ON);
    tellSelf(owner, EV_VISIBLE);
}

void endLaunch(xEnt* owner, zDestructible* d) {
    // A timer of 0 stops both the launch branch in zDestructibleAsset_Update and the contact test
    // in zDestructible_AffectAll.
    d->launchTimer = 0.0f;
    d->launchWhenDestroyed = 0;
    destroy(owner, d);
}

bool anyHit(const xEntCollis& c, uint8_t start, uint8_t end) {
    // The scan stops at index 18 whatever range the collision reports.
    for (uint32_t i = start; i < end && i < 18; i++)
        if (c.colls[i].flags & XCOLLIS_HIT)
            return true;
    return false;
}

void sendBlast(xEnt* to, xEnt* owner) {
    const xVec3 v = owner->frame != nullptr ? owner->frame->velocity : xVec3{0.0f, 0.0f, 0.0f};
    // Source 0, one point, then the blast's direction.
    const float param[6] = {0.0f, 0.0f, 1.0f, v.x, v.y, v.z};
    zEntEvent(&owner->base, 0, &to->base, EV_HIT, param, xParamWidget::none(), 0,
              FORCE_EVENT_IF_ENABLED);
}

// An exploding object in flight hits the player near it (after the grace), stops at the
// first contact, and hits the enemies and dynamic entities it touches.
void zDestructible_AffectAll(xEnt* owner, zDestructible* d, xScene* scene, float dt) {
    // The squared distance is compared with the radius squared, so the player is hit within one
    // unit of the owner.
    if (!(d->flags & FLAG_SPARE_PLAYER)) {
        xEnt* player = globals.player.ent;
        if (player != nullptr && player != owner && player->frame != nullptr &&
            owner->frame != nullptr) {
            const xVec3 dv = player->frame->transform.pos - owner->frame->transform.pos;
            if (xVec3Length2(&dv) <= DAMAGE_RADIUS * DAMAGE_RADIUS)
                sendBlast(player, owner);
        }
    }
    // Without a model, a frame or a scene no collision runs, and only the time-out can end the
    // flight.
    if (owner->model == nullptr || owner->frame == nullptr || scene == nullptr) {
        if (d->launchTimer > MAX_TIME_NO_COLLISIONS)
            endLaunch(owner, d);
        return;
    }
    // The owner's bound callback and collision record are swapped out for these checks and put
    // back at the end; the record used is a function-local static shared by every destructible.
    void (*keptBound)(xEnt*, xVec3*) = owner->boundUpdate;
    xEntCollis* keptCollis = owner->collis;
    owner->boundUpdate = DOBJ_alwaysUseSphere;
    static xEntCollis coll;
    std::memset(static_cast<void*>(&coll), 0, sizeof(coll));
    // First pass: any contact in any of the four ranges ends a running launch.
    coll.chk_flags = 0x3E;
    owner->collis = &coll;
    xEntCollide(owner, scene, dt);
    const bool contact =
        anyHit(coll, coll.env_start, coll.env_end) || anyHit(coll, coll.npc_start, coll.npc_end) ||
        anyHit(coll, coll.dyn_start, coll.dyn_end) || anyHit(coll, coll.stat_start, coll.stat_end);
    if (contact && d->launchTimer != 0.0f)
        endLaunch(owner, d);

    std::memset(static_cast<void*>(&coll), 0, sizeof(coll));
    // Second pass: a sphere of the damage radius collects the dynamic and NPC entities it touches,
    // except the owner, and each one is sent a blast.
    coll.chk_flags = 0x0C;
    owner->bound.type = XBOUND_TYPE_SPHERE;
    owner->bound.sph.r = DAMAGE_RADIUS;
    xEntCollide(owner, scene, dt);
    xEnt* hitEnts[18];
    uint32_t n = 0;
    auto collect = [&](uint8_t start, uint8_t end) {
        for (uint32_t i = start; i < end && i < 18; i++)
            if ((coll.colls[i].flags & XCOLLIS_HIT) && coll.colls[i].optr != nullptr &&
                coll.colls[i].optr != owner)
                hitEnts[n++] = coll.colls[i].optr;
    };
    collect(coll.dyn_start, coll.dyn_end);
    collect(coll.npc_start, coll.npc_end);
    for (uint32_t i = 0; i < n; i++)
        sendBlast(hitEnts[i], owner);

    // After 0.5 s of flight the launch ends even without contact.
    if (d->launchTimer > MAX_TIME_NO_COLLISIONS)
        endLaunch(owner, d);
    owner->boundUpdate = keptBound;
    // The static record is never left installed on the owner.
    owner->collis = keptCollis != &coll ? keptCollis : nullptr;
}

// Runs for every state at each Reset. The state model is placed on the owner's matrix and shown,
// and the asset's ids are resolved to effect callbacks, sound groups and rumble emitters; a zero
// id resolves to null.
void stateSetup(zDestructibleState& s, xEnt* owner) {
    const zDestructibleStateAsset& a = *s.asset;
    xModelInstance* om = owner->model;
    if (s.model != nullptr && om != nullptr) {
        if (om->Mat != nullptr && s.model->Mat != nullptr)
            s.model->Mat[0] = om->Mat[0];
        s.model->Surface = om->Surface;
        s.model->Flags &= static_cast<uint16_t>(~XMODEL_HIDDEN);
    }
    s.breakEffect = a.breakEffect;
    s.hitEffect = a.hitEffect;
    s.breakLaunch = findEffect(s.breakEffect);
    s.hitLaunch = findEffect(s.hitEffect);
    s.loopSound[0] = soundGroup(a.loopSound1);
    s.loopSound[1] = soundGroup(a.loopSound2);
    s.breakSound = soundGroup(a.breakSound);
    s.loopHandle[0] = s.loopHandle[1] = s.breakHandle = -1;
    s.soundFX = a.soundFX;
    s.breakSoundFX = a.breakSoundFX;
    s.threshold = a.threshold;
    s.hitRumble = findRumble(a.hitRumble);
    s.breakRumble = findRumble(a.breakRumble);
    s.animCount = a.animCount;
    // The animation ids follow the state record directly, laid out as zDestructibleAsset_Create
    // walked them.
    s.anims = reinterpret_cast<const be<uint32_t>*>(&a + 1);
    s.burnCount = 0;
    xBase* smoke = zSceneFindObject(xStrHash("PAREMIT_FIRESMOKE"));
    // Each of the four low burn-flag bits adds one burn entry. All of them use the emitter named
    // PAREMIT_FIRESMOKE (null when it is absent) and the same rate callback.
    for (uint32_t bit = 0; bit < 4; bit++)
        if (a.burnFlags & (1u << bit))
            s.burn[s.burnCount++] = {0.0f, 0x1 | 0x2, smoke, BurnSinRateCallback};
}

} // namespace

uint32_t BurnSinRateCallback(float t) {
    // rate = 500·sin(πt/6), floored at 0. t = 3 gives 500, t = 6 gives 0, and t between 6 and 12
    // gives 0, so the curve repeats every 12.
    const float r = 500.0f * std::sin(3.14159265f * t / 6.0f);
    return r > 0.0f ? static_cast<uint32_t>(r) : 0u;
}

void zDestructibleAsset_Init(uint32_t assetID, zDestructible*& d, xEnt* owner, uint32_t) {
    d = nullptr;
    // An id of 0, or an id with no asset, leaves d null, so the owner has no destructible.
    if (assetID == 0)
        return;
    uint32_t size = 0;
    void* data = xSTFindAsset(assetID, &size);
    if (data == nullptr)
        return;
    zDestructibleAsset_Create(xAssetView(data, size), d, owner);
}

void zDestructibleAsset_Create(xAssetView view, zDestructible*& d, xEnt* owner) {
    d = nullptr;
    const zDestructibleAssetHead* head = view.at<zDestructibleAssetHead>(0);
    if (head == nullptr || owner == nullptr) {
        OSReport("zDestructible: a destructible asset too short for its head is not used\n");
        return;
    }
    const uint32_t count = head->stateCount;
    if (count == 0) {
        OSReport("zDestructible: a destructible asset with no states is not used\n");
        return;
    }
    // Every state must lie inside the asset before any is used.
    uint64_t offset = sizeof(zDestructibleAssetHead);
    for (uint32_t i = 0; i < count; i++) {
        const zDestructibleStateAsset* s = view.at<zDestructibleStateAsset>(offset);
        // Each state record must fit and be followed by animCount four-byte ids; offsets are
        // 64-bit, so a large animCount cannot wrap them.
        if (s == nullptr || !view.fits(offset + sizeof(zDestructibleStateAsset), 4, s->animCount)) {
            OSReport("zDestructible: state %u of %u runs past the asset's %u bytes; not used\n", i,
                     count, view.size);
            return;
        }
        offset += sizeof(zDestructibleStateAsset) + 4ull * s->animCount;
    }
    zDestructible* r =
        static_cast<zDestructible*>(xMemAlloc(gActiveHeap, sizeof(zDestructible), 0));
    zDestructibleState* states = static_cast<zDestructibleState*>(
        xMemAlloc(gActiveHeap, count * sizeof(zDestructibleState), 0));
    // A failed allocation leaves d null and the owner without a destructible.
    if (r == nullptr || states == nullptr)
        return;
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    std::memset(static_cast<void*>(states), 0, count * sizeof(zDestructibleState));
    r->asset = head;
    r->states = states;
    r->stateCount = count;
    r->ambientHandle = -1;
    offset = sizeof(zDestructibleAssetHead);
    for (uint32_t i = 0; i < count; i++) {
        states[i].asset = view.at<zDestructibleStateAsset>(offset);
        offset += sizeof(zDestructibleStateAsset) + 4ull * states[i].asset->animCount;
        states[i].model = loadModel(states[i].asset->modelID);
    }
    if (owner->model != nullptr) {
        // The starting id is the owner model's own id, or else its asset's modelInfoID. It is
        // loaded as a separate instance that restoreStartModel copies the look from.
        r->startModelID =
            owner->model->ModelID != 0
                ? owner->model->ModelID
                : (owner->asset != nullptr ? static_cast<uint32_t>(owner->asset->modelInfoID) : 0u);
        r->startModel = loadModel(r->startModelID);
    }
    // A launched object flies on a motion frame of its own.
    if (head->launchWhenDestroyed != 0 && owner->frame == nullptr) {
        owner->frame = static_cast<xEntFrame*>(xMemAlloc(gActiveHeap, sizeof(xEntFrame), 0));
        if (owner->frame != nullptr) {
            std::memset(static_cast<void*>(owner->frame), 0, sizeof(xEntFrame));
            // The frame starts at the model's current matrix, so the flight begins where the
            // object stands.
            if (owner->model != nullptr && owner->model->Mat != nullptr)
                owner->frame->transform = owner->model->Mat[0];
        }
    }
    d = r;
    zDestructibleAsset_Reset(d, owner);
}

void zDestructibleAsset_Reset(zDestructible*& d, xEnt* owner) {
    if (d == nullptr || d->asset == nullptr)
        return;
    // This runs before state is set back to 0, so it reads the state reached before the reset.
    if (d->state < d->stateCount) {
        xModelInstance* sm = d->states[d->state].model;
        if (sm != nullptr && sm->LightKit != nullptr && owner->model != nullptr) {
            owner->model->LightKit = sm->LightKit;
            refitBound(owner);
        }
    }
    const zDestructibleAssetHead& a = *d->asset;
    d->damage = 0;
    d->state = 0;
    d->hitPoints = a.hitPoints;
    d->hitSourceMask = a.hitSourceMask;
    d->launchWhenDestroyed = a.launchWhenDestroyed;
    d->flags = a.flags;
    d->respawnTime = a.respawnTime;
    d->respawnTimer = 0.0f;
    d->destroyedCB = nullptr;
    d->destroyedContext = nullptr;
    d->launchTimer = 0.0f;
    d->lastHitter = nullptr;
    d->animControl = 0;
    d->active = 1;
    d->ambientSound = soundGroup(a.ambientSound);
    if (owner->model != nullptr) {
        // startModelID is refreshed only from a non-zero model id.
        if (owner->model->ModelID != 0)
            d->startModelID = owner->model->ModelID;
        // The owner takes state 0's fade distances.
        if (d->states[0].model != nullptr) {
            owner->model->FadeStart = d->states[0].model->FadeStart;
            owner->model->FadeEnd = d->states[0].model->FadeEnd;
        }
    }
    for (uint32_t i = 0; i < d->stateCount; i++)
        stateSetup(d->states[i], owner);
}

void zDestructibleAsset_RestoreStartModel(xEnt* owner, zDestructible* d) {
    if (d == nullptr || owner == nullptr || owner->model == nullptr)
        return;
    // A model that is the starting one already is left as it is.
    if (owner->model->ModelID != d->startModelID)
        restoreStartModel(owner, d);
}

// Only the rumble emitters are looked up again; everything else from the last Reset stays.
void zDestructibleAsset_ReReset(zDestructible*& d, xEnt*) {
    if (d == nullptr)
        return;
    for (uint32_t i = 0; i < d->stateCount; i++) {
        zDestructibleState& s = d->states[i];
        s.hitRumble = findRumble(s.asset->hitRumble);
        s.breakRumble = findRumble(s.asset->breakRumble);
    }
}

void zDestructible_StateProcess(xEnt* owner, zDestructible* d, uint32_t amount, uint32_t state,
                                const float* param, const xVec3* dir, bool silent) {
    // Each pass either stops or moves one state on, so this ends after the last state.
    for (;;) {
        // For example, with hitPoints 4, thresholds 50 and 100, damage 0 and a hit of 2 from state
        // 0: 50% is not below 50, so state 0's break plays and state 1 is tested, where 50% is
        // below 100 and state 1 is entered. A second hit of 2 makes 100%, so the loop reaches
        // state 2, past the last.
        if (state >= d->stateCount) {
            pastTheLast(owner, d, param);
            return;
        }
        d->state = state;
        d->damage += amount;
        amount = 0; // the total carries into the next state's test
        // Without hit points the first hit breaks everything.
        const uint64_t percent = d->hitPoints != 0 ? 100ull * d->damage / d->hitPoints : ~0ull;
        zDestructibleState& s = d->states[state];
        if (percent < s.threshold) {
            enterState(owner, d, dir, silent);
            return;
        }
        // Break effects play only for the first state passed in a call. Later passes are silent,
        // and the state finally entered then spawns no hit effect either.
        if (!silent) {
            playSound(s.breakSound, s.breakHandle, owner);
            tellSoundFX(s.breakSoundFX, EV_PLAY);
            startRumble(s.breakRumble, owner);
            if (s.breakLaunch != nullptr && s.model != nullptr) {
                // The state model is placed on the owner before the break effect, so the effect
                // spawns where the object stands.
                if (owner->model != nullptr && owner->model->Mat != nullptr &&
                    s.model->Mat != nullptr)
                    s.model->Mat[0] = owner->model->Mat[0];
                spawnEffect(s.breakLaunch, s.breakEffect, s.model, dir);
            }
        }
        state++;
        silent = true;
    }
}

void zDestructibleAsset_EventCB(xEnt* owner, xBase* from, zDestructible* d, uint32_t event,
                                const float* param, uint32_t) {
    if (d == nullptr || d->asset == nullptr || owner == nullptr)
        return;
    if (isHit(event)) {
        hit(owner, from, d, param);
        return;
    }
    switch (event) {
    case EV_DESTROY:
        destroy(owner, d);
        break;
    case EV_LAUNCH:
        launch(owner, d, param);
        break;
    case EV_RESPAWN:
        // This starts the respawn count, which ends in a respawn only when the asset's respawnTime
        // is non-zero.
        d->respawnTimer = RESPAWN_THRESHOLD;
        break;
    case EV_SCENE_PREPARE:
        // The ambient loop starts here, and the first accepted hit stops it.
        playSound(d->ambientSound, d->ambientHandle, owner);
        break;
    case EV_ANIM_PLAY:
    case EV_ANIM_PLAY_LOOP: {
        if (!d->animControl || param == nullptr || d->state >= d->stateCount)
            break;
        // Counted from 1; anything outside 1..N does nothing.
        const float p = param[0];
        const uint32_t n = d->states[d->state].animCount;
        if (p >= 1.0f && p < static_cast<float>(n) + 1.0f)
            playAnim(owner, d, static_cast<uint32_t>(p) - 1);
        break;
    }
    case EV_ANIM_PLAY_RANDOM: {
        if (!d->animControl || d->state >= d->stateCount)
            break;
        const uint32_t n = d->states[d->state].animCount;
        if (n != 0)
            playAnim(owner, d, xrand_GenRandInt32() % n);
        break;
    }
    default:
        break;
    }
}

void zDestructibleAsset_Update(xEnt* owner, zDestructible* d, xScene* scene, float dt) {
    if (d == nullptr || d->asset == nullptr)
        return;
    // A launch is in flight while launchTimer is non-zero. The grace flag clears once more than
    // 0.3 s has passed, tested before this frame's dt is added.
    if ((d->flags & (FLAG_LAUNCH_TIMER | FLAG_SPARE_PLAYER)) && d->launchTimer != 0.0f) {
        if (d->launchTimer > PLAYER_SPARE_TIME)
            d->flags &= ~FLAG_SPARE_PLAYER;
        d->launchTimer += dt;
        if (d->flags & FLAG_EXPLODE) {
            zDestructible_AffectAll(owner, d, scene, dt);
        } else if (d->launchTimer > HIT_TO_DESTROY_TIME) {
            endLaunch(owner, d);
        }
    }
    // The timer counts from its non-zero start until it passes respawnTime; a respawnTime of 0
    // disables respawning.
    if (d->respawnTime != 0.0f && d->respawnTimer != 0.0f) {
        d->respawnTimer += dt;
        if (d->respawnTimer > d->respawnTime) {
            d->respawnTimer = 0.0f;
            // The destroyed object is disabled: these must reach it all the same.
            tellSelf(owner, EV_COLLISION_ON, FORCE_EVENT_ALWAYS);
            tellSelf(owner, EV_VISIBLE, FORCE_EVENT_ALWAYS);
            tellSelf(owner, EV_RESET, FORCE_EVENT_ALWAYS);
        }
    }
}

void SwapModelThroughState(xEnt* owner, zDestructibleState* state, zDestructible* d) {
    xModelInstance* om = owner->model;
    xModelInstance* sm = state->model;
    // Nothing happens when the owner already shows this state's model, compared by ModelID.
    if (om == nullptr || sm == nullptr || om->ModelID == sm->ModelID)
        return;
    // The state model first takes the owner's scale, colours, alpha, matrix and surface, so
    // copying its look back changes only what the state defines.
    sm->Scale = om->Scale;
    sm->RedMultiplier = om->RedMultiplier;
    sm->GreenMultiplier = om->GreenMultiplier;
    sm->BlueMultiplier = om->BlueMultiplier;
    sm->Alpha = om->Alpha;
    if (om->Mat != nullptr && sm->Mat != nullptr)
        sm->Mat[0] = om->Mat[0];
    sm->Surface = om->Surface;
    sm->Flags &= static_cast<uint16_t>(~XMODEL_HIDDEN);
    copyLook(om, sm);
    xModelInstance* oc = owner->collModel;
    // A separate collision model takes the destructible's own collision look only when the state
    // shows d->model's atomic; otherwise it takes the state model's look.
    if (oc != nullptr && oc != om) {
        if (d->collModel != nullptr && d->collModel != oc && d->model != nullptr &&
            d->collModel->Atomic != nullptr && sm->Atomic == d->model->Atomic)
            copyLook(oc, d->collModel);
        else
            copyLook(oc, sm);
    }
    refitBound(owner);
}

void zDestructibleAsset_CopyLODDistances(xEnt* owner, zDestructible* d) {
    if (d == nullptr || owner == nullptr || owner->model == nullptr)
        return;
    // Every state model takes the owner's fade distances, so the level of detail stays the same
    // whichever state is shown.
    for (uint32_t i = 0; i < d->stateCount; i++)
        if (xModelInstance* m = d->states[i].model) {
            m->FadeStart = owner->model->FadeStart;
            m->FadeEnd = owner->model->FadeEnd;
        }
}

void DOBJ_alwaysUseSphere(xEnt* ent, xVec3* pos) {
    if (ent == nullptr || pos == nullptr)
        return;
    ent->bound.type = XBOUND_TYPE_SPHERE;
    // For example, pos (0, 2, 0) gives a sphere of radius 0.5 centred at (0, 2.5, 0), resting on
    // pos.
    ent->bound.sph.center = {pos->x, pos->y + DOBJ_STD_BOUND_VAR, pos->z};
    ent->bound.sph.r = DOBJ_STD_BOUND_VAR;
    xBoundUpdate(&ent->bound);
    zGridUpdateEnt(ent);
}

zDestructible* zDestructibleGetFromEntity(xEnt* ent) {
    if (ent == nullptr || ent->base.kind == nullptr)
        return nullptr;
    // Only simple objects and platforms carry a destructible; any other kind gives null.
    if (ent->base.kind == &zEntSimpleObjKind)
        return reinterpret_cast<zEntSimpleObj*>(ent)->destructible;
    if (ent->base.kind == &zPlatformKind)
        return reinterpret_cast<zPlatform*>(ent)->destructible;
    return nullptr;
}

bool zDestructibleSetDestroyedCB(xEnt* ent, void (*cb)(zDestructible*, void*), void* context) {
    zDestructible* d = zDestructibleGetFromEntity(ent);
    if (d == nullptr)
        return false;
    // zDestructibleAsset_Reset clears the callback, so a callback set before a reset is lost.
    d->destroyedCB = cb;
    d->destroyedContext = context;
    return true;
}
