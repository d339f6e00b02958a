// A sphere-bounded entity for the scene-query tests, ready to be filed in a grid.
#pragma once

#include "core/collision/xBound.h"
#include "core/entity/xEnt.h"

namespace qv27test {

struct sphereEnt {
    xEnt ent{};
    sphereEnt(uint32_t id, xVec3 c, float r, uint8_t type = XENT_COLLTYPE_STATIC) {
        ent.base.id = id;
        ent.gridBound.data = &ent;
        ent.gridBound.gx = ent.gridBound.gz = -1;
        ent.bound.type = XBOUND_TYPE_SPHERE;
        ent.bound.sph.center = c;
        ent.bound.sph.r = r;
        ent.collisionType = type;
        ent.collCheckMask = 0x10;
        xBoundUpdate(&ent.bound);
    }
};

} // namespace qv27test
