#include "core/math/xMath3.h"

#include "core/math/xRand.h"

#include <cmath>

// Filled by xMath3Init; starts as the identity too, so code run before the start-up (tests,
// tools) sees the same transform.
xMat4x3 g_I3 = {
    {{1.0f, 0.0f, 0.0f}, 0, {0.0f, 1.0f, 0.0f}, 0, {0.0f, 0.0f, 1.0f}, 0}, {0.0f, 0.0f, 0.0f}, 0};

void xMath3Init() {
    iMath3Init();
    g_I3.right = g_X3;
    g_I3.flags = 0;
    g_I3.up = g_Y3;
    g_I3.pad1 = 0;
    g_I3.at = g_Z3;
    g_I3.pad2 = 0;
    g_I3.pos = g_O3;
    g_I3.pad3 = 0;
}

namespace {

void writeIdentity(xMat3x3* o) {
    *o = static_cast<const xMat3x3&>(g_I3);
}

// Writes three rows and a zero flags word; the other extra words are left as they are.
void setRows(xMat3x3* o, const xVec3& right, const xVec3& up, const xVec3& at) {
    o->right = right;
    o->flags = 0;
    o->up = up;
    o->at = at;
}

// A row vector times a rotation: v.x*right + v.y*up + v.z*at.
xVec3 rowTimes(const xVec3& v, const xMat3x3* m) {
    return m->right * v.x + m->up * v.y + m->at * v.z;
}

} // namespace

void xMat3x3Mul(xMat3x3* o, const xMat3x3* a, const xMat3x3* b) {
    xVec3 right = rowTimes(a->right, b);
    xVec3 up = rowTimes(a->up, b);
    xVec3 at = rowTimes(a->at, b);
    setRows(o, right, up, at);
}

void xMat4x3Mul(xMat4x3* o, const xMat4x3* a, const xMat4x3* b) {
    xVec3 pos = rowTimes(a->pos, b) + b->pos;
    xMat3x3Mul(o, a, b);
    o->pos = pos;
}

void xMat4x3RMul3x3(xMat4x3* o, const xMat3x3* a, const xMat4x3* b) {
    xMat3x3Mul(o, a, b);
    if (o != b) {
        o->pos = b->pos;
    }
}

void xMat3x3LMulVec(xVec3* o, const xMat3x3* m, const xVec3* v) {
    xVec3 r = {xVec3Dot(&m->right, v), xVec3Dot(&m->up, v), xVec3Dot(&m->at, v)};
    *o = r;
}

void xMat3x3Tolocal(xVec3* o, const xMat3x3* m, const xVec3* v) {
    xVec3 r = {xVec3Dot(v, &m->right) / xVec3Dot(&m->right, &m->right),
               xVec3Dot(v, &m->up) / xVec3Dot(&m->up, &m->up),
               xVec3Dot(v, &m->at) / xVec3Dot(&m->at, &m->at)};
    *o = r;
}

void xMat3x3Transpose(xMat3x3* o, const xMat3x3* m) {
    if (o == m) {
        float t = o->right.y;
        o->right.y = o->up.x;
        o->up.x = t;
        t = o->right.z;
        o->right.z = o->at.x;
        o->at.x = t;
        t = o->up.z;
        o->up.z = o->at.y;
        o->at.y = t;
        return;
    }
    setRows(o, {m->right.x, m->up.x, m->at.x}, {m->right.y, m->up.y, m->at.y},
            {m->right.z, m->up.z, m->at.z});
}

void xMat3x3Normalize(xMat3x3* o, const xMat3x3* m) {
    xVec3 right, up, at;
    xVec3Normalize(&right, &m->right);
    xVec3Normalize(&up, &m->up);
    xVec3Normalize(&at, &m->at);
    setRows(o, right, up, at);
}

