#include "game/zGame.h"

#include "core/base/xBaseKind.h"
#include "core/base/xDynAsset.h"
#include "core/camera/xCameraFX.h"
#include "core/collision/xCollide.h"
#include "core/debug/xDebug.h"
#include "core/debug/xTrace.h"
#include "core/logic/xCounter.h"
#include "core/math/xColor.h"
#include "core/render/xTextureManager.h"
#include "core/entity/xEnt.h"
#include "core/env/xEnv.h"
#include "core/event/xEvent.h"
#include "core/font/xFont.h"
#include "core/fx/xFX.h"
#include "core/fx/xModelBlur.h"
#include "core/fx/xScrFx.h"
#include "core/fx/xScreenWarp.h"
#include "core/math/xMath3.h"
#include "core/math/xRand.h"
#include "core/mem/xMemMgr.h"
#include "core/model/xAntenna.h"
#include "core/model/xModel.h"
#include "core/pack/xST.h"
#include "core/pad/xPad.h"
#include "core/pad/xRumble.h"
#include "core/particle/xParticleBatch.h"
#include "core/render/xSkyDome.h"
#include "core/save/xSerial.h"
#include "core/scene/xUpdateCull.h"
#include "core/str/xString.h"
#include "core/trc/xTRC.h"
#include "core/util/xUtil.h"
#include "game/boss/zBoss.h"
#include "game/camera/zCamera.h"
#include "game/camera/zCameraFly.h"
#include "game/entity/zBusStop.h"
#include "game/env/zEnv.h"
#include "game/event/zEvent.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zParticle.h"
#include "game/hud/zHud.h"
#include "game/lod/zLOD.h"
#include "game/player/zConfig.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zPlayer.h"
#include "game/render/zJSPExtraData.h"
#include "game/saveload/zSaveLoad.h"
#include "game/zPortal.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/menu/zMenu.h"
#include "game/zCutsceneMgr.h"
#include "game/zDispatcher.h"
#include "game/ui/zLoadingScreen.h"
#include "game/zAsync.h"
#include "game/zGameExtras.h"
#include "game/zGameScreenTransition.h"
#include "game/zGameState.h"
#include "game/zStateHash.h"
#include "game/zGlobals.h"
#include "game/zPortal.h"
#include "host/gfx/hostRwEngine.h"
#include "host/os/hostHash.h"
#include "host/os/hostOS.h"
#include "platform/async/iAsync.h"
#include "platform/camera/iCamera.h"
#include "platform/env/iEnv.h"
#include "platform/file/iFile.h"
#include "platform/render/iDraw.h"
#include "platform/system/iSystem.h"
#include "platform/time/iTime.h"
#include "platform/trc/iTRC.h"

#include <cstdio>
#include <cstring>

float gRealTimeElapsed = 0.0f;
uint32_t gFrameCount = 0;
uint32_t gSceneFrameCount = 0;
float gloop_time_secs = 0.0f;
float gloop_net_time_secs = 0.0f;
float gwait_time_secs = 0.0f;
uint32_t sPlayerMarkerStartID = 0;

int32_t gSoak = 0;
int32_t enableSuperSoaker = 0;
int32_t enableMuttonMasher = 0;
const char** soaklevels = nullptr;
const char* allsoaklevels[33] = {
    "AM01", "AM02", "AM03", "BB01", "BB02", "BB03", "DE01", "DE02", "TT01", "TT02", "B101",
    "TR01", "TR02", "TR03", "JK01", "JK02", "B201", "GG02", "SC02", "B301", "PT01", "PT02",
    "PT03", "B401", "B402", "BL01", "BL02", "BL03", "BL04", "FB01", "FB02", "FB03", nullptr,
};
float soaktime = 4.0f;
xPortalAsset dummyPortalAsset;
_zPortal dummyPortal;

namespace {

// The world of the scene's environment; null when it has none.
RpWorld* sceneWorld(const zScene* sc) {
    if (sc == nullptr || sc->env == nullptr || sc->env->geom == nullptr)
        return nullptr;
    return sc->env->geom->world;
}

const zGameAssetFuncs sAssetService = {xSTFindAsset, xSTFindAssetByType, xSTAssetCountByType};
zGameAssetFuncs sAssets = sAssetService;

// The clock of the game loop.
iTime sTimeLast = 0;
iTime sTimeCurrent = 0;
float sTimeElapsed = 0.0f;

// Profiling totals since the loop began.
iTime sLoopTicks = 0;
iTime sWaitTicks = 0;
uint32_t sLoopCount = 0;

constexpr float MAX_FRAME_SECS = 0.1f;
constexpr float DISC_ERROR_FRAME_SECS = 1.0f / 30.0f;
// Seconds of play without input before the in-game attract mode leaves play.
constexpr float ATTRACT_IDLE_SECS = 45.0f;
float sAttractMode_timer = ATTRACT_IDLE_SECS;
// Frames the loop runs before it counts the screen as settled.
constexpr int32_t SETTLE_FRAMES = 10;

constexpr uint32_t ASSET_PLYR = xFourCC('P', 'L', 'Y', 'R');
constexpr uint32_t ASSET_CSNM = xFourCC('C', 'S', 'N', 'M');
// The player kind of the drivable car: it starts where its own scene puts it.
constexpr int32_t PLAYER_CAR = 2;

constexpr float DEG_TO_RAD = 0.0174533f;

bool portalPending(const zScene* sc) {
    return sc != nullptr && sc->pendingPortal != nullptr;
}

// The tick count of one video frame.
iTime oneVideoFrame() {
    return static_cast<iTime>((OSGetBusClock() / 4) / static_cast<uint32_t>(VBLANKS_PER_SEC));
}

uint32_t sScenesLoaded = 0; // since the process started

const char* sceneCode(uint32_t id) {
    return xUtil_idtag2string(id, 0);
}

// ---- Calendar extras -----------------------------------------------------------------

bool extrasMayRun() {
    return g_enableGameExtras && globals.cmgr == nullptr && !zGameIsPaused();
}

void extrasSetup() {
    g_enableGameExtras = false;
    g_currDay = iGetDay();
    g_currMonth = iGetMonth();
    int32_t enabled = 0;
    for (EGGItem* item = g_eggBasket; item->check != nullptr; item++) {
        item->enabled = item->check(item);
        if (item->enabled) {
            enabled++;
            if (item->funcs != nullptr && item->funcs->init != nullptr)
                item->funcs->init(item);
        }
    }
    if (enabled > 0)
        g_enableGameExtras = true;
}

void extrasUpdate(float dt) {
    for (EGGItem* item = g_eggBasket; item->check != nullptr; item++)
        if (item->enabled && item->funcs != nullptr && item->funcs->update != nullptr)
            item->funcs->update(dt, item);
}

void extrasShutdown() {
    for (EGGItem* item = g_eggBasket; item->check != nullptr; item++) {
        if (!item->enabled)
            continue;
        item->enabled = 0;
        if (item->funcs != nullptr && item->funcs->done != nullptr)
            item->funcs->done(item);
    }
    g_enableGameExtras = false;
    g_currDay = 0;
    g_currMonth = 0;
}

} // namespace

