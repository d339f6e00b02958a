#include "core/math/xRand.h"

void xrand_RandomInit() {}

int xRegionCodeIsValid(const char*) { return 0; }
