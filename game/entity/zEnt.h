// The game's entity: the engine entity plus the animation table of its model, and the
// life-cycle steps every kind shares.
#pragma once

#include "core/entity/xEnt.h"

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

// Sends the event to every object of the current scene's object list except scene groups
// (base type 17), in list order.
void zEntEventAll(xBase* from, uint32_t fromEvent, uint32_t toEvent, const float* param);
