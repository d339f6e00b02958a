/*
 * Drives one cutscene through a replaceable player made of create, loadStart, loadStep, update and
 * destroy. Preload creates the cutscene, starts its load and makes the manager the active one in
 * globals.cmgr. The load then finishes either at once in zCutsceneMgrFinishLoad or one step per
 * zCutsceneMgrUpdate. Each later update plays the cutscene, runs its effects and particle
 * emitters, and ends it on stop, skip, abort or its own end. Ending gives the player control and
 * visibility back and announces Done once. It may retry the release over several updates while
 * ending is set. The effects flag, hidden flag and forced-mode timer are module state shared by
 * all managers and reset on power-on.
 */
#include "game/zCutsceneMgr.h"

#include "core/base/xBaseKind.h"
#include "core/cutscene/xCutscene.h"
#include "core/debug/xTrace.h"
#include "core/util/xUtil.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "core/pad/xPad.h"
#include "core/particle/xParEmitter.h"
#include "core/render/xTextureManager.h"
#include "core/save/xSerial.h"
#include "core/snd/xSndMgr.h"
#include "core/str/xString.h"
#include "core/util/xEndian.h"
#include "game/event/zEvent.h"
#include "game/fx/zCineFX.h"
#include "game/fx/zParEmitter.h"
#include "game/player/zEntPlayer.h"
#include "game/camera/zCamera.h"
#include "game/scene/zScene.h"
#include "game/sound/zMusic.h"
#include "game/zGame.h"
#include "game/zGameState.h"
#include "game/zGlobals.h"
#include "host/os/hostOS.h"
#include "platform/camera/iCamera.h"
#include "platform/file/iFile.h"
#include "platform/system/iSystem.h"
#include "platform/trc/iTRC.h"

float gSkipTimeCutscene = 1.0f;

