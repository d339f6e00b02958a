#include "game/scene/zScene.h"

void zSceneLoadPackFile(const char*, int, bool, void*) {}
void zSceneMemLvlChkCB() {}
uint32_t zScene_ScreenAdjustMode() {
    return 0;
}
