/*
 * Evaluates an unweighted spline curve stored in an asset view: a header gives the degree p and
 * the last control point index n, followed by n + 1 three-float points and n + p + 2 knots. check
 * validates the header, the sizes and the knot order before the constructor adopts the data, and
 * every query returns a zero result while p is negative. Points and derivatives each clamp the
 * parameter, find its knot span, compute the basis functions with The NURBS Book's algorithms,
 * then weight the p + 1 control points of that span. advance_u steps the parameter along the curve
 * using the tangent's length.
 */
#include "core/math/xNURBS.h"

namespace x {

bool NURBS::check(xAssetView data) {
    const head* h = data.at<head>(0);
    if (h == nullptr)
        return false;
    const int32_t p = h->degree;
    const int32_t n = h->last;
    if (p < 0 || p > MAX_DEGREE || n < p)
        return false;
    // Counted in 64 bits so that huge header values cannot overflow before the size checks. For
    // example, degree 3 with last 6 gives 7 points and 11 knots.
    const uint64_t knots = uint64_t(n) + uint64_t(p) + 2;
    if (!data.fits(pointsOffset(), 12, uint64_t(n) + 1) || !data.fits(knotsOffset(n), 4, knots))
        return false;
    // A decreasing (or NaN) knot would leave the span search without an answer.
    float prev = data.f32(knotsOffset(n));
    for (uint64_t i = 1; i < knots; i++) {
        const float k = data.f32(knotsOffset(n) + 4 * i);
        // Written as a negation so that a NaN knot fails too.
        if (!(k >= prev))
            return false;
        prev = k;
    }
    return true;
}

NURBS::NURBS(xAssetView d) {
    // On failure nothing is stored, so p and n keep whatever initial values they had.
    if (!check(d))
        return;
    const head* h = d.at<head>(0);
    data = d;
    p = h->degree;
    n = h->last;
}

float NURBS::knot(int i) const {
    // An index outside 0..n+p+1 yields 0 instead of reading past the knots.
    if (p < 0 || i < 0 || i > n + p + 1)
        return 0.0f;
    return data.f32(knotsOffset(n) + 4 * uint64_t(i));
}

xVec3 NURBS::point(int i) const {
    if (p < 0 || i < 0 || i > n)
        return {0.0f, 0.0f, 0.0f};
    const uint64_t off = pointsOffset() + 12 * uint64_t(i);
    return {data.f32(off), data.f32(off + 4), data.f32(off + 8)};
}

float NURBS::start() const {
    // The valid parameter domain runs from knot p to knot n+1.
    return knot(p);
}

float NURBS::end() const {
    return knot(n + 1);
}

float NURBS::clampU(float u) const {
    const float s = start();
    const float e = end();
    // The negated test sends NaN to the start.
    if (!(u >= s))
        return s;
    return u > e ? e : u;
}

int NURBS::find_span(float u) const {
    if (p < 0)
        return 0;
    // Spans are half-open [knot(i), knot(i+1)), so the very end would match none; it belongs to
    // the last span, n.
    if (u == knot(n + 1))
        return n;
    int low = p;
    int high = n + 1;
    int mid = (low + high) / 2;
    // Knots never decrease, so the interval halves every round; the bound only keeps a
    // parameter outside the curve from searching for ever.
    for (int round = 0; round < 64 && (u < knot(mid) || u >= knot(mid + 1)); round++) {
        if (u < knot(mid))
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

void NURBS::find_derivative_basis_functions(float u, int span, int d, float ders[][5]) const {
    if (p < 0)
        return;
    if (d > p)
        d = p;
    // The NURBS Book's A2.3: basis values and knot differences in one triangle...
    float ndu[MAX_DEGREE + 1][MAX_DEGREE + 1];
    float left[MAX_DEGREE + 1];
    float right[MAX_DEGREE + 1];
    // ndu's upper triangle holds the basis values, and its lower triangle holds the knot-span
    // widths that the derivative pass divides by.
    ndu[0][0] = 1.0f;
    for (int j = 1; j <= p; j++) {
        left[j] = u - knot(span + 1 - j);
        right[j] = knot(span + j) - u;
        float saved = 0.0f;
        for (int r = 0; r < j; r++) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const float t = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * t;
            saved = left[j - r] * t;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; j++)
        ders[0][j] = ndu[j][p];

    // ...then the derivatives of each function from two alternating coefficient rows.
    float a[2][MAX_DEGREE + 1];
    for (int r = 0; r <= p; r++) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0f;
        for (int k = 1; k <= d; k++) {
            float dd = 0.0f;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                dd = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; j++) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                dd += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                dd += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = dd;
            const int t = s1;
            s1 = s2;
            s2 = t;
        }
    }
    // Each derivative row k is scaled by p!/(p-k)!. For p = 3, row 1 is scaled by 3, row 2 by 6
    // and row 3 by 6.
    float factor = float(p);
    for (int k = 1; k <= d; k++) {
        for (int j = 0; j <= p; j++)
            ders[k][j] *= factor;
        factor *= float(p - k);
    }
}

void NURBS::evaluate(float u, xVec3& out) const {
    out = {0.0f, 0.0f, 0.0f};
    if (p < 0)
        return;
    u = clampU(u);
    const int span = find_span(u);
    // The NURBS Book's A2.2.
    float N[MAX_DEGREE + 1];
    float left[MAX_DEGREE + 1];
    float right[MAX_DEGREE + 1];
    N[0] = 1.0f;
    for (int j = 1; j <= p; j++) {
        left[j] = u - knot(span + 1 - j);
        right[j] = knot(span + j) - u;
        float saved = 0.0f;
        for (int r = 0; r < j; r++) {
            const float t = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * t;
            saved = left[j - r] * t;
        }
        N[j] = saved;
    }
    for (int i = 0; i <= p; i++)
        out += point(span - p + i) * N[i];
}

xVec3 NURBS::evaluate(float u, int d) const {
    xVec3 out = {0.0f, 0.0f, 0.0f};
    // Derivative orders above the degree, or negative ones, give the zero vector.
    if (p < 0 || d < 0 || d > p)
        return out;
    if (d == 0) {
        evaluate(u, out);
        return out;
    }
    u = clampU(u);
    const int span = find_span(u);
    float ders[MAX_DEGREE + 1][5];
    find_derivative_basis_functions(u, span, d, ders);
    for (int i = 0; i <= p; i++)
        out += point(span - p + i) * ders[d][i];
    return out;
}

bool NURBS::advance_u(float u, float distance, bool forward, float& u_out) const {
    if (p < 0) {
        u_out = u;
        return false;
    }
    u = clampU(u);
    u_out = u;
    // A degree-0 curve has no tangent, so advancing it reports failure.
    const xVec3 tangent = p >= 1 ? evaluate(u, 1) : xVec3{0.0f, 0.0f, 0.0f};
    const float l2 = tangent.length2();
    if (!(l2 >= 1e-10f))
        return false;
    const float speed = xsqrt(l2);
    if (forward) {
        // This is a first-order step: at speed 2 per unit of parameter, a distance of 1 moves u by
        // 0.5. It is exact only where the speed stays constant.
        u_out = u + distance / speed;
        if (u_out > end()) {
            u_out = end();
            // Hitting either end clamps u_out there and returns false.
            return false;
        }
    } else {
        u_out = u - distance / speed;
        if (u_out < start()) {
            u_out = start();
            return false;
        }
    }
    return true;
}

} // namespace x
