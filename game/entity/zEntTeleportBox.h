// Teleport boxes: crates the player drops into to be thrown out of the paired box elsewhere.
#pragma once

#include "core/base/xDynAsset.h"
#include "core/math/xMath3.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "game/entity/zEnt.h"

#include <cstdint>

class xSerial;
struct xAnimTable;
struct xScene;

// The "game_object:Teleport" record (32 bytes, then the links).
struct zEntTeleportBoxAsset {
    xDynAsset dyn;
    be<uint32_t> marker; // a 12-byte marker asset: the box's position
    be<uint32_t> unused;
    be<uint32_t> angle;       // whole degrees: the arrival facing and the throw direction
    be<uint32_t> destination; // the paired box's id
};
static_assert(sizeof(zEntTeleportBoxAsset) == 32);

// Box status.
enum : uint32_t { ZTBOX_CLOSED = 0, ZTBOX_OPEN = 1 };
// Teleport phases: departure 0 -> 1 (jumped in) -> 2 (move the player now) -> 0; arrival
// 3 (the player arrives) -> 4 (throw the player out) -> 0 once the player has left.
enum : uint32_t {
    ZTBOX_IDLE = 0,
    ZTBOX_JUMPED_IN = 1,
    ZTBOX_MOVE_PLAYER = 2,
    ZTBOX_ARRIVING = 3,
    ZTBOX_EJECT = 4,
};

struct _zEntTeleportBox {
    zEnt ent;
    const zEntTeleportBoxAsset* asset; // null while the box is inert (no usable marker)
    // The box's own entity record: the teleport record carries none, so the box is built
    // from its header and marker here (nothing is written into the asset).
    xEntAsset entAsset;
    _zEntTeleportBox* destination; // null when the id names no teleport box
    uint32_t status;               // ZTBOX_CLOSED or ZTBOX_OPEN
    uint32_t phase;                // ZTBOX_IDLE ...
    uint32_t prevPhase;
    // Requests and reports the animation transitions read.
    uint32_t jumpInRequest;
    uint32_t jumpOutRequest;
    uint32_t jumpOutDone;
    uint32_t jumpInDone;
    // Entry volume and lower volume (the lower one never holds a point: its upper y lies
    // below its lower y).
    xBox entry;
    xBox lower;
    uint32_t playerIn;
    uint32_t playerInLast;
    uint32_t playerNear;
    uint32_t playerNearLast;
    float lastFrameTime;
    float ejectTimer; // counts down from 1.2 at the throw; -1 at set-up
};

// 1 while the player is near any box. (`sPlayerIn`, 1 while the player is inside any box,
// belongs to the player's damage, which reads it; the boxes set it.)
extern uint32_t sPlayerNear;

// Scene creation of a "game_object:Teleport" asset: an entity of the kind "TBOX" with the
// model "teleportation_box_bind" at the marker's position, base flags 0x22 and more-flags
// 0x20 added, collided with by the player (0x10) and enemies (0x08), the record's links,
// and the "TBox" animation player. A record whose marker is missing or not 12 bytes long
// leaves the box inert: it keeps its base and nothing else.
void zEntTeleportBox_Init(_zEntTeleportBox& box, xAssetView view);
// Scene set-up: closed, idle, the destination found (a teleport box, else none), the entry
// volume around the model, never update-culled.
void zEntTeleportBox_Setup(_zEntTeleportBox* box);
// The per-frame update: the entity, the near and inside tests, the phase's actions and the
// eject timer.
void zEntTeleportBox_Update(xEnt* ent, xScene* scene, float dt);
// Visibility (3, 4, 503, 504), collision (83 to 86), Open (340) and Close (341) Teleport Box.
int32_t zEntTeleportBoxEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                               xParamWidget widget, uint32_t widgetID);
// The entity's bits, then the open bit and the phase (32 bits).
void zEntTeleportBox_Save(_zEntTeleportBox* box, xSerial* s);
// The same; a phase above 4, or one that needs a destination the box lacks, loads as 0.
void zEntTeleportBox_Load(_zEntTeleportBox* box, xSerial* s);
// 1 while the player is inside a box.
int32_t zEntTeleportBox_playerIn();

// The "TBox" table: six states, nine transitions, the timed effects and the files found by
// name ("teleportation_box_closed.anm" ...); a missing file leaves its state without data.
xAnimTable* zEntTeleportBox_AnimTable();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zEntTeleportBoxKind;