// ---- Game initialisation, shared with the menu scene -----------------------------------

void zGamePlayersInit(uint32_t sceneId) {
    int count = sAssets.countByType(ASSET_PLYR);
    uint32_t size = 0;
    void* data = count > 0 ? sAssets.findByType(ASSET_PLYR, count - 1, &size) : nullptr;
    const xAssetView view(data, size);
    xEntAsset* asset = view.at<xEntAsset>(0);
    zPlayerVQ* player = zPlayerGet();
    if (asset != nullptr) {
        asset->base.baseType = BT_PLAYER;
        // Slot 0 is initialised last, so its character is the one in play.
        for (int slot = zConfig_getPlayerCount(sceneId) - 1; slot >= 0; slot--) {
            const uint32_t tag = zConfig_getAlternateCostume(zConfig_getPlayerTag(sceneId, slot));
            asset->modelInfoID = xStrHash(zConfig_getPlayerModelInfoString(tag));
            if (player != nullptr) {
                char step[32];
                std::snprintf(step, sizeof(step), "player init slot %d", slot);
                xTrace(step);
                player->Init(view, slot);
            }
        }
    }
    globals.player.currentTag = zConfig_getPlayerTag(sceneId, 0);
    // A scene without its player asset has no player of its own: the player object found is
    // the previous scene's, whose memory went with that scene.
    if (player != nullptr && asset != nullptr) {
        xTrace("player reset");
        zPlayerReset(globals.player.ent);
    }
}

namespace {

// ---- Game set-up -----------------------------------------------------------------------

// With "ForceAllCinematics" every cutscene of the scene plays in turn: the next one is
// preloaded, all others are disabled.
void forceCutscenes() {
    if (globals.ForceAllCinematics != 0)
        globals.forcedCutscene = 1;
    const int32_t n = globals.forcedCutscene;
    const int count = sAssets.countByType(ASSET_CSNM);
    if (n > 0 && n <= count) {
        for (int k = 0; k < count; k++) {
            uint32_t size = 0;
            const void* data = sAssets.findByType(ASSET_CSNM, k, &size);
            if (data == nullptr || size < sizeof(xBaseAsset))
                continue;
            uint32_t id = static_cast<const xBaseAsset*>(data)->id;
            uint32_t event = k == n - 1 ? XEVENT_PRELOAD : static_cast<uint32_t>(XEVENT_DISABLE);
            zEntEvent(nullptr, 0, zSceneFindObject(id), event, nullptr, xParamWidget::none(), 0,
                      FORCE_EVENT_ALWAYS);
        }
    } else if (n > count) {
        globals.forcedCutscene = 0;
    }
    if (globals.forcedCutscene == -1)
        globals.forcedCutscene = 1;
}

} // namespace

void zGamePlayerStartMarker(bool clearForCar) {
    if (sPlayerMarkerStartID == 0)
        return;
    if (gCurrentPlayer == PLAYER_CAR) {
        if (clearForCar)
            sPlayerMarkerStartID = 0;
        return;
    }

    uint32_t size = 0;
    const void* data = sAssets.find(sPlayerMarkerStartID, &size);
    xEnt* player = globals.player.ent;
    xEntFrame* frame = player != nullptr ? player->frame : nullptr;

    if (data != nullptr && zSceneIsPointer(data, size)) {
        // A pointer too short for its place and facing is no marker at all.
        if (size < sizeof(zPointerAsset)) {
            sPlayerMarkerStartID = 0;
            return;
        }
        const zPointerAsset* p = static_cast<const zPointerAsset*>(data);
        if (frame != nullptr) {
            frame->transform.pos = {p->pos[0], p->pos[1], p->pos[2]};
            float yaw = p->yaw * DEG_TO_RAD;
            frame->rotation.axis = {0.0f, 1.0f, 0.0f};
            frame->rotation.angle = yaw;
            xMat3x3Euler(&frame->transform, yaw, 0.0f, 0.0f);
            if (player->model != nullptr && player->model->Mat != nullptr)
                *player->model->Mat = frame->transform;
            xTrace("camera at start marker");
            zCamReset(frame->transform);
        }
        sPlayerMarkerStartID = 0;
        zSceneStoreCheckPoint(0);
        return;
    }

    // Any other asset begins with a place; one too small to hold it is no marker.
    if (data != nullptr && size >= sizeof(zPositionAsset) && frame != nullptr) {
        const zPositionAsset* p = static_cast<const zPositionAsset*>(data);
        frame->transform.pos = {p->pos[0], p->pos[1], p->pos[2]};
    }
    sPlayerMarkerStartID = 0;
}

void zGameClockRestart() {
    sTimeLast = iTimeGet();
}

