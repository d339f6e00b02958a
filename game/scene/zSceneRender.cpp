// The scene's frame: the pre-effect pass (world, models, effects, particles), the screen
// glares, the post-effect pass (screen effects, text, UI, HUD, system messages), and the
// model pipe tables that choose each model's bucket.
#include "game/scene/zScene.h"

#include "core/base/xBaseKind.h"

#include "core/base/xBase.h"
#include "core/camera/xCamera.h"
#include "core/credits/xCM.h"
#include "core/cutscene/xCutscene.h"
#include "core/debug/xDrawText.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFXRibbon.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/fx/xShadowManager.h"
#include "core/fx/xShadowSimple.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xAntenna.h"
#include "core/model/xLightKit.h"
#include "core/model/xLightVolume.h"
#include "core/model/xModel.h"
#include "core/model/xModelBucket.h"
#include "core/pack/xPkrSvc.h"
#include "core/pack/xST.h"
#include "core/particle/xPTankPool.h"
#include "core/particle/xParMgr.h"
#include "core/particle/xParSys.h"
#include "core/render/xSkyDome.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zRing.h"
#include "game/entity/zSpotlight.h"
#include "game/env/zEnv.h"
#include "game/fx/zActionLine.h"
#include "game/fx/zDust.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zParticle.h"
#include "game/fx/zReactive.h"
#include "game/fx/zShrapnel.h"
#include "game/fx/zSplash.h"
#include "game/hud/zHud.h"
#include "game/hud/zUpgradeSparkle.h"
#include "game/menu/zMenu.h"
#include "game/player/zEntCruiseBubble.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zEntPlayerOOBState.h"
#include "game/player/zPlayer.h"
#include "game/render/zRenderState.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTextBox.h"
#include "game/ui/zUIMgr.h"
#include "game/zCutsceneMgr.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/gfx/hostRwCamera.h"
#include "host/gfx/hostRwFrame.h"
#include "host/gfx/hostRwRenderState.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iEnv.h"
#include "platform/model/iModel.h"
#include "platform/render/iDraw.h"
#include "platform/render/iScrFX.h"

#include <cmath>
#include <cstdio>

int32_t xModelPipeNumTables = 0;
int32_t xModelPipeCount[ZSCENE_PIPE_TABLES_MAX] = {};
xModelPipeInfo* xModelPipeData[ZSCENE_PIPE_TABLES_MAX] = {};

namespace {

// Fragment drawing flags of the fragment's info record.
constexpr uint32_t kFragNotDrawn = 0x800;
constexpr uint32_t kFragOwnScale = 0x1000;
constexpr uint32_t kFragShrink = 0x2000;

// The player kind that is the drivable car.
constexpr int32_t kPlayerCar = 2;

// A pipe table's entry of the model (and every sub-object when there is no entry): the
// bucket layer that needs the skinned pipe.
constexpr uint32_t kLayerMask = 0x7;
constexpr uint32_t kLayerSkinnedUnsupported = 4;
constexpr uint32_t kLayerSkinned = 2;

const uint32_t kTypeMODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t kTypePIPT = xFourCC('P', 'I', 'P', 'T');

// The world of the scene's environment; null when it has none.
RpWorld* sceneWorld(const zScene* sc) {
    if (sc == nullptr || sc->env == nullptr || sc->env->geom == nullptr)
        return nullptr;
    return sc->env->geom->world;
}

void lightKitsOff() {
    ZSCENE_STEP(xLightKit_Enable(nullptr, gLightWorld));
}

// An alpha layer of the model buckets, drawn when it holds models.
void alphaLayer(int layer) {
    char step[32];
    std::snprintf(step, sizeof(step), "alpha layer %d", layer);
    zSceneTrace(step);
    int any = 0;
    ZSCENE_STEP(any = xModelBucket_RenderAny(layer));
    if (any) {
        ZSCENE_STEP(zRenderState(SDRS_AlphaModels));
        ZSCENE_STEP(xModelBucket_RenderAlphaLayer(layer));
    }
}

// Objects created as one kind, in the scene's object order.
template <typename F> void forEachOfKind(zScene* sc, const xBaseKind& kind, F f) {
    if (sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &kind)
            f(b);
    }
}

