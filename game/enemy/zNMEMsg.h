// The enemy post office: mail between enemies, and from the player, hazards and pickups to
// enemies. A mail is offered to the receiver's current goal, then to its class, then to the
// common default handler, at once or after a delay. Area operations address every enemy of a
// region: notices, the robots' yell, blast damage and the player's stun ring. The module
// "NMSG" counts the delayed mail down every frame.
#pragma once

#include "core/base/xBase.h"
#include "core/collision/xBound.h"
#include "core/math/xVec3.h"
#include "game/enemy/zNMECentral.h"

#include <cstdint>

class zNMECommon;
struct zMovePoint;

// Mail kinds (en_npcmsg).
enum en_npcmsg : int32_t {
    NME_MSG_NONE = 0,
    NME_MSG_SYSEVENT = 1, // a wrapped engine event
    NME_MSG_RESPAWN = 2,
    NME_MSG_DAMAGE = 3,
    NME_MSG_CRITTER_TOUCH = 20, // the player touched a critter
    NME_MSG_ROBOT_DIED = 21,    // a robot died nearby
    NME_MSG_PLAYER_GAIN = 22,   // the player collected something
    NME_MSG_CHEER = 25,
    NME_MSG_STUN = 26,
};

// Payload kinds.
enum : uint32_t {
    NME_DATA_NONE = 0,
    NME_DATA_SYSEVENT = 1,
    NME_DATA_RESPAWN = 4,
    NME_DATA_DAMAGE = 6,
    NME_DATA_STUN = 7,
    NME_DATA_AREA = 10,
};

// An engine event as mail: result (1 before delivery, handed back to the event's caller) and
// handled (0 before delivery) are written by the handlers.
struct NMESysEvent {
    int32_t result;
    int32_t handled;
    xBase* from;
    xBase* to;
    uint32_t event;
    float param[4];
    xParamWidget widget; // a scene object or asset bytes; never both read as one
    uint32_t widgetId;
};
struct NMERespawnData {
    xVec3 pos;
    zMovePoint* follow;
    zMovePoint* target;
    int32_t unused;
};
struct NMEDamageInfo {
    int32_t kind; // en_npcdmg
    const xBase* attacker;
    xVec3 vec;
    int32_t amount;
    int32_t level; // en_plyrpup
};
struct NMEStunInfo {
    float tym_stuntime;
};
struct NMEAreaInfo {
    zNMECommon* sender;
    xVec3 pos;
};

struct NMEMsg {
    int32_t kind;      // en_npcmsg
    uint32_t receiver; // object id
    uint32_t sender;   // object id; "FAKE" for an area notice without a sender
    uint32_t dataKind; // NME_DATA_*
    union {
        NMESysEvent sysevent;
        NMERespawnData respawn;
        NMEDamageInfo damage;
        NMEStunInfo stun;
        NMEAreaInfo area;
    } data;
    NMEMsg* link; // the post office's free list
    float delay;  // seconds left while queued
};

// The sender id of an area notice without a sender.
constexpr uint32_t NME_SENDER_FAKE =
    (uint32_t('F') << 24) | (uint32_t('A') << 16) | (uint32_t('K') << 8) | uint32_t('E');

// Area flags.
enum : int32_t {
    NME_AREA_TIKIS = 0x001,
    NME_AREA_ROBOTS = 0x002,
    NME_AREA_FRIENDS = 0x004,
    NME_AREA_SENDER = 0x008,
    NME_AREA_ANYTYPE = 0x010,
    NME_AREA_ONPLAYER = 0x100,
    NME_AREA_SAMETYPE = 0x200,
    NME_AREA_DEAD = 0x400,
    NME_AREA_NOUPDATE = 0x800,
};

constexpr int32_t NME_POST_CAPACITY = 64;

// Set while a short area notice is delivered; the robots' death notice takes it too. A notice
// raised while it is set is dropped.
extern int32_t g_lockarea;

// Offers the mail to the receiver (null: the enemy with the mail's receiver id): its current
// goal, then its class, then the common default. Non-zero when someone took it; mail for
// no enemy is dropped.
int32_t zNMEMsg_Deliver(NMEMsg* mail, zNMECommon* receiver);

// Posts the mail: with a delay above 0 a copy waits in the queue (the receiver is found by id
// when it falls due); with the queue full, or a delay of 0 or less, it is delivered at once.
void zNMEMsg_SendMsg(NMEMsg* mail, zNMECommon* receiver, float delay);
// A mail of the kind without payload, receiver the enemy, sender 0, delivered at once (the
// delay is not used).
void zNMEMsg_SendMsg(en_npcmsg kind, zNMECommon* receiver, float delay);

// Delivers the mail at once to every enemy the flags (NME_AREA_*), the zero-terminated type
// list (null or empty: any type) and the radius select: within 2.0 of the centre in height,
// within the radius across. The centre is the player with NME_AREA_ONPLAYER, else the
// sender, else the origin. A mail without payload gets the area data.
void zNMEMsg_AreaNotify(zNMECommon* sender, NMEMsg* mail, float radius, int32_t flags,
                        const int32_t* types);
// The short form: a mail of the kind from the sender ("FAKE" without one) to enemies of the
// type (0: any). Dropped while another short notice is delivered.
void zNMEMsg_AreaNotify(zNMECommon* sender, en_npcmsg kind, float radius, int32_t flags,
                        int32_t type);
// Frightens the active robots (types 66 to 87) within the radius (3-D) of the centre (null:
// the yeller's bound centre) through their Boo. A yell during a yell does nothing.
void zNMEMsg_AreaNMEYellBoo(zNMECommon* yeller, float radius, const xVec3* centre);
// Blast damage (kind 23) to the visible, living enemies within the radius (3-D) that are
// vulnerable to blasts; it reaches each after distance / speed seconds (at once for a speed
// below 0.00001). Tikis are damaged directly.
void zNMEMsg_AreaNMEExplode(zNMECommon* bomber, float radius, const xVec3* centre, float speed);

struct xEnt;
// One explosion's walk over the world's objects (the explosion hazards run it over the object
// grid): the exploding enemy (may be null), the blast speed (-1: no delay), the blast sphere
// and the mail an enemy caught in it gets (zeroed: kind 0). Objects of the listed base types
// the blast meets get Hit; a non-player character gets the mail.
struct ExplodeCollideData {
    xEnt* bomber;
    float speed;
    xBound bound;
    NMEMsg mail;
    // Keeps the walk going (1) for every entity.
    int32_t operator()(xEnt& ent);
};
// Walks the object grid with a blast of that radius round the centre: the record zeroed, the
// bomber, speed -1, the sphere and its quick-cull data.
void zNMEMsg_ExplodeObjects(xEnt* bomber, float radius, const xVec3& centre);
// Stun mail to the active, stunnable robots, bosses and the tongue spinner within the radius
// of the centre (null: the player), in height and across.
void zNMEMsg_AreaPlayerStun(float stunTime, float radius, const xVec3* centre);

// The module "NMSG": counts the queue down each frame; a scene reset or finish empties it.
class zMODMessage : public zModule {
  public:
    void Timestep(float dt) override;
    void SceneReset() override;
    void SceneFinish() override { SceneReset(); }
};

// Builds the pool and the queue (once per program; the central start-up calls it).
void zNMEMsg_Startup();
// Mails waiting in the queue.
int32_t zNMEMsg_QueueCount();
