// The scene's object-type tables: which asset types create which kinds of scene object, and
// how. The scene load counts the assets of every row, sizes the object list from the counts
// and then runs the rows in table order, so objects enter the object list, the entity lists
// and the hash table in the order these tables give.
//
// Each row names the object kind (core/base/xBaseKind.h) its objects are created as; every
// object keeps that kind for life and the scene's passes call through it. To add a kind,
// define its row in its own module and add one line for it here (see xBaseKind.h).
#pragma once

#include "core/base/xBaseKind.h"
#include "core/base/xDynAsset.h"

#include <cstdint>

struct xBase;
struct zScene;
struct zSceneObjectInstanceDesc;

// Creates every object of a row; returns the next free index of the object list.
typedef int32_t (*zSceneInitFunc)(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index);

// One row of sInitTable.
struct zSceneObjectInstanceDesc {
    const char* name; // null ends the table
    uint32_t baseType;
    uint32_t assetType;
    // What the row's objects are: record size, functions.
    const xBaseKind* kind;
    zSceneInitFunc func;
    // Extra object slots per asset; no row has one.
    uint32_t (*querySubObjects)(void* asset);
};

constexpr int32_t ZSCENE_INIT_TABLE_ROWS = 31;
extern const zSceneObjectInstanceDesc sInitTable[ZSCENE_INIT_TABLE_ROWS + 1];

// One row of dynamic_types: the kind, whose name is the type name whose hash the assets
// carry, and whose base type the objects take.
struct dynamic_type_data {
    const xBaseKind* kind;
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
// consecutive indices and filed in the hash table under its id. An object keeps the base
// type its asset holds (what it reports and what the update list goes by) and the row's
// kind (how its record is read). The count of the row's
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
// set to the kind's base type before its initialiser runs.
int32_t init_dynamic_type(zScene& sc, int32_t index, const dynamic_type_data& type);

// ---- What the scene load runs ------------------------------------------------------------

// Counts the objects of every row of both tables into the per-type counts; returns the
// number of object-list entries they need.
int32_t zSceneCountObjects(zScene& sc);
// Runs every row of sInitTable, then every dynamic type, from `index`; returns the next free
// index.
int32_t zSceneCreateObjects(zScene& sc, int32_t index);
// Lets the core's groups and logic objects find scene objects and send events through the
// game's delivery; done by every scene creation.
void zSceneInstallLogicHooks();
// Installs what boulders and boulder generators need of the game.
void zSceneInstallBoulderHooks();

// False for the base types the per-frame update never visits.
bool BaseTypeNeedsUpdate(uint8_t baseType);
// The update list: the objects of the object list whose base type needs an update, in
// object-list order (null entries skipped).
void zSceneBuildUpdateList(zScene& sc);
