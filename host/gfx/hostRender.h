// The software renderer behind the kit: one deterministic rasteriser that draws into the
// colour and depth rasters of the camera in update. Triangles are drawn with the top-left
// fill rule at pixel centres; depth, colour, texture coordinates and fog distance are
// interpolated with perspective correction; texturing, the alpha compare, fog, the depth
// test and blending follow the kit's render states. With one drawing thread everything
// runs on the calling thread in a fixed order; with more, triangles are recorded and drawn
// by bands of rows on a pool of threads (hostRenderTiles.h), each pixel still in the order
// drawn, so the same drawing gives the same pixels on every run and any thread count.
#pragma once

#include "host/gfx/hostRwRaster.h"
#include "host/gfx/hostRwRenderState.h"

#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A vertex in screen space.
struct hostRenderVertex {
    float x, y;       // pixels; the top-left pixel's centre is (0.5, 0.5)
    float z;          // depth-buffer value: 0 near, 1 far
    float q;          // perspective weight (1 / camera depth), 1 without perspective
    float r, g, b, a; // 0 to 255
    float u, v;
    float fogDistance; // camera depth for fog
};

struct hostRenderStates {
    RwRaster* textureRaster;
    RwInt32 addressU, addressV;
    RwInt32 zTest, zWrite;
    RwInt32 shadeMode;
    RwInt32 filter;
    RwInt32 srcBlend, destBlend;
    RwInt32 vertexAlpha;
    RwUInt32 borderColor;
    RwInt32 fogEnable;
    RwUInt32 fogColor;
    RwInt32 fogType;
    RwReal fogDensity;
    RwInt32 cullMode;
    RwInt32 alphaTestFunction;
    RwInt32 alphaTestRef;
    hostGXAlphaCompare alphaCompare;
    RwBool zCompBeforeTexture;
    RwBool colorUpdate; // colour channels are written
    RwBool alphaUpdate; // the alpha channel is written
    // Combine stages that each add konst x texture (colour and alpha) to the stage
    // before, clamped; 0 is the standard stage, vertex colour x texture.
    RwInt32 addStages;
    RwUInt8 addKonst;
    // Named, so that it is always zero: states are compared and remembered as bytes.
    RwUInt8 unusedZero[7] = {};
};
static_assert(sizeof(hostRenderStates) == offsetof(hostRenderStates, unusedZero) + 7);

hostRenderStates& hostRenderGetStates();
void hostRenderResetStates();

// Where drawing goes: the colour raster (RGBA) and its depth raster (may be null). The
// fog range comes from the camera.
void hostRenderSetTarget(RwRaster* colour, RwRaster* depth, float fogStart, float fogEnd);
bool hostRenderHasTarget();
// The colour raster drawing goes to, or null when there is none to draw into.
RwRaster* hostRenderGetTarget();

void hostRenderTriangle(const hostRenderVertex& v0, const hostRenderVertex& v1,
                        const hostRenderVertex& v2);

// Many triangles over one array of screen vertices (a model's), drawn with the checks that
// depend on a vertex alone made once per vertex. Triangles are clipped to this band around
// the target; a vertex with every value finite and x and y inside it needs no clipping.
struct hostRenderGuard {
    float lo, hiX, hiY;
};
// The guard band of the target drawing goes to now; with no target, one no vertex fits.
hostRenderGuard hostRenderGetGuard();
// True when every value of the vertex is finite.
inline bool hostRenderFinite(const hostRenderVertex& v) {
#if defined(__SSE2__)
    // x - x is 0 for every finite x and NaN for infinities and NaN.
    static_assert(sizeof(hostRenderVertex) == 11 * sizeof(float));
    const __m128 a = _mm_loadu_ps(&v.x), b = _mm_loadu_ps(&v.r);
    const __m128 c =
        _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.u)),
                      _mm_load_ss(&v.fogDistance));
    const __m128 zero = _mm_setzero_ps();
    const __m128 ok = _mm_and_ps(
        _mm_and_ps(_mm_cmpeq_ps(_mm_sub_ps(a, a), zero), _mm_cmpeq_ps(_mm_sub_ps(b, b), zero)),
        _mm_cmpeq_ps(_mm_sub_ps(c, c), zero));
    return _mm_movemask_ps(ok) == 0xF;
