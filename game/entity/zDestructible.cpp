#include "game/entity/zDestructible.h"

zDestructible* zDestructibleGetFromEntity(xEnt*) {
    return nullptr;
}
