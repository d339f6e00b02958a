#include "core/math/xMath.h"

void xMathInit() {}
void xMathExit() {}
