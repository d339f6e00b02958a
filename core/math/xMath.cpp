#include "core/math/xMath.h"

void xMathInit() {}
void xMathExit() {}

float xAngleClampFast(float a) {
    constexpr float TWO_PI = 6.28318530717958647692f;
    if (a < 0.0f)
        return a + TWO_PI;
    if (a >= TWO_PI)
        return a - TWO_PI;
    return a;
}
