/*
 * Keeps a pool of child enemies and a pool of spawn points, and moves each child through the
 * statuses gone, available, ready, active and retired as the children send notes back. Each frame
 * one of the update methods (continuous, wave or ambush) steps a small state machine. Start
 * gathers available children into the ready list, spawning places ready children, and waiting,
 * draining and finished close the wave and send the owner its events. A spawn point is picked only
 * when its landing zone is clear of the player and of nearby enemies found through the NPC grid. A
 * scene-wide depot of spawners is reset for each scene and handed out in order.
 */
#include "game/enemy/zNMESpawner.h"

#include "core/collision/xCollide.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/math/xRand.h"
#include "core/mem/xOrdArray.h"
#include "core/model/xModel.h"
#include "game/enemy/zMODEnemy.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMESupport.h"
#include "game/entity/zMovePoint.h"
#include "game/event/zEvent.h"
#include "game/zGlobals.h"

#include <cstring>

namespace {

// Compared against squared horizontal (x, z) distances, so no square root is taken.
constexpr float kBlockDist2 = SM_LANDING_RADIUS * SM_LANDING_RADIUS; // 12.25
// The grid query sphere is wider than the blocking distance; the callback then filters each found
// enemy by kBlockDist2.
constexpr float kGridReach = 7.0f * SM_LANDING_RADIUS;               // 24.5

// The damage kind that kills a spawner's children at clean-up.
constexpr int32_t kCleanupDamage = 4;

float unitRandom() {
    // Scales the 32-bit random value by 2^-32; float rounding near the top can give exactly 1.0,
    // which is why randomIndex clamps.
    return static_cast<float>(xrand_GenRandInt32()) * 2.3283064e-10f; // 2^-32
}

// An integer part of r * n in [0, n - 1].
int32_t randomIndex(int32_t n) {
    // With n = 4, r = 0.6 gives 2.4 and so 2; r = 1.0 gives 4, which is clamped to 3.
    int32_t i = static_cast<int32_t>(unitRandom() * static_cast<float>(n));
    if (i > n - 1)
        i = n - 1;
    return i < 0 ? 0 : i;
}

// An entry already present is ignored, and once the list holds SM_MAX_CHILDREN further entries are
// dropped.
void listAppend(SMNPCList& l, SMNPCStatus* s) {
    for (int32_t i = 0; i < l.cnt; i++)
        if (l.list[i] == s)
            return;
    if (l.cnt < SM_MAX_CHILDREN)
        l.list[l.cnt++] = s;
}

void listRemove(SMNPCList& l, const SMNPCStatus* s) {
    for (int32_t i = 0; i < l.cnt; i++) {
        if (l.list[i] != s)
            continue;
        // Shifting keeps the list's order, and the vacated last slot is nulled; an entry that is
        // not found leaves the list unchanged.
        for (int32_t j = i + 1; j < l.cnt; j++)
            l.list[j - 1] = l.list[j];
        l.list[--l.cnt] = nullptr;
        return;
    }
}

// Spawning machines and tikis never block a landing zone.
bool neverBlocks(int32_t type) {
    return (type >= 88 && type <= 94) ||
           (type >= NPC_TYPE_FIRST_TIKI && type <= NPC_TYPE_LAST_TIKI);
}

// The depot: the scene's spawners, taken by spawning machines in order.
zNMESpawner sSpawners[SM_DEPOT_SIZE];
void* sDepotSlots[SM_DEPOT_SIZE];
// The ordered array works over the fixed slot storage, so appending never allocates.
st_XORDEREDARRAY sDepot = {sDepotSlots, 0, SM_DEPOT_SIZE};

} // namespace

// ---- Children and spawn points ---------------------------------------------------------------

