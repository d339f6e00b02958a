// The base entity: an object with a place in the world. Every kind (triggers, pickups,
// platforms, the player, enemies ...) embeds an xEnt at the start of its own record and
// fills the function slots; the scene drives it through init, set-up, reset, update and
// save/load here.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/math/xMath3.h"
#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct RwTexture;
struct xEntCollis;
struct xFFX;
struct xModelInstance;
struct xScene;
struct xSurface;
struct zDestructible;
class xSerial;

// ---- The asset record ---------------------------------------------------------------

// The head of every entity kind's asset (big-endian, used in place). The kind's own fields
// follow it, and the event links follow the kind's record.
struct xEntAsset {
    xBaseAsset base;
    uint8_t flags;
    uint8_t subtype;
    uint8_t pflags;
    uint8_t moreFlags; // low byte of extraFlags
    // A scene surface object given to the model, or 0.
    be<uint32_t> surfaceID;
    // Euler angles (yaw, pitch, roll) as xMat3x3Euler takes them.
    be<float> ang[3];
    be<float> pos[3];
    // x scales the right row, y the up row, z the at row.
    be<float> scale[3];
    be<float> redMult;
    be<float> greenMult;
    be<float> blueMult;
    be<float> seeThru; // alpha multiplier
    be<uint32_t> unused68;
    be<uint32_t> modelInfoID;
    be<uint32_t> animListID;
};
static_assert(sizeof(xEntAsset) == 80, "the entity asset head is 80 bytes");
static_assert(alignof(xEntAsset) == 1, "asset records are used in place");

// ---- Records ------------------------------------------------------------------------

// A rotation about an axis; in Euler mode the axis holds the three Euler angles.
struct xRot {
    xVec3 axis;
    float angle;
};

// Request bits of xEntFrame::requestBits; they live for one frame.
enum : uint32_t {
    XENT_REQ_POS = 0x0002,
    XENT_REQ_VEL = 0x0008,
    XENT_REQ_ROT = 0x0020,
    XENT_REQ_EULER = 0x0400,
    XENT_REQ_LOCAL = 0x0800,
    XENT_REQ_ROT_FIRST = 0x1000,
    XENT_REQ_KEEP_MODEL_POS = 0x10000,
    XENT_REQ_KEEP_MODEL_ROT = 0x20000
};

// The motion frame: movers write requests into it, the move step turns them into
// `transform`.
struct xEntFrame {
    xMat4x3 transform;
    xMat4x3 prevTransform;
    xVec3 prevVelocity;
    xRot prevRotation;
    xRot rotationDelta;
    xRot rotation;
    xVec3 velocityDelta;
    xVec3 velocity;
    uint32_t requestBits;
    xVec3 positionDelta;
};

struct xShadowSimpleCache;
struct RpAtomic;

struct xEntShadow {
    // Which radius a shadow query asks for: the vertical shadow cache's, or the projected
    // shadow's.
    enum radius_enum { RADIUS_CACHE = 0, RADIUS_RASTER = 1 };
    xVec3 pos;
    xVec3 dir;
    // Low byte: the shadow manager's flags (0x20 an enemy casts onto no level geometry,
    // 0x40 every receiver takes the shadow, 0x80 only the first one does).
    uint32_t word;
    float castDistance; // how far below the caster its shadow reaches; 0 or less: 10
    // The shadow's radius by radius_enum; 0 or less: the entity's bound decides.
    float radius[2];
    // A simplified model drawn into the shadow texture in place of the entity's own; null:
    // none.
    RpAtomic* altAtomic;
};

struct xEntOpacity {
    float rate;
    float accel;
};

// Flags of xEntAnimColl::flags.
enum : uint32_t {
    XENT_ANIMCOLL_ONE_BONE = 0x1,
    XENT_ANIMCOLL_BONES = 0x2,
    XENT_ANIMCOLL_KEEP = 0x8 // reset leaves the record alone
};

// Animated collision: the model's root bone carries the entity.
struct xEntAnimColl {
    uint32_t flags;
    xMat4x3 storedRoot;
    xMat4x3 rootOffset;
    uint32_t word;
};

// ---- The entity ---------------------------------------------------------------------

