// The enemy spawner: a fixed set of child enemies brought into play at a fixed set of spawn
// points by the enemy-spawning machine that owns it, continuously, in waves or in quick ambush
// waves. It keeps the children's states, picks a free spawn point whose landing zone is clear,
// respawns a child there, and reports its progress to its owner as events. The module "SPWN"
// keeps the scene's depot of 16 spawners.
#pragma once

#include "core/collision/xBound.h"
#include "game/enemy/zNMECentral.h"

#include <cstdint>

class zNMECommon;
struct xBase;
struct xCollis;
struct xEnt;
struct zMovePoint;

// Notes to a spawner, from a child through its owner or from the owner itself.
enum en_smnote : int32_t {
    SM_NOTE_NPCDIED = 0,   // data: the child; it leaves play for good (event 311)
    SM_NOTE_NPCREADY = 1,  // data: the child; available again
    SM_NOTE_NPCRETIRE = 2, // data: the child; retired
    SM_NOTE_NPCALIVE = 3,  // data: the child; counts as spawned
    SM_NOTE_PAUSE = 4,
    SM_NOTE_RESUME = 5,
    SM_NOTE_INTERVAL = 6, // data: float*, the new interval (at least 1.0)
    SM_NOTE_STOP = 7,
    SM_NOTE_KILLKIDS = 8,
};

// Spawner flags.
enum : uint32_t {
    SM_FLAG_TAKEN = 0x01,    // taken by an owner
    SM_FLAG_STOPPED = 0x02,  // no more spawning
    SM_FLAG_PAUSED = 0x04,   // the owner runs no mode update
    SM_FLAG_KILLKIDS = 0x10, // the owner runs ChildCleanup each frame
    SM_FLAG_ENDSENT = 0x20,  // the end events went out
};

// Modes and states.
enum : int32_t {
    SM_MODE_CONTINUOUS = 0,
    SM_MODE_WAVES = 1,
    SM_MODE_AMBUSH = 2,
    SM_MODE_BURST = 3, // continuous with an opening burst of every child ready at the start
};
enum : int32_t {
    SM_STATE_START = 0,
    SM_STATE_SPAWNING = 1,
    SM_STATE_DRAINING = 2,
    SM_STATE_WAITING = 3,
    SM_STATE_FINISHED = 4,
};

// A child's status.
enum : int32_t {
    SM_NPC_GONE = 0,      // killed, not available
    SM_NPC_AVAILABLE = 1, // waiting out of play
    SM_NPC_READY = 2,     // in the ready list
    SM_NPC_ACTIVE = 3,    // spawned and in play
    SM_NPC_RETIRED = 4,
};

// The events a spawner sends its owner (forced, no parameters).
enum : uint32_t {
    SM_EVENT_WAVEBEGIN = 308,
    SM_EVENT_WAVECOMPLETE = 309,
    SM_EVENT_NPCBORN = 310,
    SM_EVENT_NPCKILLED = 311,
    SM_EVENT_MAXEXPIRED = 312,
    SM_EVENT_ALLDONE = 373,
    SM_EVENT_STOPPEDDONE = 374,
};

constexpr int32_t SM_MAX_SPAWNPOINTS = 32;
constexpr int32_t SM_MAX_CHILDREN = 32;
constexpr int32_t SM_DEPOT_SIZE = 16;
constexpr float SM_LANDING_RADIUS = 3.5f;
constexpr float SM_AMBUSH_DELAY = 0.05f;

struct SMSPStatus {
    zMovePoint* sp; // null: an empty slot
    int32_t unused;
    int32_t blocked; // non-zero: never chosen
};

struct SMNPCStatus {
    zNMECommon* npc;       // null: an empty slot
    int32_t status;        // SM_NPC_*
    zMovePoint* sp_prefer; // the spawn point this child prefers, or null
};

// An ordered list of children (append keeps order, removal closes the gap).
struct SMNPCList {
    SMNPCStatus* list[SM_MAX_CHILDREN];
    int32_t cnt;
};

