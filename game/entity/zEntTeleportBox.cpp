/*
 * Runs the teleport box: an entity placed at a marker position whose "TBox" animation table plays
 * its closed, opening, open, jump-in and jump-out states, while its update watches the player and
 * steps a phase machine that hides the player, moves them to the destination box and throws them
 * out of it. The update raises request flags, the table's transition checks read them and clear
 * them in their callbacks, and effects fired at set times inside states set the phase or the done
 * flags. The update acts on each phase change it sees, and the destination box's own update
 * carries on once its phase is set to arriving. Init must come before Setup, which resolves the
 * destination and builds the entry boxes that the update tests. The near and inside flags, the
 * hint object and the player's control-owner bit are shared with the rest of the game.
 */
#include "game/entity/zEntTeleportBox.h"

#include "core/anim/xAnim.h"
#include "core/base/xBaseKind.h"
#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/event/xEvent.h"
#include "core/math/xMath.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/event/zEvent.h"
#include "game/fx/zFX.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerMove.h"
#include "game/scene/zScene.h"
#include "game/zGlobals.h"

// Set to 1 or 0 by whichever box last saw the player come near or go away; it is written only on a
// change.
uint32_t sPlayerNear = 0;

namespace {

constexpr uint32_t EVENT_VISIBLE = 3;
constexpr uint32_t EVENT_INVISIBLE = 4;
constexpr uint32_t EVENT_OPEN_TELEPORT_BOX = 340;
constexpr uint32_t EVENT_CLOSE_TELEPORT_BOX = 341;
constexpr uint32_t EVENT_PLAYER_EJECTED = 795;

// The marker asset must hold exactly three floats, read by Init as the box's position.
constexpr uint32_t MARKER_SIZE = 12;
constexpr uint8_t BASE_FLAGS_ADDED = 0x22;
constexpr uint8_t MORE_FLAGS_ADDED = 0x20;
constexpr uint16_t BASE_UPDATE_CULLED = 0x40;
constexpr uint16_t BASE_NEVER_CULLED = 0x80;
// Cleared from the box's check mask while the player is inside it and set again when the player is
// moved on.
constexpr uint8_t COLL_PLAYER = 0x10;
constexpr uint8_t COLL_PLAYER_AND_ENEMY = 0x18;

// Compared with a squared distance, so no square root is needed: 3.4 × 3.4 = 11.56.
constexpr float NEAR_RADIUS_SQ = 3.4f * 3.4f;
constexpr float INSIDE_RAISE = 0.5f;
constexpr uint32_t BUBBLES = 50;
// Set when the eject effect fires; the update drops the listener bit when this timer gets within
// one frame of zero.
constexpr float EJECT_TIME = 1.2f;
constexpr float EJECT_UP = 15.0f;
constexpr float EJECT_OUT = 2.7f;

constexpr const char* HINT_OBJECT = "MNUC TELEPORT BOX";

// Uses the model's first matrix when there is one, else the bound's centre.
xVec3 modelPos(const xEnt* e) {
    if (e->model != nullptr && e->model->Mat != nullptr)
        return e->model->Mat->pos;
    return xBoundCenter(e->bound);
}

_zEntTeleportBox* boxOf(void* object) {
    return static_cast<_zEntTeleportBox*>(object);
}

bool isOpen(const _zEntTeleportBox* b) {
    return b != nullptr && b->status == ZTBOX_OPEN;
}

// The group is looked up by the hash of its name each time it plays.
void playAt(const xVec3& pos, const char* group) {
    xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash(group)), 0, &pos, nullptr, nullptr, nullptr, nullptr);
}

void bubblesAbove(const _zEntTeleportBox* b) {
    xVec3 pos = modelPos(&b->ent.ent);
    pos.y += 1.0f;
    zFX_SpawnBubbleHit(&pos, BUBBLES);
}

