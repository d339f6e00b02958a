// The scene's per-frame update and the screen-position adjustment.
#include "game/scene/zScene.h"

#include "core/base/xBase.h"
#include "core/base/xBaseKind.h"
#include "core/credits/xCM.h"
#include "core/debug/xTrace.h"
#include "core/entity/xEnt.h"
#include "core/fx/xClimate.h"
#include "core/fx/xDecal.h"
#include "core/fx/xFX.h"
#include "core/fx/xFog.h"
#include "core/fx/xScreenWarp.h"
#include "core/logic/xFunctionGenerator.h"
#include "core/logic/xTimer.h"
#include "core/math/xRand.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/particle/xParEmitter.h"
#include "core/particle/xParSys.h"
#include "core/scene/xUpdateCull.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/surface/xSurface.h"
#include "game/camera/zCameraFly.h"
#include "game/enemy/zNMECentral.h"
#include "game/entity/zBusStop.h"
#include "game/entity/zDiscoFloor.h"
#include "game/entity/zEntButton.h"
#include "game/entity/zEntPickup.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/entity/zLight.h"
#include "game/entity/zLightning.h"
#include "game/entity/zRaceTimer.h"
#include "game/entity/zRing.h"
#include "game/entity/zSpotlight.h"
#include "game/entity/zTaxi.h"
#include "game/entity/zVent.h"
#include "game/event/zEvent.h"
#include "game/fx/zActionLine.h"
#include "game/fx/zDust.h"
#include "game/fx/zExplosion.h"
#include "game/fx/zFX.h"
#include "game/fx/zFire.h"
#include "game/fx/zFlameEmitter.h"
#include "game/fx/zLightweight.h"
#include "game/fx/zParPTank.h"
#include "game/fx/zParticle.h"
#include "game/fx/zParticleCustom.h"
#include "game/fx/zReactive.h"
#include "game/fx/zShrapnel.h"
#include "game/fx/zSmoke.h"
#include "game/fx/zSplash.h"
#include "game/hud/zHud.h"
#include "game/lod/zLOD.h"
#include "game/player/zEntPlayer.h"
#include "game/player/zRewardsMgr.h"
#include "game/sound/zStreamedSound.h"
#include "game/surface/zSurface.h"
#include "game/ui/zTalkBox.h"
#include "game/ui/zTextBox.h"
#include "game/ui/zUIMgr.h"
#include "game/zCutsceneMgr.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "game/zScript.h"
#include "platform/time/iTime.h"

#include <algorithm>
#include <iterator>

// Holds the dt of the latest zSceneUpdate call that got past its zero check; a zero step leaves it
// unchanged.
float gSceneUpdateTime = 0.0f;
// Horizontal and vertical screen offsets moved by updateScreenAdjust; after every adjusting frame
// each is clamped to plus or minus kScreenAdjLimit (0.2).
float offsetx = 0.0f;
float offsety = 0.0f;

