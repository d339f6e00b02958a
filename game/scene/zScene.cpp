#include "game/scene/zScene.h"

void zSceneLoadPackFile(const char*, int, bool, void*) {}
void zSceneMemLvlChkCB() {}
