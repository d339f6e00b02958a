#include "core/collision/xBound.h"

#include "core/collision/xCollide.h"

#include <cmath>

namespace {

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

void missed(xCollis* c) {
    c->flags &= ~XCOLLIS_HIT;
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

void xBoundOBBIsectRay(const xBox* box, const xMat4x3* m, const xRay3* ray, xIsect* out) {
    xMat3x3 unit = *m;
    const float lr = unitRow(unit.right);
    const float lu = unitRow(unit.up);
    const float la = unitRow(unit.at);
    xBox scaled;
    scaled.upper = {box->upper.x * lr, box->upper.y * lu, box->upper.z * la};
    scaled.lower = {box->lower.x * lr, box->lower.y * lu, box->lower.z * la};
    xRay3 local = *ray;
    const xVec3 rel = ray->origin - m->pos;
    xMat3x3Tolocal(&local.origin, &unit, &rel);
    xMat3x3Tolocal(&local.dir, &unit, &ray->dir);
    iBoxIsectRay(&scaled, &local, out);
}

void xRayHitsBound(const xRay3* ray, const xBound* b, xCollis* c) {
    xRay3 r = *ray;
    xIsect isect = {};
    switch (b->type) {
    case XBOUND_TYPE_SPHERE: {
        const xSphere s = {b->sph.center, b->sph.r};
        iSphereIsectRay(&s, &r, &isect);
        break;
    }
    case XBOUND_TYPE_BOX:
        iBoxIsectRay(&b->box.box, &r, &isect);
        break;
    case XBOUND_TYPE_OBB:
        if (b->mat == nullptr)
            return missed(c);
        xBoundOBBIsectRay(&b->box.box, b->mat, &r, &isect);
        break;
    default:
        return missed(c);
    }
    if (isect.penetration > 0.0f)
        return missed(c);
    c->flags |= XCOLLIS_HIT;
    c->dist = isect.distance;
}

xBound xBoundFromAsset(const xBoundAsset& stored) {
    xBound b = {};
    b.qcd = stored.qcd;
    b.type = stored.type;
    auto vec = [&](int i) {
        return xVec3{stored.shape[i], stored.shape[i + 1], stored.shape[i + 2]};
    };
    switch (b.type) {
    case XBOUND_TYPE_SPHERE:
        b.sph.center = vec(0);
        b.sph.r = stored.shape[3];
        break;
    case XBOUND_TYPE_CYL:
        b.cyl.center = vec(0);
        b.cyl.r = stored.shape[3];
        b.cyl.h = stored.shape[4];
        break;
    case XBOUND_TYPE_BOX:
    case XBOUND_TYPE_OBB:
        b.box.center = vec(0);
        b.box.box.upper = vec(3);
        b.box.box.lower = vec(6);
        break;
    default:
        break;
    }
    b.mat = nullptr;
    return b;
}
