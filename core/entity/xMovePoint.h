// Move points.
#pragma once

struct xMovePoint;

// Builds the spline of a move point's path.
inline void xMovePointSplineSetup(xMovePoint*) {}
