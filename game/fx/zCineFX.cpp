#include "game/fx/zCineFX.h"

void zCineFXStartup() {}
void zCineFXSceneSetup() {}

int zCineFXCutscenePrep(const xScene*, float, const zCutsceneMgr*) {
    return 0; // hook: until zCineFX
}
void zCineFXCutscene(const xScene*, float, const zCutsceneMgr*) {}     // hook: until zCineFX
void zCineFXCutsceneDone(const xScene*, float, const zCutsceneMgr*) {} // hook: until zCineFX
