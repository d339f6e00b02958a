// Jump, wall-jump and slide-track checks and callbacks.
#pragma once

#include "core/math/xMath3.h"

// Normal of the wall of the current wall jump.
extern xVec3 sWallNormal;

// Does nothing yet. Once built: looks for a wall to jump from.
void DoWallJumpCheck();
