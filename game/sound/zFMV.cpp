#include "game/sound/zFMV.h"

// hook: until the movie table
const char* zFMVFileGetName(uint32_t) {
    return nullptr;
}

// hook: until the movie player
uint32_t zFMVPlay(const char*, uint32_t, float, uint32_t, bool, bool) {
    return 0;
}