namespace {

// ---- Gameplay frames -------------------------------------------------------------------

void measureFrameTime() {
    sTimeCurrent = iTimeGet();
    sTimeElapsed = iTimeDiffSec(sTimeLast, sTimeCurrent);
    if (sTimeElapsed > MAX_FRAME_SECS)
        sTimeElapsed = MAX_FRAME_SECS;
    // The disc-error wait is no measure of the game's pace.
    if (gWasDiskError) {
        gWasDiskError = false;
        sTimeElapsed = DISC_ERROR_FRAME_SECS;
    }
    gRealTimeElapsed = sTimeElapsed;

    sLoopTicks += sTimeCurrent - sTimeLast;
    sLoopCount++;
    sTimeLast = sTimeCurrent;
    gloop_time_secs = iTimeDiffSec(sLoopTicks) / static_cast<float>(sLoopCount);
    gwait_time_secs = iTimeDiffSec(sWaitTicks) / static_cast<float>(sLoopCount);
    gloop_net_time_secs = gloop_time_secs - gwait_time_secs;
}

bool padHasInput(const _tagxPad* pad) {
    return pad->pressed != 0 || pad->analog[0].mag != 0.0f || pad->analog[1].mag != 0.0f;
}

void attractMode(float dt) {
    if (globals.cmgr == nullptr && !zCameraIsFlyCamRunning())
        sAttractMode_timer -= dt;
    const _tagxPad* pad = globals.pad[0];
    if (pad != nullptr && padHasInput(pad))
        sAttractMode_timer = ATTRACT_IDLE_SECS;
    if (sAttractMode_timer < 0.0f) {
        xTrace("attract mode exit");
        zGameStateSwitchEvent(XEVENT_SET_GAME_STATE_EXIT);
        sAttractMode_timer = ATTRACT_IDLE_SECS;
    }
}

// The D-pad steers like the main stick at full deflection.
void dpadAsStick() {
    _tagxPad* pad = globals.pad[0];
    if (pad == nullptr)
        return;
    // The key is a 16-bit number; a stick byte holds at most 127.
    int32_t max = globals.player.g.AnalogMax;
    if (max > 127)
        max = 127;
    if (max < -127)
        max = -127;
    if (pad->held & XPAD_LEFT)
        pad->analogRaw[0] = static_cast<int8_t>(-max);
    else if (pad->held & XPAD_RIGHT)
        pad->analogRaw[0] = static_cast<int8_t>(max);
    if (pad->held & XPAD_UP)
        pad->analogRaw[1] = static_cast<int8_t>(-max);
    else if (pad->held & XPAD_DOWN)
        pad->analogRaw[1] = static_cast<int8_t>(max);
}

void updatePlayer(zScene* sc, float dt) {
    xEnt* player = globals.player.ent;
    if (player != nullptr && player->update != nullptr) {
        xTrace("player update");
        player->update(player, sc, dt);
    }
}

// A listener velocity at the speed of sound or above is a jump, not a movement.
xVec3 limitToSpeedOfSound(const xVec3& v) {
    const float c = xSndGlobals::speedOfSound;
    if (v.x * v.x + v.y * v.y + v.z * v.z >= c * c)
        return {0.0f, 0.0f, 0.0f};
    return v;
}

// The player's ears are above its feet (the model's origin): the listener stands this much
// higher.
constexpr float LISTENER_HEIGHT = 0.6f;

void updateListener(float dt) {
    xTrace("sound listener");
    gSnd.cameraMat = globals.camera.mat;
    gSnd.cameraVel = limitToSpeedOfSound(globals.camera.vel);

    xEnt* player = globals.player.ent;
    if (player == nullptr)
        return;
    if (player->model != nullptr && player->model->Mat != nullptr) {
        gSnd.playerMat = *player->model->Mat;
        gSnd.playerMat.pos.y += LISTENER_HEIGHT;
    } else if (player->frame != nullptr) {
        // A player without a model (none is built for the character yet) still stands
        // somewhere: placed sounds are heard from there, not from the far-away reset place.
        gSnd.playerMat = player->frame->transform;
        gSnd.playerMat.pos.y += LISTENER_HEIGHT;
    }
    xVec3 vel = {0.0f, 0.0f, 0.0f};
    if (player->frame != nullptr && (dt > 0.00001f || dt < -0.00001f)) {
        const xVec3& now = player->frame->transform.pos;
        const xVec3& before = player->frame->prevTransform.pos;
        vel = {(now.x - before.x) / dt, (now.y - before.y) / dt, (now.z - before.z) / dt};
    }
    gSnd.playerVel = limitToSpeedOfSound(vel);
}

xVec3 playerPosition() {
    const xEnt* player = globals.player.ent;
    if (player != nullptr && player->model != nullptr && player->model->Mat != nullptr)
        return player->model->Mat->pos;
    return {0.0f, 0.0f, 0.0f};
}

// The rumble's grounded-only emitters: the player stands on something when the first
// record of its collision results was hit.
bool playerGrounded() {
    const xEnt* player = globals.player.ent;
    return player != nullptr && player->collis != nullptr &&
           (player->collis->colls[0].flags & XCOLLIS_HIT) != 0;
}

void updateRumble(float dt) {
    if (globals.sceneCur == nullptr || portalPending(globals.sceneCur))
        return;
    const bool paused = gGameMode == eGameMode_Save || gGameMode == eGameMode_Pause;
    xTrace("rumble");
    const xVec3 position = playerPosition();
    for (int i = 0; i < 4; i++)
        xRumble::Manager::Get().Update(&mPad[i], position, dt, paused);
}

void preRenderEffects() {
    xTrace("pre-render effects");
    zExplosion::pre_render();
    zFire::pre_render();
    zParticlePreRender();
    xParticleBatchPreRender(globals.frameTime);
    xScreenWarp::pre_render();
    if (zQV27_BossPreRender != nullptr)
        zQV27_BossPreRender();
}

void beginRender() {
    iTime start = iTimeGet();
    xTrace("begin render");
    zCamBeginRender();
    sWaitTicks += iTimeGet() - start;
}

void showFrame() {
    zScene* sc = globals.sceneCur;
    if (sc != nullptr && !portalPending(sc)) {
        xTrace("show frame");
        iCameraShowRaster(globals.camera.render_camera);
    } else if (sc == nullptr) {
        // Without a scene nothing is shown, yet the frame must still take its retrace, or
        // the loop would spin without the console's time moving on.
        xTrace("retrace");
        iVSync();
    }
}

void settleAndCheckPad(int32_t& countdown) {
    if (countdown > 0) {
        countdown--;
    } else {
        gGameOstrich = eGameOstrich_InScene;
        if (!gBusStopIsRunning && globals.player.controlOwner == 0 &&
            gTrcPad[0].state != TRC_PadInserted && globals.NoPadCheck == 0 &&
            globals.padMessage == 0) {
            globals.padMessage = 1;
            xTrace("controller message");
            xTRCPad(globals.currentActivePad, TRC_PadMissing);
        }
    }
    xTrace("autosave");
    zSaveLoadAutoSaveUpdate();
}

// Whether the loop goes on after this frame.
bool stillPlaying() {
    if (gGameMode == eGameMode_Game)
        return gGameState == eGameState_Play || gGameState == eGameState_GameOver ||
               gGameState == eGameState_Idle;
    if (gGameMode == eGameMode_Save) {
        xTrace("save loop");
        zSaveLoad_SaveLoop();
        // The time spent saving is no frame's time.
        sTimeLast = iTimeGet();
    }
    return true;
}

// Starts the loading thread on the loading screen for the scene about to load (the screen
// may name another scene to load). False when it cannot run, for want of a camera to draw
// into or of the thread itself: nothing of it is left then.
bool startLoadingScreen(zLoadingScreen& screen, uint32_t& sceneId) {
    zLoadingScreen::sceneID = sceneId;
    globals.loadingScreenAlloc = 1;
    xTrace("loading screen");
    zAsync::Init(&screen);
    zAsync::Allocate();
    globals.loadingScreenAlloc = 0;
    if (zAsync::Allocated())
        iAsyncStart(zAsync::RenderThread);
    sceneId = zLoadingScreen::sceneID;
    if (!iAsyncIsDone())
        return true;
    zAsync::Free();
    zAsync::Init(nullptr);
    return false;
}

} // namespace

