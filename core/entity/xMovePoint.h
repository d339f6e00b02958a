// Move points: the nodes of the paths that movers, patrolling enemies and generators follow.
// A path is walked by asking a point for its next point, chosen at random by weight among
// its connected points that are switched on, avoiding the point one came from.
#pragma once

#include "core/base/xBase.h"
#include "core/math/xVec3.h"
#include "core/util/xEndian.h"

#include <cstdint>

class xSerial;
struct xScene;
struct xSpline3;

constexpr uint8_t XMOVEPOINT_BASE_TYPE = 13;

// "MVPT" asset (big-endian, used in place): this record, the ids of the n connected
// points, then the links.
struct xMovePointAsset {
    xBaseAsset base;
    be<float> pos[3];
    be<uint16_t> weight; // this point's share when another point chooses among its connections
    uint8_t on;          // 1: may be chosen
    uint8_t bezier;      // 1: round this point's corner with a curve
    be<uint16_t> unused24;
    be<uint16_t> numPoints;
    be<float> delay; // wait time at the point, seconds
    be<float> unused32[2];
};
static_assert(sizeof(xMovePointAsset) == 40);
static_assert(alignof(xMovePointAsset) == 1);

// The ids of the connected points follow the record.
inline const be<uint32_t>* xMovePointIDs(const xMovePointAsset* asset) {
    return reinterpret_cast<const be<uint32_t>*>(asset + 1);
}

struct xMovePoint {
    xBase base;
    xMovePointAsset* asset;
    // The position in host order (the asset's own is big-endian).
    xVec3 pos;
    // The connected points that set-up found, in list order; room for numIDs.
    xMovePoint** nodes;
    uint16_t numIDs;   // ids in the asset (0 when they do not fit in it)
    uint16_t numNodes; // connected points found
    // The last point whose set-up listed this one.
    xMovePoint* prev;
    uint32_t nodeWeightSum;
    uint8_t on;
    float delay;
    // The corner curve, or null; its memory belongs to the level.
    xSpline3* spl;
};

// The move point an object found by id is, or null when its kind is no move point's (its
// base-type byte is data and may say anything).
xMovePoint* xMovePointFromBase(xBase* b);

// Base init, asset, position, on and wait time; no curve; room for the connected points
// from the level heap. A count of ids that does not fit in the `assetSize` bytes gives none.
void xMovePointInit(xMovePoint* mvpt, xMovePointAsset* asset, uint32_t assetSize);
// Finds the connected points in the scene; ids that name nothing, or something that is not
// a move point, are left out. Each point found takes this one as its previous point.
void xMovePointSetup(xMovePoint* mvpt, xScene* sc);
// Builds the corner curve once, for a point with the curve flag, a previous point and a
// connected point.
void xMovePointSplineSetup(xMovePoint* mvpt);
// Forgets the corner curve.
void xMovePointSplineDestroy(xMovePoint* mvpt);
// The base, on and wait time back to the asset's.
void xMovePointReset(xMovePoint* mvpt);
// The saved state is the base record.
void xMovePointSave(xMovePoint* mvpt, xSerial* s);
void xMovePointLoad(xMovePoint* mvpt, xSerial* s);

inline xVec3* xMovePointGetPos(xMovePoint* mvpt) {
    return &mvpt->pos;
}
inline const xVec3* xMovePointGetPos(const xMovePoint* mvpt) {
    return &mvpt->pos;
}
// Chooses the point after `current` when coming from `previous` (may be null): null with no
// connected point or none on. With `direction`, writes the unit direction to it and returns
// the distance (direction (0, 1, 0) and 0 for a point at the same place); without, 0.
float xMovePointGetNext(const xMovePoint* current, const xMovePoint* previous, xMovePoint** next,
                        xVec3* direction);
