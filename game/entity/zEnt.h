// The game's entity: the engine entity plus the animation table of its model, and the
// life-cycle steps every kind shares.
#pragma once

#include "core/entity/xEnt.h"
#include "game/event/zEvent.h"

#include <cstdint>

class xSerial;
struct xAnimTable;
struct xLightKit;
struct xModelInstance;
struct xScene;

struct zEnt {
    xEnt ent;
    xAnimTable* atbl;
};

// Initialises the entity of a kind from its asset (at least the 80-byte entity head); `type`
// is the kind's four-character asset code, which chooses the collision settings and whether
// the entity loads its model (a model or model-info asset named by the asset's model id;
// an oriented box bound then follows the model's matrix). Simple and track objects without
// a model stop after their collision settings. An asset naming an animation list that has
// animations gives the entity that list's table; its model then gets an animation player
// from the scene's pool, standing in the table's "idle" state at time 0 (speed 1) with its
// bone matrices evaluated.
void zEntInit(zEnt* ent, xEntAsset* asset, uint32_t type);

// xEnt::miscFlags bits the entity layer owns (xEntInit clears them).
enum : uint8_t {
    // The model plays the fixed auto-animation set ("Idle01", "Anim02" ... "Anim05"); set at
    // the first reset that finds the "xEntAutoEventSimple" table, never cleared after.
    ZENT_AUTO_ANIM = 0x01
};
// The model-info id of the checkpoint post.
constexpr uint32_t ZENT_CHECKPOINT_MODEL_ID = 0x8D398D0C;

// Set-up once every object of the scene exists: xEntSetup, then the checkpoint post's
// box. An entity without an asset has nothing to be set up from.
void zEntSetup(zEnt* ent);
// Back to the asset's state: xEntReset; a model with an animation player stands again in
// the table's "idle" state at time 0 (speed 1); a model whose player runs the table
// "xEntAutoEventSimple" switches the entity to auto-animation; then the checkpoint post's
// box. The post's box: from (x - 0.5, y, z - 0.5) to (x + 0.5, y + 5, z + 0.5) round the
// model's position, the checkpoint mark set, and neither the entity nor its asset receives
// shadows any more (base flag 0x10 cleared).
void zEntReset(zEnt* ent);
// The default update: xEntUpdate.
void zEntUpdate(zEnt* ent, xScene* scene, float dt);
// Runs the entity's bound update (its own, or the default one) at its model's position;
// false, doing nothing, for an entity without a placed model.
bool zEntBoundUpdate(xEnt* ent);
// Saved state: the enabled and visible bits (xEntSave, xEntLoad).
void zEntSave(zEnt* ent, xSerial* s);
void zEntLoad(zEnt* ent, xSerial* s);

// ---- Animation events ----------------------------------------------------------------

// The events a level's links send to animate a model; param is the link's four numbers.
enum : uint32_t {
    ZENT_ANIM_PLAY = 195,         // state "stop<p0 - 1>", speed p2 (0: 1.0)
    ZENT_ANIM_PLAY_LOOP = 196,    // state "loop<p0 - 1>", speed p2 (0: 1.0)
    ZENT_ANIM_STOP = 197,         // "loopN" / "stopN" -> "stopN" at once
    ZENT_ANIM_PAUSE = 198,        // speed 0
    ZENT_ANIM_RESUME = 199,       // speed 1
    ZENT_ANIM_TOGGLE_PAUSE = 200, // speed 0 <-> 1
    ZENT_ANIM_PLAY_RANDOM = 201,  // one of "stop<p0 - 1>" .. "stop<p1 - 1>"
    ZENT_ANIM_PLAY_MAYBE = 202    // "stop<p0 - 1>" with a chance of p1 percent
};
// Runs one animation event on the entity: the auto-animation set when the entity is in that
// mode, else the states of its own table. Other events, a model without an animation
// player, an index out of range (0 <= index < 10; 5 for auto-animation), a missing table or
// state, and the events that need parameters without them, do nothing.
void zEntAnimEvent(zEnt* ent, uint32_t event, const float* param);
// The same on an explicit model and table (`ent` is not used). AnimPlay and AnimPlayLoop
// write their speed into the state as well, so every model sharing the table takes it as
// its default speed.
void zEntAnimEventCore(xModelInstance* model, xAnimTable* table, uint32_t event, const float* param,
                       xEnt* ent);
// The auto-animation variant: the states "Idle01", "Anim02" ... "Anim05" of the model's own
// table by index; the states above the first are marked to play once (AnimPlay,
// AnimPlayRandom) or to loop (AnimPlayLoop); AnimStop plays "Idle01" at speed 0.
void zEntAnimEvent_AutoAnim(zEnt* ent, uint32_t event, const float* param);

