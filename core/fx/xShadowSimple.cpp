#include "core/fx/xShadowSimple.h"

void xShadowSimple_Init() {}

// hook: until xShadowSimple
void xShadowSimple_CacheInit(xShadowSimpleCache* cache, xEnt* ent, uint8_t alpha) {
    *cache = {};
    cache->flags = 0x1;
    cache->alpha = alpha;
    cache->rememberedSize = -1.0f;
    cache->levelFloor = 1.0e38f;
    cache->floorHeight = 1.0e38f;
    cache->tri[0].x = 1.0e38f;
    cache->owner = ent;
}

// hook: until xShadowSimple
void xShadowSimple_Add(xShadowSimpleCache*, xEnt*, float, float) {}