int32_t countOf(const zScene* sc, uint8_t type) {
    return sc->baseCount[type] > 0 ? sc->baseCount[type] : 0;
}

// Every entity after the triggers, pickups and simple objects (which lead the list and have
// their own passes), from the last one down. The player is drawn later; enemies are drawn by
// their manager. Returns the player when it was seen.
xEnt* renderEntities(zScene* sc) {
    xEnt* player = nullptr;
    if (sc->ents == nullptr)
        return nullptr;
    const int32_t first =
        countOf(sc, BT_TRIGGER) + countOf(sc, BT_PICKUP) + countOf(sc, BT_SIMPLE_OBJECT);
    for (int32_t i = static_cast<int32_t>(sc->numEnts) - 1; i >= first; i--) {
        xEnt* ent = sc->ents[i];
        if (ent == nullptr || ent->collisionType == XENT_COLLTYPE_TRIGGER)
            continue;
        if (ent->collisionType == XENT_COLLTYPE_PLAYER) {
            player = ent;
            continue;
        }
        if (ent->base.baseType == BT_ENEMY)
            continue;
        if (ent->render != nullptr)
            ZSCENE_STEP(ent->render(ent));
    }
    return player;
}

// Scales a matrix row to the given length; a row too short to have a direction stays.
void scaleRow(xVec3& row, float length) {
    const float len2 = row.x * row.x + row.y * row.y + row.z * row.z;
    if (len2 <= 1e-8f)
        return;
    const float f = length / std::sqrt(len2);
    row.x *= f;
    row.y *= f;
    row.z *= f;
}

void renderFragments() {
    static const zFragInfo kNoInfo = {0, 0};
    for (zFrag* f = zFragActiveList; f != nullptr; f = f->next) {
        xModelInstance* model = f->model;
        const zFragInfo& info = f->info != nullptr ? *f->info : kNoInfo;
        if (model == nullptr || (info.flags & kFragNotDrawn))
            continue;
        if ((info.flags & kFragOwnScale) == 0)
            model->Scale = {f->scale, f->scale, f->scale};
        model->Alpha = f->alpha;
        if (f->fade < 1.0f && info.fadeOff == 0) {
            if (info.flags & kFragShrink) {
                xMat4x3* m = model->Mat;
                if (m != nullptr && xVec3Length2(&m->right) > 1e-8f) {
                    const float length = f->scale * f->fade;
                    scaleRow(m->right, length);
                    scaleRow(m->up, length);
                    scaleRow(m->at, length);
                }
                ZSCENE_STEP(xModelBucket_Add(model));
            } else {
                ZSCENE_STEP(xModelBucket_AddAlphaFade(model, f->fade));
            }
        } else {
            ZSCENE_STEP(xModelBucket_Add(model));
        }
    }
}

void renderRings(zScene* sc) {
    forEachOfKind(sc, zRingControlKind, [](xBase* b) {
        zRingControl* rc = reinterpret_cast<zRingControl*>(b);
        if (rc->ringIndex < 0 || rc->models == nullptr)
            return;
        for (uint32_t k = 0; k < rc->modelCount; k++) {
            const int64_t ring = static_cast<int64_t>(rc->ringIndex) + k;
            if (ring >= static_cast<int64_t>(rc->ringCount))
                break;
            ZSCENE_STEP(zRing::Render(static_cast<int32_t>(ring), rc->models[k]));
        }
    });
}

void renderCutscene(zScene* sc) {
    zCutsceneMgr* mgr = globals.cmgr;
    if (mgr == nullptr || mgr->csn == nullptr || mgr->csn->Ready == 0)
        return;
    xLightKit* kit = sc->env != nullptr ? sc->env->lightKit : nullptr;
    if (kit == nullptr && sc->envObject != nullptr && sc->envObject->easset != nullptr)
        kit =
            static_cast<xLightKit*>(xSTFindAsset(sc->envObject->easset->objectLightKitID, nullptr));
    if (kit != nullptr)
        ZSCENE_STEP(xLightKit_Enable(kit, gLightWorld));
    ZSCENE_STEP(xCutscene_Render(mgr->csn, nullptr, nullptr, nullptr));
    lightKitsOff();
}

