/*
 * Cubic Bezier splines of N segments, segment i running from points[i] to points[i + 1] with inner
 * control points p12[2i] and p12[2i + 1]. Points and derivatives are read at a parameter t = i +
 * u, u in 0..1. An optional table of cumulative arc lengths, S samples per segment, maps a
 * distance along the whole spline back to such a t. It is filled by xSpline3_ArcInit or
 * xSpline3_ArcInitTable and refilled by xSpline3_Update after the points move.
 */
#include "core/math/xSpline.h"

#include "core/mem/xMemMgr.h"

#include <cmath>
#include <cstring>

namespace {

// The power form of segment i: a u^3 + b u^2 + c u + d.
struct cubic {
    xVec3 a, b, c, d;
};

// The Bezier form (1-u)^3 p0 + 3u(1-u)^2 c1 + 3u^2(1-u) c2 + u^3 p1, multiplied out.
cubic segment(const xSpline3* s, uint32_t i) {
    const xVec3& p0 = s->points[i];
    const xVec3& p1 = s->points[i + 1];
    const xVec3& c1 = s->p12[2 * i];
    const xVec3& c2 = s->p12[2 * i + 1];
    cubic k;
    k.a = (p1 - p0) + (c1 - c2) * 3.0f;
    k.b = p0 * 3.0f - c1 * 6.0f + c2 * 3.0f;
    k.c = (c1 - p0) * 3.0f;
    k.d = p0;
    return k;
}

// order is the derivative taken; past the third, a cubic's derivatives are zero.
xVec3 evalCubic(const cubic& k, float u, uint32_t order) {
    switch (order) {
    case 0:
        return ((k.a * u + k.b) * u + k.c) * u + k.d;
    case 1:
        return (k.a * (3.0f * u) + k.b * 2.0f) * u + k.c;
    case 2:
        return k.a * (6.0f * u) + k.b * 2.0f;
    case 3:
        return k.a * 6.0f;
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

double ddot(const xVec3& a, const xVec3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// The length of the segment from u = 0 to u = U: Simpson's rule over 50 intervals of the
// speed |B'(u)|, in double precision.
float arcLength(const cubic& k, double U) {
    const double aa = ddot(k.a, k.a), ab = ddot(k.a, k.b), ac = ddot(k.a, k.c);
    const double bb = ddot(k.b, k.b), bc = ddot(k.b, k.c), cc = ddot(k.c, k.c);
    auto f = [&](double u) {
        // This is |B'(u)|^2 with B'(u) = 3a u^2 + 2b u + c, expanded; rounding can make it
        // slightly negative, hence the clamp before sqrt.
        const double v =
            (((9.0 * aa * u + 12.0 * ab) * u + (6.0 * ac + 4.0 * bb)) * u + 4.0 * bc) * u + cc;
        return std::sqrt(v > 0.0 ? v : 0.0);
    };
    const double h = U / 50.0;
    double sum = f(0.0) + f(U);
    for (int m = 1; m < 50; m++)
        sum += (m & 1 ? 4.0 : 2.0) * f(m * h);
    return float(h / 3.0 * sum);
}

void fillArcTable(xSpline3* s, uint32_t S) {
    s->arcSamples = S;
    float before = 0.0f;
    for (uint32_t i = 0; i < s->N; i++) {
        const cubic k = segment(s, i);
        // Entry i*S + j is the length from the spline's start to u = (j + 1)/S of segment i. Each
        // is integrated afresh from u = 0 and offset by the previous segment's last entry, so the
        // table needs N*S floats.
        for (uint32_t j = 0; j < S; j++)
            s->arcLength[i * S + j] = before + arcLength(k, double(j + 1) / double(S));
        before = s->arcLength[i * S + S - 1];
    }
}

} // namespace

xSpline3* xSpline3_Bezier(const xVec3* points, const float* times, uint32_t pointCount,
                          uint32_t room, const xVec3* c1s, const xVec3* c2s) {
    if (points == nullptr || pointCount < 2)
        return nullptr;
    // Arrays are sized for the larger of pointCount and room, so allocN segments fit though only N
    // are in use.
    const uint32_t slots = pointCount > room ? pointCount : room;
    auto* s = static_cast<xSpline3*>(xMemAlloc(gActiveHeap, sizeof(xSpline3), 0));
    if (s == nullptr)
        return nullptr;
    s->type = XSPLINE3_BEZIER;
    s->N = pointCount - 1;
    s->allocN = slots - 1;
    s->arcSamples = 0;
    s->arcLength = nullptr;
    s->arcCapacity = 0;
    s->points = static_cast<xVec3*>(xMemAlloc(gActiveHeap, sizeof(xVec3) * slots, 0));
    s->p12 = static_cast<xVec3*>(xMemAlloc(gActiveHeap, 2 * sizeof(xVec3) * s->allocN, 0));
    s->time = nullptr;
    if (times != nullptr)
        s->time = static_cast<float*>(xMemAlloc(gActiveHeap, sizeof(float) * slots, 0));
    if (s->points == nullptr || s->p12 == nullptr || (times != nullptr && s->time == nullptr))
        return nullptr;
    std::memcpy(s->points, points, sizeof(xVec3) * pointCount);
    if (times != nullptr)
        std::memcpy(s->time, times, sizeof(float) * pointCount);
    if (c1s != nullptr && c2s != nullptr) {
        for (uint32_t i = 0; i < s->N; i++) {
            s->p12[2 * i] = c1s[i];
            s->p12[2 * i + 1] = c2s[i];
        }
    } else {
        // The pairs keep the zeros of the fresh allocation.
        xSpline3_Catmullize(s);
    }
    return s;
}

void xSpline3_ArcInit(xSpline3* s, uint32_t samples) {
    if (samples == 0)
        samples = 1;
    if (s->arcLength == nullptr) {
        // Sized by allocN rather than N, so a reused buffer covers every allocated segment; the
        // cap keeps count * 4 bytes within 32 bits.
        const uint64_t count = uint64_t(s->allocN) * samples;
        if (count == 0 || count > 0x3FFFFFFF)
            return;
        s->arcLength = static_cast<float*>(
            xMemAlloc(gActiveHeap, static_cast<unsigned int>(count * sizeof(float)), 0));
        if (s->arcLength == nullptr)
            return;
        s->arcCapacity = static_cast<uint32_t>(count);
    }
    xSpline3_ArcInitTable(s, samples, s->arcLength, s->arcCapacity);
}

void xSpline3_ArcInitTable(xSpline3* s, uint32_t samples, float* table, uint32_t count) {
    if (samples == 0)
        samples = 1;
    if (s->N == 0 || table == nullptr)
        return;
    // This is the number of samples per segment that fit: with count 100 and N 3 it is 33, and a
    // request for 50 fills 33.
    const uint32_t fit = count / s->N;
    if (fit == 0)
        return;
    s->arcLength = table;
    s->arcCapacity = count;
    fillArcTable(s, samples < fit ? samples : fit);
}

void xSpline3_EvalSeg(const xSpline3* s, float t, uint32_t order, xVec3* out) {
    const float tp = t > 0.0f ? t : 0.0f;
    uint32_t i;
    float u;
    // With N = 3, t = 1.25 gives segment 1 at u = 0.25, and t = 7 gives segment 2 at u = 1.
    if (tp < float(s->N)) {
        const float whole = std::floor(tp);
        i = uint32_t(whole);
        u = tp - whole;
        if (i >= s->N) {
            i = s->N - 1;
            u = 1.0f;
        }
    } else {
        i = s->N - 1;
        u = 1.0f;
    }
    *out = evalCubic(segment(s, i), u, order);
}

float xSpline3_EvalArcApprox(const xSpline3* s, float dist, uint32_t order, xVec3* out) {
    const uint32_t S = s->arcSamples;
    if (s->arcLength == nullptr || S == 0) {
        xSpline3_EvalSeg(s, dist, order, out);
        return dist;
    }
    const float* L = s->arcLength;
    const int64_t N = int64_t(S) * s->N;
    // The first entry at least dist long, or the last entry.
    int64_t lo = -1;
    int64_t hi = N - 1;
    // lo = -1 stands before the table; each step keeps L[lo] < dist, so hi ends on the first entry
    // not below dist.
    while (hi > lo + 1) {
        const int64_t mid = (lo + hi) >> 1;
        if (dist > L[mid])
            lo = mid;
        else
            hi = mid;
    }
    const uint64_t e = uint64_t(hi);
    const uint32_t i = uint32_t(e / S);
    const uint32_t k = uint32_t(e - uint64_t(i) * S);
    const float uLo = float(k) / float(S);
    const float uHi = float(k + 1) / float(S);
    // For k = 0 the entry before is the previous segment's last, which is the length at this
    // segment's u = 0.
    const float lenLo = e == 0 ? 0.0f : L[e - 1];
    const float lenHi = L[e];
    const float segStart = i == 0 ? 0.0f : L[uint64_t(i) * S - 1];

    float u;
    if (dist <= lenLo) {
        u = uLo;
    } else if (dist >= lenHi) {
        u = uHi;
    } else {
        const float span = (lenHi - segStart) - (lenLo - segStart);
        if (span == 0.0f) {
            u = uLo;
        } else {
            // With S = 4, N = 2, L = 1..8 and dist 5.5, the search gives e = 5, so i = 1, k = 1,
            // lenLo 5, lenHi 6 and u = 0.375, and the call returns 1.375.
            u = uLo + (uHi - uLo) * ((dist - segStart) - (lenLo - segStart)) / span;
            u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        }
    }
    *out = evalCubic(segment(s, i), u, order);
    // The returned i + u is the parameter xSpline3_EvalSeg takes for the same point.
    return float(i) + u;
}

void xSpline3_Update(xSpline3* s) {
    // The refill keeps the sample count of the last fill.
    if (s->type == XSPLINE3_BEZIER && s->arcLength != nullptr && s->arcSamples != 0)
        fillArcTable(s, s->arcSamples);
}

void xSpline3_Catmullize(xSpline3* s) {
    xSpline3_Update(s);
}
