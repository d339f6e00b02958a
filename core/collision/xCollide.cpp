#include "core/collision/xCollide.h"

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"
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
