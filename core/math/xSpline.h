// Piecewise cubic curves through a list of points: one cubic Bezier segment between each
// pair of neighbouring points, with an optional table of arc lengths that turns a distance
// travelled into a curve parameter, so walkers move along the curve at constant speed.
//
// A spline parameter's integer part is the segment index and its fraction the position u
// (0..1) within the segment. Segment i is
//     B(u) = (1-u)^3 P[i] + 3u(1-u)^2 C1[i] + 3u^2(1-u) C2[i] + u^3 P[i+1].
// The evaluations take an order: 0 the position, 1 to 3 the derivatives with respect to
// u; any other order writes the zero vector.
#pragma once

#include "core/math/xVec3.h"

#include <cstdint>

enum : uint16_t { XSPLINE3_BEZIER = 3 };

struct xSpline3 {
    uint16_t type;        // XSPLINE3_BEZIER for every spline the system makes
    uint32_t N;           // segment count: points - 1
    uint32_t allocN;      // segments the arrays have room for
    xVec3* points;        // allocN + 1 points; the first N + 1 used
    float* time;          // allocN + 1 times copied from the creator, or null (unused here)
    xVec3* p12;           // allocN pairs: C1 of segment i at [2i], C2 at [2i + 1]
    uint32_t arcSamples;  // samples per segment of the arc table; 0 without one
    float* arcLength;     // the arc table, or null
    uint32_t arcCapacity; // entries the arc table has room for
};

// A new spline from the active level heap (all its arrays too), through pointCount points
// with room for max(pointCount, room) - 1 segments. With both c1s and c2s given, segment i
// takes c1s[i] and c2s[i] as its inner control points; without either, every control point
// stays at (0, 0, 0). No arc table. Null with fewer than two points or when the level is
// full.
xSpline3* xSpline3_Bezier(const xVec3* points, const float* times, uint32_t pointCount,
                          uint32_t room, const xVec3* c1s, const xVec3* c2s);
// Builds or rebuilds the arc table with `samples` per segment (0 means 1): entry
// i*S + k is the length of the spline from its start to u = (k + 1)/S of segment i, so the
// last entry is the total length. A new table is allocated from the active level heap; an
// existing one is reused and never written past: a call asking for more samples than it
// holds gets as many as fit. Without room for a table the spline stays without one.
void xSpline3_ArcInit(xSpline3* spline, uint32_t samples);
// As xSpline3_ArcInit into the caller's table of `count` floats (which must outlive the
// spline's use of it): the samples per segment are as many as fit, at most `samples`.
void xSpline3_ArcInitTable(xSpline3* spline, uint32_t samples, float* table, uint32_t count);
// The spline at parameter t: below 0 the first point's segment at u = 0, at or past the
// segment count the last segment at u = 1.
void xSpline3_EvalSeg(const xSpline3* spline, float t, uint32_t order, xVec3* out);
// The spline at a distance from its start, through the arc table; returns the parameter
// reached. Distances at or below 0 give the start (parameter 0), at or beyond the total
// length the end (the segment count). Without a table the distance is taken as a
// parameter. Order 1 is still the derivative with respect to u, not to the distance.
float xSpline3_EvalArcApprox(const xSpline3* spline, float distance, uint32_t order, xVec3* out);
// Rebuilds the arc table with its sample count when there is one; nothing else.
void xSpline3_Update(xSpline3* spline);
// Runs xSpline3_Update; it computes no control points.
void xSpline3_Catmullize(xSpline3* spline);
