/*
 * Keeps the engine's record of the running scene. xSceneInit sizes the four typed entity lists and
 * the list of all entities, takes them from the active heap, and starts the animation and model
 * layers. xSceneAddEnt then files entities by collision type. The ForAll functions walk one list
 * through a shared loop that the callback can stop early. Id lookups go through whatever resolve
 * callback the scene holds.
 */
#include "core/scene/xScene.h"

#include "core/anim/xAnim.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"

#include <cstdlib>

xScene* g_xSceneCur = nullptr;

namespace {

// Scene lists belong to the level the scene load pushed (zero-filled, null when the level
// is full).
void* sceneAlloc(uint32_t size) {
    return xMemAlloc(gActiveHeap, size, 0);
}

// Capacity is taken by reference, so a failed allocation also drops the list's capacity to 0.
// xSceneAddEnt then refuses every entity of that type instead of writing through a null list. A
// capacity of 0 asks for nothing and returns null.
xEnt** allocList(uint16_t& capacity) {
    if (capacity == 0)
        return nullptr;
    xEnt** list = static_cast<xEnt**>(sceneAlloc(static_cast<uint32_t>(capacity * sizeof(xEnt*))));
    if (list == nullptr)
        capacity = 0;
    return list;
}

void forAll(xScene* sc, xEnt** list, uint16_t count, xSceneEntCallback func, void* data) {
    for (uint16_t i = 0; i < count; i++) {
        // A null return ends the walk, so entities later in the list are not visited.
        if (func(list[i], sc, data) == nullptr)
            return;
    }
}

} // namespace

void xSceneInit(xScene* sc, uint16_t triggers, uint16_t statics, uint16_t dynamics, uint16_t npcs) {
    sc->flags = 0;
    sc->numTrigs = 0;
    sc->numStats = 0;
    sc->numDyns = 0;
    sc->numNPCs = 0;
    sc->numEnts = 0;
    sc->maxTrigs = triggers;
    sc->maxStats = statics;
    sc->maxDyns = dynamics;
    sc->maxNPCs = npcs;
    // The sum of the four typed capacities. For example, 10 triggers, 20 statics, 30 dynamics and
    // 40 NPCs give room for 100 entities.
    sc->maxEnts = static_cast<uint16_t>(triggers + statics + dynamics + npcs);
    // A list that cannot be allocated only loses its capacity; initialisation goes on with the
    // others.
    sc->trigs = allocList(sc->maxTrigs);
    sc->stats = allocList(sc->maxStats);
    sc->dyns = allocList(sc->maxDyns);
    sc->npcs = allocList(sc->maxNPCs);
    sc->ents = allocList(sc->maxEnts);
    // Until the game installs a resolver, xSceneResolvID returns null for every id.
    sc->resolvID = nullptr;

    xAnimInit();
    xModelInit();
    xAnimPoolInit(&sc->mempool, 50, 1, 1, 4);
    // The pool is published by its address inside the scene record, so the record must stay where
    // it is while animations use it.
    xAnimScenePool = &sc->mempool;
    xModelPoolInit(49, 64);
    xModelPoolInit(74, 8);
    xModelPoolInit(324, 1);
}

bool xSceneAddEnt(xScene* sc, xEnt* ent) {
    xEnt** typed = nullptr;
    uint16_t* count = nullptr;
    uint16_t capacity = 0;
    // Only the single values 1, 2, 4 and 8 have typed lists. Any other value, combined bits
    // included, leaves count null, and the entity goes only into the list of all entities.
    switch (ent->collisionType) {
    case 1:
        typed = sc->trigs, count = &sc->numTrigs, capacity = sc->maxTrigs;
        break;
    case 2:
        typed = sc->stats, count = &sc->numStats, capacity = sc->maxStats;
        break;
    case 4:
        typed = sc->dyns, count = &sc->numDyns, capacity = sc->maxDyns;
        break;
    case 8:
        typed = sc->npcs, count = &sc->numNPCs, capacity = sc->maxNPCs;
        break;
    default:
        break;
    }
    // How many entities a scene has comes from its packs, so the lists are checked rather
    // than trusted; an entity is filed in both lists or in neither.
    if (count != nullptr && *count >= capacity)
        return false;
    // Both capacities are checked before either list is written, so a refusal leaves the scene
    // unchanged.
    if (sc->numEnts >= sc->maxEnts)
        return false;
    if (count != nullptr)
        typed[(*count)++] = ent;
    sc->ents[sc->numEnts++] = ent;
    return true;
}

xBase* xSceneResolvID(xScene* sc, uint32_t id) {
    if (sc->resolvID == nullptr)
        return nullptr;
    return sc->resolvID(id);
}

void xSceneForAllEnts(xScene* sc, xSceneEntCallback func, void* data) {
    forAll(sc, sc->ents, sc->numEnts, func, data);
}

void xSceneForAllStatics(xScene* sc, xSceneEntCallback func, void* data) {
    forAll(sc, sc->stats, sc->numStats, func, data);
}

void xSceneForAllDynamics(xScene* sc, xSceneEntCallback func, void* data) {
    forAll(sc, sc->dyns, sc->numDyns, func, data);
}

void xSceneForAllNPCs(xScene* sc, xSceneEntCallback func, void* data) {
    forAll(sc, sc->npcs, sc->numNPCs, func, data);
}

void xSceneSetup(xScene* sc) {
    xEnvSetup(sc->env);
}

void xSceneSave(xScene*, xSerial*) {}
void xSceneLoad(xScene*, xSerial*) {}
void xSceneExit(xScene*) {}
