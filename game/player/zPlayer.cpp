#include "game/player/zPlayer.h"

void zPlayerReset(xEnt*) {}
