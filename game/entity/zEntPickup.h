// Pickups: the collectibles of a level. Each names a row of the global pickup table that
// gives its kind, model and animation; the player collects it by touch or through a Pickup
// event, after which it flies to the player (or, for the token, runs its presentation) and
// gives its reward. Pickups can wait hidden to be dropped, ride and follow entities and
// respawn. All pickups of a scene sit in one list whose front part holds those with
// something to do each frame.
#pragma once

#include "core/entity/xEntDrive.h"
#include "core/fx/xShadowSimple.h"
#include "core/util/xAssetView.h"
#include "core/util/xEndian.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xLightKit;
struct xScene;

// One row of the pickup table ("PICK": an unused word, the row count, then the rows).
struct zAssetPickup {
    be<uint32_t> pickupHash; // the name's hash
    uint8_t pickupType;      // kind group: 0 the specials, 1 shinies
    uint8_t pickupIndex;     // kind index inside the group
    uint8_t unused[6];
    be<uint32_t> modelID;
    be<uint32_t> animID; // 0: none
};
static_assert(sizeof(zAssetPickup) == 20);
constexpr uint32_t ZPICKUP_TABLE_HEADER = 8;

// Kinds (group, index).
enum : uint8_t { ZPICKUP_GROUP_SPECIAL = 0, ZPICKUP_GROUP_SHINY = 1 };
enum : uint8_t {
    ZPICKUP_NITRO = 0,
    ZPICKUP_NOTHING = 1,
    ZPICKUP_TOKEN = 2,
    ZPICKUP_HEALTH = 3,
    ZPICKUP_CHEST = 4
};

// The low seven bits of the state word hold exactly one of these.
enum : uint32_t {
    ZPICKUP_IDLE = 1,
    ZPICKUP_DROPPING = 2,
    ZPICKUP_COLLECTING = 4,
    ZPICKUP_COLLECTED = 8,
    ZPICKUP_WAIT_DROP = 16,
    ZPICKUP_REAPPEARING = 32,
    ZPICKUP_REWARD_FLIGHT = 64,
    ZPICKUP_STATE_MASK = 0x7F,
    ZPICKUP_TOUCHABLE = 0x80, // collectable by touch
    ZPICKUP_LAUNCHED = 0x100  // dropped and still rising: no collision
};
// The pickup's own flags: respawns after collection; collision on (collectable).
enum : uint8_t { ZPICKUP_RESPAWNS = 0x1, ZPICKUP_COLLISION = 0x2 };

// The pickup's asset: the entity head, the table row's hash, flags, then the links.
constexpr uint32_t ZPICKUP_ASSET_SIZE = 88;

struct zEntPickup {
    zEnt ent;
    const zAssetPickup* p; // its table row; null only when the table has no rows
    void* anim;            // the row's animation data; null when none
    float animTime;
    // After a drop: no collection until it has run down; after collection: the respawn.
    float timer;
    float scale;             // from the scene's scaling table
    xVec3 grab_pos;          // where collection started
    float tokenTimer;        // the token's presentation
    xVec3 vel;               // flight and fall
    xVec3 droppos;           // where a drop lands: the placed position
    xEnt* followTarget;      // FollowTarget's entity; null when none
    xVec3 followOffset;
    xEntDrive drv;           // riding a moving entity
    xShadowSimpleCache simpShadow;
    // ZPICKUP_* state in the low seven bits, plus ZPICKUP_TOUCHABLE and ZPICKUP_LAUNCHED.
    // The rewards manager's pool holds its pickups at 0x88 (collected, touchable).
    uint32_t state;
    uint32_t updIndex;    // slot in the update list
    uint8_t pickupFlags;  // ZPICKUP_RESPAWNS, ZPICKUP_COLLISION
    uint8_t pickedUp;     // bit 0: collection started since the last reset
};

// ---- Scene-wide ------------------------------------------------------------------------