void xMat3x3ScaleC(xMat3x3* o, float sx, float sy, float sz) {
    setRows(o, {sx, 0.0f, 0.0f}, {0.0f, sy, 0.0f}, {0.0f, 0.0f, sz});
}

void xMat3x3RotX(xMat3x3* o, float a) {
    float c = icos(a);
    float s = isin(a);
    setRows(o, {1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c});
}

void xMat3x3RotY(xMat3x3* o, float a) {
    float c = icos(a);
    float s = isin(a);
    setRows(o, {c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c});
}

void xMat3x3RotZ(xMat3x3* o, float a) {
    float c = icos(a);
    float s = isin(a);
    setRows(o, {c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f});
}

void xMat3x3RMulRotY(xMat3x3* o, const xMat3x3* m, float a) {
    float c = icos(a);
    float s = isin(a);
    auto turn = [c, s](const xVec3& r) -> xVec3 {
        return {c * r.x + s * r.z, r.y, c * r.z - s * r.x};
    };
    xVec3 right = turn(m->right);
    xVec3 up = turn(m->up);
    xVec3 at = turn(m->at);
    if (o == m) {
        o->right = right;
        o->up = up;
        o->at = at;
    } else {
        setRows(o, right, up, at);
    }
}

void xMat3x3RotC(xMat3x3* o, float x, float y, float z, float a) {
    if (a == 0.0f) {
        writeIdentity(o);
        return;
    }
    float c = icos(a);
    float s = isin(a);
    float t = 1.0f - c;
    setRows(o, {t * x * x + c, t * x * y + s * z, t * x * z - s * y},
            {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
            {t * x * z + s * y, t * y * z - s * x, t * z * z + c});
}

void xMat3x3Rot(xMat3x3* o, const xVec3* axis, float a) {
    xMat3x3RotC(o, axis->x, axis->y, axis->z, a);
}

namespace {

// Turns o (a rotation with pos = p) into the same rotation about p: first move p to the
// origin, then apply it.
void aboutPoint(xMat4x3* o, const xVec3* p) {
    xMat4x3 t = g_I3;
    t.pos = -*p;
    o->pos = *p;
    xMat4x3Mul(o, &t, o);
}

} // namespace

void xMat4x3RotY(xMat4x3* o, float a, const xVec3* p) {
    xMat3x3RotY(o, a);
    aboutPoint(o, p);
}

void xMat4x3Rot(xMat4x3* o, const xVec3* axis, float a, const xVec3* p) {
    xMat3x3Rot(o, axis, a);
    aboutPoint(o, p);
}

void xMat4x3MoveLocalAt(xMat4x3* m, float d) {
    m->pos += m->at * d;
}
void xMat4x3MoveLocalUp(xMat4x3* m, float d) {
    m->pos += m->up * d;
}
void xMat4x3MoveLocalRight(xMat4x3* m, float d) {
    m->pos += m->right * d;
}

void xMat3x3Euler(xMat3x3* o, float yaw, float pitch, float roll) {
    float sy = isin(yaw), cy = icos(yaw);
    float sp = isin(pitch), cp = icos(pitch);
    float sr = isin(roll), cr = icos(roll);
    setRows(o, {cy * cr + sy * sp * sr, cp * sr, -sy * cr + cy * sp * sr},
            {-cy * sr + sy * sp * cr, cp * cr, sy * sr + cy * sp * cr}, {sy * cp, -sp, cy * cp});
}

void xMat3x3Euler(xMat3x3* o, const xVec3* v) {
    xMat3x3Euler(o, v->x, v->y, v->z);
}

void xMat3x3GetEuler(const xMat3x3* m, xVec3* o) {
    const float halfPi = 1.5707964f;
    float pitch = -xasin(m->at.y);
    float yaw;
    float roll;
    if (pitch >= halfPi) {
        // Looking straight down or up only one turn is left, and callers (cameras, the
        // player's facing) rely on the yaw these two cases give: straight down in 0..2pi,
        // straight up negated into -2pi..0. There the angles need not rebuild the matrix.
        yaw = xatan2(-m->up.x, m->right.x);
        roll = 0.0f;
    } else if (pitch <= -halfPi) {
        yaw = -xatan2(-m->up.x, m->right.x);
        roll = 0.0f;
    } else {
        yaw = xatan2(m->at.x, m->at.z);
        roll = xatan2(m->right.y, m->up.y);
    }
    o->x = yaw;
    o->y = pitch;
    o->z = roll;
}

float xMat3x3LookVec(xMat3x3* m, const xVec3* dir) {
    // Normalise first and negate after: a zero dir becomes +Y and so looks straight up.
    xVec3 at;
    float len = xVec3Normalize(&at, dir);
    at = -at;
    if (std::fabs(1.0f - at.y) < 0.00001f) {
        m->right = {1.0f, 0.0f, 0.0f};
        m->up = {0.0f, 0.0f, 1.0f};
        m->at = {0.0f, -1.0f, 0.0f};
        return len;
    }
    if (std::fabs(1.0f + at.y) < 0.00001f) {
        m->right = {-1.0f, 0.0f, 0.0f};
        m->up = {0.0f, 0.0f, -1.0f};
        m->at = {0.0f, 1.0f, 0.0f};
        return len;
    }
    xVec3 right = {at.z, 0.0f, -at.x};
    xVec3Normalize(&right, &right);
    xVec3 up;
    xVec3Cross(&up, &at, &right);
    xVec3Cross(&right, &up, &at);
    setRows(m, right, up, at);
    return len;
}

float xMat3x3LookVec4(xMat3x3& m, float x, float y, float z, const xVec3& hint) {
    float l2 = x * x + y * y + z * z;
    if (l2 < 1e-8f) {
        writeIdentity(&m);
        return 0.0f;
    }
    float len = xsqrt(l2);
    xVec3 at = {x / len, y / len, z / len};
    xVec3 right;
    xVec3 up;
    if (std::fabs(xVec3Dot(&at, &hint)) > 0.99999f) {
        // The hint is no use along at: take any perpendicular. This frame has the opposite
        // handedness of the one below.
        if (std::fabs(at.y) > 0.99999f) {
            right = {0.0f, at.z, -at.y};
        } else {
            right = {-at.z, 0.0f, at.x};
        }
        right *= iRSqrtEstimate(right.length2());
        xVec3Cross(&up, &right, &at);
    } else {
        xVec3Cross(&up, &at, &hint);
        up *= iRSqrtEstimate(up.length2());
        xVec3Cross(&right, &up, &at);
    }
    m.right = right;
    m.up = up;
    m.at = at;
    return len;
}

void xMat3x3LookVec3(xMat3x3& m, const xVec3& dir) {
    float len = xsqrt(dir.length2());
    if (len >= -0.00001f && len <= 0.00001f) {
        writeIdentity(&m);
        return;
    }
    xVec3 at = dir * (1.0f / len);
    float ax = std::fabs(at.x);
    float ay = std::fabs(at.y);
    float az = std::fabs(at.z);
    // Built from the two larger components so it never degenerates.
    xVec3 right;
    if (ax < ay && ax < az) {
        right = {0.0f, at.z, -at.y};
    } else if (ay < az) {
        right = {-at.z, 0.0f, at.x};
    } else {
        right = {at.y, -at.x, 0.0f};
    }
    right *= iRSqrtEstimate(right.length2());
    xVec3 up;
    xVec3Cross(&up, &right, &at);
    m.right = right;
    m.up = up;
    m.at = at;
}

int xVec3Rotate(xMat3x3* o, const xVec3* a, const xVec3* b, float limit) {
    float d = xVec3Dot(a, b);
    if (d >= 0.9999f) {
        return 1;
    }
    xVec3 axis;
    xVec3Cross(&axis, a, b);
    xVec3Normalize(&axis, &axis);
    if (d < -1.0f) {
        d = -1.0f;
    } else if (d > 1.0f) {
        d = 1.0f;
    }
    float angle = static_cast<float>(std::acos(static_cast<double>(d)));
    if (angle > limit) {
        angle = limit;
    }
    xMat3x3Rot(o, &axis, angle);
    return 0;
}

void xBoxInitBoundCapsule(xBox* box, const xCapsule* c) {
    box->lower = {std::fmin(c->start.x, c->end.x) - c->r, std::fmin(c->start.y, c->end.y) - c->r,
                  std::fmin(c->start.z, c->end.z) - c->r};
    box->upper = {std::fmax(c->start.x, c->end.x) + c->r, std::fmax(c->start.y, c->end.y) + c->r,
                  std::fmax(c->start.z, c->end.z) + c->r};
}

void xBoxInitBoundOBB(xBox* box, const xBox* obb, const xMat4x3* m) {
    xVec3 c = (obb->lower + obb->upper) * 0.5f;
    xVec3 e = obb->upper - c;
    xVec3 center;
    xMat4x3Toworld(&center, m, &c);
    xVec3 ext = {std::fabs(m->right.x * e.x) + std::fabs(m->up.x * e.y) + std::fabs(m->at.x * e.z),
                 std::fabs(m->right.y * e.x) + std::fabs(m->up.y * e.y) + std::fabs(m->at.y * e.z),
                 std::fabs(m->right.z * e.x) + std::fabs(m->up.z * e.y) + std::fabs(m->at.z * e.z)};
    box->lower = center - ext;
    box->upper = center + ext;
}

namespace {

// Half-extents of a disc with unit normal d, per axis.
xVec3 discExtent(const xVec3& d, float r) {
    return {r * xsqrt(1.0f - d.x * d.x), r * xsqrt(1.0f - d.y * d.y), r * xsqrt(1.0f - d.z * d.z)};
}

} // namespace

void xBoxFromCone(xBox& box, const xVec3& apex, const xVec3& dir, float length, float r0,
                  float r1) {
    xVec3 e0 = discExtent(dir, r0);
    xVec3 far = apex + dir * length;
    xVec3 e1 = discExtent(dir, r1);
    xVec3 lo0 = apex - e0, hi0 = apex + e0;
    xVec3 lo1 = far - e1, hi1 = far + e1;
    box.lower = {std::fmin(lo0.x, lo1.x), std::fmin(lo0.y, lo1.y), std::fmin(lo0.z, lo1.z)};
    box.upper = {std::fmax(hi0.x, hi1.x), std::fmax(hi0.y, hi1.y), std::fmax(hi0.z, hi1.z)};
}

bool xPointInBox(const xBox* box, const xVec3* p) {
    return p->x >= box->lower.x && p->x <= box->upper.x && p->y >= box->lower.y &&
           p->y <= box->upper.y && p->z >= box->lower.z && p->z <= box->upper.z;
}

void xTri3VecMinDist(const xVec3* A, const xVec3* B, const xVec3* C, const xVec3* p, float& s,
                     float& t) {
    // Eberly's point-triangle distance: the signs of s and t and the line s + t = det split
    // the parameter plane into the interior (region 0) and six outside regions, each of
    // which clamps to an edge or a vertex.
    xVec3 e0 = *B - *A;
    xVec3 e1 = *C - *A;
    xVec3 w = *A - *p;
    float a00 = xVec3Dot(&e0, &e0);
    float a01 = xVec3Dot(&e0, &e1);
    float a11 = xVec3Dot(&e1, &e1);
    float b0 = xVec3Dot(&e0, &w);
    float b1 = xVec3Dot(&e1, &w);
    float det = std::fabs(a00 * a11 - a01 * a01);
    s = a01 * b1 - a11 * b0;
    t = a01 * b0 - a00 * b1;

    // Clamps a parameter whose minimum on its edge lies at -num/den.
    auto edge = [](float num, float den) -> float {
        if (num >= 0.0f) {
            return 0.0f;
        }
        if (-num >= den) {
            return 1.0f;
        }
        return -num / den;
    };

    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f) {
                // Region 4: nearest vertex A, or one of the two edges through it.
                if (b0 < 0.0f) {
                    t = 0.0f;
                    s = -b0 >= a00 ? 1.0f : -b0 / a00;
                } else {
                    s = 0.0f;
                    t = edge(b1, a11);
                }
            } else {
                // Region 3: the edge s = 0.
                s = 0.0f;
                t = edge(b1, a11);
            }
        } else if (t < 0.0f) {
            // Region 5: the edge t = 0.
            t = 0.0f;
            s = edge(b0, a00);
        } else {
            // Region 0: inside.
            float inv = 1.0f / det;
            s *= inv;
            t *= inv;
        }
        return;
    }

    if (s < 0.0f) {
        // Region 2: the edge s + t = 1 or the edge s = 0.
        float tmp0 = a01 + b0;
        float tmp1 = a11 + b1;
        if (tmp1 > tmp0) {
            float num = tmp1 - tmp0;
            float den = a00 - 2.0f * a01 + a11;
            s = num >= den ? 1.0f : num / den;
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = tmp1 <= 0.0f ? 1.0f : (b1 >= 0.0f ? 0.0f : -b1 / a11);
        }
    } else if (t < 0.0f) {
        // Region 6: the edge s + t = 1 or the edge t = 0.
        float tmp0 = a01 + b1;
        float tmp1 = a00 + b0;
        if (tmp1 > tmp0) {
            float num = tmp1 - tmp0;
            float den = a00 - 2.0f * a01 + a11;
            t = num >= den ? 1.0f : num / den;
            s = 1.0f - t;
        } else {
            t = 0.0f;
            s = tmp1 <= 0.0f ? 1.0f : (b0 >= 0.0f ? 0.0f : -b0 / a00);
        }
    } else {
        // Region 1: the edge s + t = 1.
        float num = (a11 + b1) - (a01 + b0);
        if (num <= 0.0f) {
            s = 0.0f;
        } else {
            float den = a00 - 2.0f * a01 + a11;
            s = num >= den ? 1.0f : num / den;
        }
        t = 1.0f - s;
    }
}