// ---- Event helpers -------------------------------------------------------------------

// zEntEventAll and zEntEventAllOfType are the event module's (game/event/zEvent.h).

// The events every kind of entity answers alike.
// "SetLightKit": the light kit the widget names, set on the model (when there is one) and
// returned; null, with nothing changed, for widget 0 or an asset of another kind.
xLightKit* zEntEventLightKit(xModelInstance* model, uint32_t widgetID);
// "LaunchShrapnel": the launcher of the shrapnel asset the widget names, called with the model
// and the velocity (null: none); nothing for another asset, whose bytes are never read.
void zEntEventShrapnel(xModelInstance* model, uint32_t widgetID, const xVec3* vel);
// One of those events on an entity, as every kind that answers it does: "Set Update Distance"
// (the update culling's test from param[0], with the scene's manager), "Launch Shrapnel"
// (from the entity's model at `shrapnelVel`, null for none), "Camera Collide Off", "Camera
// Collide On" and "Camera Collide Partial" (the camera's collision with the entity off, on,
// on), and "Set Lightkit" (the widget's kit on the entity's model, and returned). A kind
// lists the events it answers and adds its own steps; any other event does nothing.
xLightKit* zEntEventCommon(xEnt* ent, uint32_t event, const float* param, uint32_t widgetID,
                           const xVec3* shrapnelVel = nullptr);

// ---- Shadows -------------------------------------------------------------------------

// The centre and radius of the entity's shadow and its opacity (0..1). A skinned model
// (bones) uses its animated box: centre its middle, radius half the larger of its height and
// its horizontal diagonal, times 1.5 for radius kind 0 (the vertical cache) or 1.016 for
// kind 1. Otherwise the bound's centre, and the shadow record's radius for the kind when it
// has one above 0, else 2.0 for a bound under 0.01 across and 2.4 times the bound's size
// (the sphere's radius, a box's extents times 0.167) above it; the player's is doubled.
// Opacity 0.3, an enemy's own for an enemy.
void zEntGetShadowParams(xEnt* ent, xVec3* centre, float* radius, float* opacity,
                         xEntShadow::radius_enum which);

// ---- Model parameters ----------------------------------------------------------------

// One named parameter of a model-info asset's parameter list (big-endian, used in place):
// the name's hash, the text area's length in words, then the NUL-terminated text. The next
// record follows 8 + 4 * words bytes after this one's start.
struct xModelAssetParam {
    be<uint32_t> HashID;
    uint8_t WordLength;
    char String[3]; // the text area is 3 + 4 * WordLength bytes
};
static_assert(sizeof(xModelAssetParam) == 8);

// The parameter list of the model-info asset with that id: the bytes after its entries, up
// to the asset's end, and their size. Null with size 0 for a plain model, a missing asset, a
// head or entries that do not fit and a list over 65,535 bytes; null with the size left
// alone when the asset ends with its entries.
xModelAssetParam* zEntGetModelParams(uint32_t modelInfoID, uint16_t* size);
// The text of the parameter named `name` (by its hash), or `def` when the list is null or
// empty or holds no such record. The walk stops at a record that runs past the list's size
// or whose text is not terminated inside its record.
const char* zParamGetString(xModelAssetParam* list, uint32_t size, const char* name,
                            const char* def);
// The same, writable: the tuning readers upper-case the text in place.
char* zParamGetStringMutable(xModelAssetParam* list, uint32_t size, const char* name);

// Tuning readers: `value` holds the default on entry and the tuned value on return.
namespace auto_tweak {
// Integers: the text upper-cased in place, "TRUE" gives 1, anything else atoi; then clamped
// to [min, max] (a signed compare) and multiplied by scale. A name not in the list keeps
// the default and still clamps and scales it; a null list leaves the value untouched.
void load_param(uint32_t& value, int32_t scale, int32_t min, int32_t max, xModelAssetParam* list,
                uint32_t size, const char* name);
void load_param(int32_t& value, int32_t scale, int32_t min, int32_t max, xModelAssetParam* list,
                uint32_t size, const char* name);
// A float by xatof, clamped then scaled; the default is clamped and scaled even with a null
// list.
void load_param(float& value, float scale, float min, float max, xModelAssetParam* list,
                uint32_t size, const char* name);
// Up to three numbers ("[1 2]"): the k-th number found replaces the k-th component, the
// others keep the default. Scale, min and max are not used.
void load_param(xVec3& value, int32_t scale, int32_t min, int32_t max, xModelAssetParam* list,
                uint32_t size, const char* name);
} // namespace auto_tweak

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zLobMasterKind;
