#include "core/anim/xAnim.h"

void xAnimInit() {}
