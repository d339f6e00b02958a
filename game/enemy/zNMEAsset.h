// Enemy assets: the "DYNA" types that make enemies.
#pragma once

#include <cstdint>

struct zScene;

// The number of enemy assets of the loaded packs (also written to `a`, with 0 to `b`, when
// given). No enemy types are known until the enemy framework is built: 0.
inline int32_t zNMEAsset_CountEnemies(int32_t* a, int32_t* b) {
    if (a != nullptr)
        *a = 0;
    if (b != nullptr)
        *b = 0;
    return 0;
}
// Does nothing yet. Once built: makes every enemy of the loaded packs.
inline void zNMEAsset_CreateEnemies() {} // hook: until zNMEAsset
// Does nothing yet. Once built: places the enemies in the scene's object list from `*index` on,
// advancing it.
inline void zNMEAsset_RegisterEnemies(zScene*, int32_t*) {} // hook: until zNMEAsset