struct zNMESpawner {
    uint32_t flg_spawner; // SM_FLAG_*
    zNMECommon* owner;    // the spawning machine; receives the events
    float tym_delay;      // seconds between spawns
    int32_t max_spawn;    // children to spawn in all; 0 or less: no limit
    int32_t mode;         // SM_MODE_*
    int32_t state;        // SM_STATE_*
    float tmr_wait;       // to the next spawn; the owner counts it down, not below -1
    int32_t cnt_spawned;
    int32_t cnt_burst; // spawns left in the opening burst
    SMSPStatus sppool[SM_MAX_SPAWNPOINTS];
    SMNPCStatus npcpool[SM_MAX_CHILDREN];
    SMNPCStatus* occupant[SM_MAX_SPAWNPOINTS]; // per spawn point, the child holding it
    SMNPCList ready;
    SMNPCList active;
    int32_t cnt_cleanup;

    // The first empty child slot (status 0, no preferred point); the enemy learns its owner
    // either way. 0 when all 32 are taken.
    int32_t AddSpawnNPC(zNMECommon* npc);
    // The first empty spawn-point slot; 0 when all 32 are taken.
    int32_t AddSpawnPoint(zMovePoint* point);
    // An object the owner's group or links name: an enemy becomes a child, a move point a
    // spawn point (as above); anything else is not taken and answers 0.
    int32_t AddSpawnFrom(xBase* obj);
    // One frame of the mode's state machine (the frame time is not used: the owner counts the
    // timer down). Modes 0 and 3, 1 and 2 in that order.
    void UpdateContinuous(float dt);
    void UpdateWaveMode(float dt);
    void UpdateAmbushWave(float dt);
    // While the children are being killed: damages the active ones, last to first, in the
    // draining and finished states.
    void ChildCleanup(float dt);
    // A note above 8, or one about an enemy that is not a child, changes nothing.
    void Notify(en_smnote note, void* data);
    // A spawn point for the child: its preferred one when usable, else one at random of
    // those switched on, not blocked, free and with a clear landing zone; null when none.
    zMovePoint* SelectSP(const SMNPCStatus* child);
    // No player within 3.5 of the point (bounds touching, or horizontally), nor an enemy other
    // than a tiki or a spawning machine within 3.5 horizontally.
    int32_t IsSPLZClear(zMovePoint* point);
    // Respawns the child at the point; answers 1.
    int32_t SpawnBeastie(SMNPCStatus* child, SMSPStatus* point);
    // 1 when an enemy of the scene (not a tiki or spawning machine) touches the bound or,
    // with `near`, lies horizontally within the bound's sphere radius of its centre.
    int32_t IsNearbyMover(const xBound* bound, int32_t near, xCollis* coll);

  private:
    void send(uint32_t event);
    bool maxReached() const;
    void collectWave();
    void appendAvailable();
    void stateSpawning(bool ambush);
    void updateWaves(bool ambush);
    void readyBack();
    void spawnOne();
    void newTimer();
    void stateStart(float timer);
    void stateDraining();
    void stateFinished(bool nextWave);
    SMNPCStatus* childOf(const void* npc);
    void freeSpawnPoint(const SMNPCStatus* child);
    int32_t spIndex(const zMovePoint* point) const;
};

// The occupancy test's callback: counts the first enemy that blocks a landing zone.
struct SpawnChkCollData {
    int32_t cnt_blocking;
    xBound bound;  // the landing zone, a sphere
    int32_t check; // 0: nothing counts
    float dst2_block;
    // Whether to go on walking.
    bool operator()(xEnt* ent);
};

// The module "SPWN".
class zMODSpawner : public zModule {
  public:
    // The depot: 16 zero-filled spawners.
    void ScenePrepare() override;
    // Frees them all and releases the depot.
    void SceneFinish() override;
};

// What a spawning machine takes: the first spawner of the depot not yet taken, now marked
// taken; null when all 16 are (or outside a scene).
zNMESpawner* zMODSpawner_Take();
