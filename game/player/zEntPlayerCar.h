// Driving: in the scenes where the player drives, the player entity's motion comes from the
// one car object. The car keeps its damage level and models, its nitros, the events it
// answers, and moves itself through the scene one sub-step at a time: steering, throttle,
// brake and boost, a sphere against the level and the entities, walls, floors, hazards and
// the surface under it. This module also feeds the pad into the car and copies the car's
// matrix back to the player.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xCollide.h"
#include "core/fx/xModelBlur.h"
#include "core/math/xColor.h"
#include "core/math/xMath3.h"
#include "core/snd/xSndMgr.h"
#include "game/sound/zStreamedSound.h"
#include "platform/time/iTime.h"

#include <cstdint>

struct xAnimTable;
struct xBase;
struct xEnt;
struct xModelInstance;
struct xScene;

// Seconds a boost lasts.
constexpr float BOOST_DURATION = 2.5f;
// Nitros the car may hold before the pickups stop giving more.
constexpr int32_t MAX_NITROS = 10;

// Damage levels: 0 intact, 1 and 2 damaged, 3 destroyed.
enum eDamage : int32_t { DAMAGE_NONE = 0, DAMAGE_1 = 1, DAMAGE_2 = 2, DAMAGE_DESTROYED = 3 };

// The car's surface kinds: the byte carSurface of a surface asset. Kinds 0 to 11 have a row
// in surfaceDescriptors; 11 also hurts the car, 13 makes every contact of its surface a wall.
constexpr int32_t ZCAR_SURFACE_KINDS = 22;
constexpr int32_t ZCAR_SURFACE_ROWS = 12;
enum : int32_t {
    ZCAR_SURF_SAND = 8,
    ZCAR_SURF_OIL = 10,
    ZCAR_SURF_HOT_SAUCE = 11,
    ZCAR_SURF_WALL = 13
};

// How the car drives on a surface kind, with the surface's drive and skid loops (null: none).
struct zCarSurfaceDesc {
    float grip;
    float slideGrip;
    float skidSpeed; // lateral speed above which the car slides
    uint8_t slippery;
    float topSpeed; // factor of the top speed of 25 units a second
    iSndGroupHandle driveSound;
    iSndGroupHandle skidSound;
};
extern zCarSurfaceDesc surfaceDescriptors[ZCAR_SURFACE_ROWS];

// Contacts of one sub-step: at most 6 from the level, the rest from entities.
constexpr int32_t ZCAR_MAX_COLLIS = 12;
// Class words of the contacts: floor or ignored, wall, wall with rebound, low obstacle.
enum : uint32_t {
    ZCAR_COLL_FLOOR = 0,
    ZCAR_COLL_REBOUND = 0x1,
    ZCAR_COLL_WALL = 2,
    ZCAR_COLL_WALL_REBOUND = 3,
    ZCAR_COLL_LOW = 5
};

// The drivable car. The operations are virtual so that a test can drive a car of its own.
struct zCar {
    xEnt* ent;
    xMat4x3 lastMat;    // the matrix before the latest SetMatrix
    xMat4x3 mat;        // rows right, up, at, position
    float sphereHeight; // the collision sphere's centre above the origin along up
    float sphereRadius;
    float floorBand; // tolerance band of floor contacts
    uint8_t engineOn;
    uint8_t playStopSound;
    iSndHandle boostSound;
    float yaw; // radians, within [-pi, pi]
    xVec3 vel;
    uint8_t onGround;
    float airTime;    // seconds since the last floor contact
    float suspension; // mean extension of the floor contacts, 0..1
    float steer;      // the latest steering input: the stick byte, negated
    uint8_t sliding;
    uint8_t spinning; // a damage spin is playing
    float oilTimer;   // seconds the car stays on oil after a slick
    const zCarSurfaceDesc* surface;
    int32_t surfaceIndex;
    int32_t collisCount;
    xCollis collis[ZCAR_MAX_COLLIS];
    uint32_t collisClass[ZCAR_MAX_COLLIS];
    xBound bound;
    uint8_t surfaceHits[ZCAR_SURFACE_KINDS];
    int32_t nitros;
    float boostTime; // seconds of boost left; 0 or less: no boost
    xModelBlur blur;
    int32_t animRequest; // requested animation state 0..12
    uint8_t reversing;   // brake held while stopped or rolling back
    uint8_t braking;     // decelerating against the motion
    int32_t propAngle;   // whole degrees
    float animBlend;     // lean blend coordinate 0..2, 1 upright
    xVec3 bunPos, bunVel;
    float jumpHeight, jumpSpeed, jumpBlend;
    // Pending reactions and poses.
    uint8_t crashed, spinLeft, spinRight, landedHard, inJump, succeeded, failed;
    float skid; // 0..1
    xVec3 tirePos[4], tireVel[4];
    xVec3 seedsPos;
    xVec3 ketchupPos, ketchupVel, mustardPos, mustardVel;
    int32_t damage; // eDamage
    float enginePitch;
    iSndHandle engineSound;
    int32_t engineSoundLevel; // the damage level the loop was started for; 4 none
    iSndHandle boostLoopSound;
    iTime reverseBeepAt; // console ticks after which the reverse beep may start
    iSndHandle reverseSound;
    const zCarSurfaceDesc* soundSurface; // the row whose loops are playing
    iSndHandle driveSound, skidSound;
    uint8_t throttleEngaged; // throttle used since the last shift into reverse
    xBase* nitroCounter;     // a counter, or null
    uint8_t oilLinePlayed;
    zStreamedSoundList oneLiners;
    // Rumble objects, or null.
    xBase* rumbleCollide;
    xBase* rumbleDamage;
    xBase* rumbleBoostStart;
    xBase* rumbleBoost;