void tellPlayer(uint32_t event) {
    if (globals.player.ent != nullptr)
        zEntEvent(&globals.player.ent->base, event);
}

// Bit 0x80 of the control owners also moves the sound listener while the box holds the
// player.
void setListenerBit(bool on) {
    uint32_t& owners = globals.player.controlOwner;
    if (on)
        owners |= ZCONTROL_OWNER_TELEPORT_BOX;
    else
        owners &= ~static_cast<uint32_t>(ZCONTROL_OWNER_TELEPORT_BOX);
    // The listener mode is worked out again from the whole owner word after every change, so other
    // owners' bits still count.
    xSndMgrSelectListenerMode((owners & 0x202) != 0 ? 0 : 1);
}

float facingRadians(const _zEntTeleportBox* b) {
    // The asset gives the facing in degrees.
    return static_cast<float>(b->asset->angle.get()) * (xPI / 180.0f);
}

// ---- The "TBox" table's checks, callbacks and effects ------------------------------------

uint32_t OpenCheck(xAnimTransition*, xAnimSingle*, void* o) {
    // Each check returns nonzero to take its transition; they read only the box's flags or the
    // player's distance.
    return boxOf(o)->status == ZTBOX_OPEN;
}
uint32_t JumpOutCheck(xAnimTransition*, xAnimSingle*, void* o) {
    return boxOf(o)->jumpOutRequest != 0;
}
uint32_t JumpInCheck(xAnimTransition*, xAnimSingle*, void* o) {
    return boxOf(o)->jumpInRequest != 0;
}
uint32_t JItoOCheck(xAnimTransition*, xAnimSingle*, void* o) {
    return boxOf(o)->jumpInDone != 0;
}
uint32_t JOtoOCheck(xAnimTransition*, xAnimSingle*, void* o) {
    return boxOf(o)->jumpOutDone != 0;
}
// Uses the same radius as nearTest, so a closed box starts opening as the player comes near;
// CtoOEffectTboxEnableCB then marks it open.
uint32_t CtoOCheck(xAnimTransition*, xAnimSingle*, void* o) {
    const xEnt* player = globals.player.ent;
    if (player == nullptr)
        return 0;
    const xVec3 d = xBoundCenter(player->bound) - modelPos(&boxOf(o)->ent.ent);
    return xVec3Dot(&d, &d) < NEAR_RADIUS_SQ;
}

uint32_t CtoOCB(xAnimTransition*, xAnimSingle*, void* o) {
    const _zEntTeleportBox* b = boxOf(o);
    bubblesAbove(b);
    xVec3 pos = modelPos(&b->ent.ent);
    pos.y += 1.0f;
    playAt(pos, "Box_open_grp");
    return 0;
}
// These callbacks clear the flag their check read, so the transition fires once for each request.
uint32_t JumpOutCB(xAnimTransition*, xAnimSingle*, void* o) {
    boxOf(o)->jumpOutRequest = 0;
    return 0;
}
uint32_t JumpInCB(xAnimTransition*, xAnimSingle*, void* o) {
    boxOf(o)->jumpInRequest = 0;
    return 0;
}
// Ends the jump-in on this box: the phase goes back to idle and the box can be entered again.
uint32_t JItoOCB(xAnimTransition*, xAnimSingle*, void* o) {
    _zEntTeleportBox* b = boxOf(o);
    b->jumpInDone = 0;
    b->phase = ZTBOX_IDLE;
    return 0;
}
uint32_t JOtoOCB(xAnimTransition*, xAnimSingle*, void* o) {
    boxOf(o)->jumpOutDone = 0;
    return 0;
}

