// The scene's frame: the pre-effect pass (world, models, effects, particles), the screen
// glares, the post-effect pass (screen effects, text, UI, HUD, system messages), and the
// model pipe tables that choose each model's bucket.
#include "game/scene/zScene.h"

#include "core/base/xBaseKind.h"
#include "core/debug/xTrace.h"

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

// The registered pipe tables: how many there are, each table's entry count, and a pointer to its
// first entry inside the asset data. zSceneClearPipeTables resets all three together.
int32_t xModelPipeNumTables = 0;
int32_t xModelPipeCount[ZSCENE_PIPE_TABLES_MAX] = {};
xModelPipeInfo* xModelPipeData[ZSCENE_PIPE_TABLES_MAX] = {};

namespace {

// Fragment drawing flags of the fragment's info record.
constexpr uint32_t kFragNotDrawn = 0x800;
// When this flag is set, the model's scale is left as the model holds it. Otherwise the
// projectile's scale is written to all three axes each frame.
constexpr uint32_t kFragOwnScale = 0x1000;
// When this flag is set, a projectile in its last second shrinks instead of fading through the
// alpha bucket.
constexpr uint32_t kFragShrink = 0x2000;

// The player kind that is the drivable car.
constexpr int32_t kPlayerCar = 2;

// A pipe table's entry of the model (and every sub-object when there is no entry): the
// bucket layer that needs the skinned pipe.
constexpr uint32_t kLayerMask = 0x7;
constexpr uint32_t kLayerSkinnedUnsupported = 4;
constexpr uint32_t kLayerSkinned = 2;

// The asset-table type codes of model and pipe-table assets, which are counted and found by type
// below.
const uint32_t kTypeMODL = xFourCC('M', 'O', 'D', 'L');
const uint32_t kTypePIPT = xFourCC('P', 'I', 'P', 'T');

// The world of the scene's environment; null when it has none.
RpWorld* sceneWorld(const zScene* sc) {
    // A missing link anywhere in scene, environment, geometry gives null. Light kits are then
    // enabled against no world.
    if (sc == nullptr || sc->env == nullptr || sc->env->geom == nullptr)
        return nullptr;
    return sc->env->geom->world;
}

void lightKitsOff() {
    // A null kit turns the kits off for the light world. Each pass that enables a kit calls this
    // afterwards, so later draws run without that kit.
    xLightKit_Enable(nullptr, gLightWorld);
}

// An alpha layer of the model buckets, drawn when it holds models.
void alphaLayer(int layer) {
    char step[32];
    // The trace label, e.g. layer 16 gives "alpha layer 16"; 32 bytes hold any int value.
    std::snprintf(step, sizeof(step), "alpha layer %d", layer);
    xTrace(step);
    int any = 0;
    any = xModelBucket_RenderAny(layer);
    // The alpha render state is set only when the layer holds models, so an empty layer changes no
    // state.
    if (any) {
        zRenderState(SDRS_AlphaModels);
        xModelBucket_RenderAlphaLayer(layer);
    }
}

// Objects created as one kind, in the scene's object order.
template <typename F> void forEachOfKind(zScene* sc, const xBaseKind& kind, F f) {
    // A scene without an object list yields no calls. Kinds are compared by address, so only
    // objects created with this very kind record match.
    if (sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &kind)
            f(b);
    }
}

int32_t countOf(const zScene* sc, uint8_t type) {
    // A negative count is taken as zero, so the sum of the leading counts never drops below zero.
    return sc->baseCount[type] > 0 ? sc->baseCount[type] : 0;
}

