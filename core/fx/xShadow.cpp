#include "core/fx/xShadow.h"

void xShadowInit() {}

// hook: until the shadow renderer
void xShadowSetLight(xVec3*, xVec3*, float) {}

// hook: until the shadow renderer
void xShadowVertical_FillCache(xShadowCache* cache, xVec3*, float, float, float) {
    cache->polyCount = 0;
}

// hook: until the shadow renderer
void xShadowCameraUpdate(void*, void (*)(void*), xVec3*, float, int) {}

// hook: until the shadow renderer
void xShadowVertical_DrawCache(xShadowCache*, float, float, int, RwMatrixTag*, RwRaster*) {}
