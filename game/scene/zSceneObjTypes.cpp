/*
 * Builds a scene's objects from its loaded asset table and connects the engine's core systems back
 * to the game. Counting has to come first: zSceneCountObjects fills sc.baseCount for each base
 * type. It counts the assets of each sInitTable row, and the DYNA assets whose header type equals
 * each dynamic_types kind's name hash. zSceneCreateObjects then installs the game hooks and runs
 * each row's creator, then each dynamic type, in table order. Each creator reads its baseCount as
 * an upper bound, fills records from its assets and files them through registerObject, which
 * advances one shared index into sc.objects. zSceneBuildUpdateList then walks the filled list and
 * keeps the objects whose base type is not in the no-update set.
 */
#include "game/fx/zShrapnel.h"
#include "game/scene/zSceneObjTypes.h"

#include "core/entity/xBoulderGenerator.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFog.h"
#include "core/fx/xScrFxLensFlare.h"
#include "core/fx/xScreenFade.h"
#include "core/group/xGroup.h"
#include "core/hud/xHud.h"
#include "core/logic/xCounter.h"
#include "core/logic/xLogic.h"
#include "core/logic/xFunctionGenerator.h"
#include "core/logic/xTimer.h"
#include "core/mem/xMemMgr.h"
#include "core/credits/xCM.h"
#include "core/render/xSkyDome.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParSys.h"
#include "core/snd/xSoundFX.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCameraFly.h"
#include "game/camera/zCameraTweak.h"
#include "game/entity/zBusStop.h"
#include "game/entity/zDiscoFloor.h"
#include "game/entity/zEGenerator.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntHangable.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zEntTeleportBox.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntTrigger.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "core/fx/xClimate.h"
#include "core/fx/xDecal.h"
#include "game/render/zRenderState.h"
#include "game/fx/zParEmitter.h"
#include "game/fx/zParPTank.h"
#include "game/entity/zPendulum.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zRing.h"
#include "game/entity/zSpotlight.h"
#include "game/entity/zVent.h"
#include "game/env/zEnv.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zSmoke.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerBoulder.h"
#include "game/player/zEntPlayerBowl.h"
#include "game/player/zEntPlayerDamage.h"
#include "game/player/zEntPlayerSound.h"
#include "game/enemy/zNMECommon.h"
#include "game/player/zPlayer.h"
#include "game/render/zJSPExtraData.h"
#include "game/event/zEvent.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zTextBox.h"
#include "game/ui/zUI.h"
#include "game/zConditional.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/zGame.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zEntModelInfo.h"
#include "game/entity/zGrid.h"
#include "game/fx/zFX.h"
#include "core/scene/xUpdateCull.h"
#include "game/zPortal.h"
#include "game/zReference.h"
#include "game/zScript.h"
#include "game/zVolume.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <climits>

