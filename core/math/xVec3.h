// The engine's three-component vector and its helpers. Points are row vectors; every length
// goes through xsqrt and so clamps at 100000. Helpers take their output first and accept an
// output that is also an input.
#pragma once

#include "core/math/xMath.h"

struct xVec3 {
    float x;
    float y;
    float z;

    static const xVec3 m_Null;

    float length2() const { return x * x + y * y + z * z; }
    float length() const { return xsqrt(length2()); }
    // In place by the bare reciprocal-square-root estimate: no refinement and no special
    // cases, so a zero vector turns into NaNs. Use xVec3Normalize where that matters.
    xVec3& normalize() {
        float k = iRSqrtEstimate(length2());
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }

    xVec3& operator+=(const xVec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    xVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    xVec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

inline xVec3 operator+(const xVec3& a, const xVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline xVec3 operator-(const xVec3& a, const xVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline xVec3 operator-(const xVec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline xVec3 operator*(const xVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

// Shared read-only vectors.
extern const xVec3 g_O3;   // (0, 0, 0)
extern const xVec3 g_X3;   // (1, 0, 0)
extern const xVec3 g_Y3;   // (0, 1, 0)
extern const xVec3 g_Z3;   // (0, 0, 1)
extern const xVec3 g_NX3;  // (-1, 0, 0)
extern const xVec3 g_NY3;  // (0, -1, 0)
extern const xVec3 g_NZ3;  // (0, 0, -1)
extern const xVec3 g_Onez; // (1, 1, 1)

// (a.x*b.x + a.y*b.y) + a.z*b.z, in that order.
float xVec3Dot(const xVec3* a, const xVec3* b);
void xVec3Copy(xVec3* o, const xVec3* v);
// Writes v at unit length and returns the length of v. A vector already within 0.00001 of
// unit squared length is copied and 1 returned; one within 0.00001 of zero squared length
// becomes (0, 1, 0) and 0 is returned, so callers always get a usable direction.
float xVec3Normalize(xVec3* o, const xVec3* v);
// As xVec3Normalize, with the length taken from the bare processor estimates.
float xVec3NormalizeFast(xVec3* o, const xVec3* v);

inline void xVec3Init(xVec3* v, float x, float y, float z) {
    v->x = x;
    v->y = y;
    v->z = z;
}
inline float xVec3Length2(const xVec3* v) {
    return v->length2();
}
inline float xVec3Length(const xVec3* v) {
    return v->length();
}
inline float xVec3Dist(const xVec3* a, const xVec3* b) {
    return (*a - *b).length();
}
inline void xVec3Add(xVec3* o, const xVec3* a, const xVec3* b) {
    *o = *a + *b;
}
inline void xVec3Sub(xVec3* o, const xVec3* a, const xVec3* b) {
    *o = *a - *b;
}
// o -= v
inline void xVec3SubFrom(xVec3* o, const xVec3* v) {
    *o = *o - *v;
}
// o += v * s
inline void xVec3AddScaled(xVec3* o, const xVec3* v, float s) {
    *o += *v * s;
}
inline void xVec3SMul(xVec3* o, const xVec3* v, float s) {
    *o = *v * s;
}
inline void xVec3SMulBy(xVec3* o, float s) {
    *o *= s;
}
inline void xVec3Inv(xVec3* o, const xVec3* v) {
    *o = -*v;
}
// o = a x b
inline void xVec3Cross(xVec3* o, const xVec3* a, const xVec3* b) {
    xVec3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *o = r;
}
