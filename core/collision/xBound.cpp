#include "core/collision/xBound.h"

#include "core/collision/xCollide.h"

#include <cmath>

namespace {

// The parameter range [t0, t1] of the ray's segment, as its flags give it.
void segmentRange(const xRay3* ray, float& t0, float& t1) {
    t0 = (ray->flags & XRAY3_USE_MIN) ? ray->min_t : 0.0f;
    t1 = (ray->flags & XRAY3_USE_MAX) ? ray->max_t : t0 + 1.0f;
}

// Narrows [t0, t1] to where origin + dir * t lies between lo and hi on one axis.
bool clipSlab(float o, float d, float lo, float hi, float& t0, float& t1) {
    if (std::fabs(d) < 1e-12f)
        return o >= lo && o <= hi;
    float a = (lo - o) / d;
    float b = (hi - o) / d;
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
    if (a > t0)
        t0 = a;
    if (b < t1)
        t1 = b;
    return t0 <= t1;
}

bool rayBox(const xVec3& o, const xVec3& d, const xBox& box, float& t0, float& t1) {
    return clipSlab(o.x, d.x, box.lower.x, box.upper.x, t0, t1) &&
           clipSlab(o.y, d.y, box.lower.y, box.upper.y, t0, t1) &&
           clipSlab(o.z, d.z, box.lower.z, box.upper.z, t0, t1);
}

bool raySphere(const xVec3& o, const xVec3& d, const xVec3& c, float r, float& t0, float& t1) {
    xVec3 oc = o - c;
    float a = xVec3Dot(&d, &d);
    float b = xVec3Dot(&oc, &d);
    float k = xVec3Dot(&oc, &oc) - r * r;
    if (a <= 0.0f)
        return k <= 0.0f;
    float disc = b * b - a * k;
    if (disc < 0.0f)
        return false;
    float s = std::sqrt(disc);
    float enter = (-b - s) / a;
    float leave = (-b + s) / a;
    if (enter > t0)
        t0 = enter;
    if (leave < t1)
        t1 = leave;
    return t0 <= t1;
}

// A row split into its length and unit direction; a vanishing row points up with length 0.
float unitRow(xVec3& row) {
    float l2 = row.length2();
    if (std::fabs(l2 - 1.0f) <= 0.00001f)
        return 1.0f;
    if (l2 <= 0.00001f) {
        row = g_Y3;
        return 0.0f;
    }
    float l = xsqrt(l2);
    row /= l;
    return l;
}

} // namespace

void xBoundUpdate(xBound* b) {
    if (b->type == XBOUND_TYPE_BOX) {
        b->box.center = (b->box.box.upper + b->box.box.lower) * 0.5f;
    } else if (b->type == XBOUND_TYPE_OBB && b->mat != nullptr) {
        xVec3 m = (b->box.box.upper + b->box.box.lower) * 0.5f;
        xMat4x3Toworld(&b->box.center, b->mat, &m);
    }
}

void xBoundGetBox(xBox& out, const xBound& b) {
    switch (b.type) {
    case XBOUND_TYPE_SPHERE: {
        xVec3 r = {b.sph.r, b.sph.r, b.sph.r};
        out.upper = b.sph.center + r;
        out.lower = b.sph.center - r;
        break;
    }
    case XBOUND_TYPE_BOX:
        out = b.box.box;
        break;
    case XBOUND_TYPE_CYL: {
        xVec3 r = {b.cyl.r, b.cyl.h, b.cyl.r};
        out.upper = b.cyl.center + r;
        out.lower = b.cyl.center - r;
        break;
    }
    case XBOUND_TYPE_OBB:
        if (b.mat != nullptr)
            xBoxInitBoundOBB(&out, &b.box.box, b.mat);
        break;
    default:
        break;
    }
}

void xRayHitsBound(const xRay3* ray, const xBound* b, xCollis* c) {
    float t0, t1;
    segmentRange(ray, t0, t1);
    const float start = t0;
    bool hit = false;
    switch (b->type) {
    case XBOUND_TYPE_SPHERE:
        hit = raySphere(ray->origin, ray->dir, b->sph.center, b->sph.r, t0, t1);
        break;
    case XBOUND_TYPE_BOX:
        hit = rayBox(ray->origin, ray->dir, b->box.box, t0, t1);
        break;
    case XBOUND_TYPE_OBB: {
        if (b->mat == nullptr)
            break;
        xMat3x3 unit = *b->mat;
        float lr = unitRow(unit.right), lu = unitRow(unit.up), la = unitRow(unit.at);
        xBox box = b->box.box;
        box.upper = {box.upper.x * lr, box.upper.y * lu, box.upper.z * la};
        box.lower = {box.lower.x * lr, box.lower.y * lu, box.lower.z * la};
        xVec3 rel = ray->origin - b->mat->pos;
        xVec3 o, d;
        xMat3x3LMulVec(&o, &unit, &rel);
        xMat3x3LMulVec(&d, &unit, &ray->dir);
        hit = rayBox(o, d, box, t0, t1);
        break;
    }
    default:
        break;
    }
    if (hit) {
        c->flags |= XCOLLIS_HIT;
        c->dist = t0 > start ? t0 : start;
    } else {
        c->flags &= ~XCOLLIS_HIT;
    }
}
