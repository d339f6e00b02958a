#include "game/entity/zGrid.h"

#include "core/collision/xGrid.h"
#include "core/entity/xEnt.h"
#include "core/model/xModel.h"
#include "game/entity/zEnt.h"
#include "game/entity/zEntSimpleObj.h"
#include "game/scene/zScene.h"
#include "game/surface/zSurface.h"
#include "host/os/hostOS.h"

#include <algorithm>
#include <cmath>

bool zGridInitted = false;

namespace {

// The entities' box comes from the data and may be any size: the count is clamped while it
// is still a float.
uint16_t cellCount(float extent, float cellSize, int most) {
    const float n = std::floor(std::max(0.001f, extent) / cellSize);
    if (!(n >= 1.0f))
        return 1;
    return static_cast<uint16_t>(n < float(most) ? int(n) : most);
}

void fileAll(zScene* sc) {
    for (int32_t i = 0; i < sc->numObjects; i++) {
        xBase* b = sc->objects[i];
        if (b == nullptr || !xBaseIsEntity(b) || b->baseType == BT_TRIGGER ||
            b->baseType == BT_PLAYER)
            continue;
        xEnt* ent = xEntFromBase(b);
        if (zEntBoundUpdate(ent))
            zGridUpdateEnt(ent);
    }
}

// A reactive simple object stays filed though its masks say nothing collides with it: the
// explosions find it through the collision grids.
bool isReactive(const xEnt* ent) {
    return ent->base.kind == &zEntSimpleObjKind &&
           (reinterpret_cast<const zEntSimpleObj*>(ent)->sflags & ZSIMPLE_REACTIVE) != 0;
}

bool isCollidable(const xEnt* ent) {
    return (ent->collCheckMask & (0x80 | 0x10 | 0x08)) != 0 || ent->base.baseType == BT_PICKUP ||
           isReactive(ent);
}

bool isGrabbable(const xEnt* ent) {
    return ent->model != nullptr && ent->model->Surface != nullptr &&
           zSurfaceIsGrabbable(ent->model->Surface);
}

} // namespace

void zGridInit(zScene* sc) {
    static bool hooked = false;
    if (!hooked) {
        // The grids' cells lie in the level's memory: a switched-off console takes them
        // along, and the next run's scene must not file entities into them before its own
        // grids are made.
        hooked = true;
        hostAddShutdownHook([] { zGridInitted = false; });
    }
    const xBox& all = *xEntGetAllEntsBox();
    xBox wide = all;
    wide.upper.x += 3.4567f;
    wide.upper.z += 3.4567f;
    wide.lower.x -= 1.0f;
    wide.lower.z -= 1.0f;
    const float ax = all.upper.x - all.lower.x, az = all.upper.z - all.lower.z;
    const float wx = wide.upper.x - wide.lower.x, wz = wide.upper.z - wide.lower.z;

    xGridInit(&colls_grid, &all, cellCount(ax, 10.0f, 32), cellCount(az, 10.0f, 32), 1);
    xGridInit(&colls_oso_grid, &wide, cellCount(wx, 60.0f, 8), cellCount(wz, 60.0f, 8), 2);
    xGridInit(&grabbable_grid, &wide, cellCount(wx, 60.0f, 8), cellCount(wz, 60.0f, 8), 4);
    xGridInit(&npcs_grid, &all, cellCount(wx, 20.0f, 16), cellCount(wz, 20.0f, 16), 3);
    zGridInitted = true;
    if (sc != nullptr)
        fileAll(sc);
}

void zGridReset(zScene* sc) {
    if (zGridInitted && sc != nullptr)
        fileAll(sc);
}

void zGridExit(zScene*) {
    xGridKill(&colls_grid);
    xGridKill(&colls_oso_grid);
    xGridKill(&grabbable_grid);
    xGridKill(&npcs_grid);
    zGridInitted = false;
}

void zGridUpdateEnt(xEnt* ent) {
    if (!zGridInitted)
        return;
    xGridBound* gb = &ent->gridBound;
    const bool filed = gb->head != nullptr;
    if (isCollidable(ent)) {
        if (filed) {
            if (gb->grid != nullptr)
                xGridUpdate(gb->grid, ent);
        } else if (ent->collisionType == XENT_COLLTYPE_NPC) {
            gb->oversize = xGridEntIsTooBig(&npcs_grid, ent) ? 1 : 0;
            xGridAdd(&npcs_grid, ent);
        } else if (xGridEntIsTooBig(&colls_grid, ent)) {
            gb->oversize = xGridEntIsTooBig(&colls_oso_grid, ent) ? 2 : 1;
            xGridAdd(&colls_oso_grid, ent);
        } else {
            gb->oversize = 0;
            xGridAdd(&colls_grid, ent);
        }
        return;
    }
    if (isGrabbable(ent)) {
        if (!filed) {
            gb->oversize = 0;
            xGridAdd(&grabbable_grid, ent);
        } else if (gb->grid != &grabbable_grid) {
            xGridRemove(gb);
        }
        return;
    }
    xGridRemove(gb);
}