// Every entity after the triggers, pickups and simple objects (which lead the list and have
// their own passes), from the last one down. The player is drawn later; enemies are drawn by
// their manager. Returns the player when it was seen.
xEnt* renderEntities(zScene* sc) {
    xEnt* player = nullptr;
    if (sc->ents == nullptr)
        return nullptr;
    // Example: 3 triggers, 10 pickups and 5 simple objects give first = 18, so ents[18] up to
    // ents[numEnts-1] are walked, last first.
    const int32_t first =
        countOf(sc, BT_TRIGGER) + countOf(sc, BT_PICKUP) + countOf(sc, BT_SIMPLE_OBJECT);
    // The signed cast makes an empty list start at -1, so the loop does not run.
    for (int32_t i = static_cast<int32_t>(sc->numEnts) - 1; i >= first; i--) {
        xEnt* ent = sc->ents[i];
        if (ent == nullptr || ent->collisionType == XENT_COLLTYPE_TRIGGER)
            continue;
        // The player is returned, not drawn, so that zSceneRenderPreFX can draw it after the
        // fragments. If several entities have player collision, the walk downward leaves the one
        // with the lowest index.
        if (ent->collisionType == XENT_COLLTYPE_PLAYER) {
            player = ent;
            continue;
        }
        if (ent->base.baseType == BT_ENEMY)
            continue;
        if (ent->render != nullptr)
            ent->render(ent);
    }
    return player;
}

// The running projectiles of the shrapnel pool; hidden ones and those waiting out their delay
// are not drawn. In their last second a projectile without an end burst fades out, or shrinks
// to nothing.
void renderFragments() {
    // The pool is a singly linked list walked from its head; each drawn projectile is added to the
    // model buckets, not drawn directly.
    for (zFrag* f = zShrapnel_Projectiles(); f != nullptr; f = f->next) {
        const zFragProjectile& p = f->proj;
        xModelInstance* model = p.model;
        if (model == nullptr || (p.flags & kFragNotDrawn))
            continue;
        if ((p.flags & kFragOwnScale) == 0)
            model->Scale = {p.scale, p.scale, p.scale};
        model->Alpha = p.fade;
        if (f->life < 1.0f && p.childID == 0) {
            if (p.flags & kFragShrink) {
                xMat4x3* m = model->Mat;
                const float len2 = m != nullptr ? xVec3Length2(&m->right) : 0.0f;
                if (len2 > 1e-8f) {
                    // Example: scale 2, life 0.5 and a right axis of length 4 give k = 0.25, so
                    // the right axis ends at length 1, which is scale times life. Up and at get
                    // the same factor. A near-zero axis skips the rescale, and the model is still
                    // added.
                    const float k = p.scale * f->life / std::sqrt(len2);
                    m->right = m->right * k;
                    m->up = m->up * k;
                    m->at = m->at * k;
                }
                xModelBucket_Add(model);
            } else {
                // The remaining life, below 1 here, goes to the alpha-fade bucket.
                xModelBucket_AddAlphaFade(model, f->life);
            }
        } else {
            xModelBucket_Add(model);
        }
    }
}

void renderRings(zScene* sc) {
    forEachOfKind(sc, zRingControlKind, [](xBase* b) {
        zRingControl* rc = reinterpret_cast<zRingControl*>(b);
        // A negative ring index means no ring is active, so this control draws nothing.
        if (rc->ringIndex < 0)
            return;
        // Slot k shows ring ringIndex + k, summed in 64 bits. Example: index 8, shownAhead 3 and
        // ringCount 10 draw rings 8 and 9 in slots 0 and 1, then stop.
        for (uint32_t k = 0; k < rc->shownAhead; k++) {
            const int64_t ring = static_cast<int64_t>(rc->ringIndex) + k;
            if (ring >= static_cast<int64_t>(rc->ringCount))
                break;
            if (rc->rings[ring] != nullptr && rc->slots[k] != nullptr)
                rc->rings[ring]->Render(rc->slots[k]);
        }
    });
}

void renderCutscene(zScene* sc) {
    zCutsceneMgr* mgr = globals.cmgr;
    // Only a loaded cutscene that reports ready is drawn.
    if (mgr == nullptr || mgr->csn == nullptr || mgr->csn->ready == 0)
        return;
    // The environment's light kit is used first. Otherwise the environment object's asset names a
    // kit, looked up by ID. With neither, the cutscene draws without a kit.
    xLightKit* kit = sc->env != nullptr ? sc->env->lightKit : nullptr;
    if (kit == nullptr && sc->envObject != nullptr && sc->envObject->easset != nullptr)
        kit = static_cast<xLightKit*>(xSTFindAssetOfType(sc->envObject->easset->objectLightKitID,
                                                         xFourCC('L', 'K', 'I', 'T'), nullptr));
    xTrace("cutscene");
    if (kit != nullptr)
        xLightKit_Enable(kit, gLightWorld);
    xCutscene_Render(mgr->csn, nullptr, nullptr, nullptr);
    lightKitsOff();
}

