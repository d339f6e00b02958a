/*
 * Tests a triangle against a sphere or an axis-aligned box, with small vector helpers shared by
 * both tests. The sphere test finds the triangle's point nearest the centre by classifying the
 * centre into a corner, edge or face region, then compares squared distances. The box test moves
 * the triangle into box-centred coordinates and looks for a separating axis among 13 candidates:
 * the three box axes, the triangle normal, and the nine crosses of an edge with a box axis.
 */
#include "host/gfx/hostRtIntersection.h"

#include <cmath>

namespace {

RwV3d sub(const RwV3d& a, const RwV3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
RwV3d add(const RwV3d& a, const RwV3d& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
RwV3d scale(const RwV3d& a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(const RwV3d& a, const RwV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
RwV3d cross(const RwV3d& a, const RwV3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The point of triangle abc nearest to p, found by the Voronoi region of p.
RwV3d nearestOnTriangle(const RwV3d& p, const RwV3d& a, const RwV3d& b, const RwV3d& c) {
    // For example, with a=(0,0,0), b=(1,0,0), c=(0,1,0) and p=(-1,-1,5), d1 = d2 = -1, so p lies
    // beyond corner a and a is returned.
    RwV3d ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    RwV3d bp = sub(p, b);
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return add(a, scale(ab, d1 / (d1 - d3)));
    RwV3d cp = sub(p, c);
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return add(a, scale(ac, d2 / (d2 - d6)));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return add(b, scale(sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // This is reached only when p projects inside the triangle. va, vb and vc are proportional to
    // the barycentric weights, and their sum is non-zero because the caller rejects triangles with
    // a zero normal.
    float denom = 1.0f / (va + vb + vc);
    return add(a, add(scale(ab, vb * denom), scale(ac, vc * denom)));
}

// True when the triangle's projection and the box's projection on `axis` are apart.
bool separated(const RwV3d& axis, const RwV3d& t0, const RwV3d& t1, const RwV3d& t2,
               const RwV3d& half) {
    float p0 = dot(axis, t0), p1 = dot(axis, t1), p2 = dot(axis, t2);
    float lo = std::fmin(p0, std::fmin(p1, p2));
    float hi = std::fmax(p0, std::fmax(p1, p2));
    // r is the box's half-extent projected on the same axis, so neither side needs a unit axis. A
    // zero axis gives lo = hi = r = 0 and never separates.
    float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return lo > r || hi < -r;
}

} // namespace

RwBool RtIntersectionSphereTriangle(const RwSphere* sphere, const RwV3d* v0, const RwV3d* v1,
                                    const RwV3d* v2, RwV3d* normal, RwReal* distance) {
    RwV3d n = cross(sub(*v1, *v0), sub(*v2, *v0));
    float len2 = dot(n, n);
    // Written as a negation so that a NaN length also counts as no contact.
    if (!(len2 > 0.0f))
        return 0;
    RwV3d q = nearestOnTriangle(sphere->center, *v0, *v1, *v2);
    RwV3d d = sub(q, sphere->center);
    float dist2 = dot(d, d);
    // Squared distances save a square root on a miss, and a NaN distance fails the test.
    if (!(dist2 <= sphere->radius * sphere->radius))
        return 0;
    if (normal)
        *normal = scale(n, 1.0f / std::sqrt(len2));
    if (distance)
        *distance = std::sqrt(dist2);
    return 1;
}

RwBool RtIntersectionBBoxTriangle(const RwBBox* box, const RwV3d* v0, const RwV3d* v1,
                                  const RwV3d* v2) {
    RwV3d centre = scale(add(box->sup, box->inf), 0.5f);
    RwV3d half = scale(sub(box->sup, box->inf), 0.5f);
    // A box whose inf lies above its sup on any axis never touches.
    if (half.x < 0.0f || half.y < 0.0f || half.z < 0.0f)
        return 0;
    RwV3d t0 = sub(*v0, centre), t1 = sub(*v1, centre), t2 = sub(*v2, centre);
    const RwV3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const RwV3d& a : axes)
        if (separated(a, t0, t1, t2, half))
            return 0;
    const RwV3d edges[3] = {sub(t1, t0), sub(t2, t1), sub(t0, t2)};
    // The triangle's normal; for a triangle whose corners lie on one line it is zero and never
    // separates.
    if (separated(cross(edges[0], edges[1]), t0, t1, t2, half))
        return 0;
    for (const RwV3d& e : edges)
        for (const RwV3d& a : axes)
            if (separated(cross(e, a), t0, t1, t2, half))
                return 0;
    return 1;
}

RwReal _rwInvSqrt(RwReal x) {
    return 1.0f / std::sqrt(x);
}
