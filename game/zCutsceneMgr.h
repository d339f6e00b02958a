// Cutscene managers: the scene objects that start, run and end in-engine cutscenes. Data
// sends one Preload; it loads its cutscene, takes control from the player and hides the
// player, keeps its particle emitters running during their spans, lets the player skip, and
// on the end gives everything back and says Done. At most one manager is active at a time
// (globals.cmgr).
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstdint>

// Seconds before the player may skip a cutscene (at least 1).
extern float gSkipTimeCutscene;

class xSerial;
struct xCutscene;
struct xScene;

constexpr int ZCUTSCENEMGR_EMITTERS = 15;

// "CSNM" asset (big-endian, used in place); links follow the record.
struct zCutsceneMgrAsset {
    xBaseAsset base;
    be<uint32_t> cutsceneID;    // the name hash of the cutscene in the scene's cutscene table
    be<uint32_t> playerData[2]; // the cutscene player's own
    be<uint32_t> options;       // handed to the cutscene player at creation
    be<float> startTime[ZCUTSCENEMGR_EMITTERS];
    be<float> endTime[ZCUTSCENEMGR_EMITTERS];
    be<uint32_t> emitterID[ZCUTSCENEMGR_EMITTERS]; // 0: an empty slot
};
static_assert(sizeof(zCutsceneMgrAsset) == 204);

struct zCutsceneMgr {
    xBase base;
    const zCutsceneMgrAsset* asset;
    // The cutscene being loaded or played; null when none.
    xCutscene* csn;
    // Set to end the cutscene at the next update.
    uint32_t stop;
    // The camera's field of view when the Preload came.
    float oldfov;
    // Set when the Preload paused the music; the end resumes it.
    uint8_t musicPaused;
    // Set once the end has been announced; only the release of the cutscene is left.
    uint8_t ending;
};

// Scene creation of a "CSNM" asset (204 bytes, then the links); one too short for its
// record keeps none and answers no events.
void zCutsceneMgrInit(zCutsceneMgr* mgr, xAssetView view);

int32_t zCutsceneMgrEventCB(xBase* from, xBase* to, uint32_t event, const float* param,
                            xParamWidget widget, uint32_t widgetID);

// Blocks until the manager's cutscene is loaded, then starts it: the model overrides, Play
// to itself, ControlOff and Invisible to the player. Nothing without a cutscene; a cutscene
// whose load failed is left for the update to drop.
void zCutsceneMgrFinishLoad(xBase* mgr);
// Gives the loaded cutscene's models their fixed overrides: the mark (no shadow) and the
// render settings (a blended pipe).
void zCutsceneMgrPlayStart(zCutsceneMgr* mgr);
// The active manager's per-frame step, run by the scene update in place of the HUD's.
void zCutsceneMgrUpdate(xBase* mgr, xScene* sc, float dt);
// Ends the active manager's cutscene at once (scene exit): waits for its reads, releases it
// and gives the player back control and visibility.
void zCutsceneMgrFinishExit(xBase* mgr);

// A cutscene manager keeps nothing in the save data.
inline void zCutsceneMgrSave(zCutsceneMgr*, xSerial*) {}
inline void zCutsceneMgrLoad(zCutsceneMgr*, xSerial*) {}

// The cutscene player the managers drive: the cutscene layer, unless a test stands in for
// it; null puts the cutscene layer back.
struct zCutscenePlayer {
    xCutscene* (*create)(uint32_t id, uint32_t options);
    int32_t (*destroy)(xCutscene* csn);
    int32_t (*loadStart)(xCutscene* csn);
    int32_t (*loadStep)(xCutscene* csn);
    int32_t (*update)(xCutscene* csn, float dt);
};
void zCutsceneMgrSetPlayer(const zCutscenePlayer* player);

// Forgets the module's state (entities shown, effects off, the test mode's time limit back to
// 2 s), as at power-on.
void zCutsceneMgrResetModule();

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCutsceneMgrKind;
