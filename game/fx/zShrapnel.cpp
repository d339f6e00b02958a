#include "game/fx/zShrapnel.h"

void zShrapnel_GameInit() {}
