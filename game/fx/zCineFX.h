// The per-cutscene effect tables.
#pragma once

void zCineFXStartup();
// Prepares the cinematic effects once the scene is set up.
void zCineFXSceneSetup();

struct xScene;
struct zCutsceneMgr;
// Does nothing yet and finds no effects (0). Once built: prepares the cinematic effects of
// the manager's cutscene; non-zero when there are effects to run.
int zCineFXCutscenePrep(const xScene* sc, float dt, const zCutsceneMgr* mgr);
// Does nothing yet. Once built: runs the cutscene's cinematic effects for one frame.
void zCineFXCutscene(const xScene* sc, float dt, const zCutsceneMgr* mgr);
// Does nothing yet. Once built: ends them.
void zCineFXCutsceneDone(const xScene* sc, float dt, const zCutsceneMgr* mgr);
