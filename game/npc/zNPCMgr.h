// The NPC manager: owns every enemy of the current scene. It makes enemies of the right class
// from their type through its factory, keeps them in a list ordered by object id, keeps one
// prototype per type so that animation tables can be built before any enemy exists, and
// destroys everything at scene exit.
#pragma once

#include "core/base/xBase.h"
#include "core/behave/xFactory.h"
#include "core/mem/xOrdArray.h"
#include "core/util/xAssetView.h"

#include <cstdint>

namespace zNPC {
class base;
}

// Room for this many kinds of non-player character in the manager's factory.
constexpr int32_t ZNPCMGR_FACTORY_TYPES = 64;
// Prototype slots, indexed by enemy type.
constexpr int32_t ZNPCMGR_PROTOTYPES = 104;

struct zNPCMgr {
    st_XORDEREDARRAY npclist{}; // every enemy of the scene, by object id once made
    xFactory* npcfab = nullptr;
    xBase selfbase{};          // id "NPCM", base type 171
    int32_t prototypeMode = 0; // 1 while create_anim_table makes a prototype
    zNPC::base* prototypes[ZNPCMGR_PROTOTYPES] = {};

    // The enemy with that object id, or null: a search by halves of the sorted list.
    zNPC::base* FindNPC(uint32_t id);
};

// One row of the type-name table.
struct zNPCBrainRow {
    const char* name;
    int32_t type;
    uint32_t hash;
};
constexpr int32_t ZNPC_BRAIN_ROWS = 67;
extern zNPCBrainRow g_brainTable[ZNPC_BRAIN_ROWS];

// The enemy type (en_npctyp) of a "NME_TYPE_" name's hash: the first row with that hash; 2
// (unknown) for hash 0 or no row.
int32_t zNPCTypes_TypeOfHash(uint32_t hash);

// Counted: the first call makes the manager (its type-name hashes, its factory with the 58
// enemy kinds); later calls only count.
void zNPCMgr_Startup();
// Counted: the call that brings the count back to 0 deletes the factory and the manager.
void zNPCMgr_Shutdown();
// At power-on, before the start-up: forgets what a previous run of the program started.
void zNPCMgr_PowerOn();
zNPCMgr* zNPCMgrSelf();
// The factory that makes every non-player character; null before start-up.
xFactory* zNPCMgr_GetFactory();
// The list of the scene's enemies; null before start-up.
st_XORDEREDARRAY* zNPCMgr_GetNPCList();
// Sorts the list by object id.
void zNPCMgr_SortList();
// Order of two enemies, or of an id and an enemy, by object id (unsigned): -1, 0 or 1.
int zNPCMgr_OrdComp_npcid(void* a, void* b);
int zNPCMgr_OrdTest_npcid(const void* key, void* enemy);

// Sizes the enemy list for the scene's enemies (at least 1).
void zNPCMgr_scenePrepare(int32_t count);
void zNPCMgr_sceneInit();
void zNPCMgr_scenePostInit();
void zNPCMgr_sceneReset();
// At scene finish: empties the prototype slots, calls destroy() on every enemy of the list,
// ends the list and destroys every item the factory made.
void zNPCMgr_sceneFinish();

// Makes one enemy from its "DYNA" record (the entity asset at byte 16, its header filled): the
// model-info id becomes xStrHashCat(id, ".MINF") in the record (once), the type comes from
// that asset's word at byte 16, the object from the type's prototype or the factory; it is
// initialised from the record and appended to the list. Null, with one line, for a missing
// or short model info, an unknown type or a failed creation.
zNPC::base* zNPCMgr_createDynNMEInst(xAssetView asset);
