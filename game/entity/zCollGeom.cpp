/*
 * Resolves each scene's "COLL" assets into static tables and uses them when an entity is set up.
 * zCollGeom_Init reads up to 20 assets and turns every row's asset ids into loaded atomics, with
 * row arrays taken from the active heap. zCollGeom_EntSetup then matches the entity's drawn atomic
 * against every row of every table and builds collision or camera-collision instances from the
 * matched models. Init must run before any entity set-up in the scene, because set-up only reads
 * the tables and each init overwrites them.
 */
#include "game/entity/zCollGeom.h"

#include "core/entity/xEnt.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xAssetView.h"
#include "core/util/xUtil.h"
#include "platform/model/iModel.h"

namespace {

constexpr uint32_t ASSET_COLL = xFourCC('C', 'O', 'L', 'L');

// Filled from slot 0 upward by zCollGeom_Init; sTableCount counts the filled slots, and a skipped
// asset leaves its slot for the next one.
zCollGeomTable sTables[ZCOLLGEOM_MAX_TABLES];
int32_t sTableCount;

// The table's ids come from the data: only a model asset is taken for a model.
RpAtomic* findModel(uint32_t id) {
    return static_cast<RpAtomic*>(xSTFindAssetOfType(id, xFourCC('M', 'O', 'D', 'L'), nullptr));
}

// An instance of the atomic sharing the drawn model's matrix, with an instance for every
// further atomic of the same file attached below it.
xModelInstance* makeInstance(xEnt* ent, RpAtomic* atomic) {
    // XMODEL_BROTHER_SHARED is requested; if the returned instance still carries it, it points at
    // the entity's own matrix and moves with the drawn model, otherwise the current matrix is
    // copied once.
    xModelInstance* first =
        xModelInstanceAllocReuse(atomic, ent, XMODEL_BROTHER_SHARED, 0, nullptr, nullptr);
    if (first == nullptr)
        return nullptr;
    if (first->Flags & XMODEL_BROTHER_SHARED)
        first->Mat = ent->model->Mat;
    else if (first->Mat != nullptr && ent->model->Mat != nullptr)
        first->Mat[0] = ent->model->Mat[0];
    // The loop stops at the first instance that cannot be allocated, and the instances already
    // attached stay.
    for (RpAtomic* next = iModelFile_RWMultiAtomic(atomic); next != nullptr;
         next = iModelFile_RWMultiAtomic(next)) {
        xModelInstance* inst =
            xModelInstanceAllocReuse(next, ent, XMODEL_BROTHER_SHARED, 0, nullptr, nullptr);
        if (inst == nullptr)
            break;
        xModelInstanceAttach(inst, first);
    }
    return first;
}

} // namespace

void zCollGeom_Init() {
    sTableCount = 0;
    // Assets past the twentieth are never resolved.
    int count = xSTAssetCountByType(ASSET_COLL);
    if (count > ZCOLLGEOM_MAX_TABLES)
        count = ZCOLLGEOM_MAX_TABLES;
    for (int i = 0; i < count; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(ASSET_COLL, i, &size);
        const xAssetView view(data, size);
        if (!view.fits(0, 4))
            continue;
        const uint32_t n = view.u32(0);
        const zCollGeomAssetRow* src = view.array<zCollGeomAssetRow>(4, n);
        // An asset with zero rows still gets a table, one with no rows.
        if (n != 0 && src == nullptr)
            continue;
        zCollGeomTable& t = sTables[sTableCount];
        t.numRows = 0;
        t.rows = nullptr;
        if (n != 0) {
            t.rows = static_cast<zCollGeomRow*>(
                xMemAlloc(gActiveHeap, static_cast<uint32_t>(n * sizeof(zCollGeomRow)), 0));
            // A failed allocation leaves sTableCount unchanged, so the next asset reuses this
            // slot.
            if (t.rows == nullptr)
                continue;
            t.numRows = n;
        }
        for (uint32_t r = 0; r < t.numRows; r++) {
            zCollGeomRow& row = t.rows[r];
            const uint32_t model = src[r].model;
            row.model = findModel(model);
            // A non-zero model id that finds nothing is tried again as the hash of the id with
            // ".dff" appended.
            if (row.model == nullptr && model != 0)
                row.model = findModel(xStrHashCat(model, ".dff"));
            row.colModel = findModel(src[r].colModel);
            row.camModel = row.colModel == nullptr ? findModel(src[r].camModel) : nullptr;
        }
        sTableCount++;
    }
}

int32_t zCollGeom_TableCount() {
    return sTableCount;
}

const zCollGeomTable* zCollGeom_Table(int32_t index) {
    return index >= 0 && index < sTableCount ? &sTables[index] : nullptr;
}

int32_t zCollGeom_EntSetup(xEnt* ent) {
    ent->collModel = nullptr;
    ent->camCollModel = nullptr;
    const uint8_t type = ent->base.baseType;
    bool camDefault = type == BT_SIMPLE_OBJECT || type == BT_BUTTON || type == BT_PLATFORM;
    bool made = false;
    if (ent->model != nullptr) {
        for (int32_t t = 0; t < sTableCount; t++) {
            for (uint32_t r = 0; r < sTables[t].numRows; r++) {
                const zCollGeomRow& row = sTables[t].rows[r];
                // Every matching row in every table is applied, so a later match replaces an
                // instance made by an earlier one.
                if (row.model == nullptr || row.model != ent->model->Atomic)
                    continue;
                if (row.colModel != nullptr) {
                    if (xModelInstance* inst = makeInstance(ent, row.colModel)) {
                        ent->collModel = inst;
                        made = true;
                    }
                } else if (row.camModel != nullptr) {
                    if (xModelInstance* inst = makeInstance(ent, row.camModel))
                        ent->camCollModel = inst;
                } else {
                    camDefault = false;
                }
            }
        }
    }
    // A camera model from a row takes precedence, and a row naming neither model has already
    // cleared camDefault.
    if (camDefault && ent->camCollModel == nullptr)
        ent->camCollModel = ent->model;
    if (made)
        return 1;
    // With no drawn model, both collModel and the return path leave the entity colliding with
    // nothing.
    ent->collModel = ent->model;
    return 0;
}

void zCollGeom_CamDisable(xEnt* ent) {
    ent->camCollModel = nullptr;
}

void zCollGeom_CamEnable(xEnt* ent) {
    if (ent->camCollModel == nullptr)
        ent->camCollModel = ent->model;
}
