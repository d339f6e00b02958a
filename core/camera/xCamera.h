// The engine camera. Only what the game loop reads of the game camera is here yet: the
// rendering camera it draws with, its transform and its velocity.
#pragma once

#include "core/math/xMath3.h"

struct RwCamera;

struct xCamera {
    // Null while no scene camera exists.
    RwCamera* rwCamera;
    xMat4x3 mat;
    xVec3 vel;
};