namespace {

// A teleport or a camera cut longer than this makes the next frame check every culled
// object and level-of-detail entry instead of a slice.
constexpr float kSuddenMoveDistance = 5.0f;
// Percent of culled objects and level-of-detail entries handed to xUpdateCull_Update and
// zLOD_Update each frame; kSuddenPercent replaces it on a frame that follows a sudden move.
constexpr uint32_t kSlicePercent = 5;
constexpr uint32_t kSuddenPercent = 100;

constexpr float kScreenAdjLimit = 0.2f;
constexpr float kScreenAdjDPadStep = 0.001f;
constexpr float kScreenAdjStickStep = 0.00006f;
constexpr int kStickDeadZone = 45;
constexpr int kStickRange = 90;

// updateObjects passes over any object whose base flags carry this bit, or whose base type is
// above kLastUpdatedType.
constexpr uint16_t kBaseCulled = 0x40;
constexpr uint8_t kLastUpdatedType = 134;
constexpr uint32_t kEventDone = 191;

// A base type with no kind of its own; its objects run their update slot even while paused.
constexpr uint8_t BT_UPDATE_ALWAYS = 33;

// Base types whose objects run their own update slot, only while the game runs.
constexpr uint8_t kEntityUpdateTypes[] = {1,  4,  6,  8,  9,  10, 11, 12, 18,
                                          23, 24, 27, 41, 43, 47, 49, 66, 85};

// Set by updateSuddenMove when the player or the camera moved more than kSuddenMoveDistance since
// the previous check. It keeps its old value on frames where the player has no model matrix.
bool sSuddenMove = false;
xVec3 sLastPlayerPos = {0.0f, 0.0f, 0.0f};
xVec3 sLastCameraPos = {0.0f, 0.0f, 0.0f};

// Offsets saved by zSceneSetOldScreenAdj; pressing Y while adjusting puts them back.
float oldOffsetx = 0.0f;
float oldOffsety = 0.0f;
// A nonzero value turns on updateScreenAdjust's pad handling; zSceneEnableScreenAdj sets it and
// zScene_ScreenAdjustMode reads it back.
uint32_t enableScreenAdj = 0;

// Stored by zSceneCardCheckStartup_set and handed back unchanged by zSceneCardCheckStartup_get; no
// other code here reads them.
int32_t bytesNeeded = 0;
int32_t availOnDisk = 0;
int32_t neededFiles = 0;

// A linear search of the eighteen listed base types; a type that is not listed falls through to
// its kind's update in updateObject.
bool runsEntityUpdate(uint8_t type) {
    return std::find(std::begin(kEntityUpdateTypes), std::end(kEntityUpdateTypes), type) !=
           std::end(kEntityUpdateTypes);
}

// Only an entity has an update slot: an object of one of these types that is not one (its
// type comes from the asset) has nothing to run.
void entityUpdate(xBase* b, zScene* sc, float dt) {
    if (!xBaseIsEntity(b))
        return;
    xEnt* ent = xEntFromBase(b);
    if (ent->update != nullptr)
        ent->update(ent, sc, dt);
}

// The line that waits for its delay plays once the game clock reaches its time, through the
// same gate as a line asked for directly.
void updateStreamedSound() {
    // A remembered handle that has stopped playing is reset to -1, so a finished line no longer
    // counts as the last one played.
    iSndHandle& last = zStreamedSound::sLastPlayedSoundHdl;
    if (last != -1 && !xSndMgrIsPlaying(last))
        last = -1;

    zStreamedSound* snd = zStreamedSound::sDelayedSound;
    if (snd == nullptr || iTimeGetGame() < snd->nextTime)
        return;
    // The delayed slot is cleared before playing, so the sound plays only once, and any delay the
    // play call itself sets is not wiped afterwards.
    zStreamedSound::sDelayedSound = nullptr;
    snd->PlayIfAllowed();
}

// One stick axis: nothing inside the dead zone, then up to kStickRange steps either way.
int stickSteps(int8_t raw) {
    // Worked example: a raw value of 100 gives 55 steps, -60 gives -15, and anything from -45 to
    // 45 gives 0.
    const int v = raw;
    if (v > kStickDeadZone)
        return std::min(v - kStickDeadZone, kStickRange);
    if (v < -kStickDeadZone)
        return std::max(v + kStickDeadZone, -kStickRange);
    return 0;
}

// Runs on every update but does nothing until screen adjustment is enabled and pad 0 exists. Y
// restores the saved offsets and X zeroes them; X is tested second, so it wins when both are
// pressed in one frame.
void updateScreenAdjust() {
    _tagxPad* pad = globals.pad[0];
    if (enableScreenAdj == 0 || pad == nullptr)
        return;
    if (pad->pressed & XPAD_Y) {
        offsetx = oldOffsetx;
        offsety = oldOffsety;
    }
    if (pad->pressed & XPAD_X) {
        offsetx = 0.0f;
        offsety = 0.0f;
    }
    const int dx = stickSteps(pad->analogRaw[0]);
    const int dy = stickSteps(pad->analogRaw[1]);

    // Only one d-pad direction counts per frame, checked in the order up, down, left, right; up
    // lowers offsety.
    if (pad->held & XPAD_UP)
        offsety -= kScreenAdjDPadStep;
    else if (pad->held & XPAD_DOWN)
        offsety += kScreenAdjDPadStep;
    else if (pad->held & XPAD_LEFT)
        offsetx -= kScreenAdjDPadStep;
    else if (pad->held & XPAD_RIGHT)
        offsetx += kScreenAdjDPadStep;

    // The click plays on a fresh press of a direction, not on each frame it is held.
    if (pad->pressed & XPAD_DIRECTIONS)
        xSndMgrPlay(xSndMgrGetSoundGroup(xStrHash("mnu4_dial_click")), 0, nullptr, nullptr, nullptr,
                    nullptr, nullptr);

    // The stick adds to the d-pad: 55 steps on x moves offsetx by 0.0033 this frame. The clamp
    // then keeps each offset within 0.2 either way.
    offsetx += kScreenAdjStickStep * static_cast<float>(dx);
    offsety += kScreenAdjStickStep * static_cast<float>(dy);
    offsetx = std::clamp(offsetx, -kScreenAdjLimit, kScreenAdjLimit);
    offsety = std::clamp(offsety, -kScreenAdjLimit, kScreenAdjLimit);
}

// Compares this frame's player model position and camera position with the ones stored at the last
// check; the first check compares against the origin.
void updateSuddenMove() {
    xEnt* player = globals.player.ent;
    if (player == nullptr || player->model == nullptr || player->model->Mat == nullptr)
        return;
    const xVec3 playerPos = player->model->Mat->pos;
    const xVec3 cameraPos = globals.camera.mat.pos;
    // Movement of either one counts. For example, a teleport from (0,0,0) to (6,0,0) is 6 units,
    // which is over 5, so the next cull and level-of-detail pass checks everything.
    sSuddenMove = xVec3Dist(&playerPos, &sLastPlayerPos) > kSuddenMoveDistance ||
                  xVec3Dist(&cameraPos, &sLastCameraPos) > kSuddenMoveDistance;
    sLastPlayerPos = playerPos;
    sLastCameraPos = cameraPos;
}

// The base types whose rows run the entity's own update slot go by the base type the object
// reports, kinds or not; everything that reads a kind's own record goes through its kind.
void updateObject(xBase* b, zScene* sc, float dt, bool paused) {
    // Base type 33 runs its entity update every frame, paused or not. The listed entity types run
    // it only while unpaused and never reach their kind. Every other type goes through its kind's
    // update, which while paused also needs updatesWhilePaused to agree.
    const uint8_t type = b->baseType;
    if (type == BT_UPDATE_ALWAYS) {
        entityUpdate(b, sc, dt);
        return;
    }
    if (runsEntityUpdate(type)) {
        if (!paused)
            entityUpdate(b, sc, dt);
        return;
    }
    const xBaseKind* kind = b->kind;
    if (kind == nullptr || kind->update == nullptr)
        return;
    if (paused && (kind->updatesWhilePaused == nullptr || !kind->updatesWhilePaused(b)))
        return;
    zSceneTraceKind("update", kind);
    kind->update(b, sc, dt);
}

void updateObjects(zScene* sc, float dt, bool paused) {
    if (sc->updateList == nullptr)
        return;
    // Walks the update list in order up to numUpdate entries. Null, disabled, flagged or
    // out-of-range entries are skipped; none of them ends the walk.
    for (uint32_t i = 0; i < sc->numUpdate; i++) {
        xBase* b = sc->updateList[i];
        if (b == nullptr || !xBaseIsEnabled(b) || (b->baseFlags & kBaseCulled) ||
            b->baseType > kLastUpdatedType)
            continue;
        updateObject(b, sc, dt, paused);
    }
}

// The vents live together in the scene's object list; each runs, enabled or not.
void updateVents(zScene* sc, float dt) {
    if (sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b != nullptr && b->kind == &zVentKind)
            reinterpret_cast<zVent*>(b)->update(dt);
    }
}