// Effects act only on their start event, which the table sends when the state reaches the effect's
// time.
uint32_t JumpInEffectPlrInvisibleCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void*) {
    if (event == XANIM_EVENT_START)
        tellPlayer(EVENT_INVISIBLE);
    return 0;
}
// The update sees this phase change and moves the player to the destination.
uint32_t JumpInEffectPlrTeleportCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void* o) {
    if (event == XANIM_EVENT_START)
        boxOf(o)->phase = ZTBOX_MOVE_PLAYER;
    return 0;
}
uint32_t JumpInEffectJIAnimCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void* o) {
    if (event == XANIM_EVENT_START)
        boxOf(o)->jumpInDone = 1;
    return 0;
}
uint32_t JumpOutEffectPlrVisibleCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void*) {
    if (event == XANIM_EVENT_START)
        tellPlayer(EVENT_VISIBLE);
    return 0;
}
// Starts the eject phase and its 1.2 s listener timer; the update gives the player the throw
// velocity.
uint32_t JumpOutEffectPlrEjectCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void* o) {
    if (event != XANIM_EVENT_START)
        return 0;
    _zEntTeleportBox* b = boxOf(o);
    b->phase = ZTBOX_EJECT;
    b->ejectTimer = EJECT_TIME;
    bubblesAbove(b);
    return 0;
}
uint32_t JumpOutEffectJOAnimCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void* o) {
    if (event == XANIM_EVENT_START)
        boxOf(o)->jumpOutDone = 1;
    return 0;
}
// Opening only from closed, so an open box is left as it is.
uint32_t CtoOEffectTboxEnableCB(uint32_t event, xAnimActiveEffect*, xAnimSingle*, void* o) {
    if (event == XANIM_EVENT_START && boxOf(o)->status == ZTBOX_CLOSED)
        boxOf(o)->status = ZTBOX_OPEN;
    return 0;
}

struct tran {
    const char* from;
    const char* to;
    xAnimTransitionConditional check;
    xAnimTransitionConditional callback;
    uint16_t priority;
    float blend;
};
// In this order: the table keeps the newest first, and the order decides between equal
// priorities.
constexpr tran sTransitions[] = {
    {"Closed", "Closed2Open", OpenCheck, CtoOCB, 1, 0.2f},
    {"Closed", "JumpOut", JumpOutCheck, JumpOutCB, 1, 0.1f},
    {"Open", "JumpOut", JumpOutCheck, JumpOutCB, 1, 0.1f},
    {"Closed2Open", "JumpOut", JumpOutCheck, JumpOutCB, 1, 0.1f},
    {"Closed2Open", "JumpIn", JumpInCheck, JumpInCB, 10, 0.1f},
    {"Open", "JumpIn", JumpInCheck, JumpInCB, 10, 0.1f},
    {"JumpIn", "Open", JItoOCheck, JItoOCB, 1, 0.1f},
    {"JumpOut", "Open", JOtoOCheck, JOtoOCB, 1, 0.1f},
    {"Closed", "Closed2Open", CtoOCheck, CtoOCB, 1, 0.1f},
};

struct effect {
    const char* state;
    float time;
    xAnimEffectCallback callback;
};
// Times are seconds into the state: in JumpIn the player is hidden at 0.4 s, moved at 0.5 s and
// the return to Open is allowed at 1.2 s; JumpOut shows them at 0.4 s and throws them at 0.9 s.
constexpr effect sEffects[] = {
    {"JumpIn", 0.4f, JumpInEffectPlrInvisibleCB},  {"JumpIn", 0.5f, JumpInEffectPlrTeleportCB},
    {"JumpIn", 1.2f, JumpInEffectJIAnimCB},        {"JumpOut", 0.4f, JumpOutEffectPlrVisibleCB},
    {"JumpOut", 0.9f, JumpOutEffectPlrEjectCB},    {"JumpOut", 1.2f, JumpOutEffectJOAnimCB},
    {"Closed2Open", 0.5f, CtoOEffectTboxEnableCB},
};

