#include "game/camera/zCamera.h"

void zCamSceneEnter(zScene&, const xMat4x3&) {}
void zCamSceneExit() {}
void zCamReset(const xMat4x3&) {}
void zCamUpdate(float) {}
void zCamPrepareRender() {}
void zCamBeginRender() {}
void zCamEndRender() {}
