/*
 * Implements the bounding primitives declared in iMath3.h on a few stateless helpers. Component
 * access by index lets the box tests loop over x, y and z. zoneCode sorts a sphere's extent per
 * axis, and clip and ClipBox do Liang-Barsky slab clipping. rayDefaults and rayVerdict are shared
 * by the box and sphere ray tests, so both report hits the same way. Each call writes only some
 * fields of its xIsect.
 */
#include "platform/math/iMath3.h"

#include "core/math/xMath.h"
#include "core/math/xMath3.h"

namespace {

float dot(const xVec3& a, const xVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Any k other than 0 or 1 picks z, here and in setComp.
float comp(const xVec3& v, int k) {
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

void setComp(xVec3& v, int k, float f) {
    if (k == 0)
        v.x = f;
    else if (k == 1)
        v.y = f;
    else
        v.z = f;
}

// Where the interval [lo, hi] lies against [lower, upper]: 0 covers it, 1 crosses the
// lower face, 2 wholly below, 3 within, 4 crosses the upper face, 5 wholly above.
uint32_t zoneCode(float lo, float hi, float lower, float upper) {
    // The two disjoint cases are tested first, so the later tests only see overlapping intervals.
    // For example, lo -1, hi 1 against 0..5 is neither within nor covering, and lo < lower gives
    // 1.
    if (hi < lower)
        return 2;
    if (lo > upper)
        return 5;
    if (lo >= lower && hi <= upper)
        return 3;
    if (lo <= lower && hi >= upper)
        return 0;
    return lo < lower ? 1 : 4;
}

bool inBox(const xBox& b, const xVec3& v) {
    return v.x >= b.lower.x && v.x <= b.upper.x && v.y >= b.lower.y && v.y <= b.upper.y &&
           v.z >= b.lower.z && v.z <= b.upper.z;
}

// A ray whose flags leave its range open gets the defaults written in.
void rayDefaults(xRay3* r) {
    if (!(r->flags & XRAY3_USE_MIN))
        r->min_t = 0.0f;
    if (!(r->flags & XRAY3_USE_MAX))
        r->max_t = 1.0f;
}

// The verdict for a line that meets the shape between the parameters enter <= leave.
void rayVerdict(const xRay3* r, float enter, float leave, xIsect* isect) {
    // An entry before min_t means either the shape lies wholly behind the range start (leave <
    // min_t too: both 1) or the origin is inside it (both -1, distance the exit). For example,
    // min_t 0, enter -2, leave 3 is inside.
    if (enter < r->min_t) {
        isect->distance = leave;
        const float v = leave < r->min_t ? 1.0f : -1.0f;
        isect->penetration = v;
        isect->containment = v;
    } else {
        isect->distance = enter;
        if (enter <= r->max_t) {
            isect->penetration = -1.0f;
            isect->containment = 1.0f;
        } else {
            isect->penetration = 1.0f;
            isect->containment = 1.0f;
        }
    }
}

// One Liang-Barsky clip.
bool clip(float den, float num, float* t0, float* t1) {
    // Keeps den*t >= num on [t0, t1]. Comparing products instead of quotients avoids a division
    // until a bound moves, and a negative den flips which bound it limits. den 0 is a line
    // parallel to the slab, kept only when num <= 0.
    if (den > 0.0f) {
        if (num > den * *t1)
            return false;
        if (num > den * *t0)
            *t0 = num / den;
    } else if (den < 0.0f) {
        if (num > den * *t0)
            return false;
        if (num > den * *t1)
            *t1 = num / den;
    } else if (num > 0.0f) {
        return false;
    }
    return true;
}

} // namespace

void iMath3Init() {}

void iBoxInitBoundVec(xBox* b, const xVec3* v) {
    b->upper = *v;
    b->lower = *v;
}

void iBoxBoundVec(xBox* o, const xBox* b, const xVec3* v) {
    xBox r;
    r.upper = {std::fmax(b->upper.x, v->x), std::fmax(b->upper.y, v->y),
               std::fmax(b->upper.z, v->z)};
    r.lower = {std::fmin(b->lower.x, v->x), std::fmin(b->lower.y, v->y),
               std::fmin(b->lower.z, v->z)};
    *o = r;
}

void iBoxIsectVec(const xBox* b, const xVec3* v, xIsect* isect) {
    isect->penetration = inBox(*b, *v) ? -1.0f : 1.0f;
}

void iBoxIsectSphere(const xBox* box, const xSphere* s, xIsect* isect) {
    uint32_t codes = 0;
    for (int k = 0; k < 3; k++) {
        const float c = comp(s->center, k);
        const uint32_t code =
            zoneCode(c - s->r, c + s->r, comp(box->lower, k), comp(box->upper, k));
        if (code == 2 || code == 5) {
            isect->penetration = 1.0f;
            return;
        }
        // Four bits per axis: x in bits 0..3, y in 4..7, z in 8..11.
        codes |= code << (4 * k);
    }
    // Passing every zone test does not put the centre inside the box; this checks the centre
    // itself.
    if (inBox(*box, s->center)) {
        isect->penetration = -1.0f;
        isect->containment = -1.0f;
        isect->vector = s->center - (box->lower + box->upper) * 0.5f;
        isect->distance = xsqrt(dot(isect->vector, isect->vector));
        return;
    }
    // Set before iBoxVecDist, which keeps these low bits and adds its region and class bits. Here
    // the centre is outside, so that call never takes its region-13 path.
    isect->flags = codes;
    iBoxVecDist(box, &s->center, isect);
    isect->penetration = isect->distance - s->r;
    isect->containment = 1.0f;
}

void iBoxVecDist(const xBox* box, const xVec3* v, xIsect* isect) {
    uint32_t region = 0;
    int between = 0;
    xVec3 to = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; k++) {
        const float p = comp(*v, k);
        const float lo = comp(box->lower, k);
        const float hi = comp(box->upper, k);
        // The axes build a base-3 number with x as the high digit. For example, below in x,
        // between in y and above in z gives (0*3+1)*3+2 = 5. between is 0 for a corner, 1 for an
        // edge and 2 for a face, which is how it indexes classBit.
        uint32_t zone = 1;
        if (p < lo) {
            zone = 0;
            setComp(to, k, lo - p);
        } else if (p > hi) {
            zone = 2;
            setComp(to, k, hi - p);
        } else {
            between++;
        }
        region = region * 3 + zone;
    }
    if (region != 13) {
        static const uint32_t classBit[3] = {0x80000000u, 0x40000000u, 0x20000000u};
        isect->vector = to;
        isect->flags = (isect->flags & ~0x1F000000u) | (region << 24) | classBit[between];
    }
    // For region 13 this is the length of whatever vector the record already held.
    isect->distance = xsqrt(dot(isect->vector, isect->vector));
}

void iBoxIsectRay(const xBox* b, xRay3* r, xIsect* isect) {
    rayDefaults(r);
    // ClipBox wants a box centred at the origin, so the ray origin is shifted. ±1e38 leaves the
    // line unbounded before clipping.
    const xVec3 p = r->origin - (b->lower + b->upper) * 0.5f;
    const xVec3 e = (b->upper - b->lower) * 0.5f;
    float t0 = -1e38f;
    float t1 = 1e38f;
    if (!ClipBox(&p, &r->dir, &e, &t0, &t1)) {
        isect->penetration = 1.0f;
        isect->containment = 1.0f;
        return;
    }
    rayVerdict(r, t0, t1, isect);
}

bool ClipBox(const xVec3* p, const xVec3* d, const xVec3* e, float* t0, float* t1) {
    for (int k = 0; k < 3; k++) {
        const float pk = comp(*p, k);
        const float dk = comp(*d, k);
        const float ek = comp(*e, k);
        // The two slabs of one axis: pk + t*dk >= -ek, and -(pk + t*dk) >= -ek.
        if (!clip(dk, -pk - ek, t0, t1) || !clip(-dk, pk - ek, t0, t1))
            return false;
    }
    return true;
}

void iCylinderIsectVec(const xCylinder* c, const xVec3* v, xIsect* isect) {
    const float dx = c->center.x - v->x;
    const float dz = c->center.z - v->z;
    const bool inside = v->y >= c->center.y - c->h && v->y <= c->center.y + c->h &&
                        xsqrt(dx * dx + dz * dz) <= c->r;
    isect->penetration = inside ? -1.0f : 1.0f;
}

void iSphereInitBoundVec(xSphere* s, const xVec3* v) {
    s->center = *v;
    s->r = 0.00001f;
}

void iSphereBoundVec(xSphere* o, const xSphere* s, const xVec3* v) {
    const xVec3 d = *v - s->center;
    const float l = xsqrt(dot(d, d));
    // Also covers l = 0, which would divide by zero below.
    if (l - s->r <= 0.0f) {
        *o = *s;
        return;
    }
    xSphere r;
    // The centre moves toward v by half the excess. For example, centre 0, r 1, v at 3: l 3, the
    // centre moves 1 to 1, r becomes 2, and the sphere spans -1..3.
    r.center = s->center + d * ((l - s->r) / (2.0f * l));
    r.r = (l + s->r) * 0.5f;
    *o = r;
}

void iSphereBoundSphere(xSphere* o, const xSphere* a, const xSphere* b) {
    const xVec3 d = b->center - a->center;
    const float l = xsqrt(dot(d, d));
    // Either sphere may hold the other; otherwise l > 0. For example, a at 0 with r 1 and b at 4
    // with r 1 give centre 2 and r 3.
    if (l + b->r <= a->r) {
        *o = *a;
    } else if (l + a->r < b->r) {
        *o = *b;
    } else {
        xSphere r;
        r.center = a->center + d * ((l - a->r + b->r) / (2.0f * l));
        r.r = (l + a->r + b->r) * 0.5f;
        *o = r;
    }
}

void iSphereInitBoundOBB(xSphere* s, const xBox* box, const xMat4x3* m) {
    const xVec3 k = (box->lower + box->upper) * 0.5f;
    const xVec3 e = box->upper - k;
    xMat4x3Toworld(&s->center, m, &k);
    // Each half-extent squared is weighted by its row's squared length, so a row scaled by 2
    // doubles that axis's reach.
    s->r = xsqrt(e.x * e.x * dot(m->right, m->right) + e.y * e.y * dot(m->up, m->up) +
                 e.z * e.z * dot(m->at, m->at));
}

void iSphereIsectVec(const xSphere* s, const xVec3* v, xIsect* isect) {
    isect->vector = *v - s->center;
    isect->distance = xsqrt(dot(isect->vector, isect->vector));
    isect->penetration = isect->distance - s->r;
}

void iSphereIsectSphere(const xSphere* a, const xSphere* b, xIsect* isect) {
    isect->vector = b->center - a->center;
    isect->distance = xsqrt(dot(isect->vector, isect->vector));
    isect->penetration = isect->distance - b->r - a->r;
    isect->containment = isect->distance - a->r;
}

void iSphereIsectRay(const xSphere* s, xRay3* r, xIsect* isect) {
    rayDefaults(r);
    isect->vector = r->origin - s->center;
    const xVec3& m = isect->vector;
    float t1 = 0.0f;
    float t2 = 0.0f;
    // |m + t*d| = r expands to this quadratic in t; n is how many roots it has.
    const int n = xMathSolveQuadratic(dot(r->dir, r->dir), 2.0f * dot(m, r->dir),
                                      dot(m, m) - s->r * s->r, &t1, &t2);
    if (n == 0) {
        isect->penetration = 1.0f;
        isect->containment = 1.0f;
    } else if (n == 1) {
        isect->distance = t1;
        const bool in = t1 >= r->min_t && t1 <= r->max_t;
        isect->penetration = in ? -1.0f : 1.0f;
        isect->containment = 1.0f;
    } else {
        rayVerdict(r, t1, t2, isect);
    }
}