    virtual ~zCar() = default;
    // Once per car set-up: sounds, one-liners, the damage models, rumbles, blur, then a reset
    // at the origin.
    virtual void Initialize(xEnt* ent);
    // Back to an intact, stopped car on the ground at `pos` heading `yaw`.
    virtual void Reset(xEnt* ent, float yaw, const xVec3* pos);
    // On the scene's exit, before its memory goes: frees the damage models of levels 1 to 3
    // and forgets the intact model, the emitters, the brake lights' texture, the rumbles and
    // the nitro counter, all of which lie in the scene.
    virtual void Exit();
    // Hit, GiveHealth and the engine's start and stop; every other event goes to the player's
    // handler.
    virtual uint32_t HandleEvent(xBase* from, xBase* to, uint32_t event, const float* param,
                                 xBase* widget, uint32_t widgetId);
    // The car takes the given matrix (the old one is kept as the last).
    virtual void SetMatrix(const xMat4x3* m);
    virtual xMat4x3* GetMatrix();
    // One sub-step of driving; `steer` is the stick byte negated (positive turns the yaw up).
    virtual void CarUpdate(float dt, float steer, bool throttle, bool brake, bool boost);
    // Repairs the car and drops its spin and success or failure pose.
    virtual void SetFullHealth();
    // Once a frame: the skid amount, the propeller, the tyre particles of the surfaces
    // touched (oil's or hot sauce's alone), the boost's streaks and condiments, then the lean
    // and jump points of the body.
    virtual void UpdateEffects(float dt);
    // Once a frame: the body's blend coordinate, then the one requested animation state
    // (destroyed, spins, in the air, hard landing, poses, crash, reverse, idle, boost, drive).
    virtual void UpdateAnimState(xEnt* ent);
    // Once a frame: the engine loop of the damage level (with the ignition from silence),
    // the stop sound, backfires, the engine's pitch, the reverse beep, and the surface's
    // drive and skid loops with their volumes.
    virtual void SoundUpdate();
    // One of the three horns, or the fourth with the extras' cheat 3.
    virtual void SoundPlayHorn();
    // While braking (not reversing): two white additive quads at the model's brake-light
    // bones, with the brake-light texture; nothing without it or the bones.
    virtual void RenderBrakeLights(xModelInstance* model);
    // The tyre particles of one surface kind, at the four tyres' bones that the model has.
    void DriveSurfaceFXInternal(const xModelInstance* model, float dt, int32_t kind);
    // While boosting: the two streaks at their bones, and condiments and seeds at the back.
    void StreakFX(xEnt* ent, float dt);
    // Turns the propeller's bone with the speed and trails bubbles from it.
    void UpdatePropellor(xModelInstance* model);
    // Fewer than MAX_NITROS.
    virtual bool CanPickupNitros();
    // Adds nitros (no cap) and plays the pickup sound.
    virtual void AddNitros(int32_t count);
    // Takes up to `count` levels of damage away; nothing for a destroyed car.
    virtual void GiveHealth(int32_t count);
    int32_t* GetVarNitros() { return &nitros; }
    // Sets the damage level, swapping to its model (the animation player and root matrix go
    // with it); with `bubbles` a burst of 100 bubbles round the car.
    void ModelSwap(int32_t level, bool bubbles);
    // The two damped points that follow the car: the bun top, whose sideways offset is the
    // lean coordinate animBlend (0 to 2, 1 upright), and the jump point, whose height over
    // the car is the jump coordinate jumpBlend (0 on the ground, 1 two units up).
    void UpdateVirtualBunTop(float dt);
    // The animation table "Car": 13 states, 36 transitions, every check comparing animRequest.
    static xAnimTable* CreateAnimTable();

    // The steps of CarUpdate.
    void SphereCollision(const xVec3* center, const xVec3* vel, bool* onGround, float* suspension,
                         xVec3* groundNormal);
    void ApplyCollisionRebounds(xVec3* vel);
    void CalculateIdealOrientation(float yaw, xMat3x3* out, const xVec3* groundNormal);
    // A hit that spins the car and adds a damage level; `left` picks the spin's side. Nothing
    // while a spin is pending or playing, or on a destroyed car.
    void SpinHit(bool left);
    // The grid walk's callback: collects the entity's contacts; false when the buffer is full.
    bool operator()(xEnt* ent);
};

// The damage levels' models: level 0 the player's own, 1 to 3 the damage models found at
// set-up (null when missing from the scene).
extern xModelInstance* sDamageModelInstances[4];

