#include "game/fx/zFX.h"

void zFX_GameInit() {}
