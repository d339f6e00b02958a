// Unit quaternions for orientations that are blended or interpolated.
//
// xQuatToMat(xQuatMul(a, b)) equals xMat3x3Mul(ToMat(a), ToMat(b)): a applies first, as for
// matrices. Under the row-vector convention the matrix of xQuatFromAxisAngle(axis, a) turns
// by -a about the axis, the same as xMat3x3RotC(axis, -a).
#pragma once

#include "core/math/xMath3.h"

struct xQuat {
    xVec3 v; // vector part
    float s; // scalar part
};

// (0, 0, 0, 1)
extern const xQuat g_IQ;

void xQuatIdent(xQuat* q);
// The Hamilton product a*b, normalised. o may be a or b.
void xQuatMul(xQuat* o, const xQuat* a, const xQuat* b);
// The rotation d with a*d = b, with a scalar part that is never negative.
void xQuatDiff(xQuat* o, const xQuat* a, const xQuat* b);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc; t is not
// clamped. Nearly equal orientations are blended linearly and renormalised.
void xQuatSlerp(xQuat* o, const xQuat* a, const xQuat* b, float t);
// o = q / |q|; returns |q|. A zero q returns 0 and gives the identity in o, except in place,
// where it stays zero.
float xQuatNormalize(xQuat* o, const xQuat* q);
// The axis must be a unit vector; an angle of exactly 0 gives the identity.
void xQuatFromAxisAngle(xQuat* q, const xVec3* axis, float a);
// The angle in 0..2pi; a quaternion without a vector part gives the axis (0, 1, 0).
void xQuatToAxisAngle(const xQuat* q, xVec3* axis, float* a);
// Writes the rotation part of m and a zero flags word; q is used as it is, not normalised.
void xQuatToMat(const xQuat* q, xMat3x3* m);
// The quaternion of a rotation matrix, with a scalar part that is never negative.
void xQuatFromMat(xQuat* q, const xMat3x3* m);