struct file {
    const char* name;
    const char* state;
};
// Each file is added to the named state; a file not found is skipped and its state has no
// animation.
constexpr file sFiles[] = {
    {"teleportation_box_closed.anm", "Closed"},
    {"teleportation_box_jumpin_teleport.anm", "JumpIn"},
    {"teleportation_box_open.anm", "Open"},
    {"teleportation_box_teleport_jumpout.anm", "JumpOut"},
    {"teleportation_box_teleport.anm", "Teleport"},
    {"teleportation_box_closedtoopen.anm", "Closed2Open"},
};

// ---- The update's steps -------------------------------------------------------------------

void nearTest(_zEntTeleportBox* b, const xEnt* player) {
    // Acts only when the near state changes; on arrival the hint is shown when this box is open
    // and its destination exists but is closed, and it is hidden whenever the player leaves.
    const xVec3 d = xBoundCenter(player->bound) - modelPos(&b->ent.ent);
    b->playerNear = xVec3Dot(&d, &d) < NEAR_RADIUS_SQ ? 1 : 0;
    if (b->playerNear == b->playerNearLast)
        return;
    b->playerNearLast = b->playerNear;
    if (b->playerNear != 0) {
        sPlayerNear = 1;
        if (isOpen(b) && b->destination != nullptr && !isOpen(b->destination))
            zEntEvent(HINT_OBJECT, EVENT_VISIBLE);
    } else {
        sPlayerNear = 0;
        zEntEvent(HINT_OBJECT, EVENT_INVISIBLE);
    }
}

void insideTest(_zEntTeleportBox* b, const xEnt* player) {
    // The player's position and a point 0.5 above it are tested against both boxes, so a player
    // standing a little low still counts as in.
    const xVec3 pos = modelPos(player);
    xVec3 raised = pos;
    raised.y += INSIDE_RAISE;
    const bool in = xPointInBox(&b->entry, &pos) || xPointInBox(&b->entry, &raised) ||
                    xPointInBox(&b->lower, &pos) || xPointInBox(&b->lower, &raised);
    b->playerIn = in ? 1 : 0;
    if (in) {
        const bool falling = player->frame != nullptr && player->frame->velocity.y < 0.0f;
        // A jump-in needs an idle box, both boxes open (isOpen is false for a null destination), a
        // falling player and nonzero health.
        if (b->phase == ZTBOX_IDLE && isOpen(b) && isOpen(b->destination) && falling &&
            zEntPlayerHealth() != 0) {
            b->jumpInRequest = 1;
            b->phase = ZTBOX_JUMPED_IN;
        }
    } else if (b->phase == ZTBOX_EJECT) {
        b->phase = ZTBOX_IDLE;
    }
    // sPlayerIn and bit 0 of sPlayerKillAnimMovement follow the inside state only when it changes.
    if (b->playerIn == b->playerInLast)
        return;
    b->playerInLast = b->playerIn;
    if (b->playerIn != 0) {
        sPlayerIn = 1;
        sPlayerKillAnimMovement |= 1;
    } else {
        sPlayerIn = 0;
        sPlayerKillAnimMovement &= ~1u;
    }
}

void jumpedIn(_zEntTeleportBox* b, xEnt* player) {
    zPlayerGlobals& p = globals.player;
    // Lets the player sink into the box without being pushed out; movePlayer sets the bit again.
    b->ent.ent.collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER);
    p.controlGraceTime = 1.0f;
    setListenerBit(true);
    // A carried object is cleared from the player before it is dropped, and its comment timer is
    // zeroed.
    if (xEnt* carried = p.carryEnt) {
        sQelCarryCommentTimer.remaining = 0.0f;
        p.carryEnt = nullptr;
        zEntPlayerDropCarried(carried);
    }
    // Only the vertical velocity is kept, so the player drops straight in.
    if (player->frame != nullptr) {
        player->frame->velocity.x = 0.0f;
        player->frame->velocity.z = 0.0f;
    }
    playAt(modelPos(&b->ent.ent), "Box_shuffle_alt_grp");
}

