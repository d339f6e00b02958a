// The scene's object-type tables: which asset types create which scene objects, and how.
// The scene load counts the assets of every row, sizes the object list from the counts and
// then runs the rows in table order, so objects enter the object list, the entity lists
// and the hash table in the order these tables give.
#pragma once

#include "core/base/xDynAsset.h"

#include <cstdint>

struct xBase;
struct zScene;
struct zSceneObjectInstanceDesc;

// Creates every object of a row; returns the next free index of the object list.
typedef int32_t (*zSceneInitFunc)(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
// Initialises one object record from its asset. The asset's size comes along: asset data
// is file data, and the kind checks its record against it.
typedef void (*zSceneObjectInitFunc)(void* object, void* asset, uint32_t assetSize);

// One row of sInitTable.
struct zSceneObjectInstanceDesc {
    const char* name; // null ends the table
    uint32_t baseType;
    uint32_t assetType;
    uint32_t sizeofObject;
    zSceneInitFunc func;
    zSceneObjectInitFunc objectInit;
    // Extra object slots per asset; no row has one.
    uint32_t (*querySubObjects)(void* asset);
};

constexpr int32_t ZSCENE_INIT_TABLE_ROWS = 31;
extern const zSceneObjectInstanceDesc sInitTable[ZSCENE_INIT_TABLE_ROWS + 1];

// A dynamic ("DYNA") asset's initialiser: the object, the asset, the asset's size in bytes.
typedef void (*zSceneDynamicInitFunc)(xBase& object, xDynAsset& asset, unsigned long assetSize);

// One row of dynamic_types.
struct dynamic_type_data {
    const char* name; // the type name whose hash the assets carry
    uint32_t baseType;
    uint32_t size; // object record size
    bool is_ent;   // the object goes into the entity lists
    zSceneDynamicInitFunc load;
};

constexpr int32_t ZSCENE_DYNAMIC_TYPE_ROWS = 36;
extern const dynamic_type_data dynamic_types[ZSCENE_DYNAMIC_TYPE_ROWS];

// The smallest asset each kind of row accepts: the header every object of the row reads
// before its own record. A smaller asset creates no object.
constexpr uint32_t ZSCENE_MIN_BASE_ASSET = sizeof(xBaseAsset);
constexpr uint32_t ZSCENE_MIN_ENT_ASSET = 80;
constexpr uint32_t ZSCENE_MIN_DYN_ASSET = sizeof(xDynAsset);

// ---- Row creation functions --------------------------------------------------------------
// Each takes the scene, its row and the next free index of the object list, and returns
// the next free index after the objects it created. Every object created is stored at
// consecutive indices and filed in the hash table under its id. The count of the row's
// base type ends up as the number of objects created: an asset that is missing or too
// short for its header creates nothing, and the objects that follow move up.

int32_t zSceneInitFunc_Default(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
// As _Default, and each object joins the entity lists before the hash table.
int32_t zSceneInitFunc_DefaultEnt(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
// Every "PLYR" asset registers the one player object under its id; the player joins the
// entity lists once, for the last asset.
int32_t zSceneInitFunc_Player(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
int32_t zSceneInitFunc_MovePoint(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
int32_t zSceneInitFunc_Camera(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
// Surfaces exist already (made when the scene's surfaces were built); they are registered.
int32_t zSceneInitFunc_Surface(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
int32_t zSceneInitFunc_Volume(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
int32_t zSceneInitFunc_Dispatcher(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);
// Creates nothing.
int32_t zSceneInitFunc_LobMaster(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);

// Creates the objects of one dynamic type, in asset order; each asset's base-type byte is
// set to the row's base type before its initialiser runs.
int32_t init_dynamic_type(zScene& sc, int32_t index, const dynamic_type_data& type);

// ---- What the scene load runs ------------------------------------------------------------

// Counts the objects of every row of both tables into the per-type counts; returns the
// number of object-list entries they need.
int32_t zSceneCountObjects(zScene& sc);
// Runs every row of sInitTable, then every dynamic type, from `index`; returns the next free
// index.
int32_t zSceneCreateObjects(zScene& sc, int32_t index);

// False for the base types the per-frame update never visits.
bool BaseTypeNeedsUpdate(uint8_t baseType);
// The update list: the objects of the object list whose base type needs an update, in
// object-list order (null entries skipped).
void zSceneBuildUpdateList(zScene& sc);
