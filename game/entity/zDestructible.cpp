#include "game/entity/zDestructible.h"

zDestructible* zDestructibleGetFromEntity(xEnt*) {
    return nullptr;
}

bool zDestructibleSetDestroyedCB(xEnt* ent, void (*cb)(zDestructible*, void*), void* context) {
    zDestructible* d = zDestructibleGetFromEntity(ent);
    if (d == nullptr)
        return false;
    d->destroyedCB = cb;
    d->destroyedContext = context;
    return true;
}