void movePlayer(_zEntTeleportBox* b, xEnt* player) {
    b->ent.ent.collCheckMask |= COLL_PLAYER;
    _zEntTeleportBox* dest = b->destination;
    if (dest == nullptr)
        return;
    const xVec3 to = modelPos(&dest->ent.ent);
    const float yaw = facingRadians(dest);
    xMat3x3 rot;
    // The destination's yaw becomes the player's rotation.
    xMat3x3Euler(&rot, yaw, 0.0f, 0.0f);
    // Both the model matrix and the frame transform get the same rotation and position, so they
    // agree at the destination.
    if (player->model != nullptr && player->model->Mat != nullptr) {
        xMat4x3& m = player->model->Mat[0];
        m.right = rot.right;
        m.up = rot.up;
        m.at = rot.at;
        m.pos = to;
    }
    if (player->frame != nullptr) {
        xMat4x3& m = player->frame->transform;
        m.right = rot.right;
        m.up = rot.up;
        m.at = rot.at;
        m.pos = to;
        player->frame->rotation.angle = yaw;
    }
    // The destination's own update sees this phase change and starts its jump-out.
    dest->phase = ZTBOX_ARRIVING;
    // The open event changes the destination only when it is closed.
    if (!isOpen(b) || !isOpen(dest))
        zEntEvent(&dest->ent.ent.base, EVENT_OPEN_TELEPORT_BOX);
    // Camera motion blur belongs to the camera, which has none yet.
}

void eject(_zEntTeleportBox* b, xEnt* player) {
    // (0, 0, 1) turned by the Euler angles (-facing, 0, 0): out along the facing.
    xMat3x3 rot;
    // Example: a facing of 0 gives the identity turn, v = (0, 0, 1) and a velocity of (0, 15,
    // 2.7).
    xMat3x3Euler(&rot, -facingRadians(b), 0.0f, 0.0f);
    const xVec3 at = {0.0f, 0.0f, 1.0f};
    xVec3 v;
    xMat3x3LMulVec(&v, &rot, &at);
    if (player->frame != nullptr)
        player->frame->velocity = {EJECT_OUT * v.x, EJECT_UP, EJECT_OUT * v.z};
    const xVec3 pos = modelPos(&b->ent.ent);
    playAt(pos, "Box_shuffle_open_grp");
    playAt(pos, "Box_open_grp");
}

// Runs once for each phase change the update sees; idle and other phases do nothing.
void phaseChanged(_zEntTeleportBox* b, xEnt* player) {
    switch (b->phase) {
    case ZTBOX_JUMPED_IN:
        jumpedIn(b, player);
        break;
    case ZTBOX_MOVE_PLAYER:
        movePlayer(b, player);
        break;
    case ZTBOX_ARRIVING:
        b->jumpOutRequest = 1;
        // Sends the player-ejected event to this box itself, forced through while the box is
        // enabled.
        zEntEvent(nullptr, 0, &b->ent.ent.base, EVENT_PLAYER_EJECTED, nullptr, xParamWidget::none(),
                  0, FORCE_EVENT_IF_ENABLED);
        break;
    case ZTBOX_EJECT:
        eject(b, player);
        break;
    default:
        break;
    }
}

// The destination a box may use: a teleport box, else none.
_zEntTeleportBox* findDestination(uint32_t id) {
    // An id of 0 means no destination; the kind check keeps other objects out, and an inert box
    // (no asset) does not count.
    xBase* b = id != 0 ? zSceneFindObject(id) : nullptr;
    if (b == nullptr || b->kind != &zEntTeleportBoxKind)
        return nullptr;
    _zEntTeleportBox* d = reinterpret_cast<_zEntTeleportBox*>(b);
    return d->asset != nullptr ? d : nullptr;
}

} // namespace

