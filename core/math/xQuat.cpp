/*
 * Quaternion products, differences and slerp, and conversions to and from axis-angle pairs and the
 * three rows of an xMat3x3. Products and slerp results are renormalised at each step, so chains of
 * them stay unit without the caller's help. Where the sign is free, as in xQuatDiff and
 * xQuatFromMat, the non-negative scalar is chosen, since q and -q give one rotation. The only
 * shared state is the constant g_IQ.
 */
#include "core/math/xQuat.h"

#include <cmath>

const xQuat g_IQ = {{0.0f, 0.0f, 0.0f}, 1.0f};

namespace {

float norm2(const xQuat& q) {
    return xVec3Dot(&q.v, &q.v) + q.s * q.s;
}

// Scales q to unit length. A quaternion already exactly unit, or exactly zero, is left as
// it is.
void normalizeInPlace(xQuat& q) {
    float n2 = norm2(q);
    if (n2 == 1.0f || n2 == 0.0f) {
        return;
    }
    float k = 1.0f / xsqrt(n2);
    q.v *= k;
    q.s *= k;
}

} // namespace

void xQuatIdent(xQuat* q) {
    *q = g_IQ;
}

void xQuatMul(xQuat* o, const xQuat* a, const xQuat* b) {
    xVec3 cross;
    xVec3Cross(&cross, &a->v, &b->v);
    xQuat r;
    // Vector part a.s*b.v + b.s*a.v + a x b, scalar part a.s*b.s - a.v.b.v; it is built in a local
    // so o may alias a or b.
    r.v = b->v * a->s + a->v * b->s + cross;
    r.s = a->s * b->s - xVec3Dot(&a->v, &b->v);
    normalizeInPlace(r);
    *o = r;
}

void xQuatDiff(xQuat* o, const xQuat* a, const xQuat* b) {
    // The conjugate of a is its inverse when a is unit, so conj(a)*b solves a*d = b.
    xQuat conj = {-a->v, a->s};
    xQuatMul(o, &conj, b);
    // A non-negative scalar picks the form of d that turns by at most half a turn, since 2acos(s)
    // <= pi.
    if (o->s < 0.0f) {
        o->v = -o->v;
        o->s = -o->s;
    }
}

void xQuatSlerp(xQuat* o, const xQuat* a, const xQuat* b, float t) {
    xQuat bb = *b;
    float c = xVec3Dot(&a->v, &bb.v) + a->s * bb.s;
    // A negative dot product puts b on the far hemisphere; -b is the same rotation and lies on the
    // shorter arc.
    if (c < 0.0f) {
        bb.v = -bb.v;
        bb.s = -bb.s;
        c = -c;
    }
    float wa;
    float wb;
    if (c >= 0.999f) {
        // Too close for 1/sin(theta) to be trusted.
        wa = 1.0f - t;
        wb = t;
    } else {
        float cc = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
        float theta = static_cast<float>(std::acos(static_cast<double>(cc)));
        // Weights are sin((1-t)theta)/sin(theta) and sin(t theta)/sin(theta): with c = 0 (theta =
        // pi/2) and t = 0.5 both are sin(pi/4), about 0.707.
        float k = 1.0f / isin(theta);
        wa = k * isin((1.0f - t) * theta);
        wb = k * isin(t * theta);
    }
    xQuat r;
    r.v = a->v * wa + bb.v * wb;
    r.s = a->s * wa + bb.s * wb;
    normalizeInPlace(r);
    *o = r;
}

float xQuatNormalize(xQuat* o, const xQuat* q) {
    float n2 = norm2(*q);
    if (n2 == 1.0f) {
        if (o != q) {
            *o = *q;
        }
        return 1.0f;
    }
    if (n2 == 0.0f) {
        if (o != q) {
            *o = g_IQ;
        }
        return 0.0f;
    }
    float len = xsqrt(n2);
    float k = 1.0f / len;
    o->v = q->v * k;
    o->s = q->s * k;
    return len;
}

void xQuatFromAxisAngle(xQuat* q, const xVec3* axis, float a) {
    if (a == 0.0f) {
        *q = g_IQ;
        return;
    }
    float half = a * 0.5f;
    q->v = *axis * isin(half);
    q->s = icos(half);
}

void xQuatToAxisAngle(const xQuat* q, xVec3* axis, float* a) {
    // Clamped so acos stays defined when rounding leaves s just outside -1..1; s = -1 gives an
    // angle of 2pi.
    float s = q->s > 1.0f ? 1.0f : (q->s < -1.0f ? -1.0f : q->s);
    *a = 2.0f * static_cast<float>(std::acos(static_cast<double>(s)));
    xVec3Normalize(axis, &q->v);
}

void xQuatToMat(const xQuat* q, xMat3x3* m) {
    float x = q->v.x, y = q->v.y, z = q->v.z, s = q->s;
    m->right = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * z * s,
                2.0f * x * z + 2.0f * y * s};
    m->flags = 0;
    m->up = {2.0f * x * y + 2.0f * z * s, 1.0f - 2.0f * z * z - 2.0f * x * x,
             2.0f * y * z - 2.0f * x * s};
    m->at = {2.0f * x * z - 2.0f * y * s, 2.0f * y * z + 2.0f * x * s,
             1.0f - 2.0f * x * x - 2.0f * y * y};
}

void xQuatFromMat(xQuat* q, const xMat3x3* m) {
    const xVec3* rows[3] = {&m->right, &m->up, &m->at};
    auto at = [&rows](int i, int j) -> float {
        const xVec3& r = *rows[i];
        return j == 0 ? r.x : (j == 1 ? r.y : r.z);
    };

    // For a unit quaternion trace = 4s^2 - 1, so a positive trace means |s| > 0.5 and r = 2s keeps
    // well away from zero.
    float trace = (at(0, 0) + at(1, 1)) + at(2, 2);
    if (trace > 0.0f) {
        float r = xsqrt(1.0f + trace);
        float f = 0.5f / r;
        q->s = 0.5f * r;
        q->v = {(at(2, 1) - at(1, 2)) * f, (at(0, 2) - at(2, 0)) * f, (at(1, 0) - at(0, 1)) * f};
        return;
    }

    // Build from the largest diagonal element, where the division is best conditioned.
    int i = 0;
    if (at(1, 1) > at(0, 0)) {
        i = 1;
    }
    if (at(2, 2) > at(i, i)) {
        i = 2;
    }
    int j = (i + 1) % 3;
    int k = (j + 1) % 3;
    // r = 2|v[i]|: a half turn about x has diagonal 1, -1, -1, so i = 0, r = 2, and the result is
    // ((1, 0, 0), 0).
    float r = xsqrt(((at(i, i) - at(j, j)) - at(k, k)) + 1.0f);
    // The largest diagonal matches the largest v component, so for a rotation matrix with trace <=
    // 0 r is at least 1; a tiny r comes only from other input, which gives the identity.
    if (std::fabs(r) < 0.00001f) {
        *q = g_IQ;
        return;
    }
    float f = 0.5f / r;
    float v[3];
    v[i] = 0.5f * r;
    v[j] = (at(j, i) + at(i, j)) * f;
    v[k] = (at(k, i) + at(i, k)) * f;
    q->v = {v[0], v[1], v[2]};
    q->s = (at(k, j) - at(j, k)) * f;
    if (q->s < 0.0f) {
        q->v = -q->v;
        q->s = -q->s;
    }
}
