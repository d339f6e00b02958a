#include "core/pack/xST.h"

void* xSTFindAsset(uint32_t, uint32_t* size) {
    if (size)
        *size = 0;
    return nullptr;
}

void* xSTFindAssetByType(uint32_t, int, uint32_t*) {
    return nullptr;
}

const char* xSTAssetName(uint32_t) {
    return nullptr;
}

void xSTSetLocalizationCode(const char*) {}
const char* xSTGetLocalizationCode() { return ""; }
int xSTGetLocalizationEnum() { return 0; }