// The tanks with particles to draw that may draw now; the first one switches the states.
void renderParticleTanks() {
    if (gParPTank == nullptr)
        return;
    // While the game is paused, only tanks flagged to render when paused are drawn.
    const bool paused = zGameIsPaused();
    bool first = true;
    for (uint32_t i = 0; i < gNumParPTank; i++) {
        zParPTank& tank = gParPTank[i];
        if (tank.ptank == nullptr || tank.num_particles == 0)
            continue;
        if (paused && (tank.flags & ZPARPTANK_RENDER_PAUSED) == 0)
            continue;
        // The particle-tank render state is set once, before the first tank drawn, and never when
        // no tank draws.
        if (first) {
            xTrace("particle tanks");
            zRenderState(SDRS_PTank);
            first = false;
        }
        RpAtomicRender(tank.ptank);
    }
}

// The fraction of a 32-bit random number, in [0, 1).
float randomFraction() {
    // Multiplying by 1/2^32 maps the largest 32-bit value to just under 1.
    return static_cast<float>(static_cast<double>(xrand_GenRandInt32()) * (1.0 / 4294967296.0));
}

// Now and then a bubble rises past the camera in the menus.
void menuBubbleTrail() {
    RwCamera* camera = RwCameraGetCurrentCamera();
    if (camera == nullptr || zMenuIsFirstBoot())
        return;
    const float r = randomFraction();
    // A bubble spawns only when r is above 0.985, roughly one frame in 67. The first-boot menu
    // never gets one.
    if (!(r > 0.985f))
        return;
    const float r2 = randomFraction();
    // The parity of the integer part of 10000 × r picks the side: odd goes toward the camera's
    // right, even toward its left.
    const float sign = (static_cast<uint32_t>(10000.0f * r) & 1) ? 1.0f : -1.0f;
    RwFrame* frame = RwCameraGetFrame(camera);
    if (frame == nullptr)
        return;
    const RwMatrix* m = RwFrameGetLTM(frame);
    xVec3 pos;
    // The bubble starts r2 (0 to 1) along the camera's right axis on the chosen side, 0.7 down its
    // up axis and 1.5 along its at axis.
    pos.x = m->pos.x + m->right.x * (r2 * sign) + m->up.x * -0.7f + m->at.x * 1.5f;
    pos.y = m->pos.y + m->right.y * (r2 * sign) + m->up.y * -0.7f + m->at.y * 1.5f;
    pos.z = m->pos.z + m->right.z * (r2 * sign) + m->up.z * -0.7f + m->at.z * 1.5f;
    zFX_SpawnBubbleMenuTrail(&pos, 1, nullptr, nullptr);
}

bool memCardMessageShown() {
    // The message shows only in intro mode at game states 0 and 1. Whether the state is 0 is
    // passed on to the renderer.
    return gGameMode == eGameMode_Intro && (gGameState == 0 || gGameState == 1);
}

void renderMemCardNoSpace() {
    xTrace("memory card message");
    int32_t needed = 0, available = 0, files = 0;
    // The three values stay 0 if the startup check writes nothing.
    zSceneCardCheckStartup_get(&needed, &available, &files);
    render_mem_card_no_space(needed, available, files, gGameState == 0);
}

} // namespace

// ---- The passes ----

