// The scene load: packs, the scene record, every per-scene subsystem and every object.
#include "game/scene/zScene.h"

#include "core/anim/xAnim.h"
#include "core/collision/xPartition.h"
#include "core/collision/xQuickCull.h"
#include "core/debug/xDrawText.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/entity/xFFX.h"
#include "core/env/xEnv.h"
#include "core/font/xFont.h"
#include "core/fx/xClimate.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/fx/xFog.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xShadowManager.h"
#include "core/fx/xShadowSimple.h"
#include "core/fx/xTransient.h"
#include "core/hud/xHud.h"
#include "core/logic/xCounter.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xLightVolume.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParticleBatch.h"
#include "core/render/xRenderFix.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/text/xTextBox.h"
#include "core/util/xUtil.h"
#include "game/camera/zCamMarker.h"
#include "game/camera/zCameraTweak.h"
#include "game/enemy/zNMEAsset.h"
#include "game/enemy/zNMECentral.h"
#include "game/enemy/zNMECommon.h"
#include "game/enemy/zNMETiki.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zCollGeom.h"
#include "game/entity/zDestructible.h"
#include "game/entity/zDiscoFloor.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zGrid.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zRing.h"
#include "game/entity/zThrown.h"
#include "game/fx/zActionLine.h"
#include "game/fx/zDust.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParCmd.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zParticle.h"
#include "game/fx/zParticleCustom.h"
#include "game/fx/zShrapnel.h"
#include "game/fx/zSmoke.h"
#include "game/fx/zSplash.h"
#include "game/hud/zHud.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zConfig.h"
#include "game/player/zEntPlayerLedge.h"
#include "game/player/zPlayer.h"
#include "game/render/zJSPExtraData.h"
#include "game/render/zRenderState.h"
#include "game/scene/zSceneObjTypes.h"
#include "game/sound/zStreamedSound.h"
#include "game/surface/zSurface.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTaskBox.h"
#include "game/ui/zTextBox.h"
#include "game/zAnimList.h"
#include "game/zDispatcher.h"
#include "game/zGameScreenTransition.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "game/zVolume.h"
#include "platform/snd/iSnd.h"

#include <cstdio>
#include <cstring>
#include <new>

// All three start as not pushed, so an exit or an unload before any scene load pops nothing.
zSceneLevels gSceneLevels = {-1, -1, -1};
uint32_t gTransitionSceneID = 0;
int32_t gOccludeCount = 0;