// `flags`
enum : uint8_t {
    XENT_VISIBLE = 0x01,
    XENT_STACKABLE = 0x02, // falls under gravity and comes to rest on what is below it
    XENT_VISIBILITY_CULL = 0x04
};
// `physFlags`
enum : uint8_t {
    XENT_PHYS_MOVE = 0x01,
    XENT_PHYS_VELOCITY = 0x02,
    XENT_PHYS_GRAVITY = 0x04, // for a stackable entity: it is falling
    XENT_PHYS_DAMPING = 0x08,
    // Entity collision lets a sphere mover stand on this entity's sphere bound.
    XENT_PHYS_SPHERE_FLOOR = 0x20
};
// `extraFlags`
enum : uint16_t {
    // The box bound has a pyramid roof on its top face: the player is pushed off it sideways
    // and never stands on it (the checkpoint post's box carries it).
    XENT_PYRAMID_ROOF = 0x08,
    XENT_HITTABLE = 0x10,
    XENT_ANIMATED_COLLISION = 0x20
};
// `collisionType`
enum : uint8_t {
    XENT_COLLTYPE_NONE = 0,
    XENT_COLLTYPE_TRIGGER = 1,
    XENT_COLLTYPE_STATIC = 2,
    XENT_COLLTYPE_DYNAMIC = 4,
    XENT_COLLTYPE_NPC = 8,
    XENT_COLLTYPE_PLAYER = 16
};

struct xEnt {
    xBase base;
    xEntAsset* asset;
    uint16_t unused16;
    uint8_t flags;
    uint8_t miscFlags; // free for the kinds
    uint8_t subtype;
    uint8_t physFlags;
    uint16_t extraFlags;
    // Bits 4-5: the event state that "Collision On/Off" events leave (1 on, 2 off); bits
    // 6-7: the render-cull result.
    uint8_t eventCullState;
    uint8_t riderCount; // entities whose driver this is
    uint8_t effectCount;
    uint8_t collisionType;
    uint8_t collisionLevel;
    uint8_t collCheckMask; // collision types of the movers that test against this entity
    uint8_t collPenMask;   // collision types of the movers pushed out of it
    void (*visUpdate)(xEnt* ent);
    xModelInstance* model;
    xModelInstance* collModel;
    xModelInstance* camCollModel;
    void (*update)(xEnt* ent, xScene* scene, float dt);
    void (*endUpdate)(xEnt* ent, xScene* scene, float dt);
    void (*boundUpdate)(xEnt* ent, xVec3* pos);
    void (*move)(xEnt* ent, xScene* scene, float dt, xEntFrame* frame);
    void (*render)(xEnt* ent);
    xEntFrame* frame;   // null for entities that never move
    xEntCollis* collis; // only entities that collide actively
    xGridBound gridBound;
    xBound bound;
    void (*translate)(xEnt* ent, xVec3* delta, xMat4x3* transform);
    xFFX* effects;
    xEnt* driver; // what this entity rides or rests on
    xEnt* stackedRider;
    // 0 follow the driver's translation, 1 its whole transform.
    int32_t driveMode;
    // The entity's blob-shadow cache, or null; the shadow manager falls back to it.
    xShadowSimpleCache* simpShadow;
    xEntShadow* shadow;
    xEntAnimColl* animColl;
};

// An entity's record begins with its base, so a base flagged as an entity is read as one.
inline xEnt* xEntFromBase(xBase* b) {
    return reinterpret_cast<xEnt*>(b);
}

// Set or clear the visible bit, or the visibility-cull bit, then tell the entity's
// visibility function when it has one.
inline void xEntShow(xEnt* ent) {
    ent->flags |= XENT_VISIBLE;
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}
inline void xEntHide(xEnt* ent) {
    ent->flags &= static_cast<uint8_t>(~XENT_VISIBLE);
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}
inline void xEntVisibilityCullOn(xEnt* ent) {
    ent->flags |= XENT_VISIBILITY_CULL;
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}
inline void xEntVisibilityCullOff(xEnt* ent) {
    ent->flags &= static_cast<uint8_t>(~XENT_VISIBILITY_CULL);
    if (ent->visUpdate != nullptr)
        ent->visUpdate(ent);
}
inline bool xEntIsVisible(const xEnt* ent) {
    return (ent->flags & 0x85) == XENT_VISIBLE;
}

// ---- Services of the game that the entity core calls ----------------------------------

// What the drawing of a model needs of its surface's game properties: the texture
// flip-books and the texture-coordinate layers. Rotations are in degrees.
struct xEntSurfacePipe {
    uint32_t flipFlags; // 0x1 first flip-book on, 0x2 second
    // The texture of each flip-book's current frame; null when it has none.
    RwTexture* flipTexture[2];
    uint32_t transformFlags; // 0x1 first layer on, 0x2 second
    // The second layer's own texture, used when the second flip-book is off.
    RwTexture* secondLayerTexture;
    struct {
        float offset[2]; // u, v
        float scale[2];
        float rotation;
    } layer[2];
};

