#include "game/camera/zCameraTweak.h"

void zCameraTweakGlobal_Init() {}