namespace {

// Type code shared by every dynamic asset. Which dynamic kind an asset belongs to is decided by
// the type hash in its xDynAsset header, not by this code.
constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');

// Asset counts from the table are signed. A negative count is treated as none, so it can neither
// size an allocation nor lower the object total.
int32_t clampCount(int32_t count) {
    return std::max(count, 0);
}

// Callers compute sizes in 64 bits, so count times record size cannot wrap. For example, 3 records
// of 0x60 bytes ask for 288 bytes. A zero size, or a product past UINT32_MAX, returns null without
// touching gActiveHeap.
void* levelAlloc(uint64_t size) {
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    return xMemAlloc(gActiveHeap, static_cast<uint32_t>(size), 0);
}

// The i-th asset of a type, as a view of its bytes (empty when there is none).
xAssetView findAsset(uint32_t assetType, int32_t i) {
    // Size starts at 0, so a failed lookup yields an empty view rather than one with a stale
    // length.
    uint32_t size = 0;
    void* data = xSTFindAssetByType(assetType, i, &size);
    return xAssetView(data, size);
}

// Files a created object: the next entry of the object list, then (when `entity`) the entity
// lists, then the hash table under its id. The object keeps `kind` for life. The index only
// advances inside the list.
bool registerObject(zScene& sc, int32_t& index, xBase* b, const xBaseKind* kind, bool entity) {
    // Refuses before writing anything when the list is missing or full, so a count that
    // overestimates the objects cannot write past sc.objects. Callers end their loop on false.
    if (sc.objects == nullptr || index < 0 || index >= sc.numObjects)
        return false;
    // The kind pointer is what other code compares against, for example &zMovePointKind in the
    // emitter hooks. It is therefore stamped on every filed object, including the player, surface
    // and volume objects that no kind->init built.
    b->kind = kind;
    sc.objects[index++] = b;
    // The cast depends on callers passing true only for objects laid out as xEnt.
    if (entity)
        xSceneAddEnt(&sc, reinterpret_cast<xEnt*>(b));
    zSceneObjHashtableAdd(b->id, b);
    return true;
}

bool isEntityKind(const xBaseKind* kind) {
    return (kind->flags & XKIND_ENTITY) != 0;
}

// The smallest asset an object of the kind accepts: the header its init reads first.
uint32_t minAssetSize(const xBaseKind* kind) {
    return isEntityKind(kind) ? ZSCENE_MIN_ENT_ASSET : ZSCENE_MIN_BASE_ASSET;
}

// Whether the asset holds its kind's whole record: its table entry may give fewer bytes than
// the record needs, and the view holds only the bytes the entry gives. A shorter one is named
// in one line and gets no object; a missing or empty one is skipped without a word. The record
// is the larger of what the kind's links follow and its fixed record, at least `header` (the
// least the row takes). Links that do not fit are left out where they are read.
bool holdsRecord(const xAssetView& asset, const xBaseKind* kind, uint32_t header) {
    if (asset.empty())
        return false;
    const char* name = kind->name != nullptr ? kind->name : "?";
    // Worked example: header 16, linksAt 40 and assetSize 32 give need 40. A 36-byte asset is then
    // reported and gets no object.
    const uint32_t need = std::max({header, kind->linksAt, kind->assetSize});
    // at<> yields null when the view is too small for an xBaseAsset. The id cannot be read then,
    // so the first message leaves it out.
    const xBaseAsset* head = asset.at<xBaseAsset>(0);
    if (head == nullptr) {
        OSReport("%s asset of %u bytes is short of its %u-byte record: not created\n", name,
                 asset.size, need);
        return false;
    }
    if (asset.size >= need)
        return true;
    OSReport("%s asset %08X is %u bytes, short of its %u-byte record: not created\n", name,
             head->id.get(), asset.size, need);
    return false;
}

// Creates the objects of a row whose records lie in one array: the k-th usable asset of the
// row's type initialises record k. Each object keeps the base type its asset holds; the row's
// kind decides its record. Returns the number created.
int32_t createRecords(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t& index,
                      uint8_t* records, int32_t count) {
    const xBaseKind* kind = desc.kind;
    int32_t made = 0;
    // i walks assets and made walks records, so a skipped asset leaves no gap. With count 4 and
    // asset 1 too short, assets 0, 2 and 3 fill records 0, 1 and 2, and the function returns 3.
    for (int32_t i = 0; i < count && made < count; i++) {
        const xAssetView asset = findAsset(desc.assetType, i);
        if (!holdsRecord(asset, kind, minAssetSize(kind)))
            continue;
        xBase* b = reinterpret_cast<xBase*>(records + static_cast<size_t>(made) * kind->size);
        // Filing follows init because registerObject reads b->id for the hash table.
        kind->init(b, asset, *kind);
        // A full object list ends the row. The records already filed stay counted.
        if (!registerObject(sc, index, b, kind, isEntityKind(kind)))
            break;
        made++;
    }
    return made;
}

// Reads the count that zSceneCountObjects stored, allocates one block of that many records and
// publishes it as the type's baseList. On failure the count drops to 0 and baseList stays null, so
// later code sees no objects of the type. Otherwise the count is rewritten to the number actually
// created, which can be below the block's size.
int32_t createDefault(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    if (count <= 0 || desc.kind->init == nullptr) {
        count = 0;
        return index;
    }
    uint8_t* records =
        static_cast<uint8_t*>(levelAlloc(static_cast<uint64_t>(count) * desc.kind->size));
    if (records == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = reinterpret_cast<xBase*>(records);
    count = createRecords(sc, desc, index, records, count);
    return index;
}

// A dynamic asset of the kind's type at index i among the "DYNA" assets; empty when the
// asset is missing, too short for its header or of another type.
xAssetView dynamicAsset(int32_t i, uint32_t typeHash) {
    const xAssetView asset = findAsset(ASSET_DYNA, i);
    const xDynAsset* header = asset.at<xDynAsset>(0);
    if (header == nullptr || header->type != typeHash)
        return xAssetView();
    return asset;
}

} // namespace

// ---- Row creation functions --------------------------------------------------------------

int32_t zSceneInitFunc_Default(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    // Plain rows and entity rows share createDefault. Whether an object joins the entity lists
    // comes from its kind's XKIND_ENTITY flag, not from which of the two functions the row names.
    return createDefault(sc, desc, index);
}

int32_t zSceneInitFunc_DefaultEnt(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    return createDefault(sc, desc, index);
}

int32_t zSceneInitFunc_Player(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    if (count <= 0) {
        count = 0;
        return index;
    }
    // A block of one record per asset that no object uses: every "PLYR" asset stands for
    // the one player object.
    sc.baseList[desc.baseType] =
        static_cast<xBase*>(levelAlloc(static_cast<uint64_t>(count) * desc.kind->size));
    // Without a player entity the row files nothing and reports count 0.
    xEnt* player = globals.player.ent;
    if (player == nullptr) {
        count = 0;
        return index;
    }
    // Each usable PLYR asset registers the same entity again. The hash table therefore holds every
    // asset's id, while sc.objects holds the same pointer once per asset.
    int32_t made = 0;
    for (int32_t i = 0; i < count; i++) {
        const xAssetView view = findAsset(desc.assetType, i);
        const xBaseAsset* asset = view.at<xBaseAsset>(0);
        // The asset must reach the entity header size even though only its id is copied.
        if (asset == nullptr || !view.fits(0, ZSCENE_MIN_ENT_ASSET))
            continue;
        player->base.baseType = BT_PLAYER;
        player->base.baseFlags |= XBASE_IS_ENTITY;
        // Type, flag and id are overwritten for each asset. After two usable assets, the entity
        // keeps the second one's id.
        player->base.id = asset->id;
        // Filed as a non-entity here, so the repeated registrations never touch the entity lists.
        if (!registerObject(sc, index, &player->base, desc.kind, false))
            break;
        made++;
    }
    // The player is one entity however many assets name it.
    if (made > 0)
        xSceneAddEnt(&sc, player);
    count = made;
    return index;
}

int32_t zSceneInitFunc_MovePoint(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    // The pool comes from zMovePoint_GetMemPool rather than the level heap. A negative count asks
    // it for 0 records.
    zMovePoint* pool = zMovePoint_GetMemPool(std::max(count, 0));
    if (pool == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = &pool->base;
    // createRecords steps through the pool by zMovePointKind's size, so the pool's element layout
    // has to match that record size.
    count = createRecords(sc, desc, index, reinterpret_cast<uint8_t*>(pool), count);
    return index;
}

int32_t zSceneInitFunc_Camera(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    // Camera markers follow the default block-of-records path.
    return createDefault(sc, desc, index);
}

int32_t zSceneInitFunc_Surface(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    xSurface* first = xSurfaceGetByIdx(0);
    // baseList points at surface 0 whenever one exists, even when the row's count is 0.
    sc.baseList[desc.baseType] = first != nullptr ? &first->base : nullptr;
    int32_t made = 0;
    // The i <= UINT16_MAX bound keeps the index inside xSurfaceGetByIdx's 16-bit parameter. A
    // count of 70000 stops after 65536 surfaces, and a null surface ends the run earlier.
    for (int32_t i = 0; i < count && i <= UINT16_MAX; i++) {
        xSurface* surf = xSurfaceGetByIdx(static_cast<uint16_t>(i));
        if (surf == nullptr)
            break;
        // Surfaces were made from the scene's surface data, not from these assets: they are
        // surfaces by the row.
        surf->base.baseType = static_cast<uint8_t>(desc.baseType);
        if (!registerObject(sc, index, &surf->base, desc.kind, false))
            break;
        made++;
    }
    count = made;
    return index;
}

int32_t zSceneInitFunc_Volume(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    // Reset before building, so no array from an earlier build stays reachable through vols.
    vols = nullptr;
    nvols = 0;
    const int32_t assets = clampCount(xSTAssetCountByType(desc.assetType));
    if (assets > 0)
        vols = static_cast<zVolume*>(levelAlloc(static_cast<uint64_t>(assets) * sizeof(zVolume)));
    if (vols != nullptr) {
        for (int32_t i = 0; i < assets; i++) {
            const xAssetView asset = findAsset(desc.assetType, i);
            // A short asset gets no slot, so vols stays packed and nvols can end below the asset
            // count.
            if (!asset.fits(0, ZSCENE_MIN_BASE_ASSET))
                continue;
            zVolume& v = vols[nvols++];
            v.Init(asset);
            v.base.eventFunc = zVolumeEventCB;
        }
    }
    // Volumes stay built in vols even when the scene count is 0. They are simply not filed.
    if (count <= 0 || vols == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = &vols[0].base;
    int32_t made = 0;
    for (int32_t i = 0; i < nvols && made < count; i++) {
        // Each volume is handed to zLightSetVolume just before it is filed. Volumes past count are
        // neither handed over nor filed.
        zLightSetVolume(&vols[i]);
        if (!registerObject(sc, index, &vols[i].base, desc.kind, false))
            break;
        made++;
    }
    count = made;
    return index;
}

int32_t zSceneInitFunc_Dispatcher(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    // The pool is published as baseList before its records are filled. A null pool zeroes the
    // count.
    st_ZDISPATCH_DATA* pool = zDispatcher_memPool(count);
    sc.baseList[desc.baseType] = pool != nullptr ? &pool->base : nullptr;
    if (pool == nullptr) {
        count = 0;
        return index;
    }
    count = createRecords(sc, desc, index, reinterpret_cast<uint8_t*>(pool), count);
    return index;
}

int32_t zSceneInitFunc_LobMaster(zScene&, const zSceneObjectInstanceDesc&, int32_t index) {
    // Lob masters get no objects here. The index passes through unchanged, and baseCount keeps
    // whatever zSceneCountObjects stored.
    return index;
}

// Same shape as createDefault, but fed from DYNA assets. The kind's name hash picks the assets
// that belong to it, i walks every DYNA asset, and k counts the filled records.
int32_t init_dynamic_type(zScene& sc, int32_t index, const dynamic_type_data& type) {
    const xBaseKind* kind = type.kind;
    int32_t& count = sc.baseCount[kind->baseType];
    sc.baseList[kind->baseType] = nullptr;
    // A kind with size 0 gets no records. zSceneCountObjects also left its count out of the total
    // while still storing it in baseCount, which this zeroes.
    if (count <= 0 || kind->size == 0 || kind->init == nullptr) {
        count = 0;
        return index;
    }
    uint8_t* records = static_cast<uint8_t*>(levelAlloc(static_cast<uint64_t>(count) * kind->size));
    if (records == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[kind->baseType] = reinterpret_cast<xBase*>(records);

    const uint32_t hash = xStrHash(kind->name);
    const int32_t dynamics = clampCount(xSTAssetCountByType(ASSET_DYNA));
    int32_t k = 0;
    for (int32_t i = 0; i < dynamics && k < count; i++) {
        const xAssetView asset = dynamicAsset(i, hash);
        // Here the floor passed to holdsRecord is the xDynAsset header instead of the row header.
        if (asset.empty() || !holdsRecord(asset, kind, sizeof(xDynAsset)))
            continue;
        // A dynamic asset's kind is its type name: its base type is the kind's.
        asset.at<xDynAsset>(0)->baseType = kind->baseType;
        xBase* b = reinterpret_cast<xBase*>(records + static_cast<size_t>(k) * kind->size);
        kind->init(b, asset, *kind);
        if (!registerObject(sc, index, b, kind, isEntityKind(kind)))
            break;
        k++;
    }
    count = k;
    return index;
}

// ---- The tables --------------------------------------------------------------------------

const zSceneObjectInstanceDesc sInitTable[ZSCENE_INIT_TABLE_ROWS + 1] = {
    {"Trig", 1, xFourCC('T', 'R', 'I', 'G'), &zEntTriggerKind, zSceneInitFunc_DefaultEnt, nullptr},
    {"Move Point", 13, xFourCC('M', 'V', 'P', 'T'), &zMovePointKind, zSceneInitFunc_MovePoint,
     nullptr},
    {"Pickup", 4, xFourCC('P', 'K', 'U', 'P'), &zEntPickupKind, zSceneInitFunc_DefaultEnt, nullptr},
    {"ParticleSystem", 39, xFourCC('P', 'A', 'R', 'S'), &xParSysKind, zSceneInitFunc_Default,
     nullptr},
    {"ParticleEmitter", 38, xFourCC('P', 'A', 'R', 'E'), &xParEmitterKind, zSceneInitFunc_Default,
     nullptr},
    {"Simple", 11, xFourCC('S', 'I', 'M', 'P'), &zEntSimpleObjKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Track", 63, xFourCC('T', 'R', 'C', 'K'), &zEntTrackKind, zSceneInitFunc_DefaultEnt, nullptr},
    {"Platform", 6, xFourCC('P', 'L', 'A', 'T'), &zPlatformKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Pendulum", 18, xFourCC('P', 'E', 'N', 'D'), &zPendulumKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Hanger", 23, xFourCC('H', 'A', 'N', 'G'), &zEntHangableKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Boulder", 47, xFourCC('B', 'O', 'U', 'L'), &xEntBoulderKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Button", 24, xFourCC('B', 'U', 'T', 'N'), &zEntButtonKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"EGenerator", 41, xFourCC('E', 'G', 'E', 'N'), &zEGeneratorKind, zSceneInitFunc_DefaultEnt,
     nullptr},
    {"Player", 3, xFourCC('P', 'L', 'Y', 'R'), &zPlayerKind, zSceneInitFunc_Player, nullptr},
    {"Timer", 14, xFourCC('T', 'I', 'M', 'R'), &xTimerKind, zSceneInitFunc_Default, nullptr},
    {"Counter", 22, xFourCC('C', 'N', 'T', 'R'), &xCounterKind, zSceneInitFunc_Default, nullptr},
    {"SoundFX", 75, xFourCC('S', 'D', 'F', 'X'), &xSoundFXKind, zSceneInitFunc_Default, nullptr},
    {"Group", 17, xFourCC('G', 'R', 'U', 'P'), &xGroupKind, zSceneInitFunc_Default, nullptr},
    {"Portal", 16, xFourCC('P', 'O', 'R', 'T'), &zPortalKind, zSceneInitFunc_Default, nullptr},
    {"Camera", 7, xFourCC('C', 'A', 'M', ' '), &zCamMarkerKind, zSceneInitFunc_Camera, nullptr},
    {"Surface", 26, xFourCC('S', 'U', 'R', 'F'), &zSurfaceKind, zSceneInitFunc_Surface, nullptr},
    {"Volume", 29, xFourCC('V', 'O', 'L', 'U'), &zVolumeKind, zSceneInitFunc_Volume, nullptr},
    {"Conditional", 31, xFourCC('C', 'O', 'N', 'D'), &zConditionalKind, zSceneInitFunc_Default,
     nullptr},
    {"Lob Master", 35, xFourCC('L', 'O', 'B', 'M'), &zLobMasterKind, zSceneInitFunc_LobMaster,
     nullptr},
    {"Env", 5, xFourCC('E', 'N', 'V', ' '), &zEnvKind, zSceneInitFunc_Default, nullptr},
    {"Dispatcher", 30, xFourCC('D', 'P', 'A', 'T'), &zDispatcherKind, zSceneInitFunc_Dispatcher,
     nullptr},
    {"Fog", 36, xFourCC('F', 'O', 'G', ' '), &xFogKind, zSceneInitFunc_Default, nullptr},
    {"Light", 37, xFourCC('L', 'I', 'T', 'E'), &zLightKind, zSceneInitFunc_Default, nullptr},
    {"CutSceneMgr", 40, xFourCC('C', 'S', 'N', 'M'), &zCutsceneMgrKind, zSceneInitFunc_Default,
     nullptr},
    {"Script", 42, xFourCC('S', 'C', 'R', 'P'), &zScriptKind, zSceneInitFunc_Default, nullptr},
    {"Disco Floor", 56, xFourCC('D', 'S', 'C', 'O'), &zDiscoFloorKind, zSceneInitFunc_Default,
     nullptr},
    {nullptr, 0, 0, nullptr, nullptr, nullptr},
};

// Entry order sets the creation order, and so the order these objects take in sc.objects after all
// sInitTable rows. The array has no terminator; it is walked with range-for.
const dynamic_type_data dynamic_types[ZSCENE_DYNAMIC_TYPE_ROWS] = {
    {&xHudModelWidgetKind},
    {&xHudFontMeterWidgetKind},
    {&xHudUnitMeterWidgetKind},
    {&xHudTextWidgetKind},
    {&xHudImageWidgetKind},
    {&zTextBoxKind},
    {&zTalkBoxKind},
    {&zTaskBoxKind},
    {&xBoulderGeneratorKind},
    {&zCameraFlyKind},
    {&zCameraTweakKind},
    {&xRumbleEffectKind},
    {&xRumbleSphericalEmitterKind},
    {&xRumbleBoxEmitterKind},
    {&zUITextKind},
    {&zUIImageKind},
    {&zUIModelKind},
    {&zUIBoxKind},
    {&zUIUserStringKind},
    {&zUIControllerKind},
    {&xScreenFadeKind},
    {&zFlameEmitterKind},
    {&zSmokeEmitterKind},
    {&zJSPExtraDataKind},
    {&zLightningKind},
    {&zSpotlightKind},
    {&zEntTeleportBoxKind},
    {&zBusStopKind},
    {&zBungeeHookKind},
    {&zVentTypeKind},
    {&zVentKind},
    {&zRaceTimerKind},
    {&zRingKind},
    {&zRingControlKind},
    {&xFunctionGeneratorKind},
    {&zReferenceKind},
};

// ---- Counting, creating and the update list ------------------------------------------------

int32_t zSceneCountObjects(zScene& sc) {
    // Counts are summed in 64 bits and clamped to INT32_MAX on return, so many large per-type
    // counts cannot wrap negative.
    int64_t total = 0;
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++) {
        const int32_t count = clampCount(xSTAssetCountByType(row->assetType));
        // Written before any creator runs. Each creator then reads this value as its upper bound
        // and rewrites it with the number it made.
        sc.baseCount[row->baseType] = count;
        total += count;
    }

    const int32_t dynamics = clampCount(xSTAssetCountByType(ASSET_DYNA));
    // Every dynamic kind rescans all DYNA assets. With 30 kinds and 200 assets that is 6000 header
    // checks.
    for (const dynamic_type_data& type : dynamic_types) {
        const uint32_t hash = xStrHash(type.kind->name);
        int32_t count = 0;
        for (int32_t i = 0; i < dynamics; i++) {
            if (!dynamicAsset(i, hash).empty())
                count++;
        }
        sc.baseCount[type.kind->baseType] = count;
        // Kinds with no record size still get a baseCount but add nothing to the returned total.
        if (type.kind->size != 0)
            total += count;
    }
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// Groups pass their events on through the game's delivery, with no sender.
static void groupSendEvent(xBase* to, uint32_t event, const float* param, xParamWidget widget,
                           uint32_t widgetID) {
    zEntEvent(nullptr, 0, to, event, param, widget, widgetID, FORCE_EVENT_IF_ENABLED);
}

// Counters, timers and function generators send through the same delivery.
static void logicSendEvent(xBase* from, xBase* to, uint32_t event, const float* param,
                           xParamWidget widget, uint32_t widgetID) {
    zEntEvent(from, 0, to, event, param, widget, widgetID, FORCE_EVENT_IF_ENABLED);
}

// Sky entities stop colliding through the ordinary forced delivery.
static void skySendEvent(xBase* to, uint32_t event) {
    zEntEvent(to, event);
}

// zSceneCreateObjects calls this before the first row's creator runs, so the hooks are in place
// while objects are initialised.
void zSceneInstallLogicHooks() {
    xSkyDome_SetEventSender(skySendEvent);
    // Credits receive event delivery by id and read the first pad.
    xCMSetGameHooks({[](uint32_t id, uint32_t event) { zEntEvent(id, event); },
                     []() -> const _tagxPad* { return globals.pad[0]; }});
    xGroupSetGameHooks({zSceneFindObject, nullptr, groupSendEvent});
    xScrFxLensFlareSetFindObject(zSceneFindObject);
    xLogicSetGameHooks({zSceneFindObject, logicSendEvent});
    xParSysSetGameHooks({zSceneFindObject});
    xDecalSetGameHooks({[]() -> xEnt* { return globals.player.ent; }, zRenderStateCurrent});
    xClimateSetGameHooks({[](uint32_t id) { return zParEmitterFind(id); }, zParPTankSpawnSnow});
    // The emitter hooks recognise move points and volumes only by the kind pointer that
    // registerObject stamped. Any other object gives null.
    xParEmitterSetGameHooks(
        {zSceneFindObject,
         [](xBase* b) -> const xVec3* {
             return b->kind == &zMovePointKind ? &reinterpret_cast<zMovePoint*>(b)->pos : nullptr;
         },
         [](xBase* b) -> xVolume* {
             return b->kind == &zVolumeKind ? reinterpret_cast<zVolume*>(b) : nullptr;
         },
         nullptr});
    zSceneInstallScrFxHooks();
    zSceneInstallFXHooks();
    zSceneInstallBoulderHooks();
}

// ---- Boulders and their generators ---------------------------------------------------------

namespace {

// Both senders pass no widget and widget id 0. The generator's sender also passes no parameters.
void boulderSendEvent(xBase* from, xBase* to, uint32_t event, const float* param) {
    zEntEvent(from, 0, to, event, param, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

void generatorSendEvent(xBase* from, xBase* to, uint32_t event) {
    zEntEvent(from, 0, to, event, nullptr, xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
}

bool boulderIsGoo(xEnt* ent) {
    // zGooIs needs a depth to write, but only its return value is used.
    float depth = 0.0f;
    return zGooIs(ent, depth, 0) != 0;
}

bool boulderSurfaceDamage(const xCollis* coll, uint32_t* damageType, uint32_t* propFlags) {
    const xSurface* surf = zSurfaceGetSurface(coll);
    // A surface with nonzero state, or with no prop data, reports no damage and leaves both out
    // values untouched.
    if (surf == nullptr || surf->state != 0)
        return false;
    const zSurfaceProps* props = zSurfaceGetProps(surf);
    if (props == nullptr || props->asset == nullptr)
        return false;
    *damageType = props->asset->damageType;
    *propFlags = props->asset->moveFlags;
    return true;
}

xEnt* boulderPlayer() {
    return globals.player.ent;
}

int32_t boulderControllerNumber() {
    return globals.currentActivePad;
}

void boulderBubbleTrail(const xVec3* pos, uint32_t count, const xVec3* size) {
    zFX_SpawnBubbleTrail(pos, count, nullptr, size);
}

void boulderCamCollide(xEnt* ent, bool on) {
    if (on)
        zCollGeom_CamEnable(ent);
    else
        zCollGeom_CamDisable(ent);
}

// The test carries the squared distance itself as its data word, never where it is kept.
void boulderUpdateDistance(xEnt* ent, float distance) {
    // Without an update manager the distance is dropped.
    if (globals.updateMgr != nullptr)
        xUpdateCull_SetDistance(globals.updateMgr, ent, distance);
}

bool generatorMovePointPos(xBase* object, xVec3* pos) {
    // Only move points have a position to offer. Anything else, including null, returns false and
    // leaves pos as it was.
    if (object == nullptr || object->kind != &zMovePointKind)
        return false;
    *pos = *zMovePointGetPos(reinterpret_cast<zMovePoint*>(object));
    return true;
}

bool generatorPlayerMotion(xVec3* pos, xVec3* delta, float* lastDt) {
    const xEnt* player = globals.player.ent;
    // The position comes from the model's first matrix. A player without a frame reports g_O3 as
    // its delta.
    if (player == nullptr || player->model == nullptr)
        return false;
    *pos = player->model->Mat[0].pos;
    *delta = player->frame != nullptr ? player->frame->positionDelta : g_O3;
    *lastDt = gRealTimeElapsed; // the game loop's last frame
    return true;
}

} // namespace

void zSceneInstallBoulderHooks() {
    // The block starts zero-initialised, so any hook that nothing below sets stays null on the
    // boulder side.
    xEntBoulderGameHooks b{};
    b.parseModelInfo = zEntParseModelInfo;
    b.gridUpdateEnt = zGridUpdateEnt;
    b.findObject = zSceneFindObject;
    b.sendEvent = boulderSendEvent;
    b.gooCollsBegin = zGooCollsBegin;
    b.gooCollsEnd = zGooCollsEnd;
    b.isGoo = boulderIsGoo;
    b.surfaceDamage = boulderSurfaceDamage;
    b.player = boulderPlayer;
    b.controllerNumber = boulderControllerNumber;
    b.bubbleTrail = boulderBubbleTrail;
    // The cast selects the two-argument overload of zFX_SpawnBubbleHit.
    b.bubbleHit = static_cast<void (*)(const xVec3*, uint32_t)>(zFX_SpawnBubbleHit);
    b.camCollide = boulderCamCollide;
    b.setUpdateDistance = boulderUpdateDistance;
    // The bowl code fills its own hooks into the block at this point. Any assignment below to a
    // hook of the same name replaces the bowl's.
    zEntPlayerBowlBoulderHooks(b);
    // The ball the first character rides, the player's hurt and whether the player slides.
    b.boulderVehicle = []() -> xEntBoulder* { return boulderVehicle; };
    b.playerDamage = [](xBase* source, int32_t hits) {
        zEntPlayer_Damage(source, static_cast<uint32_t>(hits));
    };
    b.playerDamageKnockBack = [](xBase* source, int32_t hits, const xVec3* from) {
        // The callee gets a pointer to a local copy, so it cannot write through to the boulder's
        // vector.
        xVec3 at = *from;
        zEntPlayer_DamageNPCKnockBack(source, static_cast<uint32_t>(hits), &at,
                                      ePlayerNMEDamage_AwayFromSource);
    };
    b.playerSliding = []() { return zEntPlayerIsInSlidingMode() != 0; };
    // A boulder presses the buttons it meets; the bowl ball turns the paddles that take balls
    // (platform flag 0x10). Only what the kind rows make a button or a paddle is touched.
    b.buttonPress = [](xEnt* e) {
        if (e->base.kind != &zEntButtonKind)
            return;
        _zEntButton* button = reinterpret_cast<_zEntButton*>(e);
        zEntButton_Press(button, 0x8);
        zEntButton_Hold(button, 0x1000);
    };
    b.paddleCollide = [](xEnt* e, xCollis* coll, const xVec3* pos, const xVec3* vel) {
        if (!zPlatform_Is(&e->base))
            return;
        const zPlatform* plat = reinterpret_cast<const zPlatform*>(e);
        if (zPlatformPaddle(plat) == nullptr || (plat->passet->flags & 0x10) == 0)
            return;
        zPlatform_PaddleCollide(coll, pos, vel, 1);
    };
    // The ball's touch of an enemy: its kind, the damage (kind 15 for the bowl, 14 for other
    // boulders), the tiki report and the player's bowling voice. Only what the kind row makes
    // an enemy is touched.
    b.enemyKind = [](xEnt* e) -> int32_t {
        // A non-enemy reports kind 0 and flags 0, and takes no damage or tiki report.
        return zNMECommonIsEnemy(e) ? zNMECommonFromEnt(e)->typeId : 0;
    };
    b.enemyDamage = [](xEnt* e, int32_t kind, xBase* from, const xVec3* dir) {
        if (zNMECommonIsEnemy(e))
            zNMECommonFromEnt(e)->Damage(kind, from, dir, -1, 1);
    };
    b.tikiKilledBy = [](xEnt* e, xEnt* ball) {
        if (zNMECommonIsEnemy(e))
            zEntPlayer_TikiKilledBy(zNMECommonFromEnt(e), &ball->base);
    };
    // Signed values from the boulder side are cast straight to the player's unsigned and enum
    // parameters.
    b.playerStream = [](int32_t low, int32_t high, int32_t id) {
        zEntPlayer_SNDPlayStream(static_cast<uint32_t>(low), static_cast<uint32_t>(high),
                                 static_cast<_tagePlayerStreamSnd>(id));
    };
    // The enemy's vulnerability flags: the bowl ball pops on one that the bowl can hurt
    // (0x100000).
    b.enemyFlags = [](xEnt* e) -> uint32_t {
        return zNMECommonIsEnemy(e) ? zNMECommonFromEnt(e)->flg_vuln : 0u;
    };
    b.popOn = zFXPopOn;
    b.popOff = zFXPopOff;
    b.bubbleSpawnStart = zFXBubbleSpawnStart;
    b.bubbleSpawnStop = zFXBubbleSpawnStop;
    b.launchShrapnel = [](uint32_t id, xModelInstance* model, const xVec3* vel) {
        // An id with no registered launch callback launches nothing.
        if (zShrapnelLaunchCB launch = zShrapnel_FindLaunchCB(id))
            launch(id, model, vel, nullptr);
    };
    xEntBoulderSetGameHooks(b);

    xBoulderGeneratorGameHooks g{};
    g.findObject = zSceneFindObject;
    g.sendEvent = generatorSendEvent;
    g.movePointPos = generatorMovePointPos;
    g.playerMotion = generatorPlayerMotion;
    g.bowlBall = zEntPlayerGetBBowl;
    xBoulderGeneratorSetGameHooks(g);
}

// Row creators run in table order, and each returns the next free slot. Objects therefore land in
// sc.objects grouped by row, then by dynamic kind. A row with a null function is skipped and keeps
// its counted baseCount.
int32_t zSceneCreateObjects(zScene& sc, int32_t index) {
    zSceneInstallLogicHooks();
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++) {
        if (row->func != nullptr)
            index = row->func(sc, *row, index);
    }
    for (const dynamic_type_data& type : dynamic_types)
        index = init_dynamic_type(sc, index, type);
    return index;
}

bool BaseTypeNeedsUpdate(uint8_t baseType) {
    // The base types the per-frame update never visits: their objects have no update of
    // their own, or their managers update them.
    static constexpr uint8_t kNoUpdate[] = {0,
                                            BT_PLAYER,
                                            BT_PICKUP,
                                            BT_ENV,
                                            BT_CAMERA_MARKER,
                                            BT_SIMPLE_OBJECT,
                                            BT_MOVE_POINT,
                                            15,
                                            BT_PORTAL,
                                            BT_GROUP,
                                            19,
                                            20,
                                            21,
                                            BT_COUNTER,
                                            25,
                                            28,
                                            BT_VOLUME,
                                            BT_DISPATCHER,
                                            BT_CONDITIONAL,
                                            BT_VISITED_MARKER,
                                            34,
                                            BT_LOB_MASTER,
                                            40,
                                            BT_ENEMY,
                                            44,
                                            45,
                                            46,
                                            48,
                                            51,
                                            52,
                                            BT_TASK_BOX,
                                            54,
                                            55,
                                            68};
    // Linear scan: BT_PLAYER returns false at the second entry, while a type not in the list scans
    // every entry and returns true.
    for (uint8_t t : kNoUpdate) {
        if (t == baseType)
            return false;
    }
    return true;
}

// Two passes over sc.objects: the first counts so the list can be allocated at its exact size, and
// the second fills it. With no object list, no match or a failed allocation, the scene keeps a
// null list and numUpdate 0. Null slots are skipped.
void zSceneBuildUpdateList(zScene& sc) {
    // Cleared first, so every early return leaves an empty list.
    sc.numUpdate = 0;
    sc.updateList = nullptr;
    if (sc.objects == nullptr)
        return;
    uint32_t n = 0;
    for (int32_t i = 0; i < sc.numObjects; i++) {
        const xBase* b = sc.objects[i];
        if (b != nullptr && BaseTypeNeedsUpdate(b->baseType))
            n++;
    }
    if (n == 0)
        return;
    sc.updateList = static_cast<xBase**>(levelAlloc(static_cast<uint64_t>(n) * sizeof(xBase*)));
    if (sc.updateList == nullptr)
        return;
    for (int32_t i = 0; i < sc.numObjects; i++) {
        xBase* b = sc.objects[i];
        if (b != nullptr && BaseTypeNeedsUpdate(b->baseType))
            sc.updateList[sc.numUpdate++] = b;
    }
}