int32_t zNMESpawner::AddSpawnNPC(zNMECommon* npc) {
    // Takes the first empty slot and returns 1 only when one was free. The child starts as gone,
    // not available, so it is not spawned until it sends a ready note.
    int32_t added = 0;
    for (SMNPCStatus& s : npcpool) {
        if (s.npc == nullptr) {
            s.npc = npc;
            s.status = SM_NPC_GONE;
            s.sp_prefer = nullptr;
            added = 1;
            break;
        }
    }
    if (npc != nullptr)
        npc->DuploOwner(owner);
    return added;
}

int32_t zNMESpawner::AddSpawnPoint(zMovePoint* point) {
    // Takes the first empty slot and returns 0 when every slot is taken.
    for (SMSPStatus& s : sppool) {
        if (s.sp == nullptr) {
            s.sp = point;
            s.blocked = 0;
            return 1;
        }
    }
    return 0;
}

int32_t zNMESpawner::AddSpawnFrom(xBase* obj) {
    if (obj == nullptr)
        return 0;
    // The kind row decides what the object is, never its base-type byte.
    if (zNMECommonIsEnemy(reinterpret_cast<const xEnt*>(obj)))
        return AddSpawnNPC(zNMECommonFromEnt(reinterpret_cast<xEnt*>(obj)));
    if (xMovePoint* mp = xMovePointFromBase(obj))
        return AddSpawnPoint(static_cast<zMovePoint*>(mp));
    return 0;
}

SMNPCStatus* zNMESpawner::childOf(const void* npc) {
    if (npc == nullptr)
        return nullptr;
    // Matches on the address alone, so a note's untyped data pointer can be compared directly.
    for (SMNPCStatus& s : npcpool)
        if (s.npc != nullptr && static_cast<const void*>(s.npc) == npc)
            return &s;
    return nullptr;
}

int32_t zNMESpawner::spIndex(const zMovePoint* point) const {
    // Returns -1 for null or for a point not in this spawner's pool.
    for (int32_t i = 0; i < SM_MAX_SPAWNPOINTS; i++)
        if (point != nullptr && sppool[i].sp == point)
            return i;
    return -1;
}

void zNMESpawner::freeSpawnPoint(const SMNPCStatus* child) {
    // Clears every slot this child occupies, so SelectSP can offer those points again.
    for (SMNPCStatus*& o : occupant)
        if (o == child)
            o = nullptr;
}

// ---- Notes -----------------------------------------------------------------------------------

void zNMESpawner::send(uint32_t event) {
    if (owner != nullptr)
        zEntEvent(&owner->ent.base, &owner->ent.base, event);
}

void zNMESpawner::readyBack() {
    // Puts every ready child back to available and empties the list without shifting.
    for (int32_t i = 0; i < ready.cnt; i++)
        ready.list[i]->status = SM_NPC_AVAILABLE;
    ready.cnt = 0;
}

