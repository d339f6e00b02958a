// The scene switch (portals into another scene or another place of this one), the scene exit,
// and the small services for the world index and name.
#include "game/scene/zScene.h"
#include "game/env/zEnv.h"

#include "core/base/xBaseKind.h"
#include "core/collision/xQuickCull.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/event/xEvent.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xTransient.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xLightKit.h"
#include "core/model/xLightVolume.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xST.h"
#include "core/pad/xRumble.h"
#include "core/particle/xPTankPool.h"
#include "core/fx/xShadowManager.h"
#include "core/fx/xShadowSimple.h"
#include "core/particle/xParEmitter.h"
#include "core/model/xAntenna.h"
#include "core/particle/xParSys.h"
#include "core/particle/xParticleBatch.h"
#include "core/render/xRenderFix.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "game/entity/zEntPickup.h"
#include "game/surface/zSurface.h"
#include "core/text/xText.h"
#include "game/camera/zCamera.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/fx/zReactive.h"
#include "game/entity/zGrid.h"
#include "game/lod/zLOD.h"
#include "game/entity/zLight.h"
#include "game/entity/zRing.h"
#include "game/entity/zLightning.h"
#include "game/entity/zMovePoint.h"
#include "game/entity/zPlatform.h"
#include "game/entity/zSpotlight.h"
#include "game/entity/zThrown.h"
#include "game/event/zEvent.h"
#include "game/fx/zShrapnel.h"
#include "game/fx/zActionLine.h"
#include "game/fx/zDust.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zParticle.h"
#include "game/fx/zSmoke.h"
#include "game/fx/zSplash.h"
#include "game/hud/zHud.h"
#include "game/menu/zMenu.h"
#include "game/npc/zNPCMgr.h"
#include "game/player/zBungeeState.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zPlayer.h"
#include "game/ui/zUIMgr.h"
#include "game/zAnimList.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/zGlobals.h"
#include "game/zGoo.h"
#include "game/zPortal.h"
#include "platform/env/iEnv.h"
#include "platform/snd/iSnd.h"

#include <cstdio>

namespace {

constexpr float DEG_TO_RAD = 0.01745329f;
// A destination facing at least this large keeps the player's facing.
constexpr float KEEP_FACING = 1000.0f;
// Particle systems with this base flag hold something to release at exit.
constexpr uint16_t PARSYS_LIVE = 0x04;

RpWorld* sceneWorld(const zScene* sc) {
    if (sc == nullptr || sc->env == nullptr || sc->env->geom == nullptr)
        return nullptr;
    return sc->env->geom->world;
}

uint8_t upperFirst(uint32_t id) {
    uint8_t c = static_cast<uint8_t>(id >> 24);
    if (c >= 'a' && c <= 'z')
        c = static_cast<uint8_t>(c - ('a' - 'A'));
    return c;
}

// The world group of a scene's first letter, upper-cased; -1 for a letter of none.
int worldGroup(uint8_t letter) {
    static const char* const groups[] = {"BPS", "CEG", "FLW", "IRO"};
    for (int g = 0; g < 4; g++)
        for (const char* c = groups[g]; *c != '\0'; c++)
            if (static_cast<uint8_t>(*c) == letter)
                return g;
    return -1;
}

void setYaw(xEntFrame* frame, float yaw) {
    xMat3x3Euler(&frame->transform, yaw, 0.0f, 0.0f);
    frame->rotation.axis = {0.0f, 1.0f, 0.0f};
    frame->rotation.angle = yaw;
}

// Moves the player to the portal's marker within the current scene.
void teleportWithinScene(const xPortalAsset& portal) {
    globals.player.checkpointId = portal.assetCameraID;

    xEnt* player = globals.player.ent;
    xEntFrame* frame = player != nullptr ? player->frame : nullptr;
    if (frame == nullptr)
        return;
    xMat4x3* model = player->model != nullptr ? player->model->Mat : nullptr;

    uint32_t size = 0;
    const void* data = xSTFindAsset(portal.assetMarkerID, &size);
    const zSceneMarker marker = zSceneFindMarker(data, size);
    const float facing = portal.ang;

    if (facing >= KEEP_FACING) {
        if (marker.pointer != nullptr) {
            frame->transform.pos = {marker.pointer->pos[0], marker.pointer->pos[1],
                                    marker.pointer->pos[2]};
        } else if (marker.position != nullptr) {
            const xVec3 pos = {marker.position->pos[0], marker.position->pos[1],
                               marker.position->pos[2]};
            frame->transform.pos = pos;
            if (model != nullptr)
                model->pos = pos;
        }
        return;
    }

    if (marker.pointer != nullptr) {
        frame->transform.pos = {marker.pointer->pos[0], marker.pointer->pos[1],
                                marker.pointer->pos[2]};
        setYaw(frame, marker.pointer->yaw * DEG_TO_RAD);
        if (model != nullptr)
            *model = frame->transform;
        zCamReset(model != nullptr ? *model : frame->transform);
        if (zPlayerVQ* player = zPlayerGet())
            player->SetCamera();
        return;
    }

    if (marker.position != nullptr) {
        const xVec3 pos = {marker.position->pos[0], marker.position->pos[1],
                           marker.position->pos[2]};
        frame->transform.pos = pos;
        if (model != nullptr) {
            model->pos = pos;
            zCamReset(*model);
        }
    }
    setYaw(frame, facing * DEG_TO_RAD);
    if (model != nullptr) {
        model->right = frame->transform.right;
        model->up = frame->transform.up;
        model->at = frame->transform.at;
    }
    zCamReset(frame->transform);
    if (zPlayerVQ* player = zPlayerGet())
        player->SetCamera();
}

} // namespace

