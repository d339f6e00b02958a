#include "core/pack/xST.h"

void* xSTFindAssetByType(uint32_t, int, uint32_t*) {
    return nullptr;
}

void xSTSetLocalizationCode(const char*) {}
const char* xSTGetLocalizationCode() { return ""; }
int xSTGetLocalizationEnum() { return 0; }
