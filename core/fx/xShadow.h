// Projected shadows: the shadow camera renders a caster's silhouette into a 128 x 128
// texture, and the vertical shadow cache lays that texture straight down onto the level
// triangles and the receiving entities it collected under the caster.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct xModelInstance;
struct RpWorld;
struct RwCamera;
struct RwMatrixTag;
struct RwRaster;

constexpr int XSHADOW_CACHE_RECEIVERS = 16;
constexpr int XSHADOW_CACHE_POLYS = 256;

// A level triangle in world space: each corner followed by one component of the unit normal.
struct xShadowPoly {
    xVec3 vert0;
    float normX;
    xVec3 vert1;
    float normY;
    xVec3 vert2;
    float normZ;
};

// What a fill collected under its centre.
struct xShadowCache {
    xVec3 centre;
    float radius;
    int32_t entCount;  // receivers, at most 16
    int32_t polyCount; // level triangles, at most 256
    float floorHeight[5]; // under the centre, +x, -x, +z, -z (half the radius out); -1e38 none
    uint16_t hasEnts;
    uint16_t hasPolys;
    uint32_t unused;
    xEnt* ent[XSHADOW_CACHE_RECEIVERS];
    xShadowPoly poly[XSHADOW_CACHE_POLYS];
};

// The radius of the last shadow-camera render: the projection radius of all shadow drawing.
extern float gShadowObjectRadius;
// 0 leaves the level out of the next fills (default 1).
extern int32_t sCastEnvironment;
// The caster the next fill leaves out of the receivers.
extern xEnt* sEntSelf;

// Start-up once the rendering kit runs: the shadow camera and its rasters. Without them
// (creation failed) xShadowCameraGet gives null and no projected shadow is drawn.
void xShadowInit();
RwCamera* xShadowCameraGet();
// Destroys the shadow camera and its rasters (as a failed start-up leaves them: none).
void xShadowShutdown();
// The shadow texture.
RwRaster* xShadowCameraRaster();
// The world the shadow camera draws in (the scene's, when the game camera joins it).
void xShadowSetWorld(RpWorld* world);
// Points the shadow camera along `direction` from `position` (the float is not read).
void xShadowSetLight(xVec3* position, xVec3* direction, float scale);
// Renders render(object) into the shadow texture around centre, seen along the camera's
// current at-axis from 572.95807 x radius away; keepColours 0 inverts the picture into a
// bright silhouette on black. The visible frame is left as it was.
void xShadowCameraUpdate(void* object, void (*render)(void*), xVec3* centre, float radius,
                         int keepColours);
// The render callback for a model chain: drawn instances, untextured when a geometry has at
// most 8 materials.
void xShadowModelRender(xModelInstance* model);

// Rebuilds the cache under centre: level triangles whose normal y is at least minNormalY and
// that carry the receiver bit, the five floor heights, and the receivers (base flag 0x10).
void xShadowVertical_FillCache(xShadowCache* cache, xVec3* centre, float radius, float depth,
                               float minNormalY);
// Projects the raster from the projector onto the cached level triangles. Null projector:
// the shadow camera's frame; null raster: the shadow texture. mode 1 blends by alpha, any
// other mode darkens (opacity >= 0) or multiplies (< 0) the frame by the texture. The
// depth buffer is left as it was.
void xShadowVertical_DrawCache(xShadowCache* cache, float opacity, float fade, int mode,
                               RwMatrixTag* projector, RwRaster* raster);
// The same projection onto a receiver's own model triangles.
void xShadowReceiveShadow(xEnt* receiver, float opacity, int mode, RwMatrixTag* projector,
                          RwRaster* raster);
// True when the entity can take a projected shadow now (model, visible, base flag 0x10,
// not culled).
bool xShadowReceiveShadowSetup(xEnt* receiver);

// Registers a caster with the shadow manager for this frame (xShadowManager_Add).
void xShadow_ListAdd(xEnt* ent);
