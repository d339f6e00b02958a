#include "game/entity/zGrid.h"

void zGridUpdateEnt(xEnt*) {}