void zNMESpawner::Notify(en_smnote note, void* data) {
    switch (note) {
    case SM_NOTE_NPCDIED: {
        SMNPCStatus* c = childOf(data);
        if (c == nullptr)
            return;
        // A dead child leaves the active list and frees its spawn point before the owner hears of
        // the kill.
        listRemove(active, c);
        c->status = SM_NPC_GONE;
        freeSpawnPoint(c);
        send(SM_EVENT_NPCKILLED);
        return;
    }
    case SM_NOTE_NPCREADY:
    case SM_NOTE_NPCRETIRE: {
        SMNPCStatus* c = childOf(data);
        if (c == nullptr)
            return;
        c->status = note == SM_NOTE_NPCREADY ? SM_NPC_AVAILABLE : SM_NPC_RETIRED;
        freeSpawnPoint(c);
        return;
    }
    case SM_NOTE_NPCALIVE: {
        SMNPCStatus* c = childOf(data);
        if (c == nullptr)
            return;
        c->status = SM_NPC_ACTIVE;
        // Going alive moves the child from the ready list to the active list.
        listRemove(ready, c);
        listAppend(active, c);
        return;
    }
    case SM_NOTE_PAUSE:
        flg_spawner |= SM_FLAG_PAUSED;
        return;
    case SM_NOTE_RESUME:
        // A resume has no effect while the spawner is stopped.
        if ((flg_spawner & SM_FLAG_STOPPED) == 0)
            flg_spawner &= ~SM_FLAG_PAUSED;
        return;
    case SM_NOTE_INTERVAL:
        if (data != nullptr) {
            const float v = *static_cast<const float*>(data);
            // Intervals under a second are raised to 1.0; for example, 0.3 becomes 1.0.
            tym_delay = v < 1.0f ? 1.0f : v;
        }
        return;
    case SM_NOTE_STOP:
        if (flg_spawner & SM_FLAG_STOPPED)
            return;
        readyBack();
        flg_spawner |= SM_FLAG_STOPPED;
        // A stop that lands after the wave already finished sends its stopped event at once,
        // unless the end events already went out.
        if (state == SM_STATE_FINISHED && (flg_spawner & SM_FLAG_ENDSENT) == 0)
            send(SM_EVENT_STOPPEDDONE);
        return;
    case SM_NOTE_KILLKIDS:
        readyBack();
        // ChildCleanup later clears KILLKIDS, but STOPPED stays set.
        flg_spawner |= SM_FLAG_STOPPED | SM_FLAG_KILLKIDS;
        return;
    default:
        return;
    }
}

// ---- The modes -------------------------------------------------------------------------------

bool zNMESpawner::maxReached() const {
    // A max_spawn of 0 or less means there is no limit.
    return max_spawn > 0 && cnt_spawned >= max_spawn;
}

void zNMESpawner::collectWave() {
    readyBack();
    appendAvailable();
}

void zNMESpawner::appendAvailable() {
    for (SMNPCStatus& s : npcpool) {
        if (s.npc != nullptr && s.status == SM_NPC_AVAILABLE) {
            listAppend(ready, &s);
            s.status = SM_NPC_READY;
        }
    }
}

void zNMESpawner::newTimer() {
    // Jitters the delay by up to 12.5% either way; a delay of 4 s gives a wait between 3.5 s and
    // 4.5 s.
    tmr_wait = tym_delay * (1.0f + 0.25f * (unitRandom() - 0.5f));
}

// One spawning step: a ready child at random, at a point chosen for it when there is one.
void zNMESpawner::spawnOne() {
    if (ready.cnt <= 0)
        return;
    SMNPCStatus* child = ready.list[randomIndex(ready.cnt)];
    // When no point is free, the child stays on the ready list and is tried again on a later step.
    zMovePoint* point = SelectSP(child);
    const int32_t at = spIndex(point);
    if (at >= 0)
        SpawnBeastie(child, &sppool[at]);
}

void zNMESpawner::stateStart(float timer) {
    collectWave();
    // With nothing ready, the state stays at START and the wave is retried on the next frame.
    if (ready.cnt > 0) {
        state = SM_STATE_SPAWNING;
        send(SM_EVENT_WAVEBEGIN);
        flg_spawner &= ~SM_FLAG_ENDSENT;
        // In burst mode the whole ready list is spawned one per frame before the timer takes over.
        cnt_burst = mode == SM_MODE_BURST ? ready.cnt : 0;
    }
    // A negative timer makes the first timed step due at once.
    tmr_wait = timer;
}

void zNMESpawner::stateDraining() {
    // The draining state waits for the active list to empty, and it returns any ready children
    // every frame.
    if (active.cnt == 0)
        state = SM_STATE_FINISHED;
    readyBack();
}

