// Simple blob shadows.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

struct RwRaster;
struct xEnt;

void xShadowSimple_Init();
// Does nothing yet. Once built: empties the simple shadows' collision queue.
inline void xShadowSimple_Reset() {}  // hook: until xShadowSimple
inline void xShadowSimple_Render() {} // hook: until xShadowSimple

// The blob-shadow cache a shadow's owner keeps: the floor the last ray cast found, so the
// shadow can be laid again cheaply while it stays on that floor.
struct xShadowSimpleCache {
    uint16_t flags;
    uint8_t alpha; // opacity of the blob, 0..255
    uint32_t collPriority;
    xVec3 lastPos;
    xVec3 lastAt;
    float moveTolerance;
    float rememberedSize;
    xEnt* carrier;
    xVec3 tri[3];
    xVec3 norm;
    float levelFloor;
    float floorHeight;
    RwRaster* raster;
    float slopeX, slopeZ;
    xVec3 corner[4];
    xEnt* owner;
};

// Sets the cache up for the entity with the given alpha (the blob's texture comes with the
// shadows). Today it only records the owner and the alpha.
void xShadowSimple_CacheInit(xShadowSimpleCache* cache, xEnt* ent, uint8_t alpha);
// Does nothing yet. Once built: lays this frame's blob under the entity (half size `size`,
// across `ratio` x size).
void xShadowSimple_Add(xShadowSimpleCache* cache, xEnt* ent, float size, float ratio);
