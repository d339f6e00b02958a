// B-spline curves of degree 0 to 4 with a free knot vector ("SPLN" assets). The curve is
// non-rational: its control points are plain vectors. The record is used in place as it
// lies in its pack; points and knots are read through the view of its bytes.
//
// Record (big-endian):
//     0  two words      not read by the curve
//     8  s32 degree     p, 0 to 4
//    12  word           not read by the curve
//    16  s32 last       n: the curve has n + 1 control points
//    20  two words      the file's values mean nothing
//    28  points         n + 1 vectors of three floats
//    28 + 12(n + 1)     knots: n + p + 2 floats, non-decreasing
// The parameter runs from knot[p] to knot[n + 1].
#pragma once

#include "core/math/xVec3.h"
#include "core/util/xAssetView.h"

#include <cstdint>

namespace x {

struct NURBS {
    struct head {
        be<uint32_t> word0;
        be<uint32_t> word1;
        be<int32_t> degree;
        be<uint32_t> word3;
        be<int32_t> last;
        be<uint32_t> knots;  // the file's value means nothing
        be<uint32_t> points; // the file's value means nothing
    };
    static_assert(sizeof(head) == 28, "a curve's head is 28 bytes");
    static constexpr int MAX_DEGREE = 4;

    // True when the bytes hold a whole curve: a degree of 0 to 4, at least degree + 1
    // points, points and knots inside the bytes and knots that never decrease.
    static bool check(xAssetView data);
    // Where the two arrays lie in a curve with n + 1 points.
    static constexpr uint64_t pointsOffset() { return sizeof(head); }
    static constexpr uint64_t knotsOffset(int32_t n) { return sizeof(head) + 12 * uint64_t(n + 1); }

    // A curve over the record's bytes. Bytes that do not check out make an empty curve:
    // it evaluates to the zero vector and never advances.
    NURBS() = default;
    explicit NURBS(xAssetView data);

    bool valid() const { return p >= 0; }
    int degree() const { return p; }
    int pointCount() const { return p >= 0 ? n + 1 : 0; }
    // Checked accessors: outside the curve they give 0 and the zero vector.
    float knot(int i) const;
    xVec3 point(int i) const;

    // knot[p] and knot[n + 1].
    float start() const;
    float end() const;
    // The curve point at u, start <= u <= end (u is held in that range).
    void evaluate(float u, xVec3& out) const;
    // The d-th derivative at u (d = 0 is the point); the zero vector when d > degree.
    xVec3 evaluate(float u, int d) const;
    // Rows 0..d (d at most the degree) of the span's non-zero basis functions and their
    // derivatives, degree + 1 values each.
    void find_derivative_basis_functions(float u, int span, int d, float ders[][5]) const;
    // Moves the parameter by about `distance` along the curve in one first-order step from
    // the tangent at u (u is first held in start..end and written to u_out). False, with
    // u_out at the end it ran into, when the step leaves the curve; false, with u_out = u,
    // when the curve does not move there (degree 0 or a vanishing tangent).
    bool advance_u(float u, float distance, bool forward, float& u_out) const;

    // The span of u: knot[span] <= u < knot[span + 1], or n at the curve's end.
    int find_span(float u) const;

  private:
    float clampU(float u) const;
    xAssetView data;
    int p = -1;
    int n = -1;
};

} // namespace x
