// Simple blob shadows: a dark textured quad laid on the floor under an entity or a matrix.
// Each user owns an xShadowSimpleCache that remembers the floor triangle of its last ray cast;
// at most two real casts run a frame (a two-slot priority queue), every other shadow is
// re-fitted to its cached triangle. Quads of all users gather in one 64-quad buffer that
// xShadowSimple_Render draws once a frame, batched by raster.
#pragma once

#include "core/math/xMath3.h"

#include <cstdint>

struct xEnt;
struct RwRaster;

// Cache flags.
enum : uint16_t {
    XSHADOWSIMPLE_COLLIDE_NOW = 0x01, // the next add casts its ray at once
    XSHADOWSIMPLE_ORIENTED = 0x02,    // the quad follows the matrix's right and at axes
    XSHADOWSIMPLE_TOLERANT = 0x08,    // "moved" means farther than the move tolerance
    XSHADOWSIMPLE_LEVEL_ONLY = 0x10,  // rays are not tested against entities
};

// Marks no hit and no floor in every height and distance field.
constexpr float XSHADOWSIMPLE_NONE = 1.0e38f;
constexpr int XSHADOWSIMPLE_MAX_QUADS = 64;

struct xShadowSimpleCache {
    uint16_t flags;
    uint8_t alpha;
    uint32_t collPriority; // grows each frame drawn from the cache; 0 after a real cast
    xVec3 lastPos;         // the matrix position at the last cast
    xVec3 lastAt;
    float moveTolerance;
    float rememberedSize; // -1 when none
    xEnt* carrier;        // entity whose model holds the floor triangle; null: level geometry
    xVec3 tri[3];         // world space, or the carrier's model space; tri[0].x NONE: unknown
    xVec3 triNormal;
    float levelFloor;
    float floorHeight; // NONE: no floor, nothing drawn
    RwRaster* raster;
    float slopeX, slopeZ;
    xVec3 corner[4];
    xEnt* owner; // its own model is never a floor
};

// Start-up, after the boot packs: the default raster ("shadow_round") and the buffer.
void xShadowSimple_Init();
// Scene start: empties the collision queue.
void xShadowSimple_Reset();
// An entity's cache; the raster comes from the "SHDW" tables by the entity's model.
void xShadowSimple_CacheInit(xShadowSimpleCache* cache, xEnt* ent, uint8_t alpha);
// A cache with an explicit raster (null: the default) and no owner.
void xShadowSimple_CacheInit_Expert(xShadowSimpleCache* cache, RwRaster* raster, uint8_t alpha);
// This frame's shadow under the entity's model (depth 10).
void xShadowSimple_Add(xShadowSimpleCache* cache, xEnt* ent, float size, float ratio);
// This frame's shadow at the matrix position: size is the half-length along at, ratio scales
// the right half-length; a negative size takes the remembered one. The matrix must live until
// xShadowSimple_Render has run.
void xShadowSimple_Add_Expert(xShadowSimpleCache* cache, const xMat4x3* mat, uint8_t alpha,
                              float size, float depth, float ratio);
// Runs the queued casts, then draws every quad added this frame.
void xShadowSimple_Render();

// Inner steps, open to tests.
void xShadowSimple_SceneCollide(xShadowSimpleCache* cache, const xVec3* pos, float depth);
void XSSC_Add_NudgeItAndFudgeIt(xShadowSimpleCache* cache, const xMat4x3* mat);
void xShadowSimple_CalcCorners(xShadowSimpleCache* cache, const xMat4x3* mat, float size,
                               float ratio);
void xShadowSimple_AddVerts(xShadowSimpleCache* cache);

// What the buffer holds this frame, for tests: quads and the raster of quad i.
int xShadowSimple_QuadCount();
RwRaster* xShadowSimple_QuadRaster(int i);
// The corner positions of quad i (corners 0, 1, 2, 3) and its vertex alpha.
void xShadowSimple_QuadCorners(int i, xVec3 out[4], uint8_t* alpha);
// The default raster found at start-up.
RwRaster* xShadowSimple_DefaultRaster();
// The caches in the two collision slots (null: free).
xShadowSimpleCache* xShadowSimple_QueueSlot(int slot);
// Draw batches of the last render (one per run of equal rasters).
int xShadowSimple_LastBatchCount();
