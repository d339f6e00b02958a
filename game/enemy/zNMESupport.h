// Pools the enemy code shares with the hazards and the bosses: 256 parabolas, 64 simple
// shadow caches and 4 projected shadow caches. A slot is free while its in-use byte is 0;
// a reserve takes the first free slot in index order, zeroed; a release clears its byte.
// The support module "MSUP" frees them all when a scene is prepared or reset.
#pragma once

#include "core/collision/xCollide.h"
#include "core/fx/xShadow.h"
#include "core/fx/xShadowSimple.h"

#include <cstdint>

constexpr int32_t NMEC_PARABOLA_COUNT = 256;
constexpr int32_t NMEC_SIMPSHADOW_COUNT = 64;
constexpr int32_t NMEC_SHADCACHE_COUNT = 4;

extern xParabola g_parabPool[NMEC_PARABOLA_COUNT];
extern uint8_t g_parabInUseFlags[NMEC_PARABOLA_COUNT];
extern xShadowSimpleCache g_simpShads[NMEC_SIMPSHADOW_COUNT];
extern uint8_t g_simpShadsInUseFlags[NMEC_SIMPSHADOW_COUNT];
extern xShadowCache g_shadCaches[NMEC_SHADCACHE_COUNT];
extern uint8_t g_shadCachesInUseFlags[NMEC_SHADCACHE_COUNT];

// The first free parabola, zeroed; null when all are taken.
xParabola* NMEC_ParabolaReserve();
// A pointer that is not one of the pool's changes nothing.
void NMEC_ParabolaRelease(xParabola* p);
// The first free simple shadow cache, zeroed, flags 0x000B; null when all are taken.
xShadowSimpleCache* NMEC_SimpShadowCacheReserve();
void NMEC_SimpShadowCacheRelease(xShadowSimpleCache* cache);
// The first free projected shadow cache, zeroed; null when all are taken.
xShadowCache* NMEC_ShadowCacheReserve();
void NMEC_ShadowCacheRelease(xShadowCache* cache);
// Marks every slot of the three pools free.
void NMEC_SharedPoolsReset();