void zSceneRenderPreFX() {
    zScene* sc = globals.sceneCur;
    // The light world is set before the ready check, so it is null for this frame when there is no
    // scene or environment.
    gLightWorld = sceneWorld(sc);
    xTrace("display offset");
    // The offset is applied even when the pass returns next. zSceneRenderPostFX sets it itself
    // when the scene is not ready, because this pass is then not called.
    iDrawSetDisplayOffset(offsetx, offsety);
    if (sc == nullptr || !sc->ready)
        return;

    lightKitsOff();
    xTrace("sky");
    zRenderState(SDRS_SkyBack);
    xSkyDome_Render();
    xTrace("world");
    zRenderState(SDRS_Environment);
    zLightAddLocalEnv();
    zEnvRender(sc->env);
    zLightRemoveLocalEnv();
    zRenderState(SDRS_OpaqueModels);

    xTrace("simple objects");
    // The buckets are begun before every draw below that can add models. The opaque pass later
    // draws what was added, and the alpha layers draw the rest.
    xModelBucket_Begin();
    zEntSimpleObj_MgrUpdateRender(gLightWorld, gRealTimeElapsed);
    zEntSimpleObj_MgrCustomRender();
    zReactiveRender();

    xTrace("entities");
    xEnt* player = renderEntities(sc);

    xTrace("lightweights and enemies");
    z::lightweight_manager::render();
    zNMECentral_RenderToBuckets();
    xTrace("fragments");
    renderFragments();

    if (player != nullptr) {
        xTrace("player");
        bool drawnByRescue = false;
        // A true result means the rescue state drew the player, so the player's own render is
        // skipped.
        drawnByRescue = oob_state::render();
        if (!drawnByRescue && player->render != nullptr)
            player->render(player);
    }

    lightKitsOff();
    xTrace("opaque models");
    xModelBucket_RenderOpaqueBegin();
    // Bucketed models are drawn before the rings, dust, enemies and antennas, which are drawn
    // directly.
    xModelBucket_RenderOpaque(-1);

    xTrace("rings");
    renderRings(sc);

    xTrace("dust, enemies and antennas");
    zDustRender();
    zNMECentral_Render();
    xAntennaRender();

    xTrace("alpha models begin");
    xModelBucket_RenderAlphaBegin();
    // Alpha layers are drawn in this fixed order between the other effects: 1, 5, 9, 15, 16, 18,
    // 29 (unconditionally), 7, 29, 31, 33, 36.
    alphaLayer(1);

    // Car effects are drawn only when the current player kind is the car.
    if (gCurrentPlayer == kPlayerCar) {
        xTrace("car effects");
        zEntPlayerCarRenderFX(globals.player.ent);
    }

    lightKitsOff();
    xTrace("pickups");
    // The pickups are read as one contiguous array from the pickup base list, with the count
    // clamped at zero.
    zEntPickup_RenderList(reinterpret_cast<zEntPickup*>(sc->baseList[BT_PICKUP]),
                          static_cast<uint32_t>(countOf(sc, BT_PICKUP)));
    xTrace("cruise bubble");
    zEntCruiseBubbleRenderFX();
    alphaLayer(5);

    renderCutscene(sc);

    alphaLayer(9);
    xTrace("spotlight volumes");
    // Every spotlight's light volume is refreshed here, before the light volumes are drawn.
    forEachOfKind(sc, zSpotlightKind,
                  [](xBase* b) { reinterpret_cast<zSpotlight*>(b)->refresh_light_volume(); });

    xTrace("shadows");
    // The player's shadow model is enabled only for the shadow manager's render.
    zEntPlayer_ShadowModelEnable();
    xShadowManager_Render();
    zEntPlayer_ShadowModelDisable();
    xShadowSimple_Render();
    // High-dynamic-range rendering starts here. zSceneRenderPostFX finishes it with
    // xFXHighDynamicRangeRender.
    xFXHighDynamicRangeStartRender();

    alphaLayer(15);
    xTrace("light volumes and decals");
    xLightVolume::render_all();
    xDecal::render_all();
    xTrace("aura");
    zRenderState(SDRS_AlphaModels);
    xFXAuraRender();

    alphaLayer(16);
    xTrace("lightning");
    zRenderState(SDRS_Lightning);
    zLightningRender();
    zActionLineRender();
    xTrace("streaks");
    zRenderState(SDRS_Streak);
    xFXStreakRender();
    xFXShineRender();
    xFXRibbon::render_all();
    zSpotlight::render_all();
    zSplashRender();

    alphaLayer(18);
    xTrace("particle systems");
    zRenderState(SDRS_Particles);
    forEachOfKind(sc, xParSysKind, [](xBase* b) { xParSysRender(b); });

    xTrace("world second pass");
    zRenderState(SDRS_AlphaModels);
    xEnvRender(sc->env, true);
    zRenderState(SDRS_AlphaModels);
    xTrace("alpha layer 29 always");
    // Unlike alphaLayer, this draws layer 29 without first asking whether it holds models.
    xModelBucket_RenderAlphaLayer(29);
    lightKitsOff();

    alphaLayer(7);
    xTrace("enemy post-render");
    zNMECentral_PostRender();
    xTrace("fire and explosions");
    zFlameEmitter::render_all();
    zFire::render();
    zExplosion::render();
    alphaLayer(29);
    xTrace("particles");
    zParticleRender();
    xParMgrRender();

    renderParticleTanks();

    xTrace("particle tank pool");
    xPTankPoolRender();
    alphaLayer(31);
    alphaLayer(33);
    xTrace("model blur");
    xModelBlur::render_all();
    xTrace("lightweight post-render");
    z::lightweight_manager::post_render_3d();
    z::lightweight_manager::post_render_2d();
    if (globals.player.ent != nullptr) {
        xTrace("player effects");
        if (zPlayerVQ* player = zPlayerGet())
            player->RenderEffects();
    }
    alphaLayer(36);
    xTrace("alpha models end");
    // This closes the alpha bucket pass begun before layer 1.
    xModelBucket_RenderAlphaEnd();
}

