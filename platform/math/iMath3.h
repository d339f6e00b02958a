// The platform's part of the math library: start-up, the float trig wrappers, the
// processor's reciprocal estimates and the small bounding primitives (point, sphere and
// ray tests against boxes, spheres and vertical cylinders, and the growing of bounding
// boxes and spheres) that the collision code builds its tests on.
//
// The primitives take the engine's shape records (core/math/xMath3.h) and have no state.
// Every test writes its result into an xIsect, and only the fields named below; the others
// keep what they held. Penetration is negative (or 0) when the shapes touch, the point is
// inside or the ray hits; containment is negative when the tested centre lies inside.
// Lengths go through xsqrt, so they clamp at 100000.
#pragma once

#include <cmath>
#include <cstdint>

struct xVec3;
struct xBox;
struct xSphere;
struct xCylinder;
struct xRay3;
struct xIsect;
struct xMat4x3;

// Nothing to set up on this platform; the math start-up calls it first.
void iMath3Init();

// Both corners = v.
void iBoxInitBoundVec(xBox* b, const xVec3* v);
// The box grown to take in v; o may be b.
void iBoxBoundVec(xBox* o, const xBox* b, const xVec3* v);
// Penetration -1 when v lies in the box (faces count as inside), else 1.
void iBoxIsectVec(const xBox* b, const xVec3* v, xIsect* isect);
// A sphere against a box. Separated on an axis: penetration 1, nothing else. Centre
// inside the box (faces included): penetration and containment -1, vector from the box's
// middle to the centre, distance its length. Otherwise the flags take the per-axis zone
// codes (x | y << 4 | z << 8; 0 covers the box, 1 crosses the lower face, 3 lies within,
// 4 crosses the upper face), iBoxVecDist runs for the centre, penetration = distance - r
// and containment 1.
void iBoxIsectSphere(const xBox* box, const xSphere* s, xIsect* isect);
// From a point outside the box to its nearest point of the box: vector and distance; the
// flags' bits 24..28 take the region 9*kx + 3*ky + kz (k per axis: 0 below, 1 between the
// faces, 2 above) and one class bit is added (0x80000000 corner, 0x40000000 edge,
// 0x20000000 face); other flag bits are kept. A point inside (region 13) writes only the
// distance, taken from the vector already in the record.
void iBoxVecDist(const xBox* box, const xVec3* v, xIsect* isect);
// A ray against a box. Writes the ray's defaults (see xRay3). Entering within the ray's
// range: penetration -1, containment 1, distance the entry. Starting inside: both -1,
// distance the exit. A line that misses the box: both 1, nothing else. A box behind the
// ray or beyond its end: both 1, distance the exit or the entry.
void iBoxIsectRay(const xBox* b, xRay3* r, xIsect* isect);
// Liang-Barsky clipping of the line p + t*d against the box -e..e: narrows [t0, t1] in
// place; false when the line misses.
bool ClipBox(const xVec3* p, const xVec3* d, const xVec3* e, float* t0, float* t1);
// Penetration -1 when v lies in the cylinder (top, bottom and mantle count as inside),
// else 1.
void iCylinderIsectVec(const xCylinder* c, const xVec3* v, xIsect* isect);
// A sphere around v with radius 0.00001, never 0.
void iSphereInitBoundVec(xSphere* s, const xVec3* v);
// The smallest sphere holding s and v; o may be s.
void iSphereBoundVec(xSphere* o, const xSphere* s, const xVec3* v);
// The smallest sphere holding a and b; o may be a or b.
void iSphereBoundSphere(xSphere* o, const xSphere* a, const xSphere* b);
// The sphere around the box placed by m; scaled rows are honoured.
void iSphereInitBoundOBB(xSphere* s, const xBox* box, const xMat4x3* m);
// vector = v - centre, distance its length, penetration = distance - radius.
void iSphereIsectVec(const xSphere* s, const xVec3* v, xIsect* isect);
// vector = b's centre - a's centre, distance its length, penetration = distance - both
// radii, containment = distance - a's radius.
void iSphereIsectSphere(const xSphere* a, const xSphere* b, xIsect* isect);
// A ray against a sphere. Writes the ray's defaults and vector = origin - centre; then as
// iBoxIsectRay (a tangent ray hits when its one contact lies within the range).
void iSphereIsectRay(const xSphere* s, xRay3* r, xIsect* isect);

// Single-precision sine and cosine through the double-precision runtime, so every caller
// sees the same rounding.
inline float isin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
inline float icos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
inline float itan(float x) {
    return static_cast<float>(std::tan(static_cast<double>(x)));
}

// The console CPU's reciprocal-square-root estimate (its frsqrte instruction). Code that
// needs a precise value refines it (xsqrt does one Newton step); code that only needs a
// roughly unit vector uses it bare, which is why lengths built that way are only as good as
// the estimate. This PC has no such instruction, so the estimate is the exact value, which
// is closer than the console ever got. The special inputs behave as the instruction does:
// 0 gives +infinity, -0 gives -infinity, a negative number gives NaN, +infinity gives 0.
inline float iRSqrtEstimate(float x) {
    return 1.0f / std::sqrt(x);
}

// The console CPU's reciprocal estimate (its fres instruction); exact here, as above.
inline float iRecipEstimate(float x) {
    return 1.0f / x;
}