namespace {

constexpr uint32_t ASSET_DYNA = xFourCC('D', 'Y', 'N', 'A');
constexpr uint32_t ASSET_LKIT = xFourCC('L', 'K', 'I', 'T');

// Localised companions older than this stay open unloaded; the next load steps read them.
constexpr int LOCALISED_LOAD_VERSION = 0xA000F;

// The capacities xSceneInit receives for the scene's triggers, statics, dynamics and NPCs.
constexpr uint16_t SCENE_TRIGGERS = 200;
constexpr uint16_t SCENE_STATICS = 2048;
constexpr uint16_t SCENE_DYNAMICS = 2068;
constexpr uint16_t SCENE_NPCS = 384;
constexpr int32_t OBJECT_HASH_SLOTS = 8192;
// A player kind index from the configuration must be below this (0 to 26) for a player object to
// be made.
constexpr int32_t PLAYER_KIND_COUNT = 27;
constexpr uint32_t PLAYER_PACK_UNLOAD_MASK = 5; // ordinary and localised packs

// Scenes too heavy to draw every retrace.
constexpr uint32_t sHalfRateScenes[] = {
    xFourCC('B', 'B', '0', '1'), xFourCC('G', 'G', '0', '2'), xFourCC('P', 'T', '0', '2'),
    xFourCC('S', 'C', '0', '2'), xFourCC('T', 'T', '0', '1'), xFourCC('T', 'T', '0', '2'),
};

// A size of zero or beyond 32 bits gives null without asking the heap. The 64-bit parameter lets
// callers pass a product such as count times pointer size without it wrapping first. Memory comes
// from the active heap, so it belongs to whatever memory level is on top when it is called.
void* levelAlloc(uint64_t size, int align = 0) {
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    return xMemAlloc(gActiveHeap, static_cast<uint32_t>(size), align);
}

void traceLoad(const char* what, uint32_t id, int mode) {
    // Steps longer than 63 characters are cut short by snprintf rather than overrun the buffer.
    char step[64];
    std::snprintf(step, sizeof(step), "%s %s mode %d", what, xUtil_idtag2string(id, 0), mode);
    xTrace(step);
}

// Queues the open pack's layers, steps the loading to its end and closes the file.
void loadOpened(uint32_t id, int mode) {
    xSTQueueSceneAssets(id, mode);
    // The loop spins until the step reports progress of 1.0 or more, which makes every pack load
    // block its caller.
    while (xSTLoadStep(id) < 1.0f) {
    }
    xSTDisconnect(id, mode);
}

// Opens a pack and loads it; then, for an ordinary pack unless `noLocalised`, its localised
// companion when that is recent enough. False when the pack itself could not be opened.
bool loadPack(uint32_t id, int mode, bool noLocalised, const char* fileName) {
    traceLoad("load pack", id, mode);
    // The path flag is passed only with an explicit file name; otherwise the pack is opened under
    // its own id.
    const int flags = fileName != nullptr ? XST_OPEN_USE_PATH : 0;
    const int version = xSTPreLoadScene(id, nullptr, mode, flags, fileName);
    // A failed open stops here only for modes whose low two bits are set, which covers the three
    // kinds (1, 2 and 3). A mode with both bits clear goes on to the queue and step loop even when
    // nothing opened.
    if (version == 0 && (mode & 3) != 0)
        return false;
    loadOpened(id, mode);

    // Only an ordinary pack has a companion. Its file name is the given file's text up to the
    // first dot, then the localisation code, then ".VJP". For example, "AB01.VJP" gives "AB01"
    // followed by the code and ".VJP". A name without a dot keeps all of its text as the stem.
    if (!noLocalised && (mode & 3) == XST_KIND_VJP) {
        char companion[XST_PATH_SIZE];
        const char* path = nullptr;
        if (fileName != nullptr) {
            const int stem = static_cast<int>(std::strcspn(fileName, "."));
            std::snprintf(companion, sizeof(companion), "%.*s%s.VJP", stem, fileName,
                          xSTGetLocalizationCode());
            path = companion;
        }
        const int localVersion = xSTPreLoadScene(id, nullptr, XST_KIND_LOC, flags, path);
        if (localVersion >= LOCALISED_LOAD_VERSION) {
            traceLoad("load pack", id, XST_KIND_LOC);
            loadOpened(id, XST_KIND_LOC);
        }
    }
    // The result speaks only for the pack itself: a companion that is missing or too old still
    // returns true.
    return true;
}

} // namespace

void zSceneUnloadPlayerPacks() {
    // Slots holding 0 are empty and are skipped. The sound system's scene exit runs once after
    // each unloaded pack.
    for (int i = 7; i >= 0; i--) {
        const uint32_t id = globals.playerPacks[i];
        if (id == 0)
            continue;
        traceLoad("unload player pack", id, PLAYER_PACK_UNLOAD_MASK);
        xSTUnLoadSceneMany(id, PLAYER_PACK_UNLOAD_MASK);
        iSndSceneExit();
    }
    // Every slot is cleared, including the skipped ones, so the next load starts from an empty
    // list.
    for (uint32_t& id : globals.playerPacks)
        id = 0;
    // This pops back to the level recorded just before the packs were loaded. After the reset to
    // -1, a second call pops nothing.
    if (gSceneLevels.playerPacks != -1)
        xMemPopBase(gSceneLevels.playerPacks);
    gSceneLevels.playerPacks = -1;
    globals.playerPacksLoaded = 0;
    // The grab animations go with the packs: loaded again, often where they lay, they have
    // their root motion again.
    PlayerLedgeForgetRootMotion();
}

