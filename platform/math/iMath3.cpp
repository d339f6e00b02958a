#include "platform/math/iMath3.h"

void iMath3Init() {}
