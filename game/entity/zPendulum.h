// Pendulums.
#pragma once

#include "core/entity/xEntMotion.h"
#include "game/entity/zEnt.h"

struct zPendulum {
    zEnt ent;
    xEntMotion mover;
    // The mover's time at the end of the previous update.
    float lastMoverTime;
    // The two times within one period at which the pendulum passes the middle of its swing.
    float swingThrough1;
    float swingThrough2;
};
