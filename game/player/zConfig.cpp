

#include "game/player/zConfig.h"

#include "core/util/xUtil.h"

namespace {
constexpr uint32_t FIRST_PLAYER_TAG = xFourCC('P', 'L', 'S', '1');
} // namespace

uint32_t zConfig_getPlayerTag(uint32_t, int) {
    return FIRST_PLAYER_TAG;
}

int zConfig_getPlayerEnumIdx(uint32_t tag) {
    return tag == FIRST_PLAYER_TAG ? 0 : -1;
}

void zConfig_setScenePlayer_MapEntry(uint32_t, uint32_t) {}
void zConfig_setPointerPlayer_MapEntry(uint32_t, uint32_t) {}

int zConfig_getPlayerCount(uint32_t) {
    return 0;
}
uint32_t zConfig_getAlternateCostume(uint32_t) {
    return 0;
}
const char* zConfig_getPlayerModelInfoString(uint32_t) {
    return "";
}
