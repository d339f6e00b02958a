#include "platform/model/iModel.h"

uint8_t iModelGetMaterialAlpha(const RpAtomic*) {
    return 255;
}

float iModelGetBoundRadius(const RpAtomic*) {
    return 0.0f;
}

void iModelSetBoundRadius(RpAtomic*, float) {}

RpAtomic* iModelFile_RWMultiAtomic(RpAtomic*) {
    return nullptr;
}

uint32_t iModelNumBones(RpAtomic*) {
    return 0;
}

void iModelSetMaterialTexture(RpAtomic*, void*) {}
void iModelResetMaterial(RpAtomic*) {}