// The tanks with particles to draw that may draw now; the first one switches the states.
void renderParticleTanks() {
    if (gParPTank == nullptr)
        return;
    const bool paused = zGameIsPaused();
    bool first = true;
    for (uint32_t i = 0; i < gNumParPTank; i++) {
        zParPTank& tank = gParPTank[i];
        if (tank.ptank == nullptr || tank.num_particles == 0)
            continue;
        if (paused && (tank.flags & ZPARPTANK_RENDER_PAUSED) == 0)
            continue;
        if (first) {
            ZSCENE_STEP(zRenderState(SDRS_PTank));
            first = false;
        }
        if (tank.render != nullptr)
            ZSCENE_STEP(tank.render(tank.ptank));
    }
}

// The fraction of a 32-bit random number, in [0, 1).
float randomFraction() {
    return static_cast<float>(static_cast<double>(xrand_GenRandInt32()) * (1.0 / 4294967296.0));
}

// Now and then a bubble rises past the camera in the menus.
void menuBubbleTrail() {
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (camera == nullptr || zMenuIsFirstBoot())
        return;
    const float r = randomFraction();
    if (!(r > 0.985f))
        return;
    const float r2 = randomFraction();
    const float sign = (static_cast<uint32_t>(10000.0f * r) & 1) ? 1.0f : -1.0f;
    RwFrame* frame = RwCameraGetFrame(camera);
    if (frame == nullptr)
        return;
    const RwMatrix* m = RwFrameGetLTM(frame);
    xVec3 pos;
    pos.x = m->pos.x + m->right.x * (r2 * sign) + m->up.x * -0.7f + m->at.x * 1.5f;
    pos.y = m->pos.y + m->right.y * (r2 * sign) + m->up.y * -0.7f + m->at.y * 1.5f;
    pos.z = m->pos.z + m->right.z * (r2 * sign) + m->up.z * -0.7f + m->at.z * 1.5f;
    ZSCENE_STEP(zFX_SpawnBubbleMenuTrail(&pos, 1, nullptr, nullptr));
}

bool memCardMessageShown() {
    return gGameMode == eGameMode_Intro && (gGameState == 0 || gGameState == 1);
}

void renderMemCardNoSpace() {
    int32_t needed = 0, available = 0, files = 0;
    zSceneCardCheckStartup_get(&needed, &available, &files);
    ZSCENE_STEP(render_mem_card_no_space(needed, available, files, gGameState == 0));
}

} // namespace

// ---- The passes ----