// ---- Markers ----

bool zSceneIsPointer(const void* data, uint32_t size) {
    if (data == nullptr || size < sizeof(xDynAsset))
        return false;
    const xDynAsset* d = static_cast<const xDynAsset*>(data);
    return d->baseType == 0 && d->version == 1 && d->type == xStrHash("pointer");
}

zSceneMarker zSceneFindMarker(const void* data, uint32_t size) {
    zSceneMarker m = {nullptr, nullptr};
    if (data == nullptr)
        return m;
    if (zSceneIsPointer(data, size)) {
        // A pointer too short for its place and facing is no marker at all.
        if (size >= sizeof(zPointerAsset))
            m.pointer = static_cast<const zPointerAsset*>(data);
        return m;
    }
    if (size >= sizeof(zPositionAsset))
        m.position = static_cast<const zPositionAsset*>(data);
    return m;
}

// ---- Switch ----

void zSceneSwitch(_zPortal* portal, int force) {
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || portal == nullptr || portal->passet == nullptr)
        return;
    xPortalAsset& asset = *portal->passet;
    sc->pendingPortal = portal;

    const uint32_t next = zDispatcher_FindNextValidWorld(asset.sceneID);
    if (next != asset.sceneID) {
        asset.assetMarkerID = zDispatcher_FindTaskPointer(next, 1);
        asset.sceneID = next;
    }

    gLevelChanged = upperFirst(sc->sceneID) != upperFirst(asset.sceneID);

    if (force == 0 && asset.sceneID == sc->sceneID) {
        teleportWithinScene(asset);
        sc->pendingPortal = nullptr;
    }
}

bool zSceneLeavingWorld() {
    const zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->pendingPortal == nullptr || sc->pendingPortal->passet == nullptr)
        return false;
    const uint8_t to = upperFirst(sc->pendingPortal->passet->sceneID);
    const int toGroup = worldGroup(to);
    if (to == 'H' || toGroup < 0)
        return true;
    return worldGroup(upperFirst(sc->sceneID)) != toGroup;
}

uint32_t zSceneGetLevelIndex() {
    const zScene* sc = globals.sceneCur;
    int32_t world = 0;
    int32_t task = 0;
    zDispatcher_FindWorldTask(sc != nullptr ? sc->sceneID : 0, &world, &task);
    return world >= 1 ? static_cast<uint32_t>(world - 1) : 0;
}

