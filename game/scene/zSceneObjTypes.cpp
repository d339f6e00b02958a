#include "game/scene/zSceneObjTypes.h"

#include "core/entity/xBoulderGenerator.h"
#include "core/entity/xEntBoulder.h"
#include "core/fx/xFog.h"
#include "core/fx/xScreenFade.h"
#include "core/group/xGroup.h"
#include "core/hud/xHud.h"
#include "core/logic/xCounter.h"
#include "core/logic/xFunctionGenerator.h"
#include "core/logic/xTimer.h"
#include "core/mem/xMemMgr.h"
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
#include "game/entity/zEntTrigger.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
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
#include "game/player/zPlayer.h"
#include "game/render/zJSPExtraData.h"
#include "game/scene/zScene.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zTextBox.h"
#include "game/ui/zUI.h"
#include "game/zConditional.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/zGlobals.h"
#include "game/zPortal.h"
#include "game/zReference.h"
#include "game/zScript.h"
#include "game/zVolume.h"

#include <algorithm>
#include <climits>

namespace {

constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');

// The object initialisers of the rows take their kind's own record and asset types; the
// table holds them in one untyped form.
template <typename> struct initTraits;
template <typename O, typename A> struct initTraits<void (*)(O*, A*, uint32_t)> {
    using object = O;
    using asset = A;
};
template <auto F> void objectInit(void* object, void* asset, uint32_t assetSize) {
    using traits = initTraits<decltype(F)>;
    F(static_cast<typename traits::object*>(object), static_cast<typename traits::asset*>(asset),
      assetSize);
}

int32_t clampCount(int32_t count) {
    return std::max(count, 0);
}

void* levelAlloc(uint64_t size) {
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    return xMemAlloc(gActiveHeap, static_cast<uint32_t>(size), 0);
}

// Files a created object: the next entry of the object list, then (for entities) the
// entity lists, then the hash table under its id. The index only advances inside the list.
bool registerObject(zScene& sc, int32_t& index, xBase* b, bool entity) {
    if (sc.objects == nullptr || index < 0 || index >= sc.numObjects)
        return false;
    sc.objects[index++] = b;
    if (entity)
        xSceneAddEnt(&sc, reinterpret_cast<xEnt*>(b));
    zSceneObjHashtableAdd(b->id, b);
    return true;
}

// The row decides what kind of record an object is, and everything that dispatches on the
// base type (set-up, update, save) reads the record as that kind; so the object's base type
// is the row's, whatever byte its asset holds.
void takeRowBaseType(xBase* b, uint32_t baseType) {
    b->baseType = static_cast<uint8_t>(baseType);
}

// Creates the objects of a row whose records lie in one array: the k-th usable asset of the
// row's type initialises record k. Returns the number created.
int32_t createRecords(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t& index,
                      uint8_t* records, uint32_t stride, int32_t count, uint32_t minAssetSize,
                      zSceneObjectInitFunc init, bool entity) {
    int32_t made = 0;
    for (int32_t i = 0; i < count && made < count; i++) {
        uint32_t size = 0;
        void* asset = xSTFindAssetByType(desc.assetType, i, &size);
        if (asset == nullptr || size < minAssetSize)
            continue;
        xBase* b = reinterpret_cast<xBase*>(records + static_cast<size_t>(made) * stride);
        init(b, asset, size);
        takeRowBaseType(b, desc.baseType);
        if (!registerObject(sc, index, b, entity))
            break;
        made++;
    }
    return made;
}

int32_t createDefault(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index,
                      bool entity) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    if (count <= 0 || desc.objectInit == nullptr) {
        count = 0;
        return index;
    }
    uint8_t* records =
        static_cast<uint8_t*>(levelAlloc(static_cast<uint64_t>(count) * desc.sizeofObject));
    if (records == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = reinterpret_cast<xBase*>(records);
    count = createRecords(sc, desc, index, records, desc.sizeofObject, count,
                          entity ? ZSCENE_MIN_ENT_ASSET : ZSCENE_MIN_BASE_ASSET, desc.objectInit,
                          entity);
    return index;
}

// A dynamic asset of the row's type at index i among the "DYNA" assets; null when the
// asset is missing, too short for its header or of another type.
xDynAsset* dynamicAsset(int32_t i, uint32_t typeHash, uint32_t* size) {
    xDynAsset* asset = static_cast<xDynAsset*>(xSTFindAssetByType(ASSET_DYNA, i, size));
    if (asset == nullptr || *size < ZSCENE_MIN_DYN_ASSET || asset->type != typeHash)
        return nullptr;
    return asset;
}

} // namespace

