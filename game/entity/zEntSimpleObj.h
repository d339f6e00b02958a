// Simple objects.
#pragma once

#include "core/math/xMath3.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xScene;
struct RpAtomic;
struct xLightKit;
struct xModelBucket;
struct xModelInstance;

struct zSimpleMgr;
struct zDestructible;
struct zReactiveGenre;
struct zReactiveAnimationData;

struct zEntSimpleObj {
    zEnt ent;
    zSimpleMgr* simpleMgr; // the manager's record of a managed object, else null
    uint8_t collisionType; // the asset's collision byte: 0 not solid, else the entity's type
    uint8_t assetFlags;    // the asset's flags byte (89)
    uint32_t sflags;       // ZSIMPLE_*
    // A looping animation of its own, posed straight on the model's bones (no animation
    // table); null when none. Its time in seconds.
    void* anim;
    float animTime;
    xEntOpacity fade;
    // Hit points and damage states when the model has a "_destruct" asset, else null.
    zDestructible* destructible;
    // Reactive objects: the genre (null when not reactive), the running reaction (null while
    // static), the static instance put aside while it reacts, and the manager's second record
    // (the one built for the other of the base and burnt models).
    zReactiveGenre* reactiveGenre;
    zReactiveAnimationData* reactiveActivity;
    xModelInstance* reactiveStatic;
    zSimpleMgr* simpleMgrExtra;
};

// Simple flags: face the camera, face the player, turn about the vertical only, driven by
// the reactive animations, the camera tests the model before sweeping against it.
enum : uint32_t {
    ZSIMPLE_FACE_CAMERA = 0x20,
    ZSIMPLE_FACE_PLAYER = 0x40,
    ZSIMPLE_UPRIGHT = 0x100,
    ZSIMPLE_REACTIVE = 0x200,
    ZSIMPLE_PARTIAL_CAMERA = 0x400
};

// Turns m's rows to face the target's position, keeping their lengths (the scale) and m's
// position: about the vertical only when upright, else tilted to look straight at it.
void zEntSimple_Orientation(const xMat4x3& target, xMat4x3* m, bool upright);
// The update of a custom object: the entity's, then the facing (the camera first, the player
// second), its own animation (not while hidden or reactive: time wraps at its duration) and
// the opacity fade.
void zEntSimpleObj_Update(xEnt* ent, xScene* scene, float dt);
// Gives the object the animation with that id as its own, from its start (a destructible
// picks it); an id naming no skeletal animation for the model's bones leaves it none.
void zEntSimpleObj_SetOwnAnimation(zEntSimpleObj* obj, uint32_t animID);
// Draws the model of a visible, shown entity (flag byte & 0x85 == 1).
void zEntSimpleObj_Render(xEnt* ent);
// The move callback of an object riding another entity: nothing; it marks the object as one
// that moves.
void zEntSimpleObj_Move(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);

// The manager's record of one managed (static, single-model, unanimated) simple object.
struct zSimpleMgr {
    xSphere sphere;    // world centre and radius of the model
    float farDist2;    // beyond it the object is not drawn
    float detailDist2; // beyond it the second level of detail is drawn
    float fadeDist2;   // beyond it the model goes through the model buckets
    // 0x1 visible, 0x2 always through the buckets, 0x8 no fog, 0x30 cull mode; the other
    // bits are the model's render flags.
    uint32_t flags;
    xModelBucket** bucket[2];
    RpAtomic* atomic[2];
    xMat4x3* matrix;
    xModelInstance* model;
    zEntSimpleObj* object;
    xLightKit* lightKit;
};
constexpr uint32_t ZSIMPLEMGR_VISIBLE = 0x1;
constexpr uint32_t ZSIMPLEMGR_BUCKETS = 0x2;
constexpr uint32_t ZSIMPLEMGR_NOFOG = 0x8;