void zSceneRenderPreFX() {
    zScene* sc = globals.sceneCur;
    gLightWorld = sceneWorld(sc);
    ZSCENE_STEP(iDrawSetDisplayOffset(offsetx, offsety));
    if (sc == nullptr || !sc->ready)
        return;

    lightKitsOff();
    ZSCENE_STEP(zRenderState(SDRS_SkyBack));
    ZSCENE_STEP(xSkyDome_Render());
    ZSCENE_STEP(zRenderState(SDRS_Environment));
    ZSCENE_STEP(zLightAddLocalEnv());
    ZSCENE_STEP(zEnvRender(sc->env));
    ZSCENE_STEP(zLightRemoveLocalEnv());
    ZSCENE_STEP(zRenderState(SDRS_OpaqueModels));

    ZSCENE_STEP(xModelBucket_Begin());
    ZSCENE_STEP(zEntSimpleObj_MgrUpdateRender(gLightWorld, gRealTimeElapsed));
    ZSCENE_STEP(zEntSimpleObj_MgrCustomRender());
    ZSCENE_STEP(zReactiveRender());

    xEnt* player = renderEntities(sc);

    ZSCENE_STEP(z::lightweight_manager::render());
    ZSCENE_STEP(zNMECentral_RenderToBuckets());
    renderFragments();

    if (player != nullptr) {
        bool drawnByRescue = false;
        ZSCENE_STEP(drawnByRescue = oob_state::render());
        if (!drawnByRescue && player->render != nullptr)
            ZSCENE_STEP(player->render(player));
    }

    lightKitsOff();
    ZSCENE_STEP(xModelBucket_RenderOpaqueBegin());
    ZSCENE_STEP(xModelBucket_RenderOpaque(-1));

    renderRings(sc);

    ZSCENE_STEP(zDustRender());
    ZSCENE_STEP(zNMECentral_Render());
    ZSCENE_STEP(xAntennaRender());

    ZSCENE_STEP(xModelBucket_RenderAlphaBegin());
    alphaLayer(1);

    if (gCurrentPlayer == kPlayerCar)
        ZSCENE_STEP(zEntPlayerCarRenderFX(globals.player.ent));

    lightKitsOff();
    ZSCENE_STEP(zEntPickup_RenderList(reinterpret_cast<zEntPickup*>(sc->baseList[BT_PICKUP]),
                                      static_cast<uint32_t>(countOf(sc, BT_PICKUP))));
    ZSCENE_STEP(zEntCruiseBubbleRenderFX());
    alphaLayer(5);

    renderCutscene(sc);

    alphaLayer(9);
    forEachOfKind(sc, zSpotlightKind, [](xBase* b) {
        ZSCENE_STEP(reinterpret_cast<zSpotlight*>(b)->refresh_light_volume());
    });

    ZSCENE_STEP(zEntPlayer_ShadowModelEnable());
    ZSCENE_STEP(xShadowManager_Render());
    ZSCENE_STEP(zEntPlayer_ShadowModelDisable());
    ZSCENE_STEP(xShadowSimple_Render());
    ZSCENE_STEP(xFXHighDynamicRangeStartRender());

    alphaLayer(15);
    ZSCENE_STEP(xLightVolume::render_all());
    ZSCENE_STEP(xDecal::render_all());
    ZSCENE_STEP(zRenderState(SDRS_AlphaModels));
    ZSCENE_STEP(xFXAuraRender());

    alphaLayer(16);
    ZSCENE_STEP(zRenderState(SDRS_Lightning));
    ZSCENE_STEP(zLightningRender());
    ZSCENE_STEP(zActionLineRender());
    ZSCENE_STEP(zRenderState(SDRS_Streak));
    ZSCENE_STEP(xFXStreakRender());
    ZSCENE_STEP(xFXShineRender());
    ZSCENE_STEP(xFXRibbon::render_all());
    ZSCENE_STEP(zSpotlight::render_all());
    ZSCENE_STEP(zSplashRender());

    alphaLayer(18);
    ZSCENE_STEP(zRenderState(SDRS_Particles));
    forEachOfKind(sc, xParSysKind, [](xBase* b) { ZSCENE_STEP(xParSysRender(b)); });

    ZSCENE_STEP(zRenderState(SDRS_AlphaModels));
    ZSCENE_STEP(xEnvRender(sc->env, true));
    ZSCENE_STEP(zRenderState(SDRS_AlphaModels));
    ZSCENE_STEP(xModelBucket_RenderAlphaLayer(29));
    lightKitsOff();

    alphaLayer(7);
    ZSCENE_STEP(zNMECentral_PostRender());
    ZSCENE_STEP(zFlameEmitter::render_all());
    ZSCENE_STEP(zFire::render());
    ZSCENE_STEP(zExplosion::render());
    alphaLayer(29);
    ZSCENE_STEP(zParticleRender());
    ZSCENE_STEP(xParMgrRender());

    renderParticleTanks();

    ZSCENE_STEP(xPTankPoolRender());
    alphaLayer(31);
    alphaLayer(33);
    ZSCENE_STEP(xModelBlur::render_all());
    ZSCENE_STEP(z::lightweight_manager::post_render_3d());
    ZSCENE_STEP(z::lightweight_manager::post_render_2d());
    if (globals.player.ent != nullptr)
        ZSCENE_STEP(reinterpret_cast<zPlayerVQ*>(globals.player.ent)->RenderEffects());
    alphaLayer(36);
    ZSCENE_STEP(xModelBucket_RenderAlphaEnd());
}