void zNMESpawner::stateFinished(bool nextWave) {
    // ENDSENT latches, so MAXEXPIRED, ALLDONE and STOPPEDDONE go out only once per end.
    if ((flg_spawner & SM_FLAG_ENDSENT) == 0)
        send(SM_EVENT_WAVECOMPLETE);
    const bool stopped = (flg_spawner & SM_FLAG_STOPPED) != 0;
    if (maxReached()) {
        if ((flg_spawner & SM_FLAG_ENDSENT) == 0) {
            flg_spawner |= SM_FLAG_ENDSENT;
            send(SM_EVENT_MAXEXPIRED);
            send(SM_EVENT_ALLDONE);
            if (stopped)
                send(SM_EVENT_STOPPEDDONE);
        }
    } else if (stopped) {
        if ((flg_spawner & SM_FLAG_ENDSENT) == 0) {
            flg_spawner |= SM_FLAG_ENDSENT;
            send(SM_EVENT_ALLDONE);
            send(SM_EVENT_STOPPEDDONE);
        }
    } else if (nextWave) {
        // Only the wave modes loop back for another wave; the continuous mode stays finished.
        state = SM_STATE_START;
    }
}

// State 1: waiting for the ready list to empty or the limit; else a spawning step when one is
// due: every frame of an opening burst, then when the timer runs out. Ambush waves restart
// the timer at 0.05 s after each step.
void zNMESpawner::stateSpawning(bool ambush) {
    if (ready.cnt == 0) {
        state = SM_STATE_WAITING;
    } else if (maxReached()) {
        state = SM_STATE_DRAINING;
    } else if (cnt_burst > 0) {
        spawnOne();
        newTimer();
        // With cnt_burst at 3, three frames each spawn one child before timed spawning starts.
        cnt_burst = cnt_burst > 1 ? cnt_burst - 1 : 0;
    } else if (tmr_wait < 0.0f) {
        spawnOne();
        if (ambush)
            tmr_wait = SM_AMBUSH_DELAY;
        else
            newTimer();
    }
}

void zNMESpawner::UpdateContinuous(float) {
    switch (state) {
    case SM_STATE_START:
        stateStart(-1.0f);
        break;
    case SM_STATE_SPAWNING:
        stateSpawning(false);
        break;
    case SM_STATE_WAITING:
        // In continuous mode, the waiting state refills the ready list from available children
        // each time the timer runs out.
        if ((flg_spawner & SM_FLAG_STOPPED) != 0 || maxReached()) {
            state = SM_STATE_DRAINING;
        } else if (tmr_wait < 0.0f) {
            newTimer();
            appendAvailable();
            if (ready.cnt > 0)
                state = SM_STATE_SPAWNING;
        } else if (ready.cnt > 0) {
            state = SM_STATE_SPAWNING;
        }
        break;
    case SM_STATE_DRAINING:
        stateDraining();
        break;
    case SM_STATE_FINISHED:
        stateFinished(false);
        break;
    default:
        break;
    }
}

void zNMESpawner::updateWaves(bool ambush) {
    switch (state) {
    case SM_STATE_START:
        // An ambush wave delays its first step by SM_AMBUSH_DELAY rather than firing at once.
        stateStart(ambush ? SM_AMBUSH_DELAY : -1.0f);
        break;
    case SM_STATE_SPAWNING:
        stateSpawning(ambush);
        break;
    case SM_STATE_WAITING:
        // A wave waits until every active child is gone or the limit is reached before it drains.
        if (active.cnt == 0 || maxReached())
            state = SM_STATE_DRAINING;
        break;
    case SM_STATE_DRAINING:
        stateDraining();
        break;
    case SM_STATE_FINISHED:
        stateFinished(true);
        break;
    default:
        break;
    }
}

void zNMESpawner::UpdateWaveMode(float) {
    updateWaves(false);
}

void zNMESpawner::UpdateAmbushWave(float) {
    updateWaves(true);
}

