// Small value forms of the vector operations the rope and the tongue build their strips with.
#pragma once

#include "core/math/xMath3.h"
#include "core/math/xVec3.h"

namespace zRopeMath {

// Normalised, or (0, 1, 0) for a zero vector, as the engine normalises.
inline xVec3 unit(const xVec3& v) {
    xVec3 o = {};
    xVec3Normalize(&o, &v);
    return o;
}

inline xVec3 cross(const xVec3& a, const xVec3& b) {
    xVec3 o = {};
    xVec3Cross(&o, &a, &b);
    return o;
}

inline float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector as a row times the matrix, as the engine applies its rotations.
inline xVec3 rowMul(const xMat3x3& m, const xVec3& v) {
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

} // namespace zRopeMath
