#include "game/player/zEntPlayerJumpCB.h"

xVec3 sWallNormal = {0.0f, 0.0f, 0.0f};

// hook: until the jump checks and callbacks
void DoWallJumpCheck() {}