#else
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.q) &&
           std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b) && std::isfinite(v.a) &&
           std::isfinite(v.u) && std::isfinite(v.v) && std::isfinite(v.fogDistance);
#endif
}
// True when the vertex's values are all finite and its x and y lie inside the guard band.
inline bool hostRenderFits(const hostRenderGuard& g, const hostRenderVertex& v) {
    return hostRenderFinite(v) && v.x >= g.lo && v.x <= g.hiX && v.y >= g.lo && v.y <= g.hiY;
}
// The triangles of `indices` (three vertex numbers each, into `verts`), in order, each
// drawn as hostRenderTriangle draws it with the kit's states as they are now: the same
// pixels. `fits` holds hostRenderFits' answer for each vertex against the guard band now;
// `tint`, when not null, scales the red, green, blue and alpha of every corner first (each
// factor 0 to 1).
void hostRenderTriangles(const hostRenderVertex* verts, const RwUInt8* fits,
                         const RwUInt32* indices, size_t count, const float* tint);
// Quads of four corners each (verts[4 k] to verts[4 k + 3], `fits` as above), each drawn as
// the triangles (0, 1, 2) and (0, 2, 3) of its corners are by hostRenderTriangles: the same
// pixels, found with less work for quads of a few pixels (a particle tank's).
void hostRenderQuads(const hostRenderVertex* verts, const RwUInt8* fits, size_t count);
// Draws the triangles recorded so far and waits for them. Whatever reads or writes a target
// or a texture's texels outside the triangle drawing calls it first; the renderer's own
// copies, counters, lines, points and target changes do.
void hostRenderFlush();
// The target cleared, in order with its triangles: its colour to `colour` (unless null) and
// its depth raster `depth` (unless null) to the far value, recorded for the drawing threads
// to clear band by band. False, with nothing done, where that cannot be (one drawing
// thread, pixels counted, a depth raster that is not the target's or not its size): the
// caller then flushes and clears.
bool hostRenderClearLater(const RwRGBA* colour, const RwRaster* depth);
void hostRenderLine(const hostRenderVertex& v0, const hostRenderVertex& v1);
void hostRenderPoint(const hostRenderVertex& v);

// Stepped runs of pixels, and rows with perspective (divided out at every pixel), are
// drawn four pixels at a time on machines with vector units; false draws them one pixel at
// a time. Both give the same pixels (tests compare the two).
void hostRenderSetVectorRuns(bool on);
// Where the processor has 256-bit integer vectors, those runs go eight pixels at a time:
// widest 0 keeps them to four, 1 draws eight with 256-bit vectors, 2 (the default: the best
// the processor has) with the 32 registers of the 512-bit instruction set too where it has
// them. Every choice gives the same pixels (tests compare them).
void hostRenderSetWideRuns(int widest);
// With the 512-bit set, the covered pixels of a small untextured triangle go into the lanes
// that draw them several rows at once by the byte compress where the processor has it (the
// default), or a row at a time (false). Both give the same pixels (tests compare them).
// Returns whether the processor has it.
bool hostRenderSetByteLanes(bool on);
// For the renderer's tests: how many of the depth entries zrow[xs] to zrow[xe] depth does
// not exceed, as the triangle set-up's build for instruction set `set` counts an occlusion
// query's row (0 the baseline, 1 256-bit vectors, 2 the 512-bit set; a set the processor
// lacks gives the baseline's).
RwUInt32 hostRenderCountRowEntries(int set, const float* zrow, int xs, int xe, float depth);
