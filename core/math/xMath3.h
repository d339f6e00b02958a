// Vectors, matrices and the identity transform.
#pragma once

void xMath3Init();

struct xVec3 {
    float x, y, z;
};
