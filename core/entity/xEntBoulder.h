// Boulders: entities that roll as rigid balls under gravity, forces and collisions (rolling
// rocks, the balls a generator throws, the player's bowl ball). Each update integrates the
// velocity, moves the bound sphere (swept against the scene when the move is long),
// collects contacts through the entity collision pass, answers them (impulses between
// boulders, hits, button presses, enemy damage), takes the new velocity from where the ball
// ended up, bounces, rolls the model about its spin axis and plays its sounds.
#pragma once

#include "core/entity/xEnt.h"
#include "core/fx/xShadowSimple.h"
#include "core/snd/xSndMgr.h"
#include "core/util/xAssetView.h"

#include <cstdint>

struct xCollis;
struct xEntCollis;
struct xScene;

// The boulder record behind the 80-byte entity head of a "BOUL" asset (big-endian, used in
// place and never written); the links follow it.
struct xEntBoulderAsset {
    be<float> gravity;  // downward acceleration
    be<float> mass;     // <= 0 is taken as 1
    be<float> bounce;   // restitution along the contact normal; scales boulder impulses
    be<float> friction; // rolling friction per second against the tangential velocity
    be<float> max_speed;
    be<float> max_spin;   // radians per second, both signs
    be<float> spin_blend; // 0..1: how fast the spin follows the rolling motion
    be<float> bounce_min_speed;
    be<uint32_t> flags;
    be<float> life_time;
    be<int32_t> hit_points;
    be<uint32_t> impact_sound; // sound group id, 0 for none
    be<float> sound_speed_min;
    be<float> sound_speed_max;
    be<float> radius; // with XBOULDER_LOCK_AXIS and > 0: replaces the model's radius
    uint8_t pad[3];
    uint8_t axis_bone; // model matrix whose row locks the rolling direction; 0 = root
};
static_assert(sizeof(xEntBoulderAsset) == 64, "the boulder record is 64 bytes");

// xEntBoulderAsset::flags
enum : uint32_t {
    XBOULDER_DEPEN_ONLY = 0x001, // contacts push out only: no bounce, no friction
    XBOULDER_HURTS_PLAYER = 0x002,
    XBOULDER_NO_HIT_27 = 0x004, // sends no hit events to entities of base type 27
    XBOULDER_DAMAGE_ENEMIES = 0x008,
    XBOULDER_DIE_DAMAGE_SURFACE = 0x010,
    XBOULDER_DIE_PROP_SURFACE = 0x020, // surfaces whose property flags have 0x10
    XBOULDER_DIE_GOO = 0x040,
    XBOULDER_HIT_BY_ENEMY = 0x080,
    XBOULDER_HIT_BY_PLAYER = 0x100,
    XBOULDER_LIFE_TIME = 0x200,
    XBOULDER_LOCK_AXIS = 0x400, // uses `radius`; the velocity loses its part along a row
    XBOULDER_LOCK_RIGHT = 0x800,
    XBOULDER_LOCK_UP = 0x1000 // with neither, the at row
};

struct xEntBoulder {
    xEnt ent;
    // The boulder record of the asset; null for a boulder whose asset is too short, which
    // stays inert.
    const xEntBoulderAsset* basset;
    xEntShadow ent_shadow;
    xShadowSimpleCache shadow_cache;
    xVec3 local_center; // centre of the collision sphere in model space
    xVec3 vel;
    xVec3 spin_axis;
    xVec3 force;   // summed for the next update
    xVec3 impulse; // summed for the next update (velocity change times mass)
    float spin_speed;
    float life_timer; // seconds left; <= 0 means no limit
    int32_t hit_points;
    float inv_radius;
    // The asset's mass, 1 where it is not positive.
    float mass;
    // The group of the asset's impact sound; null for none.
    iSndGroupHandle impact_group;
    iSndHandle snd_handle; // -1 for none
    uint32_t air_frames;   // updates since the last contact
    uint32_t roll_sound;   // sound group id of the rolling sound, 0 for none
    uint8_t coll_chk;      // what the update's collision record collects and is pushed by
    uint8_t coll_pen;
    // The squared distance within which the scene's update culling keeps it updating.
    float cull_dist2;
};

// What boulders need of the game and its neighbours, installed by the game. A missing
// service is skipped as if it had nothing to do (a missing query answers "no", "none" or 0).
struct xEntBoulderGameHooks {
    // The entity's model chain from its model-info asset.
    void (*parseModelInfo)(xEnt* ent, uint32_t modelInfoID);
    void (*gridUpdateEnt)(xEnt* ent);
    xBase* (*findObject)(uint32_t id);
    // Delivers the event from `from` (may be null) to `to`, forced, through its links.
    void (*sendEvent)(xBase* from, xBase* to, uint32_t event, const float* param);
    void (*gooCollsBegin)();
    void (*gooCollsEnd)();
    bool (*isGoo)(xEnt* ent);
    // The damage type and property flags of the surface a contact met; false when there is
    // no surface to act on (none, one an entity has taken, or one without properties).
    bool (*surfaceDamage)(const xCollis* coll, uint32_t* damageType, uint32_t* propFlags);

