// The lasso rope of the second character: a rope from an anchor on his model to a loop that
// closes around a swing target. Not a physical rope: every value moves linearly from a start
// to an end value over a timed phase, or follows a simple rule; the swing callbacks start the
// phases and write the end values.
#pragma once

#include "core/math/xMath3.h"
#include "platform/model/iModel.h"

#include <cstdint>

struct RpAtomic;
struct RwRaster;
struct RwIm3DVertex;
struct xEnt;
struct xModelInstance;

// Flag bits of zLasso::flags.
constexpr uint32_t LASSO_ACTIVE = 0x0001;         // updated and drawn
constexpr uint32_t LASSO_CENTER_FOLLOW = 0x0002;  // phase: the centre follows the anchor
constexpr uint32_t LASSO_SLACK_INTEG = 0x0020;    // phase: the slack integrates
constexpr uint32_t LASSO_CENTER_FOLLOW2 = 0x0040; // after the phase: the centre follows
constexpr uint32_t LASSO_SLACK_INTEG2 = 0x0400;   // after the phase: the slack integrates
constexpr uint32_t LASSO_PHASE_OVER = 0x0800;     // the timed phase is over
constexpr uint32_t LASSO_SKIP_DRAW = 0x1000;      // the next render only clears this bit

struct zLasso {
    uint32_t flags;
    float secsTotal;
    float secsLeft;
    float radiusStart, radiusEnd, radius;
    xVec3 centerStart, centerEnd; // world space
    xVec3 center;                 // relative to playerPos
    xVec3 axisStart, axisEnd, axis;
    xVec3 honda; // where the rope meets the loop, relative to playerPos
    float slackStart, slackEnd, slack;
    float ropeLength;        // anchor to honda, measured by the last rope render
    float ropeLengthPrev;    // the value before that
    xVec3 anchorHistory[5];  // relative to each frame's player position
    uint8_t historyIndex[5]; // [0] the newest sample, [4] the oldest (next overwritten)
    xVec3 playerPos;
    xModelTag anchorTag;
    xModelInstance* model;
    uint32_t tongueMode; // 1: drawn as the tongue
    RpAtomic* tipModel;
    xMat4x3* tipMatrix;
    float tongueHoldTime;
    float tongueBlend;
};

// The one rope record (it lives in globals); every character initialiser points this at it.
extern zLasso* sLasso;
// The raster the rope is textured with (the character's own in tongue mode), and the vertex
// array of the rope's drawing (room for LASSO_MAX_VERTS).
extern RwRaster* sLassoRaster;
extern RwIm3DVertex* lnverts;
constexpr int32_t LASSO_MAX_VERTS = 480;

// Creates the rope on `model` with its anchor at the model-space point (x, y, z): tongue mode
// off, the "rope" texture looked up (again, unless a rope texture is already kept), the anchor
// tag set up and the vertex array placed in the render scratch array.
void zLasso_Init(zLasso* lasso, xModelInstance* model, float x, float y, float z);
// Starts a phase from rest at the anchor, lasting `secs` seconds.
void zLasso_InitTimer(zLasso* lasso, float secs);
// Starts a phase from the values the rope holds now.
void zLasso_ResetTimer(zLasso* lasso, float secs);
// The per-frame step: anchor, timed or after-phase rules, history, tongue timing.
void zLasso_Update(zLasso* lasso, xEnt* player, float dt);
// Places the honda on the loop nearest the anchor `a` (relative to playerPos).
void nonfizzicalHonda(zLasso* lasso, float dt, xVec3* a);
// Draws the rope and loop (or, in tongue mode, the tongue).
void zLasso_Render(zLasso* lasso);
// The rotation that turns unit vector `from` towards unit vector `to` (never more than a right
// angle); position row 0.
void vec2vecMat(xMat4x3* out, const xVec3* from, const xVec3* to);
// Vertices the last zLasso_Render built (0 when nothing was drawn).
int32_t zLasso_LastVertCount();