namespace {

// The events a manager sends and answers.
enum : uint32_t {
    EVENT_VISIBLE = 3,
    EVENT_INVISIBLE = 4,
    EVENT_CONTROL_OFF = 8,
    EVENT_CONTROL_ON = 9,
    EVENT_RESET = 10,
    EVENT_STOP = 19,
    EVENT_PLAY = 24,
    EVENT_PRELOAD = 190,
    EVENT_DONE = 191,
};

constexpr uint32_t ASSET_CSNM = xFourCC('C', 'S', 'N', 'M');
// The player may skip only once this much of the cutscene has played.
constexpr float SKIP_AFTER_SECS = 0.5f;
// Seconds each cutscene plays in the cinematics test mode.
constexpr float FORCED_CUTSCENE_SECS = 2.0f;
// Entities drawn by nobody while a cutscene runs.
constexpr uint8_t ENT_CUTSCENE_HIDDEN = 0x80;
// Entities that stay in view during cutscenes.
constexpr uint16_t BASE_CUTSCENE_VISIBLE = 0x8;

// The default player wraps xCutscene. zCutsceneMgrSetPlayer copies another table into sPlayer, and
// a null pointer brings this one back.
const zCutscenePlayer sCutsceneLayer = {xCutscene_Create, xCutscene_Destroy, xCutscene_LoadStart,
                                        iCSLoadStep, xCutscene_Update};
zCutscenePlayer sPlayer = sCutsceneLayer;

// Module state.
bool sCineFXRunning = false;
bool sEntitiesHidden = false;
// A single countdown serves every cutscene in the cinematics test mode and restarts at 2 s after
// each forced stop.
float sForcedTimeLeft = FORCED_CUTSCENE_SECS;

// The fixed model overrides: models of some cutscenes that need the render settings below,
// or a mark for the renderer.
struct modelOverride {
    const char* cutscene;
    const char* model;
    bool mark;
    bool settings;
};
// Rows are matched at play start by hashing both names. One cutscene may own several rows, and one
// model may appear under several cutscenes.
const modelOverride sModelOverrides[] = {
    {"enemy_popper_intro", "popper_t_bind.dff", false, true},
    {"enemy_fogger_intro", "signs.dff", true, false},
    {"enemy_fogger_intro", "lights.dff", true, false},
    {"enemy_spinner_intro", "virarov.dff", false, true},
    {"enemy_turret_intro", "virarov.dff", false, true},
    {"grim_keel", "virarov_bind.dff", false, true},
    {"grim_keel", "virarov02_bind.dff", false, true},
    {"enemy_critter_intro", "critter_01.dff", false, true},
    {"enemy_critter_intro", "critter_02.dff", false, true},
    {"enemy_critter_intro", "critter_03.dff", false, true},
    {"enemy_critter_intro", "critter_04.dff", false, true},
    {"enemy_critter_intro", "critter_05.dff", false, true},
    {"enemy_critter_intro", "critter_06.dff", false, true},
    {"enemy_critter_intro", "critter_07.dff", false, true},
    {"enemy_quorv_intro", "mini_quorv.dff", false, true},
    {"enemy_quorv_intro", "miniquorv_v1_bind.dff", false, true},
    {"cliff_monster_cine", "projectile_skel.dff", false, true},
};
static_assert(sizeof(sModelOverrides) / sizeof(sModelOverrides[0]) == 17);

// The render-settings block of the overridden models (64 bytes): the pipe records of their
// atomics, the first flagged 0x00401200 on layer 0x18, the rest zero.
struct modelSettings {
    xModelPipe pipes[8];
    modelSettings() : pipes() {
        pipes[0].Flags = 0x00401200;
        pipes[0].Layer = 0x18;
    }
};
const modelSettings sModelSettings;
static_assert(sizeof(sModelSettings) == 64);

xBase* playerBase() {
    return globals.player.ent != nullptr ? &globals.player.ent->base : nullptr;
}

void sendPlayer(uint32_t event) {
    if (xBase* p = playerBase())
        zEntEvent(p, event);
}

// Empty slots (id 0) are skipped, and an emitter is stopped only by clearing its running bit.
void emittersOff(const zCutsceneMgr* mgr) {
    for (int i = 0; i < ZCUTSCENEMGR_EMITTERS; i++) {
        const uint32_t id = mgr->asset->emitterID[i];
        if (id == 0)
            continue;
        if (xParEmitter* e = zParEmitterFind(id))
            e->emitFlags &= static_cast<uint8_t>(~XPAREMITTER_RUNNING);
    }
}

// Each emitter runs exactly while the cutscene time lies in its span.
void emittersFollowTime(const zCutsceneMgr* mgr, float t) {
    for (int i = 0; i < ZCUTSCENEMGR_EMITTERS; i++) {
        const uint32_t id = mgr->asset->emitterID[i];
        if (id == 0)
            continue;
        xParEmitter* e = zParEmitterFind(id);
        if (e == nullptr)
            continue;
        const float start = mgr->asset->startTime[i];
        const float end = mgr->asset->endTime[i];
        // For a span of 1 to 3 s, the emitter is off at t = 0.5, on at 1.5 and off after 3. One
        // switched off past its end is never restarted.
        if (e->emitFlags & XPAREMITTER_RUNNING) {
            if (t > end)
                e->emitFlags &= static_cast<uint8_t>(~XPAREMITTER_RUNNING);
        } else if (start <= t && t <= end) {
            e->emitFlags |= XPAREMITTER_RUNNING;
        }
    }
}

// The cutscene's effect table gets its ending calls while the cutscene is still there to
// name it; the next cutscene then prepares its own afresh.
void endEffects(zCutsceneMgr* mgr, xScene* sc, float dt) {
    // The flag keeps the ending calls to once, whether reset, exit, abort or a normal end arrives
    // first.
    if (!sCineFXRunning)
        return;
    zCineFXCutsceneDone(sc, dt, mgr);
    sCineFXRunning = false;
}

// The cutscene is gone: the manager is idle again and the camera gets its view back.
void dropCutscene(zCutsceneMgr* mgr) {
    emittersOff(mgr);
    mgr->csn = nullptr;
    mgr->ending = 0;
    if (globals.cmgr == mgr)
        globals.cmgr = nullptr;
    // The field of view saved at preload is put back.
    if (gCameraScreen != nullptr)
        gCameraScreen->set_fov(mgr->oldfov);
}

void startPlay(zCutsceneMgr* mgr) {
    // Overrides are applied before Play goes out on the links, then the player loses control and
    // is hidden.
    zCutsceneMgrPlayStart(mgr);
    zEntEvent(&mgr->base, &mgr->base, EVENT_PLAY);
    sendPlayer(EVENT_CONTROL_OFF);
    sendPlayer(EVENT_INVISIBLE);
}

// The cinematics test mode plays the scene's cutscenes one after the other.
void preloadNextForced() {
    // forcedCutscene is the 1-based index of the next cutscene to preload. With three cutscenes, n
    // = 2 preloads the second and leaves 3, while n = 4 preloads nothing and wraps the counter to
    // 1.
    if (globals.ForceAllCinematics == 0 || globals.forcedCutscene <= 0)
        return;
    const zGameAssetFuncs& assets = zGameGetAssetFuncs();
    const int count = assets.countByType(ASSET_CSNM);
    const int n = globals.forcedCutscene;
    if (n <= count) {
        uint32_t size = 0;
        const void* data = assets.findByType(ASSET_CSNM, n - 1, &size);
        // The record must be long enough to hold the id before the id is read.
        if (data != nullptr && size >= sizeof(xBaseAsset))
            zEntEvent(zSceneFindObject(static_cast<const xBaseAsset*>(data)->id), EVENT_PRELOAD);
    } else {
        globals.forcedCutscene = 0;
    }
    globals.forcedCutscene++;
}

void endCutscene(zCutsceneMgr* mgr, xScene* sc, float dt) {
    endEffects(mgr, sc, dt);
    // A cutscene that cannot be released yet is tried again next update; the end itself is
    // announced once.
    const bool announced = mgr->ending != 0;
    // A nonzero result means the cutscene was released. Otherwise ending stays set, and the next
    // update calls back here.
    if (sPlayer.destroy(mgr->csn) != 0)
        dropCutscene(mgr);
    else
        mgr->ending = 1;
    if (announced)
        return;
    OSReport("cutscene ended\n");

    if (mgr->musicPaused) {
        mgr->musicPaused = 0;
        zMusicUnpause();
    }
    sendPlayer(EVENT_CONTROL_ON);
    sendPlayer(EVENT_VISIBLE);
    zEntEvent(&mgr->base, &mgr->base, EVENT_DONE);
    iCameraSetNearFarClip(0.0f, 0.0f);
    preloadNextForced();
}

// Entities are hidden exactly while a manager is active.
void hideEntities() {
    const bool hide = globals.cmgr != nullptr;
    // Work is done only when the active state changes, so calling this every update is cheap.
    if (hide == sEntitiesHidden)
        return;
    sEntitiesHidden = hide;
    zScene* sc = globals.sceneCur;
    if (sc == nullptr || sc->objects == nullptr)
        return;
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || !xBaseIsEntity(b))
            continue;
        xEnt* ent = xEntFromBase(b);
        if (hide) {
            // Hiding skips entities flagged to stay visible, while showing clears the flag on
            // every entity.
            if (b->baseFlags & BASE_CUTSCENE_VISIBLE)
                continue;
            ent->flags |= ENT_CUTSCENE_HIDDEN;
        } else {
            ent->flags &= static_cast<uint8_t>(~ENT_CUTSCENE_HIDDEN);
        }
        // Each changed entity gets its visibility callback, so the flag takes effect at once.
        if (ent->visUpdate != nullptr)
            ent->visUpdate(ent);
    }
}

