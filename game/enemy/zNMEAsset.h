// Enemy assets: the "DYNA" types whose records make enemies. The class of each enemy comes
// from the type name in its model-info asset, not from the dynamic type.
#pragma once

#include "core/util/xAssetView.h"

#include <cstdint>

struct xDynAsset;
struct zScene;
namespace zNPC {
class base;
}

// The fixed part of an enemy record: the dynamic header (16 bytes), the entity asset (80),
// then the kind's own data; the links (32 bytes each) end the record.
constexpr uint32_t NME_ASSET_ENT_OFFSET = 16;
constexpr uint32_t NME_ASSET_GENERIC_SIZE = 96;

// One enemy dynamic type: its name, the size of its record's fixed part and the hash of the
// name (filled at the first count).
struct zNMEAssetInfo {
    const char* name;
    uint32_t fixedSize;
    uint32_t hash;
};
// The eleven "Enemy:VQ" types.
extern zNMEAssetInfo g_nmeAssInfo[11];

// The enemy type whose name hashes to `typeHash`, or null.
const zNMEAssetInfo* zNMEAsset_FindType(uint32_t typeHash);
// Whether a record of the type is exactly its fixed part plus 32 bytes per link.
bool zNMEAsset_Valid(const zNMEAssetInfo& info, xAssetView asset);

// The number of enemy "DYNA" assets of the loaded packs (also stored through `count`, with 0
// through `second`, when given).
int32_t zNMEAsset_CountEnemies(int32_t* count, int32_t* second);
// Makes an enemy of every enemy asset, in asset order; an asset that cannot make one is
// skipped with one line. The NPC list is sorted by id afterwards, whatever was made.
void zNMEAsset_CreateEnemies();
// Places every enemy of the NPC list in the scene from object index `*index` on (object
// list, entity lists, id table), advancing the index.
void zNMEAsset_RegisterEnemies(zScene* scene, int32_t* index);
// Fills the record's entity header from its dynamic header (id, base type 43, link count,
// base flags) and makes the enemy; null when none was made.
zNPC::base* MakeNMEGeneric(xAssetView asset);