void zGameSetAssetFuncs(const zGameAssetFuncs* funcs) {
    sAssets = funcs != nullptr ? *funcs : sAssetService;
}

bool zGameInit(uint32_t sceneId) {
    globals.sceneLoading = 1;
    zLoadingScreen screen;
    const bool threaded = globals.AsyncLoadingScreen != 0 && startLoadingScreen(screen, sceneId);
    zGameScreenTransitionStandIn(globals.AsyncLoadingScreen != 0 && !threaded);
    xRumble::SetPlayerGroundedHook(playerGrounded);
    xCameraFXSetPausedQuery(zGameIsPaused);

    xTrace("rumble reset");
    xRumble::Manager::Get().Reset();
    xCameraFXKill();
    xTrace("scene load");
    const bool loaded = zSceneInit(sceneId, g_vjphopReloadVJP ? 1 : 0);
    g_vjphopReloadVJP = false;
    g_vjphopForcePortal = false;

    zScene* sc = globals.sceneCur;
    if (sc != nullptr) {
        xTrace("camera enter");
        zCamSceneEnter(*sc, g_I3);
    }
    zMusicInit();
    zGamePlayersInit(sceneId);

    if (threaded) {
        xTrace("loading screen stop");
        iAsyncTerminate();
        zAsync::Free();
        zAsync::Init(nullptr);
    }
    zGameScreenTransitionStandIn(false);
    globals.sceneLoading = 0;
    if (sc != nullptr && loaded)
        zGameNoteSceneLoaded(sc->sceneID);
    return loaded;
}

void zGameHaltSceneNotLoaded(uint32_t sceneId) {
    char text[640];
    std::snprintf(text, sizeof(text), "%s; the game cannot go on",
                  xSTWhyNotLoaded(zSceneUpperCaseID(sceneId), XST_KIND_VJP));
    OSHalt(text);
}

void zGameNoteSceneLoaded(uint32_t sceneId) {
    sScenesLoaded++;
    OSReport("scene %s loaded\n", sceneCode(sceneId));
}

uint32_t zGameScenesLoaded() {
    return sScenesLoaded;
}

void zGameSetup() {
    xTrace("scene setup");
    zSceneSetup();
    zJSPExtraData::ShowAllAssociatedGroups(false);
    xTrace("models enter");
    xModel_SceneEnter(sceneWorld(globals.sceneCur));
    xFXanimUV2PSetTexture(nullptr);
    xFX_SceneEnter(sceneWorld(globals.sceneCur));

    zFXGooSceneSetup();

    zScene* sc = globals.sceneCur;
    if (sc != nullptr)
        setup_entrails(*sc);
    static bool bubbleWallTweaked = false;
    if (!bubbleWallTweaked) {
        bubbleWallTweaked = true;
        bubble_wall_tweak = zFXTweakRecord{};
        bubble_wall_tweak.callback = on_spawn_bubble_wall;
    }
    xTrace("starting camera");
    zEnvStartingCamera(sc != nullptr ? sc->envObject : nullptr);
    xScrFxReset();
    if (sc != nullptr) {
        xTrace("saved state load");
        zSceneLoad(sc);
    }

    forceCutscenes();

    xTrace("sky dome");
    xSkyDome_Setup();
    xTrace("scene events");
    zEntEventAll(nullptr, 0, XEVENT_SCENE_PREPARE, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_ROOM_PREPARE, nullptr);
    zEntEventAll(nullptr, 0, XEVENT_SCENE_ENTER, nullptr);
    if (gLevelChanged) {
        xTrace("level begin");
        zEntEventAll(nullptr, 0, XEVENT_LEVEL_BEGIN, nullptr);
    }

    // The whole list, not the per-frame slice: the first frame already skips what is far.
    if (globals.updateMgr != nullptr) {
        xTrace("update culling");
        xUpdateCull_Update(globals.updateMgr, 100);
    }
    xTrace("LOD");
    zLOD_Update(100);
    extrasSetup();
    zGamePlayerStartMarker(false);
    xTrace("check point");
    zSceneStoreCheckPoint(0);
}

