#include "core/math/xMath3.h"

void xMath3Init() {}
