// The game's entity: the engine entity plus the animation table of its model, and the
// life-cycle steps every kind shares.
#pragma once

#include "core/entity/xEnt.h"
#include "game/event/zEvent.h"

#include <cstdint>

class xSerial;
struct xAnimTable;

struct zEnt {
    xEnt ent;
    xAnimTable* atbl;
};

inline void zEntSetup(zEnt*) {}
inline void zEntReset(zEnt*) {}
// The entity's saved state.
inline void zEntSave(zEnt*, xSerial*) {}
inline void zEntLoad(zEnt*, xSerial*) {}
