#include "core/entity/xFFX.h"

void xFFXApply(xEnt*, xScene*, float) {}