void zSceneRenderPostFX() {
    zScene* sc = globals.sceneCur;
    // Readiness is read once; both ready-only blocks below use it.
    const bool ready = sc != nullptr && sc->ready;
    RwCamera* camera = globals.camera.render_camera;

    // When the memory-card message is shown, it is drawn here and again near the end of the pass.
    if (memCardMessageShown())
        renderMemCardNoSpace();

    // Screen effects need a ready scene. Without one, only the display offset is set, because
    // zSceneRender then skips the pre-effect pass.
    if (ready) {
        xTrace("screen effects");
        cruise_bubble::render_screen();
        // Depth writes are turned off before the screen warp, high dynamic range and lens flare
        // draws.
        RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwIntState(0));
        xScreenWarp::render(camera);
        xFXHighDynamicRangeRender(camera);
        xScrFxLensFlare_Render(camera);
    } else {
        xTrace("display offset");
        iDrawSetDisplayOffset(offsetx, offsety);
    }

    xTrace("letter box");
    iScrFxBegin();
    xScrFxRenderLetterBox(camera);
    iScrFxEnd();
    // The kit's camera calls need a camera; the game's camera exists once a scene is entered.
    if (camera != nullptr)
        RwCameraEndUpdate(camera);

    // Outside game mode, the depth buffer is cleared after the camera update ends and before it
    // restarts.
    if (gGameMode != eGameMode_Game && camera != nullptr) {
        xTrace("clear depth");
        RwCameraClear(camera, nullptr, rwCAMERACLEARZ);
    }

    xTrace("enemy HUD");
    zNMECentral_HudRender();
    if (camera != nullptr) {
        xTrace("camera restart");
        // The camera update ended above restarts here, so the text, UI and HUD that follow draw
        // within it.
        RwCameraBeginUpdateWrapper(camera);
    }
    xTrace("text");
    zRenderState(SDRS_Font);
    xDrawTextRender();

    if (ready) {
        xTrace("text boxes");
        ztextbox::render_all();
        ztalkbox::render_all();
    }

    xTrace("UI");
    if (zPlayerVQ* player = zPlayerGet())
        player->RenderCustomUI();
    zUIMgrRender();

    // Menu effects run in every mode except game and stall. Particle tanks are advanced here only
    // in pause and save, and drawn in every such mode.
    if (gGameMode != eGameMode_Game && gGameMode != eGameMode_Stall) {
        xTrace("menu effects");
        RwRenderStateSet(rwRENDERSTATETEXTURERASTER, nullptr);
        menuBubbleTrail();
        UpgradeSparkleEffect::Update(gRealTimeElapsed);
        if (gGameMode == eGameMode_Pause || gGameMode == eGameMode_Save)
            zSceneUpdateParticleTanks(gRealTimeElapsed);
        renderParticleTanks();
    }

    const int32_t mode = gGameMode;
    if (mode == eGameMode_Options || mode == eGameMode_Save || mode == eGameMode_Pause ||
        mode == 10 || mode == eGameMode_Game) {
        xTrace("HUD");
        zRenderState(SDRS_HUD);
        zHud::hud_system::instance().render();
    }

    if (memCardMessageShown())
        renderMemCardNoSpace();

    xTrace("system messages");
    xCMrender();
    xTRCRender();

    // In intro state 3, a screen-sized rectangle is drawn last, over everything else.
    if (gGameMode == eGameMode_Intro && gGameState == 3) {
        xTrace("blackout");
        xScrFxDrawScreenSizeRectangle();
    }
}