// ---- Row creation functions --------------------------------------------------------------

int32_t zSceneInitFunc_Default(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    return createDefault(sc, desc, index, false);
}

int32_t zSceneInitFunc_DefaultEnt(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    return createDefault(sc, desc, index, true);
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
        static_cast<xBase*>(levelAlloc(static_cast<uint64_t>(count) * desc.sizeofObject));
    xEnt* player = globals.player.ent;
    if (player == nullptr) {
        count = 0;
        return index;
    }
    int32_t made = 0;
    for (int32_t i = 0; i < count; i++) {
        uint32_t size = 0;
        const xBaseAsset* asset =
            static_cast<const xBaseAsset*>(xSTFindAssetByType(desc.assetType, i, &size));
        if (asset == nullptr || size < ZSCENE_MIN_ENT_ASSET)
            continue;
        player->base.baseType = BT_PLAYER;
        player->base.baseFlags |= XBASE_IS_ENTITY;
        player->base.id = asset->id;
        if (!registerObject(sc, index, &player->base, false))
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
    zMovePoint* pool = zMovePoint_GetMemPool(std::max(count, 0));
    if (pool == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = &pool->base;
    count = createRecords(sc, desc, index, reinterpret_cast<uint8_t*>(pool), sizeof(zMovePoint),
                          count, ZSCENE_MIN_BASE_ASSET, objectInit<zMovePointInit>, false);
    return index;
}

int32_t zSceneInitFunc_Camera(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    if (count <= 0) {
        count = 0;
        return index;
    }
    uint8_t* records =
        static_cast<uint8_t*>(levelAlloc(static_cast<uint64_t>(count) * sizeof(zCamMarker)));
    if (records == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = reinterpret_cast<xBase*>(records);
    count = createRecords(sc, desc, index, records, sizeof(zCamMarker), count,
                          ZSCENE_MIN_BASE_ASSET, objectInit<zCamMarkerInit>, false);
    return index;
}

int32_t zSceneInitFunc_Surface(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    xSurface* first = xSurfaceGetByIdx(0);
    sc.baseList[desc.baseType] = first != nullptr ? &first->base : nullptr;
    int32_t made = 0;
    for (int32_t i = 0; i < count && i <= UINT16_MAX; i++) {
        xSurface* surf = xSurfaceGetByIdx(static_cast<uint16_t>(i));
        if (surf == nullptr)
            break;
        takeRowBaseType(&surf->base, desc.baseType);
        if (!registerObject(sc, index, &surf->base, false))
            break;
        made++;
    }
    count = made;
    return index;
}

int32_t zSceneInitFunc_Volume(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    sc.baseList[desc.baseType] = nullptr;
    vols = nullptr;
    nvols = 0;
    const int32_t assets = clampCount(xSTAssetCountByType(desc.assetType));
    if (assets > 0)
        vols = static_cast<zVolume*>(levelAlloc(static_cast<uint64_t>(assets) * sizeof(zVolume)));
    if (vols != nullptr) {
        for (int32_t i = 0; i < assets; i++) {
            uint32_t size = 0;
            xVolumeAsset* asset =
                static_cast<xVolumeAsset*>(xSTFindAssetByType(desc.assetType, i, &size));
            if (asset == nullptr || size < ZSCENE_MIN_BASE_ASSET)
                continue;
            zVolume& v = vols[nvols++];
            v.Init(asset, size);
            v.base.eventFunc = zVolumeEventCB;
            takeRowBaseType(&v.base, desc.baseType);
        }
    }
    if (count <= 0 || vols == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[desc.baseType] = &vols[0].base;
    int32_t made = 0;
    for (int32_t i = 0; i < nvols && made < count; i++) {
        zLightSetVolume(&vols[i]);
        if (!registerObject(sc, index, &vols[i].base, false))
            break;
        made++;
    }
    count = made;
    return index;
}

int32_t zSceneInitFunc_Dispatcher(zScene& sc, const zSceneObjectInstanceDesc& desc, int32_t index) {
    int32_t& count = sc.baseCount[desc.baseType];
    st_ZDISPATCH_DATA* pool = zDispatcher_memPool(count);
    sc.baseList[desc.baseType] = pool != nullptr ? &pool->base : nullptr;
    if (pool == nullptr) {
        count = 0;
        return index;
    }
    count =
        createRecords(sc, desc, index, reinterpret_cast<uint8_t*>(pool), sizeof(st_ZDISPATCH_DATA),
                      count, ZSCENE_MIN_BASE_ASSET, objectInit<zDispatcher_Init>, false);
    return index;
}

int32_t zSceneInitFunc_LobMaster(zScene&, const zSceneObjectInstanceDesc&, int32_t index) {
    return index;
}

int32_t init_dynamic_type(zScene& sc, int32_t index, const dynamic_type_data& type) {
    int32_t& count = sc.baseCount[type.baseType];
    sc.baseList[type.baseType] = nullptr;
    if (count <= 0 || type.size == 0 || type.load == nullptr) {
        count = 0;
        return index;
    }
    uint8_t* records = static_cast<uint8_t*>(levelAlloc(static_cast<uint64_t>(count) * type.size));
    if (records == nullptr) {
        count = 0;
        return index;
    }
    sc.baseList[type.baseType] = reinterpret_cast<xBase*>(records);

    const uint32_t hash = xStrHash(type.name);
    const int32_t dynamics = clampCount(xSTAssetCountByType(ASSET_DYNA));
    int32_t k = 0;
    for (int32_t i = 0; i < dynamics && k < count; i++) {
        uint32_t size = 0;
        xDynAsset* asset = dynamicAsset(i, hash, &size);
        if (asset == nullptr)
            continue;
        asset->baseType = static_cast<uint8_t>(type.baseType);
        xBase* b = reinterpret_cast<xBase*>(records + static_cast<size_t>(k) * type.size);
        type.load(*b, *asset, size);
        takeRowBaseType(b, type.baseType);
        if (!registerObject(sc, index, b, type.is_ent))
            break;
        k++;
    }
    count = k;
    return index;
}

// ---- The tables --------------------------------------------------------------------------

const zSceneObjectInstanceDesc sInitTable[ZSCENE_INIT_TABLE_ROWS + 1] = {
    {"Trig", 1, xFourCC('T', 'R', 'I', 'G'), sizeof(zEntTrigger), zSceneInitFunc_DefaultEnt,
     objectInit<zEntTriggerInit>, nullptr},
    {"Move Point", 13, xFourCC('M', 'V', 'P', 'T'), sizeof(zMovePoint), zSceneInitFunc_MovePoint,
     nullptr, nullptr},
    {"Pickup", 4, xFourCC('P', 'K', 'U', 'P'), sizeof(zEntPickup), zSceneInitFunc_DefaultEnt,
     objectInit<zEntPickupInit>, nullptr},
    {"ParticleSystem", 39, xFourCC('P', 'A', 'R', 'S'), sizeof(xParSys), zSceneInitFunc_Default,
     objectInit<xParSysInit>, nullptr},
    {"ParticleEmitter", 38, xFourCC('P', 'A', 'R', 'E'), sizeof(xParEmitter),
     zSceneInitFunc_Default, objectInit<xParEmitterInit>, nullptr},
    {"Simple", 11, xFourCC('S', 'I', 'M', 'P'), sizeof(zEntSimpleObj), zSceneInitFunc_DefaultEnt,
     [](void* o, void* a, uint32_t size) {
         zEntSimpleObj_Init(static_cast<zEntSimpleObj*>(o), static_cast<xEntAsset*>(a), false, true,
                            size);
     },
     nullptr},
    {"Track", 63, xFourCC('T', 'R', 'C', 'K'), sizeof(zEntSimpleObj), zSceneInitFunc_DefaultEnt,
     objectInit<zEntTrackPhysics_Init>, nullptr},
    {"Platform", 6, xFourCC('P', 'L', 'A', 'T'), sizeof(zPlatform), zSceneInitFunc_DefaultEnt,
     objectInit<zPlatform_Init>, nullptr},
    {"Pendulum", 18, xFourCC('P', 'E', 'N', 'D'), sizeof(zPendulum), zSceneInitFunc_DefaultEnt,
     objectInit<zPendulum_Init>, nullptr},
    {"Hanger", 23, xFourCC('H', 'A', 'N', 'G'), sizeof(zEntHangable), zSceneInitFunc_DefaultEnt,
     objectInit<zEntHangable_Init>, nullptr},
    {"Boulder", 47, xFourCC('B', 'O', 'U', 'L'), sizeof(xEntBoulder), zSceneInitFunc_DefaultEnt,
     objectInit<xEntBoulder_Init>, nullptr},
    {"Button", 24, xFourCC('B', 'U', 'T', 'N'), sizeof(_zEntButton), zSceneInitFunc_DefaultEnt,
     objectInit<zEntButton_Init>, nullptr},
    {"EGenerator", 41, xFourCC('E', 'G', 'E', 'N'), sizeof(zEGenerator), zSceneInitFunc_DefaultEnt,
     objectInit<zEGenerator_Init>, nullptr},
    {"Player", 3, xFourCC('P', 'L', 'Y', 'R'), sizeof(zPlayerVQ), zSceneInitFunc_Player, nullptr,
     nullptr},
    {"Timer", 14, xFourCC('T', 'I', 'M', 'R'), sizeof(xTimer), zSceneInitFunc_Default, xTimerInit,
     nullptr},
    {"Counter", 22, xFourCC('C', 'N', 'T', 'R'), sizeof(_xCounter), zSceneInitFunc_Default,
     xCounterInit, nullptr},
    {"SoundFX", 75, xFourCC('S', 'D', 'F', 'X'), sizeof(xSoundFX), zSceneInitFunc_Default,
     objectInit<xSoundFXInit>, nullptr},
    {"Group", 17, xFourCC('G', 'R', 'U', 'P'), sizeof(xGroup), zSceneInitFunc_Default, xGroupInit,
     nullptr},
    {"Portal", 16, xFourCC('P', 'O', 'R', 'T'), sizeof(_zPortal), zSceneInitFunc_Default,
     objectInit<zPortalInit>, nullptr},
    {"Camera", 7, xFourCC('C', 'A', 'M', ' '), sizeof(zCamMarker), zSceneInitFunc_Camera, nullptr,
     nullptr},
    {"Surface", 26, xFourCC('S', 'U', 'R', 'F'), sizeof(xSurface), zSceneInitFunc_Surface, nullptr,
     nullptr},
    {"Volume", 29, xFourCC('V', 'O', 'L', 'U'), sizeof(zVolume), zSceneInitFunc_Volume, nullptr,
     nullptr},
    {"Conditional", 31, xFourCC('C', 'O', 'N', 'D'), sizeof(_zConditional), zSceneInitFunc_Default,
     objectInit<zConditionalInit>, nullptr},
    {"Lob Master", 35, xFourCC('L', 'O', 'B', 'M'), 0, zSceneInitFunc_LobMaster, nullptr, nullptr},
    {"Env", 5, xFourCC('E', 'N', 'V', ' '), sizeof(_zEnv), zSceneInitFunc_Default,
     objectInit<zEnvInit>, nullptr},
    {"Dispatcher", 30, xFourCC('D', 'P', 'A', 'T'), sizeof(st_ZDISPATCH_DATA),
     zSceneInitFunc_Dispatcher, nullptr, nullptr},
    {"Fog", 36, xFourCC('F', 'O', 'G', ' '), sizeof(_xFog), zSceneInitFunc_Default,
     objectInit<xFogInit>, nullptr},
    {"Light", 37, xFourCC('L', 'I', 'T', 'E'), sizeof(_zLight), zSceneInitFunc_Default,
     objectInit<zLightInit>, nullptr},
    {"CutSceneMgr", 40, xFourCC('C', 'S', 'N', 'M'), sizeof(zCutsceneMgr), zSceneInitFunc_Default,
     objectInit<zCutsceneMgrInit>, nullptr},
    {"Script", 42, xFourCC('S', 'C', 'R', 'P'), sizeof(_zScript), zSceneInitFunc_Default,
     objectInit<zScriptInit>, nullptr},
    {"Disco Floor", 56, xFourCC('D', 'S', 'C', 'O'), sizeof(z_disco_floor), zSceneInitFunc_Default,
     [](void* o, void* a, uint32_t size) {
         z_disco_floor::init(static_cast<z_disco_floor*>(o), static_cast<xBaseAsset*>(a), size);
     },
     nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const dynamic_type_data dynamic_types[ZSCENE_DYNAMIC_TYPE_ROWS] = {
    {"hud:model", 58, sizeof(xhud::model_widget), false, xhud::model_widget::load},
    {"hud:meter:font", 59, sizeof(xhud::font_meter_widget), false, xhud::font_meter_widget::load},
    {"hud:meter:unit", 60, sizeof(xhud::unit_meter_widget), false, xhud::unit_meter_widget::load},
    {"hud:text", 71, sizeof(xhud::text_widget), false, xhud::text_widget::load},
    {"hud:image", 28, sizeof(xhud::image_widget), false, xhud::image_widget::load},
    {"game_object:text_box", 51, sizeof(ztextbox), false, ztextbox::load},
    {"game_object:talk_box", 52, sizeof(ztalkbox), false, ztalkbox::load},
    {"game_object:task_box", 53, sizeof(ztaskbox), false, ztaskbox::load},
    {"game_object:BoulderGenerator", 54, sizeof(xBoulderGenerator), false, xBoulderGenerator_Init},
    {"game_object:Flythrough", 62, sizeof(zCameraFly), false, zCameraFly_Init},
    {"game_object:Camera_Tweak", 69, sizeof(zCameraTweak), false, zCameraTweak_Init},
    {"effect:Rumble", 91, sizeof(xRumble::effect), false, xRumble::effect::Init},
    {"effect:Rumble Spherical Emitter", 92, sizeof(xRumble::sphericalEmitter), false,
     xRumble::sphericalEmitter::Init},
    {"effect:Rumble Box Emitter", 93, sizeof(xRumble::boxEmitter), false,
     xRumble::boxEmitter::Init},
    {"ui:text", 80, sizeof(zUIText), false, zUIText_Init},
    {"ui:image", 81, sizeof(zUIImage), false, zUIImage_Init},
    {"ui:model", 82, sizeof(zUIModel), false, zUIModel_Init},
    {"ui:box", 87, sizeof(zUIBox), false, zUIBox_Init},
    {"ui:text:user string", 90, sizeof(zUIUserString), false, zUIUserString_Init},
    {"ui:controller", 123, sizeof(zUIController), false, zUIController_Init},
    {"effect:ScreenFade", 110, sizeof(xScreenFade), false, xScreenFade::load},
    {"game_object:flame_emitter", 78, sizeof(zFlameEmitter), false, zFlameEmitter::load},
    {"effect:smoke_emitter", 105, sizeof(zSmokeEmitter), false, zSmokeEmitter::load},
    {"JSP Extra Data", 125, sizeof(zJSPExtraData), false, zJSPExtraData::Load},
    {"effect:Lightning", 101, sizeof(zLightningWidget), false, zLightningWidget::Init},
    {"effect:spotlight", 120, sizeof(zSpotlight), false, zSpotlight::load},
    {"game_object:Teleport", 49, sizeof(_zEntTeleportBox), true, zEntTeleportBox_Init},
    {"game_object:BusStop", 50, sizeof(zBusStop), false, zBusStop_Init},
    {"game_object:bungee_hook", 61, sizeof(bungee_state::hook_type), false, bungee_state::load},
    {"game_object:VentType", 106, sizeof(zVentType), false, zVentType::load},
    {"game_object:Vent", 107, sizeof(zVent), false, zVent::load},
    {"game_object:RaceTimer", 109, sizeof(zRaceTimer), false, zRaceTimer::Load},
    {"game_object:Ring", 114, sizeof(zRing), false, zRing::Load},
    {"game_object:RingControl", 113, sizeof(zRingControl), false, zRingControl::Load},
    {"logic:Function Generator", 134, sizeof(xFunctionGenerator), false, xFunctionGenerator_Init},
    {"logic:reference", 72, sizeof(zReference), false, zReferenceInit},
};

// ---- Counting, creating and the update list ------------------------------------------------

int32_t zSceneCountObjects(zScene& sc) {
    int64_t total = 0;
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++) {
        const int32_t count = clampCount(xSTAssetCountByType(row->assetType));
        sc.baseCount[row->baseType] = count;
        total += count;
    }

    const int32_t dynamics = clampCount(xSTAssetCountByType(ASSET_DYNA));
    for (const dynamic_type_data& type : dynamic_types) {
        const uint32_t hash = xStrHash(type.name);
        int32_t count = 0;
        for (int32_t i = 0; i < dynamics; i++) {
            uint32_t size = 0;
            if (dynamicAsset(i, hash, &size) != nullptr)
                count++;
        }
        sc.baseCount[type.baseType] = count;
        if (type.size != 0)
            total += count;
    }
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t zSceneCreateObjects(zScene& sc, int32_t index) {
    for (const zSceneObjectInstanceDesc* row = sInitTable; row->name != nullptr; row++) {
        if (row->func != nullptr)
            index = row->func(sc, *row, index);
    }
    for (const dynamic_type_data& type : dynamic_types)
        index = init_dynamic_type(sc, index, type);
    return index;
}

bool BaseTypeNeedsUpdate(uint8_t baseType) {
    switch (baseType) {
    case 0:
    case 3:
    case 4:
    case 5:
    case 7:
    case 11:
    case 13:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 34:
    case 35:
    case 40:
    case 43:
    case 44:
    case 45:
    case 46:
    case 48:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 68:
        return false;
    default:
        return true;
    }
}

void zSceneBuildUpdateList(zScene& sc) {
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
