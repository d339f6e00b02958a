// Level of detail: "LODT" tables say for a model how far from the camera it may be drawn
// and which simpler models replace it at which distances. At scene set-up every entity
// whose model is listed is entered in a managed list (at most 2048 entries); each frame a
// share of the list is checked against the camera: a model too far away is hidden (model
// flag 0x400), a nearer one is drawn with the detail level that suits its distance.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct xEnt;
struct xModelBucket;
struct xModelInstance;
struct xScene;

// A row of a "LODT" asset (big-endian, used in place); the asset is a u32 row count, then
// the rows.
struct zLODAssetRow {
    be<uint32_t> baseModel; // the model asset the row applies to
    be<float> noRenderDist;
    be<uint32_t> flags; // 0x1: distances are not corrected by the model's scale
    be<uint32_t> lodModel[3];
    be<float> lodDist[3];
};
static_assert(sizeof(zLODAssetRow) == 36);
static_assert(alignof(zLODAssetRow) == 1);

enum : uint32_t { ZLOD_NO_SCALE = 0x1 };

// A run-time row: distances scaled by the scene factor and squared, models resolved (null
// where the asset is not loaded).
struct zLODTable {
    xModelBucket** baseBucket;
    float noRenderDist; // squared
    uint32_t flags;
    xModelBucket** lodBucket[3];
    float lodDist[3]; // squared
    RpAtomic* baseAtomic;
    RpAtomic* lodAtomic[3];
};

struct zLODManager {
    uint32_t numextra; // instances of the model chain after the first
    zLODTable* lod;
    xModelInstance* model;
    float adjustNoRenderDist; // hide from this squared distance on
};

constexpr uint32_t ZLOD_MAX_MANAGED = 2048;

// Builds the run-time table from every loaded "LODT" asset and enters the scene's entities;
// the fade distance is what the models fade over before their no-render distance.
void zLOD_Setup(float fadeDistance);
// Forgets the table and the managed list, which lie in (and point into) the scene's memory;
// at scene exit.
void zLOD_Exit();
// Enters an entity for every row that applies to its model; refused beyond 2048 entries.
void AddToLODList(xEnt* ent);
// The scene-walk form: skips entities without a model.
xEnt* AddToLODList(xEnt* ent, xScene* scene, void* data);
// Checks percent per cent of the managed list (at least one entry), round robin.
void zLOD_Update(uint32_t percent);
// The first row that applies to the entity's model; null when it has no model or no row
// applies.
zLODTable* zLOD_Get(xEnt* ent);

// What the module holds, for the scene and for tests.
uint32_t zLOD_TableCount();
uint32_t zLOD_ManagedCount();
const zLODManager* zLOD_Managed(uint32_t index);