void updateManagers(zScene* sc, float dt) {
    // The same percent rule as the update cull drives zLOD_Update here, but only on unpaused
    // frames, since zSceneUpdate calls this only then.
    const uint32_t percent = sSuddenMove ? kSuddenPercent : kSlicePercent;
    zEntSimpleObj_MgrCustomUpdate(sc, dt);
    xFXHighDynamicRangeUpdate(dt);
    zReactiveUpdate(dt);
    zSpotlight::update_all(dt);
    zFlameEmitter::update_all(dt);
    zSmokeUpdate(dt);
    zSplashUpdate(dt);
    zDustUpdate(dt);
    updateVents(sc, dt);
    xFXStreakUpdate(dt);
    xFXShineUpdate(dt);
    xFXFireworksUpdate(dt);
    zActionLineUpdate(dt);
    zLightningUpdate(dt);
    xClimateUpdate(&gClimate, dt);
    zShrapnel_Update(dt);
    zFire::update(dt);
    zExplosion::update(dt);
    zFXUpdate(dt);
    zLOD_Update(percent);
    zParticleUpdate(dt);
    zParticleCustomUpdate(dt);
    xDecal::update(dt);
    xDecalUpdate(dt);
    xScreenWarp::update(dt);
    xCMupdate(dt);
    zNMECentral_PostTimestep(dt);
    if (globals.player.rewardsMgr != nullptr)
        globals.player.rewardsMgr->Update(dt);
    z::lightweight_manager::update(dt);
    // A portal left pending by zSceneSwitch (one not handled within the scene) asks for the
    // scene-switch game state only after this frame's managers have all run.
    if (sc->pendingPortal != nullptr)
        zGameStateSwitch(eGameState_SceneSwitch);
}

} // namespace