void zNMESpawner::ChildCleanup(float) {
    if (state != SM_STATE_DRAINING && state != SM_STATE_FINISHED)
        return;
    // A child's death takes it off the active list, perhaps at once: walk from the end.
    for (int32_t i = active.cnt - 1; i >= 0; i--) {
        // Guards the case where one Damage call removed more than one entry.
        if (i >= active.cnt)
            continue;
        zNMECommon* npc = active.list[i]->npc;
        if (npc != nullptr)
            npc->Damage(kCleanupDamage, nullptr, nullptr, -1, 1);
    }
    // KILLKIDS is cleared when the pool is empty or its first child is available again.
    if (ready.cnt == 0 && active.cnt == 0) {
        const SMNPCStatus* first = nullptr;
        for (const SMNPCStatus& s : npcpool) {
            if (s.npc != nullptr) {
                first = &s;
                break;
            }
        }
        if (first == nullptr || first->status == SM_NPC_AVAILABLE)
            flg_spawner &= ~SM_FLAG_KILLKIDS;
    }
    cnt_cleanup++;
}

// ---- Spawn points ----------------------------------------------------------------------------

zMovePoint* zNMESpawner::SelectSP(const SMNPCStatus* child) {
    // A child's preferred point is used when it is in this pool, is on, and has a clear zone; the
    // point's blocked flag and occupant are not checked for it.
    if (child != nullptr && child->sp_prefer != nullptr && spIndex(child->sp_prefer) >= 0 &&
        child->sp_prefer->on != 0 && IsSPLZClear(child->sp_prefer) != 0)
        return child->sp_prefer;
    zMovePoint* found[SM_MAX_SPAWNPOINTS];
    int32_t n = 0;
    for (int32_t i = 0; i < SM_MAX_SPAWNPOINTS; i++) {
        zMovePoint* p = sppool[i].sp;
        if (p == nullptr || p->on == 0 || sppool[i].blocked != 0 || occupant[i] != nullptr)
            continue;
        if (IsSPLZClear(p) != 0)
            found[n++] = p;
    }
    if (n == 0)
        return nullptr;
    // Picks uniformly among the points that passed every check.
    return found[randomIndex(n)];
}

int32_t zNMESpawner::IsSPLZClear(zMovePoint* point) {
    if (point == nullptr)
        return 0;
    const xVec3 at = *zMovePointGetPos(point);
    SpawnChkCollData walk{};
    // The landing zone is a sphere of SM_LANDING_RADIUS at the point, and it is also the bound
    // handed to the grid query.
    xBoundMakeSphere(walk.bound, at, SM_LANDING_RADIUS);
    walk.check = 1;
    walk.dst2_block = kBlockDist2;

    if (const xEnt* player = globals.player.ent) {
        xBound zone = walk.bound;
        // The copy gets fresh cull data before it is tested against the player's bound.
        xQuickCullForEverything(&zone.qcd);
        if (xBoundHitsBound(zone, player->bound))
            return 0;
        if (player->model != nullptr && player->model->Mat != nullptr) {
            const xVec3& p = player->model->Mat->pos;
            const float dx = p.x - at.x;
            const float dz = p.z - at.z;
            // The player also blocks the zone when his model's horizontal distance to the point is
            // under the landing radius, at any height.
            if (dx * dx + dz * dz < kBlockDist2)
                return 0;
        }
    }

    // The grid is queried only when it has content.
    if (npcs_grid.cells != nullptr || npcs_grid.other != nullptr) {
        xBound reach;
        xBoundMakeSphere(reach, at, kGridReach);
        xGridCheckBound(npcs_grid, reach, walk.bound.qcd, walk);
    }
    return walk.cnt_blocking == 0 ? 1 : 0;
}

bool SpawnChkCollData::operator()(xEnt* ent) {
    // Only NPC-collidable enemies can block; any other entity lets the walk go on.
    if (ent == nullptr || (ent->collCheckMask & XENT_COLLTYPE_NPC) == 0 || !zNMECommonIsEnemy(ent))
        return true;
    if (neverBlocks(zNMECommonFromEnt(ent)->typeId) || check == 0)
        return true;
    xVec3 pos;
    if (NMEC_pos_ofBase(&ent->base, &pos) == 0)
        return true;
    const xVec3& c = bound.sph.center;
    const float dx = pos.x - c.x;
    const float dz = pos.z - c.z;
    // Height is ignored; the test uses only the x and z distance from the zone's center.
    if (dx * dx + dz * dz > dst2_block)
        return true;
    cnt_blocking++;
    return false;
}

