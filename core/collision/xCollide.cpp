#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/collision/xClumpColl.h"
#include "core/collision/xGrid.h"
#include "core/math/xMath.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "core/scene/xScene.h"

#include <algorithm>
#include <cmath>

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

// ---- Spheres against the level geometry ----

int32_t sCollidingJSP = 0;
const xClumpCollBSPTree* sCollidingTree = nullptr;

bool PointWithinTriangle(xVec3* p, xVec3** corners, xVec3* normal) {
    const float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    // Drop the axis of the normal's largest component.
    int drop;
    if (az <= ay)
        drop = ay <= ax ? 0 : 1;
    else
        drop = az <= ax ? 0 : 2;
    auto uv = [drop](const xVec3& v, float& u, float& w) {
        if (drop == 0) {
            u = v.z;
            w = v.y;
        } else if (drop == 1) {
            u = v.x;
            w = v.z;
        } else {
            u = v.x;
            w = v.y;
        }
    };
    float pu, pv;
    uv(*p, pu, pv);
    const int pairs[3][2] = {{0, 2}, {1, 0}, {2, 1}};
    bool inside = false;
    for (const auto& pr : pairs) {
        float au, av, bu, bv;
        uv(*corners[pr[0]], au, av);
        uv(*corners[pr[1]], bu, bv);
        if (((av <= pv && pv < bv) || (bv <= pv && pv < av)) &&
            pu < au + (pv - av) * (bu - au) / (bv - av))
            inside = !inside;
    }
    return inside;
}

void properSphereIsectTri(const xVec3* centre, float radius, xVec3* tohit, float* dist,
                          RpCollisionTriangle* tri) {
    const xVec3 n = {tri->normal.x, tri->normal.y, tri->normal.z};
    xVec3 v[3];
    for (int i = 0; i < 3; i++)
        v[i] = {tri->vertices[i]->x, tri->vertices[i]->y, tri->vertices[i]->z};
    const float s = xVec3Dot(&n, &v[0]) - xVec3Dot(&n, centre);
    *tohit = n * s;
    xVec3 P = *centre + *tohit;
    xVec3* corners[3] = {&v[0], &v[1], &v[2]};
    xVec3 nn = n;
    if (PointWithinTriangle(&P, corners, &nn)) {
        *dist = std::fabs(s);
        return;
    }
    float best = *dist * *dist;
    for (int i = 0; i < 3; i++) {
        const xVec3& a = v[i];
        const xVec3 e = v[(i + 1) % 3] - a;
        const float e2 = xVec3Dot(&e, &e);
        const float u = xVec3Dot(&P, &e) - xVec3Dot(&a, &e);
        xVec3 Q;
        if (u <= 0.0f)
            Q = a;
        else if (u >= e2)
            Q = v[(i + 1) % 3];
        else
            Q = a + e * (u / e2);
        const xVec3 w = Q - *centre;
        const float w2 = xVec3Dot(&w, &w);
        if (w2 < best && w2 < radius * radius) {
            *tohit = w;
            best = w2;
        }
    }
    *dist = xsqrt(best);
}

RpCollisionTriangle* sphereHitsEnvCB(RpIntersection* query, RpWorldSector*,
                                     RpCollisionTriangle* tri, float, void* data) {
    xCollis* c = static_cast<xCollis*>(data);
    if (c->flags == 0) {
        c->flags |= XCOLLIS_HIT;
        return nullptr;
    }
    const RwSphere& sph = query->t.sphere;
    const xVec3 centre = {sph.center.x, sph.center.y, sph.center.z};
    const float r = sph.radius;
    xVec3 tohit;
    float d = 1e38f;
    properSphereIsectTri(&centre, r, &tohit, &d, tri);
    if (d == 0.0f || d >= r || d >= c->dist)
        return tri;
    c->dist = d;
    if (c->flags & XCOLLIS_REQ_NORM)
        c->norm = {tri->normal.x, tri->normal.y, tri->normal.z};
    if (c->flags & XCOLLIS_REQ_TOHIT)
        c->tohit = tohit;
    if (c->flags & XCOLLIS_REQ_DEPEN)
        c->depen = tohit * (1.0f - r / d - 0.00001f);
    if (c->flags & XCOLLIS_REQ_HDNG)
        xVec3Normalize(&c->hdng, &tohit);
    uint32_t material = uint32_t(tri->index);
    if (sCollidingJSP && sCollidingTree != nullptr && tri->index >= 0 &&
        uint32_t(tri->index) < sCollidingTree->numTriangles)
        material = sCollidingTree->triangles[tri->index].material;
    c->oid = material;
    c->tri.index = uint32_t(tri->index);
    c->flags |= XCOLLIS_HIT;
    return tri;
}

// ---- Primitive shapes ----

bool xSphereHitsBox(const xVec3& centre, float r, const xBox& box) {
    const float c[3] = {centre.x, centre.y, centre.z};
    const float up[3] = {box.upper.x, box.upper.y, box.upper.z};
    const float lo[3] = {box.lower.x, box.lower.y, box.lower.z};
    float sum = 0.0f;
    for (int a = 0; a < 3; a++) {
        const float half = 0.5f * (up[a] - lo[a]);
        const float off = std::fabs(c[a] - 0.5f * (up[a] + lo[a]));
        if (off <= half)
            continue;
        const float e = off - half;
        sum += e * e;
    }
    return sum <= r * r;
}