void zSceneRender() {
    zScene* sc = globals.sceneCur;
    xTrace("render states");
    // Render states are begun every frame. The pre-effect pass and the glares need a ready scene,
    // while the post-effect pass always runs, so menus and messages draw without a scene.
    zRenderStateBegin();
    if (sc != nullptr && sc->ready) {
        xTrace("pre-effect pass");
        zSceneRenderPreFX();
        xTrace("glares");
        zRenderState(SDRS_Glare);
        xScrFXGlareRender(globals.camera.mat);
        xScrFX_PulseGlaresRender(globals.camera.mat);
        xScrFXFullScreenGlareRender();
        xScrFxRender(globals.camera.render_camera);
    }
    xTrace("post-effect pass");
    zSceneRenderPostFX();
    xTrace("post-render cleanup");
    if (zPlayerVQ* player = zPlayerGet())
        player->PostRenderCleanup();
}

// ---- Model pipe tables ----

bool zSceneRegisterPipeTable(void* data, uint32_t size) {
    // A table is rejected when all slots are full, the data is null, or the data is too small to
    // hold the count word.
    if (xModelPipeNumTables >= ZSCENE_PIPE_TABLES_MAX || data == nullptr ||
        size < sizeof(be<uint32_t>))
        return false;
    // The table begins with a big-endian entry count, and the entries follow it directly.
    const uint32_t count = *static_cast<const be<uint32_t>*>(data);
    // The entry count comes from the file: only entries that are really there are used.
    const uint64_t room = (size - sizeof(be<uint32_t>)) / sizeof(xModelPipeInfo);
    if (count > room)
        return false;
    // The table is read in place from the asset data, so its pointer is valid only while that
    // asset memory stays loaded.
    xModelPipeData[xModelPipeNumTables] =
        reinterpret_cast<xModelPipeInfo*>(static_cast<uint8_t*>(data) + sizeof(be<uint32_t>));
    xModelPipeCount[xModelPipeNumTables] = static_cast<int32_t>(count);
    xModelPipeNumTables++;
    return true;
}

