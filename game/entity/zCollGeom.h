// Collision geometry: "COLL" assets pair a drawn model with a simpler collision model, or
// with a model that only the camera collides with. At every scene init the pairs are
// resolved to loaded models in a table of the level heap (the asset bytes stay as they
// are, so a pack that outlives the scene resolves again next time); at entity set-up an
// entity whose model is listed gets its own collision or camera-collision instances.
#pragma once

#include "core/util/xEndian.h"

#include <cstdint>

struct RpAtomic;
struct xEnt;

// A row of a "COLL" asset (big-endian, used in place); the asset is a u32 row count, then
// the rows.
struct zCollGeomAssetRow {
    be<uint32_t> model;    // the drawn model's asset
    be<uint32_t> colModel; // the collision model's, or 0
    be<uint32_t> camModel; // the camera-collision model's, or 0 (only without a collision one)
};
static_assert(sizeof(zCollGeomAssetRow) == 12);
static_assert(alignof(zCollGeomAssetRow) == 1);

// A resolved row: the loaded models, null where nothing was found.
struct zCollGeomRow {
    RpAtomic* model;
    RpAtomic* colModel;
    RpAtomic* camModel;
};

struct zCollGeomTable {
    uint32_t numRows;
    zCollGeomRow* rows; // null when there are none
};

constexpr int32_t ZCOLLGEOM_MAX_TABLES = 20;

// Resolves the "COLL" assets (at most 20); at every scene init. An asset whose rows are not
// all there is left out.
void zCollGeom_Init();
// The resolved tables.
int32_t zCollGeom_TableCount();
const zCollGeomTable* zCollGeom_Table(int32_t index);

// Gives the entity its collision and camera-collision models; 1 when a separate collision
// model was made, else 0 and the entity collides with its drawn model. Simple objects,
// buttons and platforms have the camera collide with their drawn model unless a row
// listing their model names neither a collision nor a camera model.
int32_t zCollGeom_EntSetup(xEnt* ent);
// The camera stops colliding with the entity.
void zCollGeom_CamDisable(xEnt* ent);
// The camera collides with the drawn model again when it has no camera model.
void zCollGeom_CamEnable(xEnt* ent);
