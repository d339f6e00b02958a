#include "game/entity/zCollGeom.h"

#include "core/entity/xEnt.h"

int32_t zCollGeom_EntSetup(xEnt* ent) {
    ent->collModel = nullptr;
    ent->camCollModel = nullptr;
    const uint8_t type = ent->base.baseType;
    if (type == 11 || type == 24 || type == 6)
        ent->camCollModel = ent->model;
    ent->collModel = ent->model;
    return 0;
}