    // The player.
    xEnt* (*player)();
    // The bowl ball now in use, or null.
    xEntBoulder* (*bowlBall)();
    // Stores a boulder set up as bowl ball 0 or 1.
    void (*setBowlSlot)(int32_t slot, xEntBoulder* ball);
    // The boulder vehicle the player rides, or null.
    xEntBoulder* (*boulderVehicle)();
    void (*playerDamage)(xBase* source, int32_t hits);
    void (*playerDamageKnockBack)(xBase* source, int32_t hits, const xVec3* from);
    bool (*playerSliding)();
    float (*bowlBlastRadius)();
    // Removes the bowl's targets and explodes the bowl.
    void (*bowlExplode)();
    // The bowl's launch offset and velocity along the player's right, up and at rows.
    void (*bowlLaunchTuning)(xVec3* offset, xVec3* velocity);
    int32_t (*controllerNumber)();

    // Neighbour entities: a button pressed by a boulder, a paddle platform met by the ball,
    // and enemies: their kind, their enemy flags, and damage of `type` from the boulder.
    void (*buttonPress)(xEnt* button);
    void (*paddleCollide)(xEnt* platform, xCollis* coll, const xVec3* pos, const xVec3* vel);
    int32_t (*enemyKind)(xEnt* enemy);
    uint32_t (*enemyFlags)(xEnt* enemy);
    void (*enemyDamage)(xEnt* enemy, int32_t type, xBase* from, const xVec3* dir);
    void (*tikiKilledBy)(xEnt* enemy, xEnt* ball);
    void (*playerStream)(int32_t lower, int32_t upper, int32_t id);

    // Effects.
    void (*bubbleTrail)(const xVec3* pos, uint32_t count, const xVec3* size);
    void (*bubbleHit)(const xVec3* pos, uint32_t count);
    void (*popOn)(xEnt* ent, float a, float b);
    void (*popOff)(xEnt* ent, float a, float b);
    void (*bubbleSpawnStart)(xEnt* ent, float rate);
    void (*bubbleSpawnStop)(xEnt* ent);
    // Sets off the shrapnel asset the event's widget id names (an asset, not an object).
    void (*launchShrapnel)(uint32_t widgetID, xModelInstance* model, const xVec3* vel);
    void (*camCollide)(xEnt* ent, bool on);
    // Update culling of the entity: always (a distance of 0 or less), or while its model lies
    // within `distance` of the camera.
    void (*setUpdateDistance)(xEnt* ent, float distance);
};
void xEntBoulderSetGameHooks(const xEntBoulderGameHooks& hooks);

// ---- Life cycle -----------------------------------------------------------------------------

// Scene creation of a "BOUL" asset: the entity head, the boulder record, then the links. An
// asset too short for those stays an inert entity: no update, no events.
void xEntBoulder_Init(xEntBoulder* b, xAssetView view);
// After the scene is loaded: colour multipliers 1 and the model's alpha, then xEntSetup.
void xEntBoulder_Setup(xEntBoulder* b);
// The restart state (velocity, forces, spin, life and hits from the asset, the bound at
// the model's place); the update is not started.
void xEntBoulder_Reset(xEntBoulder* b, xScene* scene);

// ---- Per frame ------------------------------------------------------------------------------

void xEntBoulder_Update(xEnt* ent, xScene* scene, float dt);
// Bound centre = pos + the frame's rotation applied to local_center, then the bound and the
// grid follow.
void xEntBoulder_RealBUpdate(xEnt* ent, xVec3* pos);
void xEntBoulder_BUpdate(xEnt* ent, xVec3* pos);
// Summed into the next update; dropped while the boulder is not in play.
void xEntBoulder_AddForce(xEntBoulder* b, const xVec3* f);
void xEntBoulder_AddInstantForce(xEntBoulder* b, const xVec3* f);
// The player's pushes on the boulders in its collision record's dynamic contacts.
void xEntBoulder_ApplyForces(xEntCollis* coll);
// Out of play: no collision, no update, invisible, its sound stopped. The bowl ball's kill
// starts the "RUMBLE_BOWL_EXPLODE" effect where it is. Null does nothing.
void xEntBoulder_Kill(xEntBoulder* b);
// 1 when a contact of this update killed the boulder (goo, damaging surfaces).
int32_t xEntBoulder_KilledBySurface(xEntBoulder* b, xScene* scene, float dt);
// Throws the player's bowl ball in use at `speed`.
void xEntBoulder_BubbleBowl(float speed);
int32_t xEntBoulderEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID);
void xEntBoulder_Render(xEnt* ent);

// The restart state; the generator uses it when it throws a boulder.
void xEntBoulder_Restart(xEntBoulder* b);
// True when the object was made by the boulder kind.
bool xEntBoulder_Is(const xBase* object);
// True while the boulder has its update (it is in play).
inline bool xEntBoulder_Active(const xEntBoulder* b) {
    return b->ent.update != nullptr;
}

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind xEntBoulderKind;