// Returns null only when the table cannot be made; a missing state, effect or file leaves the rest
// in place.
xAnimTable* zEntTeleportBox_AnimTable() {
    xAnimTable* table = xAnimTableNew("TBox", 0);
    if (table == nullptr)
        return nullptr;
    constexpr struct {
        const char* name;
        uint32_t flags;
    } states[] = {{"Closed", XANIM_STATE_LOOP},
                  {"Open", XANIM_STATE_LOOP},
                  {"JumpIn", 0},
                  {"Teleport", 0},
                  {"JumpOut", 0},
                  {"Closed2Open", 0}};
    // Closed and Open loop; the other states play once and leave through their transitions.
    for (const auto& s : states)
        xAnimTableNewState(table, s.name, s.flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr,
                           nullptr, xAnimDefaultBeforeEnter, nullptr, nullptr);
    for (const tran& t : sTransitions)
        xAnimTableNewTransition(table, t.from, t.to, t.check, t.callback, 0, 0, 0.0f, 0.0f,
                                t.priority, 0, t.blend, nullptr);
    for (const effect& e : sEffects)
        if (xAnimState* s = xAnimTableGetState(table, e.state))
            xAnimStateNewEffect(s, XANIM_EFFECT_ENABLED, 0, e.time, 0.0f, e.callback, 0);
    for (const file& f : sFiles) {
        void* raw = xSTFindAssetOfType(xStrHash(f.name), xFourCC('A', 'N', 'I', 'M'), nullptr);
        if (raw == nullptr)
            continue;
        if (xAnimFile* af = xAnimFileNew(raw, "", 0, nullptr))
            xAnimTableAddFile(table, af, f.state);
    }
    return table;
}

void zEntTeleportBox_Init(_zEntTeleportBox& box, xAssetView view) {
    const zEntTeleportBoxAsset* asset = view.at<zEntTeleportBoxAsset>(0);
    uint32_t markerSize = 0;
    const void* marker = asset != nullptr ? xSTFindAsset(asset->marker, &markerSize) : nullptr;
    // A missing asset or a marker of the wrong size gives an inert box.
    if (asset == nullptr || marker == nullptr || markerSize != MARKER_SIZE) {
        // Inert: an invisible entity without model, collision, links or table, so that the
        // scene's entity passes find a whole record; its update and set-up do nothing.
        box.asset = nullptr;
        box.entAsset = xEntAsset{};
        if (const xDynAsset* h = view.at<xDynAsset>(0))
            box.entAsset.base = *h;
        box.entAsset.base.linkCount = 0;
        for (int i = 0; i < 3; i++)
            box.entAsset.scale[i] = 1.0f;
        zEntInit(&box.ent, &box.entAsset, xFourCC('T', 'B', 'O', 'X'));
        box.ent.ent.collCheckMask = 0;
        box.ent.ent.collPenMask = 0;
        box.ent.ent.update = zEntTeleportBox_Update;
        return;
    }
    // The marker's bytes 0, 4 and 8 become the x, y and z of the position.
    const xAssetView where(const_cast<void*>(marker), markerSize);
    box.asset = asset;
    xEntAsset& e = box.entAsset;
    e = xEntAsset{};
    e.base = asset->dyn;
    e.base.baseType = BT_TELEPORT_BOX;
    e.base.baseFlags = static_cast<uint16_t>(asset->dyn.baseFlags.get() | BASE_FLAGS_ADDED);
    e.flags = XENT_VISIBLE;
    e.moreFlags = MORE_FLAGS_ADDED;
    e.pflags = 0;
    for (int i = 0; i < 3; i++) {
        e.scale[i] = 1.0f;
        e.pos[i] = where.f32(4u * i);
    }
    e.redMult = e.greenMult = e.blueMult = e.seeThru = 1.0f;
    e.modelInfoID = xStrHash("teleportation_box_bind");
    zEntInit(&box.ent, &e, xFourCC('T', 'B', 'O', 'X'));
    xEnt& ent = box.ent.ent;
    ent.collPenMask |= COLL_PLAYER;
    ent.collCheckMask |= COLL_PLAYER_AND_ENEMY;
    ent.move = nullptr;
    ent.base.eventFunc = zEntTeleportBoxEventCB;
    ent.update = zEntTeleportBox_Update;
    // The links follow the teleport asset in the view.
    xBaseSetLinks(&ent.base, view, sizeof(zEntTeleportBoxAsset));
    xEntReset(&ent);

    // The growing allocator is switched on only for building the table, and the old setting is put
    // back.
    const uint32_t grew = gxAnimUseGrowAlloc;
    gxAnimUseGrowAlloc = 1;
    box.ent.atbl = zEntTeleportBox_AnimTable();
    gxAnimUseGrowAlloc = grew;
    // The pool slot needs the table, the model and the scene pool; without any of them the box has
    // no animation.
    if (box.ent.atbl != nullptr && ent.model != nullptr && xAnimScenePool != nullptr)
        xAnimPoolAlloc(xAnimScenePool, &box, box.ent.atbl, ent.model);
}

