#include "game/fx/zCineFX.h"

void zCineFXStartup() {}
void zCineFXSceneSetup() {}
