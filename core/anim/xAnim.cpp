#include "core/anim/xAnim.h"

void xAnimInit() {}

xAnimFile* xAnimFileNew(void*, const char*, uint32_t, xAnimFile** out) {
    if (out != nullptr)
        *out = nullptr;
    return nullptr;
}

void xAnimTempTransitionInit(uint32_t) {}
void xAnimTempStateInit(uint32_t) {}

xMemPool* xAnimScenePool = nullptr;

// hook: until the animation player is built
xAnimPlay* xAnimPoolAlloc(xMemPool*, void*, xAnimTable*, xModelInstance*) {
    return nullptr;
}
// hook: until the animation player is built
void xAnimPoolFree(xAnimPlay*) {}
// hook: until the animation player is built
void xAnimPlayChooseTransition(xAnimPlay*) {}
// hook: until the animation player is built
void xAnimPlayUpdate(xAnimPlay*, float) {}
// hook: until the animation player is built
void xAnimPlayEval(xAnimPlay*) {}
