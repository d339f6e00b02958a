

#include "game/player/zConfig.h"

void zConfig_setScenePlayer_MapEntry(uint32_t, uint32_t) {}
void zConfig_setPointerPlayer_MapEntry(uint32_t, uint32_t) {}

int zConfig_getPlayerCount(uint32_t) {
    return 0;
}
uint32_t zConfig_getPlayerTag(uint32_t, int) {
    return 0;
}
uint32_t zConfig_getAlternateCostume(uint32_t) {
    return 0;
}
const char* zConfig_getPlayerModelInfoString(uint32_t) {
    return "";
}