void preload(zCutsceneMgr* mgr, const float* param) {
    // The music pause happens before the active check, so it applies even when another manager's
    // cutscene runs. Only this manager's end resumes the music.
    if (param != nullptr && param[0] == 0.0f) {
        mgr->musicPaused = 1;
        zMusicPause();
    }
    // Only one manager is active at a time; a preload while another runs is ignored.
    if (globals.cmgr != nullptr)
        return;
    // Texture memory is released, blocking, before the cutscene is created.
    xTextureManager::Get().FreeMemoryBlockingCall();
    mgr->stop = 0;
    xCutscene_SetGameLinks({zCamAdd, zCamRemove, &gSoak});
    mgr->csn = sPlayer.create(mgr->asset->cutsceneID, mgr->asset->options);
    if (mgr->csn == nullptr)
        return;
    // A cutscene whose file cannot be opened does not start.
    if (sPlayer.loadStart(mgr->csn) == 0) {
        sPlayer.destroy(mgr->csn);
        mgr->csn = nullptr;
        return;
    }
    globals.cmgr = mgr;
    mgr->ending = 0;
    mgr->oldfov = gCameraScreen != nullptr ? gCameraScreen->fov : 0.0f;
    // param[1] == 0 leaves the load to later updates; a null param loads and starts at once.
    if (param != nullptr && param[1] == 0.0f)
        return; // the update finishes the load
    zCutsceneMgrFinishLoad(&mgr->base);
}

} // namespace

