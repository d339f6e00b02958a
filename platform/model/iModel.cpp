#include "platform/model/iModel.h"

uint8_t iModelGetMaterialAlpha(const RpAtomic*) {
    return 255;
}

float iModelGetBoundRadius(const RpAtomic*) {
    return 0.0f;
}

void iModelSetBoundRadius(RpAtomic*, float) {}
