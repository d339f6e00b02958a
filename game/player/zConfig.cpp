#include "game/player/zConfig.h"

void zConfig_setScenePlayer_MapEntry(uint32_t, uint32_t) {}
void zConfig_setPointerPlayer_MapEntry(uint32_t, uint32_t) {}
