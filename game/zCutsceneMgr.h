// Cutscene managers: the scene objects that start, run and end in-engine cutscenes.
#pragma once

#include "core/base/xBase.h"

// Seconds before the player may skip a cutscene (at least 1).
extern float gSkipTimeCutscene;

#include <cstdint>

class xSerial;
struct xCutscene;
struct xScene;

struct zCutsceneMgr {
    xBase base;
    const void* asset;
    // The cutscene being loaded or played; null when none.
    xCutscene* csn;
};

// Scene creation of a "CSNM" asset (204 bytes, then the links); one too short for its
// record keeps none.
inline void zCutsceneMgrInit(zCutsceneMgr* mgr, xAssetView view) {
    xBaseAsset* asset = view.at<xBaseAsset>(0);
    xBaseInit(&mgr->base, asset);
    mgr->asset = view.size >= 204 ? asset : nullptr;
    if (mgr->asset == nullptr)
        mgr->base.linkCount = 0;
    else
        xBaseSetLinks(&mgr->base, view, 204);
}

// Does nothing yet. Once built: a cutscene manager keeps nothing in the save data.
inline void zCutsceneMgrSave(zCutsceneMgr*, xSerial*) {} // hook: until zCutsceneMgr
inline void zCutsceneMgrLoad(zCutsceneMgr*, xSerial*) {} // hook: until zCutsceneMgr

// Does nothing yet. Once built: the active manager's per-frame step, run by the scene update in
// place of the HUD's.
inline void zCutsceneMgrUpdate(xBase*, xScene*, float) {} // hook: until zCutsceneMgr

// Blocks until the manager's cutscene is loaded, then starts it.
void zCutsceneMgrFinishLoad(xBase* mgr);

// Does nothing yet. Once built: ends the playing cutscene at once, as a scene exit needs.
inline void zCutsceneMgrFinishExit(xBase*) {} // hook: until zCutsceneMgr

struct xBaseKind;
// Object kinds of this module (core/base/xBaseKind.h).
extern const xBaseKind zCutsceneMgrKind;