void zCutsceneMgrSetPlayer(const zCutscenePlayer* player) {
    sPlayer = player != nullptr ? *player : sCutsceneLayer;
}

void zCutsceneMgrResetModule() {
    sCineFXRunning = false;
    sEntitiesHidden = false;
    sForcedTimeLeft = FORCED_CUTSCENE_SECS;
}

namespace {
// A run switched off in a forced cutscene left part of its time limit used.
const bool sPowerOnHooked = hostAddPowerOnHook(zCutsceneMgrResetModule);
} // namespace

void zCutsceneMgrInit(zCutsceneMgr* mgr, xAssetView view) {
    xBaseInit(&mgr->base, view.at<xBaseAsset>(0));
    mgr->asset = view.at<zCutsceneMgrAsset>(0);
    mgr->csn = nullptr;
    mgr->stop = 0;
    mgr->musicPaused = 0;
    mgr->ending = 0;
    // Each manager's init clears the module-wide hidden state.
    sEntitiesHidden = false;
    // Unlike other assets, a short asset leaves no event callback set.
    if (mgr->asset == nullptr) {
        mgr->base.linkCount = 0;
        return;
    }
    mgr->base.eventFunc = zCutsceneMgrEventCB;
    xBaseSetLinks(&mgr->base, view, sizeof(zCutsceneMgrAsset));
}

int32_t zCutsceneMgrEventCB(xBase*, xBase* to, uint32_t event, const float* param, xParamWidget,
                            uint32_t) {
    zCutsceneMgr* mgr = xKindRecord<zCutsceneMgr>(to);
    if (mgr->asset == nullptr)
        return 1;

    // With cutscenes turned off, a preload sends Play and Done right away so the links still fire,
    // and every other event is ignored.
    if (globals.NoCutscenes) {
        if (event == EVENT_PRELOAD) {
            OSReport("cutscene skipped\n");
            globals.skipCutsceneMgr = mgr;
            zEntEvent(&mgr->base, &mgr->base, EVENT_PLAY);
            zEntEvent(&mgr->base, &mgr->base, EVENT_DONE);
        }
        return 1;
    }

    switch (event) {
    case EVENT_RESET:
        xBaseReset(&mgr->base, &mgr->asset->base);
        // On reset the cutscene is forgotten whatever destroy returns.
        if (mgr->csn != nullptr) {
            endEffects(mgr, globals.sceneCur, 0.0f);
            sPlayer.destroy(mgr->csn);
        }
        mgr->csn = nullptr;
        mgr->ending = 0;
        // An active manager without its cutscene would be driven on nothing.
        if (globals.cmgr == mgr)
            globals.cmgr = nullptr;
        zEntPlayerControlOn(ZCONTROL_OWNER_CUTSCENE);
        sEntitiesHidden = false;
        break;
    case EVENT_STOP:
        mgr->stop = 1;
        break;
    case EVENT_PRELOAD:
        preload(mgr, param);
        break;
    default: // Play and Done exist for the links
        break;
    }
    return 1;
}

void zCutsceneMgrFinishLoad(xBase* b) {
    zCutsceneMgr* mgr = xKindRecord<zCutsceneMgr>(b);
    if (mgr == nullptr || mgr->csn == nullptr)
        return;
    xTrace("cutscene load");
    // The blocking load keeps disk checks, file reads and sound running. An aborted load does not
    // start and is left for the update to release.
    while (mgr->csn->ready == 0 && mgr->csn->aborted == 0) {
        iTRCDisk::TRCCheck();
        iFileAsyncService();
        xSndMgrUpdate();
        sPlayer.loadStep(mgr->csn);
    }
    if (mgr->csn->ready != 0)
        startPlay(mgr);
}

void zCutsceneMgrPlayStart(zCutsceneMgr* mgr) {
    xCutscene* csn = mgr->csn;
    if (csn == nullptr || csn->loaded == nullptr)
        return;
    // Only model records that actually loaded an object are changed.
    for (const modelOverride& row : sModelOverrides) {
        if (xStrHash(row.cutscene) != mgr->asset->cutsceneID)
            continue;
        const uint32_t model = xStrHash(row.model);
        for (uint32_t i = 0; i < csn->toc.numData; i++) {
            const xCutsceneData& rec = csn->toc.data[i];
            if (rec.assetID != model || (rec.dataType & XCSN_KIND_MASK) != XCSN_KIND_MODEL ||
                csn->loaded[i].object == nullptr)
                continue;
            if (row.mark)
                csn->loaded[i].flags |= XCSN_FLAG_NO_SHADOW;
            if (row.settings)
                csn->pipes[i] = sModelSettings.pipes;
        }
    }
}