void zGameDrawFrame(float dt) {
    xTrace("camera effects");
    xCameraFXBegin(*zCamGetMatrix());
    xCameraFXUpdate(*zCamGetMatrix(), globals.camera.render_camera, dt);
    zScene_UpdateFlyToInterface(dt);

    xTrace("prepare render");
    zCamPrepareRender();
    if (globals.sceneCur != nullptr && globals.sceneCur->preRenderEffects)
        preRenderEffects();
    else if (globals.sceneCur != nullptr)
        // Only a portal's switch sets the flag, so a scene entered from the menu would
        // never show its explosions.
        zExplosion::pre_render();
    beginRender();

    xTrace("screen effects");
    xScrFxUpdate(globals.camera.render_camera, dt);
    xTrace("scene render");
    zSceneRender();
    xFontPrintTopText();
    xDebugUpdate();

    xTrace("end render");
    iDrawEnd();
    zCamEndRender();
    iEnvEndRenderFX(nullptr);
    RwGameCubeSetMinRetraceCount(globals.minRetraceCount);
    showFrame();
    xCameraFXEnd(*zCamGetMatrix(), globals.camera.render_camera);
}

void zGameLoop() {
    int32_t countdown = SETTLE_FRAMES;
    xTrace("play state");
    zGameStateSwitch(eGameState_Play);
    if (globals.cmgr != nullptr) {
        xTrace("cutscene finish load");
        zCutsceneMgrFinishLoad(&globals.cmgr->base);
    }
    // However long the load took, the first frame lasts one video frame.
    sTimeLast = iTimeGet() - oneVideoFrame();
    sLoopTicks = 0;
    sWaitTicks = 0;
    sLoopCount = 0;
    gSceneFrameCount = 0;

    do {
        xTrace("frame");
        OSCheckActiveThreads();
        measureFrameTime();
        const float dt = sTimeElapsed;

        xTrace("pad");
        xPadUpdate(globals.currentActivePad, dt);
        if (globals.player.AttractModeDuringGameplay)
            attractMode(dt);
        dpadAsStick();
        xTrace("disc check");
        iTRCDisk::TRCCheck();
        if (globals.pad[0] != nullptr)
            xPadNormalizeAnalog(*globals.pad[0], 40, 127);

        globals.frameTime = dt;
        xTrace("cheats");
        zGameCheatsUpdate(dt);
        if (extrasMayRun())
            extrasUpdate(dt);

        xTrace("file service");
        iFileAsyncService();
        iDrawBegin();

        const bool frozen = zGameIsPaused();
        xTrace("scene update");
        zSceneUpdate(dt);
        if (!frozen)
            updatePlayer(globals.sceneCur, dt);
        xTrace("antennas");
        xAntennaUpdate(dt);
        if (!frozen)
            updateListener(dt);
        xTrace("sound");
        xSndMgrUpdate();
        updateRumble(dt);
        xTrace("sound widgets");
        zSceneUpdateSFXWidgets();
        xModelBlur::update_all(dt);
        if (!frozen) {
            xTrace("camera update");
            zCamUpdate(dt);
        }

        zGameDrawFrame(dt);

        xTrace("music update");
        zMusicUpdate(dt);
        xTrace("mode update");
        zGameUpdateMode();

        gFrameCount++;
        gSceneFrameCount++;
        settleAndCheckPad(countdown);
    } while (stillPlaying());
}

void zGameExit() {
    if (extrasMayRun())
        extrasShutdown();

    xTrace("rumble reset");
    xRumble::Manager::Get().Reset();
    xTrace("HUD destroy");
    zHud::hud_system::instance().destroy();
    zMusicKill();
    xTrace("sounds stop");
    xSndMgrStopSounds(-3, false);
    xTrace("sound");
    xSndMgrUpdate();

    xTrace("camera exit");
    zCamSceneExit();
    zScene* sc = globals.sceneCur;
    const uint32_t id = sc != nullptr ? sc->sceneID : 0;
    xTrace("scene exit");
    zSceneExit(g_vjphopReloadVJP ? 1 : 0);
    if (sc != nullptr)
        OSReport("scene %s left\n", sceneCode(id));
}

// ---- Pause, stall and the Game states ------------------------------------------------------

void (*zGameShowProgressBar)(int percent) = nullptr;
float sGameOverTimer = 0.0f;