// Scene creation of a simple object ("SIMP", links at byte 92) or a track object ("TRCK",
// the same object from a longer record, links at byte 152).
// An object with a model starts at its asset's place (xEntReset). The asset's collision byte
// (byte 88) is its collision type: 0 leaves it not solid (collided by nothing), any other
// value makes it collided by the player, enemies and dynamic entities; the player is pushed
// out of it. With `destructible`, a model whose model-info id joined with "_destruct" names
// an asset gets a destructible from it (and is hittable, more-flag 0x10); the destructible
// picks the object's own animation.
void zEntSimpleObj_Init(zEntSimpleObj* obj, xAssetView view, bool track, bool destructible);
inline void zEntTrackPhysics_Init(zEntSimpleObj* obj, xAssetView view) {
    zEntSimpleObj_Init(obj, view, true, true);
}

// Scene set-up: an object with a model is set up as an entity (its surface, its bound, its
// Drivenby rides) and a checkpoint post gets its box; a destructible without a collision
// model takes the object's.
void zEntSimpleObj_Setup(zEntSimpleObj* obj);
// The Reset event: a destructible object takes back its starting model, its destructible
// resets and it rides its Drivenby (216) targets again (made dynamic, drive mode param[0]);
// then an object with a model goes back to its asset's place, scale and flags
// (xEntReset) and to its asset's collision, and a managed object's record takes the model's
// new bound sphere; a destructible one is hittable again.
void zEntSimpleObj_Reset(zEntSimpleObj* obj, xScene* scene);
// The enabled and visible bits (track objects are not saved).
void zEntSimpleObj_Save(zEntSimpleObj* obj, xSerial* s);
void zEntSimpleObj_Load(zEntSimpleObj* obj, xSerial* s);
// Splits the scene's simple and track objects (in scene order) into the managed ones (static
// props drawn by the manager, never updated again) and the custom ones (updated and drawn
// through their own callbacks; stackable objects among them, as they fall). Once per scene
// set-up; a count of 0 empties both lists (the scene exit does that, as their memory goes
// with the scene's).
void zEntSimpleObj_MgrInit(zEntSimpleObj** objects, uint32_t count);

struct RpWorld;
struct zScene;
// Calls the update of every custom object whose skip-update flag (base flag 0x40) is clear,
// in scene order.
void zEntSimpleObj_MgrCustomUpdate(zScene* scene, float dt);
// Draws the managed objects in view and within their far distance, grouped by model and
// light kit, with the kit's lights in `world`; dt is not used.
void zEntSimpleObj_MgrUpdateRender(RpWorld* world, float dt);
// Calls the render of every custom object, in scene order.
void zEntSimpleObj_MgrCustomRender();
// The visibility callback of managed objects: the record is visible while the entity is
// visible and its model bounded.
void VisUpdateSimpleMgr(xEnt* ent);
// The managed records in drawing order, and the custom objects.
uint32_t zEntSimpleObj_MgrCount(zSimpleMgr** records);
uint32_t zEntSimpleObj_MgrCustomCount(zEntSimpleObj*** objects);

// The simple object's events: "Visible" (3) and "Fast Visible" (503) show it, "Invisible"
// (4) and "Fast Invisible" (504) hide it, through its visibility callback (a managed object's
// record follows); "Collision+Visible On" (85) shows it static and collided by the player and
// enemies, "Collision+Visible Off" (86) hides it not solid; "Collision On" (83) makes it
// static and collided by the player and enemies, "Collision Off" (84) not solid, "Collision
// Reset" (747) solid as its asset says, each refreshing its bound; "Set as Goo" (315)
// registers it as goo with the sink depth param[0] and the goo effect's freeze group
// param[1]; "Set as Skydome" (306) puts it in the sky list; Reset (10); Destroy (22) kills a
// throwable as fruit and ends a ride; Scene Prepare (87) refreshes the bound; the animation
// events (195-202); Camera Collide Off, On and Partial (520, 521, 669); Set Lightkit (532,
// on the manager's record too); Set Opacity (533: alpha param[0] when >= 0, fade speed
// param[1], acceleration param[2]); Set as (NOT) Bounce Back (763, 770).
int32_t zEntSimpleObjEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                             xParamWidget widget, uint32_t widgetID);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntSimpleObjKind;
extern const xBaseKind zEntTrackKind;

// Nonzero when the simple object wants the camera to test its bound and model before sweeping
// against it (Camera Collide Partial, 669, set it).
int zEntSimpleObj_UsePartialCameraCollision(zEntSimpleObj* obj);