// The car's sound groups by slot, filled at set-up (null: none).
constexpr int32_t ZCAR_SOUND_SLOTS = 33;
enum : int32_t {
    ZCAR_SND_ENGINE_LOOP = 1, // 2 and 3: the loops of damage levels 1 and 2
    ZCAR_SND_IGNITION = 7,
    ZCAR_SND_ENGINE_STOP = 8,
    ZCAR_SND_BACKFIRE = 9,
    ZCAR_SND_REVERSE_BEEP = 10,
    ZCAR_SND_GEAR_CRUNCH = 11,
    ZCAR_SND_BOOST_START = 12,
    ZCAR_SND_BOOST_LOOP = 13,
    ZCAR_SND_BOOST_END = 14,
    ZCAR_SND_JUMP_LAND = 15,
    ZCAR_SND_HIT = 18,
    ZCAR_SND_HIT_DAMAGE = 19,
    ZCAR_SND_DESTROYED = 20,
    ZCAR_SND_HEALTH_PICKUP = 25,
    ZCAR_SND_BOOST_PICKUP = 26,
    ZCAR_SND_HORN1 = 29 // to 32
};
extern iSndGroupHandle zCarSoundAsset[ZCAR_SOUND_SLOTS];
// Looks the car's sound groups and the surfaces' drive and skid loops up by name.
void zCarSoundInitAssetTable();
// Forgets those groups: they lie in the scene's packs, gone once it is left.
void zCarSoundClearAssetTable();

// The particle emitters of the car's effects, found by name at reset (null when missing).
enum : int32_t {
    ZCAR_EMIT_SMOKE,
    ZCAR_EMIT_KETCHUP,
    ZCAR_EMIT_MUSTARD,
    ZCAR_EMIT_SEEDS,
    ZCAR_EMIT_GRASS,
    ZCAR_EMIT_SAND,
    ZCAR_EMIT_DIRT,
    ZCAR_EMIT_WATER,
    ZCAR_EMIT_STEAM,
    ZCAR_EMIT_OIL,
    ZCAR_EMIT_COUNT
};
struct xParEmitter;
struct xParEmitterCustomSettings;
extern xParEmitter* zCarEmitters[ZCAR_EMIT_COUNT];
// The brake lights' texture (an RwTexture), the texture asset 0xF09CA85F found at reset.
extern void* zCarBrakeLightTexture;

// The tyre particles of a surface kind: the emitter (ZCAR_EMIT_*) and the custom settings
// (rate and size, and in `vel` the velocity in the root's frame, in `vel_prev` the part of
// the car's velocity added in the world), or -1 when the kind makes none (hard surfaces
// while not skidding, 0.5 u/s or slower, kinds without particles).
int32_t zCarSurfaceFX(const zCar& car, int32_t kind, xParEmitterCustomSettings* out);
// Bubbles the propeller trails at a speed: 1 standing, 5 at 25 u/s and faster.
uint32_t zCarBubbleTrailCount(float speed);

// A boost streak: on, its streak (XFXSTREAK_NONE when none), width, the integer it starts
// with, its two colours, its bone and the two points it was last given.
struct zCarStreak {
    uint8_t active;
    uint32_t id;
    float width;
    int32_t integer;
    xColor_tag colourA, colourB;
    uint32_t bone;
    xVec3 a, b;
};
extern zCarStreak sStreakInfo[2];

// One brake light's quad in front of its bone's world matrix (0.06 back along at, half sizes
// 0.2 up and 0.125 across), in strip order; and the light drawn.
void zCarBrakeLightQuad(const xMat4x3* m, xVec3 out[4]);
void zCarRenderOneBrakeLight(const xMat4x3* m);

// Shared by the car's source files: a sound of a slot on the car (a volume below 0: the
// sound's own), the same keeping its handle, a one-liner slot when the list holds it, and a
// rumble object started for the active pad (with its intensity set first when asked).
void zCarPlay(zCar& car, int32_t slot, float volume = -1.0f);
iSndHandle zCarPlayHandle(zCar& car, int32_t slot);
void zCarOneLiner(zCar& car, uint32_t slot);
void zCarRumble(xBase* rumble, float intensity, bool setIntensity);

// The car the player drives: the one car of the program, unless a test gives another.
zCar* zEntPlayerCarGetCar();
void zEntPlayerCarUse(zCar* car);

// The stick mapping of the car's free-move mode: a stick byte gives 0 inside -40..40,
// (v - 40) / 87 above, (v + 40) / 88 below, and 1 and -1 at the ends.
float zEntPlayerCarStick(int32_t v);

// The player's update in the car: the stick steers, three held buttons drive, the car runs
// one step per video frame the frame time holds, and the player follows the car's matrix.
// The third hit takes the pad, fades to black and switches to the lost chance with a
// repaired car.
void zEntPlayerCarUpdate(xEnt* ent, xScene* scene, float dt);
// The player entity's event callback while driving: the car's.
int32_t zEntPlayerCarHandleEvents(xBase* from, xBase* to, uint32_t event, const float* param,
                                  xParamWidget widget, uint32_t widgetId);