namespace {

// The pause menu's counter that shows the world number.
constexpr uint32_t PAUSE_WORLD_COUNTER = 0xA7E692A7;
// In this scene Start belongs to the scene itself.
constexpr uint32_t SCENE_NO_PAUSE = xFourCC('B', '4', '0', '2');
// Control owners that still let the game pause.
constexpr uint32_t PAUSE_TOLERATED_OWNERS = 0x6D00;
constexpr float GAME_OVER_SECS = 5.0f;
constexpr float GAME_OVER_FADE_SECS = 4.5f;
constexpr uint32_t EVENT_PLAY = 24;

void clickSound() {
    zEntEvent("techbutton6_click", EVENT_PLAY);
}

void setPauseWorldCounter() {
    xBase* b = zSceneFindObject(PAUSE_WORLD_COUNTER);
    if (b == nullptr || b->baseType != BT_COUNTER || b->kind != &xCounterKind)
        return;
    int32_t world = 0;
    int32_t task = 0;
    const zScene* sc = globals.sceneCur;
    zDispatcher_FindWorldTask(sc != nullptr ? sc->sceneID : 0, &world, &task);
    xKindRecord<_xCounter>(b)->count = static_cast<int16_t>(world);
}

void enterStall() {
    zGameModeSwitch(eGameMode_Stall);
    // The stall pauses the game's sound groups itself, whatever mode it came from.
    xSndMgrPauseSounds(0, true, true);
    xSndMgrPauseSounds(1, true, true);
    xSndMgrPauseSounds(2, true, false);
    iPadStopRumble(globals.pad[0]);
    clickSound();
}

// A portal was taken: leave this scene and enter the portal's destination at its marker.
void switchScene() {
    zScene* sc = globals.sceneCur;
    const xPortalAsset* portal =
        sc != nullptr && sc->pendingPortal != nullptr ? sc->pendingPortal->passet : nullptr;
    if (portal == nullptr) {
        // Nothing to switch to: play on in this scene.
        zGameStateSwitch(eGameState_Play);
        return;
    }
    const uint32_t destination = portal->sceneID;
    // A scene whose pack is not on the disc is nowhere to go: rather than leave this scene
    // for a black screen, the game stays here and says why.
    if (!xSTPackExists(zSceneUpperCaseID(destination), XST_KIND_VJP)) {
        OSReport("scene %s not loaded: %s; the game stays in %s\n",
                 xUtil_idtag2string(destination, 0),
                 xSTWhyNotLoaded(zSceneUpperCaseID(destination), XST_KIND_VJP),
                 xUtil_idtag2string(sc->sceneID, 1));
        sc->pendingPortal = nullptr;
        zGameStateSwitch(eGameState_Play);
        return;
    }
    const uint32_t checkpoint = portal->assetCameraID;
    sPlayerMarkerStartID = portal->assetMarkerID;

    const bool soakSwitch = gSoak != 0 && sc->pendingPortal == &dummyPortal;
    zGameExit();
    if (soakSwitch)
        zGameSoakHandOver(destination);
    xTextureManager::Get().FreeMemory();
    if (!zGameInit(destination))
        zGameHaltSceneNotLoaded(destination);
    zGameSetup();
    if (globals.sceneCur != nullptr)
        globals.sceneCur->preRenderEffects = 1;
    if (globals.cmgr != nullptr)
        zCutsceneMgrFinishLoad(&globals.cmgr->base);
    zSceneStoreCheckPoint(checkpoint);

    // However long the load took, the new scene's first frame lasts one video frame.
    sTimeLast = iTimeGet() - oneVideoFrame();
    zGameStateSwitch(eGameState_Play);
}

void gameOver(float dt) {
    if (sGameOverTimer == 0.0f) {
        sGameOverTimer = GAME_OVER_SECS;
        xScrFxFade(&g_CLEAR, &g_BLACK, GAME_OVER_FADE_SECS, 1);
        return;
    }
    sGameOverTimer -= dt;
    xprintf("GAME OVER (%f secs)\n", sGameOverTimer);
    if (sGameOverTimer <= 0.0f) {
        sGameOverTimer = 0.0f;
        zGameStateSwitch(eGameState_Exit);
    }
}

void watchStart() {
    const _tagxPad* pad = globals.pad[0];
    const bool newPress = pad != nullptr && (pad->pressed & XPAD_START) != 0;
    if (!newPress) {
        startPressed = 0;
        return;
    }
    switch (zGameOkToPause()) {
    case 0:
        xTRCReset();
        startPressed = 1;
        break;
    case 1:
        if (startPressed == 0 && gGameMode != eGameMode_Pause)
            zGamePause();
        break;
    default:
        if (!zGameIsPaused())
            enterStall();
        break;
    }
}

} // namespace

const zGameAssetFuncs& zGameGetAssetFuncs() {
    return sAssets;
}

int zGameOkToPause() {
    const zScene* sc = globals.sceneCur;
    if (globals.cmgr != nullptr || zGameIsPaused() ||
        (sc != nullptr && sc->sceneID == SCENE_NO_PAUSE) ||
        (globals.player.controlOwner & ~PAUSE_TOLERATED_OWNERS) != 0)
        return 0;
    if (gTrcPad[0].state == TRC_PadMissing)
        return 2;
    if (globals.player.pauseLock != 0)
        return 0;
    return 1;
}

void zGamePause() {
    if (gGameMode == eGameMode_Pause)
        return;
    zMenuVQ_UpdatePowerUpMenu();
    setPauseWorldCounter();
    zGameModeSwitch(eGameMode_Pause);
    zGameStateSwitch(0);
    xRumble::Manager::Get().StopRumbling();
    clickSound();
    OSReport("game paused\n");
}

void zGameStall() {
    if (zGameIsPaused())
        return;
    enterStall();
}

xTRCGameHooks zGameTRCHooks() {
    xTRCGameHooks h{};
    h.gameMode = [] { return static_cast<int>(gGameMode); };
    h.menuRunning = zMenuRunning;
    h.busStopRunning = [] { return gBusStopIsRunning; };
    h.ostrich = [] { return static_cast<int>(zGameGetOstrich()); };
    // The out-of-bounds rescue never takes the player yet.
    h.playerNotInControl = nullptr;
    h.sceneID = [] { return globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0u; };
    h.controlOwners = [] { return static_cast<uint32_t>(globals.player.controlOwner); };
    h.cutsceneRunning = [] { return globals.cmgr != nullptr; };
    h.stall = zGameStall;
    h.clearPadReported = [] { globals.padMessage = 0; };
    return h;
}

void zGameTRCReset() {
    globals.padMessage = 0;
    // Leaving the Stall mode resumes the sound groups.
    if (gGameMode == eGameMode_Stall)
        zGameModeSwitch(eGameMode_Game);
}