void zSceneRenderPostFX() {
    zScene* sc = globals.sceneCur;
    const bool ready = sc != nullptr && sc->ready;
    RwCamera* camera = globals.camera.rwCamera;

    if (memCardMessageShown())
        renderMemCardNoSpace();

    if (ready) {
        ZSCENE_STEP(cruise_bubble::render_screen());
        ZSCENE_STEP(RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0)));
        ZSCENE_STEP(xScreenWarp::render(camera));
        ZSCENE_STEP(xFXHighDynamicRangeRender(camera));
        ZSCENE_STEP(xScrFxLensFlare_Render(camera));
    } else {
        ZSCENE_STEP(iDrawSetDisplayOffset(offsetx, offsety));
    }

    ZSCENE_STEP(iScrFxBegin());
    ZSCENE_STEP(xScrFxRenderLetterBox(camera));
    ZSCENE_STEP(iScrFxEnd());
    // The kit's camera calls need a camera; the game's camera exists once a scene is entered.
    if (camera != nullptr)
        ZSCENE_STEP(RwCameraEndUpdate(camera));

    if (gGameMode != eGameMode_Game && camera != nullptr)
        ZSCENE_STEP(RwCameraClear(camera, nullptr, rwCAMERACLEARZ));

    ZSCENE_STEP(zNMECentral_HudRender());
    if (camera != nullptr)
        ZSCENE_STEP(RwCameraBeginUpdateWrapper(camera));
    ZSCENE_STEP(zRenderState(SDRS_Font));
    ZSCENE_STEP(xDrawTextRender());

    if (ready) {
        ZSCENE_STEP(ztextbox::render_all());
        ZSCENE_STEP(ztalkbox::render_all());
    }

    ZSCENE_STEP(zPlayer::RenderCustomUI());
    ZSCENE_STEP(zUIMgrRender());

    if (gGameMode != eGameMode_Game && gGameMode != eGameMode_Stall) {
        ZSCENE_STEP(RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr));
        menuBubbleTrail();
        ZSCENE_STEP(UpgradeSparkleEffect::Update(gRealTimeElapsed));
        if (gGameMode == eGameMode_Pause || gGameMode == eGameMode_Save)
            zSceneUpdateParticleTanks(gRealTimeElapsed);
        renderParticleTanks();
    }

    const int32_t mode = gGameMode;
    if (mode == eGameMode_Options || mode == eGameMode_Save || mode == eGameMode_Pause ||
        mode == 10 || mode == eGameMode_Game) {
        ZSCENE_STEP(zRenderState(SDRS_HUD));
        ZSCENE_STEP(zHud::hud_system::instance().render());
    }

    if (memCardMessageShown())
        renderMemCardNoSpace();

    ZSCENE_STEP(xCMrender());
    ZSCENE_STEP(xTRCRender());

    if (gGameMode == eGameMode_Intro && gGameState == 3)
        ZSCENE_STEP(xScrFxDrawScreenSizeRectangle());
}

void zSceneRender() {
    zScene* sc = globals.sceneCur;
    ZSCENE_STEP(zRenderStateBegin());
    if (sc != nullptr && sc->ready) {
        zSceneRenderPreFX();
        ZSCENE_STEP(zRenderState(SDRS_Glare));
        ZSCENE_STEP(xScrFXGlareRender(globals.camera.mat));
        ZSCENE_STEP(xScrFX_PulseGlaresRender(globals.camera.mat));
        ZSCENE_STEP(xScrFXFullScreenGlareRender());
        ZSCENE_STEP(xScrFxRender(globals.camera.rwCamera));
    }
    zSceneRenderPostFX();
    ZSCENE_STEP(zPlayer::PostRenderCleanup());
}

// ---- Model pipe tables ----

bool zSceneRegisterPipeTable(void* data, uint32_t size) {
    if (xModelPipeNumTables >= ZSCENE_PIPE_TABLES_MAX || data == nullptr ||
        size < sizeof(be<uint32_t>))
        return false;
    const uint32_t count = *static_cast<const be<uint32_t>*>(data);
    // The entry count comes from the file: only entries that are really there are used.
    const uint64_t room = (size - sizeof(be<uint32_t>)) / sizeof(xModelPipeInfo);
    if (count > room)
        return false;
    xModelPipeData[xModelPipeNumTables] =
        reinterpret_cast<xModelPipeInfo*>(static_cast<uint8_t*>(data) + sizeof(be<uint32_t>));
    xModelPipeCount[xModelPipeNumTables] = static_cast<int32_t>(count);
    xModelPipeNumTables++;
    return true;
}