void zEntTeleportBox_Setup(_zEntTeleportBox* box) {
    // An inert box is neither set up nor given state.
    if (box->asset == nullptr)
        return;
    box->entAsset.redMult = box->entAsset.greenMult = box->entAsset.blueMult = 1.0f;
    box->entAsset.seeThru = 1.0f;
    xEntSetup(&box->ent.ent);
    box->status = ZTBOX_CLOSED;
    box->phase = box->prevPhase = ZTBOX_IDLE;
    // The destination is looked up here, after the scene's boxes have been initialised and given
    // their assets.
    box->destination = findDestination(box->asset->destination);
    box->jumpInRequest = box->jumpOutRequest = box->jumpOutDone = box->jumpInDone = 0;
    box->playerIn = box->playerInLast = box->playerNear = box->playerNearLast = 0;
    box->lastFrameTime = 0.0f;
    box->ejectTimer = -1.0f;
    const xVec3 p = modelPos(&box->ent.ent);
    // The entry box spans x ±0.61, y from −0.1 to +1.2 and z from −0.66 to +0.34 around the
    // model's position.
    box->entry.upper = {p.x + 0.61f, p.y + 1.2f, p.z + 0.34f};
    box->entry.lower = {p.x - 0.61f, p.y - 0.1f, p.z - 0.66f};
    box->lower.upper = {p.x + 0.333f, p.y - 1.0f, p.z + 0.09f};
    box->lower.lower = {p.x - 0.277f, p.y - 0.1f, p.z - 0.41f};
    // Clears base flag 0x40 and sets 0x80.
    box->ent.ent.base.baseFlags = static_cast<uint16_t>(
        (box->ent.ent.base.baseFlags & ~BASE_UPDATE_CULLED) | BASE_NEVER_CULLED);
}

void zEntTeleportBox_Update(xEnt* ent, xScene* scene, float dt) {
    _zEntTeleportBox* b = reinterpret_cast<_zEntTeleportBox*>(ent);
    if (b->asset == nullptr)
        return;
    // The inert check above skips the whole update, the entity's update included.
    xEntUpdate(ent, scene, dt);
    xEnt* player = globals.player.ent;
    if (player != nullptr) {
        nearTest(b, player);
        insideTest(b, player);
        // A phase set during this update (by insideTest) or since the last one (by an effect) is
        // handled here.
        if (b->phase != b->prevPhase) {
            b->prevPhase = b->phase;
            phaseChanged(b, player);
        }
    }
    // Tested against the previous frame's dt before it is replaced. Example: with dt 0.1 after the
    // 1.2 s eject, the timer reaches about 0 after twelve frames and the bit is dropped. Setup's
    // −1 and 0 keep this from matching before any eject.
    if (b->ejectTimer >= -b->lastFrameTime && b->ejectTimer <= b->lastFrameTime)
        setListenerBit(false);
    b->lastFrameTime = dt;
    b->ejectTimer -= dt;
}