void zGameUpdateMode() {
    if (gGameMode != eGameMode_Game)
        return;
    const float dt = sTimeElapsed;
    if (gSoak != 0 && gGameState == eGameState_Play && globals.cmgr == nullptr)
        zGameSoakStep(dt);

    switch (gGameState) {
    case eGameState_Play:
        iTimeGameAdvance(dt);
        watchStart();
        break;
    case eGameState_SceneSwitch:
        switchScene();
        break;
    case eGameState_LoseChance:
        zSceneReset();
        zGameStateSwitch(eGameState_Play);
        break;
    case eGameState_GameOver:
        gameOver(dt);
        break;
    case eGameState_Exit:
        sGameOverTimer = 0.0f;
        if (zGameShowProgressBar != nullptr)
            zGameShowProgressBar(10);
        break;
    default: // 4 waits; 0 and 6 end the loop
        break;
    }
}

// ---- Soak test ---------------------------------------------------------------------------

namespace {

enum { SOAK_FORWARD = 0, SOAK_BACKWARD = 1, SOAK_RANDOM = 2 };
int32_t sSoakIndex = 0;
int32_t sSoakCount = -1; // -1: not counted yet
int32_t sSoakDirection = SOAK_FORWARD;
int32_t sSoakSwitches = 0;
// The scene seen ready at the end of the last frame (0: none) and the frame it was first
// seen ready at.
uint32_t sSoakSceneSeen = 0;
uint32_t sSoakSceneEntry = 0;
// The scene the last soak switch handed over (0: none since the scene seen last), and
// whether the scene seen now was entered that way.
uint32_t sSoakHandedOver = 0;
bool sSoakSceneReported = false;

// The saved progress a scene's set-up reads: these save clients' bytes.
constexpr uint32_t SOAK_CLIENTS[] = {xFourCC('P', 'L', 'Y', 'R'), xFourCC('C', 'N', 'T', 'R'), 0};
constexpr int32_t SOAK_CLIENT_COUNT = 3; // the last: the scene's own
constexpr int32_t SOAK_CLIENT_BYTES = 512;
static_assert(XSERIAL_DEFAULT_CLIENT_SIZE <= SOAK_CLIENT_BYTES);

struct soakClient {
    int32_t size; // 0: not claimed when kept (nothing saved in it yet)
    uint8_t bytes[SOAK_CLIENT_BYTES];
};

// What a scene's first soak visit started from.
struct soakStart {
    uint32_t scene;
    xRandSnapshot draws;
    soakClient clients[SOAK_CLIENT_COUNT];
};
soakStart sSoakStarts[SOAK_STARTS_KEPT];
int32_t sSoakStartCount = 0;
// Where the generators stood when a return was given its first visit's draws: they go back
// there once the return is checked, so the rest of the run (the soak's next picks and
// delays among it) draws on from the run's own sequence, not the same few again.
xRandSnapshot sSoakRunOn;
bool sSoakGiveBack = false;

// The claimed save client `id`, null when none is: looking it up claims nothing.
uint32_t sClientWanted = 0;
st_SERIAL_CLIENTINFO* sClientFound = nullptr;
int findClient(uint32_t id, xSerial* cursor) {
    if (id != sClientWanted)
        return 1;
    sClientFound = cursor->client;
    return 0;
}
st_SERIAL_CLIENTINFO* claimedClient(uint32_t id) {
    sClientWanted = id;
    sClientFound = nullptr;
    xSerialTraverse(findClient);
    return sClientFound;
}

uint32_t soakCode(int32_t index) {
    const char* code = soaklevels[index];
    if (std::strlen(code) < 4)
        return 0;
    return xFourCC(code[0], code[1], code[2], code[3]);
}

} // namespace

uint32_t PickNextSoak() {
    if (sSoakCount < 0) {
        sSoakCount = 0;
        while (soaklevels != nullptr && soaklevels[sSoakCount] != nullptr)
            sSoakCount++;
    }
    if (sSoakCount == 0)
        return 0;

    const char* label = "RANDOM";
    if (sSoakDirection == SOAK_FORWARD) {
        label = "FORWARD";
        if (++sSoakIndex >= sSoakCount) {
            // With one scene there is no entry before the last: stay on it.
            sSoakIndex = sSoakCount >= 2 ? sSoakCount - 2 : 0;
            sSoakDirection = SOAK_BACKWARD;
            label = "BACKWARD";
        }
    } else if (sSoakDirection == SOAK_BACKWARD) {
        label = "BACKWARD";
        if (--sSoakIndex < 0) {
            sSoakIndex = 0;
            sSoakDirection = SOAK_RANDOM;
            label = "RANDOM";
        }
    } else {
        const uint32_t current = globals.sceneCur != nullptr ? globals.sceneCur->sceneID : 0;
        for (int32_t pick = 0; pick < sSoakCount; pick++) {
            int32_t index =
                static_cast<int32_t>(static_cast<float>(sSoakCount) * xrand_GenRandFloat());
            sSoakIndex = index < 0 ? 0 : index >= sSoakCount ? sSoakCount - 1 : index;
            if (soakCode(sSoakIndex) != current)
                break;
        }
    }

    sSoakSwitches++;
    OSReport("SOAKTEST: Portal -> Next scene: %s  Total switches: %d (%s)\n",
             soaklevels[sSoakIndex], sSoakSwitches, label);
    return soakCode(sSoakIndex);
}

void zGameSoakStep(float) {
    soaktime -= 2.0f * SECS_PER_VBLANK;
    if (soaktime >= 0.0f)
        return;

    zScene* sc = globals.sceneCur;
    xMemDebug_SoakLog(xUtil_idtag2string(sc != nullptr ? sc->sceneID : 0, 0));
    if (sSoakGiveBack) {
        // A return leaving before its check: its next pick and delay come from the run's own
        // draws, or every such return would pick the same scene again.
        xrand_Restore(sSoakRunOn);
        sSoakGiveBack = false;
    }
    const uint32_t next = PickNextSoak();
    // An empty list has nowhere to go: play on rather than switch to no scene.
    if (next != 0 && sc != nullptr) {
        dummyPortalAsset.assetCameraID = 0;
        dummyPortalAsset.assetMarkerID = 0;
        dummyPortalAsset.ang = 0.0f;
        gGameState = eGameState_SceneSwitch;
        dummyPortalAsset.sceneID = next;
        dummyPortal.passet = &dummyPortalAsset;
        sc->pendingPortal = &dummyPortal;
    }
    soaktime = SOAK_DELAY + SOAK_DELAYRAND * xrand_GenRandFloat();
}