void zSceneInitModelPipes() {
    zSceneClearPipeTables();
    const int32_t tables = xSTAssetCountByType(kTypePIPT);
    for (int32_t i = 0; i < tables && xModelPipeNumTables < ZSCENE_PIPE_TABLES_MAX; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(kTypePIPT, i, &size);
        ZSCENE_STEP(zSceneRegisterPipeTable(data, size));
    }

    ZSCENE_STEP(PipeForAllSceneModels(PipeCountStuffCB));
    if (xModelLookupCount != 0) {
        const uint64_t bytes = static_cast<uint64_t>(xModelLookupCount) * sizeof(xModelPipeLookup);
        xModelLookupList =
            static_cast<xModelPipeLookup*>(xMemAlloc(gActiveHeap, static_cast<uint32_t>(bytes), 0));
        const int32_t counted = xModelLookupCount;
        xModelLookupCount = 0;
        if (xModelLookupList != nullptr)
            ZSCENE_STEP(PipeForAllSceneModels(PipeAddStuffCB));
        // The second walk meets the same entries as the first; a list that could not be had
        // stays empty.
        xModelLookupCount = xModelLookupList != nullptr ? counted : 0;
    }

    ZSCENE_STEP(xModelBucket_PreCountReset());
    ZSCENE_STEP(PipeForAllSceneModels(xModelBucket_PreCountBucket));
    ZSCENE_STEP(xModelBucket_PreCountAlloc(512));
    ZSCENE_STEP(PipeForAllSceneModels(xModelBucket_InsertBucket));
    ZSCENE_STEP(xModelBucket_Init());
}

void zSceneClearPipeTables() {
    xModelPipeNumTables = 0;
    for (int32_t i = 0; i < ZSCENE_PIPE_TABLES_MAX; i++) {
        xModelPipeCount[i] = 0;
        xModelPipeData[i] = nullptr;
    }
    xModelLookupList = nullptr;
    xModelLookupCount = 0;
}

void PipeForAllSceneModels(xModelPipeCallback cb) {
    static const xModelPipe kNoPipe = {};
    const int32_t models = xSTAssetCountByType(kTypeMODL);
    for (int32_t i = 0; i < models; i++) {
        PKRAssetTOCInfo info{};
        if (!xSTGetAssetInfoByType(kTypeMODL, i, &info) || info.mempos == nullptr)
            continue;
        RpAtomic* atomic = static_cast<RpAtomic*>(info.mempos);
        const uint32_t id = info.aid;

        // A mask selects at most 32 sub-objects; 32 or more select them all.
        uint32_t n = 0;
        for (RpAtomic* a = atomic; a != nullptr && n < 32; a = iModelFile_RWMultiAtomic(a))
            n++;
        uint32_t remaining = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;

        for (int32_t t = 0; t < xModelPipeNumTables && remaining != 0; t++) {
            xModelPipeInfo* entries = xModelPipeData[t];
            for (int32_t e = 0; e < xModelPipeCount[t] && remaining != 0; e++) {
                xModelPipeInfo& entry = entries[e];
                const uint32_t modelID = entry.ModelHashID;
                if (modelID != id && xStrHashCat(modelID, ".dff") != id)
                    continue;
                const uint32_t bits = remaining & entry.SubObjectBits;
                if (bits != 0) {
                    cb(atomic, entry.Pipe, bits);
                    const uint32_t flags = entry.Pipe.Flags;
                    if ((flags & kLayerMask) == kLayerSkinnedUnsupported && iModelNumBones(atomic))
                        entry.Pipe.Flags = (flags & ~kLayerMask) | kLayerSkinned;
                }
                remaining &= ~bits;
            }
        }
        if (remaining != 0)
            cb(atomic, kNoPipe, remaining);
    }
}

uint32_t PipeCountStuffCB(RpAtomic*, const xModelPipe&, uint32_t) {
    return static_cast<uint32_t>(xModelLookupCount++);
}

uint32_t PipeAddStuffCB(RpAtomic* atomic, const xModelPipe& pipe, uint32_t) {
    const int32_t index = xModelLookupCount++;
    if (xModelLookupList != nullptr) {
        xModelPipeLookup& l = xModelLookupList[index];
        l.model = atomic;
        l.PipeFlags = pipe.Flags;
        l.Value0 = pipe.Value0;
        l.Value1 = pipe.Value1;
        l.Extra = pipe.Extra;
    }
    return static_cast<uint32_t>(index);
}