// Paused in any mode other than intro, title or load, no tank updates. Paused in those modes, only
// tanks flagged ZPARPTANK_UPDATE_PAUSED update. Unpaused, every tank with an update slot updates.
// zSceneUpdate calls this last.
void zSceneUpdateParticleTanks(float dt) {
    const bool paused = zGameIsPaused();
    const eGameMode mode = zGameModeGet();
    if (paused && mode != eGameMode_Intro && mode != eGameMode_Title && mode != eGameMode_Load)
        return;
    if (gParPTank == nullptr)
        return;
    for (uint32_t i = 0; i < gNumParPTank; i++) {
        zParPTank& tank = gParPTank[i];
        if (tank.update != nullptr && (!paused || (tank.flags & ZPARPTANK_UPDATE_PAUSED)))
            tank.update(&tank, dt);
    }
}

void zSceneUpdate(float dt) {
    // A zero step skips the whole frame, including the particle tanks and the cutscene-done
    // notice, and leaves gSceneUpdateTime as it was.
    if (dt == 0.0f)
        return;
    zScene* sc = globals.sceneCur;
    const bool paused = zGameIsPaused();
    gSceneUpdateTime = dt;
    xTrace("scene update");

    if (!paused)
        zEntButton_SceneUpdate(dt);
    zEntPickup_SceneUpdate(dt);
    updateStreamedSound();

    if (globals.cmgr != nullptr)
        zCutsceneMgrUpdate(&globals.cmgr->base, sc, dt);
    else
        zHud::hud_system::instance().update(dt);
    // A skipped cutscene's manager hears on this update that it is done; clearing the pointer
    // right after sends the event only once.
    if (globals.skipCutsceneMgr != nullptr) {
        zEntEvent(nullptr, 0, &globals.skipCutsceneMgr->base, kEventDone, nullptr,
                  xParamWidget::none(), 0, FORCE_EVENT_IF_ENABLED);
        globals.skipCutsceneMgr = nullptr;
    }

    updateScreenAdjust();

    if (sc != nullptr) {
        ztextbox::update_all(*sc, dt);
        ztalkbox::update_all(*sc, dt);
    }
    zUIMgrUpdate(dt);

    updateSuddenMove();

    // The cull pass runs before the object loop, paused or not; after a sudden move it covers all
    // entries instead of five percent.
    xUpdateCull_Update(globals.updateMgr, sSuddenMove ? kSuddenPercent : kSlicePercent);

    if (sc != nullptr)
        updateObjects(sc, dt, paused);

    zNMECentral_Timestep(dt);
    zEntPickup_UpdateAll(dt);

    // The managers need a scene as well as an unpaused game; the object updates above have already
    // run whether paused or not.
    if (!paused && sc != nullptr)
        updateManagers(sc, dt);

    zSceneUpdateParticleTanks(dt);
}

// ---- Screen-position adjustment ----

uint32_t zScene_ScreenAdjustMode() {
    return enableScreenAdj;
}

void zSceneEnableScreenAdj(uint32_t on) {
    enableScreenAdj = on;
}

// Saves the current offsets as the ones Y restores during adjustment.
void zSceneSetOldScreenAdj() {
    oldOffsetx = offsetx;
    oldOffsety = offsety;
}

void zSceneCardCheckStartup_set(int32_t needed, int32_t available, int32_t files) {
    bytesNeeded = needed;
    availOnDisk = available;
    neededFiles = files;
}

// All three pointers must be valid, since they are written with no null check.
void zSceneCardCheckStartup_get(int32_t* needed, int32_t* available, int32_t* files) {
    *needed = bytesNeeded;
    *available = availOnDisk;
    *files = neededFiles;
}