int32_t zNMESpawner::SpawnBeastie(SMNPCStatus* child, SMSPStatus* point) {
    zMovePoint* sp = point->sp;
    zMovePoint* follow = nullptr;
    // The point's next point becomes the child's follow target, and the spawn point itself is used
    // when there is none.
    zMovePointGetNext(sp, sp, &follow, nullptr);
    if (follow == nullptr)
        follow = sp;
    const xVec3 pos = *zMovePointGetPos(sp);

    child->status = SM_NPC_ACTIVE;
    listRemove(ready, child);
    listAppend(active, child);
    // The slot index comes from pointer arithmetic, so point must lie in sppool to be recorded as
    // occupied.
    const int32_t at = static_cast<int32_t>(point - sppool);
    if (at >= 0 && at < SM_MAX_SPAWNPOINTS)
        occupant[at] = child;

    if (child->npc != nullptr)
        child->npc->Respawn(&pos, follow, sp);
    cnt_spawned++;
    send(SM_EVENT_NPCBORN);
    return 1;
}

int32_t zNMESpawner::IsNearbyMover(const xBound* bound, int32_t near, xCollis*) {
    if (bound == nullptr || g_mod_enemy == nullptr)
        return 0;
    const st_XORDEREDARRAY& list = g_mod_enemy->enemies;
    const xVec3& c = xBoundCenter(*bound);
    const float r = bound->sph.r;
    for (int32_t i = 0; i < list.cnt; i++) {
        // Each entry in the enemy module's list is cast through the NPC base type to the common
        // enemy.
        zNMECommon* nme = static_cast<zNMECommon*>(static_cast<zNPC::base*>(list.list[i]));
        if ((nme->ent.collCheckMask & XENT_COLLTYPE_NPC) == 0 || neverBlocks(nme->typeId))
            continue;
        if (xBoundHitsBound(*bound, nme->ent.bound))
            return 1;
        // When near is set on a sphere bound, an enemy within the radius horizontally also counts,
        // even if the bounds do not touch.
        if (near != 0 && bound->type == XBOUND_TYPE_SPHERE) {
            xVec3 pos;
            if (NMEC_pos_ofBase(&nme->ent.base, &pos) == 0)
                continue;
            const float dx = pos.x - c.x;
            const float dz = pos.z - c.z;
            if (dx * dx + dz * dz < r * r)
                return 1;
        }
    }
    return 0;
}

// ---- The depot -------------------------------------------------------------------------------

void zMODSpawner::ScenePrepare() {
    sDepot = {sDepotSlots, 0, SM_DEPOT_SIZE};
    for (zNMESpawner& s : sSpawners) {
        // Zeroing clears every flag, TAKEN included, so all spawners can be handed out again.
        std::memset(static_cast<void*>(&s), 0, sizeof s);
        XOrdAppend(&sDepot, &s);
    }
}

void zMODSpawner::SceneFinish() {
    for (zNMESpawner& s : sSpawners)
        std::memset(static_cast<void*>(&s), 0, sizeof s);
    // Emptying the depot makes zMODSpawner_Take return null until the next ScenePrepare.
    sDepot.cnt = 0;
}

zNMESpawner* zMODSpawner_Take() {
    // Hands out the first spawner not yet taken, in depot order, and returns null when all are
    // taken.
    for (int32_t i = 0; i < sDepot.cnt; i++) {
        zNMESpawner* s = static_cast<zNMESpawner*>(sDepot.list[i]);
        if ((s->flg_spawner & SM_FLAG_TAKEN) == 0) {
            s->flg_spawner |= SM_FLAG_TAKEN;
            return s;
        }
    }
    return nullptr;
}