void zCutsceneMgrUpdate(xBase* b, xScene* sc, float dt) {
    // A paused game skips everything, the entity hiding included.
    if (zGameIsPaused())
        return;
    zCutsceneMgr* mgr = xKindRecord<zCutsceneMgr>(b);
    xCutscene* csn = mgr->csn;

    if (csn == nullptr) {
        // Nothing to drive: the manager is idle.
        if (globals.cmgr == mgr)
            globals.cmgr = nullptr;
    } else if (mgr->ending) {
        endCutscene(mgr, sc, dt);
    } else if (csn->aborted != 0) {
        // The effect table is found through the cutscene, which its release clears: the
        // effects end first.
        endEffects(mgr, sc, dt);
        if (sPlayer.destroy(csn) != 0)
            dropCutscene(mgr);
    } else if (csn->ready == 0) {
        sPlayer.loadStep(csn);
        if (csn->ready != 0) {
            startPlay(mgr);
            // A load finished here prepares the effects at once. A load finished in
            // zCutsceneMgrFinishLoad prepares them on the first play update.
            sCineFXRunning = zCineFXCutscenePrep(sc, dt, mgr) != 0;
        }
    } else {
        if (!sCineFXRunning)
            sCineFXRunning = zCineFXCutscenePrep(sc, dt, mgr) != 0;
        if (sCineFXRunning)
            zCineFXCutscene(sc, dt, mgr);
        emittersFollowTime(mgr, csn->time);

        if (globals.ForceAllCinematics != 0) {
            sForcedTimeLeft -= dt;
            // At 60 updates per second, the 2 s limit runs out after about 120 updates.
            if (sForcedTimeLeft < 0.0f) {
                mgr->stop = 1;
                sForcedTimeLeft = FORCED_CUTSCENE_SECS;
            }
        }

        bool goesOn = false;
        // Once stop is set the player is no longer updated, so goesOn stays false and the cutscene
        // ends in this same update.
        if (mgr->stop == 0) {
            goesOn = sPlayer.update(csn, dt) != 0;
            const _tagxPad* pad = globals.pad[0];
            // A skip counts only after 0.5 s of play and only while the cutscene goes on. The
            // press sets stop, which ends the cutscene on the next update.
            if (goesOn && csn->time > SKIP_AFTER_SECS && pad != nullptr &&
                (pad->pressed & (XPAD_A | XPAD_Y)) != 0)
                mgr->stop = 1;
        }
        if (!goesOn)
            endCutscene(mgr, sc, dt);
    }

    // This runs after each unpaused update, so the hidden state follows globals.cmgr.
    hideEntities();
}

void zCutsceneMgrFinishExit(xBase* b) {
    zCutsceneMgr* mgr = xKindRecord<zCutsceneMgr>(b);
    if (mgr == nullptr || mgr->csn == nullptr) {
        if (globals.cmgr == mgr)
            globals.cmgr = nullptr;
        return;
    }
    // A read still in progress must finish before the cutscene can be released.
    while (mgr->csn->readBusy != 0) {
        iFileAsyncService();
        xSndMgrUpdate();
        iVSync();
    }
    endEffects(mgr, globals.sceneCur, 0.0f);
    // If the release returns 0, the cutscene and the active slot are both kept.
    if (sPlayer.destroy(mgr->csn) != 0) {
        sendPlayer(EVENT_CONTROL_ON);
        sendPlayer(EVENT_VISIBLE);
        emittersOff(mgr);
        mgr->csn = nullptr;
        mgr->ending = 0;
        if (globals.cmgr == mgr)
            globals.cmgr = nullptr;
    }
}

// This kind lists no save or load, so a manager's state is not saved.
const xBaseKind zCutsceneMgrKind = {
    .name = "CutSceneMgr",
    .baseType = 40,
    .size = sizeof(zCutsceneMgr),
    .assetSize = sizeof(zCutsceneMgrAsset),
    .init = xKindInit<zCutsceneMgrInit>,
};
