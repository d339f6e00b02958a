#include "core/model/xModel.h"

void xModelInitOnce() {}
void xModelInit() {}
void xModelPoolInit(uint32_t, uint32_t) {}

int32_t xModelInstStaticAlloc = 0;
