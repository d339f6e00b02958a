// Throwable objects: crates, rocks, roof chunks, fruit and carried enemies that the player
// throws. While an object flies the controller owns its update: it moves it under its own
// gravity, collides it with the world and the scene's entities, lets the model's collision
// handler decide what the hit does, bounces or stops it, lets it land on other fruit and
// ride moving floors, and hands the entity back once it rests. Fruit stays in its charge
// until its lifetime runs out and it grows back at home.
#pragma once

#include "core/entity/xEnt.h"
#include "core/entity/xEntDrive.h"
#include "core/math/xMath3.h"
#include "game/fx/zShrapnel.h"

#include <cstdint>

struct xEntCollis;
struct xScene;
struct zScene;
struct zThrownStruct;

// What a hit does to the thing hit and to the thrown object: both outputs 0 stop the
// object; otherwise the normal part of its velocity at the first hit is reversed and scaled
// by `bounce`, the tangential part scaled by `keep`.
typedef void (*zThrownCollideCB)(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);

// Horizontal and vertical launch speed of the default arc, and the time after a launch in
// which the thrower does not collide with the object.
struct zThrownLaunchParams {
    float hSpeed;
    float vSpeed;
    float grace;
};

// One kind of throwable model. The hashes and the shrapnel's launch are filled in by the
// scene set-up.
struct zThrowableModel {
    const char* name;
    zThrownCollideCB collide;
    const float* lifetime; // 0 for none; the fruit's lifetime marks the row as fruit
    zThrownLaunchParams* launch;
    const char* shrapnel; // the shrapnel asset's name, or null
    float stackHeight;    // how high a fruit stacked on this one sits
    uint32_t hash;
    uint32_t minfHash;                // the name followed by ".MINF"
    uint32_t shrapnelID;              // the shrapnel asset's id, 0 for none
    zShrapnelLaunchCB shrapnelLaunch; // its launch, or null when the packs have none
};

// One object in the controller's charge.
struct zThrownStruct {
    xEnt* ent;
    xEnt* below;                           // the thrown object this one rests on
    xEnt* stackTarget;                     // what it was thrown onto
    xEnt* launcher;                        // the launcher platform it was aimed at
    void (*update)(xEnt*, xScene*, float); // the entity's own, given back on release
    xVec3 velocity;
    xVec3 lastPos; // the frame position before this frame's collision pass
    float grace;
    float lifetime; // seconds; 0 none
    const zThrowableModel* row;
    uint16_t resetFlag; // the entity's base-flag bit 0x10 when taken over
    int32_t inFlight;
    int32_t powered;
    xEntDrive drive;
    int32_t floorCount;
    xEnt* lastFloor;
    xEntFrame frame; // lent to an entity that has no frame of its own
};

// The controller's list holds this many objects at once; a further one is refused.
constexpr uint32_t ZTHROWN_MAX = 32;
// The objects in the controller's charge; scene init and exit empty the list.
inline uint32_t zThrownCount = 0;
extern zThrownStruct zThrownList[ZTHROWN_MAX];

// Scene set-up: the launch speeds from the carry tuning (10 and 15 with the defaults), the
// fruit lifetime, the model hashes and shrapnel, and the throwable flag (0x8 of the more
// flags) on every simple object whose model is a throwable one.
void zThrown_Setup(zScene* sc);
// Scene reset: every object is released (its own update back, colours 1, collidable) and the
// list emptied.
void zThrown_Reset();

// Throws the entity along the horizontal unit direction with the default arc (lower and
// farther with throw power); the powered-throw target is forgotten.
void zThrown_LaunchDir(xEnt* ent, const xVec3* dir);
// Throws the entity toward the point along the horizontal unit direction: 1 when the arc's
// fall reaches the point, 0 when it fell back to the default arc (thrown all the same).
int32_t zThrown_LaunchPos(xEnt* ent, const xVec3* target, const xVec3* dir);
// Throws the entity onto the top of `onto`; it is steered onto it when the arc reaches it.
void zThrown_LaunchStack(xEnt* ent, xEnt* onto);
// The launcher platform the thrown entity was aimed at: hitting it launches the player
// (nothing when the entity is not in the list).
void zThrown_DorrelLauncher(xEnt* ent, xEnt* launcher);
// Takes the entity into the controller's charge flying with `vel` (refused when the list is
// full).
void zThrown_LaunchVel(xEnt* ent, const xVec3* vel);
// The flight update, installed as the entity's update while it flies.
void zThrown_Update(xEnt* ent, xScene* sc, float dt);
// A thrown enemy's own processing calls this: the flight update, only while it flies.
void zThrown_NMEUpdate(xEnt* ent, xScene* sc, float dt);
// Moves everything resting on the entity, to any depth, by `delta`.
void Recurse_TranslateStack(xEnt* ent, const xVec3* delta);

// 1 when the entity's model is a throwable of the fruit class (its stack height is then
// stored when `height` is not null), else 0.
int32_t zThrown_IsFruit(xEnt* ent, float* height);
// Enters a fruit in the list as an idle fruit whose lifetime runs (other entities: nothing);
// a fruit already in it stops flying and rests where it is, its lifetime running on.
void zThrown_AddFruit(xEnt* ent);
// 1 when the entity is a fruit in the list, which then expires on its next update; 0 (and
// nothing changed) for anything else.
int32_t zThrown_KillFruit(xEnt* ent);
// 1 when another object of the list rests on the entity or the entity's own record rests on
// something, else 0.
int32_t zThrown_IsStacked(xEnt* ent);
// Releases the entity from the controller: its own update back, a thrown enemy put down, a
// boulder rolling on with the flight's velocity (nothing when absent).
void zThrown_Remove(xEnt* ent);
// The update of an idle, stacked or regrowing fruit: its lifetime, its flashing as the end
// nears, its burst and return home, and its growing back once the player has moved away.
void zFruit_Update(xEnt* ent, xScene* sc, float dt);

// The damage pass shared by the handlers: what each entity hit takes (enemies damage,
// buttons a press, destructibles a hit, goo a freeze from freezy fruit); 1 when something hit
// stops a fruit.
int32_t zThrownCollide_CauseDamage(zThrownStruct* rec, xEntCollis* coll);
// The handlers of the model table.
void zThrownCollide_DestructObj(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);
void zThrownCollide_Tiki(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);
void zThrownCollide_StoneTiki(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);
void zThrownCollide_ThrowFruit(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);
void zThrownCollide_ThrowFreeze(zThrownStruct* rec, xEntCollis* coll, float* bounce, float* keep);
