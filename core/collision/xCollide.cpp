#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "host/gfx/hostRpClump.h"
#include "core/scene/xScene.h"

float nsn_angle = 0.5235988f;

void xEntCollide(xEnt*, xScene*, float) {}

void xRayHitsSceneFlags(xScene* scene, xRay3* ray, xCollis* c, uint8_t chk, uint8_t types) {
    c->flags = (c->flags & ~XCOLLIS_HIT) | XCOLLIS_REQ_DIST;
    c->dist = 1e38f;
    if (scene == nullptr)
        return;
    const uint32_t request = c->flags;
    for (uint16_t i = 0; i < scene->numEnts; i++) {
        xEnt* ent = scene->ents[i];
        if (ent == nullptr || (ent->collCheckMask & chk) == 0 || (ent->collisionType & types) == 0)
            continue;
        xCollis scratch{};
        scratch.flags = request;
        xRayHitsBound(ray, &ent->bound, &scratch);
        if (!(scratch.flags & XCOLLIS_HIT) || scratch.dist > c->dist)
            continue;
        // The later of two hits at the same distance wins.
        *c = scratch;
        c->oid = ent->base.id;
        c->optr = ent;
        c->mptr = ent->model;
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