// The light kit "hud_lightkit", the size factors by the scene's id ("BB01", "TT02", "GG02",
// "PT02" drive; "TR01", "DE02", "SC02" slide; others 1) and the squared draw distance: 2500,
// 10000 in the scenes with their own factors.
void zEntPickupSceneInit(uint32_t sceneId);
extern float PickupRenderMaxDistanceSqr;
extern xLightKit* PickupLightKit;
// The size factor of a kind in the current scene: group 0 by its index, group 1 always 1.
float zEntPickup_Scale(uint8_t group, uint8_t index);

// The table row of a pickup id: the first whose hash matches, else the first row; null for a
// table without rows (told once).
const zAssetPickup* zEntPickup_FindRow(uint32_t pickupID);

// ---- Life cycle ------------------------------------------------------------------------

// Scene creation of a "PKUP" asset: its row (the first when none matches or its model is
// missing), its model (with the row's animation when its bones match the model's), idle and
// touchable, a sphere bound of radius 1 at the model.
void zEntPickupInit(zEntPickup* pickup, xAssetView view);
// Every pickup a Drop pickup link names waits hidden at the dropper's place (an entity
// dropper of a simple object, button, thrown object, lob master or base type 12 gives its
// asset position; any other the pickup's own), remembering its own position as the target.
void zEntPickup_Setup();
void zEntPickup_Setup(zEntPickup* pickup);
// Back to the asset: idle and touchable, animation, timer and velocity cleared.
void zEntPickup_Reset(zEntPickup* pickup);
// The state word's low seven bits become `state` (the higher bits stay); the pickup's place
// in the update list follows.
void zEntPickup_SetState(zEntPickup* pickup, uint32_t state);
int32_t zEntPickupEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                          xParamWidget widget, uint32_t widgetID);

// ---- Collection ------------------------------------------------------------------------

// Walks the collision grid round the player and collects the pickups within reach.
void zEntPickup_CheckAllPickupsAgainstPlayer(xScene* scene, float dt);
// The grid callback (context: the scene and dt); always 1.
int CheckPickupAgainstPlayer(xEnt* ent, void* context);
// Starts collection: the token its presentation; others fly to the player, or with
// `instant` are given at once at the player.
void zEntPickup_DoPickup(zEntPickup* pickup, bool instant);
// Gives the pickup's reward.
void zEntPickup_GivePickup(zEntPickup* pickup);

// ---- Update and drawing ----------------------------------------------------------------

// The list of pickups that need updating: filled in array order and partitioned.
void zEntPickup_UpdateInit(zEntPickup* pickups, uint32_t count);
void zEntPickup_UpdateReset();
// The pickups in the active part of the list, in slot order; the active count.
zEntPickup* zEntPickup_UpdateSlot(uint32_t slot);
uint32_t zEntPickup_UpdateActiveCount();
// Advances the spin all idle pickups share (also while paused).
void zEntPickup_SceneUpdate(float dt);
extern xMat4x3 sPickupOrientation;
// Updates every enabled pickup of the active part of the list.
void zEntPickup_UpdateAll(float dt);
void zEntPickup_Update(zEntPickup* pickup, xScene* scene, float dt);
// Thrown out of the dropper: up at sqrt(75), landing on the drop target under gravity 15.
void zEntPickup_Drop(zEntPickup* pickup);
// One frame of falling: gravity 15 down to -20, collision with statics and the level unless
// still rising after a drop; idle on landing.
void PickupFallPhysics(zEntPickup* pickup, xScene* scene, float dt);
// Draws the visible pickups within the scene's distance (the token at any distance).
void zEntPickup_RenderList(zEntPickup* pickups, uint32_t count);

// Saved state: the entity's bits, the low 8 state bits, the collision bit.
void zEntPickup_Save(zEntPickup* pickup, xSerial* s);
void zEntPickup_Load(zEntPickup* pickup, xSerial* s);

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntPickupKind;