void xLine3VecDist2(const xVec3* a, const xVec3* b, const xVec3* p, xIsect* isect) {
    xVec3 e = *b - *a;
    xVec3 w = *p - *a;
    isect->vector = w;
    float d = xVec3Dot(&e, &w);
    if (d <= 0.0f) {
        isect->distance = xVec3Dot(&w, &w);
        return;
    }
    float e2 = xVec3Dot(&e, &e);
    if (d >= e2) {
        isect->vector = *p - *b;
        isect->distance = xVec3Dot(&isect->vector, &isect->vector);
        return;
    }
    isect->distance = xVec3Dot(&w, &w) - d * d / e2;
}

// Marsaglia's four-dimensional method: no trigonometry, and the rejection keeps the
// distribution uniform.
void xSphereRandomPointOnSphere(const xSphere& sphere, xVec3& o) {
    float x[4];
    float s;
    do {
        for (float& v : x)
            v = 2.0f * (static_cast<float>(xrand_GenRandInt32()) * (1.0f / 4294967296.0f)) - 1.0f;
        s = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    } while (s >= 1.0f || s == 0.0f);
    float inv = 1.0f / s;
    o.x = 2.0f * (x[1] * x[3] + x[0] * x[2]) * inv * sphere.r + sphere.center.x;
    o.y = 2.0f * (x[2] * x[3] - x[0] * x[1]) * inv * sphere.r + sphere.center.y;
    o.z =
        (x[0] * x[0] + x[3] * x[3] - x[1] * x[1] - x[2] * x[2]) * inv * sphere.r + sphere.center.z;
}