// The game installs these at start-up; a missing one is skipped as if it had nothing to do.
struct xEntGameHooks {
    // Files the entity in the scene's grids after its bound moved.
    void (*gridUpdateEnt)(xEnt* ent);
    // Gives the entity its collision and camera-collision models; 1 when a separate
    // collision model was made.
    int32_t (*collGeomEntSetup)(xEnt* ent);
    // The destructible attached to `ent` takes `cb` and `context` as its destroyed-callback
    // (null, null: forgets it). False when the entity has no destructible.
    bool (*destructibleSetDestroyedCB)(xEnt* ent, void (*cb)(zDestructible*, void*), void* context);
    // Sets the shadow light from the entity's shadow record (made when it has none).
    void (*lightAddLocal)(xEnt* ent);
    // Fills `out` from the surface's game properties; false when it has none.
    bool (*surfacePipe)(const xSurface* surface, xEntSurfacePipe* out);
};
void xEntSetGameHooks(const xEntGameHooks& hooks);

// ---- Life cycle -----------------------------------------------------------------------

// First step of every kind's init. The asset must hold at least the 80-byte head.
void xEntInit(xEnt* ent, xEntAsset* asset);
// The collision-type defaults; the kinds call it after setting collisionType.
void xEntInitForType(xEnt* ent);
// After all objects of the scene exist.
void xEntSetup(xEnt* ent);
// Back to the asset's state.
void xEntReset(xEnt* ent);
// The pose the asset gives: its angles, scale and position.
void xEntAssetMatrix(const xEntAsset* asset, xMat4x3* m);
// Saved state: the base part, then the visible flag.
void xEntSave(xEnt* ent, xSerial* s);
void xEntLoad(xEnt* ent, xSerial* s);
bool xEntValidType(uint8_t baseType);

// The box around every entity's asset position and the environment's geometry: emptied at
// scene init, it only grows.
void xEntSceneInit();
void xEntSceneExit();
void xEntStoreCheckPoint();
void xEntGrowGlobalBoundingBox(const xVec3* p);
xBox* xEntGetAllEntsBox();
// The slope (radians from the vertical) beyond which a floor is too steep to stand on.
void xEntSetNostepNormAngle(float angle);

void xEntInitShadow(xEnt& ent, xEntShadow& shadow);
void xEntOpacityInit(xEntOpacity* op);
void xEntOpacityUpdate(xEntOpacity* op, xEnt* ent, float dt);

// ---- Per frame --------------------------------------------------------------------------

// The default update slot: begin, physics, move, effects, collision, stacking, end.
void xEntUpdate(xEnt* ent, xScene* scene, float dt);
// The first and last steps of xEntUpdate, for kinds that run their own steps between them.
void xEntBeginUpdate(xEnt* ent, xScene* scene, float dt);
void xEntEndUpdate(xEnt* ent, xScene* scene, float dt);
// Velocity integration with gravity, damping and the fall-speed limit.
void xEntApplyPhysics(xEnt* ent, xScene* scene, float dt);
// The mover, the frame's requests, riding on the driver.
void xEntMove(xEnt* ent, xScene* scene, float dt);
void xEntMotionToMatrix(xEnt* ent, xEntFrame* frame);
// The default translate slot: by a vector, or (when given) by a transform.
void xEntDefaultTranslate(xEnt* ent, xVec3* delta, xMat4x3* transform);
// The default bound-update slot.
void xEntDefaultBoundUpdate(xEnt* ent, xVec3* pos);
// ---- Drawing ----------------------------------------------------------------------------

// The default render slot: draws the model of a visible entity that survives view culling.
// The player, and enemies (base type 43) without flag 0x40, are culled together with their
// shadow; while the shadow is in view they are queued for local lights and the shadow pass
// (an enemy only when it has a shadow record), even with the body out of view. Bits 6-7 of
// eventCullState become 1 when the entity was culled, else 0.
void xEntRender(xEnt* ent);
// Builds the model chain of an atomic and of the further atomics of its multi-atomic file,
// reusing `reuse` for the first; the first instance becomes the entity's model when an
// entity is given.
xModelInstance* xEntLoadModel(xEnt* ent, RpAtomic* atomic, xModelInstance* reuse);
// Around the drawing of an atomic: swaps in the texture of the surface's first flip-book and
// prepares the texture-coordinate animation of its layers; the restore puts the atomic's own
// materials back (once).
void xEntSetupPipeline(xSurface* surface, RpAtomic* atomic);
void xEntSetupPipeline(xModelInstance* model);
void xEntRestorePipeline(xSurface* surface, RpAtomic* atomic);
void xEntRestorePipeline(xModelInstance* model);
// Set while an atomic has a surface texture swapped in.
extern bool setMaterialTextureRestore;