namespace {

// The player object and the packs of the scene's player characters; both stay while the
// next scene plays the same first character. The scene exit unloads the packs, so they are
// loaded again for nearly every scene; the player object is made again only when the
// configuration changes, or every scene would leave one behind in the level below it.
void playerConfiguration(uint32_t sceneID) {
    // The tag is the configuration's entry 0 for the scene, its first character. When it matches
    // and the packs are still loaded, the player object and the packs stay and no level is pushed.
    const uint32_t tag = zConfig_getPlayerTag(sceneID, 0);
    if (tag == globals.playerTag && globals.playerPacksLoaded)
        return;

    // The packs are loaded but the tag has changed: the old player leaves before its packs are
    // unloaded.
    if (globals.playerPacksLoaded) {
        if (globals.player.ent != nullptr) {
            xTrace("player exit");
            if (zPlayerVQ* player = zPlayerGet())
                player->Exit();
        }
        zSceneUnloadPlayerPacks();
    }

    const int kind = zConfig_getPlayerEnumIdx(tag);
    // The entity can outlive its packs: after the scene exit unloaded them, a scene with the same
    // tag keeps the object and reloads only the packs.
    const bool samePlayer = globals.player.ent != nullptr && tag == globals.playerTag;
    // A tag whose kind falls outside 0 to 26 makes no new object, but its packs are still loaded
    // below.
    if (!samePlayer && kind >= 0 && kind < PLAYER_KIND_COUNT) {
        // Made in the level the load began in, below the scene's levels, so the player
        // outlives the scene.
        void* mem = levelAlloc(sizeof(zPlayerVQ), 16);
        if (mem != nullptr) {
            xTrace("new player");
            zPlayerVQ* player = new (mem) zPlayerVQ();
            // The new object is marked as not yet initialised.
            player->entityInitialised = 0;
            globals.player.ent = &player->ent;
        }
    }

    globals.playerTag = tag;
    // The packs' level is pushed after the player object is made, so popping it frees the packs
    // but leaves the player in the level below.
    gSceneLevels.playerPacks = xMemPushBase();
    xTrace("player packs");
    zPlayerLoadMultipleVJPs(sceneID);
}

// One list of animation ids in the settings record: the files of the ids that name loaded
// assets, in list order. A list whose offset and count do not fit in the asset is empty.
void resolveAnimList(const zSceneSettingsAsset* asset, uint32_t assetSize, uint32_t count,
                     uint32_t offset, xAnimFile*** files, uint32_t* found) {
    *files = nullptr;
    *found = 0;
    // The caller only passes records of at least 68 bytes, so this never wraps. Dividing instead
    // of multiplying keeps count * 4 from overflowing. For example, size 68 gives 52 data bytes:
    // offset 40 with count 3 fits, since (52 - 40) / 4 = 3, but count 4 is refused.
    const uint32_t dataSize = assetSize - sizeof(xDynAsset);
    if (count == 0 || offset > dataSize || count > (dataSize - offset) / 4)
        return;
    *files =
        static_cast<xAnimFile**>(levelAlloc(static_cast<uint64_t>(count) * sizeof(xAnimFile*)));
    if (*files == nullptr)
        return;
    const uint8_t* ids = reinterpret_cast<const uint8_t*>(asset) + sizeof(xDynAsset) + offset;
    for (uint32_t i = 0; i < count; i++) {
        // The ids are stored big-endian; the be<> read converts each one.
        const uint32_t id = *reinterpret_cast<const be<uint32_t>*>(ids + 4 * i);
        // Only an animation asset went through the animation check.
        void* anim = xSTFindAssetOfType(id, xFourCC('A', 'N', 'I', 'M'), nullptr);
        if (anim == nullptr)
            continue;
        (*files)[(*found)++] = xAnimFileNew(anim, "", 0, nullptr);
    }
}

// The first "DYNA" asset of the settings type, or a default record when there is none (or
// the first one is too short to be a settings record).
zSceneSettings* loadSettings() {
    // The settings and their file arrays are placed in the current level, which for the scene load
    // is the scene-pack level.
    zSceneSettings* settings = static_cast<zSceneSettings*>(levelAlloc(sizeof(zSceneSettings)));
    if (settings == nullptr)
        return nullptr;

    const zSceneSettingsAsset* asset = nullptr;
    uint32_t assetSize = 0;
    const int dynamics = xSTAssetCountByType(ASSET_DYNA);
    // Only the first asset of the settings type counts. The break also ends the search when that
    // asset is too short, so a later valid one is never used.
    for (int i = 0; i < dynamics; i++) {
        uint32_t size = 0;
        const xDynAsset* dyn =
            static_cast<const xDynAsset*>(xSTFindAssetByType(ASSET_DYNA, i, &size));
        if (dyn == nullptr || size < sizeof(xDynAsset) || dyn->type != ZSCENE_SETTINGS_TYPE)
            continue;
        if (size >= sizeof(zSceneSettingsAsset)) {
            asset = static_cast<const zSceneSettingsAsset*>(dyn);
            assetSize = size;
        }
        break;
    }
    // The default record supplies the same HDR glow and darken values (10 and 80) that the load
    // falls back to when no settings exist at all.
    if (asset == nullptr) {
        zSceneSettingsAsset* def =
            static_cast<zSceneSettingsAsset*>(levelAlloc(sizeof(zSceneSettingsAsset)));
        if (def == nullptr)
            return nullptr;
        def->unread16 = 20;
        def->unread17 = 5;
        def->hdrGlow = 10;
        def->hdrDarken = 80;
        def->unread32 = 4.0f;
        asset = def;
        assetSize = sizeof(zSceneSettingsAsset);
    }
    // The pointer refers to the asset in place in the pack's data, or to the default record.
    settings->asset = asset;
    resolveAnimList(asset, assetSize, asset->listACount, asset->listAOffset, &settings->listA,
                    &settings->listACount);
    resolveAnimList(asset, assetSize, asset->listBCount, asset->listBOffset, &settings->listB,
                    &settings->listBCount);
    return settings;
}

// The scene objects named "PARTICLE_CLIP_1", "PARTICLE_CLIP_2" ... up to the first number
// without one. Only volumes can clip particles: any other object ends the list too.
void collectClipVolumes() {
    // The list is emptied first so that a scene without clip volumes keeps none from the scene
    // before.
    sClipVolumeTotal = 0;
    for (xVolume*& v : sClipVolume)
        v = nullptr;
    // The numbering must run without gaps. With PARTICLE_CLIP_1, _2 and _4, only the first two are
    // collected. The cap also ends the list, even when more numbered volumes exist.
    for (int n = 1; sClipVolumeTotal < ZPARCMD_CLIP_VOLUME_MAX; n++) {
        char name[32];
        std::snprintf(name, sizeof(name), "PARTICLE_CLIP_%d", n);
        xBase* b = zSceneFindObject(xStrHash(name));
        if (b == nullptr || b->kind != &zVolumeKind)
            break;
        sClipVolume[sClipVolumeTotal++] = reinterpret_cast<xVolume*>(b);
    }
}

// The box that transient effects live in: every entity and every flame emitter.
xBox transientBox(zScene* sc) {
    // The box begins as the box of all entities and grows to hold each flame emitter's box,
    // component by component.
    xBox box = *xEntGetAllEntsBox();
    const int32_t flames = sc->baseCount[BT_FLAME_EMITTER];
    zFlameEmitter* emitters = reinterpret_cast<zFlameEmitter*>(sc->baseList[BT_FLAME_EMITTER]);
    // With a null list (the emitters are not stored together) no emitter is added.
    for (int32_t i = 0; emitters != nullptr && i < flames; i++) {
        xBox b = box;
        emitters[i].get_bounding_box(b);
        box.upper = {std::max(box.upper.x, b.upper.x), std::max(box.upper.y, b.upper.y),
                     std::max(box.upper.z, b.upper.z)};
        box.lower = {std::min(box.lower.x, b.lower.x), std::min(box.lower.y, b.lower.y),
                     std::min(box.lower.z, b.lower.z)};
    }
    return box;
}

void prepareLightKits() {
    xTrace("light kits");
    const int kits = xSTAssetCountByType(ASSET_LKIT);
    for (int i = 0; i < kits; i++) {
        uint32_t size = 0;
        void* kit = xSTFindAssetByType(ASSET_LKIT, i, &size);
        if (kit != nullptr)
            xLightKit_Prepare(kit, size);
    }
}

// Only platform entities carrying destructible data are re-reset. This runs at the end of the
// load, once every object exists.
void reResetDestructibles(zScene* sc) {
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || b->baseType != BT_PLATFORM || !xBaseIsEntity(b))
            continue;
        xEnt* ent = xEntFromBase(b);
        zDestructible* d = zDestructibleGetFromEntity(ent);
        if (d != nullptr)
            zDestructibleAsset_ReReset(d, ent);
    }
}

