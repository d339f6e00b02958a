#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "core/scene/xScene.h"

#include <algorithm>

float nsn_angle = 0.5235988f;

void xEntCollide(xEnt*, xScene*, float) {}

bool xRayHitsModel(const xRay3*, xModelInstance*, xCollis* c) {
    c->flags |= XCOLLIS_HIT; // hook: until model triangle tests
    return true;
}

void xRayHitsEnv(const xRay3*, xEnv*, xCollis* c) {
    c->flags &= ~XCOLLIS_HIT; // hook: until level geometry
}

namespace {

// The filtered per-entity test; it never stops the walk, and the later of two hits at the
// same distance wins.
struct cb_ray_hits_ent {
    const xRay3* ray;
    xCollis* coll;
    uint8_t chk;
    uint8_t types;
    uint32_t request;

    bool operator()(xEnt* ent) {
        if ((ent->collCheckMask & chk) == 0 || (ent->collisionType & types) == 0)
            return true;
        if (request & 0x4000) {
            // Only visible entities; the surface asset's say in this is not read yet.
            if ((ent->flags & 0x85) != 1)
                return true;
        }
        xCollis scratch{};
        scratch.flags = ent->collisionLevel == 5 ? XCOLLIS_REQ_DIST : request;
        xRayHitsBound(ray, &ent->bound, &scratch);
        if (!(scratch.flags & XCOLLIS_HIT) || scratch.dist > coll->dist)
            return true;
        if (ent->collisionLevel == 5) {
            scratch.flags = request;
            if (!xRayHitsModel(ray, ent->model, &scratch) || !(scratch.flags & XCOLLIS_HIT) ||
                scratch.dist > coll->dist)
                return true;
        }
        *coll = scratch;
        coll->oid = ent->base.id;
        coll->optr = ent;
        coll->mptr = ent->model;
        return true;
    }
};

xVec3 rayPoint(const xRay3* r, float t) {
    return r->origin + r->dir * t;
}

} // namespace

void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types) {
    c->flags = (c->flags & ~XCOLLIS_HIT) | XCOLLIS_REQ_DIST;
    c->dist = 1e38f;
    cb_ray_hits_ent cb = {ray, c, chk, types, c->flags & ~XCOLLIS_HIT};

    // A box around the ray's segment.
    const float t0 = (ray->flags & XRAY3_USE_MIN) ? ray->min_t : 0.0f;
    const xVec3 start = rayPoint(ray, t0);
    float len = 1.0f;
    if (ray->flags & XRAY3_USE_MAX)
        len = (ray->flags & XRAY3_USE_MIN) ? ray->max_t - ray->min_t : ray->max_t;
    const xVec3 end = start + ray->dir * len;
    xBound bound{};
    bound.type = XBOUND_TYPE_BOX;
    bound.box.box.upper = {std::max(start.x, end.x), std::max(start.y, end.y),
                           std::max(start.z, end.z)};
    bound.box.box.lower = {std::min(start.x, end.x), std::min(start.y, end.y),
                           std::min(start.z, end.z)};
    bound.box.center = (bound.box.box.upper + bound.box.box.lower) * 0.5f;
    xQuickCullForRay(&bound.qcd, ray);

    if (types & 0x06) {
        xGridCheckBound(colls_grid, bound, bound.qcd, cb);
        xGridCheckBound(colls_oso_grid, bound, bound.qcd, cb);
    }
    if (types & 0x08)
        xGridCheckBound(npcs_grid, bound, bound.qcd, cb);
    if (types & 0x20) {
        xCollis scratch{};
        scratch.flags = c->flags;
        scratch.dist = 1e38f;
        xRayHitsEnv(ray, scene != nullptr ? scene->env : nullptr, &scratch);
        if ((scratch.flags & XCOLLIS_HIT) && scratch.dist < c->dist) {
            *c = scratch;
            c->optr = nullptr;
            c->mptr = nullptr;
        }
    }
}

xVec3 xCollisTriHit(const xCollis::tri_data& tri, const xModelInstance* model) {
    if (model == nullptr || model->Mat == nullptr)
        return g_O3;
    const xMat4x3& m = model->Mat[0];
    const RpAtomic* atomic = model->Atomic;
    const RpGeometry* geom = atomic != nullptr ? atomic->geometry : nullptr;
    if (geom == nullptr || geom->triangles == nullptr || geom->morphTarget == nullptr ||
        geom->morphTarget[0].verts == nullptr || tri.index >= uint32_t(geom->numTriangles))
        return m.pos;
    const RpTriangle& t = geom->triangles[tri.index];
    xVec3 v[3];
    for (int i = 0; i < 3; i++) {
        if (t.vertIndex[i] >= geom->numVertices)
            return m.pos;
        const RwV3d& c = geom->morphTarget[0].verts[t.vertIndex[i]];
        v[i] = {c.x, c.y, c.z};
    }
    const xVec3 local = v[0] + (v[1] - v[0]) * tri.r + (v[2] - v[0]) * tri.d;
    xVec3 out;
    xMat4x3Toworld(&out, &m, &local);
    return out;
}