// Always reports the event handled; open and close only move between closed and open.
int32_t zEntTeleportBoxEventCB(xBase*, xBase* to, uint32_t event, const float*, xParamWidget,
                               uint32_t) {
    _zEntTeleportBox* b = reinterpret_cast<_zEntTeleportBox*>(to);
    xEnt* e = &b->ent.ent;
    switch (event) {
    case EVENT_VISIBLE:
    case XEVENT_FAST_VISIBLE:
        xEntShow(e);
        break;
    case EVENT_INVISIBLE:
    case XEVENT_FAST_INVISIBLE:
        xEntHide(e);
        break;
    case XEVENT_COLLISION_ON:
        e->collCheckMask |= COLL_PLAYER_AND_ENEMY;
        break;
    case XEVENT_COLLISION_OFF:
        e->collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER_AND_ENEMY);
        break;
    case XEVENT_COLLISION_VISIBLE_ON:
        e->collCheckMask |= COLL_PLAYER_AND_ENEMY;
        xEntShow(e);
        break;
    case XEVENT_COLLISION_VISIBLE_OFF:
        e->collCheckMask &= static_cast<uint8_t>(~COLL_PLAYER_AND_ENEMY);
        xEntHide(e);
        break;
    case EVENT_OPEN_TELEPORT_BOX:
        if (b->status == ZTBOX_CLOSED)
            b->status = ZTBOX_OPEN;
        break;
    case EVENT_CLOSE_TELEPORT_BOX:
        if (b->status == ZTBOX_OPEN)
            b->status = ZTBOX_CLOSED;
        break;
    default:
        break;
    }
    return 1;
}

void zEntTeleportBox_Save(_zEntTeleportBox* box, xSerial* s) {
    // Save and Load skip inert boxes alike, so the stream stays aligned.
    if (box->asset == nullptr)
        return;
    xEntSave(&box->ent.ent, s);
    // Only open or not is stored; anything else loads as closed.
    s->Write_b1(box->status == ZTBOX_OPEN ? 1 : 0);
    s->Write(box->phase);
}

void zEntTeleportBox_Load(_zEntTeleportBox* box, xSerial* s) {
    if (box->asset == nullptr)
        return;
    xEntLoad(&box->ent.ent, s);
    uint32_t open = 0, phase = 0;
    s->Read_b1(&open);
    s->Read(&phase);
    box->status = open != 0 ? ZTBOX_OPEN : ZTBOX_CLOSED;
    // Phases 1 and 2 move the player to the destination: without one the box stays idle.
    const bool needsDestination = phase == ZTBOX_JUMPED_IN || phase == ZTBOX_MOVE_PLAYER;
    // A phase value beyond the eject phase also falls back to idle.
    if (phase > ZTBOX_EJECT || (needsDestination && box->destination == nullptr))
        phase = ZTBOX_IDLE;
    box->phase = phase;
}

int32_t zEntTeleportBox_playerIn() {
    // Reports sPlayerIn, which the boxes set only when their inside state changes.
    return sPlayerIn;
}

// Entity kind of the teleport box, routing the scene's init, set-up, save and load to the
// functions above.
const xBaseKind zEntTeleportBoxKind = {
    .name = "game_object:Teleport",
    .baseType = BT_TELEPORT_BOX,
    .size = sizeof(_zEntTeleportBox),
    .assetSize = sizeof(zEntTeleportBoxAsset),
    .flags = XKIND_ENTITY,
    .init = xKindInit<zEntTeleportBox_Init>,
    .setup = [](xBase* b, xScene*) { zEntTeleportBox_Setup(xKindRecord<_zEntTeleportBox>(b)); },
    .save = [](xBase* b, xSerial* s) { zEntTeleportBox_Save(xKindRecord<_zEntTeleportBox>(b), s); },
    .load = [](xBase* b, xSerial* s) { zEntTeleportBox_Load(xKindRecord<_zEntTeleportBox>(b), s); },
};