const char* zSceneGetLevelName(uint32_t sceneID) {
    int32_t world = 0;
    int32_t task = 0;
    zDispatcher_FindWorldTask(sceneID, &world, &task);
    if (world < 1)
        return "????";
    char name[32];
    std::snprintf(name, sizeof(name), "LEVEL TXT %d", world);
    const char* text = xTextFindString(name, nullptr);
    return text != nullptr ? text : "????";
}

// ---- Exit ----

namespace {

// The environment's world (and its load camera) goes with the level geometry's asset when the
// scene has one; a scene without one frees them here, before the record's memory is popped.
void freeEnvironment() {
    xEnvFree(gCurXEnv);
}

} // namespace

void zSceneExit(int reload) {
    zScene* sc = globals.sceneCur;
    // The replay hasher and the render read the scene's objects while it is ready: it stops
    // being ready before anything is torn down.
    xTrace("exit not ready");
    if (sc != nullptr)
        sc->ready = 0;
    RpWorld* world = sceneWorld(sc);

    xTrace("exit cutscene");
    if (globals.cmgr != nullptr)
        zCutsceneMgrFinishExit(&globals.cmgr->base);
    // A cutscene skipped in the scene's last frame waits for the next update to hear it is
    // done; its manager goes with the scene.
    globals.skipCutsceneMgr = nullptr;

    xTrace("exit light kits and grids");
    xLightKit_Enable(nullptr, world);
    zGridExit(sc);
    globals.updateMgr = nullptr; // it lives in the scene's level heap
    zLOD_Exit();

    xTrace("exit object sounds");
    for (int32_t i = 0; sc != nullptr && sc->objects != nullptr && i < sc->numObjects; i++) {
        if (sc->objects[i] == nullptr)
            break;
        // Only compared with the entities sounds were started on.
        xSndMgrStopChildren(reinterpret_cast<const xEnt*>(sc->objects[i]));
    }

    xTrace("exit rumble, lightweight systems and sound");
    xRumble::Manager::Get().Reset();
    z::lightweight_manager::exit();
    xSndMgrSceneExit();
    iSndSuspendCD(1);

    xTrace("exit world models and effects");
    xModel_SceneExit(world);
    zFX_SceneExit(world);
    zFXRibbonPool_SceneReset();
    xFX_SceneShutdown();
    xFXHighDynamicRangeSceneExit();
    zLightningSceneExit();

    xTrace("exit leave events");
    zEntEventAll(nullptr, 0, XEVENT_ROOM_FINISH, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_FINISH, nullptr);

    xTrace("exit save");
    gOccludeCount = 0;
    if (sc != nullptr && sc->sceneID != SCENE_ID_MNU_START)
        zSceneSave(sc);

    xTrace("exit surfaces, lights, entities and interface");
    zSurfaceExit();
    zLightDestroyAll();
    xEntSceneExit();
    zUIMgrExit(sc);

    xTrace("exit object table");
    zSceneObjHashtableExit();

    xTrace("exit particle systems");
    for (int32_t i = 0; sc != nullptr && sc->objects != nullptr && i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &xParSysKind && (b->baseFlags & PARSYS_LIVE) != 0)
            xParSysExit(xKindRecord<xParSys>(b));
    }
    xParEmitterDestroy();

    xTrace("exit model buckets and HUD");
    xModelBucket_Deinit();
    zHud::hud_system::instance().destroy();

    xTrace("exit particle tanks");
    zParPTankExit();

    xTrace("exit scene managers");
    zAnimListExit();
    zGooExit();
    xAntennaRemoveAll();
    zThrownCount = 0;
    zNMECentral_SceneFinish();
    cruise_bubble::CruiseBubble::kill(true, false);
    cruise_bubble::deinit();
    bungee_state::deinit();
    oob_state::reset();
    zCameraSceneExit();
    zEntPlayer_SceneExit();
    if (zPlayerVQ* player = zPlayerGet())
        player->SceneExit();
    zNPCMgr_sceneFinish();
    zDispatcher_sceneFinish();
    zFlameEmitter::scene_exit();

    xTrace("exit spotlight cones");
    zSpotlight::destroy_cones();

    xTrace("exit effects");
    xModelBlur::scene_exit();
    zDustSceneExit();
    zActionLineSceneExit();
    zSplashSceneExit();
    zSmokeSceneExit();
    xLightVolume::scene_exit();
    zShrapnel_SceneExit();
    zFire::scene_exit();
    zExplosion::scene_exit();
    xTransient::scene_exit();
    xDecal::scene_exit();
    // The scene's decal emitters lie in its memory: none is updated once it is gone.
    xDecalInit();
    xScreenWarp::scene_exit();
    // Queued shadow casts name the scene's entities: none is cast once they are gone.
    xShadowSimple_Reset();
    xScrFxLensFlare_SceneExit();
    zParticleSceneExit();
    xParticleBatchSceneExit();
    xPTankPoolSceneExit();
    xRenderSceneExit();

    const uint32_t sceneID = sc != nullptr ? sc->sceneID : 0;
    xTrace("exit scene packs");
    if (reload != 0) {
        xSTUnLoadSceneMany(sceneID, 5);
        freeEnvironment();
        if (gSceneLevels.scenePacks != -1)
            xMemPopBase(gSceneLevels.scenePacks);
        xSTUnLoadSceneMany(SCENE_ID_MNU_INGAME, 5);
        gSceneLevels.scenePacks = -1;
    } else {
        xSTUnLoadSceneMany(sceneID, 7);
        freeEnvironment();
        globals.camera.render_camera = nullptr;
        if (gSceneLevels.sceneStart != -1)
            xMemPopBase(gSceneLevels.sceneStart);
        xSTUnLoadSceneMany(SCENE_ID_MNU_INGAME, 5);
        gSceneLevels.sceneStart = -1;
        gSceneLevels.scenePacks = -1;
    }
    // The pipe lookup list, the move points, the environment record and the ring challenge's
    // control, the platforms' breakaway dust and rumble and the shadow manager's list lay in
    // the scene's memory, popped here: the manager stays empty until the next scene's.
    gCurXEnv = nullptr;
    gCurEnv = nullptr;
    // The quick-cull lattice was laid over this scene's entities: codes made against it after
    // the exit (a test's or the next set-up's bounds) start from the power-on lattice again.
    xqc_def_ctrl = xQCControl{};
    zRingControl::ringControlForScene = nullptr;
    zPlatform_SceneExit();
    xShadowManager_Init(0, 0);
    zSceneClearPipeTables();
    zMovePoint_GetMemPool(0);
    zEntSimpleObj_MgrInit(nullptr, 0);
    // So did the reactive objects' genres and reactions.
    zReactiveSceneExit();
    // So did the pickups' update list and the player's list of slide tracks.
    zEntPickup_UpdateInit(nullptr, 0);
    globals.player.slideTrackCount = 0;

    // With reload the scene-start level and the preload pack in it stay, above the player
    // packs' level: popping that level would free the preload pack's memory under it. The
    // player packs (and the player's hold on them) stay with it.
    if (reload == 0) {
        xTrace("exit player packs");
        if (zPlayerVQ* player = zPlayerGet())
            player->Exit();
        zSceneUnloadPlayerPacks();
    } else {
        xTrace("exit player packs kept");
    }

    xTrace("exit sound");
    xSndMgrSceneExit();

    xTrace("exit scene record");
    globals.sceneCur = nullptr;
    g_xSceneCur = nullptr;
    if (sc != nullptr)
        xSceneExit(sc);

    xTrace("exit player effects");
    zEntPlayerFX::CartShieldReset();
    zEntPlayerFX::HammerThrowReset();
    zEntPlayerFX::SuperMachoBowlLightningRemoveAll();
}
