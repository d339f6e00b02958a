// The engine's record of the running scene: its entities in typed lists, and the way ids
// and names are resolved (through callbacks the game installs).
#pragma once

#include "core/mem/xMemPool.h"

#include <cstdint>

struct xBase;
struct xEnt;
struct xEnv;
class xSerial;

struct xScene {
    // Four-character code, upper-cased, first character in the top byte.
    uint32_t sceneID;
    // 0 after xSceneInit; bit 0x1 gravity, 0x4 damping.
    uint16_t flags;
    uint16_t numTrigs;
    uint16_t numStats;
    uint16_t numDyns;
    uint16_t numNPCs;
    uint16_t numEnts;
    float gravity;
    float drag;
    uint16_t maxEnts;
    uint16_t maxTrigs;
    uint16_t maxStats;
    uint16_t maxDyns;
    uint16_t maxNPCs;
    xEnt** trigs;
    xEnt** stats;
    xEnt** dyns;
    xEnt** npcs;
    xEnt** ents;
    xEnv* env;
    xBase* (*resolvID)(uint32_t id);
    const char* (*base2Name)(xBase* b);
    const char* (*id2Name)(uint32_t id);
    // The scene's animation players.
    xMemPool mempool;
};

// The current scene, for the engine.
extern xScene* g_xSceneCur;

// Empties the lists and sizes them; their memory comes from the current level, and a list
// that cannot be had gets capacity 0. Starts the animation and model layers for the scene
// and makes its pool of 50 animation players.
void xSceneInit(xScene* sc, uint16_t triggers, uint16_t statics, uint16_t dynamics, uint16_t npcs);
// Files an entity in the typed list of its collision type (none for other types) and in the
// list of all entities. An entity that would take a list past its capacity is refused and
// filed nowhere.
bool xSceneAddEnt(xScene* sc, xEnt* ent);
// The object with that id, through the resolve callback; null without one.
xBase* xSceneResolvID(xScene* sc, uint32_t id);

// Each calls `func` for the entities of one list in order, stopping at the first call that
// returns null.
typedef xEnt* (*xSceneEntCallback)(xEnt* ent, xScene* sc, void* data);
void xSceneForAllEnts(xScene* sc, xSceneEntCallback func, void* data);
void xSceneForAllStatics(xScene* sc, xSceneEntCallback func, void* data);
void xSceneForAllDynamics(xScene* sc, xSceneEntCallback func, void* data);
void xSceneForAllNPCs(xScene* sc, xSceneEntCallback func, void* data);

void xSceneSetup(xScene* sc);
// Hold their places in the save order; the engine scene keeps no saved state.
void xSceneSave(xScene* sc, xSerial* s);
void xSceneLoad(xScene* sc, xSerial* s);
void xSceneExit(xScene* sc);