void zSceneInitModelPipes() {
    // Clearing first keeps a new scene from adding onto the previous scene's tables and lookup
    // list.
    zSceneClearPipeTables();
    const int32_t tables = xSTAssetCountByType(kTypePIPT);
    // Tables beyond the maximum are ignored. A rejected table takes no slot, so the next table can
    // use it.
    for (int32_t i = 0; i < tables && xModelPipeNumTables < ZSCENE_PIPE_TABLES_MAX; i++) {
        uint32_t size = 0;
        void* data = xSTFindAssetByType(kTypePIPT, i, &size);
        zSceneRegisterPipeTable(data, size);
    }

    // The first walk only counts callback calls. The list is then sized from that count, and the
    // second walk fills it in the same order. The count is zeroed in between because
    // PipeAddStuffCB uses it as the next index.
    PipeForAllSceneModels(PipeCountStuffCB);
    if (xModelLookupCount != 0) {
        // The byte count is formed in 64 bits and then narrowed to the 32-bit size xMemAlloc
        // takes.
        const uint64_t bytes = static_cast<uint64_t>(xModelLookupCount) * sizeof(xModelPipeLookup);
        xModelLookupList =
            static_cast<xModelPipeLookup*>(xMemAlloc(gActiveHeap, static_cast<uint32_t>(bytes), 0));
        const int32_t counted = xModelLookupCount;
        xModelLookupCount = 0;
        if (xModelLookupList != nullptr)
            PipeForAllSceneModels(PipeAddStuffCB);
        // The second walk meets the same entries as the first; a list that could not be had
        // stays empty.
        xModelLookupCount = xModelLookupList != nullptr ? counted : 0;
    }

    xModelBucket_PreCountReset();
    // Buckets are pre-counted over every model, allocated, then filled by a second walk before
    // xModelBucket_Init.
    PipeForAllSceneModels(xModelBucket_PreCountBucket);
    xModelBucket_PreCountAlloc(512);
    PipeForAllSceneModels(xModelBucket_InsertBucket);
    xModelBucket_Init();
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
    // The all-zero pipe goes to sub-objects that no table entry claims.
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
        // Sub-objects are counted along the multi-atomic chain from the model's first atomic,
        // stopping at 32.
        for (RpAtomic* a = atomic; a != nullptr && n < 32; a = iModelFile_RWMultiAtomic(a))
            n++;
        // Example: 3 sub-objects give mask 0b111. At 32 or more, all bits are set, which avoids a
        // 32-bit shift.
        uint32_t remaining = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;

        for (int32_t t = 0; t < xModelPipeNumTables && remaining != 0; t++) {
            xModelPipeInfo* entries = xModelPipeData[t];
            for (int32_t e = 0; e < xModelPipeCount[t] && remaining != 0; e++) {
                xModelPipeInfo& entry = entries[e];
                const uint32_t modelID = entry.ModelHashID;
                // An entry matches when its model hash equals the asset ID, or when xStrHashCat of
                // that hash with ".dff" does.
                if (modelID != id && xStrHashCat(modelID, ".dff") != id)
                    continue;
                // Each sub-object goes to the first entry that claims it, with tables in
                // registration order. Example: remaining 0b111 and entry bits 0b101 pass 0b101 to
                // the callback and leave 0b010 for later entries.
                const uint32_t bits = remaining & entry.SubObjectBits;
                if (bits != 0) {
                    cb(atomic, entry.Pipe, bits);
                    const uint32_t flags = entry.Pipe.Flags;
                    // The entry is rewritten in the asset data after the callback. This model's
                    // call still sees layer 4, but every later model matching this entry, and
                    // every later walk, sees layer 2.
                    if ((flags & kLayerMask) == kLayerSkinnedUnsupported && iModelNumBones(atomic))
                        entry.Pipe.Flags = (flags & ~kLayerMask) | kLayerSkinned;
                }
                remaining &= ~bits;
            }
        }
        // All unclaimed sub-objects get the empty pipe in a single call.
        if (remaining != 0)
            cb(atomic, kNoPipe, remaining);
    }
}

uint32_t PipeCountStuffCB(RpAtomic*, const xModelPipe&, uint32_t) {
    // Each call only counts. The returned value is the index the same call takes in the filling
    // walk.
    return static_cast<uint32_t>(xModelLookupCount++);
}

uint32_t PipeAddStuffCB(RpAtomic* atomic, const xModelPipe& pipe, uint32_t) {
    // The running count is the slot index. The list has room for every call because
    // zSceneInitModelPipes sizes it from a counting walk over the same models and entries.
    const int32_t index = xModelLookupCount++;
    if (xModelLookupList != nullptr) {
        xModelPipeLookup& l = xModelLookupList[index];
        l.model = atomic;
        l.PipeFlags = pipe.Flags;
        l.Value0 = pipe.Layer;
        l.Value1 = pipe.AlphaDiscard;
        l.Extra = pipe.Extra;
    }
    return static_cast<uint32_t>(index);
}
