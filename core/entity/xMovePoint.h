// Move points: the nodes of the paths that movers, patrolling enemies and generators follow.
#pragma once

#include "core/base/xBase.h"
#include "core/util/xEndian.h"

#include <cstdint>

// "MVPT" asset (big-endian, used in place): this record, the ids of the n connected
// points, then the links.
struct xMovePointAsset {
    xBaseAsset base;
    be<float> pos[3];
    be<uint16_t> weight;
    uint8_t on;
    uint8_t bezier;
    be<uint16_t> unused24;
    be<uint16_t> numPoints;
    be<float> delay;
    be<float> unused32[2];
};
static_assert(sizeof(xMovePointAsset) == 40);

struct xMovePoint {
    xBase base;
    const xMovePointAsset* asset;
};

// Does nothing yet. Once built: builds the spline of a move point's path.
inline void xMovePointSplineSetup(xMovePoint*) {} // hook: until xMovePoint
