// The hazard benchmarks' field over DM01's middle: the collision grids over the level's 40 x 40
// area, with 48 crates filed in the objects' grid and 16 enemies' boxes in the enemies' grid,
// in an 8 x 8 pattern 2 units apart. The boxes live in `boxes` (a deque: filed entities
// must not move); the grids keep them filed until the caller kills the grids.
#pragma once

#include "core/collision/xBound.h"
#include "core/collision/xGrid.h"
#include "core/collision/xQuickCull.h"
#include "core/entity/xEnt.h"

#include <cstdint>
#include <deque>

inline void benchHazardField(std::deque<xEnt>& boxes) {
    const xBox area = {{20, 20, 20}, {-20, -1, -20}};
    xGridInit(&colls_grid, &area, 16, 16, 1);
    xGridInit(&colls_oso_grid, &area, 2, 2, 2);
    xGridInit(&npcs_grid, &area, 8, 8, 3);
    boxes.assign(64, xEnt{});
    for (size_t i = 0; i < boxes.size(); i++) {
        xEnt& e = boxes[i];
        e.base.id = 9000u + uint32_t(i);
        e.base.baseFlags = XBASE_IS_ENTITY;
        e.gridBound.data = &e;
        e.gridBound.gx = e.gridBound.gz = -1;
        e.collCheckMask = e.collPenMask = 0x18;
        e.collisionLevel = 4;
        e.bound.type = XBOUND_TYPE_BOX;
        const xVec3 c = {-8.0f + 2.0f * float(i % 8), 0.5f, -8.0f + 2.0f * float(i / 8)};
        e.bound.box.box.upper = c + xVec3{0.4f, 0.5f, 0.4f};
        e.bound.box.box.lower = c - xVec3{0.4f, 0.5f, 0.4f};
        xBoundUpdate(&e.bound);
        xQuickCullForEverything(&e.bound.qcd);
        xGridAdd(i < 48 ? &colls_grid : &npcs_grid, &e);
    }
}
