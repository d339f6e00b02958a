// Shadows drawn through a shadow camera.
#pragma once

#include <cstdint>

struct xEnt;

// Start-up once the rendering kit runs: the shadow camera and its rasters.
void xShadowInit();

// Does nothing yet. Once built: queues an entity for the shadow pass (once; a full list ignores
// it).
inline void xShadow_ListAdd(xEnt*) {} // hook: until xShadow

struct RpWorld;
// Does nothing yet. Once built: the world whose geometry receives shadows.
inline void xShadowSetWorld(RpWorld*) {} // hook: until xShadow

struct xVec3;
struct RwMatrixTag;
struct RwRaster;

// The receiving geometry a vertical shadow collected under its centre.
struct xShadowCache {
    int32_t polyCount = 0;
};

// Does nothing yet. Once built: the light the next vertical shadow is cast from.
void xShadowSetLight(xVec3* position, xVec3* direction, float strength);
// Does nothing yet. Once built: collects the geometry under `centre` that receives the shadow.
void xShadowVertical_FillCache(xShadowCache* cache, xVec3* centre, float radius, float depth,
                               float slope);
// Does nothing yet. Once built: renders the caster through `render` into the shadow texture.
void xShadowCameraUpdate(void* model, void (*render)(void*), xVec3* centre, float radius,
                         int flags);
// Does nothing yet. Once built: draws the shadow texture onto the collected geometry.
void xShadowVertical_DrawCache(xShadowCache* cache, float alpha, float fade, int flags,
                               RwMatrixTag* matrix, RwRaster* raster);
