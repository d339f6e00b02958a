// Immediate-mode 3D primitives built on temporary memory: lock room for n vertices, fill
// positions, texture coordinates and colours, render them through a matrix, unlock.
#pragma once

#include <cstdint>

struct xMat4x3;

// The primitive types, as the rendering kit numbers them.
enum xIMFormat {
    xIMFormat_LineList = 1,
    xIMFormat_PolyLine = 2,
    xIMFormat_TriList = 3,
    xIMFormat_TriStrip = 4,
    xIMFormat_TriFan = 5,
    xIMFormat_PointList = 6,
};

struct xIMLockContext {
    void* block;      // the temporary block holding the three arrays
    float* positions; // three floats per vertex
    float* texcoords; // two floats per vertex
    uint8_t* colors;  // four bytes per vertex: red, green, blue, alpha
    int32_t count;
    xIMFormat format;
};

// Takes one temporary block for n vertices; false (and no arrays) when there is none.
bool xIMLock(xIMLockContext& ctx, xIMFormat format, int n);
// Releases the block when there is one.
void xIMUnlock(xIMLockContext& ctx);
// Draws the locked vertices transformed by `m` (null: as they are) into the camera in
// update, through a second temporary block released before it returns.
void xIMRender(xIMLockContext& ctx, const xMat4x3* m);
