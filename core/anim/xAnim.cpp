#include "core/anim/xAnim.h"

void xAnimInit() {}

xAnimFile* xAnimFileNew(void*, const char*, uint32_t, xAnimFile** out) {
    if (out != nullptr)
        *out = nullptr;
    return nullptr;
}

void xAnimTempTransitionInit(uint32_t) {}
void xAnimTempStateInit(uint32_t) {}
