// Comparisons shared by the math tests.
#pragma once

#include "core/math/xQuat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv27test {

// Checks each component's absolute difference against tol on its own, so the allowed error along a
// diagonal can exceed tol; on failure both vectors are printed.
inline ::testing::AssertionResult vecNear(const xVec3& a, const xVec3& b, float tol = 1e-5f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// Compares the rows right, up and at in that order and stops at the first mismatch, so the message
// shows only that row.
inline ::testing::AssertionResult rotNear(const xMat3x3& a, const xMat3x3& b, float tol = 1e-5f) {
    auto r = vecNear(a.right, b.right, tol);
    if (r) {
        r = vecNear(a.up, b.up, tol);
    }
    if (r) {
        r = vecNear(a.at, b.at, tol);
    }
    return r;
}

// Compares component by component, so q and -q, which give the same rotation, do not match here.
inline ::testing::AssertionResult quatNear(const xQuat& a, const xQuat& b, float tol = 1e-5f) {
    auto r = vecNear(a.v, b.v, tol);
    if (r && std::fabs(a.s - b.s) > tol) {
        r = ::testing::AssertionFailure() << "scalar " << a.s << " vs " << b.s;
    }
    return r;
}

inline xVec3 toWorld(const xMat4x3& m, const xVec3& v) {
    xVec3 o;
    xMat4x3Toworld(&o, &m, &v);
    return o;
}

inline xVec3 rotate(const xMat3x3& m, const xVec3& v) {
    // Treats right, up and at as the images of the x, y and z axes and sums them weighted by v's
    // components.
    return m.right * v.x + m.up * v.y + m.at * v.z;
}

inline xMat4x3 transform(const xMat3x3& rot, const xVec3& pos) {
    // Starts from g_I3, then overwrites the 3x3 base part through the cast and sets pos.
    xMat4x3 m = g_I3;
    static_cast<xMat3x3&>(m) = rot;
    m.pos = pos;
    return m;
}

} // namespace qv27test