void zGameSoakHandOver(uint32_t scene) {
    int32_t i = 0;
    while (i < sSoakStartCount && sSoakStarts[i].scene != scene)
        i++;
    if (sSoakGiveBack) {
        // The return before left before its check.
        xrand_Restore(sSoakRunOn);
        sSoakGiveBack = false;
    }
    const bool first = i == sSoakStartCount;
    if (first && sSoakStartCount == SOAK_STARTS_KEPT)
        return; // no room: this scene's returns are not compared
    soakStart& start = sSoakStarts[i];
    if (first) {
        start.scene = scene;
        start.draws = xrand_Save();
    } else {
        sSoakRunOn = xrand_Save();
        sSoakGiveBack = true;
        xrand_Restore(start.draws);
    }
    for (int32_t c = 0; c < SOAK_CLIENT_COUNT; c++) {
        const uint32_t id = SOAK_CLIENTS[c] != 0 ? SOAK_CLIENTS[c] : scene;
        st_SERIAL_CLIENTINFO* client = claimedClient(id);
        const bool fits =
            client == nullptr || (client->buffer != nullptr && client->size <= SOAK_CLIENT_BYTES);
        if (!fits)
            return; // a client too big to keep: this visit is not compared
        soakClient& kept = start.clients[c];
        if (first) {
            kept.size = client != nullptr ? client->size : 0;
            if (kept.size > 0)
                std::memcpy(kept.bytes, client->buffer, static_cast<size_t>(kept.size));
        } else if (client != nullptr && kept.size == client->size) {
            std::memcpy(client->buffer, kept.bytes, static_cast<size_t>(kept.size));
        } else if (client != nullptr) {
            // Claimed since (by the first visit's own save): nothing was in it then.
            std::memset(client->buffer, 0, static_cast<size_t>(client->size));
        }
    }
    if (first)
        sSoakStartCount++;
    sSoakHandedOver = scene;
}

void zGameSoakRestart() {
    sSoakStartCount = 0;
    sSoakGiveBack = false;
    sSoakHandedOver = 0;
    sSoakSceneReported = false;
    sSoakIndex = 0;
    sSoakCount = -1;
    sSoakDirection = SOAK_FORWARD;
    sSoakSwitches = 0;
    soaktime = 4.0f;
    sSoakSceneSeen = 0;
}

namespace {
// Every power-on starts the soak over: the list it counted may not be the next run's.
const bool sSoakPowerOnHooked = hostAddPowerOnHook(zGameSoakRestart);

// Whether a run is a soak test is the main INI file's choice, read anew at every power-on: a
// run switched off in a soak test leaves the next run, whose file names no soak, a plain game.
void forgetSoakChoice() {
    gSoak = 0;
    enableSuperSoaker = 0;
    enableMuttonMasher = 0;
    soaklevels = nullptr;
}
const bool sSoakChoicePowerOnHooked = hostAddPowerOnHook(forgetSoakChoice);

// The game's clocks start at power-on: the frame count paces what is animated by it (the
// surfaces' waves), so a run after another in the same process plays as the first.
void forgetClocks() {
    gRealTimeElapsed = 0.0f;
    gFrameCount = 0;
    gSceneFrameCount = 0;
    gloop_time_secs = 0.0f;
    gloop_net_time_secs = 0.0f;
    gwait_time_secs = 0.0f;
    sTimeLast = sTimeCurrent = 0;
    sTimeElapsed = 0.0f;
    sLoopTicks = sWaitTicks = 0;
    sLoopCount = 0;
    sAttractMode_timer = ATTRACT_IDLE_SECS;
    sGameOverTimer = 0.0f;
}
const bool sClocksPowerOnHooked = hostAddPowerOnHook(forgetClocks);

// At the end of every frame of a soak test: a scene that has been ready for
// SOAK_CHECK_FRAMES frames since its entry reports its state hash, the same at every visit
// when leaving a scene leaves nothing behind that the next visit plays differently.
void soakWatchScene(uint32_t frame) {
    const zScene* sc = globals.sceneCur;
    const uint32_t id = gSoak != 0 && sc != nullptr && sc->ready != 0 ? sc->sceneID : 0;
    if (id != sSoakSceneSeen) {
        sSoakSceneSeen = id;
        sSoakSceneEntry = frame;
        sSoakSceneReported = id != 0 && id == sSoakHandedOver;
        if (id != 0)
            sSoakHandedOver = 0;
        return;
    }
    if (id == 0 || !sSoakSceneReported || frame - sSoakSceneEntry != SOAK_CHECK_FRAMES)
        return;
    hostHash h;
    hostHashInit(h);
    hostHashU32(h, static_cast<uint32_t>(gGameMode));
    hostHashU32(h, static_cast<uint32_t>(gGameState));
    zStateHashSceneFeed(h);
    OSReport("SOAKTEST: Scene %s entered at frame %u, state %u frames on: %016llx\n",
             xUtil_idtag2string(id, 0), sSoakSceneEntry, SOAK_CHECK_FRAMES,
             static_cast<unsigned long long>(hostHashFinish(h)));
    if (sSoakGiveBack) {
        xrand_Restore(sSoakRunOn);
        sSoakGiveBack = false;
    }
}

const bool sSoakWatchHooked = (hostAddFrameEndObserver(soakWatchScene), true);
} // namespace
