// The shadow manager: the scene's shadow casters, sorted each frame (the player and boulders
// first, then by distance from the camera). The first three hold one of the three vertical
// shadow caches and get a projected shadow once theirs is filled (one fill a frame, oldest
// first); every other caster, and one whose cache is not filled yet, gets a blob shadow
// from its simple-shadow cache.
#pragma once

#include <cstdint>

struct xEnt;
struct xShadowCache;
struct xVec3;

// One registered caster.
struct xShadowMgr {
    xEnt* ent;
    xShadowCache* cache; // one of the three caches, or null
    int32_t age;         // frames since the cache was filled; 1000 when new
    int32_t valid;       // 1 once the cache was filled for this caster
};

// The shadow centre, radius and opacity of a caster (kind 0 for the cache fill, 1 for the
// projected shadow); the game registers its entity code here. Without it: the model position,
// radius 1 and opacity 0.3.
typedef void (*xShadowParamsHook)(xEnt* ent, xVec3* centre, float* radius, float* opacity,
                                  int kind);
void xShadowManager_SetParamsHook(xShadowParamsHook hook);

// Scene start: room for `capacity` casters from the active heap, empty. The second value is
// not read.
void xShadowManager_Init(int32_t capacity, int32_t reserve);
// Registers a caster for this frame; a listed caster or a full list changes nothing.
void xShadowManager_Add(xEnt* ent);
// Takes the entity out of the list; it casts no shadow.
void xShadowManager_Remove(xEnt* ent);
// Once a frame in the pre-effect pass, before the blob shadows.
void xShadowManager_Render();

// An enemy's receivers: the last one whose own model a ray straight down from its origin
// hits (within 21.7) moves to the front.
void xShadow_PickByRayCast(xShadowMgr* entry);

// The list as it stands, for tests and the benchmark.
int32_t xShadowManager_Count();
xShadowMgr* xShadowManager_Entry(int32_t i);
// Projected shadows drawn, blob fall-backs added and cache fills done by the last render.
int32_t xShadowManager_LastProjected();
int32_t xShadowManager_LastBlobs();
int32_t xShadowManager_LastFills();
