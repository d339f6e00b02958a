#include "core/math/xRand.h"

void xrand_RandomInit() {}
