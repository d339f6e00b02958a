#include "game/enemy/zNMESupport.h"

#include <cstring>

xParabola g_parabPool[NMEC_PARABOLA_COUNT];
uint8_t g_parabInUseFlags[NMEC_PARABOLA_COUNT];
xShadowSimpleCache g_simpShads[NMEC_SIMPSHADOW_COUNT];
uint8_t g_simpShadsInUseFlags[NMEC_SIMPSHADOW_COUNT];
xShadowCache g_shadCaches[NMEC_SHADCACHE_COUNT];
uint8_t g_shadCachesInUseFlags[NMEC_SHADCACHE_COUNT];

namespace {

template <typename T, int N> T* reserve(T (&pool)[N], uint8_t (&used)[N]) {
    for (int i = 0; i < N; i++) {
        if (used[i] == 0) {
            used[i] = 1;
            pool[i] = T{};
            return &pool[i];
        }
    }
    return nullptr;
}

template <typename T, int N> void release(T (&pool)[N], uint8_t (&used)[N], const T* p) {
    for (int i = 0; i < N; i++)
        if (&pool[i] == p)
            used[i] = 0;
}

} // namespace

xParabola* NMEC_ParabolaReserve() {
    return reserve(g_parabPool, g_parabInUseFlags);
}

void NMEC_ParabolaRelease(xParabola* p) {
    release(g_parabPool, g_parabInUseFlags, p);
}

xShadowSimpleCache* NMEC_SimpShadowCacheReserve() {
    xShadowSimpleCache* c = reserve(g_simpShads, g_simpShadsInUseFlags);
    if (c != nullptr)
        c->flags = 0x000B;
    return c;
}

void NMEC_SimpShadowCacheRelease(xShadowSimpleCache* cache) {
    release(g_simpShads, g_simpShadsInUseFlags, cache);
}

xShadowCache* NMEC_ShadowCacheReserve() {
    return reserve(g_shadCaches, g_shadCachesInUseFlags);
}

void NMEC_ShadowCacheRelease(xShadowCache* cache) {
    release(g_shadCaches, g_shadCachesInUseFlags, cache);
}

void NMEC_SharedPoolsReset() {
    std::memset(g_parabInUseFlags, 0, sizeof g_parabInUseFlags);
    std::memset(g_simpShadsInUseFlags, 0, sizeof g_simpShadsInUseFlags);
    std::memset(g_shadCachesInUseFlags, 0, sizeof g_shadCachesInUseFlags);
}
