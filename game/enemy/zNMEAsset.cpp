/*
 * Counts, makes and registers the enemies of the loaded packs' "DYNA" assets. A dynamic type
 * counts as an enemy when it equals the hash of one of the eleven table names, which are hashed
 * once on first use. Creation checks each record's size against its type before filling the entity
 * header and handing the record to the NPC manager. Registration then walks the manager's NPC list
 * into the scene's object slots.
 */
#include "game/enemy/zNMEAsset.h"

#include "core/base/xDynAsset.h"
#include "core/entity/xEnt.h"
#include "core/pack/xST.h"
#include "core/str/xString.h"
#include "core/util/xUtil.h"
#include "game/npc/zNPC.h"
#include "game/npc/zNPCMgr.h"
#include "game/scene/zScene.h"

#include <cstdio>

namespace {

constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');

// Set after the first hashing so that the table is hashed only once. Every row's hash stays 0
// until then.
bool sHashed = false;

void hashNames() {
    if (sHashed)
        return;
    for (zNMEAssetInfo& row : g_nmeAssInfo)
        row.hash = xStrHash(row.name);
    sHashed = true;
}

// The i-th "DYNA" asset's bytes.
xAssetView dynaAsset(int32_t i) {
    uint32_t size = 0;
    void* data = xSTFindAssetByType(ASSET_DYNA, i, &size);
    return xAssetView(data, size);
}

} // namespace

zNMEAssetInfo g_nmeAssInfo[11] = {
    {"Enemy:VQ", 96, 0},           {"Enemy:VQ:BucketOTron", 116, 0},
    {"Enemy:VQ:CastNCrew", 96, 0}, {"Enemy:VQ:SupplyCrate", 100, 0},
    {"Enemy:VQ:Critter", 104, 0},  {"Enemy:VQ:Korvish", 112, 0},
    {"Enemy:VQ:FrogFish", 100, 0}, {"Enemy:VQ:Essaly", 120, 0},
    {"Enemy:VQ:Zorvath", 104, 0},  {"Enemy:VQ:Standard", 124, 0},
    {"Enemy:VQ:Turret", 116, 0},
};

const zNMEAssetInfo* zNMEAsset_FindType(uint32_t typeHash) {
    hashNames();
    for (const zNMEAssetInfo& row : g_nmeAssInfo)
        if (row.hash == typeHash)
            return &row;
    return nullptr;
}

bool zNMEAsset_Valid(const zNMEAssetInfo& info, xAssetView asset) {
    const xDynAsset* dyn = asset.at<xDynAsset>(0);
    if (dyn == nullptr)
        return false;
    // Widened to 64 bits so that a large link count cannot wrap. For example, a fixed part of 96
    // with 2 links needs exactly 160 bytes.
    return uint64_t(asset.size) == uint64_t(info.fixedSize) + 32u * uint64_t(dyn->linkCount);
}

int32_t zNMEAsset_CountEnemies(int32_t* count, int32_t* second) {
    hashNames();
    int32_t n = 0;
    const int32_t assets = xSTAssetCountByType(ASSET_DYNA);
    for (int32_t i = 0; i < assets; i++) {
        const xAssetView v = dynaAsset(i);
        const xDynAsset* dyn = v.at<xDynAsset>(0);
        if (dyn != nullptr && zNMEAsset_FindType(dyn->type) != nullptr)
            n++;
    }
    if (count != nullptr)
        *count = n;
    if (second != nullptr)
        *second = 0;
    return n;
}

zNPC::base* MakeNMEGeneric(xAssetView asset) {
    uint8_t* d = asset.data;
    // The entity asset sits 16 bytes in. The record must hold the whole 96-byte generic part
    // before any of its bytes is read or written.
    xBaseAsset* ent = asset.at<xBaseAsset>(NME_ASSET_ENT_OFFSET);
    if (ent == nullptr || !asset.fits(0, NME_ASSET_GENERIC_SIZE))
        return nullptr;
    // The entity asset's own header is left for creation to fill from the dynamic one.
    ent->id = asset.u32(0);
    ent->baseType = BT_ENEMY;
    // Byte 5 of the dynamic header holds the link count and bytes 6-7 hold the base flags.
    ent->linkCount = d[5];
    ent->baseFlags = asset.u16(6);
    return zNPCMgr_createDynNMEInst(asset);
}

void zNMEAsset_CreateEnemies() {
    hashNames();
    const int32_t assets = xSTAssetCountByType(ASSET_DYNA);
    for (int32_t i = 0; i < assets; i++) {
        const xAssetView v = dynaAsset(i);
        const xDynAsset* dyn = v.at<xDynAsset>(0);
        if (dyn == nullptr)
            continue;
        const zNMEAssetInfo* info = zNMEAsset_FindType(dyn->type);
        if (info == nullptr)
            continue;
        if (!zNMEAsset_Valid(*info, v)) {
            // The line shows the record's actual size next to the size its type expects, which is
            // the fixed part plus 32 per link.
            std::fprintf(stderr,
                         "enemy 0x%08X skipped: its %u bytes are not the %u of a \"%s\" record "
                         "with %u links\n",
                         static_cast<unsigned>(dyn->id.get()), static_cast<unsigned>(v.size),
                         static_cast<unsigned>(info->fixedSize + 32u * dyn->linkCount), info->name,
                         static_cast<unsigned>(dyn->linkCount));
            continue;
        }
        MakeNMEGeneric(v);
    }
    // FindNPC searches the list by halves: sort it whatever was made.
    zNPCMgr_SortList();
}

void zNMEAsset_RegisterEnemies(zScene* scene, int32_t* index) {
    if (scene == nullptr || index == nullptr)
        return;
    st_XORDEREDARRAY* list = zNPCMgr_GetNPCList();
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->cnt; i++) {
        zNPC::base* npc = static_cast<zNPC::base*>(list->list[i]);
        // Stops at the first index outside the scene's object count. Later enemies stay
        // unregistered and the index is left where it stopped.
        if (*index < 0 || *index >= scene->numObjects)
            break;
        xBase* b = &npc->ent.base;
        zSceneSet(b, *index);
        xSceneAddEnt(scene, &npc->ent);
        zSceneObjHashtableAdd(b->id, b);
        (*index)++;
    }
}