// 2 means the scene is drawn every second retrace; every other scene gets 1.
uint32_t renderPacing(uint32_t sceneID) {
    for (uint32_t id : sHalfRateScenes)
        if (id == sceneID)
            return 2;
    return 1;
}

} // namespace

// Each byte is handled on its own, from the top byte down; only a-z change. For example, 'bb01'
// becomes 'BB01' and the digits stay as they are.
uint32_t zSceneUpperCaseID(uint32_t id) {
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t c = (id >> shift) & 0xFF;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        out |= c << shift;
    }
    return out;
}

uint32_t zSceneLoadPackFile(const char* name, int mode, bool noLocalised, const char* fileName) {
    if (name == nullptr)
        return 0;
    // A null name loads nothing and reports 0.
    return loadPack(xFourCCFromText(name), mode, noLocalised, fileName) ? 1 : 0;
}

bool zSceneInit(uint32_t sceneID, int reload) {
    xTrace("font model cache");
    xFontInitModelCache();
    xTrace("player configuration");
    // The player configuration comes first, so the player packs' level lies below the scene-start
    // and scene-pack levels and survives their pops.
    playerConfiguration(sceneID);
    // The check point's node buffer lives in the previous scene's memory, popped by now,
    // also when the player packs stay: the first check point of this scene makes a new one.
    globals.player.checkpointNodes = nullptr;
    // The in-game menu pack is loaded for every scene except the start menu, and its result is not
    // checked.
    if (sceneID != SCENE_ID_MNU_START)
        loadPack(SCENE_ID_MNU_INGAME, XST_KIND_VJP, false, nullptr);

    gOccludeCount = 0;
    // The transition keeps the id as given; from here on the load uses the upper-cased id.
    gTransitionSceneID = sceneID;
    sceneID = zSceneUpperCaseID(sceneID);

    xTrace("fog");
    xFogClearFog();
    // A reload keeps the previous scene-start level rather than pushing another.
    if (reload == 0) {
        xTrace("scene-start level");
        gSceneLevels.sceneStart = xMemPushBase();
    }
    xTrace("scene enter");
    zGameScreenTransitionBegin();
    zParPTankInit();
    zRingControl::ringControlForScene = nullptr;
    zNPCMgr_sceneInit();
    xModelBlur::scene_enter();

    if (reload == 0) {
        xTrace("scene preload");
        zGameScreenTransitionUpdate(2.0f, "... scene preload ...\n");
        traceLoad("load pack", sceneID, XST_KIND_HOP);
        // A preload that cannot be opened is skipped and the load goes on.
        if (xSTPreLoadScene(sceneID, nullptr, XST_KIND_HOP, 0, nullptr) != 0)
            loadOpened(sceneID, XST_KIND_HOP);
    }

    xTrace("scene-pack level");
    // Everything allocated from here on, starting with the scene record, belongs to the scene-pack
    // level that the exit pops.
    gSceneLevels.scenePacks = xMemPushBase();
    zScene* sc = static_cast<zScene*>(levelAlloc(sizeof(zScene), 16));
    // When the record cannot be allocated the load stops before any scene becomes current.
    if (sc == nullptr)
        return false;
    globals.sceneCur = sc;
    xTrace("scene record");
    xSceneInit(sc, SCENE_TRIGGERS, SCENE_STATICS, SCENE_DYNAMICS, SCENE_NPCS);
    sc->env = static_cast<xEnv*>(levelAlloc(sizeof(xEnv), 16));
    sc->sceneID = sceneID;

    // The result is false when the pack could not be opened or the pack system reports it as not
    // loaded. The rest of the scene is built in either case.
    const bool loaded =
        loadPack(sceneID, XST_KIND_VJP, false, nullptr) && xSTPackLoaded(sceneID, XST_KIND_VJP);
    xTrace("settings");
    zGameScreenTransitionUpdate(4.0f, "...initializing scene - sound\n");

    sc->settings = loadSettings();
    // Without settings (only when their allocation failed) the flags are 0, so the sound effects
    // stay off.
    const uint32_t settingsFlags =
        sc->settings != nullptr ? uint32_t(sc->settings->asset->flags) : 0;
    xTrace("sound");
    iSndEnableEffects((settingsFlags & 1) != 0);
    iSndInitSceneLoaded();
    xSndMgrSceneInit();
    xTrace("rumble");
    xPadRumbleEnable(globals.currentActivePad, globals.option_vibration);
    xTrace("HUD and text");
    zHud::hud_system::instance().init();
    xtextbox::clear_layout_cache();
    xTrace("switch scene");
    xSTSwitchScene(sceneID, nullptr, nullptr);

    // The engine scene resolves ids and names through this file's object table and the asset-name
    // lookups.
    sc->resolvID = zSceneFindObject;
    sc->base2Name = static_cast<const char* (*)(xBase*)>(zSceneGetName);
    sc->id2Name = static_cast<const char* (*)(uint32_t)>(zSceneGetName);
    g_xSceneCur = sc;

    xTrace("model pipes");
    zSceneInitModelPipes();
    xTrace("render and effects enter");
    xRenderSceneEnter();
    xScrFX_PulseGlaresReset();
    xFXHighDynamicRangeSceneEnter();
    xPTankPoolSceneEnter();
    xParticleBatchSceneEnter();
    zParticleCustomSceneEnter();
    xTrace("snow particle tank");
    zParPTankRegisterSnow();
    xTrace("widgets, decals and goo");
    xhud::widget::scene_enter();
    xDecal::scene_enter();
    xDecalInit();
    xScreenWarp::scene_enter();
    xShadowSimple_Reset();
    zDispatcher_scenePrepare();
    zAnimListInit();
    zGooInit(24);
    xTrace("base types");
    zGameScreenTransitionUpdate(100.0f, "...initializing scene - base types\n");

    // The per-type counts and lists are cleared before counting and creation fill them.
    for (int32_t t = 0; t < ZSCENE_BASE_TYPE_COUNT; t++) {
        sc->baseCount[t] = 0;
        sc->baseList[t] = nullptr;
    }

    xTrace("collision, text and counters");
    zCollGeom_Init();
    ztextbox::init();
    ztalkbox::init();
    ztaskbox::init();
    zDustSceneEnter();
    xCounterInit();
    zSurfaceInit();
    xtextbox::register_tags(RaceTimerTag, 1);
    xCounterStartup();
    z_disco_floor::init();
    zJSPExtraData::ClearGroupAssociations();
    zEntPickupSceneInit(sceneID);
    zStreamedSound::sDelayedSound = nullptr;
    zStreamedSound::sLastPlayedSoundHdl = -1;
    xDrawTextInit(0, 0);
    xModelInstStaticAlloc = 1;

    xTrace("count objects");
    // The enemy count is added after the object count, and the object array is sized for both.
    sc->numObjects = zSceneCountObjects(*sc);
    z::lightweight_manager::setup();

    int32_t enemies = 0;
    xTrace("prepare enemies");
    enemies = zNMEAsset_CountEnemies(nullptr, nullptr);
    sc->baseCount[BT_ENEMY] = enemies;
    sc->numObjects += enemies;
    zNPCMgr_scenePrepare(enemies);
    zNMECentral_ScenePrepare();
    // Two temporary animation transitions and states are allowed per enemy, plus 16. For example,
    // 10 enemies give 36.
    xAnimTempTransitionInit(static_cast<uint32_t>(2 * enemies + 16));
    xAnimTempStateInit(static_cast<uint32_t>(2 * enemies + 16));

    sc->objects =
        static_cast<xBase**>(levelAlloc(static_cast<uint64_t>(sc->numObjects) * sizeof(xBase*)));
    // If the array cannot be allocated, the count becomes 0, so loops over the objects do nothing
    // and zSceneSet ignores every index.
    if (sc->objects == nullptr)
        sc->numObjects = 0;

    zSceneObjSlot* slots = static_cast<zSceneObjSlot*>(
        levelAlloc(sizeof(zSceneObjSlot) * static_cast<uint64_t>(OBJECT_HASH_SLOTS)));
    xTrace("object table");
    // When the slot allocation fails, Init gets null and leaves the table closed, so every lookup
    // in this scene finds nothing.
    zSceneObjHashtableInit(slots, OBJECT_HASH_SLOTS);

    xTrace("entities enter");
    xFFXPoolInit(12);
    xFFXShakePoolInit(3);
    xFFXRotMatchPoolInit(1);
    xEntSceneInit();
    zLightForgetAll();
    zLightSetVolume(nullptr);
    xPartitionReset();
    xFXRibbon::scene_enter();
    zCamMarkerSceneEnter();

    int32_t index = 0;
    xTrace("create objects");
    index = zSceneCreateObjects(*sc, index);
    // Enemies are not stored as one array, so their list start is kept null while their count
    // stays set.
    sc->baseList[BT_ENEMY] = nullptr;
    xTrace("create enemies");
    zNMEAsset_CreateEnemies();
    // The index continues from where the object creation stopped, so the enemies take the tail of
    // the object list.
    zNMEAsset_RegisterEnemies(sc, &index);

    xTrace("update list");
    zSceneBuildUpdateList(*sc);

    xTrace("lights and effects");
    // Static model-instance allocation stays on only while objects and enemies are created.
    xModelInstStaticAlloc = 0;
    zGameScreenTransitionEnd();
    zLightResolveLinks();
    zRenderStateClear();
    xFXStreakInit();
    xFXShineInit();
    xFXFireworksInit("ZQ_STARS_EMIT", "ZQ_STARS_EMIT", "ZQ_STARS_EMIT", "sound_firework_explode",
                     "sound_firework_trail");
    zLightningInit();
    xTrace("particle clip volumes");
    // This must follow the object creation, because the volumes are found by name in the object
    // table.
    collectClipVolumes();

    // After the objects exist: a generator follows an entity it finds among them.
    xTrace("particle generators");
    zParticleSceneEnter();
    xTrace("shrapnel, shadows and camera");
    zShrapnel_SceneInit(sc);
    zFXRibbonPoolInit(64);
    xScrFxLensFlare_SceneEnter();
    zNMECentral_SceneInit();
    zThrownCount = 0;
    zCameraTweakGlobal_Reset();
    zActionLineInit();
    xScrFxLetterboxReset();
    // The shadow count is what the enemies will need later, plus two, with 256 as the second
    // limit.
    xShadowManager_Init(zNMECommon_MaxShadowNeededLater() + 2, 256);

    xTrace("quick culling and grid");
    // Quick culling uses the all-entities box, so it can only be set up once every entity exists.
    xQuickCullInit(&xqc_def_ctrl, xEntGetAllEntsBox());
    zGridInit(sc);
    ZNME_Tiki_Startup();
    xTrace("transient box");
    // The box includes the flame emitters, so it is computed only after they were created.
    xTransient::scene_enter(transientBox(sc));

    xTrace("fire and smoke");
    zFire::scene_enter();
    zExplosion::scene_enter();
    xLightVolume::scene_enter();
    zSmokeSceneEnter();
    zSplashSceneEnter();
    zFlameEmitter::scene_enter();

    prepareLightKits();
    const zSceneSettingsAsset* settings = sc->settings != nullptr ? sc->settings->asset : nullptr;
    xTrace("glow background");
    // Both fallbacks cover the case where the settings allocation failed.
    xFXHighDynamicRangeSetBackgroundDefault(settings ? settings->hdrGlow : 10,
                                            settings ? settings->hdrDarken : 80, true);
    xTrace("climate");
    xClimateInit(&gClimate);
    xTrace("destructibles");
    reResetDestructibles(sc);

    xTrace("render pacing");
    // The upper-cased id is compared, so a lower-case request still matches the half-rate list.
    globals.minRetraceCount = renderPacing(sceneID);
    // Drawing and the ready flag are set last; until here the render passes skip the scene.
    sc->enableDraw = 1;
    sc->ready = 1;
    xTrace("ready");
    iSndSuspendCD(0);
    // Even when this is false, the scene is complete and current, so zSceneExit can leave it.
    return loaded;
}
